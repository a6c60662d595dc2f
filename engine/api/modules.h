#ifndef ZEL_MODULES_H
#define ZEL_MODULES_H

// The engine library's process-wide state and its start-up and shut-down.
//
// ZelTTS_Init starts the library explicitly (InitModules(false, ...)) and
// counts; each ZelTTS_Uninit (UninitModules(false)) counts down, and the
// last one deletes the catalogue and the library log and closes the
// configuration guard. Functions that need a started library run an
// implicit start-up (InitModules(true, ...)), which succeeds only while an
// explicit one is in force and never counts.
//
// Once per process (per loaded copy of the library) the library's own
// path is found and fixes the configuration root beside it.
//
// g_Mutex serialises start-up, shut-down, ZelTTS_Create and the voice
// loading of ZelTTS_Open. Nothing under it waits for an instance's threads:
// the instance's callback may call the functions that take it.
// The catalogue is read without it: applications stop using voice
// functions before the last ZelTTS_Uninit. Each instance holds the
// catalogue it was opened with (EngineNew), so one still open at that
// shut-down keeps working on it until ZelTTS_Close.

#include <atomic>

#include <zeltts/ttsrecords.h>
#include "threads/zelmutex.h"

class CEnumerator;
class CLogQVTDyn;

extern CZelMutex g_Mutex;
// The library log; null while the library is not started. Changed and
// used under g_Mutex.
extern CLogQVTDyn* g_lpLog;
// The voice catalogue; null while the library is not started.
extern std::atomic<CEnumerator*> g_lpEnum;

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
class CLibraryLock {
public:
    CLibraryLock() : m_bLocked(g_Mutex.Lock() == ZEL_MUTEX_NO_ERROR) {}
    ~CLibraryLock()
    {
        if (m_bLocked)
            g_Mutex.Unlock();
    }
    CLibraryLock(const CLibraryLock&) = delete;
    CLibraryLock& operator=(const CLibraryLock&) = delete;

private:
    bool m_bLocked;
};

// Whether phoneme is a phoneme record of this build (its size word).
bool IsValidPho(const tagTTSPhoneme* phoneme);

#endif
