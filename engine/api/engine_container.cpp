// The handle's hold on its engine: calls hold it, Open and Close take it
// away once no call holds it any more.

#include "api/engine_container.h"

#include "instance/engine.h"
#include "logging/zellog.h"

namespace {

// Stops engine, which the handle no longer holds, waits until no call
// holds it and deletes it.
void StopAndDelete(CEngineContainer* handle, std::shared_ptr<CEngine> engine)
{
    if (!engine)
        return;
    // Ends the waits of the calls in it: they return, and let go.
    engine->Shutdown();
    {
        CZelLockGuard hold(handle->m_lock);
        handle->m_left.wait(hold, [&engine] { return engine.use_count() == 1; });
    }
    engine.reset();
}

} // namespace

CEngineHold::CEngineHold(CEngineContainer* handle) : m_lpHandle(handle)
{
    if (!handle)
        return;
    CZelLockGuard hold(handle->m_lock);
    m_lpEngine = handle->lpEngine;
}

CEngineHold::~CEngineHold()
{
    if (!m_lpEngine)
        return;
    // Released under the lock: a waiting Open or Close sees the count
    // drop and may free the handle right after.
    CZelLockGuard hold(m_lpHandle->m_lock);
    m_lpEngine.reset();
    m_lpHandle->m_left.notify_all();
}

std::shared_ptr<CLogQVTDyn> HandleLog(CEngineContainer* handle)
{
    if (!handle)
        return nullptr;
    CZelLockGuard hold(handle->m_lock);
    return handle->lpLog;
}

void DropEngine(CEngineContainer* handle)
{
    std::shared_ptr<CEngine> engine;
    {
        CZelLockGuard hold(handle->m_lock);
        engine.swap(handle->lpEngine);
    }
    StopAndDelete(handle, std::move(engine));
}

void PutEngine(CEngineContainer* handle, std::unique_ptr<CEngine> engine)
{
    std::shared_ptr<CEngine> replaced(std::move(engine));
    {
        CZelLockGuard hold(handle->m_lock);
        replaced.swap(handle->lpEngine);
    }
    StopAndDelete(handle, std::move(replaced));
}
