#ifndef ZEL_CRITSECT_H
#define ZEL_CRITSECT_H

// CZelCriticalSection: a plain, non-recursive process-local lock. The thread
// class guards its state word with one.

#include <pthread.h>

class CZelCriticalSection {
public:
    CZelCriticalSection();
    ~CZelCriticalSection();
    CZelCriticalSection(const CZelCriticalSection&) = delete;
    CZelCriticalSection& operator=(const CZelCriticalSection&) = delete;

    // The thread library's result (0 on success).
    int Enter();
    int Leave();

private:
    pthread_mutex_t m_mutex;
};

#endif
