/*
 * Keeps the process-wide registry of voice entries, so that every driver naming the same key
 * shares one loaded CQXData. CreateBase and ReleaseBase do their lookups, count changes, loads and
 * deletions under the registry mutex, through RegistryLock. FindBase relies on its caller holding
 * that lock.
 */
#include "voice/qxlist.h"

#include <memory>

#include "platform/zelcompat.h"
#include "logging/zellog.h"

CQXList g_QXList;

namespace {

// Holds the registry's mutex when it could be taken; the registry goes on
// without it otherwise.
class RegistryLock {
public:
    // Whether the mutex was taken is noted, so the destructor unlocks only what it took.
    explicit RegistryLock(CZelMutex& mutex) : m_Mutex(mutex), m_bTaken(mutex.Lock() == ZEL_MUTEX_NO_ERROR) {}
    ~RegistryLock()
    {
        if (m_bTaken)
            m_Mutex.Unlock();
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    CZelMutex& m_Mutex;
    bool m_bTaken;
};

} // namespace

CQXData* CQXList::FindBase(const char* keyName)
{
    if (!keyName)
        return nullptr;
    for (list_item* position = m_List.GetHeadPosition(); position;) {
        CQXData* entry = static_cast<CQXData*>(m_List.GetNext(position));
        if (stricmp(entry->GetKeyName(), keyName) == 0)
            return entry;
    }
    return nullptr;
}

CQXData* CQXList::CreateBase(const char* keyName, CLogQVTDyn* log)
{
    RegistryLock lock(m_Mutex);
    try {
        // The count grows under the lock, so a concurrent ReleaseBase cannot delete the entry
        // between the find and the increment.
        if (CQXData* entry = FindBase(keyName)) {
            ++entry->m_nRef;
            return entry;
        }
        std::unique_ptr<CQXData> entry(new CQXData);
        // A failed load is never added to the list, and the unique_ptr deletes it, so no caller
        // finds a half-loaded entry.
        if (entry->Init(keyName, log) != 0)
            return nullptr;
        m_List.AddTail(entry.get());
        return entry.release();
    } catch (const std::exception& e) {
        // A fatal data error while loading: the half-built entry goes.
        if (log)
            log->Exception(1, "CreateBase %s: %s", keyName ? keyName : "(null)", e.what());
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

int CQXList::ReleaseBase(CQXData* entry)
{
    RegistryLock lock(m_Mutex);
    try {
        // The pointer is looked up in the list, so one already deleted or never registered gives
        // PLUGIN_E_FAILED rather than a count.
        list_item* position = entry ? m_List.Find(entry) : nullptr;
        if (!position)
            return PLUGIN_E_FAILED;
        if (--entry->m_nRef != 0)
            return entry->m_nRef;
        m_List.RemoveAt(position);
        delete entry;
        return 0;
    } catch (...) {
        return PLUGIN_E_FAILED;
    }
}

int CQXList::GetCount()
{
    RegistryLock lock(m_Mutex);
    return m_List.GetCount();
}
