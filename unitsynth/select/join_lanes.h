#ifndef UNITSYNTH_JOIN_LANES_H
#define UNITSYNTH_JOIN_LANES_H

// The join costs from one unit to every candidate of a list at once, for
// the path search. The values a join reads are copied out of the records
// first (a list's candidates a column each, see JoinRight), and the terms
// are computed for every pair without a branch on the data: the path
// search's comparisons of ramps, bounds and cutoffs, taken in a different
// way for each pair, cost more than computing every term.
//
// Each lane of JoinLanes rounds as a lone double would (IEEE operations
// in the same order, no fused multiply-add: the build turns contraction
// off), so a join computed here equals the one of join_total bit for bit.

#include <cstddef>
#include <limits>
#include <vector>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "database/selector_coefficients.h"
#include "database/unit_acoustic.h"

// What a join reads of its left unit p: the record after p, p's right
// half, and the syllables the walks found from p (their pitch bounds are
// those of the syllable's own phoneme).
struct JoinLeft {
    struct Syllable {
        bool found;
        double f0, low, high;
    };

    double follower;              // record number of p + 1
    double f0;                    // of p + 1
    double lenright;              // of p
    double energy;                // of p + 1
    bool followerEnds;            // p + 1 has no right half
    Syllable nextFollower;        // the record after p's next syllable
    Syllable followerPrevSyllable; // the previous syllable of p + 1
    double cepstrum[UNIT_MAX_CEPSTRUM]; // of p + 1
};

// What the joins read of the candidates q of a list (the right units), a
// column per value, in the list's order; the costs are those of q's
// phoneme. Flags are 1 or 0.
struct JoinRight {
    enum Column {
        record, then, f0, lenleft, energy, hasBefore, beforeFollower, beforeFollowerF0, prevSyllable, prevSyllableF0,
        f0Low, f0High, f0Weight, nextWeight, prevWeight, durationLow, durationHigh, durationWeight,
        energyLow, energyHigh, energyWeight, spectrumLow, spectrumHigh, spectrumWeight,
        cepstrum, // UNIT_MAX_CEPSTRUM columns
        kColumns = cepstrum + UNIT_MAX_CEPSTRUM
    };

    size_t count = 0;
    std::vector<double> values; // kColumns columns of count values

    // Throws std::bad_alloc.
    void resize(size_t n)
    {
        count = n;
        values.resize(n * kColumns);
    }
    double* column(int c) { return values.data() + static_cast<size_t>(c) * count; }
    const double* column(int c) const { return values.data() + static_cast<size_t>(c) * count; }
};

// One double: the lanes' interface for the candidates left over, and
// where SSE2 is missing.
struct JoinLane {
    static const size_t kWidth = 1;
    typedef bool Mask;
    double v;

    static JoinLane load(const double* p) { return JoinLane{*p}; }
    static JoinLane all(double x) { return JoinLane{x}; }
    void store(double* p) const { *p = v; }
    friend JoinLane operator+(JoinLane a, JoinLane b) { return JoinLane{a.v + b.v}; }
    friend JoinLane operator-(JoinLane a, JoinLane b) { return JoinLane{a.v - b.v}; }
    friend JoinLane operator*(JoinLane a, JoinLane b) { return JoinLane{a.v * b.v}; }
    friend JoinLane operator/(JoinLane a, JoinLane b) { return JoinLane{a.v / b.v}; }
    friend JoinLane abs(JoinLane a) { return JoinLane{std::fabs(a.v)}; }
    friend JoinLane sqrt(JoinLane a) { return JoinLane{std::sqrt(a.v)}; }
    friend Mask less(JoinLane a, JoinLane b) { return a.v < b.v; }
    friend Mask less_equal(JoinLane a, JoinLane b) { return a.v <= b.v; }
    friend Mask equal(JoinLane a, JoinLane b) { return a.v == b.v; }
    friend JoinLane select(Mask m, JoinLane a, JoinLane b) { return m ? a : b; }
};

#if defined(__SSE2__)
// Two doubles in one SSE2 register.
struct JoinLanes {
    static const size_t kWidth = 2;
    typedef __m128d Mask;
    __m128d v;

