#ifndef UNITSYNTH_NUCLEUS_INDEX_H
#define UNITSYNTH_NUCLEUS_INDEX_H

// Where the syllable walks of a record array end (UnitRange's
// get_prev_syllable and get_next_syllable), for every record at once and
// in constant time, however far the nucleus lies: a walk may go on to the
// end of its recording, which in a voice that marks no nucleus is every
// walk's end.
//
// For each direction a bit a record marks the records a walk stops on (a
// nucleus, or a record it cannot step onto) and another the nuclei it
// finds there; for every 64 records the nearest stop beyond them is kept.
// About five bits a record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/unit_acoustic.h"
#include "database/unit_range.h"

class NucleusIndex {
public:
    // Indexes the records of units (none when there are 2^32 or more).
    // Throws std::bad_alloc.
    void build(const UnitRange<UnitAcoustic>& units);

    // The number of records indexed; 0 before build.
    size_t size() const { return m_nSize; }

    // What get_prev_syllable and get_next_syllable give for the record at
    // place i (below size()) of the indexed array, whose first record is
    // first.
    const UnitAcoustic* prev_syllable(const UnitAcoustic* first, size_t i) const;
    const UnitAcoustic* next_syllable(const UnitAcoustic* first, size_t i) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr unsigned kWordBits = 64;

    struct Direction {
        std::vector<uint64_t> stops;   // bit i % 64 of word i / 64: a walk stops on record i
        std::vector<uint64_t> nuclei;  // and finds a nucleus there
        std::vector<uint32_t> nearest; // the stop nearest to word w on the walk's side of it, or kNone
    };

    Direction m_Back;  // backward walks; nearest: the last stop up to the end of word w
    Direction m_Ahead; // forward walks; nearest: the first stop from the start of word w
    size_t m_nSize = 0;
};

#endif
