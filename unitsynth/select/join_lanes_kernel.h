#ifndef UNITSYNTH_JOIN_LANES_KERNEL_H
#define UNITSYNTH_JOIN_LANES_KERNEL_H

// The row of joins of join_lanes.h, written once for any lanes V: a lane
// type gives load, all, store, store_first (the first n lanes), + - * /, abs, sqrt, the comparisons less,
// less_equal and equal (a Mask), flag (a Mask read from a flag column),
// select(m, a, b), keep(m, a) (a or 0) and clear(m, a) (0 or a).
//
// Each file instantiates it with lane types of its own, in an anonymous
// namespace: the file for wider lanes is compiled for another instruction
// set, and nothing it compiles may be shared with the rest of the library.
// So this header calls nothing but V's operations.

#include <cmath>
#include <cstddef>

#include "select/join_lanes.h"

// The tolerance ramp of join_total: nothing up to low, 1 from high on
// (and for a value that is not a number), linear in between; span is
// high - low.
template <class V>
V join_ramp(V d, V low, V high, V span)
{
    const V middle = (d - low) / span;
    return select(less(d, high), clear(less_equal(d, low), middle), V::all(1.0));
}

// The relative difference of value and base, infinitely large for a base
// of 0 (baseIsZero): what join_total's shortcuts at the ramp's ends give
// too.
template <class V>
V join_relative(V value, V base, bool baseIsZero)
{
    return baseIsZero ? V::all(HUGE_VAL) : abs(value - base) / base;
}

// The values of a syllable of the left unit, all lanes alike.
template <class V>
struct JoinSyllableLanes {
    bool found, pitched, zero;
    V f0, low, high, span;

    explicit JoinSyllableLanes(const JoinLeft::Syllable& s)
        : found(s.found), pitched(s.pitched), zero(s.f0 == 0.0), f0(V::all(s.f0)), low(V::all(s.low)),
          high(V::all(s.high)), span(V::all(s.high - s.low))
    {
    }

    // The syllable pitch of a join on one side (join_total's rule), the
    // left unit's syllable all lanes alike, the right's given per lane:
    // found or not, and with a pitch or not. Two pitched syllables cost a
    // ramp measured at the left one's phoneme; otherwise the two sides
    // cost the weight where they differ (one syllable missing, or one
    // found without a pitch), nothing where they agree.
    V pitch(typename V::Mask rightFound, typename V::Mask rightPitched, V rightF0, V weight) const
    {
        if (!found)
            return keep(rightFound, weight);
        if (!pitched)
            return select(rightPitched, weight, clear(rightFound, weight));
        return select(rightPitched, join_ramp(join_relative(rightF0, f0, zero), low, high, span) * weight, weight);
    }
};

