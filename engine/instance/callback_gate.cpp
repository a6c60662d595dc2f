// Waiting for the application's callback to return before a change of what
// it is called with returns.

#include "instance/callback_gate.h"

void CCallbackGate::Enter()
{
    ++m_nEntered;
    m_caller = std::this_thread::get_id();
}

void CCallbackGate::Leave()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_nLeft;
    }
    m_left.notify_all();
}

void CCallbackGate::Drain(std::unique_lock<std::mutex>& held)
{
    if (m_nLeft == m_nEntered || m_caller == std::this_thread::get_id())
        return;
    // Calls that begin meanwhile already see the change.
    const uint64_t begun = m_nEntered;
    m_left.wait(held, [&] { return m_nLeft >= begun; });
}
