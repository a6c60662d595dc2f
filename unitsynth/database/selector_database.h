#ifndef UNITSYNTH_SELECTOR_DATABASE_H
#define UNITSYNTH_SELECTOR_DATABASE_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "database/data_in_handler.h"
#include "database/nucleus_index.h"
#include "database/phonetic_alphabet.h"
#include "database/unit_acoustic.h"
#include "database/unit_range.h"

typedef int TSyllTone;

const int SELECTOR_DATABASE_NAME_SIZE = 200;

// Records a context walk of a target cost reaches beyond a unit and the
// record after it that a unit key holds the codes of; a walk that goes
// further reads the records.
const int SORTED_UNIT_KEY_CONTEXT = 2;

// What a target cost reads of one unit of the sorted index, packed, so
// that a preselection reads its diphone's run of keys in order instead of
// the records around each unit: the labels of the unit and of the record
// after it, the codes its context walks reach, and the tones of its
// syllable nuclei.
struct SortedUnitKey {
    // Bits of reach: which records the walks reach.
    enum : uint8_t {
        REACH_NEXT = 0x1,           // the record after the unit (a forward walk's first step)
        REACH_BEFORE = 0x2,         // before[0], then before[1] at REACH_BEFORE << 1
        REACH_AFTER = 0x8,          // after[0], then after[1] at REACH_AFTER << 1
        REACH_PREV_NUCLEUS = 0x20,  // the unit's previous syllable nucleus
        REACH_NEXT_NUCLEUS = 0x40,  // the next nucleus of the record after the unit
    };
    // Bits of tonal: which of the two phonemes is tonal (class2 1).
    enum : uint8_t { TONAL_UNIT = 0x1, TONAL_NEXT = 0x2 };
    // The nucleus tone of a missing nucleus (tones have 7 bits).
    static const uint8_t NO_NUCLEUS = 0xFF;

    // A record's labels as plain numbers.
    struct Labels {
        enum : uint8_t { SYLPOS = 0x3, SYLTYPE = 0x1C };

        uint16_t f0;
        uint8_t code;
        uint8_t tone;
        uint8_t wnature;
        uint8_t syllable; // sylpos in SYLPOS, syltype << 2 in SYLTYPE

        static Labels of(const UnitPhonological& record)
        {
            return Labels{static_cast<uint16_t>(record.f0), record.code, static_cast<uint8_t>(record.tone),
                          static_cast<uint8_t>(record.wnature), static_cast<uint8_t>(record.sylpos | record.syltype << 2)};
        }
    };

    Labels unit;
    Labels next;                                // the record after the unit
    uint16_t lenleft;                           // of the unit
    uint16_t lenright;
    uint8_t before[SORTED_UNIT_KEY_CONTEXT];    // codes of the records before the unit, nearest first
    uint8_t after[SORTED_UNIT_KEY_CONTEXT];     // of the records after the record after the unit
    uint8_t nucleusTone[2];                     // previous nucleus of the unit, next one of the record after it; NO_NUCLEUS
    uint8_t reach;
    uint8_t tonal;                              // as the alphabet said when the key was made

    // A boundary was taken for a unit.
    bool is_boundary() const { return lenleft == 0 && lenright == 0; }
};

static_assert(sizeof(SortedUnitKey) == 24, "a unit key is 24 bytes");

// The keys of the sorted units, in the order of sorted, a column per
// field: a diphone's run is a stretch of each column, which a preselection
// reads in order (and can compare many units at a time).
class SortedUnitKeys {
public:
    std::vector<uint16_t> f0[2], lenleft, lenright;
    std::vector<uint8_t> code[2], tone[2], wnature[2], syllable[2];
    std::vector<uint8_t> before[SORTED_UNIT_KEY_CONTEXT], after[SORTED_UNIT_KEY_CONTEXT];
    std::vector<uint8_t> nucleusTone[2], reach, tonal;
    // The keys run in ascending diphone (code, then next code), as the
    // compiler sorts them: a stretch whose first and last keys are of one
    // diphone holds that diphone alone.
    bool byDiphone = false;

    size_t size() const { return reach.size(); }
    bool empty() const { return reach.empty(); }
    // Throws std::bad_alloc.
    void resize(size_t count);
    void set(size_t position, const SortedUnitKey& key);
    SortedUnitKey operator[](size_t position) const;
    // Starts fetching every column of the positions [begin, begin + n)
    // (held in the keys) into the processor's cache.
    void prefetch(size_t begin, size_t n) const;
};

