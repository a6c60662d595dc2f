#ifndef ZEL_TEST_WATCHDOG_H
#define ZEL_TEST_WATCHDOG_H

// Aborts the test process with a message when the guarded scope is still
// running after its limit, so a hang (a deadlock) fails at once and says
// where, instead of stalling the run until the test runner's time-out.
//
//   {
//       zeltest::Watchdog watchdog(60, "switching the voice");
//       ... what must return ...
//   }

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zeltest {

class Watchdog {
public:
    explicit Watchdog(unsigned long seconds, std::string what = "the test")
        : m_what(std::move(what)), m_thread([this, seconds] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_changed.wait_for(hold, std::chrono::seconds(seconds), [this] { return m_done; })) {
                  std::fprintf(stderr, "watchdog: %s still running after %lu s (a deadlock?)\n", m_what.c_str(),
                               seconds);
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    std::string m_what;
    std::thread m_thread;
};

} // namespace zeltest

#endif
