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

#include "threads/zelthreadmsg.h"

class CEngine;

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

// Frees what a user message carries (its information record, phoneme copy
// or sentence reference); engine_events.cpp.
void FreeUserMsgParam(unsigned long id, unsigned long lParam);

#endif
