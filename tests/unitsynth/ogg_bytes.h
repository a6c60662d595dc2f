#ifndef UNITSYNTH_TEST_OGG_BYTES_H
#define UNITSYNTH_TEST_OGG_BYTES_H

// Ogg Vorbis streams changed by hand, for the tests and the fuzz targets:
// page checksums set again after a change, and a stream's first codebook
// turned into one that parses but builds no decoder.

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zeltest {

// Sets the checksum of every whole page found in bytes; bytes between
// pages are skipped, a page cut short ends the walk.
inline void FixOggChecksums(unsigned char* bytes, size_t size)
{
    const size_t kHeader = 27;
    size_t at = 0;
    while (at + kHeader <= size) {
        if (std::memcmp(bytes + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        size_t segments = bytes[at + 26];
        size_t headerLength = kHeader + segments;
        if (at + headerLength > size)
            return;
        size_t bodyLength = 0;
        for (size_t i = 0; i < segments; ++i)
            bodyLength += bytes[at + kHeader + i];
        if (at + headerLength + bodyLength > size)
            return;
        ogg_page page;
        page.header = bytes + at;
        page.header_len = static_cast<long>(headerLength);
        page.body = bytes + at + headerLength;
        page.body_len = static_cast<long>(bodyLength);
        ogg_page_checksum_set(&page);
        at += headerLength + bodyLength;
    }
}

inline void FixOggChecksums(std::string& stream)
{
    FixOggChecksums(reinterpret_cast<unsigned char*>(&stream[0]), stream.size());
}

// The offsets in stream of the bytes of packet `wanted` (0 the first) of
// a stream of one link, in order.
inline std::vector<size_t> OggPacketOffsets(const std::string& stream, int wanted)
{
    std::vector<size_t> offsets;
    int packet = 0;
    for (size_t at = 0; at + 27 <= stream.size() && stream.compare(at, 4, "OggS") == 0;) {
        size_t segments = static_cast<unsigned char>(stream[at + 26]);
        size_t body = at + 27 + segments;
        for (size_t i = 0; i < segments && body <= stream.size(); ++i) {
            size_t length = static_cast<unsigned char>(stream[at + 27 + i]);
            if (packet == wanted) {
                for (size_t k = 0; k < length; ++k)
                    offsets.push_back(body + k);
            }
            body += length;
            if (length < 255 && packet++ == wanted)
                return offsets;
        }
        at = body;
    }
    return {};
}

// Makes every entry of the stream's first codebook one bit long: the
// setup header still parses, but three or more entries of length 1 are no
// prefix code, so the codebook builds no decoder. False when the first
// codebook is not one this can change (lengths stored in order).
inline bool BreakFirstCodebook(std::string& stream)
{
    std::vector<size_t> setup = OggPacketOffsets(stream, 2);
    size_t bit = 7 * 8 + 8; // packet type, "vorbis", number of codebooks
    // Vorbis packs its fields from the low bit of each byte up.
    auto field = [&](int width, bool clear) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit / 8 >= setup.size())
                return uint32_t(0xFFFFFFFF);
            unsigned char& byte = reinterpret_cast<unsigned char&>(stream[setup[bit / 8]]);
            value |= static_cast<uint32_t>((byte >> (bit % 8)) & 1) << i;
            if (clear)
                byte = static_cast<unsigned char>(byte & ~(1u << (bit % 8)));
        }
        return value;
    };
    if (field(24, false) != 0x564342)
        return false;
    field(16, false); // dimensions
    uint32_t entries = field(24, false);
    if (field(1, false) != 0) // ordered
        return false;
    bool sparse = field(1, false) != 0;
    uint32_t changed = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        if (sparse && field(1, false) == 0)
            continue;
        if (field(5, true) == 0xFFFFFFFF)
            return false;
        ++changed;
    }
    FixOggChecksums(stream);
    return changed >= 3;
}

} // namespace zeltest

#endif
