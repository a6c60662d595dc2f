/*
 * One mutex guards the done flag and the result. Complete sets them once and wakes every waiter,
 * and Wait checks the flag under that mutex before sleeping, so a completion that came first
 * returns at once.
 */
#include "threads/zelcompletion.h"

#include <chrono>

bool CZelCompletion::Complete(int result)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bDone)
            return false;
        m_bDone = true;
        m_nResult = result;
    }
    // Notifying after the lock is released lets woken waiters take it at once.
    m_cond.notify_all();
    return true;
}

bool CZelCompletion::Wait(unsigned long milliseconds)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (milliseconds >= kInfinite) {
        m_cond.wait(guard, [this] { return m_bDone; });
        return true;
    }
    // wait_for with a predicate returns the flag, so a completion that arrives right at the time
    // limit still counts.
    return m_cond.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_bDone; });
}

bool CZelCompletion::IsComplete() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bDone;
}

int CZelCompletion::GetResult() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nResult;
}
