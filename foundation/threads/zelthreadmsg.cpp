/*
 * Runs a message loop on its own joinable thread. Enqueue puts a message on m_queue under
 * m_queueLock and signals m_wake; RunLoop takes messages off the head one at a time and hands each
 * to MsgHandler; Complete then wakes a waiting sender or frees a posted message. A message holding
 * a reply signal belongs to its sender, who frees it after waiting; one without belongs to the
 * loop or to Discard. Once DropQueued sets m_bEnded, Enqueue refuses, so no message stays queued
 * unseen.
 */
#include "threads/zelthreadmsg.h"

#include <memory>

#include "logging/zeltrace.h"

CZelThreadMsg::CZelThreadMsg() : CZelThread(ZEL_THREAD_JOINABLE) {}

CZelThreadMsg::~CZelThreadMsg()
{
    Shutdown();
}

void CZelThreadMsg::Shutdown()
{
    // The thread ends before the drop, so nothing is handled during or after it.
    Delete(nullptr);
    DropQueued(true);
}

CZelMsg* CZelThreadMsg::PostMsg(CZelMsg* msg, bool head)
{
    if (!msg)
        return nullptr;
    // Without a reply signal the message counts as posted, so Complete frees it and calls
    // OnMsgFinish instead of signalling.
    delete msg->reply;
    msg->reply = nullptr;
    if (!Enqueue(msg, head)) {
        Discard(msg);
        return nullptr;
    }
    return msg;
}

CZelMsg* CZelThreadMsg::PostMsg(unsigned long id, unsigned long wParam, unsigned long lParam, bool head)
{
    return PostMsg(new CZelMsg(id, wParam, lParam, false), head);
}

int CZelThreadMsg::SendMsg(CZelMsg* msg, bool head)
{
    if (!msg)
        return -1;
    // A reply signal makes the loop and Discard signal instead of deleting, which leaves the
    // message with this caller.
    if (!msg->reply)
        msg->reply = new CZelSignal;
    // The loop cannot answer its own thread while that thread waits.
    if (IsCurrentThread() || !Enqueue(msg, head)) {
        // Discard only signalled the message, so it is still this caller's to free.
        Discard(msg);
        delete msg;
        return -1;
    }
    // Returns once Complete or Discard signalled; a discarded message holds -1.
    msg->Wait();
    int result = msg->result;
    delete msg;
    return result;
}

int CZelThreadMsg::SendMsg(unsigned long id, unsigned long wParam, unsigned long lParam, bool head)
{
    return SendMsg(new CZelMsg(id, wParam, lParam, true), head);
}

CZelMsg* CZelThreadMsg::PostQuitMsg(bool head)
{
    return PostMsg(0, 0, 0, head);
}

int CZelThreadMsg::SendQuitMsg(bool head)
{
    CZelMsg* msg = new CZelMsg(0, 0, 0, true);
    // Dropping sets -1; handling leaves 0 unless the handler sets a result.
    msg->result = 0;
    return SendMsg(msg, head);
}

void CZelThreadMsg::ResetMsg()
{
    DropQueued(false);
}

void CZelThreadMsg::DropPosted()
{
    DropQueued(false, true);
}

int CZelThreadMsg::GetMsgCount() const
{
    if (m_queueLock.Lock() != ZEL_MUTEX_NO_ERROR)
        return 0;
    int count = m_queue.GetCount();
    m_queueLock.Unlock();
    return count;
}

void CZelThreadMsg::SetIdleTimeout(unsigned int milliseconds)
{
    if (m_queueLock.Lock() != ZEL_MUTEX_NO_ERROR)
        return;
    m_dwIdleTimeout = milliseconds;
    // A loop already waiting starts its wait again with the new time.
    m_wake.Signal();
    m_queueLock.Unlock();
}

unsigned int CZelThreadMsg::GetIdleTimeout() const
{
    if (m_queueLock.Lock() != ZEL_MUTEX_NO_ERROR)
        return kNoIdle;
    unsigned int timeout = m_dwIdleTimeout;
    m_queueLock.Unlock();
    return timeout;
}

void CZelThreadMsg::OnMsgFinish(unsigned long, int) {}

void CZelThreadMsg::OnMsgDiscard(CZelMsg&) {}

void CZelThreadMsg::OnCancel()
{
    // Breaks the idle wait so the loop checks TestDestroy at once instead of sleeping out the
    // time-out.
    m_wake.Signal();
}

