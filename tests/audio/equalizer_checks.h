#ifndef ZEL_TEST_AUDIO_EQUALIZER_CHECKS_H
#define ZEL_TEST_AUDIO_EQUALIZER_CHECKS_H

// Checks shared by the equalizer tests.

#include "dsp/equalizer.h"

#include <gtest/gtest.h>

namespace zeltest {

inline void ExpectGains(const CEqualizer& eq, long g0, long g1, long g2, long g3)
{
    EXPECT_EQ(g0, eq.GetFilterValue(0));
    EXPECT_EQ(g1, eq.GetFilterValue(1));
    EXPECT_EQ(g2, eq.GetFilterValue(2));
    EXPECT_EQ(g3, eq.GetFilterValue(3));
}

// A refused setting switches the equalizer off and changes nothing else.
inline void ExpectRefused(const char* setting)
{
    SCOPED_TRACE(setting);
    CEqualizer eq;
    ASSERT_EQ(1, eq.Init("1;5;5;5;5"));
    EXPECT_EQ(0, eq.Init(setting));
    EXPECT_FALSE(eq.GetUseFilter());
    ExpectGains(eq, 5, 5, 5, 5);
    EXPECT_STREQ("1;5;5;5;5", eq.GetSetting());
}

} // namespace zeltest

#endif
