/*
 * Converts database records between memory, their 60-byte file form and a "NUUT1.0" text entry,
 * and rescales their sample positions to a new rate. encode and decode put the 16-byte
 * phonological part first, then energy at byte 16 and ten cepstrum floats from byte 20 (20 + 40 =
 * 60). The text reader checks each field against the width of the field that stores it before
 * storing, and its result tells load_text whether the entry is a unit or a boundary.
 */
#include "database/unit_acoustic.h"

#include <cmath>
#include <cstdint>

#include "base/error_function.h"
#include "base/numeric_locale.h"
#include "database/selector_database.h"
#include "files/zelriff.h"

namespace {

const char kSource[] = "../src/unit_acoustic";

// A half length rescaled; 0 would make the unit look like a boundary.
uint16_t rescale_half(uint16_t length, double ratio, const char* format, uint32_t start)
{
    // Truncates; length 3 at ratio 0.25 gives 0.75, then 0, and is returned as 1. Length 40000 at
    // ratio 2.0 gives 80000 and is a fatal error.
    double scaled = std::trunc(length * ratio);
    if (scaled > 65535.0)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, format, static_cast<long>(scaled), static_cast<long>(start));
    return scaled < 1.0 ? 1 : static_cast<uint16_t>(scaled);
}

} // namespace

void UnitAcoustic::encode(unsigned char* bytes) const
{
    encode_phonological(bytes);
    le_put_float(bytes + 16, energy);
    for (unsigned i = 0; i < UNIT_MAX_CEPSTRUM; ++i)
        le_put_float(bytes + 20 + 4 * i, cepstrum[i]);
}

void UnitAcoustic::decode(const unsigned char* bytes)
{
    decode_phonological(bytes);
    energy = le_get_float(bytes + 16);
    for (unsigned i = 0; i < UNIT_MAX_CEPSTRUM; ++i)
        cepstrum[i] = le_get_float(bytes + 20 + 4 * i);
}

void UnitAcoustic::apply_freq_ratio(double ratio)
{
    // The start is taken as unsigned before scaling; the negated test also rejects NaN. Start
    // 48000 at ratio 0.5 becomes 24000.
    double scaled = std::trunc(static_cast<uint32_t>(start) * ratio);
    if (!(scaled >= 0.0 && scaled <= 2147483647.0))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong start %.0f after resampling\n", scaled);
    start = static_cast<int32_t>(scaled);
    // Boundaries keep both halves 0, since rescale_half would raise them to 1 and turn them into
    // units.
    if (lenleft == 0 && lenright == 0)
        return;
    // The new start goes into the message.
    lenleft = rescale_half(lenleft, ratio, "Wrong lenleft %li at %li\n", static_cast<uint32_t>(start));
    lenright = rescale_half(lenright, ratio, "Wrong lenright %li at %li\n", static_cast<uint32_t>(start));
}

bool UnitAcoustic::init_from_text_file(FILE* file, const SelectorDatabase& database, int entryNumber)
{
    CNumericLocaleC numbersInC;
    char name[256];
    long long first = 0, left = 0, right = 0;
    int type = 0, position = 0, syllableTone = 0, nature = 0, unused = 0, pitch = 0;
    float power = 0.0f;
    // A line holds the name, start, lenleft, lenright, syltype, sylpos, tone, wnature, one field
    // read into unused and dropped, f0 and energy.
    if (std::fscanf(file, "%255s %lli %lli %lli %i %i %i %i %i %i %f", name, &first, &left, &right, &type, &position,
                    &syllableTone, &nature, &unused, &pitch, &power) != 11)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong line %i\n", entryNumber);

    code = database.alphabet.get_phonemeCode(name);
    if (first < 0 || first > INT32_MAX)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong start: %lli\n", first);
    if (left < 0 || left > 65535)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong lenleft %lli at %lli\n", left, first);
    if (right < 0 || right > 65535)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong lenright %lli at %lli\n", right, first);
    // The limits are the widths of the fields (3, 2, 7 and 6 bits). The cast to unsigned makes a
    // negative value huge, so one test rejects it too; -1 becomes 4294967295, which is above 7.
    if (static_cast<unsigned>(type) > 7)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Syltyp %i out of bounds", type);
    if (static_cast<unsigned>(position) > 3)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Sylpos %i out of bounds", position);
    if (static_cast<unsigned>(syllableTone) > 127)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Tone %i out of bounds", syllableTone);
    if (static_cast<unsigned>(nature) > 63)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "WNature %i out of bounds", nature);
    // F0 over 9 bits is only reported, then clamped: 600 and -5 both become 511.
    if (static_cast<unsigned>(pitch) > 511) {
        std::fprintf(stderr, "Wrong F0 %i at %lli\n", pitch, first);
        pitch = 511;
    }
    if (!std::isfinite(power))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong energy at line %i\n", entryNumber);

    start = static_cast<int32_t>(first);
    lenleft = static_cast<uint16_t>(left);
    lenright = static_cast<uint16_t>(right);
    syltype = static_cast<unsigned>(type);
    sylpos = static_cast<unsigned>(position);
    tone = static_cast<unsigned>(syllableTone);
    wnature = static_cast<unsigned>(nature);
    f0 = static_cast<unsigned>(pitch);
    energy = power;

    if (database.nb_cep > UNIT_MAX_CEPSTRUM)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Too many spectral coefficients %i", static_cast<int>(database.nb_cep));
    // Coefficients past nb_cep are zeroed so that encode writes zeros for them.
    for (unsigned i = 0; i < UNIT_MAX_CEPSTRUM; ++i)
        cepstrum[i] = 0.0f;
    for (unsigned i = 0; i < database.nb_cep; ++i) {
        float value = 0.0f;
        if (std::fscanf(file, "%f", &value) != 1 || !std::isfinite(value))
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong cepstrum %u at line %i\n", i, entryNumber);
        // Clamped to [-2, 2]; 3.5 is stored as 2.0.
        cepstrum[i] = value < -2.0f ? -2.0f : (value > 2.0f ? 2.0f : value);
    }

    // The rest of the line is a comment, however long.
    int c;
    do {
        c = std::fgetc(file);
    } while (c != '\n' && c != EOF);

    // A record with exactly one zero half gives false but is not a boundary, and load_text rejects
    // it.
    return lenleft != 0 && lenright != 0;
}
