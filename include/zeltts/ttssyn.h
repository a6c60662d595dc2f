/*
 * ttssyn.h - the interface of a synthesizer plug-in.
 *
 * A plug-in is a shared library exporting the TTSSYN_* functions below under
 * their plain names. The unit-selection plug-in (unitsynth) exports these
 * and nothing else: its voice registry and its other classes stay inside
 * it, out of a program's reach. The engine binds them by name at run time:
 * create, getLastError, init, reset, close, writeSentence and readBuffer
 * are required (a plug-in lacking one is refused); createEx, setSpeedRatio
 * and getCarriedSamples are used when exported; getLastError,
 * getSamplingRate and attachLog are never called by the engine.
 *
 * Calling order: create (or createEx) once per voice an engine instance
 * loads, init with the full name of the voice's configuration key, then
 * per sentence an optional setSpeedRatio, writeSentence, and readBuffer
 * until it returns TTSSYN_END_OF_DATA (or fails); reset when the output
 * stops, after which the next sentence starts again with writeSentence;
 * close when the voice goes. close also follows a create whose init
 * failed.
 *
 * Threads. Each voice of each engine instance has its own handle, and the
 * engine makes one call at a time on a handle:
 *   - create, createEx and init run where the voice is loaded: on the
 *     thread of ZelTTS_Open (opens of all instances take turns), or, for a
 *     voice a text asks for, on the thread that synthesizes that text;
 *   - setSpeedRatio, writeSentence and readBuffer run on the thread that
 *     synthesizes: the instance's engine thread while it speaks or writes
 *     a file, the application's thread during pull reading (ZelTTS_ReadBuffer,
 *     PrivZelTTS_ReadEx);
 *   - reset runs on the engine thread, or on the application's thread
 *     (ZelTTS_Reset, ZelTTS_Close) of an instance without threads;
 *   - close runs on the thread of ZelTTS_Close (or of a new ZelTTS_Open on
 *     the handle) once the instance's threads have ended, or where a failed
 *     load is given up.
 * Handles of different voices and instances are used on different threads
 * at once, any function with any other (one instance's init while
 * another's readBuffer runs): what the plug-in shares between handles
 * (voice data loaded once for several voices, say) it guards itself.
 */
#ifndef ZEL_TTSSYN_H
#define ZEL_TTSSYN_H

#include "ttsrecords.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TTSSYN_API __attribute__((visibility("default")))
#else
#define TTSSYN_API
#endif

/* One synthesizer driver bound to one voice; opaque to the engine. */
typedef void* TTSSYN_HANDLE;

/* The host's log object, handed to createEx (opaque to C callers). */
typedef struct CLogQVTDyn CLogQVTDyn;

/* Return codes. The engine acts only on 0, TTSSYN_END_OF_DATA and "below
 * 0"; the negative codes below are the unit-selection plug-in's. */
#define TTSSYN_OK                 0
#define TTSSYN_END_OF_DATA        3    /* the current sentence is finished */
#define TTSSYN_E_EXCEPTION      (-7)   /* a fatal error was caught */
#define TTSSYN_E_VOICE          (-8)   /* voice key or voice database not usable */
#define TTSSYN_E_INVALIDARG    (-10)
#define TTSSYN_E_NOTIMPL       (-21)
#define TTSSYN_E_NOAUDIO       (-22)   /* the voice database has no audio source */

/* A new driver. The reserved arguments are 0 and null. A null handle is a
 * failure: the voice is not loaded. */
TTSSYN_API TTSSYN_HANDLE TTSSYN_create(long reserved1, const char* reserved2);
/* As TTSSYN_create, with the voice's log object (the engine's, opaque to C
 * callers), which stays valid until TTSSYN_close of this handle returns. */
TTSSYN_API TTSSYN_HANDLE TTSSYN_createEx(long reserved1, const char* reserved2, CLogQVTDyn* log);
/* Binds the driver to a voice: voiceKey is the full name of the voice's key
 * in the configuration (for an alias voice, the key of the voice it stands
 * for). 0 on success; any other code fails the voice load, and the code
 * is kept as the voice's error. */
TTSSYN_API int TTSSYN_init(TTSSYN_HANDLE h, const char* voiceKey);
/* The driver's last error code. Required, never called. */
TTSSYN_API int TTSSYN_getLastError(TTSSYN_HANDLE h);
/* Drops the current sentence and whatever the driver holds of it; the
 * handle is ready for the next writeSentence. The result is not acted on. */
TTSSYN_API int TTSSYN_reset(TTSSYN_HANDLE h);
/* Releases the driver; the handle is not used again. The result is not
 * acted on. */
