#ifndef ZEL_CALLBACK_GATE_H
#define ZEL_CALLBACK_GATE_H

// CCallbackGate: the application's callback and what it is called with
// (its instance value, the message mask) change under Lock(); the event
// thread reads them under the same lock as a call of the callback begins
// (Enter), and says when the call has returned (Leave). A change then
// waits (Drain) until no call that began before it is still running, so
// the application may free what the old values named once the change has
// returned. The lock is never held while the callback runs: the callback
// may call into the instance, and change the values itself.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CCallbackGate {
public:
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_lock); }

    // Event thread, with the lock held: a call begins with the values read.
    void Enter();
    // Event thread, without the lock: the call has returned (or thrown).
    void Leave();
    // With the lock held, after a change: returns once every call that
    // began before it has returned; the lock is released meanwhile. On the
    // thread of the running call (a change from the callback itself) it
    // returns at once: that call cannot be waited for, and the change holds
    // from the next one.
    void Drain(std::unique_lock<std::mutex>& held);

private:
    std::mutex m_lock;
    std::condition_variable m_left;
    uint64_t m_nEntered = 0;     // calls begun
    uint64_t m_nLeft = 0;        // calls returned
    std::thread::id m_caller;    // the thread of the latest call
};

#endif
