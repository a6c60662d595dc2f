/*
 * Tests CVolume, which maps each sample's magnitude through a piecewise-linear curve and then
 * restores the sign. Init parses "enable;x,y;x,y;..." into segments, each a start point and a
 * slope, with the first starting at (0,0); SetLinearGain sets a plain gain instead. Process works
 * in place and returns 1. Apply runs it on a copy, and ApplyOne on a single sample.
 */
#include "dsp/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<short> Apply(CVolume& volume, std::vector<short> samples)
{
    EXPECT_EQ(1, volume.Process(samples.data(), static_cast<long>(samples.size())));
    return samples;
}

short ApplyOne(CVolume& volume, short sample)
{
    return Apply(volume, {sample})[0];
}

} // namespace

TEST(Volume, StartsDisabledWithoutACurve)
{
    CVolume volume;
    EXPECT_FALSE(volume.IsEnabled());
    EXPECT_EQ(0u, volume.GetCount());
    // Disabled and without segments, samples pass unchanged, including 32767.
    EXPECT_EQ((std::vector<short>{1, -2, 32767}), Apply(volume, {1, -2, 32767}));
}

TEST(Volume, CurveMapsMagnitudesAndKeepsTheSign)
{
    CVolume volume;
    ASSERT_EQ(1, volume.Init("1;1000,2000;32767,32767;"));
    EXPECT_TRUE(volume.IsEnabled());
    ASSERT_EQ(2u, volume.GetCount());
    const tagVolumeSegment* s = volume.GetSegments();
    // The first segment runs from (0,0) to the first point with slope 2000/1000 = 2; the second
    // runs from (1000,2000) to (32767,32767) with slope 30767/31767.
    EXPECT_EQ(0, s[0].x0);
    EXPECT_EQ(0, s[0].y0);
    EXPECT_EQ(2.0f, s[0].slope);
    EXPECT_EQ(1000, s[1].x0);
    EXPECT_EQ(2000, s[1].y0);
    EXPECT_EQ(30767.0f / 31767.0f, s[1].slope);
    // 500 maps to 1000. 20000 maps to 2000 + 19000 * 30767/31767 = 2000 + 18401.9, truncated to
    // 20401 and given back its minus sign. -1 gives -2, and -32768 reaches a magnitude of
    // 32767.97, which truncates to -32767.
    EXPECT_EQ((std::vector<short>{1000, -20401, 0, -2, 32767, -32767}), Apply(volume, {500, -20000, 0, -1, 32767, -32768}));
}

TEST(Volume, InitArgumentsThatBuildNothing)
{
    CVolume volume;
    // A null or empty string builds nothing and returns 0. A switched-off curve returns 1 but
    // stays disabled with no segments.
    EXPECT_EQ(0, volume.Init(nullptr));
    EXPECT_EQ(0, volume.Init(""));
    EXPECT_EQ(1, volume.Init("0;1000,2000;"));
    EXPECT_FALSE(volume.IsEnabled());
    EXPECT_EQ(0u, volume.GetCount());
    // Without any ";" there is no enable field: the curve stays off.
    EXPECT_EQ(1, volume.Init("1"));
    EXPECT_FALSE(volume.IsEnabled());
    EXPECT_EQ(1, volume.Init("1;"));
    EXPECT_TRUE(volume.IsEnabled());
    EXPECT_EQ(0u, volume.GetCount());
    // Switching off keeps the curve built before.
    volume.Init("1;1000,2000;");
    volume.Init("0;");
    EXPECT_FALSE(volume.IsEnabled());
    EXPECT_EQ(1u, volume.GetCount());
}

TEST(Volume, LinearGainDoublesAndClips)
{
    CVolume volume;
    // Gain 1 leaves samples unchanged and builds no segments. Gain 2 saturates at 32767 and
    // -32768, and gain 0.5 truncates toward zero, so ±3 becomes ±1.
    EXPECT_EQ(1, volume.SetLinearGain(1.0f));
    EXPECT_EQ(0u, volume.GetCount());
    EXPECT_EQ((std::vector<short>{20000, -3}), Apply(volume, {20000, -3}));
    EXPECT_EQ(1, volume.SetLinearGain(2.0f));
    EXPECT_EQ((std::vector<short>{32767, -32768, 2000, -6}), Apply(volume, {20000, -20000, 1000, -3}));
    EXPECT_EQ(1, volume.SetLinearGain(0.5f));
    EXPECT_EQ((std::vector<short>{-1, 1}), Apply(volume, {-3, 3}));
    // A NaN gain is refused with 0, and no segments appear.
    EXPECT_EQ(0, volume.SetLinearGain(std::nanf("")));
    EXPECT_EQ(0u, volume.GetCount());
}

// Curves with repeated x values or unreadable points: every sample keeps
// its sign and never falls silent.
TEST(Volume, BadPointsNeverGiveNaNOrSilence)
{
    // Each case gives the expected segment count and one traced sample. Unreadable points and
    // points lacking a number are skipped, and spaces around numbers are read. A repeated x with a
    // new y adds a segment, so 1000 maps to 3000 while 999 stays on slope 2. Past the last point
    // its y holds, so 5000 gives 3000. A point at x 0 makes 1 map to 5000, and a too-large x is
    // dropped, leaving slope 2.
    struct Case {
        const char* curve;
        uint32_t segments;
        short in, out;
    } cases[] = {
        {"1;1000,2000;abc;32767,32767;", 2, -20000, -20401},
        {"1;1000,2000; 1000 , 3000 ;32767,32767;", 2, 20000, 20401},
        {"1;1000,2000;1000,3000;32767,32767;", 3, 1000, 3000},
        {"1;1000,2000;1000,3000;32767,32767;", 3, 999, 1998},
        {"1;1000,2000;1000,3000;", 2, 5000, 3000},
        {"1;0,5000;32767,32767;", 2, 1, 5000},
        {"1;1000,2000;1000,2000;", 2, 1000, 2000},
        {"1;99999999999,1;1000,2000;", 1, 500, 1000},
        {"1; 1000, 2000 ;,;x,1;1,;32767,32767;", 2, 20000, 20401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        CVolume volume;
        ASSERT_EQ(1, volume.Init(c.curve));
        EXPECT_EQ(c.segments, volume.GetCount());
        for (uint32_t k = 0; k < volume.GetCount(); ++k)
            EXPECT_TRUE(std::isfinite(volume.GetSegments()[k].slope)) << k;
        EXPECT_EQ(c.out, ApplyOne(volume, c.in));
        // Every seventh value across the full range keeps its sign, and only 0 maps to 0.
        for (int s = -32768; s <= 32767; s += 7) {
            const short out = ApplyOne(volume, static_cast<short>(s));
            ASSERT_TRUE(s == 0 ? out == 0 : (out > 0) == (s > 0)) << s << " -> " << out;
        }
    }
}
