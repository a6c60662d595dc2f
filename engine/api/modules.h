#ifndef ZEL_MODULES_H
#define ZEL_MODULES_H

// The engine library's process-wide state and its start-up and shut-down.
//
// ZelTTS_Init starts the library explicitly (InitModules(false, ...)) and
// counts; each ZelTTS_Uninit (UninitModules(false)) counts down, and the
// last one lets go of the library's state (CLibrary: the voice catalogue
// and the library log) and closes the configuration guard. Functions that
// need a started library run an implicit start-up (InitModules(true,
// ...)), which succeeds only while an explicit one is in force and never
// counts.
//
// Once per process (per loaded copy of the library) the library's own
// path is found and fixes the configuration root beside it.
//
// g_Mutex serialises start-up, shut-down, ZelTTS_Create, the voice
// loading of ZelTTS_Open and the use of a library log. Nothing under it
// waits for an instance's threads: the instance's callback may call the
// functions that take it.
//
// Each handle holds the CLibrary that was started when it was created
// (ZelTTS_Create), and every function that takes a handle works on that
// one: a handle still open at the last ZelTTS_Uninit keeps its catalogue
// and log until ZelTTS_Close. The functions without a handle take the
// started library (GetLibrary) and hold it for the call.

#include <memory>

#include "threads/zelmutex.h"

class CEnumerator;
class CLogQVTDyn;

class CLibrary {
public:
    // A new catalogue and library log.
    CLibrary();
    // Lets go of the catalogue (which instances may hold longer) and
    // deletes the log.
    ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    CEnumerator* Catalogue() const { return m_lpCatalogue; }
    // Used under g_Mutex.
    CLogQVTDyn* Log() const { return m_lpLog; }

private:
    CEnumerator* m_lpCatalogue;
    CLogQVTDyn* m_lpLog;
};

using LibraryPtr = std::shared_ptr<CLibrary>;

extern CZelMutex g_Mutex;

// The started library; null while the library is not started.
LibraryPtr GetLibrary();

// Start-up; the second argument is not used. False when an implicit
// start-up finds the library not started, or start-up failed.
bool InitModules(bool implicit, bool reserved);
// Shut-down; true when the library was torn down. An explicit shut-down
// without a start-up in force is refused and changes nothing.
bool UninitModules(bool implicit);

// Finds the library's own file and fixes the configuration keys beside
// it, once per process; start-up does it first.
void LoadPaths();

// The number of explicit start-ups in force.
unsigned long GetNumInit();
// The engine library's file, as found at the first start-up; empty before.
const char* GetLibraryFileName();

// Holds g_Mutex for a scope; releases it only when Lock took it.
class ZEL_SCOPED_CAPABILITY CLibraryLock {
public:
    CLibraryLock() ZEL_ACQUIRE(g_Mutex) : m_lock(g_Mutex) {}
    ~CLibraryLock() ZEL_RELEASE() {}
    CLibraryLock(const CLibraryLock&) = delete;
    CLibraryLock& operator=(const CLibraryLock&) = delete;

private:
    CZelMutexLock m_lock;
};

#endif
