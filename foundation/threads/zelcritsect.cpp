/*
 * Wraps a default pthread mutex; Enter and Leave pass the library's lock and unlock results
 * straight back.
 */
#include "threads/zelcritsect.h"

#include "logging/zeltrace.h"

CZelCriticalSection::CZelCriticalSection()
{
    int rc = pthread_mutex_init(&m_mutex, nullptr);
    // A failed init is only traced and is not reported to the caller.
    if (rc != 0)
        ZelOnTraceDummy("CZelCriticalSection: pthread_mutex_init failed (%d)", rc);
}

CZelCriticalSection::~CZelCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

int CZelCriticalSection::Enter()
{
    return pthread_mutex_lock(&m_mutex);
}

int CZelCriticalSection::Leave()
{
    return pthread_mutex_unlock(&m_mutex);
}
