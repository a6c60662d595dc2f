/*
 * Tests the QV_Resamp rate changer and its 5-tap, 100-phase interpolation table interp100_HFx. The
 * caller sets st.out and st.capacity. QV_Resamp_process then takes an input pointer and a count,
 * sets the count to the samples consumed and returns the samples written. The ratio is a
 * percentage of input per output, so 200 halves the length and 50 doubles it.
 */
#include "dsp/qv_resamp.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

QV_Resamp MakeResamp(int ratio)
{
    QV_Resamp st = {};
    QV_Resamp_SetRatio(&st, ratio);
    QV_Resamp_reset(&st);
    return st;
}

// Resamples input in the given chunks into one output vector.
std::vector<short> Resample(QV_Resamp& st, const std::vector<short>& input, const std::vector<size_t>& chunks)
{
    std::vector<short> output;
    std::vector<short> buffer(1 << 20);
    size_t pos = 0;
    for (size_t n : chunks) {
        st.out = buffer.data();
        st.capacity = static_cast<int>(buffer.size());
        int count = static_cast<int>(n);
        const int got = QV_Resamp_process(&st, input.data() + pos, &count, buffer.data());
        EXPECT_EQ(static_cast<int>(n), count);
        output.insert(output.end(), buffer.begin(), buffer.begin() + got);
        pos += n;
    }
    return output;
}

int Column(int phase, int i)
{
    // Taps are stored tap-major: tap i of phase p sits at i * 100 + p, so phase 0 uses entries 0,
    // 100, 200, 300 and 400.
    return interp100_HFx[i * 100 + phase];
}

} // namespace

