#include "threads/zelsignal.h"
#include "threads/zelthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "support/wait_until.h"

namespace {

// A thread whose body is given by the test; it counts its hooks and can
// block until it is asked to stop.
class Probe : public CZelThread {
public:
    using Body = std::function<int(Probe&)>;

    explicit Probe(ZelThreadKind kind, Body body = {}, CZelSignal* destroyed = nullptr)
        : CZelThread(kind), m_body(std::move(body)), m_destroyed(destroyed)
    {
    }
    ~Probe() override
    {
        if (m_destroyed)
            m_destroyed->Signal();
    }

    // Body helper: blocks until Delete() or Kill() asks the thread to stop.
    int WaitForStop()
    {
        started.Signal();
        while (!TestDestroy())
            m_cancel.Wait();
        return 0;
    }

    std::atomic<int> starts{0}, entries{0}, exits{0};
    CZelSignal started;

protected:
    void OnStart() override { ++starts; }
    void OnExit() override { ++exits; }
    void OnCancel() override { m_cancel.Signal(); }
    int Entry() override
    {
        ++entries;
        return m_body ? m_body(*this) : 0;
    }

private:
    Body m_body;
    CZelSignal* m_destroyed;
    CZelSignal m_cancel;
};

int StopWhenAsked(Probe& p)
{
    return p.WaitForStop();
}

TEST(ZelThread, RunsOnceAndReportsItsState)
{
    Probe p(ZEL_THREAD_JOINABLE, StopWhenAsked);
    EXPECT_FALSE(p.IsAlive());
    EXPECT_EQ(p.GetPriority(), 50u);
    EXPECT_EQ(p.Create(), ZEL_THREAD_NO_ERROR);
    EXPECT_EQ(p.Create(), ZEL_THREAD_NOT_NEW);
    EXPECT_EQ(p.Run(), ZEL_THREAD_NO_ERROR);
    EXPECT_EQ(p.Run(), ZEL_THREAD_NOT_NEW);
    p.started.Wait();
    EXPECT_TRUE(p.IsRunning());
    EXPECT_TRUE(p.IsAlive());
    EXPECT_FALSE(p.IsPaused());
    EXPECT_FALSE(p.TestDestroy());
    EXPECT_FALSE(p.IsCurrentThread());
    EXPECT_GT(p.GetId(), 0);
    EXPECT_NE(p.GetId(), static_cast<int>(gettid()));

    void* value = reinterpret_cast<void*>(intptr_t(99));
    EXPECT_EQ(p.Delete(&value), ZEL_THREAD_NO_ERROR);
    EXPECT_EQ(value, nullptr);
    EXPECT_FALSE(p.IsAlive());
    EXPECT_FALSE(p.IsRunning());
    EXPECT_EQ(p.starts, 1);
    EXPECT_EQ(p.entries, 1);
    EXPECT_EQ(p.exits, 1);
    // Nothing revives an ended thread.
    EXPECT_EQ(p.Resume(), ZEL_THREAD_NOT_NEW);
    EXPECT_EQ(p.Run(), ZEL_THREAD_NOT_NEW);
    EXPECT_FALSE(p.IsRunning());
    // A second wait returns what the first one had.
    EXPECT_EQ(p.Wait(), 0);
}

TEST(ZelThread, DeletedBeforeRunOnlyExits)
{
    Probe p(ZEL_THREAD_JOINABLE);
    ASSERT_EQ(p.Create(), ZEL_THREAD_NO_ERROR);
    void* value = nullptr;
    EXPECT_EQ(p.Delete(&value), ZEL_THREAD_FAILURE);
    EXPECT_EQ(value, reinterpret_cast<void*>(intptr_t(-1)));
    EXPECT_EQ(p.starts, 0);
    EXPECT_EQ(p.entries, 0);
    EXPECT_EQ(p.exits, 1);
    EXPECT_EQ(p.Run(), ZEL_THREAD_NOT_NEW);
}

TEST(ZelThread, ExitValueOfTheBody)
{
    struct Case {
        const char* name;
        Probe::Body body;
        int exitValue;
    } cases[] = {
        {"zero", [](Probe&) { return 0; }, 0},
        {"seven", [](Probe&) { return 7; }, 7},
        {"std::exception", [](Probe&) -> int { throw std::runtime_error("body"); }, -1},
        {"other exception", [](Probe&) -> int { throw 42; }, -1},
        {"Exit()", [](Probe& p) -> int { p.Exit(reinterpret_cast<void*>(intptr_t(13))); return 0; }, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p(ZEL_THREAD_JOINABLE, c.body);
        ASSERT_EQ(p.Create(), ZEL_THREAD_NO_ERROR);
        ASSERT_EQ(p.Run(), ZEL_THREAD_NO_ERROR);
        EXPECT_EQ(p.Wait(), c.exitValue);
        EXPECT_EQ(p.Delete(), c.exitValue == 0 ? ZEL_THREAD_NO_ERROR : ZEL_THREAD_FAILURE);
        EXPECT_FALSE(p.IsAlive());
        EXPECT_EQ(p.entries, 1);
        // Exit() skips OnExit.
        EXPECT_EQ(p.exits, c.exitValue == 13 ? 0 : 1);
    }
}

TEST(ZelThread, WithoutASystemThreadEverythingFailsCleanly)
{
    Probe p(ZEL_THREAD_JOINABLE);
    EXPECT_EQ(p.Run(), ZEL_THREAD_FAILURE);
    EXPECT_EQ(p.Resume(), ZEL_THREAD_FAILURE);
    EXPECT_EQ(p.Kill(), ZEL_THREAD_NOT_RUNNING);
    EXPECT_EQ(p.Wait(), -1);
    EXPECT_EQ(p.Delete(), ZEL_THREAD_FAILURE);
    EXPECT_FALSE(p.IsAlive());
    EXPECT_EQ(p.exits, 0);

    // An auto-delete object is still deleted by Delete().
    CZelSignal destroyed;
    auto* lone = new Probe(ZEL_THREAD_AUTODELETE, {}, &destroyed);
    EXPECT_EQ(lone->Delete(), ZEL_THREAD_FAILURE);
    EXPECT_TRUE(destroyed.Wait(0, 0));
}

TEST(ZelThread, DestroyingAnUnrunThreadDoesNotWaitForEver)
{
    Probe p(ZEL_THREAD_JOINABLE);
    ASSERT_EQ(p.Create(), ZEL_THREAD_NO_ERROR);
    // Destroyed on leaving the scope; the body must never run.
}

TEST(ZelThread, AutoDeleteDeletesItselfWhenItsBodyEnds)
{
    CZelSignal destroyed;
    auto* p = new Probe(ZEL_THREAD_AUTODELETE, {}, &destroyed);
    ASSERT_EQ(p->Create(), ZEL_THREAD_NO_ERROR);
    // Auto-delete threads are not waited for.
    EXPECT_EQ(p->Wait(), -1);
    ASSERT_EQ(p->Run(), ZEL_THREAD_NO_ERROR);
    // p may be gone from here on.
    EXPECT_TRUE(destroyed.Wait(zeltest::kWaitLimit.count(), 0));
}

TEST(ZelThread, AutoDeleteEndedByDeleteIsDeletedOnce)
{
    // Run under ASan: a second deletion would be reported.
    struct Case {
        const char* name;
        bool run;
        int result;
    } cases[] = {{"running", true, ZEL_THREAD_NO_ERROR}, {"never run", false, ZEL_THREAD_FAILURE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZelSignal destroyed;
        auto* p = new Probe(ZEL_THREAD_AUTODELETE, StopWhenAsked, &destroyed);
        ASSERT_EQ(p->Create(), ZEL_THREAD_NO_ERROR);
        if (c.run) {
            ASSERT_EQ(p->Run(), ZEL_THREAD_NO_ERROR);
            p->started.Wait();
        }
        EXPECT_EQ(p->Delete(), c.result);
        EXPECT_TRUE(destroyed.Wait(0, 0));
    }
}

TEST(ZelThread, AutoDeleteExitDeletesItself)
{
    CZelSignal destroyed;
    auto* p = new Probe(
        ZEL_THREAD_AUTODELETE, [](Probe& self) -> int { self.Exit(); return 0; }, &destroyed);
    ASSERT_EQ(p->Create(), ZEL_THREAD_NO_ERROR);
    ASSERT_EQ(p->Run(), ZEL_THREAD_NO_ERROR);
    EXPECT_TRUE(destroyed.Wait(zeltest::kWaitLimit.count(), 0));
}

TEST(ZelThread, KillOnlyAsksTheThreadToStop)
{
    Probe p(ZEL_THREAD_JOINABLE, StopWhenAsked);
    ASSERT_EQ(p.Create(), ZEL_THREAD_NO_ERROR);
    EXPECT_EQ(p.Kill(), ZEL_THREAD_NOT_RUNNING);
    ASSERT_EQ(p.Run(), ZEL_THREAD_NO_ERROR);
    p.started.Wait();
    // The process survives; the body returns only once it saw the request.
    EXPECT_EQ(p.Kill(), ZEL_THREAD_FAILURE);
    EXPECT_FALSE(p.IsRunning());
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.exits, 1);
}

TEST(ZelThread, NeverWaitsForItself)
{
    std::atomic<int> inner{-1};
    Probe p(ZEL_THREAD_JOINABLE, [&](Probe& self) {
        EXPECT_TRUE(self.IsCurrentThread());
        inner = self.Delete();
        return self.TestDestroy() ? 0 : 1;
    });
    ASSERT_EQ(p.Create(), ZEL_THREAD_NO_ERROR);
    ASSERT_EQ(p.Run(), ZEL_THREAD_NO_ERROR);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(inner, ZEL_THREAD_FAILURE);
}

// What the system schedules a thread by: its policy, its priority in that
// policy and its nice value.
struct Scheduling {
    int policy = -1;
    int priority = -1;
    int nice = -1;
    bool operator==(const Scheduling& o) const { return policy == o.policy && priority == o.priority && nice == o.nice; }
};

Scheduling SchedulingOfThisThread()
{
    Scheduling s;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    errno = 0;
    s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return s;
}

// A thread's priority is its own, set before or while it runs, kept from
// its creation to its end (out of range too), and never reaches the
// system's scheduling of it.
TEST(ZelThread, PriorityIsEachThreadsOwnAndLeavesSchedulingAlone)
{
    const Scheduling creator = SchedulingOfThisThread();
    const unsigned int priorities[] = {0, 100, 150};
    std::vector<std::unique_ptr<Probe>> threads;
    std::vector<Scheduling> seen(3);
    std::vector<unsigned int> held(3);
    for (size_t i = 0; i < 3; ++i) {
        threads.emplace_back(new Probe(ZEL_THREAD_JOINABLE, [&, i](Probe& self) {
            seen[i] = SchedulingOfThisThread();
            held[i] = self.GetPriority();
            return 0;
        }));
        EXPECT_EQ(threads[i]->GetPriority(), 50u);
        EXPECT_EQ(threads[i]->SetPriority(priorities[i]), ZEL_THREAD_NO_ERROR);
    }
    for (auto& t : threads) {
        ASSERT_EQ(t->Create(), ZEL_THREAD_NO_ERROR);
        ASSERT_EQ(t->Run(), ZEL_THREAD_NO_ERROR);
    }
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(priorities[i]);
        EXPECT_EQ(threads[i]->Wait(), 0);
        EXPECT_EQ(held[i], priorities[i]);
        EXPECT_EQ(threads[i]->GetPriority(), priorities[i]);
        EXPECT_TRUE(seen[i] == creator) << "policy " << seen[i].policy << ", priority " << seen[i].priority
                                        << ", nice " << seen[i].nice;
    }

    // Set on a running thread: still its own value only.
    Probe running(ZEL_THREAD_JOINABLE, StopWhenAsked);
    ASSERT_EQ(running.Create(), ZEL_THREAD_NO_ERROR);
    ASSERT_EQ(running.Run(), ZEL_THREAD_NO_ERROR);
    running.started.Wait();
    EXPECT_EQ(running.SetPriority(0), ZEL_THREAD_NO_ERROR);
    EXPECT_EQ(running.GetPriority(), 0u);
    EXPECT_EQ(threads[1]->GetPriority(), 100u);
    EXPECT_EQ(running.Delete(), ZEL_THREAD_NO_ERROR);

    Probe idle(ZEL_THREAD_JOINABLE);
    EXPECT_EQ(idle.Pause(), ZEL_THREAD_NO_ERROR);
    EXPECT_FALSE(idle.IsPaused());
}

TEST(ZelThread, ZeroSleepNeverPutsTheThreadToSleep)
{
    // A thread counts a voluntary switch each time it waits for something
    // (a timer included); giving up the processor is no wait.
    CZelThread::Sleep(0);
    rusage before{}, after{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
    for (int i = 0; i < 200; ++i)
        CZelThread::Sleep(0);
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    EXPECT_EQ(after.ru_nvcsw, before.ru_nvcsw);
}

TEST(ZelThread, SleepDurationHoldsEveryMillisecondCount)
{
    const unsigned long kMax = std::numeric_limits<unsigned long>::max();
    struct Case {
        unsigned long milliseconds;
        time_t seconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {1, 0, 1000000L},
        {999, 0, 999000000L},
        {1000, 1, 0},
        {1001, 1, 1000000L},
        // From here on, the nanoseconds of the whole count would not fit a
        // 32-bit long (2.1 s), and then its microseconds not 32 bits
        // (71 minutes).
        {2148UL, 2, 148000000L},
        {4294968UL, 4294, 968000000L},
        {kMax, static_cast<time_t>(kMax / 1000), static_cast<long>(kMax % 1000) * 1000000L},
    };
    for (const Case& c : cases) {
        timespec t = CZelThread::SleepDuration(c.milliseconds);
        EXPECT_EQ(t.tv_sec, c.seconds) << c.milliseconds << " ms";
        EXPECT_EQ(t.tv_nsec, c.nanoseconds) << c.milliseconds << " ms";
    }
}

} // namespace
