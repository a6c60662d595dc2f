// The library's G.711 encoders (audio/codec/coder_g711.cpp) and the
// plug-in's (unitsynth/sources/audio_g711.cpp) give other codes for some
// samples on purpose: the output files and streams of the library keep
// their codes, and so do the voice files. This pins how far apart they
// are, so that neither drifts towards the other unnoticed.

#include <gtest/gtest.h>

#include <cstdint>

#include "codec/coder_g711.h"
#include "sources/audio_g711.h"

namespace {

struct Difference {
    int count = 0;
    int first = 0;  // the most negative differing sample
    int last = 0;   // the most positive
};

Difference Differences(unsigned char (*library)(int16_t), unsigned char (*plugin)(short))
{
    Difference d;
    for (int s = INT16_MIN; s <= INT16_MAX; ++s) {
        if (library(static_cast<int16_t>(s)) == plugin(static_cast<short>(s)))
            continue;
        if (d.count++ == 0)
            d.first = s;
        d.last = s;
    }
    return d;
}

TEST(G711Pair, LibraryAndPluginEncodersDifferWhereTheyAlwaysHave)
{
    // A-law: the library offsets a negative sample by 8 before it finds
    // its step, the plug-in floors it to 13 bits: up to 7 samples past an
    // edge they are one step apart.
    const Difference alaw = Differences(CoderALaw::Encode, short2alaw);
    EXPECT_EQ(alaw.count, 889);
    EXPECT_LT(alaw.last, 0) << "only negative samples differ";

    // Mu-law: the plug-in keeps the all-zero code off the line, which the
    // library gives the loudest negative samples.
    const Difference mulaw = Differences(CoderMULaw::Encode, short2ulaw);
    EXPECT_EQ(mulaw.count, 1157);
    EXPECT_EQ(mulaw.first, INT16_MIN);
    EXPECT_EQ(mulaw.last, INT16_MIN + 1156);
    EXPECT_EQ(CoderMULaw::Encode(INT16_MIN), 0x00);
    EXPECT_EQ(short2ulaw(INT16_MIN), 0x02);
}

} // namespace
