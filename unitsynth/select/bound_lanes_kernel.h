#ifndef UNITSYNTH_BOUND_LANES_KERNEL_H
#define UNITSYNTH_BOUND_LANES_KERNEL_H

// The bounds of bound_lanes.h, written once for any lanes V of 16-bit
// whole numbers: a lane type gives kWidth, bytes (kWidth bytes, each made
// a lane), load, all, store, & | ^ + - * (modulo 2^16), mulhi (the high half
// of the product), andnot(m, a) (a where m is clear), equal (a mask),
// subs (saturating subtraction), and up_to(a, limit), the bits of the
// lanes at most limit.
//
// Each file instantiates it with lane types of its own, in an anonymous
// namespace: the file for wider lanes is compiled for another instruction
// set, and nothing it compiles may be shared with the rest of the library.
// So this header calls nothing but V's operations.

#include <cstddef>
#include <cstdint>

#include "database/selector_database.h"
#include "select/bound_lanes.h"

// The bounds of the places [i, i + V::kWidth) of columns; Uniform when
// terms are for a run of one diphone (the same sums, with fewer columns
// read). A term of weight 0 is not computed.
template <class V, bool Uniform>
V bound_lanes(const BoundTerms& t, const BoundColumns& c, size_t i)
{
    const V zero = V::all(0);
    // Where a byte column's lanes differ from value: weight, else 0.
    auto differ = [](V lanes, uint8_t value, uint16_t weight) { return andnot(equal(lanes, V::all(value)), V::all(weight)); };
    auto has = [](V lanes, uint16_t bits) { return equal(lanes & V::all(bits), V::all(bits)); };

    const V reach = V::bytes(c.reach + i);
    const V tonal = Uniform ? V::all(t.uniformTonal) : V::bytes(c.tonal + i);
    // The context, backward from the unit, forward from the record after
    // it where the key reaches that one.
    const V reachedAhead = has(reach, SortedUnitKey::REACH_NEXT);
    const V sameBack = equal(Uniform ? V::all(t.uniformCodes[0]) : V::bytes(c.code[0] + i), V::all(t.backCode[0]));
    const V sameAhead = equal(Uniform ? V::all(t.uniformCodes[1]) : V::bytes(c.code[1] + i), V::all(t.aheadCode[0]));
    V sum = andnot(sameBack, V::all(t.backWeight[0]));
    if (t.aheadWeight[0] != 0)
        sum = sum + andnot(sameAhead, reachedAhead & V::all(t.aheadWeight[0]));
    if (t.backWeight[1] != 0)
        sum = sum + (sameBack & has(reach, SortedUnitKey::REACH_BEFORE) & differ(V::bytes(c.before + i), t.backCode[1], t.backWeight[1]));
    if (t.aheadWeight[1] != 0)
        sum = sum + (reachedAhead & sameAhead & has(reach, SortedUnitKey::REACH_AFTER) &
                     differ(V::bytes(c.after + i), t.aheadCode[1], t.aheadWeight[1]));
    // Tones of tonal phonemes, syllable positions and types, word natures,
    // nucleus tones, of the unit (k 0) and of the record after it (k 1).
    const uint16_t tonalBits[2] = {SortedUnitKey::TONAL_UNIT, SortedUnitKey::TONAL_NEXT};
    auto labels = [&](int k) {
        V terms = zero;
        if (t.toneWeight != 0 && (!Uniform || (t.uniformTonal & tonalBits[k])))
            terms = has(tonal, tonalBits[k]) & differ(V::bytes(c.tone[k] + i), t.tone[k], t.toneWeight);
        const V syllable = V::bytes(c.syllable[k] + i) ^ V::all(t.syllable[k]);
        terms = terms + andnot(equal(syllable & V::all(SortedUnitKey::Labels::SYLPOS), zero), V::all(t.positionWeight)) +
                andnot(equal(syllable & V::all(SortedUnitKey::Labels::SYLTYPE), zero), V::all(t.typeWeight));
        if (t.natureWeight != 0)
            terms = terms + differ(V::bytes(c.wnature[k] + i), t.wnature[k], t.natureWeight);
        if (t.nucleusWeight[k] != 0)
            terms = terms + differ(V::bytes(c.nucleus[k] + i), t.nucleus[k], t.nucleusWeight[k]);
        return terms;
    };
    sum = sum + labels(0) + labels(1);
    // Pitches and half lengths: the ramp's weight from its upper end on
    // (where from less the distance saturates to 0), else its line, which
    // stays below the weight. min(a, b) is a - subs(a, b).
    auto ramp = [&](const uint16_t* values, int r) {
        if (t.rampWeight[r] == 0)
            return zero;
        const V value = V::load(values + i);
        const V base = V::all(t.base[r]);
        const V distance = subs(value, base) | subs(base, value);
        const V upper = equal(subs(V::all(t.from[r]), distance), zero);
        V run = subs(distance, V::all(t.lowEnd[r]));
        run = run - subs(run, V::all(t.lineEnd[r]));
        const V line = run * V::all(t.slopeWhole[r]) + mulhi(run, V::all(t.slopeFraction[r]));
        return (upper & V::all(t.rampWeight[r])) | andnot(upper, line);
    };
    sum = sum + ramp(c.f0[0], BoundTerms::pitch0) + ramp(c.f0[1], BoundTerms::pitch1);
    sum = sum + ramp(c.lenleft, BoundTerms::duration0) + ramp(c.lenright, BoundTerms::duration1);
    return sum;
}

