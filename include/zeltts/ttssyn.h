/*
 * ttssyn.h - the interface of a synthesizer plug-in.
 *
 * A plug-in is a shared library exporting the TTSSYN_* functions below under
 * their plain names. The engine binds them by name at run time: create,
 * getLastError, init, reset, close, writeSentence and readBuffer are
 * required; createEx and setSpeedRatio are used when exported.
 *
 * Calling order: create (or createEx) once per voice, init with the full
 * name of the voice's configuration key, then per sentence an optional
 * setSpeedRatio, writeSentence, and readBuffer until it returns
 * TTSSYN_END_OF_DATA; reset when output stops; close when the voice goes.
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

/* Return codes. */
#define TTSSYN_OK                 0
#define TTSSYN_END_OF_DATA        3    /* the current sentence is finished */
#define TTSSYN_E_EXCEPTION      (-7)   /* a fatal error was caught */
#define TTSSYN_E_VOICE          (-8)   /* voice key or voice database not usable */
#define TTSSYN_E_INVALIDARG    (-10)
#define TTSSYN_E_NOTIMPL       (-21)
#define TTSSYN_E_NOAUDIO       (-22)   /* the voice database has no audio source */

TTSSYN_API TTSSYN_HANDLE TTSSYN_create(long reserved1, const char* reserved2);
TTSSYN_API TTSSYN_HANDLE TTSSYN_createEx(long reserved1, const char* reserved2, CLogQVTDyn* log);
TTSSYN_API int TTSSYN_init(TTSSYN_HANDLE h, const char* voiceKey);
TTSSYN_API int TTSSYN_getLastError(TTSSYN_HANDLE h);
TTSSYN_API int TTSSYN_reset(TTSSYN_HANDLE h);
TTSSYN_API int TTSSYN_close(TTSSYN_HANDLE h);
TTSSYN_API int TTSSYN_writeSentence(TTSSYN_HANDLE h, tagTTSSentence* sentence);
/* On entry *count is the room of buffer in samples, on return the samples
 * written; *event receives a phoneme of the written sentence when it starts
 * with this call, else null. */
TTSSYN_API int TTSSYN_readBuffer(TTSSYN_HANDLE h, short* buffer, unsigned long* count,
                                 tagTTSPhoneme** event);
TTSSYN_API int TTSSYN_getSamplingRate(TTSSYN_HANDLE h, int* rate);
TTSSYN_API int TTSSYN_attachLog(void);
/* speed: percent of normal speed (100 normal, larger faster), positive. */
TTSSYN_API int TTSSYN_setSpeedRatio(TTSSYN_HANDLE h, int speed);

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

#ifdef __cplusplus
}
#endif

#endif /* ZEL_TTSSYN_H */
