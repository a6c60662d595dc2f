#ifndef ZEL_AUDIO_OUT_BACKEND_H
#define ZEL_AUDIO_OUT_BACKEND_H

// COutBackend: what the sound-card destination needs of an audio library:
// one output stream of mono 16-bit samples on an output device, fed by a
// callback on the library's own thread. The product uses PortAudio
// (CPortAudioBackend); the unit tests drive the callback themselves.
//
// Start, stop, abort and close may block on the device (a hung sound
// server, a pipe nobody reads): the sound card makes them on a thread of
// its own (out_device_thread.h). A stream is used by one thread at a time.

// Fills out with frames samples. Returns OUTSTREAM_CONTINUE, or
// OUTSTREAM_COMPLETE to end the stream once the buffers handed over have
// played (the stream must then be stopped before it is started again).
typedef int (*OutStreamCallback)(void* user, short* out, unsigned long frames);
// Told once the stream has become inactive, whatever ended it: the
// callback's OUTSTREAM_COMPLETE, a stop, an abort, or a device that failed
// (a write error). Called on whichever thread noticed: the audio thread,
// or the one that stopped the stream.
typedef void (*OutStreamFinished)(void* user);

enum {
    OUTSTREAM_CONTINUE = 0,
    OUTSTREAM_COMPLETE = 1,
};

// Results of the stream operations.
enum {
    OUTBACKEND_OK = 0,
    OUTBACKEND_NO_DEVICE = -1,  // no output device of that number
    OUTBACKEND_ERROR = -2,
};

#include <cstdint>

class COutBackend {
public:
    // Output devices are numbered in the order of the audio library's
    // device scan, from 0 (out_sound_library.h); this number names the
    // default output device.
    static constexpr uint32_t DEFAULT_DEVICE = 0xFFFFFFFFu;

    virtual ~COutBackend() = default;

    // Once per destination, before anything else; Terminate only after a
    // successful Initialize.
    virtual int Initialize() = 0;
    virtual void Terminate() = 0;

    // A stream on the output device of that number; OUTBACKEND_NO_DEVICE
    // when there is none.
    virtual int OpenStream(uint32_t device, unsigned long sampleRate, unsigned long framesPerBuffer, OutStreamCallback callback,
                           OutStreamFinished finished, void* user, void** stream) = 0;
    virtual int CloseStream(void* stream) = 0;
    virtual int StartStream(void* stream) = 0;
    // Lets the buffers already handed over play, then returns with the
    // callback no longer running. A stream that is stopped already (never
    // started, aborted, stopped) is no error.
    virtual int StopStream(void* stream) = 0;
    // Stops at once; the callback is no longer running when it returns.
    virtual int AbortStream(void* stream) = 0;
    // True while the callback may still be called.
    virtual bool IsStreamActive(void* stream) = 0;

    // Text of the last failure, for the log.
    virtual const char* GetLastErrorText() = 0;
};

#endif
