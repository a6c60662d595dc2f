/*
 * Tests a four-band equalizer that filters 16-bit samples in place. Its taps are the band rows of
 * rgfCoeff, each weighted by 10^(gain/100), and the filter's history carries over from one Process
 * call to the next. Init reads "e;g0;g1;g2;g3" settings. A refused setting switches the filter off
 * and keeps the gains it had, and sending the same string again while the filter is on keeps the
 * history. ToSample rounds ties upward and clips to the short range. The helpers build the
 * expected taps independently and measure tone levels by RMS.
 */
#include "dsp/equalizer.h"

#include "audio/equalizer_checks.h"
#include "audio/test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const int kTaps = CEqualizer::TAPS;
const double kPi = 3.14159265358979323846;

// Takes the samples by value and filters that copy in place, so the caller's input stays intact
// for comparison.
std::vector<short> Filter(CEqualizer& eq, std::vector<short> samples)
{
    EXPECT_EQ(1, eq.Process(samples.data(), static_cast<long>(samples.size())));
    return samples;
}

std::vector<short> Impulse(short amplitude, size_t length)
{
    std::vector<short> x(length, 0);
    x[0] = amplitude;
    return x;
}

// Taps for the given gains, built the documented way.
std::vector<double> ExpectedTaps(const long gains[4])
{
    std::vector<double> taps(kTaps, 0.0);
    for (int b = 0; b < CEqualizer::BANDS; ++b) {
        // For example, gain +100 weighs 10, gain -100 weighs 0.1, gain 0 weighs 1 and gain 50
        // weighs about 3.162.
        const double weight = std::pow(10.0, static_cast<double>(gains[b]) / 100.0);
        for (int j = 0; j < kTaps; ++j)
            taps[j] += weight * CEqualizer::rgfCoeff[b * kTaps + j];
    }
    return taps;
}

// Starts at from, normally kTaps, so the samples where the filter's window is still filling are
// skipped. from must be below x.size(), or the division is by zero.
double Rms(const std::vector<short>& x, size_t from)
{
    double s = 0;
    for (size_t i = from; i < x.size(); ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(x.size() - from));
}

using zeltest::ExpectGains;

} // namespace

TEST(Equalizer, NewEqualizerIsOffAndFlat)
{
    CEqualizer eq;
    EXPECT_FALSE(eq.GetUseFilter());
    ExpectGains(eq, 0, 0, 0, 0);
    EXPECT_TRUE(eq.GetSetting().IsEmpty());
    const std::vector<short> x = zeltest::SpeechLike(200, 1);
    // While the filter is off, Process leaves the samples exactly as they were.
    EXPECT_EQ(x, Filter(eq, x));
}

TEST(Equalizer, ImpulseResponseIsTheSumOfTheBandsDelayed)
{
    const long flat[4] = {0, 0, 0, 0};
    const std::vector<double> taps = ExpectedTaps(flat);
    // Includes both ends of the short range. Output n must be amplitude times tap n, rounded by
    // ToSample, and zero once n reaches kTaps.
    for (short amplitude : {10000, -10000, 32767, -32768}) {
        CEqualizer eq;
        eq.SetUseFilter(true);
        const std::vector<short> y = Filter(eq, Impulse(amplitude, 100));
        for (int n = 0; n < 100; ++n) {
            const long double v = n < kTaps ? static_cast<long double>(amplitude) * taps[n] : 0.0L;
            EXPECT_EQ(y[n], CEqualizer::ToSample(v)) << "amplitude " << amplitude << " sample " << n;
        }
    }
    CEqualizer eq;
    eq.SetUseFilter(true);
    const std::vector<short> y = Filter(eq, Impulse(10000, 100));
    // With all gains 0, the centre column of the four bands sums to 1.0196, so 10000 becomes
    // 10196. Every other column sums to less than 0.02 in size, which bounds the other samples at
    // 200.
    EXPECT_EQ(10196, y[CEqualizer::DELAY]);
    for (int n = 0; n < 100; ++n) {
        if (n != CEqualizer::DELAY) {
            EXPECT_LE(std::abs(y[n]), 200) << "sample " << n;
        }
    }
}

