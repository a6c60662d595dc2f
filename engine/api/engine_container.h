#ifndef ZEL_ENGINE_CONTAINER_H
#define ZEL_ENGINE_CONTAINER_H

// The instance handle behind the CEngineContainer* of the application
// interface. ZelTTS_Create allocates it with no engine, a new instance log
// and a reference on the started library; ZelTTS_Open takes the old engine
// out (and deletes it) and puts in a new one once it is initialised; only
// ZelTTS_Close frees the handle, with everything it owns.
//
// The engine changes without the library's lock, while the instance's
// callback may call into the handle: it is swapped atomically, so a
// reader sees the old engine (alive until its threads are joined), none,
// or the new one fully initialised.

#include <atomic>

#include "api/modules.h"
#include <zeltts/zeltts.h>

class CEngine;
class CLogQVTDyn;

struct CEngineContainer {
    std::atomic<CEngine*> lpEngine;  // owned; null until a successful ZelTTS_Open
    CLogQVTDyn* lpLog;               // owned; the instance log, handed to the engine
    LibraryPtr library;              // the library the handle was created with
};

#endif
