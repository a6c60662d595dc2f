#include "threads/zelsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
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

// While a thread records, its timed waits on a condition do not wait: the
// deadline they were given is kept, with the monotonic time when it was
// handed over, and they time out at once.
thread_local bool t_recording = false;
thread_local int t_recorded = 0;
thread_local timespec t_deadline, t_handedOver;

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now);
}

}  // namespace

// Takes the place of the C library's function in this test program (the
// foundation is linked into it); every other wait goes on to the real one.
extern "C" int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline)
{
    using Wait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
    static const Wait real = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "pthread_cond_timedwait"));
    if (t_recording) {
        clock_gettime(CLOCK_MONOTONIC, &t_handedOver);
        t_deadline = *deadline;
        ++t_recorded;
        return ETIMEDOUT;
    }
    return real(cond, mutex, deadline);
}

namespace {

// A timed wait counts seconds and nanoseconds together in whole
// milliseconds, the part below a millisecond cut off: its deadline lies
// exactly that long after the moment the wait read the clock, which lies
// between the call and the hand-over of the deadline. So a deadline
// rounded up (a wait of 0.999999 ms that waits at all) or cut short is
// caught, whatever the machine's load, and no time is waited.
TEST(ZelSignal, TimedWaitCountsWholeMilliseconds)
{
    struct Case {
        unsigned long seconds, nanoseconds;
        int64_t milliseconds;
    } cases[] = {
        {0, 999999, 0},  // no wait at all
        {0, 1 * kMs, 1},
        {0, 30 * kMs + 999999, 30},
        {1, 0, 1000},
        {0, 1000 * kMs + 999999, 1000},  // nanoseconds of a second and more count too
        {2, 999999999, 2999},
        {4294967, 293 * kMs + 999999, 4294967293},  // two below the wait without limit
    };
    CZelSignal signal;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
        t_recorded = 0;
        const int64_t called = MonotonicNow();
        t_recording = true;
        const bool got = signal.Wait(c.seconds, c.nanoseconds);
        t_recording = false;
        EXPECT_FALSE(got);
        ASSERT_EQ(t_recorded, 1) << "no timed wait on the condition";
        const int64_t span = c.milliseconds * 1000000;
        EXPECT_GE(Nanoseconds(t_deadline) - called, span);
        EXPECT_LE(Nanoseconds(t_deadline) - Nanoseconds(t_handedOver), span);
        EXPECT_LT(t_deadline.tv_nsec, 1000000000L);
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
