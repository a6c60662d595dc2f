#ifndef ZEL_MSG_H
#define ZEL_MSG_H

// CZelMsg: one message of a message-queue thread. Id 0 is the quit message
// and id 1 the idle tick; other ids belong to the thread's subclass. The
// parameters are pointer-wide, since they often carry objects.

#include "threads/zelsignal.h"

static_assert(sizeof(unsigned long) == sizeof(void*), "message parameters carry pointers");

class CZelMsg {
public:
    CZelMsg() = default;
    // A reply signal is made when the message is to be sent.
    CZelMsg(unsigned long id, unsigned long wParam, unsigned long lParam, bool reply);
    ~CZelMsg();
    CZelMsg(const CZelMsg&) = delete;
    CZelMsg& operator=(const CZelMsg&) = delete;

    // Waits for the reply without limit; at once without a reply signal.
    void Wait();
    // Signals the reply, if any.
    void Signal();

    unsigned long id = 0;
    unsigned long wParam = 0;
    unsigned long lParam = 0;
    CZelSignal* reply = nullptr;  // owned; NULL for a posted message
    int result = -1;              // for the sender; -1 unless the handler sets it
};

#endif
