/*
 * Checks CZelTimer. Double2LongLong must split seconds into whole seconds and microseconds, giving
 * zeros for negative and NaN input and ULONG_MAX for a huge one. A timer must report elapsed time
 * only between Start and Stop.
 */
#include "logging/zeltimer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(ZelTimer, Double2LongLong)
{
    const struct {
        double x;
        unsigned long sec, usec;
    } cases[] = {
        {2.25, 2, 250000},
        {3.5, 3, 500000},
        {7.0, 7, 0},
        {0.0, 0, 0},
        {-1.5, 0, 0},  // out of range for an unsigned result
        {NAN, 0, 0},
        {1e30, ULONG_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Both outputs start at 99, so a case that leaves either one unwritten fails rather than
        // matching by chance.
        unsigned long sec = 99, usec = 99;
        CZelTimer::Double2LongLong(c.x, sec, usec);
        EXPECT_EQ(sec, c.sec);
        EXPECT_EQ(usec, c.usec);
    }
}

TEST(ZelTimer, MeasuresOnlyWhileRunning)
{
    CZelTimer timer;
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetActual(), 0.0);
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    double first = timer.GetActual();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 60.0);
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetActual(), 0.0);
}

} // namespace
