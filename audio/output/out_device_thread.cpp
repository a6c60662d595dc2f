#include "output/out_device_thread.h"

#include <atomic>

#include <dlfcn.h>

#include "output/out_result.h"

namespace {

// Threads given up and still running, process-wide: what the device still
// holds is released when this comes back to 0.
std::atomic<int> g_nAbandoned{0};

// Keeps the library this code lies in loaded until the process ends: a
// given-up thread may return from the device long after the application
// unloaded it.
void PinLibrary()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PinLibrary), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // never closed
}

// The result of one call, shared with the thread: a caller that gives up
// leaves before the call has returned.
struct CallResult {
    std::mutex lock;
    std::condition_variable done;
    bool bDone = false;
    int nResult = 0;
};

} // namespace

COutDeviceThread::COutDeviceThread() : m_thread([this] { Run(); }) {}

COutDeviceThread::~COutDeviceThread()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bQuit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void COutDeviceThread::Post(std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(std::move(call));
    }
    m_changed.notify_all();
}

int COutDeviceThread::Call(std::function<int()> call, COutGiveUp& giveUp)
{
    std::shared_ptr<CallResult> result = std::make_shared<CallResult>();
    Post([result, call = std::move(call)] {
        const int rc = call();
        std::lock_guard<std::mutex> hold(result->lock);
        result->nResult = rc;
        result->bDone = true;
        result->done.notify_all();
    });
    std::unique_lock<std::mutex> hold(result->lock);
    while (!result->bDone) {
        if (giveUp.IsDue())
            return OUT_E_STALLED;
        result->done.wait_for(hold, COutGiveUp::SLICE);
    }
    return result->nResult;
}

void COutDeviceThread::Abandon(COutDeviceThread* self, std::function<void()> last)
{
    PinLibrary();
    ++g_nAbandoned;
    // All under the lock: once it is released the thread may have deleted
    // the object.
    std::lock_guard<std::mutex> hold(self->m_lock);
    self->m_last = std::move(last);
    self->m_bAbandoned = true;
    self->m_thread.detach();
    self->m_changed.notify_all();
}

int COutDeviceThread::GetAbandonedCount()
{
    return g_nAbandoned.load();
}

void COutDeviceThread::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return !m_calls.empty() || m_bQuit || m_bAbandoned; });
        if (!m_calls.empty()) {
            std::function<void()> call = std::move(m_calls.front());
            m_calls.pop_front();
            hold.unlock();
            call();
            hold.lock();
            continue;
        }
        if (m_bAbandoned) {
            std::function<void()> last = std::move(m_last);
            hold.unlock();
            if (last)
                last();
            // Nothing of the object is touched after it is gone.
            delete this;
            --g_nAbandoned;
            return;
        }
        return;  // m_bQuit with nothing queued
    }
}
