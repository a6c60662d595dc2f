/*
 * A CZelThread moves through its states under m_critsect. Create starts a system thread that parks
 * in UnixThreadStart on the start signal until Run or Resume moves the state from new to running,
 * or until Delete or the destructor marks it exited. The body then runs OnStart, Entry and OnExit,
 * and Finish records the exit. Delete and Kill mark the thread cancelled, which TestDestroy reads,
 * and call OnCancel. Delete and the destructor set claimed, so they free the object and the thread
 * does not; Finish lets only an unclaimed auto-delete thread detach and delete itself. Join runs
 * once, under joinLock, and keeps the exit value.
 */
#include "threads/zelthread.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include "threads/zelsignal.h"
#include "logging/zeltrace.h"

struct CZelDepThread {
    pthread_t thread{};
    bool created = false;     // a system thread exists
    bool detached = false;    // it deletes its own object; nobody joins it
    bool claimed = false;     // Delete() or the destructor will end and free it
    bool destroying = false;  // the destructor runs: no more virtual calls
    CZelSignal start;         // new -> running or exited
    ZelThreadState state = ZEL_THREAD_NEW;
    unsigned int priority = 50;
    int id = 0;
    // Guarded by joinLock, so concurrent waiters join only once.
    CZelCriticalSection joinLock;
    bool joined = false;
    int exitValue = -1;
};

namespace {

// Exit values travel as the pointer-sized thread result; -1 round-trips through intptr_t as
// (void*)-1.
void* ExitValue(int value)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

int ExitValue(void* value)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(value));
}

} // namespace

CZelThread::CZelThread(ZelThreadKind kind)
    : m_lpImpl(new CZelDepThread), m_bAutoDelete(kind == ZEL_THREAD_AUTODELETE)
{
}

CZelThread::~CZelThread()
{
    // Read before taking the lock, since IsCurrentThread takes the non-recursive m_critsect
    // itself.
    bool own = IsCurrentThread();
    m_critsect.Enter();
    CZelDepThread& impl = *m_lpImpl;
    // Detached means the thread deleted itself after Finish, so no join is owed.
    bool wait = impl.created && !impl.detached;
    impl.claimed = true;
    impl.destroying = true;
    // A thread still parked on the start signal is woken; it then sees exited and destroying and
    // leaves without any virtual call.
    if (impl.state == ZEL_THREAD_NEW) {
        impl.state = ZEL_THREAD_EXITED;
        impl.start.Signal();
    } else if (impl.state == ZEL_THREAD_RUNNING) {
        impl.state = ZEL_THREAD_CANCELLED;
    }
    m_critsect.Leave();

    if (wait) {
        // Destroyed from its own thread, it cannot join itself; detaching lets the system reclaim
        // it when it ends.
        if (own)
            pthread_detach(pthread_self());
        else
            Join();
    }
    delete m_lpImpl;
}

int CZelThread::Create()
{
    m_critsect.Enter();
    int rc = ZEL_THREAD_NO_ERROR;
    // One system thread per object: a second Create, or one after Delete marked the thread exited,
    // is refused.
    if (m_lpImpl->created || m_lpImpl->state != ZEL_THREAD_NEW) {
        rc = ZEL_THREAD_NOT_NEW;
    } else {
        pthread_t thread;
        // The new thread gets this object as its argument and waits in UnixThreadStart until Run.
        int err = pthread_create(&thread, nullptr, UnixThreadStart, this);
        if (err == 0) {
            m_lpImpl->thread = thread;
            m_lpImpl->created = true;
        } else {
            ZelOnTraceDummy("CZelThread::Create: pthread_create failed (%d)", err);
            rc = ZEL_THREAD_NO_RESOURCE;
        }
    }
    m_critsect.Leave();
    return rc;
}

int CZelThread::Run()
{
    return Resume();
}

int CZelThread::Resume()
{
    m_critsect.Enter();
    int rc = ZEL_THREAD_NO_ERROR;
    // Without a system thread there is nobody to release.
    if (!m_lpImpl->created) {
        rc = ZEL_THREAD_FAILURE;
    } else if (m_lpImpl->state != ZEL_THREAD_NEW) {
        rc = ZEL_THREAD_NOT_NEW;
    } else {
        m_lpImpl->state = ZEL_THREAD_RUNNING;
        m_lpImpl->start.Signal();
    }
    // An auto-delete thread may end and free this object from here on.
    m_critsect.Leave();
    return rc;
}

