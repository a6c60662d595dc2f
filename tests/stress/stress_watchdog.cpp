/*
 * Watches the stress workers for hangs: each worker marks a library call's start and end in its
 * own atomic slot, and a background thread checks the slots and the time of the last progress once
 * a second. A call longer than the limit, or no progress for that long, makes Fire print the seed,
 * dump every thread's stack through gdb and abort.
 */
#include "stress_watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelstress {

Watchdog::Watchdog(uint64_t seed, unsigned limitSeconds, size_t workers)
    : m_seed(seed), m_limit(limitSeconds), m_start(Clock::now()), m_slots(workers), m_lastProgress(0)
{
    // gdb, started by this process, may attach to it.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // Set before the thread starts, so Run never measures silence from the zero it was built with.
    m_lastProgress = Now();
    m_thread = std::thread([this] { Run(); });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so the predicate in Run's wait sees it; the wake then ends the loop.
        m_bStop = true;
    }
    m_stop.notify_all();
    m_thread.join();
}

int64_t Watchdog::Now() const
{
    // Never 0: 0 marks a worker outside any call.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count() + 1;
}

void Watchdog::Enter(size_t worker, const char* what)
{
    // The name is stored before the start time, so a Run that sees the new time also reads this
    // name.
    m_slots[worker].what = what;
    m_slots[worker].since = Now();
}

void Watchdog::Leave(size_t worker)
{
    m_slots[worker].since = 0;
    // A returning call is progress too.
    m_lastProgress = Now();
}

void Watchdog::Progress()
{
    m_lastProgress = Now();
}

void Watchdog::Run()
{
    const int64_t limit = static_cast<int64_t>(m_limit) * 1000;
    std::unique_lock<std::mutex> hold(m_lock);
    // Fire aborts the process, so the first hang found is the only one reported.
    while (!m_stop.wait_for(hold, std::chrono::seconds(1), [this] { return m_bStop; })) {
        const int64_t now = Now();
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const int64_t since = m_slots[i].since;
            if (since != 0 && now - since > limit) {
                const char* what = m_slots[i].what;
                Fire("worker " + std::to_string(i) + " is still in " + (what ? what : "?") + " after " +
                     std::to_string((now - since) / 1000) + " s");
            }
        }
        if (now - m_lastProgress > limit)
            Fire("no call has returned for " + std::to_string((now - m_lastProgress) / 1000) + " s");
    }
}

void Watchdog::Fire(const std::string& why)
{
    std::fprintf(stderr, "stress: HANG (seed %llu): %s; the threads' stacks follow\n",
                 static_cast<unsigned long long>(m_seed), why.c_str());
    std::fflush(stderr);
    const std::string pid = std::to_string(getpid());
    pid_t child = fork();
    if (child == 0) {
        // gdb writes its backtraces to stdout, which this sends to stderr after the message.
        dup2(2, 1);
        execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex",
               "thread apply all bt", static_cast<char*>(nullptr));
        std::fprintf(stderr, "stress: gdb did not start: no stacks\n");
        // _exit leaves the child without running the parent's exit handlers or flushing its copied
        // buffers.
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    // Repeated after the stacks so that the reason and the seed are also the last lines of the
    // output.
    std::fprintf(stderr, "stress: HANG (seed %llu): %s\n", static_cast<unsigned long long>(m_seed), why.c_str());
    std::abort();
}

} // namespace zelstress
