/*
 * Three hash functions. ZelCrc shifts each byte bit by bit through a register, CZelStringHash runs
 * a table-driven CRC-32 over a string's counted bytes, and IntHash returns the integer unchanged.
 */
#include "strings/zelhash.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    // Each entry is the register after eight shift steps that start from the byte's value, so the
    // main loop handles a whole byte with one lookup.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

}  // namespace

unsigned int ZelCrc(const char* text)
{
    if (!text || !*text)
        return 0;
    // The register starts from the first byte taken as signed.
    uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
    for (; *text; ++text) {
        uint32_t d = static_cast<unsigned char>(*text);
        for (int bit = 0; bit < 8; ++bit) {
            // Bits enter most significant first, and the register is never masked to 16 bits, so
            // bits shifted past bit 15 stay in the result.
            bool differ = ((d >> 7) & 1) != ((r >> 15) & 1);
            r = differ ? (r << 1) ^ 0x1021u : r << 1;
            d <<= 1;
        }
    }
    return r;
}

unsigned int CZelStringHash(const CZelString& text)
{
    uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    for (int i = 0, n = text.GetLength(); i < n; ++i)
        crc = kCrc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

unsigned int IntHash(const int& value)
{
    return static_cast<unsigned int>(value);
}
