#ifndef ZEL_THREAD_MSG_H
#define ZEL_THREAD_MSG_H

// CZelThreadMsg: a joinable thread whose body is a message loop. Any thread
// posts (queue and return) or sends (queue, wait until handled, take the
// result) messages; the loop hands them one by one, head first, to the
// subclass's MsgHandler(). The quit message (id 0), a non-zero handler
// result or Delete()/Wait() end the loop. When the queue stays empty for
// the idle time-out, the handler gets an idle tick (id 1).
//
// A message that will not be handled (dropped by ResetMsg(), by the end of
// the loop or by Shutdown(), or queued after the loop ended) goes through
// OnMsgDiscard() first, so the subclass can release what it carries; a
// sent one then returns -1 to its sender.
//
// A subclass calls Shutdown() first thing in its own destructor: it stops
// the loop while the subclass's handler and discard hook still exist.
// No thread may queue messages once the object is being destroyed.

#include "threads/zelmsg.h"
#include "strings/zellist.h"
#include "threads/zelmutex.h"
#include "threads/zelsignal.h"
#include "threads/zelthread.h"

class CZelThreadMsg : public CZelThread {
public:
    // Idle time-out that never makes an idle tick.
    static constexpr unsigned int kNoIdle = 0xFFFFFFFFu;

    CZelThreadMsg();
    ~CZelThreadMsg() override;

    // Queues at the head (head true) or the tail and returns the message
    // (no longer the caller's: the loop frees it). A reply signal it holds
    // is freed. NULL for a NULL message, or when the loop has ended (the
    // message is then discarded).
    CZelMsg* PostMsg(CZelMsg* msg, bool head = false);
    CZelMsg* PostMsg(unsigned long id, unsigned long wParam, unsigned long lParam, bool head = false);
    // Queues, waits until the message was handled and returns its result
    // (-1 unless the handler set one); frees the message. -1 at once for a
    // NULL message, after the loop ended, or when called on the loop's own
    // thread.
    int SendMsg(CZelMsg* msg, bool head = false);
    int SendMsg(unsigned long id, unsigned long wParam, unsigned long lParam, bool head = false);
    CZelMsg* PostQuitMsg(bool head = false);
    // 0 once the loop has handled the quit message (unless its handler set
    // another result); -1 when it was dropped.
    int SendQuitMsg(bool head = false);

    // Drops every queued message.
    void ResetMsg();
    // Drops every queued message that was posted; those that a thread
    // sent and waits for stay queued, to be handled in turn.
    void DropPosted();
    int GetMsgCount() const;

    // Milliseconds without a message before an idle tick; kNoIdle (the
    // default) for none. Takes effect at once, even in a waiting loop.
    void SetIdleTimeout(unsigned int milliseconds);
    unsigned int GetIdleTimeout() const;

protected:
    // Handles one message (or an idle tick) on the loop's thread and may
    // set msg.result; a non-zero return ends the loop.
    virtual int MsgHandler(CZelMsg& msg) = 0;
    // After a posted message was handled; msg is its address.
    virtual void OnMsgFinish(unsigned long msg, int result);
    // A message that will not be handled; result is already -1. Runs on
    // whichever thread drops it, with no lock held.
    virtual void OnMsgDiscard(CZelMsg& msg);

    // Ends the loop (without handling what is queued), waits for the
    // thread and drops what is still queued. Idempotent.
    void Shutdown();

    int Entry() override;
    void OnCancel() override;

private:
    int RunLoop();
    // Queues unless the loop has ended; false when not queued.
    bool Enqueue(CZelMsg* msg, bool head);
    // Takes every queued message (with posted, only the posted ones) and
    // discards it; with end, no message is queued any more afterwards.
    void DropQueued(bool end, bool posted = false);
    void Discard(CZelMsg* msg);
    void Complete(CZelMsg* msg);

    CZelListPointer m_queue;
    mutable CZelMutex m_queueLock;
    CZelSignal m_wake;
    // Guarded by m_queueLock.
    unsigned int m_dwIdleTimeout = kNoIdle;
    bool m_bEnded = false;
};

#endif
