#ifndef ZELTOOLS_OGG_WRITER_H
#define ZELTOOLS_OGG_WRITER_H

// Encodes 16-bit samples as an Ogg Vorbis stream (libvorbisenc). The
// stream serial number is fixed, so the same samples give the same bytes,
// whether they come whole or in pieces.

#include <cstddef>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

// A stream encoded piece by piece: Open, Write as often as needed, Close.
// Each call appends the pages it completed to out.
class OggVorbisEncoder {
public:
    OggVorbisEncoder() = default;
    ~OggVorbisEncoder();
    OggVorbisEncoder(const OggVorbisEncoder&) = delete;
    OggVorbisEncoder& operator=(const OggVorbisEncoder&) = delete;

    // Starts a stream and appends its header pages. False and error set
    // when the encoder refuses the format.
    bool Open(int channels, int rate, float quality, std::vector<unsigned char>& out, std::string& error);
    // samples holds frames of channels interleaved samples.
    void Write(const short* samples, size_t frames, std::vector<unsigned char>& out);
    // Ends the stream.
    void Close(std::vector<unsigned char>& out);

private:
    // Hands frames to the encoder (none: the end) and appends its pages.
    void Analyse(const short* samples, size_t frames, std::vector<unsigned char>& out);
    void Release();

    bool m_bOpen = false;
    int m_nChannels = 0;
    std::vector<short> m_Pending; // interleaved frames not yet handed to the encoder
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    ogg_stream_state m_Stream;
};

// samples holds frames of channels interleaved samples. Returns false and
// sets error on failure.
bool encode_ogg_vorbis(const short* samples, size_t frames, int channels, int rate, float quality,
                       std::vector<unsigned char>& out, std::string& error);

#endif
