#ifndef ZEL_AUDIO_OUT_SOUND_LIBRARY_H
#define ZEL_AUDIO_OUT_SOUND_LIBRARY_H

// CSoundLibrary: the process's sound library (PortAudio), a process-wide
// registry. PortAudio is initialised at the first sound-card output (or
// the first device number checked) and kept while this library is loaded:
// its initialisation scans every host API and device, which takes
// milliseconds, and tens of them without a sound card.
//
// Output devices are numbered in the order of that scan, from 0: the
// devices that can play (PortAudio's devices with output channels).
// DEFAULT_DEVICE names the default output device. The scan is made again
// only where a device is missing (each sound card at most once, so that
// a card plugged in later is found) and only while no stream is open in
// the process: a rescan ends every stream.
//
// Holds: each sound card holds the library while it lives (Hold,
// Release); the library's unload (a static object of this file) lets go
// of its own. PortAudio is terminated only once this library unloads and
// the last card has let go: a card given up while its device stalled lets
// go from its device thread once its stream is closed, so no stream
// outlives the library it came from.
//
// The sound libraries' messages (ALSA's error handler, JACK's error and
// info functions) are process-wide: they are taken at the first
// initialisation where each still has the library's own default (no
// application set one), written to this registry's log ("ZelTTSSound",
// which the library's log module shows when the log is asked for, else
// dropped), and given back at the unload.
//
// Lock: one process-wide lock guards PortAudio's process-wide calls
// (initialise, terminate, open and close a stream, the device list) and
// the registry's counts; it is a leaf apart from those calls, and no
// callback of a stream runs under it.

#include <cstdint>

#include "threads/zellock.h"

class CSoundLibrary {
public:
    static constexpr uint32_t DEFAULT_DEVICE = 0xFFFFFFFFu;

    // Holds the library for a sound card, initialising it when it is not.
    // True once it is initialised; else false with the reason in *error.
    static bool Hold(const char** error);
    // Lets go of a successful Hold.
    static void Release();

    // Whether number names an output device of the scan; DEFAULT_DEVICE
    // always does (whether a default device exists shows when a stream
    // opens). Initialises the library (not held) when it is not.
    static bool IsOutputDevice(uint32_t number);

    // Under Lock(): PortAudio's device index for number, or -1 (paNoDevice)
    // when the scan has no such device.
    static int DeviceIndexLocked(uint32_t number);
    // Under Lock(): scans again when no stream is open; true when it did.
    static bool RescanLocked();
    // Under Lock(): a stream opened or closed.
    static void StreamOpenedLocked();
    static void StreamClosedLocked();
    static CZelLock& Lock();

    // Internal, for tests: scans again (as RescanLocked), so that a
    // process can switch ALSA configurations; false while a stream is open.
    static bool Rescan();
    // Internal, for tests: the scans made in the process, and whether
    // PortAudio is initialised now.
    static int GetScanCount();
    static bool IsInitialized();
    // Called when the library unloads; internal, for tests.
    static void Unload();
};

#endif
