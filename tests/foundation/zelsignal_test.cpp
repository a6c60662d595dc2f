#include "threads/zelsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

const unsigned long kMs = 1000000UL;  // nanoseconds

TEST(ZelSignal, RemembersASignalUntilAWaitOrReset)
{
    // Signal, then wait: true at once.
    CZelSignal signal;
    signal.Signal();
    EXPECT_TRUE(signal.Wait(0, 0));
    // Consumed: the next wait times out.
    EXPECT_FALSE(signal.Wait(0, 0));

    // Signal, reset, wait: times out.
    signal.Signal();
    signal.Reset();
    EXPECT_FALSE(signal.Wait(0, 20 * kMs));

    // Two signals before a wait count as one (auto-reset event).
    signal.Signal();
    signal.Signal();
    EXPECT_TRUE(signal.Wait());
    EXPECT_FALSE(signal.Wait(0, 0));
}

TEST(ZelSignal, TimedWaitCountsWholeMilliseconds)
{
    // Seconds and nanoseconds add up, cut to whole milliseconds; a wait
    // that runs out lasts at least that long. Only the lower bound is
    // checked: a loaded machine may always wait longer.
    struct Case {
        unsigned long seconds, nanoseconds;
        long waitsAtLeastMs;
    } cases[] = {
        {0, 999999, 0},               // 0 ms: no wait at all
        {0, 1 * kMs, 1},
        {0, 30 * kMs + 999999, 30},   // the part below a millisecond is cut
        {1, 0, 1000},
        {0, 1000 * kMs + 999999, 1000},  // nanoseconds of a second and more count too
    };
    CZelSignal signal;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(signal.Wait(c.seconds, c.nanoseconds));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), c.waitsAtLeastMs);
    }
}

TEST(ZelSignal, NoLimitForHugeTimes)
{
    // Each of these is 0xFFFFFFFF ms or more, and a deadline computed from
    // it would overflow: the wait must block until signalled. Each waiter
    // says when it is about to wait; it then must not return within a
    // window longer than any deadline a faulty computation makes of these
    // times (the 32-bit one wraps to 704 ms), and returns true once
    // signalled. A waiter slow to start only delays the window, which
    // opens after it said so. The waits run side by side: one window.
    struct Case {
        unsigned long seconds, nanoseconds;
    } cases[] = {
        {4294967, 295 * kMs},  // exactly 0xFFFFFFFF ms
        {4294968, 0},          // wraps to 704 ms in 32-bit arithmetic
        {ULONG_MAX, 999999999},
    };
    const size_t count = sizeof cases / sizeof cases[0];
    CZelSignal signals[count], entered[count], returned[count];
    std::atomic<bool> results[count] = {};
    std::vector<std::thread> waiters;
    for (size_t i = 0; i < count; ++i)
        waiters.emplace_back([&, i] {
            entered[i].Signal();
            results[i] = signals[i].Wait(cases[i].seconds, cases[i].nanoseconds);
            returned[i].Signal();
        });
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(entered[i].Wait(60, 0));
    // Two seconds after the last waiter said it waits.
    EXPECT_FALSE(returned[0].Wait(2, 0)) << "the first wait returned without a signal";
    for (size_t i = 1; i < count; ++i)
        EXPECT_FALSE(returned[i].Wait(0, 0)) << "wait " << i << " returned without a signal";
    for (size_t i = 0; i < count; ++i)
        signals[i].Signal();
    for (std::thread& waiter : waiters)
        waiter.join();
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(results[i]) << "wait " << i;
}

TEST(ZelSignal, PingPongLosesNoHandOff)
{
    // Each side signals and waits without any check of its own: a lost
    // wake-up would hang here.
    CZelSignal ping, pong;
    const int rounds = 20000;
    int seen = 0;
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            ping.Wait();
            ++seen;
            pong.Signal();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        ping.Signal();
        ASSERT_TRUE(pong.Wait(60, 0));
    }
    other.join();
    EXPECT_EQ(seen, rounds);
}

TEST(ZelSignal, BroadcastReleasesEveryWaiter)
{
    // With nobody waiting a broadcast is remembered once.
    CZelSignal lonely;
    lonely.Broadcast();
    EXPECT_TRUE(lonely.Wait(0, 0));
    EXPECT_FALSE(lonely.Wait(0, 0));

    CZelSignal signal, done;
    std::atomic<int> released{0};
    const int count = 6;
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i)
        waiters.emplace_back([&] {
            signal.Wait();
            ++released;
            done.Signal();
        });
    // A waiter that arrives after a broadcast needs another one.
    while (released < count) {
        signal.Broadcast();
        done.Wait(0, 10 * kMs);
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(released, count);
}

} // namespace
