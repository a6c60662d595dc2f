// The stress driver's watchdog: every worker says when it enters and
// leaves a call of the library. A call that has not returned after the
// limit, or a driver in which no call has returned for that long, is a
// hang: the watchdog prints the seed and every thread's stack (through
// gdb) and aborts the process.
#ifndef ZEL_STRESS_WATCHDOG_H
#define ZEL_STRESS_WATCHDOG_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelstress {

class Watchdog {
public:
    Watchdog(uint64_t seed, unsigned limitSeconds, size_t workers);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Worker `worker` enters a call named what (a string literal).
    void Enter(size_t worker, const char* what);
    // The call has returned.
    void Leave(size_t worker);
    // The driver makes progress outside the workers (the final checks).
    void Progress();

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        std::atomic<int64_t> since{0};  // ms since start of the call; 0: none
        std::atomic<const char*> what{nullptr};
    };
    void Run();
    [[noreturn]] void Fire(const std::string& why);
    int64_t Now() const;

    uint64_t m_seed;
    unsigned m_limit;
    Clock::time_point m_start;
    std::vector<Slot> m_slots;
    std::atomic<int64_t> m_lastProgress;
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_bStop = false;
    std::thread m_thread;
};

// Scope of one call of the library on a worker.
class InCall {
public:
    InCall(Watchdog& watchdog, size_t worker, const char* what) : m_watchdog(watchdog), m_worker(worker)
    {
        m_watchdog.Enter(worker, what);
    }
    ~InCall() { m_watchdog.Leave(m_worker); }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

private:
    Watchdog& m_watchdog;
    size_t m_worker;
};

} // namespace zelstress

#endif