    static JoinLanes load(const double* p) { return JoinLanes{_mm_loadu_pd(p)}; }
    static JoinLanes all(double x) { return JoinLanes{_mm_set1_pd(x)}; }
    void store(double* p) const { _mm_storeu_pd(p, v); }
    friend JoinLanes operator+(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_add_pd(a.v, b.v)}; }
    friend JoinLanes operator-(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_sub_pd(a.v, b.v)}; }
    friend JoinLanes operator*(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_mul_pd(a.v, b.v)}; }
    friend JoinLanes operator/(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_div_pd(a.v, b.v)}; }
    friend JoinLanes abs(JoinLanes a) { return JoinLanes{_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
    friend JoinLanes sqrt(JoinLanes a) { return JoinLanes{_mm_sqrt_pd(a.v)}; }
    friend Mask less(JoinLanes a, JoinLanes b) { return _mm_cmplt_pd(a.v, b.v); }
    friend Mask less_equal(JoinLanes a, JoinLanes b) { return _mm_cmple_pd(a.v, b.v); }
    friend Mask equal(JoinLanes a, JoinLanes b) { return _mm_cmpeq_pd(a.v, b.v); }
    friend JoinLanes select(Mask m, JoinLanes a, JoinLanes b)
    {
        return JoinLanes{_mm_or_pd(_mm_and_pd(m, a.v), _mm_andnot_pd(m, b.v))};
    }
};
#else
typedef JoinLane JoinLanes;
#endif

// The tolerance ramp of join_total: nothing up to low, 1 from high on
// (and for a value that is not a number), linear in between.
template <class V>
V join_ramp(V d, V low, V high)
{
    const V middle = (d - low) / (high - low);
    return select(less(d, high), select(less_equal(d, low), V::all(0.0), middle), V::all(1.0));
}

// The ramp of the relative difference of value and base (a base of 0
// makes it infinitely large): what join_total's shortcuts at the ramp's
// ends give too.
template <class V>
V join_relative_ramp(V value, V base, V low, V high)
{
    const V diff = abs(value - base);
    const V relative = select(equal(base, V::all(0.0)), V::all(std::numeric_limits<double>::infinity()), diff / base);
    return join_ramp(relative, low, high);
}

// The syllable pitch of a join on one side, a (from the left unit)
// found or not, b given per lane: one of the two missing costs the
// weight, both nothing, two found a ramp measured at a's phoneme.
template <class V>
V join_syllable_pitch(const JoinLeft::Syllable& a, V b, V bF0, V weight)
{
    const typename V::Mask found = equal(b, V::all(1.0));
    if (!a.found)
        return select(found, weight, V::all(0.0));
    return select(found, join_relative_ramp(bF0, V::all(a.f0), V::all(a.low), V::all(a.high)) * weight, weight);
}

// totals[b] = the join cost from p to the candidate b of right plus its
// then, for b in [first, last), in the terms and order of join_total
// (without its cutoff: every term is added).
template <class V>
void join_totals(const JoinLeft& p, const JoinRight& right, size_t first, size_t last, const SelectorCoefficients& k,
                 unsigned nbCep, double* totals)
{
    const unsigned count = nbCep < UNIT_MAX_CEPSTRUM ? nbCep : UNIT_MAX_CEPSTRUM;
    auto at = [&right](int c, size_t b) { return V::load(right.column(c) + b); };
    for (size_t b = first; b + V::kWidth <= last; b += V::kWidth) {
        const V then = at(JoinRight::then, b);
        V cost = V::all(0.0);
        if (k.f0_concat != 0.0) {
            cost = cost + join_relative_ramp(at(JoinRight::f0, b), V::all(p.f0), at(JoinRight::f0Low, b), at(JoinRight::f0High, b)) *
                              at(JoinRight::f0Weight, b) * V::all(k.f0_concat);
        }
        if (k.delta_f0_concat != 0.0) {
            const V next = select(equal(at(JoinRight::hasBefore, b), V::all(1.0)),
                                  join_syllable_pitch(p.nextFollower, at(JoinRight::beforeFollower, b),
                                                      at(JoinRight::beforeFollowerF0, b), at(JoinRight::nextWeight, b)),
                                  V::all(0.0));
            const V previous = p.followerEnds ? V::all(0.0)
                                              : join_syllable_pitch(p.followerPrevSyllable, at(JoinRight::prevSyllable, b),
                                                                    at(JoinRight::prevSyllableF0, b), at(JoinRight::prevWeight, b));
            cost = cost + (next + previous) * at(JoinRight::f0Weight, b) * V::all(k.delta_f0_concat);
        }
        if (k.duration_concat != 0.0) {
            cost = cost + join_relative_ramp(at(JoinRight::lenleft, b), V::all(p.lenright), at(JoinRight::durationLow, b),
                                             at(JoinRight::durationHigh, b)) *
                              at(JoinRight::durationWeight, b) * V::all(k.duration_concat);
        }
        if (k.ener_concat != 0.0) {
            cost = cost + join_ramp(abs(V::all(p.energy) - at(JoinRight::energy, b)), at(JoinRight::energyLow, b),
                                    at(JoinRight::energyHigh, b)) *
                              at(JoinRight::energyWeight, b) * V::all(k.ener_concat);
        }
        if (k.spectrum_concat != 0.0) {
            V distance = V::all(std::numeric_limits<double>::infinity());
            if (count != 0) {
                V sum = V::all(0.0);
                for (unsigned c = 0; c < count; ++c) {
                    const V d = V::all(p.cepstrum[c]) - at(JoinRight::cepstrum + static_cast<int>(c), b);
                    sum = sum + d * d;
                }
                distance = sqrt(sum / V::all(count));
            }
            cost = cost + join_ramp(distance, at(JoinRight::spectrumLow, b), at(JoinRight::spectrumHigh, b)) *
                              at(JoinRight::spectrumWeight, b) * V::all(k.spectrum_concat);
        }
        // A unit recorded right after p joins it for nothing.
        select(equal(at(JoinRight::record, b), V::all(p.follower)), V::all(0.0) + then, cost + then).store(totals + b);
    }
}

// totals[b] for every candidate of right, as many at a time as the
// machine computes.
inline void join_row(const JoinLeft& p, const JoinRight& right, const SelectorCoefficients& k, unsigned nbCep, double* totals)
{
    const size_t wide = right.count - right.count % JoinLanes::kWidth;
    join_totals<JoinLanes>(p, right, 0, wide, k, nbCep, totals);
    join_totals<JoinLane>(p, right, wide, right.count, k, nbCep, totals);
}

#endif
