#ifndef ZEL_ENGINE_CONTAINER_H
#define ZEL_ENGINE_CONTAINER_H

// The instance handle behind the CEngineContainer* of the application
// interface. ZelTTS_Create allocates it with no engine, a new instance log
// and a reference on the started library; ZelTTS_Open takes the old engine
// out (and stops and deletes it) and puts in a new one once it is
// initialised; only ZelTTS_Close frees the handle, with everything it owns.
//
// A call on the handle holds its engine (CEngineHold) from the moment it
// took it out of the handle until it returns: ZelTTS_Open and ZelTTS_Close
// (DropEngine) take the engine out, stop it (a synchronous Speak or Write
// waiting in it returns, a request caught before it was queued is refused)
// and then wait until no call holds it any more before they delete it.
// So a call never uses a freed engine, and the engine's voices are freed
// before Open or Close returns. The log is shared the same way: the engine
// keeps every log it was given (instance_log.h).
//
// Lock: m_lock, a leaf, guards the engine and the log pointers; nothing
// is called under it but the wait for the calls to leave.

#include <condition_variable>
#include <memory>

#include "api/modules.h"
#include "threads/zellock.h"
#include <zeltts/zeltts.h>

class CEngine;
class CLogQVTDyn;

struct CEngineContainer {
    explicit CEngineContainer(LibraryPtr started) : library(std::move(started)) {}

    CZelLock m_lock;
    // A call let its engine go (CEngineHold).
    std::condition_variable_any m_left;
    std::shared_ptr<CEngine> lpEngine ZEL_GUARDED_BY(m_lock);   // null until a successful ZelTTS_Open
    std::shared_ptr<CLogQVTDyn> lpLog ZEL_GUARDED_BY(m_lock);  // the instance log, handed to the engine
    const LibraryPtr library;  // the library the handle was created with
};

// A call's hold on the engine of a handle; no engine for a null handle,
// none opened, or one that Open or Close is taking away.
class CEngineHold {
public:
    explicit CEngineHold(CEngineContainer* handle);
    // Lets the engine go and tells a waiting Open or Close.
    ~CEngineHold();
    CEngineHold(const CEngineHold&) = delete;
    CEngineHold& operator=(const CEngineHold&) = delete;

    CEngine* get() const { return m_lpEngine.get(); }

private:
    CEngineContainer* m_lpHandle;
    std::shared_ptr<CEngine> m_lpEngine;
};

// The handle's instance log (the handle's own until PrivZelTTS_LogAttach);
// null for a null handle.
std::shared_ptr<CLogQVTDyn> HandleLog(CEngineContainer* handle);

// Takes the engine out of the handle, stops it, waits until no call holds
// it and deletes it. Never under a lock that the instance's callback may
// take (the library's): the stop waits for the callback to return.
void DropEngine(CEngineContainer* handle);
// Installs a new engine, opened, in the handle; an engine a concurrent
// Open installed meanwhile is stopped and deleted as DropEngine does.
void PutEngine(CEngineContainer* handle, std::unique_ptr<CEngine> engine);

#endif
