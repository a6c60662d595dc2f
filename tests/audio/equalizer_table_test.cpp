// The band filters of the equalizer: the values and properties they are
// designed to (see audio/equalizer_table.cpp).

#include "dsp/equalizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int kTaps = CEqualizer::TAPS;
const int kCentre = CEqualizer::DELAY;
const double kPi = 3.14159265358979323846;

// Documented to six decimals.
const double kValueTolerance = 1e-6;
// Band edges documented to four decimals, in units of the sampling rate.
const double kEdgeTolerance = 1e-4;

const double* Band(int b)
{
    return CEqualizer::rgfCoeff + b * kTaps;
}

// Amplitude response of a symmetric filter at frequency f (of the rate).
double Response(const double* taps, double f)
{
    double h = 0;
    for (int n = 0; n < kTaps; ++n)
        h += taps[n] * std::cos(2 * kPi * f * (n - kCentre));
    return h;
}

// Where the response crosses half amplitude between lo and hi.
double HalfAmplitude(const double* taps, double lo, double hi)
{
    const bool rising = Response(taps, lo) < 0.5;
    EXPECT_NE(rising, Response(taps, hi) < 0.5) << "no crossing in " << lo << ".." << hi;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        if ((Response(taps, mid) < 0.5) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

} // namespace

TEST(EqualizerTable, BandsAreSymmetric)
{
    for (int b = 0; b < CEqualizer::BANDS; ++b)
        for (int j = 0; j < kTaps; ++j)
            EXPECT_EQ(Band(b)[j], Band(b)[kTaps - 1 - j]) << "band " << b << " entry " << j;
}

TEST(EqualizerTable, CentreTapsAndSums)
{
    const double centre[] = {0.075426, 0.249320, 0.294798, 0.400047};
    const double sum[] = {0.974800, 0.027089, 0.021117, -0.001344};
    for (int b = 0; b < CEqualizer::BANDS; ++b) {
        double s = 0;
        for (int j = 0; j < kTaps; ++j)
            s += Band(b)[j];
        EXPECT_NEAR(Band(b)[kCentre], centre[b], kValueTolerance) << "band " << b;
        EXPECT_NEAR(s, sum[b], kValueTolerance) << "band " << b;
    }
}

TEST(EqualizerTable, BandEdgesAtHalfAmplitude)
{
    struct Edge {
        int band;
        double expected;
    };
    const Edge edges[] = {
        {0, 0.0377}, {1, 0.0377}, {1, 0.1623}, {2, 0.1625}, {2, 0.3120}, {3, 0.2998},
    };
    for (const Edge& e : edges)
        EXPECT_NEAR(HalfAmplitude(Band(e.band), e.expected - 0.02, e.expected + 0.02), e.expected, kEdgeTolerance)
            << "band " << e.band;

    // Each band passes its own range and stops the others'.
    const double middle[] = {0.005, 0.1, 0.237, 0.42};
    for (int b = 0; b < CEqualizer::BANDS; ++b)
        for (int m = 0; m < CEqualizer::BANDS; ++m)
            EXPECT_NEAR(Response(Band(b), middle[m]), b == m ? 1.0 : 0.0, 0.05) << "band " << b << " at " << middle[m];
}

TEST(EqualizerTable, FlatSumIsNearlyADelay)
{
    for (int j = 0; j < kTaps; ++j) {
        double s = 0;
        for (int b = 0; b < CEqualizer::BANDS; ++b)
            s += Band(b)[j];
        if (j == kCentre) {
            EXPECT_NEAR(s, 1.0196, 1e-4);
        } else {
            EXPECT_LT(std::fabs(s), 0.02) << "entry " << j;
        }
    }
}
