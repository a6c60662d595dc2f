#ifndef ZEL_MUTEX_H
#define ZEL_MUTEX_H

// CZelMutex: a non-recursive lock with status codes. The unnamed kind is a
// process-local mutex; the named kind is a System V semaphore keyed by the
// ZelCrc of its name, shared by every process that uses the same name.
//
// Status codes: 0 taken or released; 2 deadlock reported (Lock) or held by
// someone else (TryLock); 4 any other failure. Only 0 means the lock was
// taken, and only a lock that was taken may be released.
//
// The thread-safety analysis follows CZelMutexLock, which holds the mutex
// for a scope; code that calls Lock and Unlock itself (to handle a lock
// that failed) is not followed.

#include "strings/zelstring.h"
#include "threads/zelthreadsafety.h"

enum {
    ZEL_MUTEX_NO_ERROR = 0,
    ZEL_MUTEX_BUSY = 2,
    ZEL_MUTEX_ERROR = 4,
};

struct CzelDepMutex;

class ZEL_CAPABILITY("mutex") CZelMutex {
public:
    // The unnamed kind.
    CZelMutex();
    // A non-empty name makes the named kind; NULL or "" the unnamed one.
    explicit CZelMutex(const char* name);
    ~CZelMutex();
    CZelMutex(const CZelMutex&) = delete;
    CZelMutex& operator=(const CZelMutex&) = delete;

    // Blocks until taken.
    int Lock();
    // Never blocks.
    int TryLock();
    int Unlock();

    bool IsNamed() const { return m_bNamed; }
    const CZelString& GetName() const { return m_strName; }

private:
    bool m_bNamed;
    CzelDepMutex* m_lpImpl;
    CZelString m_strName;
};

// Holds a CZelMutex for a scope; releases it only when Lock took it.
class ZEL_SCOPED_CAPABILITY CZelMutexLock {
public:
    explicit CZelMutexLock(CZelMutex& mutex) ZEL_ACQUIRE(mutex)
        : m_mutex(mutex), m_bTaken(mutex.Lock() == ZEL_MUTEX_NO_ERROR)
    {
    }
    ~CZelMutexLock() ZEL_RELEASE()
    {
        if (m_bTaken)
            m_mutex.Unlock();
    }
    CZelMutexLock(const CZelMutexLock&) = delete;
    CZelMutexLock& operator=(const CZelMutexLock&) = delete;

private:
    CZelMutex& m_mutex;
    bool m_bTaken;
};

#endif
