#ifndef ZEL_ENGINE_THREADS_H
#define ZEL_ENGINE_THREADS_H

// The two worker threads of a speaking instance, both message threads of
// one class. The engine thread runs every synthesis step and every state
// change of the instance's requests; the event thread calls the
// application's callback, so the callback never runs on the application's
// thread, the engine thread or the audio thread. The two differ only in
// the handler a message goes to and in what a dropped message releases:
// the engine thread's messages carry nothing of their own (a request is
// sent, and stays its caller's until the engine thread takes it), the
// event thread's carry the records of user messages and the marks of the
// user-message fence.

#include <memory>
#include <mutex>

#include "threads/zelcompletion.h"
#include "threads/zelthreadmsg.h"

class CEngine;

// Event-thread message that marks a point in the stream of user messages
// (lParam: a new CZelCompletionPtr*, completed when the mark is reached or
// dropped). Outside the user messages' ids.
const unsigned long EVTMSG_MARK = 0x2100;

class CInstanceThread : public CZelThreadMsg {
public:
    enum Role { ROLE_ENGINE, ROLE_EVENT };

    CInstanceThread(CEngine* engine, Role role);
    ~CInstanceThread() override;

    Role GetRole() const { return m_role; }
    // Whether the calling thread is the event thread of any instance: a
    // change made there never waits for a callback (callback_gate.h).
    static bool IsEventThread();
    // The instance whose event thread calls this, else null: the handle
    // whose callback runs (ZelTTS_Open and ZelTTS_Close refuse it).
    static CEngine* CurrentEventEngine();

protected:
    void OnStart() override;
    int MsgHandler(CZelMsg& msg) override;
    void OnMsgDiscard(CZelMsg& msg) override;

private:
    CEngine* m_lpEngine;  // not owned
    const Role m_role;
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
    void Attach(CInstanceThread* thread);
    // Before the event thread goes: marks are no longer queued to it.
    void Detach();

private:
    std::mutex m_lock;
    CInstanceThread* m_lpThread = nullptr;  // not owned
};

// Frees what a user message carries (its information record, phoneme copy
// or sentence reference); engine_events.cpp.
void FreeUserMsgParam(unsigned long id, unsigned long lParam);

#endif
