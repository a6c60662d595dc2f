// Waiting for the application's callback to return before a change of what
// it is called with returns.

#include "instance/callback_gate.h"

#include "instance/engine_threads.h"

void CCallbackGate::Enter()
{
    ++m_nEntered;
}

void CCallbackGate::Leave()
{
    {
        CZelLockGuard hold(m_lock);
        ++m_nLeft;
    }
    m_left.notify_all();
}

void CCallbackGate::Drain(CZelLockGuard& held)
{
    if (m_nLeft == m_nEntered || CInstanceThread::IsEventThread())
        return;
    // Calls that begin meanwhile already see the change.
    const uint64_t begun = m_nEntered;
    while (m_nLeft < begun)
        m_left.wait(held);
}
