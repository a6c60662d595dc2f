#ifndef UNITSYNTH_BOUND_LANES_H
#define UNITSYNTH_BOUND_LANES_H

// Lower bounds of the target costs of a diphone's run of units, in whole
// steps, many units at a time: what a preselection reads of every unit of
// a long run, so that it evaluates only the units whose bound does not
// exclude them. A bound is a sum of whole weights: one for each label of a
// unit's key that differs from the target's, and for each pitch or half
// length a ramp of its distance from the target's, each at most what that
// term adds to the cost, in steps; the selector chooses the step and the
// weights (see SelectorEngine::bound_terms). The sum is exact integer
// arithmetic, the same at every lane width.

#include <cstddef>
#include <cstdint>

// A run's stretch of the key columns (SortedUnitKeys), from its first
// position.
struct BoundColumns {
    const uint8_t* code[2];
    const uint8_t* tone[2];
    const uint8_t* syllable[2];
    const uint8_t* wnature[2];
    const uint8_t* nucleus[2];
    const uint8_t* before;
    const uint8_t* after;
    const uint8_t* reach;
    const uint8_t* tonal;
    const uint16_t* f0[2];
    const uint16_t* lenleft;
    const uint16_t* lenright;
};

// A target's side: the labels the units' are compared with, and what a
// difference adds. Index 0 is the target's record, 1 the record after it;
// a weight of 0 leaves its term out. The weights sum to at most 65535.
struct BoundTerms {
    enum Ramp { pitch0, pitch1, duration0, duration1, kRamps };

    // A run of one diphone: every unit's codes (of the unit and of the
    // record after it) are uniformCodes and its tonal bits uniformTonal,
    // and the columns code and tonal are not read.
    bool uniform;
    uint8_t uniformCodes[2], uniformTonal;
    uint8_t tone[2], syllable[2], wnature[2], nucleus[2];
    uint8_t backCode[2], aheadCode[2]; // the codes of the first two context levels
    // The context: a unit's own code differing from backCode[0], or the
    // code after it from aheadCode[0] (where the key reaches it); at the
    // second level, those equal and the next ones differing.
    uint16_t backWeight[2], aheadWeight[2];
    uint16_t toneWeight;               // a tonal phoneme's tone differing
    uint16_t positionWeight, typeWeight; // the syllable position or type differing
    uint16_t natureWeight;
    uint16_t nucleusWeight[2];         // the nucleus tone differing
    // A pitch (f0 of the unit, of the record after it) or half length
    // (lenleft, lenright) at distance d from base adds rampWeight where d
    // is at least from; below that, the line (d - lowEnd) * slope, taking
    // d - lowEnd at most up to lineEnd (no further than where the line
    // reaches rampWeight), the slope a whole part and a fraction of 2^16.
    uint16_t base[kRamps], from[kRamps], rampWeight[kRamps];
    uint16_t lowEnd[kRamps], lineEnd[kRamps], slopeWhole[kRamps], slopeFraction[kRamps];
};

// The places of least bound a row meets, kept as it goes: at most
// capacity of them (the caller's arrays), in ascending bound; of equal
// bounds, those met first.
struct LeastBounds {
    uint32_t* places;
    uint16_t* bounds;
    size_t capacity; // at least 1
    size_t count;
};

// bounds[i] = the bound of the unit at place i of columns, for i < n; and
// least, empty before, holds the places of the least of them.
void bound_row(const BoundTerms& terms, const BoundColumns& columns, size_t n, uint16_t* bounds, LeastBounds& least);

// The places i < n whose bounds[i] is at most limit, in ascending order,
// written to places; returns how many.
size_t bounds_up_to(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places);

// The same at a given lane width (1, 8, 16 or 32); false where this build
// or this processor does not have it. The tests compare the widths.
bool bound_row_lanes(size_t width, const BoundTerms& terms, const BoundColumns& columns, size_t n, uint16_t* bounds,
                     LeastBounds& least);
bool bounds_up_to_lanes(size_t width, const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t* count);

#endif
