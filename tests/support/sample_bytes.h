#ifndef ZEL_TEST_SAMPLE_BYTES_H
#define ZEL_TEST_SAMPLE_BYTES_H

// What the outputs wrote, taken apart: little-endian fields (and the
// big-endian ones of AU headers), 16-bit samples, the chunks of a
// RIFF/WAVE image. The byte order is the foundation's (files/zelriff.h),
// which the writers use too.

#include <cstdint>
#include <string>
#include <vector>

#include "files/zelriff.h"
#include "support/temp_dir.h"

namespace zeltest {

inline uint32_t Le32(const std::string& bytes, size_t at)
{
    return le_get32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// A big-endian field, as AU headers hold them.
inline uint32_t Be32(const std::string& bytes, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The 16-bit little-endian samples of bytes from offset from on (an odd
// last byte is left out).
inline std::vector<short> Le16Samples(const std::string& bytes, size_t from = 0)
{
    std::vector<short> samples;
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<short>(le_get16(reinterpret_cast<const unsigned char*>(bytes.data()) + i)));
    return samples;
}

inline std::string Le16Bytes(const std::vector<short>& samples)
{
    std::string bytes(2 * samples.size(), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        le_put16(reinterpret_cast<unsigned char*>(&bytes[2 * i]), static_cast<uint16_t>(samples[i]));
    return bytes;
}

// The 16-bit samples of a file after its header of header bytes.
inline std::vector<short> FileSamples(const std::string& path, size_t header)
{
    return Le16Samples(TempDir::Read(path), header);
}

struct WaveChunk {
    std::string id;
    size_t offset;  // of the chunk's data
    uint32_t size;
};

// The chunks after "RIFF", its size and "WAVE", in file order; a chunk of
// odd size is followed by its pad byte. The walk stops at a chunk header
// cut short; a chunk whose size runs past the end is listed as it says.
inline std::vector<WaveChunk> WaveChunks(const std::string& bytes)
{
    std::vector<WaveChunk> chunks;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Le32(bytes, at + 4);
        chunks.push_back({bytes.substr(at, 4), at + 8, size});
        at += 8 + static_cast<size_t>(size) + size % 2;
    }
    return chunks;
}

} // namespace zeltest

#endif
