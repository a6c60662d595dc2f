#ifndef UNITSYNTH_PHONETIC_ALPHABET_H
#define UNITSYNTH_PHONETIC_ALPHABET_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "database/data_in_handler.h"

const int ALPHABET_MAX_PHONEMES = 255;
const unsigned PHONEME_DESCRIPTION_FILE_SIZE = 100;
const unsigned SORTED_UNIT_INTERVAL_FILE_SIZE = 16;

// One phoneme of a voice: name, two class labels and the weights and
// tolerance bounds of the selection costs.
struct PhonemeDescription {
    enum Cost {
        target_f0_weight,
        target_f0_high,
        target_f0_low,
        join_f0_weight,
        join_f0_low,
        join_f0_high,
        duration_weight,
        duration_low,
        duration_high,
        energy_weight,
        energy_low,
        energy_high,
        spectrum_weight,
        spectrum_low,
        spectrum_high,
        next_syllable_weight,
        reserved_cost16,
        reserved_cost17,
        prev_syllable_weight,
        reserved_cost19,
        reserved_cost20,
        COST_COUNT
    };

    char name[8]; // NUL-terminated, at most 7 characters
    int32_t class1;
    int32_t class2;
    float costs[COST_COUNT];

    float cost(Cost which) const { return costs[which]; }
};

static_assert(sizeof(PhonemeDescription) == 100, "a phoneme description is 100 bytes");

// The run [begin, end) of the database's sorted index holding the units
// of one diphone; both SORTED_UNIT_INTERVAL_NONE when there is none.
const uint32_t SORTED_UNIT_INTERVAL_NONE = 0xFFFFFFFFu;

struct SortedUnitInterval {
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t begin;
    uint32_t end;

    bool is_unset() const { return begin == SORTED_UNIT_INTERVAL_NONE && end == SORTED_UNIT_INTERVAL_NONE; }
};

static_assert(sizeof(SortedUnitInterval) == 16, "an interval cell is four 32-bit words");

// The phoneme inventory of a voice with its diphone interval matrix. A
// phoneme's code is its place in the table.
class PhoneticAlphabet {
public:
    int32_t nb_phonemes = 0;
    std::vector<PhonemeDescription> phonemes;   // nb_phonemes, in code order
    std::vector<SortedUnitInterval> intervals;  // nb_phonemes squared, row a holds the diphones (a, *)

    // Reads the alphabet block of a binary database into this (empty)
    // alphabet. Counts, names and costs are checked; the cells are checked
    // by the database, which knows the length of its index.
    void load_binary(DataInHandler& in);

    // Writes the alphabet block; false when a write failed.
    bool dump_binary(FILE* out) const;

    // Reads the text form (title, count, one line per phoneme, trailer).
    void load_text(FILE* file);

    // First phoneme named name exactly; fatal when there is none.
    unsigned char get_phonemeCode(const char* name) const;

    // "UNDEFINED" for UNIT_NO_PHONEME; fatal for a code outside the table.
    const char* get_phonemeName(unsigned char code) const;

    // The description of a phoneme; fatal for a code outside the table.
    const PhonemeDescription& get_phoneme(unsigned char code) const;

    // The cell of the diphone (first, second); fatal for codes outside the table.
    const SortedUnitInterval& get_interval(unsigned char first, unsigned char second) const;

    // Makes the diphone (c, d) use the units of (a, b), warning on standard
    // error when (a, b) has none.
    void clone_sorted_unit_interval(unsigned char a, unsigned char b, unsigned char c, unsigned char d);

    // Fatal unless every cell is unset or a run inside [0, nbSorted].
    void check_intervals(uint32_t nbSorted) const;

    SortedUnitInterval& interval_cell(unsigned char first, unsigned char second);
};

#endif
