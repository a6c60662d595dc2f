#ifndef ZEL_TEST_WAIT_UNTIL_H
#define ZEL_TEST_WAIT_UNTIL_H

// Waiting for another thread without a timed assertion. Every wait of the
// tests gives up after the one limit below, long enough that a loaded
// machine (the sanitizer builds run with every core busy) never reaches it
// while the code under test works: reaching it means that the awaited
// thing will not happen (a lost wake-up, a deadlock), and the test fails
// there instead of hanging. A test asserts the result, never how long it
// took.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zeltest {

constexpr std::chrono::seconds kWaitLimit{60};

// Gives up the processor until done() holds: true, or false after
// kWaitLimit.
template <class Predicate> bool WaitUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Waits on changed, whose mutex lock holds, until done() holds: true, or
// false after kWaitLimit.
template <class Predicate>
bool WaitOn(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Predicate done)
{
    return changed.wait_for(lock, kWaitLimit, done);
}

} // namespace zeltest

#endif
