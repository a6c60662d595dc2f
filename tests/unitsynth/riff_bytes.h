#ifndef UNITSYNTH_TEST_RIFF_BYTES_H
#define UNITSYNTH_TEST_RIFF_BYTES_H

// Builders of RIFF/WAVE images for the audio reader tests.

#include <cstdint>
#include <string>

#include "files/zelriff.h"

namespace synthtest {

inline std::string le16(uint16_t v)
{
    unsigned char bytes[2];
    le_put16(bytes, v);
    return std::string(bytes, bytes + sizeof bytes);
}

inline std::string le32(uint32_t v)
{
    unsigned char bytes[4];
    le_put32(bytes, v);
    return std::string(bytes, bytes + sizeof bytes);
}

inline std::string chunk(const std::string& id, const std::string& payload)
{
    return id + le32(static_cast<uint32_t>(payload.size())) + payload;
}

inline std::string fmt_chunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bytesPerSample,
                             const std::string& extra = std::string())
{
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * bytesPerSample * channels) +
                             le16(static_cast<uint16_t>(bytesPerSample * channels)) +
                             le16(static_cast<uint16_t>(bytesPerSample * 8)) + extra);
}

// "RIFF", the size of what follows, "WAVE", then the chunks.
inline std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace synthtest

#endif
