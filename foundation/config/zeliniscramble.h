#ifndef ZEL_INI_SCRAMBLE_H
#define ZEL_INI_SCRAMBLE_H

// The character substitution of scrambled ini files (language and voice
// information files, read with CZelIni flag bit 0). It is a permutation of
// the byte values that keeps NUL, LF and CR in place, so a scrambled file
// keeps its lines. The ini reader unscrambles with zelIniDecodeByte; the
// encoder tool (tools/zelini_encode) and test fixtures scramble with
// zelIniEncodeByte.
//
// The other 253 byte values, in ascending order, form a ring; a byte at
// place i of the ring is written as the byte at place (i * 100 + 78) mod 253.
// 100 is prime to 253, so every byte has exactly one image, and no byte of
// the ring is its own image (99 i = -78 has no solution modulo 253).

#include <array>
#include <cstddef>

namespace zelini_scramble {

constexpr bool IsFixed(unsigned value)
{
    return value == 0x00 || value == 0x0A || value == 0x0D;
}

constexpr unsigned kRing = 253;
constexpr unsigned kStep = 100;
constexpr unsigned kShift = 78;

struct Tables {
    std::array<unsigned char, 256> encode{};
    std::array<unsigned char, 256> decode{};
};

constexpr Tables MakeTables()
{
    std::array<unsigned char, kRing> ring{};
    unsigned n = 0;
    for (unsigned value = 0; value < 256; ++value) {
        if (!IsFixed(value))
            ring[n++] = static_cast<unsigned char>(value);
    }
    Tables tables{};
    for (unsigned value = 0; value < 256; ++value) {
        tables.encode[value] = static_cast<unsigned char>(value);
        tables.decode[value] = static_cast<unsigned char>(value);
    }
    for (unsigned i = 0; i < kRing; ++i) {
        unsigned char plain = ring[i];
        unsigned char coded = ring[(i * kStep + kShift) % kRing];
        tables.encode[plain] = coded;
        tables.decode[coded] = plain;
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

} // namespace zelini_scramble

constexpr unsigned char zelIniEncodeByte(unsigned char plain)
{
    return zelini_scramble::kTables.encode[plain];
}

constexpr unsigned char zelIniDecodeByte(unsigned char coded)
{
    return zelini_scramble::kTables.decode[coded];
}

inline void zelIniEncode(char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(zelIniEncodeByte(static_cast<unsigned char>(bytes[i])));
}

inline void zelIniDecode(char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(zelIniDecodeByte(static_cast<unsigned char>(bytes[i])));
}

#endif
