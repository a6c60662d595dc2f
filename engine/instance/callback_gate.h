#ifndef ZEL_CALLBACK_GATE_H
#define ZEL_CALLBACK_GATE_H

// CCallbackGate: the application's callback and what it is called with
// (its instance value, the message mask) change under Lock(); the event
// thread reads them under the same lock as a call of the callback begins
// (Enter), and says when the call has returned (Leave). A change made on
// an application's thread then waits (Drain) until no call that began
// before it is still running, so the application may free what the old
// values named once the change has returned. A change made on an event
// thread, of this instance's or of another's, does not wait: it holds
// from the next call. Waiting there could close a circle (two callbacks
// that change each other's instance, each waiting for the other), and the
// change cannot wait for the call it is made from. The lock is never held
// while the callback runs: the callback may call into the instance, and
// change the values itself.

#include <condition_variable>
#include <cstdint>

#include "threads/zellock.h"

class CCallbackGate {
public:
    CZelLock& Lock() ZEL_RETURN_CAPABILITY(m_lock) { return m_lock; }

    // Event thread, with the lock held: a call begins with the values read.
    void Enter() ZEL_REQUIRES(m_lock);
    // Event thread, without the lock: the call has returned (or thrown).
    void Leave() ZEL_EXCLUDES(m_lock);
    // With the lock held (by held), after a change: returns once every call
    // that began before it has returned; the lock is released meanwhile.
    // On an event thread it returns at once.
    void Drain(CZelLockGuard& held) ZEL_REQUIRES(m_lock);

private:
    CZelLock m_lock;
    std::condition_variable_any m_left;
    uint64_t m_nEntered ZEL_GUARDED_BY(m_lock) = 0;  // calls begun
    uint64_t m_nLeft ZEL_GUARDED_BY(m_lock) = 0;     // calls returned
};

#endif