// totals[b] for b in [0, count) of the columns values (JoinRight's
// blocks), V::kWidth candidates at a time.
template <class V>
void join_lanes_row(const JoinLeft& p, const double* values, size_t count, const SelectorCoefficients& k, unsigned nbCep,
                    double* totals)
{
    static_assert(JoinRight::kBlock % V::kWidth == 0, "lanes split a block evenly");
    const unsigned cepstra = nbCep < UNIT_MAX_CEPSTRUM ? nbCep : UNIT_MAX_CEPSTRUM;
    const bool f0On = k.f0_concat != 0.0, syllablesOn = k.delta_f0_concat != 0.0, durationOn = k.duration_concat != 0.0,
               energyOn = k.ener_concat != 0.0, spectrumOn = k.spectrum_concat != 0.0;
    const V f0Concat = V::all(k.f0_concat), deltaF0Concat = V::all(k.delta_f0_concat),
            durationConcat = V::all(k.duration_concat), energyConcat = V::all(k.ener_concat),
            spectrumConcat = V::all(k.spectrum_concat);
    const V follower = V::all(p.follower), f0 = V::all(p.f0), lenright = V::all(p.lenright), energy = V::all(p.energy);
    const bool f0Zero = p.f0 == 0.0, lenrightZero = p.lenright == 0.0;
    const JoinSyllableLanes<V> nextSyllable(p.nextSyllable), followerPrevSyllable(p.followerPrevSyllable);
    V cepstrum[UNIT_MAX_CEPSTRUM];
    for (unsigned c = 0; c < cepstra; ++c)
        cepstrum[c] = V::all(p.cepstrum[c]);
    const V cepstraCount = V::all(cepstra);

    for (size_t b = 0; b < count; b += V::kWidth) {
        const double* q = values + b / JoinRight::kBlock * JoinRight::kBlock * JoinRight::kColumns + b % JoinRight::kBlock;
        auto at = [q](int c) { return V::load(q + c * JoinRight::kBlock); };
        auto flag = [q](int c) { return V::flag(q + c * JoinRight::kBlock); };
        auto ramp = [&at](V d, int low, int high) { return join_ramp(d, at(low), at(high), at(high) - at(low)); };
        const V then = at(JoinRight::then);
        V cost = V::all(0.0);
        if (f0On) {
            cost = cost + ramp(join_relative(at(JoinRight::f0), f0, f0Zero), JoinRight::f0Low, JoinRight::f0High) *
                              at(JoinRight::f0Weight) * f0Concat;
        }
        if (syllablesOn) {
            const V next = keep(flag(JoinRight::hasBefore),
                                nextSyllable.pitch(flag(JoinRight::beforeSyllable), flag(JoinRight::beforeFollower),
                                                   at(JoinRight::beforeFollowerF0), at(JoinRight::nextWeight)));
            const V previous = p.followerEnds ? V::all(0.0)
                                              : followerPrevSyllable.pitch(flag(JoinRight::prevSyllable),
                                                                           flag(JoinRight::prevSyllable),
                                                                           at(JoinRight::prevSyllableF0), at(JoinRight::prevWeight));
            cost = cost + (next + previous) * at(JoinRight::f0Weight) * deltaF0Concat;
        }
        if (durationOn) {
            cost = cost + ramp(join_relative(at(JoinRight::lenleft), lenright, lenrightZero), JoinRight::durationLow,
                               JoinRight::durationHigh) *
                              at(JoinRight::durationWeight) * durationConcat;
        }
        if (energyOn) {
            cost = cost + ramp(abs(energy - at(JoinRight::energy)), JoinRight::energyLow, JoinRight::energyHigh) *
                              at(JoinRight::energyWeight) * energyConcat;
        }
        if (spectrumOn) {
            V distance = V::all(HUGE_VAL);
            if (cepstra != 0) {
                // The sum starts at the first square: 0 + d * d is d * d,
                // a square being no -0.
                V d = cepstrum[0] - at(JoinRight::cepstrum);
                V sum = d * d;
                for (unsigned c = 1; c < cepstra; ++c) {
                    d = cepstrum[c] - at(JoinRight::cepstrum + static_cast<int>(c));
                    sum = sum + d * d;
                }
                distance = sqrt(sum / cepstraCount);
            }
            cost = cost + ramp(distance, JoinRight::spectrumLow, JoinRight::spectrumHigh) * at(JoinRight::spectrumWeight) *
                              spectrumConcat;
        }
        // A unit recorded right after p joins it for nothing.
        const V total = select(equal(at(JoinRight::record), follower), V::all(0.0) + then, cost + then);
        if (b + V::kWidth <= count)
            total.store(totals + b);
        else
            total.store_first(totals + b, count - b);
    }
}

#if defined(__x86_64__)
// join_lanes_row for kJoinAvxWidth lanes of AVX (join_lanes_avx.cpp):
// call it only where the processor has AVX.
const size_t kJoinAvxWidth = 4;
void join_lanes_row_avx(const JoinLeft& p, const double* values, size_t count, const SelectorCoefficients& k, unsigned nbCep,
                        double* totals);
#endif

#endif
