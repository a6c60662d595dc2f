#ifndef ZEL_LOCK_H
#define ZEL_LOCK_H

// CZelLock: a process-local lock that clang's thread-safety analysis
// follows (std::mutex carries no annotations) and that knows its holder,
// so code that can only run with it held says so and is checked while it
// runs (AssertHeld). CZelLockGuard holds one for a scope; it may be
// released and taken again inside the scope, and a condition variable of
// type std::condition_variable_any waits on it.

#include <atomic>
#include <mutex>
#include <thread>

#include "threads/zelthreadsafety.h"

class ZEL_CAPABILITY("mutex") CZelLock {
public:
    CZelLock() = default;
    CZelLock(const CZelLock&) = delete;
    CZelLock& operator=(const CZelLock&) = delete;

    void Lock() ZEL_ACQUIRE()
    {
        m_lock.lock();
        m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Unlock() ZEL_RELEASE()
    {
        m_holder.store(std::thread::id(), std::memory_order_relaxed);
        m_lock.unlock();
    }
    // Whether the calling thread holds the lock.
    bool IsHeld() const { return m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // For code that runs only with the lock held by its caller's caller
    // (a callback the lock's holder set off): stops the process when it
    // is not.
    void AssertHeld() const ZEL_ASSERT_CAPABILITY(this);

private:
    std::mutex m_lock;
    std::atomic<std::thread::id> m_holder{};
};

class ZEL_SCOPED_CAPABILITY CZelLockGuard {
public:
    explicit CZelLockGuard(CZelLock& lock) ZEL_ACQUIRE(lock) : m_lock(lock) { m_lock.Lock(); }
    ~CZelLockGuard() ZEL_RELEASE()
    {
        if (m_bHeld)
            m_lock.Unlock();
    }
    CZelLockGuard(const CZelLockGuard&) = delete;
    CZelLockGuard& operator=(const CZelLockGuard&) = delete;

    void Unlock() ZEL_RELEASE()
    {
        m_bHeld = false;
        m_lock.Unlock();
    }
    void Lock() ZEL_ACQUIRE()
    {
        m_lock.Lock();
        m_bHeld = true;
    }
    // BasicLockable, for std::condition_variable_any.
    void unlock() ZEL_RELEASE() { Unlock(); }
    void lock() ZEL_ACQUIRE() { Lock(); }

private:
    CZelLock& m_lock;
    bool m_bHeld = true;
};

#endif