int CZelThreadMsg::Entry()
{
    int rc;
    try {
        rc = RunLoop();
    } catch (ExitRequest&) {
        DropQueued(true);  // Exit() from a handler
        throw;
    } catch (...) {
        ZelOnTraceDummy("CZelThreadMsg: exception in the message loop");
        rc = -1;
    }
    // Nobody will handle what is queued now or later.
    DropQueued(true);
    return rc;
}

int CZelThreadMsg::RunLoop()
{
    // One stack message serves every idle tick; it never reaches Complete, so it is neither freed
    // nor reported.
    CZelMsg idle;
    for (;;) {
        if (TestDestroy())
            return 0;
        if (m_queueLock.Lock() != ZEL_MUTEX_NO_ERROR)
            return -1;
        CZelMsg* msg = static_cast<CZelMsg*>(m_queue.RemoveHead());
        unsigned int timeout = m_dwIdleTimeout;
        m_queueLock.Unlock();

        // The wait takes seconds and nanoseconds: 2500 ms becomes 2 and 500000000, and kNoIdle
        // becomes 4294967 and 295000000.
        if (!msg) {
            // Woken by a message, a cancel or a new time-out: look again.
            if (m_wake.Wait(timeout / 1000, (timeout % 1000) * 1000000UL))
                continue;
            idle.id = 1;
            idle.wParam = 0;
            idle.lParam = 0;
            // Reset each tick so a result set on an earlier tick does not carry over.
            idle.result = -1;
            if (MsgHandler(idle) != 0)
                return 0;
            continue;
        }

        // Read before handling, because Complete may free the message or return it to its sender.
        bool quit = msg->id == 0;
        int r;
        try {
            r = MsgHandler(*msg);
        } catch (...) {
            // A sender gets -1 and a posted message is freed without OnMsgFinish; Entry then
            // handles the rethrown exception.
            msg->result = -1;
            if (msg->reply)
                msg->Signal();
            else
                delete msg;
            throw;
        }
        Complete(msg);
        if (quit || r != 0)
            return 0;
    }
}

void CZelThreadMsg::Complete(CZelMsg* msg)
{
    if (msg->reply) {
        msg->Signal();  // its sender frees it
        return;
    }
    // Frees the message even if OnMsgFinish throws; the address passed matches what PostMsg
    // returned.
    std::unique_ptr<CZelMsg> owned(msg);
    OnMsgFinish(reinterpret_cast<unsigned long>(msg), msg->result);
}

bool CZelThreadMsg::Enqueue(CZelMsg* msg, bool head)
{
    if (m_queueLock.Lock() != ZEL_MUTEX_NO_ERROR)
        return false;
    // Checked under the lock that DropQueued holds while setting m_bEnded, so no message slips in
    // after the final drop.
    bool open = !m_bEnded;
    if (open) {
        if (head)
            m_queue.AddHead(msg);
        else
            m_queue.AddTail(msg);
        m_wake.Signal();
    }
    m_queueLock.Unlock();
    return open;
}

void CZelThreadMsg::DropQueued(bool end, bool posted)
{
    // Dropped messages are discarded only after the unlock, so the hook and waking senders run
    // without the queue lock.
    CZelListPointer dropped;
    CZelListPointer kept;
    if (m_queueLock.Lock() != ZEL_MUTEX_NO_ERROR)
        return;
    if (end)
        m_bEnded = true;
    while (!m_queue.IsEmpty()) {
        CZelMsg* msg = static_cast<CZelMsg*>(m_queue.RemoveHead());
        // Sent messages keep their order: a queue P1 S1 P2 S2 becomes S1 S2.
        if (posted && msg->reply)
            kept.AddTail(msg);
        else
            dropped.AddTail(msg);
    }
    while (!kept.IsEmpty())
        m_queue.AddTail(kept.RemoveHead());
    m_queueLock.Unlock();
    while (!dropped.IsEmpty())
        Discard(static_cast<CZelMsg*>(dropped.RemoveHead()));
}

void CZelThreadMsg::Discard(CZelMsg* msg)
{
    msg->result = -1;
    try {
        OnMsgDiscard(*msg);
    } catch (...) {
        ZelOnTraceDummy("CZelThreadMsg: exception in the discard hook");
    }
    // After the signal the sender may free the message at once, so it is not touched again.
    if (msg->reply)
        msg->Signal();  // its sender frees it
    else
        delete msg;
}
