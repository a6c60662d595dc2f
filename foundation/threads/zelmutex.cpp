/*
 * Both kinds of CZelMutex rest on one CzelDepMutex: a pthread mutex for the unnamed kind and a
 * one-value System V semaphore for the named kind, whose key is the ZelCrc of the name. The named
 * constructor first builds the unnamed part, then opens or creates the semaphore. Lock, TryLock
 * and Unlock choose their path by m_bNamed and map each library result onto the three status
 * codes. Only the process that created the semaphore removes it when its mutex is destroyed.
 */
#include "threads/zelmutex.h"

#include <cerrno>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "strings/zelhash.h"
#include "logging/zeltrace.h"

// semid stays -1 until a semaphore is opened; created marks that this object made it, and initial
// is the value the creator gives it, so one holder at a time.
struct CzelDepMutex {
    pthread_mutex_t mutex;
    int semid = -1;
    bool ok = false;
    bool named = false;
    bool created = false;
    CZelString name;
    int key = 0;
    int initial = 1;
};

namespace {

// Applies one operation to the single semaphore of the set; an interrupted
// wait is taken up again (semop is never restarted by the kernel).
int SemOp(int semid, short delta, short flags)
{
    sembuf op;
    op.sem_num = 0;
    op.sem_op = delta;
    // SEM_UNDO: a process that dies holding the lock gives it back.
    op.sem_flg = static_cast<short>(flags | SEM_UNDO);
    int rc;
    do {
        rc = semop(semid, &op, 1);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return ZEL_MUTEX_NO_ERROR;
    // Only a call with IPC_NOWAIT (TryLock) fails with EAGAIN, when the semaphore is at 0; that is
    // reported as busy.
    if (errno == EAGAIN)
        return ZEL_MUTEX_BUSY;
    ZelOnTraceDummy("CZelMutex: semop(%d, %d) failed (%d)", semid, delta, errno);
    return ZEL_MUTEX_ERROR;
}

void OpenSemaphore(CzelDepMutex& impl)
{
    impl.key = static_cast<int>(ZelCrc(impl.name));
    // IPC_EXCL makes creation fail when the key already exists, so only the first opener sets the
    // initial value.
    impl.semid = semget(impl.key, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (impl.semid >= 0) {
        impl.created = true;
        if (semctl(impl.semid, 0, SETVAL, impl.initial) != 0)
            ZelOnTraceDummy("CZelMutex: SETVAL on \"%s\" failed (%d)", impl.name.c_str(), errno);
        return;
    }
    if (errno == EEXIST)
        impl.semid = semget(impl.key, 1, IPC_CREAT | 0666);
    if (impl.semid < 0)
        ZelOnTraceDummy("CZelMutex: no semaphore for \"%s\" (%d)", impl.name.c_str(), errno);
}

} // namespace

CZelMutex::CZelMutex() : m_bNamed(false), m_lpImpl(new CzelDepMutex)
{
    int rc = pthread_mutex_init(&m_lpImpl->mutex, nullptr);
    m_lpImpl->ok = rc == 0;
    if (rc != 0)
        ZelOnTraceDummy("CZelMutex: pthread_mutex_init failed (%d)", rc);
}

CZelMutex::CZelMutex(const char* name) : CZelMutex()
{
    if (!name)
        return;
    m_strName = name;
    if (!*name)
        return;
    m_bNamed = true;
    m_lpImpl->named = true;
    m_lpImpl->name = m_strName;
    OpenSemaphore(*m_lpImpl);
}

CZelMutex::~CZelMutex()
{
    if (m_lpImpl->named && m_lpImpl->created)
        semctl(m_lpImpl->semid, 0, IPC_RMID);
    if (m_lpImpl->ok)
        pthread_mutex_destroy(&m_lpImpl->mutex);
    delete m_lpImpl;
}

int CZelMutex::Lock()
{
    // Subtracting 1 blocks while the value is 0, that is while someone holds the lock.
    if (m_bNamed)
        return SemOp(m_lpImpl->semid, -1, 0);
    int rc = pthread_mutex_lock(&m_lpImpl->mutex);
    if (rc == 0)
        return ZEL_MUTEX_NO_ERROR;
    ZelOnTraceDummy("CZelMutex::Lock failed (%d)", rc);
    // The default mutex reports EDEADLK when its own holder locks it again; that maps to busy.
    return rc == EDEADLK ? ZEL_MUTEX_BUSY : ZEL_MUTEX_ERROR;
}

int CZelMutex::TryLock()
{
    if (m_bNamed)
        return SemOp(m_lpImpl->semid, -1, IPC_NOWAIT);
    int rc = pthread_mutex_trylock(&m_lpImpl->mutex);
    if (rc == 0)
        return ZEL_MUTEX_NO_ERROR;
    if (rc == EBUSY)
        return ZEL_MUTEX_BUSY;
    ZelOnTraceDummy("CZelMutex::TryLock failed (%d)", rc);
    return ZEL_MUTEX_ERROR;
}

int CZelMutex::Unlock()
{
    if (m_bNamed)
        return SemOp(m_lpImpl->semid, 1, 0);
    int rc = pthread_mutex_unlock(&m_lpImpl->mutex);
    if (rc == 0)
        return ZEL_MUTEX_NO_ERROR;
    ZelOnTraceDummy("CZelMutex::Unlock failed (%d)", rc);
    return ZEL_MUTEX_ERROR;
}
