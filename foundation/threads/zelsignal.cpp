/*
 * The event is built from a pthread mutex, a condition on the monotonic clock and a flag for a
 * pending signal. Signal sets the flag and wakes one waiter, and the first waiter that sees the
 * flag clears it. When threads are waiting, Broadcast instead raises a counter, which releases
 * exactly the threads that entered before it; when none are waiting it sets the flag. Every wait
 * loops in WaitLocked, so a spurious wake-up only sends the waiter back to the condition.
 */
#include "threads/zelsignal.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <pthread.h>

#include "logging/zeltrace.h"

struct CZelSignalImpl {
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    bool signalled = false;
    // Threads inside a wait, and the count of broadcasts that released
    // them: a waiter returns once the count moved past what it saw.
    unsigned int waiters = 0;
    unsigned int broadcasts = 0;
};

namespace {

const uint64_t kNoLimit = 0xFFFFFFFFu;

// Waits (the mutex held) until signalled, broadcast or past the deadline
// (NULL: none). Consumes a signal; true unless the time ran out.
bool WaitLocked(CZelSignalImpl& s, const timespec* deadline)
{
    // A waiter that enters after a broadcast records the new count, so that broadcast does not
    // release it.
    unsigned int seen = s.broadcasts;
    ++s.waiters;
    while (!s.signalled && s.broadcasts == seen) {
        int rc = deadline ? pthread_cond_timedwait(&s.cond, &s.mutex, deadline)
                          : pthread_cond_wait(&s.cond, &s.mutex);
        if (rc == ETIMEDOUT)
            break;
    }
    --s.waiters;
    // This is checked after a timeout too, so a signal that came in the same moment is still
    // taken.
    if (s.signalled) {
        s.signalled = false;
        return true;
    }
    return s.broadcasts != seen;
}

} // namespace

CZelSignal::CZelSignal() : m_lpImpl(new CZelSignalImpl)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Deadlines below are read from this same clock; the two must match for timed waits to end on
    // time.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&m_lpImpl->cond, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0)
        ZelOnTraceDummy("CZelSignal: pthread_cond_init failed (%d)", rc);
    rc = pthread_mutex_init(&m_lpImpl->mutex, nullptr);
    if (rc != 0)
        ZelOnTraceDummy("CZelSignal: pthread_mutex_init failed (%d)", rc);
}

CZelSignal::~CZelSignal()
{
    pthread_cond_destroy(&m_lpImpl->cond);
    pthread_mutex_destroy(&m_lpImpl->mutex);
    delete m_lpImpl;
}

bool CZelSignal::Wait()
{
    pthread_mutex_lock(&m_lpImpl->mutex);
    bool got = WaitLocked(*m_lpImpl, nullptr);
    pthread_mutex_unlock(&m_lpImpl->mutex);
    return got;
}

bool CZelSignal::Wait(unsigned long seconds, unsigned long nanoseconds)
{
    // Example: 2 s and 1,500,000 ns give 2001 ms; the part of the nanoseconds below a whole
    // millisecond is dropped.
    uint64_t ms = uint64_t(seconds) * 1000 + nanoseconds / 1000000;
    if (ms >= kNoLimit)
        return Wait();

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // tv_nsec must stay below one second: 0.7 s now plus 0.5 s gives 1.2 s, which is carried to 1
    // s more and 200,000,000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    pthread_mutex_lock(&m_lpImpl->mutex);
    bool got = WaitLocked(*m_lpImpl, &deadline);
    pthread_mutex_unlock(&m_lpImpl->mutex);
    return got;
}

void CZelSignal::Signal()
{
    pthread_mutex_lock(&m_lpImpl->mutex);
    m_lpImpl->signalled = true;
    pthread_cond_signal(&m_lpImpl->cond);
    pthread_mutex_unlock(&m_lpImpl->mutex);
}

void CZelSignal::Broadcast()
{
    pthread_mutex_lock(&m_lpImpl->mutex);
    if (m_lpImpl->waiters > 0) {
        ++m_lpImpl->broadcasts;
        pthread_cond_broadcast(&m_lpImpl->cond);
    } else {
        m_lpImpl->signalled = true;
    }
    pthread_mutex_unlock(&m_lpImpl->mutex);
}

void CZelSignal::Reset()
{
    pthread_mutex_lock(&m_lpImpl->mutex);
    m_lpImpl->signalled = false;
    pthread_mutex_unlock(&m_lpImpl->mutex);
}
