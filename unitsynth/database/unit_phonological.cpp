/*
 * Packs the 16-byte phonological part of a record little-endian, and reads target lines of a
 * ".unit" file. Byte 8 holds sylpos in its low 2 bits and wnature above them; bytes 10 and 11 hold
 * f0 in the low 9 bits and tone in the top 7. Decoding masks each field back out and clears the
 * reserved ones. A target line's duration is split into halves shared with the target before it.
 */
#include "database/unit_phonological.h"

#include <cstring>

#include "base/error_function.h"
#include "base/numeric_locale.h"
#include "database/selector_database.h"
#include "files/zelriff.h"

namespace {

const char kSource[] = "../src/unit_phonological";
const int kLineSize = 2000;

} // namespace

void UnitPhonological::encode_phonological(unsigned char* bytes) const
{
    le_put32(bytes, static_cast<uint32_t>(start));
    le_put16(bytes + 4, lenleft);
    le_put16(bytes + 6, lenright);
    // With sylpos 2 and wnature 5: 2 | 20 = 22.
    bytes[8] = static_cast<unsigned char>(sylpos | (wnature << 2));
    bytes[9] = 0;
    // With f0 200 and tone 3: 200 | 3 << 9 = 1736.
    le_put16(bytes + 10, static_cast<uint16_t>(f0 | (tone << 9)));
    bytes[12] = code;
    bytes[13] = syltype;
    bytes[14] = 0;
    bytes[15] = 0;
}

void UnitPhonological::decode_phonological(const unsigned char* bytes)
{
    start = static_cast<int32_t>(le_get32(bytes));
    lenleft = le_get16(bytes + 4);
    lenright = le_get16(bytes + 6);
    sylpos = bytes[8] & 0x03;
    wnature = (bytes[8] >> 2) & 0x3F;
    reserved9 = 0;
    uint16_t pitch = le_get16(bytes + 10);
    f0 = pitch & 0x1FF;
    tone = (pitch >> 9) & 0x7F;
    code = bytes[12];
    syltype = bytes[13] & 0x07;
    reserved13 = 0;
    reserved14 = 0;
}

void UnitPhonological::init_from_text_file(FILE* file, const SelectorDatabase& database, UnitPhonological& previous)
{
    CNumericLocaleC numbersInC;
    char line[kLineSize];
    if (!std::fgets(line, kLineSize, file))
        line[0] = '\0';
    char name[kLineSize];
    int type = 0, position = 0, syllableTone = 0, nature = 0, pitch = 0, duration = 0;
    if (std::sscanf(line, "%1999s %i %i %i %i %i %i", name, &type, &position, &syllableTone, &nature, &pitch, &duration) != 7)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong .unit file\n%s\n", line);

    code = database.alphabet.get_phonemeCode(name);
    // Out-of-range values keep only their low bits; tone 130 becomes 2.
    syltype = static_cast<unsigned>(type) & 0x07;
    sylpos = static_cast<unsigned>(position) & 0x03;
    tone = static_cast<unsigned>(syllableTone) & 0x7F;
    wnature = static_cast<unsigned>(nature) & 0x3F;
    f0 = static_cast<unsigned>(pitch) & 0x1FF;
    start = -1;

    // At 16000 Hz, 80 ms gives 16000 * 80 / 1000 * 0.5 = 640 samples, which becomes this lenleft
    // and the previous target's lenright.
    double half = database.freq * static_cast<double>(duration) / 1000.0 * 0.5;
    // A half that does not fit the 16-bit lengths cannot be a target.
    if (!(half >= 0.0 && half <= 65535.0))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong .unit file\n%s\n", line);
    lenleft = static_cast<uint16_t>(half);
    // Set by the next target's line; the last target keeps 0.
    lenright = 0;
    previous.lenright = lenleft;
}
