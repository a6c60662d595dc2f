#include "threads/zelsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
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
    CZelSignal signal;
    // 999999 ns is 0 ms: no wait at all.
    EXPECT_FALSE(signal.Wait(0, 999999));
    EXPECT_FALSE(signal.Wait(0, 1 * kMs));
}

TEST(ZelSignal, NoLimitForHugeTimes)
{
    // Each of these is 0xFFFFFFFF ms or more, and a deadline computed from
    // it would overflow: the wait must block until signalled.
    struct Case {
        unsigned long seconds, nanoseconds;
    } cases[] = {
        {4294967, 295 * kMs},  // exactly 0xFFFFFFFF ms
        {4294968, 0},          // wraps to 704 ms in 32-bit arithmetic
        {ULONG_MAX, 999999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CZelSignal signal, returned;
        std::atomic<bool> result{false};
        std::thread waiter([&] {
            result = signal.Wait(c.seconds, c.nanoseconds);
            returned.Signal();
        });
        // Still blocked a moment later (a past deadline returns at once).
        EXPECT_FALSE(returned.Wait(0, 20 * kMs));
        signal.Signal();
        waiter.join();
        EXPECT_TRUE(result);
    }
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
