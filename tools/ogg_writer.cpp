/*
 * Turns interleaved 16-bit samples into Ogg Vorbis pages, appended to a byte vector the caller
 * owns. Open sets up the libvorbis and libogg state and flushes the three header packets onto
 * pages of their own. Write buffers its input so the encoder receives whole chunks of kChunkFrames
 * frames, and keeps any remainder in m_Pending. Close feeds that remainder, signals the end of the
 * stream and flushes the last pages. Analyse is the one path from samples to pages, and Release
 * tears down the shared state, guarded by m_bOpen. encode_ogg_vorbis runs Open, Write and Close on
 * one buffer.
 */
#include "ogg_writer.h"

#include <algorithm>

namespace {

const int kSerialNumber = 0x5A454C31;
// Frames handed to the encoder at a time: the stream's bytes depend on it.
const size_t kChunkFrames = 1024;

// Header bytes then body bytes, the order in which an Ogg page is stored.
void append_page(const ogg_page& page, std::vector<unsigned char>& out)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

OggVorbisEncoder::~OggVorbisEncoder()
{
    Release();
}

void OggVorbisEncoder::Release()
{
    // Skipping when not open keeps structures that were never initialised, or were already
    // cleared, from being cleared, as after a failed Open or a Close followed by the destructor.
    if (!m_bOpen)
        return;
    // Teardown runs in the reverse of the order Open initialises in.
    ogg_stream_clear(&m_Stream);
    vorbis_block_clear(&m_Block);
    vorbis_dsp_clear(&m_Dsp);
    vorbis_comment_clear(&m_Comment);
    vorbis_info_clear(&m_Info);
    m_bOpen = false;
}

bool OggVorbisEncoder::Open(int channels, int rate, float quality, std::vector<unsigned char>& out, std::string& error)
{
    // Reopening discards a stream that was never closed, so its unflushed pages are lost.
    Release();
    vorbis_info_init(&m_Info);
    if (channels < 1 || vorbis_encode_init_vbr(&m_Info, channels, rate, quality) != 0) {
        // Only m_Info was initialised at this point, so it alone is cleared and m_bOpen stays
        // false.
        vorbis_info_clear(&m_Info);
        error = "the Vorbis encoder refuses " + std::to_string(channels) + " channel(s) at " + std::to_string(rate) + " Hz";
        return false;
    }
    vorbis_comment_init(&m_Comment);
    vorbis_analysis_init(&m_Dsp, &m_Info);
    vorbis_block_init(&m_Dsp, &m_Block);
    ogg_stream_init(&m_Stream, kSerialNumber);
    m_bOpen = true;
    m_nChannels = channels;
    m_Pending.clear();

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&m_Dsp, &m_Comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&m_Stream, &header);
    ogg_stream_packetin(&m_Stream, &headerComment);
    ogg_stream_packetin(&m_Stream, &headerCode);
    ogg_page page;
    // Flushing, rather than taking pages only when full, puts the headers on pages of their own
    // ahead of any audio page.
    while (ogg_stream_flush(&m_Stream, &page) != 0)
        append_page(page, out);
    return true;
}

void OggVorbisEncoder::Analyse(const short* samples, size_t frames, std::vector<unsigned char>& out)
{
    const size_t channels = static_cast<size_t>(m_nChannels);
    if (frames > 0) {
        float** buffer = vorbis_analysis_buffer(&m_Dsp, static_cast<int>(frames));
        for (size_t i = 0; i < frames; ++i) {
            for (size_t c = 0; c < channels; ++c)
                buffer[c][i] = samples[i * channels + c] / 32768.0f;
        }
    }
    // With frames 0 this tells libvorbis that the input has ended, so the loop below drains the
    // last blocks.
    vorbis_analysis_wrote(&m_Dsp, static_cast<int>(frames));
    while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1) {
        vorbis_analysis(&m_Block, nullptr);
        vorbis_bitrate_addblock(&m_Block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&m_Dsp, &packet)) {
            ogg_stream_packetin(&m_Stream, &packet);
            ogg_page page;
            while (ogg_stream_pageout(&m_Stream, &page) != 0)
                append_page(page, out);
        }
    }
}

void OggVorbisEncoder::Write(const short* samples, size_t frames, std::vector<unsigned char>& out)
{
    if (!m_bOpen)
        return;
    const size_t channels = static_cast<size_t>(m_nChannels);
    const size_t chunk = kChunkFrames * channels;
    const short* end = samples + frames * channels;
    if (!m_Pending.empty()) {
        // Example with two channels: a chunk is 2048 samples. With 500 pending and 3000 new, 1548
        // are taken to complete the chunk, and 1452 are left. That is less than a chunk, so the
        // loop below does not run and all 1452 become pending.
        const size_t taken = std::min(chunk - m_Pending.size(), static_cast<size_t>(end - samples));
        m_Pending.insert(m_Pending.end(), samples, samples + taken);
        samples += taken;
        // Input too short to fill the chunk has all been taken and waits for the next call.
        if (m_Pending.size() < chunk)
            return;
        Analyse(m_Pending.data(), kChunkFrames, out);
        m_Pending.clear();
    }
    for (; static_cast<size_t>(end - samples) >= chunk; samples += chunk)
        Analyse(samples, kChunkFrames, out);
    m_Pending.assign(samples, end);
}

void OggVorbisEncoder::Close(std::vector<unsigned char>& out)
{
    if (!m_bOpen)
        return;
    if (!m_Pending.empty())
        Analyse(m_Pending.data(), m_Pending.size() / static_cast<size_t>(m_nChannels), out);
    Analyse(nullptr, 0, out); // the end of the stream
    ogg_page page;
    while (ogg_stream_flush(&m_Stream, &page) != 0)
        append_page(page, out);
    // Releasing after the final flush makes a second Close, or the destructor, do nothing.
    Release();
}

bool encode_ogg_vorbis(const short* samples, size_t frames, int channels, int rate, float quality,
                       std::vector<unsigned char>& out, std::string& error)
{
    OggVorbisEncoder encoder;
    if (!encoder.Open(channels, rate, quality, out, error))
        return false;
    encoder.Write(samples, frames, out);
    encoder.Close(out);
    return true;
}
