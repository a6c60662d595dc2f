// The plug-in's exported interface: thin shells over CVarnek that check
// their arguments and let no exception through.

#include <zeltts/ttssyn.h>

#include "voice/varnek.h"
#include "logging/zellog.h"

namespace {

// The handle is the CVarnek pointer that a create function returned; the callers below check it
// only for null.
CVarnek* driver(TTSSYN_HANDLE h)
{
    return static_cast<CVarnek*>(h);
}

} // namespace

extern "C" {

// Both create functions ignore their first two arguments. Any exception from allocation or the
// constructor becomes a null handle, so none crosses the C boundary.
TTSSYN_HANDLE TTSSYN_create(long, const char*)
{
    try {
        return new CVarnek(nullptr);
    } catch (...) {
        return nullptr;
    }
}

// Same as TTSSYN_create, except that the driver gets log.
TTSSYN_HANDLE TTSSYN_createEx(long, const char*, CLogQVTDyn* log)
{
    try {
        return new CVarnek(log);
    } catch (...) {
        return nullptr;
    }
}

int TTSSYN_init(TTSSYN_HANDLE h, const char* voiceKey)
{
    if (!h)
        return TTSSYN_E_INVALIDARG;
    try {
        return driver(h)->Init(voiceKey);
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

// Calls the driver without a try block; a null handle answers TTSSYN_E_INVALIDARG.
int TTSSYN_getLastError(TTSSYN_HANDLE h)
{
    return h ? driver(h)->GetLastError() : TTSSYN_E_INVALIDARG;
}

int TTSSYN_reset(TTSSYN_HANDLE h)
{
    if (!h)
        return TTSSYN_E_INVALIDARG;
    try {
        return driver(h)->Reset();
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

// After TTSSYN_OK the handle is freed and must not be passed again; an exception from the
// destructor answers TTSSYN_E_EXCEPTION.
int TTSSYN_close(TTSSYN_HANDLE h)
{
    if (!h)
        return TTSSYN_E_INVALIDARG;
    try {
        delete driver(h);
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
    return TTSSYN_OK;
}

int TTSSYN_writeSentence(TTSSYN_HANDLE h, tagTTSSentence* sentence)
{
    if (!h || !sentence)
        return TTSSYN_E_INVALIDARG;
    try {
        return driver(h)->WriteSentence(sentence);
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

// Only count and event are checked for null here; buffer goes to the driver as given.
int TTSSYN_readBuffer(TTSSYN_HANDLE h, short* buffer, unsigned long* count, tagTTSPhoneme** event)
{
    if (!h || !count || !event)
        return TTSSYN_E_INVALIDARG;
    try {
        return driver(h)->ReadBuffer(buffer, count, event);
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

int TTSSYN_getSamplingRate(TTSSYN_HANDLE h, int* rate)
{
    if (!h || !rate)
        return TTSSYN_E_INVALIDARG;
    try {
        return driver(h)->GetSamplingRate(rate);
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

int TTSSYN_attachLog(void)
{
    return TTSSYN_E_NOTIMPL;
}

int TTSSYN_setSpeedRatio(TTSSYN_HANDLE h, int speed)
{
    if (!h)
        return TTSSYN_E_INVALIDARG;
    try {
        return driver(h)->SetSpeed(speed);
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

// Answers 0 itself on success; the count is written only when GetCarried returns normally.
int TTSSYN_getCarriedSamples(TTSSYN_HANDLE h, unsigned long* count)
{
    if (!h || !count)
        return TTSSYN_E_INVALIDARG;
    try {
        *count = driver(h)->GetCarried();
        return 0;
    } catch (...) {
        return TTSSYN_E_EXCEPTION;
    }
}

} // extern "C"
