#ifndef ZEL_ENGINE_CONTAINER_H
#define ZEL_ENGINE_CONTAINER_H

// The instance handle behind the CEngineContainer* of the application
// interface. ZelTTS_Create allocates it with no engine and a new instance
// log; ZelTTS_Open puts an engine in it (and takes it out again when the
// open fails); only ZelTTS_Close frees it, with everything it owns.

#include <zeltts/zeltts.h>

class CEngine;
class CLogQVTDyn;

struct CEngineContainer {
    CEngine* lpEngine;   // owned; null until a successful ZelTTS_Open
    CLogQVTDyn* lpLog;   // owned; the instance log, handed to the engine
};

#endif
