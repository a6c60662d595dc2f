// The text form of a phonetic alphabet, read by the database compiler.

#include <cmath>
#include <cstring>
#include <new>

#include "base/error_function.h"
#include "base/numeric_locale.h"
#include "database/phonetic_alphabet.h"

namespace {

const char kSource[] = "../src/phonetic_alphabet";
const int kLineSize = 2000;

// Place in costs of each of the 21 numbers of a phoneme line: every group
// but the first reads weight, upper bound, lower bound, and stores the
// lower bound first.
const int kCostIndexOfText[PhonemeDescription::COST_COUNT] = {0, 1, 2, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13, 15, 16, 17, 18, 19, 20};

// Costs that are weights or lower bounds (at least 0) and upper bounds (above 0).
const int kAtLeastZero[] = {0, 2, 3, 4, 6, 7, 9, 10, 12, 13};
const int kAboveZero[] = {1, 5, 8, 11, 14};

// At end of input, or on a read error, the line becomes empty. The caller's sscanf then fails and
// reports the missing part instead of reparsing the previous line.
void read_line(FILE* file, char* line)
{
    if (!std::fgets(line, kLineSize, file))
        line[0] = '\0';
}

} // namespace

void PhoneticAlphabet::load_text(FILE* file)
{
    // This object stays alive for the whole read, so it is in place around every sscanf of counts
    // and costs.
    CNumericLocaleC numbersInC;
    char line[kLineSize];

    // The title line is read and discarded without any check.
    read_line(file, line); // title
    read_line(file, line);
    int count = -1;
    if (std::sscanf(line, "%i", &count) != 1 || count < 0 || count > ALPHABET_MAX_PHONEMES)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Waiting for NbPhoneme: *%s*", line);

    std::vector<PhonemeDescription> table;
    std::vector<SortedUnitInterval> cells;
    try {
        table.resize(static_cast<size_t>(count));
        cells.resize(static_cast<size_t>(count) * static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory");
    }

    for (PhonemeDescription& phoneme : table) {
        read_line(file, line);
        char name[kLineSize];
        float c[PhonemeDescription::COST_COUNT];
        // %1999s keeps the name inside the 2000-byte buffer. A full line has 24 fields: a name,
        // two class integers and the 21 costs.
        int fields = std::sscanf(line, "%1999s %i %i %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f",
                                 name, &phoneme.class1, &phoneme.class2, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6],
                                 &c[7], &c[8], &c[9], &c[10], &c[11], &c[12], &c[13], &c[14], &c[15], &c[16], &c[17],
                                 &c[18], &c[19], &c[20]);
        if (fields != 24)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Waiting for phoneme cost description: *%s*", line);
        // Names of 8 or more characters are rejected, so the stored name always ends in a NUL
        // within its 8 bytes.
        if (std::strlen(name) >= sizeof phoneme.name)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Phoneme name too long: *%s*", line);
        std::memset(phoneme.name, 0, sizeof phoneme.name);
        std::memcpy(phoneme.name, name, std::strlen(name));
        for (int i = 0; i < PhonemeDescription::COST_COUNT; ++i) {
            if (!std::isfinite(c[i]))
                error_function(ERROR_KIND_DATA, kSource, __LINE__, "NON-FINITE COST: %s", line);
            // Reorders the costs as kCostIndexOfText says. Text numbers 3, 4 and 5 (weight, upper,
            // lower) land in costs 3, 5 and 4, which are join_f0_weight, join_f0_high and
            // join_f0_low.
            phoneme.costs[kCostIndexOfText[i]] = c[i];
        }
        // The range checks run after the reordering, so their indices are Cost positions, not text
        // positions.
        for (int i : kAtLeastZero) {
            if (!(phoneme.costs[i] >= 0.0f))
                error_function(ERROR_KIND_DATA, kSource, __LINE__, "NULL OR NEGATIVE COST: %s", line);
        }
        for (int i : kAboveZero) {
            if (!(phoneme.costs[i] > 0.0f))
                error_function(ERROR_KIND_DATA, kSource, __LINE__, "NULL OR NEGATIVE COST: %s", line);
        }
    }
    // The trailer line is read and discarded.
    read_line(file, line); // trailer

    // The text form carries no intervals, so every diphone starts unset, and check_intervals skips
    // unset cells.
    for (SortedUnitInterval& cell : cells)
        cell = SortedUnitInterval{0, 0, SORTED_UNIT_INTERVAL_NONE, SORTED_UNIT_INTERVAL_NONE};
    nb_phonemes = count;
    phonemes.swap(table);
    intervals.swap(cells);
}
