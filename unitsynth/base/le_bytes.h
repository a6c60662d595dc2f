#ifndef UNITSYNTH_LE_BYTES_H
#define UNITSYNTH_LE_BYTES_H

// Little-endian encoding of the integers and floats of the voice data
// files, independent of the host's byte order and structure layout.

#include <cstdint>
#include <cstring>

// True where the host stores integers as the files do (a constant the
// compiler folds).
inline bool host_is_little_endian()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

inline uint16_t le_get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t le_get32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline float le_get_float(const unsigned char* p)
{
    uint32_t bits = le_get32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void le_put16(unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void le_put32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

inline void le_put_float(unsigned char* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    le_put32(p, bits);
}

#endif