int CZelThread::Pause()
{
    return ZEL_THREAD_NO_ERROR;
}

bool CZelThread::IsPaused() const
{
    m_critsect.Enter();
    bool paused = m_lpImpl->state == ZEL_THREAD_PAUSED;
    m_critsect.Leave();
    return paused;
}

bool CZelThread::IsRunning() const
{
    m_critsect.Enter();
    bool running = m_lpImpl->state == ZEL_THREAD_RUNNING;
    m_critsect.Leave();
    return running;
}

bool CZelThread::IsAlive() const
{
    m_critsect.Enter();
    bool alive = m_lpImpl->state == ZEL_THREAD_RUNNING || m_lpImpl->state == ZEL_THREAD_PAUSED;
    m_critsect.Leave();
    return alive;
}

bool CZelThread::TestDestroy()
{
    m_critsect.Enter();
    bool cancelled = m_lpImpl->state == ZEL_THREAD_CANCELLED;
    m_critsect.Leave();
    return cancelled;
}

bool CZelThread::IsCurrentThread() const
{
    m_critsect.Enter();
    // The stored thread id has meaning only once created is set.
    bool current = m_lpImpl->created && pthread_equal(m_lpImpl->thread, pthread_self());
    m_critsect.Leave();
    return current;
}

int CZelThread::Delete(void** exitValue)
{
    if (IsCurrentThread()) {
        // Waiting for itself would never end: only ask the body to stop.
        m_critsect.Enter();
        if (m_lpImpl->state == ZEL_THREAD_RUNNING)
            m_lpImpl->state = ZEL_THREAD_CANCELLED;
        m_critsect.Leave();
        ZelOnTraceDummy("CZelThread::Delete called on its own thread");
        return ZEL_THREAD_FAILURE;
    }

    m_critsect.Enter();
    CZelDepThread& impl = *m_lpImpl;
    bool created = impl.created;
    if (impl.state == ZEL_THREAD_NEW) {
        impl.state = ZEL_THREAD_EXITED;
        impl.start.Signal();
    } else if (impl.state == ZEL_THREAD_RUNNING) {
        impl.state = ZEL_THREAD_CANCELLED;
    }
    bool cancelled = impl.state == ZEL_THREAD_CANCELLED;
    // From here on the thread leaves its object to us.
    impl.claimed = true;
    m_critsect.Leave();

    // Called outside the lock, so OnCancel may wake the body, which takes the lock in TestDestroy.
    if (cancelled)
        OnCancel();
    int rc = ZEL_THREAD_FAILURE;
    if (created) {
        // Join keeps the value, so a later Delete or the destructor does not join again.
        int value = Join();
        if (exitValue)
            *exitValue = ExitValue(value);
        if (value == 0)
            rc = ZEL_THREAD_NO_ERROR;
    }
    // Claimed above, so the thread did not free itself; freeing the object falls to this call.
    if (m_bAutoDelete)
        delete this;
    return rc;
}

int CZelThread::Wait()
{
    if (m_bAutoDelete)
        return -1;
    // Stays -1 when no system thread was waited for.
    void* value = ExitValue(-1);
    Delete(&value);
    return ExitValue(value);
}

int CZelThread::Kill()
{
    m_critsect.Enter();
    bool running = m_lpImpl->state == ZEL_THREAD_RUNNING;
    if (running)
        m_lpImpl->state = ZEL_THREAD_CANCELLED;
    m_critsect.Leave();
    if (!running)
        return ZEL_THREAD_NOT_RUNNING;
    OnCancel();
    return ZEL_THREAD_FAILURE;
}

void CZelThread::Exit(void* exitValue)
{
    // The throw is caught in UnixThreadStart, which skips OnExit for it.
    if (IsCurrentThread())
        throw ExitRequest{exitValue};
}

