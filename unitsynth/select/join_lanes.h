#ifndef UNITSYNTH_JOIN_LANES_H
#define UNITSYNTH_JOIN_LANES_H

// The join costs from one unit to every candidate of a list at once, for
// the path search. The values a join reads are copied out of the records
// first (a list's candidates side by side, see JoinRight), and the terms
// are computed for every pair without a branch on the data: the path
// search's comparisons of ramps, bounds and cutoffs, taken in a different
// way for each pair, cost more than computing every term.
//
// Each lane rounds as a lone double would (IEEE operations in the same
// order, no fused multiply-add: the build turns contraction off), so a
// join computed here equals the one of join_total bit for bit, whatever
// the number of lanes the processor computes at once.

#include <cstddef>
#include <vector>

#include "database/selector_coefficients.h"
#include "database/unit_acoustic.h"

// What a join reads of its left unit p: the record after p, p's right
// half, and the syllables the walks found from p: whether one was found,
// and the pitch measured for it (where a record holds one), with the
// pitch bounds of that record's phoneme.
struct JoinLeft {
    struct Syllable {
        bool found;
        bool pitched; // found, with a pitch to compare (f0)
        double f0, low, high;
    };

    double follower;              // record number of p + 1
    double f0;                    // of p + 1
    double lenright;              // of p
    double energy;                // of p + 1
    bool followerEnds;            // p + 1 has no right half
    Syllable nextSyllable;        // p's next syllable, pitched by the record after it
    Syllable followerPrevSyllable; // the previous syllable of p + 1, pitched by itself
    double cepstrum[UNIT_MAX_CEPSTRUM]; // of p + 1
};

// What the joins read of the candidates q of a list (the right units), in
// the list's order; the costs are those of q's phoneme. The candidates
// are kept in blocks of kBlock, each column of a block side by side, so
// that one address reaches every value of a block; the last block is
// filled up with copies of the last candidate, whose results are
// dropped. Flags are set with flag().
struct JoinRight {
    enum Column {
        record, then, f0, lenleft, energy, hasBefore, beforeSyllable, beforeFollower, beforeFollowerF0, prevSyllable,
        prevSyllableF0,
        f0Low, f0High, f0Weight, nextWeight, prevWeight, durationLow, durationHigh, durationWeight,
        energyLow, energyHigh, energyWeight, spectrumLow, spectrumHigh, spectrumWeight,
        cepstrum, // UNIT_MAX_CEPSTRUM columns
        kColumns = cepstrum + UNIT_MAX_CEPSTRUM
    };
    // The widest lanes computed at once.
    static const size_t kBlock = 4;

    size_t count = 0;
    std::vector<double> values; // blocks of kColumns columns of kBlock values

    // Throws std::bad_alloc.
    void resize(size_t n)
    {
        count = n;
        values.resize((n + kBlock - 1) / kBlock * kBlock * kColumns);
    }
    double& at(int c, size_t b) { return values[b / kBlock * kBlock * kColumns + static_cast<size_t>(c) * kBlock + b % kBlock]; }
    // A flag's value: every bit set for true, so that it masks a lane.
    static double flag(bool set);
    // Copies the last candidate into the rest of its block.
    void pad();
};

// totals[b] = the join cost from p to the candidate b of right plus its
// then, for every candidate, in the terms and order of join_total (without
// its cutoff: every term is added); as many at a time as the processor
// computes.
void join_row(const JoinLeft& p, const JoinRight& right, const SelectorCoefficients& k, unsigned nbCep, double* totals);

// The same, width candidates at a time (1, 2 or 4); false where this
// build or this processor does not have that width. The tests compare
// the widths.
bool join_row_lanes(size_t width, const JoinLeft& p, const JoinRight& right, const SelectorCoefficients& k, unsigned nbCep,
                    double* totals);

#endif