// The table is designed to give these columns; tolerance 2 (Q15).
TEST(Resamp, InterpolationTableHasTheDesignedColumns)
{
    struct Case {
        int phase;
        int weights[5];
    } cases[] = {
        {0, {153, -2901, 19281, 18830, -2845}},  {25, {307, -3231, 28995, 7802, -1172}},
        {50, {-14, 113, 32767, -111, 14}},       {75, {-1237, 8205, 28695, -3274, 306}},
        {99, {-2845, 18830, 19281, -2901, 153}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(c.weights[i], Column(c.phase, i), 2) << "phase " << c.phase << " sample " << i;
}

TEST(Resamp, InterpolationTableHasUnitGainAndMovesThePointSmoothly)
{
    double previousCentre = 3.0;
    for (int p = 0; p < 100; ++p) {
        int sum = 0;
        int magnitude = 0;
        double moment = 0;
        for (int i = 0; i < 5; ++i) {
            sum += Column(p, i);
            magnitude += std::abs(Column(p, i));
            moment += i * Column(p, i);
            // Column p mirrors column 99 - p.
            EXPECT_NEAR(Column(p, i), Column(99 - p, 4 - i), 1) << p;
        }
        // Each sum stays near 32768, unity in Q15, and the sum of magnitudes is at most 44010, the
        // overshoot the clipping test reaches.
        EXPECT_GE(sum, 32518) << p;
        EXPECT_LE(sum, 32769) << p;
        EXPECT_LE(magnitude, 44010) << p;
        // The interpolated point moves from 2.5 samples back toward 1.5.
        const double centre = moment / sum;
        EXPECT_LT(centre, previousCentre) << p;
        EXPECT_NEAR(2.5 - (p + 0.5) / 100.0, centre, 0.02) << p;
        previousCentre = centre;
    }
}

TEST(Resamp, RatioHundredInterpolatesHalfASampleBehindTwoBack)
{
    std::vector<short> input = zeltest::SpeechLike(500, 4);
    QV_Resamp st = MakeResamp(100);
    std::vector<short> output = Resample(st, input, {input.size()});
    ASSERT_EQ(input.size(), output.size());
    for (size_t k = 0; k < input.size(); ++k) {
        int32_t y = 0;
        for (int i = 0; i < 5; ++i)
            y += k >= static_cast<size_t>(i) ? Column(0, i) * input[k - static_cast<size_t>(i)] : 0;
        ASSERT_EQ(static_cast<short>(y >> 15), output[k]) << k;
    }
}

TEST(Resamp, OutputCountFollowsTheRatio)
{
    struct Case {
        int ratio;
        size_t in, out;
    } cases[] = {{100, 1000, 1000}, {200, 1000, 500}, {50, 1000, 2000}, {150, 300, 200}, {33, 33, 100}};
    for (const Case& c : cases) {
        QV_Resamp st = MakeResamp(c.ratio);
        std::vector<short> input(c.in, 100);
        EXPECT_EQ(c.out, Resample(st, input, {c.in}).size()) << c.ratio;
    }
}

TEST(Resamp, InputSplitAtRandomPointsGivesTheSameOutput)
{
    std::vector<short> input = zeltest::SpeechLike(30000, 5);
    for (int ratio : {33, 70, 99, 100, 150, 300, 777}) {
        QV_Resamp whole = MakeResamp(ratio);
        QV_Resamp split = MakeResamp(ratio);
        EXPECT_EQ(Resample(whole, input, {input.size()}),
                  Resample(split, input, zeltest::RandomChunks(input.size(), 700, static_cast<unsigned>(ratio))))
            << ratio;
    }
}

TEST(Resamp, ConsumesOnlyWhatFitsTheOutput)
{
    std::vector<short> input(1000, 1);
    std::vector<short> buffer(64, 0x5A5A);
    for (int ratio : {33, 100, 150, 300}) {
        QV_Resamp st = MakeResamp(ratio);
        st.out = buffer.data();
        st.capacity = 10;
        int count = 1000;
        const int got = QV_Resamp_process(&st, input.data(), &count, buffer.data());
        // Consumed input is 9 * ratio / 100, truncated: 2 at 33, 9 at 100, 13 at 150, 27 at 300.
        // Writes stay within the 10 allowed, and buffer[10] keeps its 0x5A5A fill.
        EXPECT_EQ(9 * ratio / 100, count) << ratio;
        EXPECT_LE(got, 10) << ratio;
        EXPECT_EQ(0x5A5A, buffer[10]) << ratio;
    }
}

TEST(Resamp, RatioStaysPositiveSoTheLoopEnds)
{
    QV_Resamp st = MakeResamp(100);
    // A ratio of 0 or below clamps to 1, one above 32767 clamps to 32767, and a null state reads
    // as 100.
    EXPECT_EQ(1, QV_Resamp_SetRatio(&st, 0));
    EXPECT_EQ(1, QV_Resamp_GetRatio(&st));
    EXPECT_EQ(1, QV_Resamp_SetRatio(&st, -50));
    EXPECT_EQ(32767, QV_Resamp_SetRatio(&st, 40000));
    EXPECT_EQ(100, QV_Resamp_GetRatio(nullptr));
    QV_Resamp_SetRatio(&st, 1);
    std::vector<short> input(10, 7);
    std::vector<short> buffer(1000);
    st.out = buffer.data();
    st.capacity = 1000;
    int count = 10;
    // A hundred outputs per input; only what fits is consumed.
    EXPECT_EQ(900, QV_Resamp_process(&st, input.data(), &count, buffer.data()));
    // Capacity 1000 holds the 100 outputs of each of 9 inputs, 900 samples, so count comes back as
    // 9.
    EXPECT_EQ(9, count);
}

TEST(Resamp, FullScaleOvershootClipsInsteadOfWrapping)
{
    // Signs that match the phase-0 column drive the sum to 44010 / 32768 of full scale.
    std::vector<short> input = {-32768, 32767, 32767, -32768, 32767};
    QV_Resamp st = MakeResamp(100);
    std::vector<short> output = Resample(st, input, {input.size()});
    ASSERT_EQ(5u, output.size());
    // output[4] weighs inputs 4 back to 0 by 153, -2901, 19281, 18830 and -2845, each matched in
    // sign. The sum is about 44008 before it is clipped to 32767.
    EXPECT_EQ(32767, output[4]);
}