int CZelThread::SetPriority(unsigned int priority)
{
    m_critsect.Enter();
    m_lpImpl->priority = priority;
    m_critsect.Leave();
    return ZEL_THREAD_NO_ERROR;
}

unsigned int CZelThread::GetPriority() const
{
    m_critsect.Enter();
    unsigned int priority = m_lpImpl->priority;
    m_critsect.Leave();
    return priority;
}

int CZelThread::GetId() const
{
    m_critsect.Enter();
    int id = m_lpImpl->id;
    m_critsect.Leave();
    return id;
}

pthread_t CZelThread::This()
{
    return pthread_self();
}

void CZelThread::Sleep(unsigned long milliseconds)
{
    // The engine's threads do this after every message: a timed sleep of
    // zero would still wait out the timer slack, tens of microseconds.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left = SleepDuration(milliseconds);
    // nanosleep writes the time still left into left, so an interrupted sleep resumes with only
    // the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

timespec CZelThread::SleepDuration(unsigned long milliseconds)
{
    // Seconds of an unsigned long of milliseconds fit time_t on both
    // architectures; the remainder's nanoseconds fit a 32-bit long.
    timespec duration;
    // Example: 2500 ms gives 2 s and 500 * 1,000,000 = 500,000,000 ns.
    duration.tv_sec = static_cast<time_t>(milliseconds / 1000);
    duration.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    return duration;
}

bool CZelThread::Finish()
{
    m_critsect.Enter();
    m_lpImpl->state = ZEL_THREAD_EXITED;
    // A claimed object belongs to Delete or the destructor, which join and free it.
    bool deleteSelf = m_bAutoDelete && !m_lpImpl->claimed;
    if (deleteSelf) {
        // Detached so no join is owed; the destructor that delete self then runs sees detached and
        // skips joining.
        pthread_detach(pthread_self());
        m_lpImpl->detached = true;
    }
    m_critsect.Leave();
    return deleteSelf;
}

int CZelThread::Join()
{
    CZelDepThread& impl = *m_lpImpl;
    impl.joinLock.Enter();
    // pthread_join may run only once per thread; later callers get the stored value.
    if (!impl.joined) {
        void* value = nullptr;
        int err = pthread_join(impl.thread, &value);
        if (err != 0)
            ZelOnTraceDummy("CZelThread: pthread_join failed (%d)", err);
        // A failed join leaves -1 as the exit value.
        impl.exitValue = err == 0 ? ExitValue(value) : -1;
        impl.joined = true;
    }
    int value = impl.exitValue;
    impl.joinLock.Leave();
    return value;
}

void* CZelThread::UnixThreadStart(void* arg)
{
    CZelThread* self = static_cast<CZelThread*>(arg);
    CZelDepThread& impl = *self->m_lpImpl;

    self->m_critsect.Enter();
    // Recorded before the wait, so GetId is non-zero as soon as the thread starts.
    impl.id = static_cast<int>(gettid());
    // The state is checked again after each wake-up, and the lock is dropped while waiting so Run
    // or Delete can change it.
    while (impl.state == ZEL_THREAD_NEW) {
        self->m_critsect.Leave();
        impl.start.Wait();
        self->m_critsect.Enter();
    }
    // Exited here means Delete or the destructor came before Run: the body is skipped.
    bool run = impl.state != ZEL_THREAD_EXITED;
    bool destroying = impl.destroying;
    self->m_critsect.Leave();
    // The object is being destroyed under us: no virtual call is safe.
    if (destroying)
        return ExitValue(-1);

    int result = -1;
    bool exited = false;
    try {
        if (run) {
            self->OnStart();
            result = self->Entry();
        }
    } catch (ExitRequest& request) {
        // The pointer given to Exit is narrowed back to an int result.
        result = ExitValue(request.value);
        exited = true;
    } catch (...) {
        ZelOnTraceDummy("CZelThread: exception escaped the thread body");
        result = -1;
    }
    try {
        if (!exited)
            self->OnExit();
    } catch (...) {
        ZelOnTraceDummy("CZelThread: exception escaped OnExit");
    }
    // Finish decides under the lock; when a Delete claimed the object first, the deletion is left
    // to that Delete.
    if (self->Finish())
        delete self;
    return ExitValue(result);
}