TEST(Equalizer, SplitBlocksFilterAsOneStream)
{
    const std::vector<short> x = zeltest::SpeechLike(6000, 7);
    CEqualizer whole;
    ASSERT_EQ(1, whole.Init("1;30;-20;50;-60"));
    const std::vector<short> expected = Filter(whole, x);
    for (unsigned seed : {1u, 2u, 3u}) {
        CEqualizer eq;
        ASSERT_EQ(1, eq.Init("1;30;-20;50;-60"));
        std::vector<short> y = x;
        size_t at = 0;
        // Each chunk starts where the last one ended, so the chunks cover the signal in order. The
        // output matches only if the history carries across calls.
        for (size_t n : zeltest::RandomChunks(x.size(), seed == 3 ? 1 : 97, seed)) {
            EXPECT_EQ(1, eq.Process(y.data() + at, static_cast<long>(n)));
            at += n;
        }
        EXPECT_EQ(expected, y) << "seed " << seed;
    }
    // Reset forgets the history: the stream starts over.
    whole.Reset();
    EXPECT_EQ(expected, Filter(whole, x));
}

TEST(Equalizer, RoundsHalfUpAndClips)
{
    struct Case {
        long double y;
        short expected;
    };
    const Case cases[] = {
        {0.0L, 0},          {0.5L, 1},          {-0.5L, 0},         {2.5L, 3},
        {-2.5L, -2},        {2.4999L, 2},       {-2.5001L, -3},     {-0.4999L, 0},
        {32766.5L, 32767},  {32767.4L, 32767},  {32767.5L, 32767},  {1e9L, 32767},
        {-32767.5L, -32767}, {-32768.4L, -32768}, {-32768.6L, -32768}, {-1e9L, -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CEqualizer::ToSample(c.y)) << static_cast<double>(c.y);

    // All bands at +100 weigh 10: a steady level of 10000 comes out clipped.
    CEqualizer eq;
    // The four band sums total 1.021662, so at weight 10 the taps sum to about 10.2. A steady
    // 10000 then asks for about 102166, far beyond 32767.
    ASSERT_EQ(1, eq.Init("1;100;100;100;100"));
    const std::vector<short> up = Filter(eq, std::vector<short>(200, 10000));
    const std::vector<short> down = Filter(eq, std::vector<short>(200, -10000));
    // From kTaps on, the window holds only the constant input, so every later sample is clipped.
    for (size_t i = kTaps; i < up.size(); ++i) {
        EXPECT_EQ(32767, up[i]) << i;
        EXPECT_EQ(-32768, down[i]) << i;
    }
}

TEST(Equalizer, GainsShapeTones)
{
    struct Case {
        const char* setting;
        double frequency;  // of the sampling rate
        double ratio;      // output level over input level
    };
    // 0.1 lies in band 1's range and 0.42 in band 3's. So "1;0;100;0;0" at 0.42 stays near 1,
    // while the same setting at 0.1 gives about 10.
    const Case cases[] = {
        {"1;0;0;0;0", 0.1, 0.99},      {"1;0;100;0;0", 0.1, 9.99},   {"1;0;-100;0;0", 0.1, 0.092},
        {"1;0;100;0;0", 0.42, 0.98},   {"1;0;0;0;-100", 0.42, 0.092}, {"1;-100;-100;-100;-100", 0.237, 0.101},
        {"1;100;0;0;0", 0.01, 9.65},
    };
    for (const Case& c : cases) {
        std::vector<short> x(3000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<short>(std::lround(1000 * std::sin(2 * kPi * c.frequency * static_cast<double>(i))));
        CEqualizer eq;
        ASSERT_EQ(1, eq.Init(c.setting));
        const double ratio = Rms(Filter(eq, x), kTaps) / Rms(x, kTaps);
        // The tolerance is 3% of the expected ratio plus 0.005, so ratios near 0.1 still get some
        // room.
        EXPECT_NEAR(c.ratio, ratio, 0.03 * c.ratio + 0.005) << c.setting << " at " << c.frequency;
    }
}

TEST(Equalizer, InitSettings)
{
    struct Case {
        const char* setting;
        int result;
        bool on;
        long gains[4];
    };
    // Any nonzero first field switches the filter on, "-1" included. "0;…" still applies its gains
    // but returns 0. Spaces around fields and one trailing ';' are accepted. A refused setting
    // leaves the new equalizer's zero gains.
    const Case cases[] = {
        {nullptr, 0, false, {0, 0, 0, 0}},
        {"", 0, false, {0, 0, 0, 0}},
        {"1;0;0;0;0", 1, true, {0, 0, 0, 0}},
        {"0;10;20;30;40", 0, false, {10, 20, 30, 40}},
        {"-1;5;5;5;5", 1, true, {5, 5, 5, 5}},
        {"1;100;-100;0;0", 1, true, {100, -100, 0, 0}},
        {" 1 ; 10 ;20; 30 ;40 ", 1, true, {10, 20, 30, 40}},
        {"1;10;20;30;40;", 1, true, {10, 20, 30, 40}},
        // Refused: the equalizer stays off and keeps its gains.
        {"1;150;0;0;0", 0, false, {0, 0, 0, 0}},
        {"1;0;0;0;-101", 0, false, {0, 0, 0, 0}},
        {"1;10;20;30;40xyz", 0, false, {0, 0, 0, 0}},
        {"x;10;20;30;40", 0, false, {0, 0, 0, 0}},
        {"1;99999999999999999999999;0;0;0", 0, false, {0, 0, 0, 0}},
        {"1;10;20;30", 0, false, {0, 0, 0, 0}},
        {"1", 0, false, {0, 0, 0, 0}},
        {"1;", 0, false, {0, 0, 0, 0}},
        {";;;;", 0, false, {0, 0, 0, 0}},
        {"1;Rock", 0, false, {0, 0, 0, 0}},  // no configuration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(null)");
        CEqualizer eq;
        EXPECT_EQ(c.result, eq.Init(c.setting));
        EXPECT_EQ(c.on, eq.GetUseFilter());
        ExpectGains(eq, c.gains[0], c.gains[1], c.gains[2], c.gains[3]);
        const std::vector<double> taps = ExpectedTaps(c.gains);
        // Shows that GetTaps is rebuilt from the gains on each applied setting, including one that
        // switches the filter off.
        for (int j = 0; j < kTaps; ++j)
            EXPECT_DOUBLE_EQ(taps[j], eq.GetTaps()[j]) << j;
    }
}

TEST(Equalizer, RefusedSettingKeepsGainsAndSetting)
{
    for (const char* setting : {"1;10;20;300;40", "1;10;20;30;40xyz", "1;10;20", "1;Rock"})
        zeltest::ExpectRefused(setting);
}

TEST(Equalizer, SameSettingAgainKeepsTheHistory)
{
    CEqualizer eq;
    ASSERT_EQ(1, eq.Init("1;0;0;0;0"));
    Filter(eq, {10000});
    EXPECT_EQ(1, eq.Init("1;0;0;0;0"));
    // The block of 40 follows the one sample already filtered, so stream position DELAY is index
    // DELAY-1 here. 10196 is the flat centre response to 10000.
    EXPECT_EQ(10196, Filter(eq, std::vector<short>(40, 0))[CEqualizer::DELAY - 1]);

    // Another string switching it on clears the history.
    Filter(eq, {10000});
    // Same gains but a different string: it counts as a new setting, and the history is cleared,
    // so the next block is silent.
    EXPECT_EQ(1, eq.Init("1;0; 0;0;0"));
    EXPECT_EQ(std::vector<short>(40, 0), Filter(eq, std::vector<short>(40, 0)));
}

TEST(Equalizer, SameSettingSwitchesOnAgainAfterOff)
{
    struct Off {
        const char* name;
        void (*apply)(CEqualizer&);
    };
    const Off offs[] = {
        {"SetUseFilter(false)", [](CEqualizer& eq) { eq.SetUseFilter(false); }},
        {"Init(null)", [](CEqualizer& eq) { EXPECT_EQ(0, eq.Init(nullptr)); }},
        {"Init(\"\")", [](CEqualizer& eq) { EXPECT_EQ(0, eq.Init("")); }},
        {"refused setting", [](CEqualizer& eq) { EXPECT_EQ(0, eq.Init("1;500;0;0;0")); }},
    };
    // Whichever way the filter was switched off, the identical string must switch it on again. The
    // same-setting shortcut applies only while the filter is on.
    for (const Off& off : offs) {
        SCOPED_TRACE(off.name);
        CEqualizer eq;
        ASSERT_EQ(1, eq.Init("1;0;50;0;0"));
        off.apply(eq);
        EXPECT_FALSE(eq.GetUseFilter());
        EXPECT_EQ(1, eq.Init("1;0;50;0;0"));
        EXPECT_TRUE(eq.GetUseFilter());
        ExpectGains(eq, 0, 50, 0, 0);
    }
    // A string that switches it off is applied each time and reports off.
    CEqualizer eq;
    EXPECT_EQ(0, eq.Init("0;10;0;0;0"));
    EXPECT_EQ(0, eq.Init("0;10;0;0;0"));
    EXPECT_FALSE(eq.GetUseFilter());
}

TEST(Equalizer, FilterValuesByBand)
{
    CEqualizer eq;
    ASSERT_EQ(1, eq.Init("1;10;0;0;0"));
    eq.SetFilterValue(2, 100);
    // Bands outside 0..3 are ignored when set and read back as 0.
    eq.SetFilterValue(7, 50);
    eq.SetFilterValue(-1, 50);
    ExpectGains(eq, 10, 0, 100, 0);
    EXPECT_EQ(0, eq.GetFilterValue(4));
    EXPECT_EQ(0, eq.GetFilterValue(-1));
    // Any SetFilterValue empties the setting.
    EXPECT_TRUE(eq.GetSetting().IsEmpty());
    const long gains[4] = {10, 0, 100, 0};
    const std::vector<double> taps = ExpectedTaps(gains);
    for (int j = 0; j < kTaps; ++j)
        EXPECT_DOUBLE_EQ(taps[j], eq.GetTaps()[j]) << j;

    // The setting was forgotten, so the old string applies again.
    EXPECT_EQ(1, eq.Init("1;10;0;0;0"));
    ExpectGains(eq, 10, 0, 0, 0);

    // Gains beyond the range are kept as given but weigh as the limit.
    eq.SetFilterValue(0, 5000);
    eq.SetFilterValue(1, -5000);
    EXPECT_EQ(5000, eq.GetFilterValue(0));
    EXPECT_EQ(-5000, eq.GetFilterValue(1));
    // 5000 weighs as +100 and -5000 as -100, though GetFilterValue returns them unchanged.
    const long limits[4] = {100, -100, 0, 0};
    const std::vector<double> limited = ExpectedTaps(limits);
    for (int j = 0; j < kTaps; ++j)
        EXPECT_DOUBLE_EQ(limited[j], eq.GetTaps()[j]) << j;
}

TEST(Equalizer, ProcessWithoutWork)
{
    CEqualizer eq;
    ASSERT_EQ(1, eq.Init("1;100;100;100;100"));
    short s[2] = {1000, -1000};
    // A null buffer, or a count of zero or less, returns 1 and touches nothing, even at full gain.
    EXPECT_EQ(1, eq.Process(nullptr, 2));
    EXPECT_EQ(1, eq.Process(s, 0));
    EXPECT_EQ(1, eq.Process(s, -5));
    EXPECT_EQ(1000, s[0]);
    EXPECT_EQ(-1000, s[1]);
}

TEST(Equalizer, FilterPresetWithoutConfiguration)
{
    CEqualizer eq;
    CZelString preset;
    eq.GetFilterPreset(preset);
    // With no preset to name, the gains are written out as "g0;g1;g2;g3".
    EXPECT_STREQ("0;0;0;0", preset);
    eq.SetFilterValue(1, -30);
    eq.SetFilterValue(3, 100);
    eq.GetFilterPreset(preset);
    EXPECT_STREQ("0;-30;0;100", preset);
}

TEST(Equalizer, LongPresetNameIsRefused)
{
    CEqualizer eq;
    const std::string setting = "1;" + std::string(100000, 'A');
    // A 100000-character name is refused without matching anything, and the filter stays off.
    EXPECT_EQ(0, eq.Init(setting.c_str()));
    EXPECT_FALSE(eq.GetUseFilter());
}