// A voice's unit database: every recorded phoneme as a UnitAcoustic
// record, an index of the units sorted by (code, next code, tone), and
// the alphabet whose interval matrix maps each diphone to its run of the
// index. Loaded once, then read-only and shared by all drivers of a voice.
inline SortedUnitKey SortedUnitKeys::operator[](size_t position) const
{
    SortedUnitKey key{};
    SortedUnitKey::Labels* labels[] = {&key.unit, &key.next};
    for (int i = 0; i < 2; ++i) {
        *labels[i] = SortedUnitKey::Labels{f0[i][position], code[i][position], tone[i][position], wnature[i][position],
                                           syllable[i][position]};
        key.nucleusTone[i] = nucleusTone[i][position];
    }
    key.lenleft = lenleft[position];
    key.lenright = lenright[position];
    for (int i = 0; i < SORTED_UNIT_KEY_CONTEXT; ++i) {
        key.before[i] = before[i][position];
        key.after[i] = after[i][position];
    }
    key.reach = reach[position];
    key.tonal = tonal[position];
    return key;
}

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
    // The key of every unit of sorted, in its order; empty until
    // index_units, which the loaders and resample_boundaries call (a
    // database filled by other means selects without it, more slowly).
    SortedUnitKeys keys;
    // Where the syllable walks from every record end; made with keys.
    NucleusIndex nuclei;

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

    // Makes keys and nuclei from the records, sorted and the alphabet's
    // classes; a sorted entry that is not a unit is a fatal data error.
    // Again after any change to them.
    void index_units();

    // The key of the unit record; record is a unit, never the last record.
    SortedUnitKey unit_key(uint32_t record) const;

    // The nearest syllable nucleus before and after a record of units, as
    // unit_range()'s get_prev_syllable and get_next_syllable find them,
    // at a cost that does not grow with the distance: the few records
    // next to it (which a join reads anyway) are walked, and nuclei tells
    // where the walk ends beyond them. Without nuclei the walk goes on.
    const UnitAcoustic* prev_syllable(const UnitAcoustic* record) const;
    const UnitAcoustic* next_syllable(const UnitAcoustic* record) const;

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
    // The records of a syllable walk read before the nucleus index is
    // asked: those next to a unit, which a join reads anyway. Most walks
    // in a voice that marks its nuclei end there.
    static constexpr int kNearRecords = 2;

    // Where the walk from record ends, record being on the walk.
    const UnitAcoustic* far_prev_syllable(const UnitAcoustic* record) const;
    const UnitAcoustic* far_next_syllable(const UnitAcoustic* record) const;
    SortedUnitKey make_key(uint32_t record, const UnitAcoustic* prevNucleus, const UnitAcoustic* nextNucleus) const;
    void check_consistency() const;
    void build_intervals();
};

inline const UnitAcoustic* SelectorDatabase::prev_syllable(const UnitAcoustic* record) const
{
    const UnitAcoustic* first = units.data();
    if (!record || record < first || record >= first + units.size())
        return nullptr;
    const UnitAcoustic* p = record;
    for (int step = 0; step < kNearRecords; ++step) {
        if (p == first || p[-1].lenleft == 0)
            return nullptr;
        if ((--p)->sylpos == UNIT_SYLPOS_NUCLEUS)
            return p;
    }
    return far_prev_syllable(p);
}

inline const UnitAcoustic* SelectorDatabase::next_syllable(const UnitAcoustic* record) const
{
    const UnitAcoustic* first = units.data();
    const UnitAcoustic* end = first + units.size();
    if (!record || record < first || record >= end)
        return nullptr;
    const UnitAcoustic* n = record;
    for (int step = 0; step < kNearRecords; ++step) {
        if (n + 1 >= end || n[1].lenright == 0)
            return nullptr;
        if ((++n)->sylpos == UNIT_SYLPOS_NUCLEUS)
            return n;
    }
    return far_next_syllable(n);
}

// Reads characters into buffer until a NUL has been stored or size
// characters were read, then forces buffer[size - 1] to NUL. The end of
// the input is stored as 0xFF.
char* read_zstring_buffer(char* buffer, int size, DataInHandler& in);

#endif
