#ifndef UNITSYNTH_TEST_RIFF_BYTES_H
#define UNITSYNTH_TEST_RIFF_BYTES_H

// Builders of RIFF/WAVE images for the audio reader tests: the bytes of a
// little-endian field (support/sample_bytes.h reads them back), a chunk,
// a "fmt " chunk, the whole image.

#include <cstdint>
#include <string>

#include "files/zelriff.h"

namespace zeltest {

inline std::string Le16Field(uint16_t v)
{
    unsigned char bytes[2];
    le_put16(bytes, v);
    return std::string(bytes, bytes + sizeof bytes);
}

inline std::string Le32Field(uint32_t v)
{
    unsigned char bytes[4];
    le_put32(bytes, v);
    return std::string(bytes, bytes + sizeof bytes);
}

inline std::string Chunk(const std::string& id, const std::string& payload)
{
    return id + Le32Field(static_cast<uint32_t>(payload.size())) + payload;
}

inline std::string FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bytesPerSample,
                            const std::string& extra = std::string())
{
    return Chunk("fmt ", Le16Field(tag) + Le16Field(channels) + Le32Field(rate) +
                             Le32Field(rate * bytesPerSample * channels) +
                             Le16Field(static_cast<uint16_t>(bytesPerSample * channels)) +
                             Le16Field(static_cast<uint16_t>(bytesPerSample * 8)) + extra);
}

// "RIFF", the size of what follows, "WAVE", then the chunks.
inline std::string Riff(const std::string& chunks)
{
    return "RIFF" + Le32Field(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace zeltest

#endif
