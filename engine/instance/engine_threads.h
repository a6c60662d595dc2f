#ifndef ZEL_ENGINE_THREADS_H
#define ZEL_ENGINE_THREADS_H

// The two worker threads of a speaking instance. The engine thread runs
// every synthesis step and every state change of the instance; the event
// thread calls the application's callback, so the callback never runs on
// the application's thread, the engine thread or the audio thread.
//
// Both are message threads: what a message carries is freed when it is
// handled, or by the discard hook when it is dropped (reset, pause,
// shutdown), so a dropped speak request still completes its caller.

#include <memory>
#include <mutex>

#include "threads/zelcompletion.h"
#include "threads/zelthreadmsg.h"

class CEngine;

// Event-thread message that marks a point in the stream of user messages
// (lParam: a new CZelCompletionPtr*, completed when the mark is reached or
// dropped). Outside the user messages' ids.
const unsigned long EVTMSG_MARK = 0x2100;

class CThreadEngine : public CZelThreadMsg {
public:
    explicit CThreadEngine(CEngine* engine);
    ~CThreadEngine() override;

protected:
    void OnStart() override;
    int MsgHandler(CZelMsg& msg) override;
    // A dropped speak request deletes its text, which completes a
    // waiting caller.
    void OnMsgDiscard(CZelMsg& msg) override;

private:
    CEngine* m_lpEngine;  // not owned
};

class CThreadEvent : public CZelThreadMsg {
public:
    explicit CThreadEvent(CEngine* engine);
    ~CThreadEvent() override;

protected:
    void OnStart() override;
    int MsgHandler(CZelMsg& msg) override;
    // Frees the record of a user message that will not be delivered.
    void OnMsgDiscard(CZelMsg& msg) override;

private:
    CEngine* m_lpEngine;  // not owned
};

// Lets a synchronous request wait until the application's callback has
// had every message queued before it. The instance and its waiting
// callers share it, so a caller that the instance's destruction wakes
// never touches the instance again.
class CUserMsgFence {
public:
    // Queues a mark behind every user message queued so far; the result
    // completes once the event thread has reached it, or at once when
    // there is no event thread (any more).
    CZelCompletionPtr Mark();
    void Attach(CThreadEvent* thread);
    // Before the event thread goes: marks are no longer queued to it.
    void Detach();

private:
    std::mutex m_lock;
    CThreadEvent* m_lpThread = nullptr;  // not owned
};

// Frees what a user message carries (its information record, phoneme copy
// or sentence reference); engine_events.cpp.
void FreeUserMsgParam(unsigned long id, unsigned long lParam);

#endif
