#ifndef ZEL_AUDIO_OUT_RESULT_H
#define ZEL_AUDIO_OUT_RESULT_H

// Results of the output destinations' operations. An error has the value
// of the library's E_ZELTTS_* code of the same meaning, since the engine
// hands it on to its caller as it is; OUT_E_WRITE, OUT_E_NOMEMORY and
// OUT_E_STALLED have no such code and stay between the destination and the
// engine.
enum OutResult : int {
    OUT_OK = 0,
    OUT_E_NOMEMORY = -1,     // an event record or the ring's storage was not allocated
    OUT_E_WRITE = -5,        // a write in a state that takes none, or of too many bytes
    OUT_E_BUSY = -6,         // E_ZELTTS_BUSY: not now (a file open, no stream to be had)
    OUT_E_FAILED = -7,       // E_ZELTTS_FAILED
    OUT_E_INVALIDARG = -10,  // E_ZELTTS_INVALIDARG
    OUT_E_FILE = -15,        // E_ZELTTS_FILEERROR: the file cannot be created
    OUT_E_NOTIMPL = -21,     // E_ZELTTS_NOTIMPLEMENTED
    // The device did not answer before a stop of the instance gave up on it
    // (out_give_up.h): the destination is unusable and must be disposed of.
    OUT_E_STALLED = -30,
};

// GetVolume of a destination that has no volume of its own.
const int OUT_NO_VOLUME = -1;

#endif
