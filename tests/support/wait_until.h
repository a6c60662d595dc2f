#ifndef ZEL_TEST_WAIT_UNTIL_H
#define ZEL_TEST_WAIT_UNTIL_H

// Waits, giving up the processor meanwhile, until done() holds: true, or
// false after a generous watchdog. A test asserts the result, never how
// long it took.

#include <chrono>
#include <thread>

namespace zeltest {

template <class Predicate> bool WaitUntil(Predicate done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace zeltest

#endif