TTSSYN_API int TTSSYN_close(TTSSYN_HANDLE h);
/* Starts the sentence (never null): the driver may rewrite its phonemes'
 * durations and rates in place. The record stays valid and otherwise
 * unchanged until the readBuffer that returns TTSSYN_END_OF_DATA, the next
 * writeSentence, reset or close; the driver may keep pointers into it
 * until then. The result is not acted on: a driver that cannot take the
 * sentence says so from readBuffer.
 * The unit-selection plug-in answers TTSSYN_E_EXCEPTION for a sentence
 * holding a phoneme its voice does not know (or one without a name),
 * instead of going on with the others: the durations stay as they were,
 * its fatal-error report ("Unknown phoneme: NAME") is appended to "qx.log"
 * in the working directory, and its readBuffer gives the sentence's
 * phonemes as silence, each for its duration. */
TTSSYN_API int TTSSYN_writeSentence(TTSSYN_HANDLE h, tagTTSSentence* sentence);
/* Reads the current sentence's samples (16-bit, at the voice's rate). On
 * entry *count is the room of buffer in samples (1 to 4096), on return the
 * samples written (never more). *event (event is never null) receives a
 * pointer into the sentence's own phoneme array when a phoneme starts at
 * the end of the samples written, else null: the engine places the
 * phoneme's event after those samples and reads its tags and rate there.
 * So the first read after writeSentence gives no samples and the first
 * phoneme. Returns 0 (call again; a positive code other than
 * TTSSYN_END_OF_DATA is taken as 0), TTSSYN_END_OF_DATA once the sentence
 * is finished (samples written with it are kept), or a code below 0: the
 * engine then gives up the output (speaking, writing) or hands the code to
 * the application (pull reading). */
TTSSYN_API int TTSSYN_readBuffer(TTSSYN_HANDLE h, short* buffer, unsigned long* count,
                                 tagTTSPhoneme** event);
/* Stores the driver's sampling rate in *rate: 0, or a code below 0. Not
 * called by the engine (the rate is the voice's configured one). */
TTSSYN_API int TTSSYN_getSamplingRate(TTSSYN_HANDLE h, int* rate);
/* Not called by the engine; the unit-selection plug-in answers
 * TTSSYN_E_NOTIMPL. */
TTSSYN_API int TTSSYN_attachLog(void);
/* speed: percent of normal speed (100 normal, larger faster), always
 * positive: the speed the instance asks for (its setting, or a text's).
 * Called just before a writeSentence, only when the speed is new or must
 * be given again (a text's start, after the phonemes of the text before
 * changed the rate); it holds for the following sentences. The result is
 * not acted on. */
TTSSYN_API int TTSSYN_setSpeedRatio(TTSSYN_HANDLE h, int speed);
/* Stores in *count the samples that the driver made for earlier sentences
 * (a time-scaling stage works ahead of the reads) and still holds: the
 * reads of the sentence written last hand them out first, before any of
 * its own, and its phonemes are counted from the first of them. The
 * engine asks right after writeSentence and places the sentence's events
 * *count samples later than the reads hand them out, where the
 * sentence's own samples are heard. 0, or a code below 0. A driver that
 * holds nothing over need not export it. */
TTSSYN_API int TTSSYN_getCarriedSamples(TTSSYN_HANDLE h, unsigned long* count);

/* Pointer types for binding the functions by name. */
typedef TTSSYN_HANDLE (*PFN_TTSSYN_create)(long, const char*);
typedef TTSSYN_HANDLE (*PFN_TTSSYN_createEx)(long, const char*, CLogQVTDyn*);
typedef int (*PFN_TTSSYN_init)(TTSSYN_HANDLE, const char*);
typedef int (*PFN_TTSSYN_getLastError)(TTSSYN_HANDLE);
typedef int (*PFN_TTSSYN_reset)(TTSSYN_HANDLE);
typedef int (*PFN_TTSSYN_close)(TTSSYN_HANDLE);
typedef int (*PFN_TTSSYN_writeSentence)(TTSSYN_HANDLE, tagTTSSentence*);
typedef int (*PFN_TTSSYN_readBuffer)(TTSSYN_HANDLE, short*, unsigned long*, tagTTSPhoneme**);
typedef int (*PFN_TTSSYN_getSamplingRate)(TTSSYN_HANDLE, int*);
typedef int (*PFN_TTSSYN_attachLog)(void);
typedef int (*PFN_TTSSYN_setSpeedRatio)(TTSSYN_HANDLE, int);
typedef int (*PFN_TTSSYN_getCarriedSamples)(TTSSYN_HANDLE, unsigned long*);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_TTSSYN_H */
