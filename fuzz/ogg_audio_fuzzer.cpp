// Feeds the Ogg Vorbis audio sources of the plug-in with one stream, in
// its three stored forms: a plain ".ogg" file, a scrambled ".vco" file and
// an in-memory image. Samples are read at the start, in the middle, at
// and past the end. The page checksums are set right before the stream is
// stored, so that mutated pages reach the decoder instead of being
// dropped by the page check.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "audio_reads.h"
#include "fuzz_support.h"
#include "vorbis_file.h"
#include "vorbis_mem.h"
#include "vorbis_scramble.h"

namespace {

const size_t kMaxInput = 128 * 1024;

// Sets the checksum of every whole page found in bytes.
void FixChecksums(std::vector<unsigned char>& bytes)
{
    const size_t kHeader = 27;
    size_t at = 0;
    while (at + kHeader <= bytes.size()) {
        if (std::memcmp(&bytes[at], "OggS", 4) != 0) {
            ++at;
            continue;
        }
        size_t segments = bytes[at + 26];
        size_t headerLength = kHeader + segments;
        if (at + headerLength > bytes.size())
            return;
        size_t bodyLength = 0;
        for (size_t i = 0; i < segments; ++i)
            bodyLength += bytes[at + kHeader + i];
        if (at + headerLength + bodyLength > bytes.size())
            return;
        ogg_page page;
        page.header = &bytes[at];
        page.header_len = static_cast<long>(headerLength);
        page.body = bytes.data() + at + headerLength;
        page.body_len = static_cast<long>(bodyLength);
        ogg_page_checksum_set(&page);
        at += headerLength + bodyLength;
    }
}

// The headers of one logical stream (one link of a chained file).
struct Link {
    explicit Link(int serial)
    {
        ogg_stream_init(&stream, serial);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~Link()
    {
        ogg_stream_clear(&stream);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // False once the link's three headers are read and no decoder builds
    // from them.
    bool Take(ogg_page& page)
    {
        ogg_packet packet;
        ogg_stream_pagein(&stream, &page);
        while (usable && headers < 3 && ogg_stream_packetout(&stream, &packet) == 1) {
            usable = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
            if (usable && ++headers == 3) {
                vorbis_dsp_state decoder;
                if (vorbis_synthesis_init(&decoder, &info) != 0)
                    return false;
                vorbis_dsp_clear(&decoder);
            }
        }
        return true;
    }

    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    int headers = 0;
    bool usable = true;
};

// Whether a link's three headers parse but its codebooks do not build a
// decoder. The installed libvorbisfile then fails to start decoding that
// link, keeps the half-built decoder, and divides by the dimension of a
// cleared codebook when it is asked to read again (SIGFPE in the residue
// decoder). The reproducers wait in regressions/ until the sources refuse
// such streams themselves.
bool HasUnbuildableCodebooks(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    std::map<int, std::unique_ptr<Link>> links;
    bool unbuildable = false;
    ogg_page page;
    int found;
    // -1: bytes skipped to the next page.
    while (!unbuildable && (found = ogg_sync_pageout(&sync, &page)) != 0) {
        if (found < 0)
            continue;
        std::unique_ptr<Link>& link = links[ogg_page_serialno(&page)];
        if (!link)
            link.reset(new Link(ogg_page_serialno(&page)));
        unbuildable = !link->Take(page);
    }
    ogg_sync_clear(&sync);
    return unbuildable;
}

void ReadEdges(AudioInHandler& audio)
{
    const unsigned starts[] = {0, 1, 4000, 0x7FFFFFFFu, 0xFFFFFFFFu};
    zelfuzz::ReadAt(audio, starts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    std::vector<unsigned char> stream(data, data + size);
    FixChecksums(stream);
    if (HasUnbuildableCodebooks(stream))
        return 0;

    std::string plain = zelfuzz::WriteFile("voice.ogg", stream.data(), stream.size());
    {
        CVorbisFile audio(plain.c_str());
        if (audio.is_opened())
            ReadEdges(audio);
    }

    std::vector<unsigned char> scrambled = stream;
    vorbis_scramble(scrambled.data(), scrambled.size(), 0);
    std::string path = zelfuzz::WriteFile("voice.vco", scrambled.data(), scrambled.size());
    {
        CVorbisFile audio(path.c_str());
        if (audio.is_opened())
            ReadEdges(audio);
    }

    {
        CVorbisMem audio(stream.data(), static_cast<unsigned>(stream.size()));
        if (audio.is_opened())
            ReadEdges(audio);
    }
    return 0;
}

// The installed libvorbisfile loses a few bytes (its list of stream serial
// numbers) when ov_open_callbacks fails on some malformed streams; the
// sources call it correctly. Its allocations are left out of the leak
// check, as their stacks end in the library (built without frame
// pointers) anyway.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}
