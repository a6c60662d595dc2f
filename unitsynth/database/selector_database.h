#ifndef UNITSYNTH_SELECTOR_DATABASE_H
#define UNITSYNTH_SELECTOR_DATABASE_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "database/data_in_handler.h"
#include "database/phonetic_alphabet.h"
#include "database/unit_acoustic.h"
#include "database/unit_range.h"

typedef int TSyllTone;

const int SELECTOR_DATABASE_NAME_SIZE = 200;

// A voice's unit database: every recorded phoneme as a UnitAcoustic
// record, an index of the units sorted by (code, next code, tone), and
// the alphabet whose interval matrix maps each diphone to its run of the
// index. Loaded once, then read-only and shared by all drivers of a voice.
class SelectorDatabase {
public:
    char base_name[SELECTOR_DATABASE_NAME_SIZE]; // audio base the positions refer to
    uint32_t pause_length;                       // longest half a pause unit keeps, in samples
    PhoneticAlphabet alphabet;
    uint16_t nb_cep;
    uint32_t nb_units;
    std::vector<UnitAcoustic> units; // nb_units + 1 records; the first and the last are boundaries
    uint32_t nb_sorted;
    std::vector<uint32_t> sorted;    // record numbers of every unit, by key
    uint16_t freq;                   // rate of start, lenleft and lenright

    // The unit array the sort of the compiler reads; set once per process.
    static const UnitAcoustic* their_units;

    SelectorDatabase();

    // Reads a "NUUL0.2" file into this empty database. Malformed,
    // truncated or inconsistent files are fatal data errors and leave the
    // database as it was.
    void load_binary(DataInHandler& in);

    // Writes the "NUUL0.2" form; false when a write failed.
    bool dump_binary(FILE* out) const;

    // Converts all sample positions to the rate freq (1 to 65535).
    void resample_boundaries(int freq);

    // The sample just after the end of the last unit: the length the
    // voice's audio must have at least.
    uint64_t audio_end() const;

    // Compiles the text forms; substitutionFile may be null. Once per process.
    void load_text(FILE* nuutFile, FILE* alphabetFile, FILE* substitutionFile);

    // Tone lookups inside the positions [first, last) of sorted, which
    // must be ordered by tone (a diphone's run is).
    unsigned lower_bound(TSyllTone tone, unsigned first, unsigned last) const;
    unsigned upper_bound(TSyllTone tone, unsigned first, unsigned last) const;
    void get_sorted_tone_interval(TSyllTone tone, unsigned first, unsigned last, unsigned& lo, unsigned& hi) const;

    // Bounded navigation over the record array.
    UnitRange<UnitAcoustic> unit_range() const { return UnitRange<UnitAcoustic>(units.data(), units.size()); }

    // Order of two record numbers of their_units: code, next record's
    // code, tone, then the record number, so equal keys keep record order.
    static int compare_unit_keys(const uint32_t* a, const uint32_t* b);

private:
    void check_consistency() const;
    void build_intervals();
};

// Reads characters into buffer until a NUL has been stored or size
// characters were read, then forces buffer[size - 1] to NUL. The end of
// the input is stored as 0xFF.
char* read_zstring_buffer(char* buffer, int size, DataInHandler& in);

#endif