// Keeps the place i of bound b among the least, when it is below the
// largest of a full list. (A template of the lanes, as all here, so that
// each file compiles a copy of its own.)
template <class V>
void keep_least(LeastBounds& least, uint32_t i, uint16_t b)
{
    if (least.count == least.capacity) {
        if (b >= least.bounds[least.count - 1])
            return;
        --least.count;
    }
    size_t j = least.count++;
    for (; j > 0 && least.bounds[j - 1] > b; --j) {
        least.places[j] = least.places[j - 1];
        least.bounds[j] = least.bounds[j - 1];
    }
    least.places[j] = i;
    least.bounds[j] = b;
}

// bound_row over the whole blocks of V::kWidth places, from place first;
// returns the place where it stopped (the rest are left to the caller).
// Uniform as terms.uniform.
template <class V, bool Uniform>
size_t bound_lanes_row(const BoundTerms& terms, const BoundColumns& columns, size_t first, size_t n, uint16_t* bounds,
                       LeastBounds& least)
{
    // Copies no store into bounds can change, so that the terms are read
    // once, not in every block.
    const BoundTerms t = terms;
    const BoundColumns c = columns;
    size_t i = first;
    for (; i + V::kWidth <= n; i += V::kWidth) {
        const V sum = bound_lanes<V, Uniform>(t, c, i);
        sum.store(bounds + i);
        // The lanes below the largest of a full list.
        const bool full = least.count == least.capacity;
        if (full && least.bounds[least.count - 1] == 0)
            continue;
        const uint16_t below = full ? static_cast<uint16_t>(least.bounds[least.count - 1] - 1) : 0xFFFF;
        for (uint32_t lanes = up_to(sum, below); lanes != 0; lanes &= lanes - 1) {
            const uint32_t at = static_cast<uint32_t>(i + static_cast<unsigned>(__builtin_ctz(lanes)));
            keep_least<V>(least, at, bounds[at]);
        }
    }
    return i;
}

// bound_lanes_row for the terms' kind of run.
template <class V>
size_t bound_lanes_row(const BoundTerms& terms, const BoundColumns& columns, size_t first, size_t n, uint16_t* bounds,
                       LeastBounds& least)
{
    return terms.uniform ? bound_lanes_row<V, true>(terms, columns, first, n, bounds, least)
                         : bound_lanes_row<V, false>(terms, columns, first, n, bounds, least);
}

// bounds_up_to over the whole blocks of V::kWidth places: appends to
// places from count on; returns the number of places done.
template <class V>
size_t bound_lanes_up_to(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t& count)
{
    size_t i = 0;
    for (; i + V::kWidth <= n; i += V::kWidth) {
        for (uint32_t lanes = up_to(V::load(bounds + i), limit); lanes != 0; lanes &= lanes - 1)
            places[count++] = static_cast<uint32_t>(i + static_cast<unsigned>(__builtin_ctz(lanes)));
    }
    return i;
}

#if defined(__x86_64__)
// The wider lanes, where the processor has AVX2 (bound_lanes_avx2.cpp) or
// AVX512BW (bound_lanes_avx512.cpp): call them only there.
const size_t kBoundAvx2Width = 16;
const size_t kBoundAvx512Width = 32;
size_t bound_lanes_row_avx512(const BoundTerms& terms, const BoundColumns& columns, size_t first, size_t n, uint16_t* bounds,
                              LeastBounds& least);
size_t bound_lanes_up_to_avx512(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t& count);
size_t bound_lanes_row_avx2(const BoundTerms& terms, const BoundColumns& columns, size_t first, size_t n, uint16_t* bounds,
                            LeastBounds& least);
size_t bound_lanes_up_to_avx2(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t& count);
#endif

#endif
