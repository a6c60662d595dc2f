#ifndef UNITSYNTH_QXLIST_H
#define UNITSYNTH_QXLIST_H

#include "base/plugin_result.h"
#include "voice/qxdata.h"
#include "strings/zellist.h"
#include "threads/zelmutex.h"

class CLogQVTDyn;

// The loaded voice databases of the process, shared by configuration key
// name (without regard to case) and counted by reference. One mutex
// serialises every load and release, so an entry is never found half
// loaded. Destroying the list frees its nodes, not the entries.
class CQXList {
public:
    CQXList() = default;
    CQXList(const CQXList&) = delete;
    CQXList& operator=(const CQXList&) = delete;

    // The entry for keyName with one more reference, loading it on first
    // use; null when it cannot be loaded (log, when given, says why).
    CQXData* CreateBase(const char* keyName, CLogQVTDyn* log = nullptr);
    // The remaining count, 0 when the entry was destroyed, PLUGIN_E_FAILED
    // for an entry that is not in the list or a failure.
    int ReleaseBase(CQXData* entry);
    // The caller holds the lock.
    CQXData* FindBase(const char* keyName);
    int GetCount();

private:
    CZelMutex m_Mutex;
    CZelListPointer m_List;
};

// The registry of the plug-in.
extern CQXList g_QXList;

#endif
