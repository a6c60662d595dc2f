// Feeds the binary unit database loader ("NUUL0.2" with its alphabet
// block). A database it accepts is written back and must load again the
// same, and is then used the way the selector uses it: every diphone's
// run of the index, the tone lookups inside it, the walks between
// neighbouring units, and a conversion to other rates.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/data_raw_in_file.h"
#include "base/error_function.h"
#include "fuzz_support.h"
#include "database/selector_database.h"

namespace {

// Bounds the loader's allocations on counts the input claims.
const size_t kMaxInput = 256 * 1024;

bool Load(const std::string& bytes, SelectorDatabase& database)
{
    DataRawInFile in(zelfuzz::MemoryFile(bytes));
    try {
        database.load_binary(in);
        return true;
    } catch (const FatalDataError&) {
        return false;
    }
}

std::string Dump(const SelectorDatabase& database)
{
    bool written = false;
    std::string bytes = zelfuzz::MemoryOutput([&](FILE* out) { return database.dump_binary(out); }, written);
    zelfuzz::Check(written, "an accepted database could not be written");
    return bytes;
}

void Use(const SelectorDatabase& database)
{
    const PhoneticAlphabet& alphabet = database.alphabet;
    UnitRange<UnitAcoustic> range = database.unit_range();
    for (int a = 0; a < alphabet.nb_phonemes; ++a) {
        alphabet.get_phonemeName(static_cast<unsigned char>(a));
        alphabet.get_phoneme(static_cast<unsigned char>(a)).cost(PhonemeDescription::duration_weight);
        alphabet.get_phonemeCode(alphabet.phonemes[a].name);
        for (int b = 0; b < alphabet.nb_phonemes; ++b) {
            const SortedUnitInterval& cell = alphabet.get_interval(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
            if (cell.is_unset())
                continue;
            unsigned lo = 0, hi = 0;
            for (TSyllTone tone : {0, 1, 5, 127})
                database.get_sorted_tone_interval(tone, cell.begin, cell.end, lo, hi);
            // Every unit of the run and the one after it are records of the database.
            for (unsigned k = cell.begin; k < cell.end; ++k)
                range.after(&database.units.at(database.sorted.at(k)));
        }
    }
    for (const UnitAcoustic& unit : database.units) {
        range.get_prev_syllable(&unit);
        range.get_next_syllable(&unit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    SelectorDatabase database;
    if (!Load(bytes, database))
        return 0;
    std::string written = Dump(database);
    SelectorDatabase again;
    zelfuzz::Check(Load(written, again) && Dump(again) == written, "an accepted database does not load back the same");
    Use(database);
    for (int rate : {8000, 11025, 48000}) {
        SelectorDatabase converted;
        Load(written, converted);
        try {
            converted.resample_boundaries(rate);
            Use(converted);
        } catch (const FatalDataError&) {
        }
    }
    return 0;
}
