#ifndef ZEL_RIFF_H
#define ZEL_RIFF_H

// The byte layout of the files the library and the plug-in read and write:
// little-endian integers and floats (voice data, RIFF/WAVE), the
// big-endian words of AU headers, and the RIFF/WAVE header itself. Hosts of
// either byte order and any structure layout write the same bytes.

#include <cstddef>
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

inline void be_put32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

// Wave format of an encoded stream: the fields of a WAVE file's "fmt "
// chunk.
struct tWAVEFORMATEX {
    uint16_t wFormatTag;  // 1 PCM (8 or 16 bit), 6 A-law, 7 mu-law, 0x10 ADPCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

enum : uint16_t {
    WAVE_FORMAT_PCM_TAG = 1,
    WAVE_FORMAT_ALAW_TAG = 6,
    WAVE_FORMAT_MULAW_TAG = 7,
    WAVE_FORMAT_ADPCM_TAG = 0x10,
};

// Lengths of the header write_wave_header writes: PCM has a "fmt " chunk
// of 16 bytes; every other encoding one of 18 (no extra format bytes) and
// a "fact" chunk.
const size_t WAVE_PCM_HEADER_SIZE = 44;
const size_t WAVE_EXT_HEADER_SIZE = 58;

// Writes the RIFF/WAVE header of a file whose "data" chunk holds dataBytes
// into header (room for WAVE_EXT_HEADER_SIZE bytes) and returns its
// length. frames is the "fact" chunk's count (not written for PCM);
// padByte says that a pad byte follows data of odd length, which the RIFF
// size counts and the data size does not. cbSize is not read (written as
// 0). Sizes are taken modulo 2^32: the caller keeps within them.
size_t write_wave_header(unsigned char* header, const tWAVEFORMATEX& format, uint32_t dataBytes, uint32_t frames,
                         bool padByte);

#endif
