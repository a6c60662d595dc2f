#ifndef ZEL_LOG_H
#define ZEL_LOG_H

// CLogQVTDyn: the binding of the maker's logging library, loaded at run
// time from "/usr/lib/qlog.so" and bound by function name. One object is
// one log handle of that library: a named log, a slave writing into
// another log, or no handle at all. When the library (or one of its entry
// points) is missing, the operations that need it do nothing.
//
// Layout: exactly one pointer (the library's handle), no virtual
// functions, no base class. The engine hands its object to the synthesizer
// plug-in through TTSSYN_createEx, and the plug-in reads it with its own
// build of this class, so the two builds must agree on this layout; the
// static_asserts below keep it so.
//
// Without that library nothing is logged, unless the log is asked for:
// then the project's own log module (libzeltts_log.so, beside the shared
// object holding this binding) is loaded in its place. It is asked for by
// the environment variable ZELTTS_LOG (a target: "stderr" or a file; or
// the path of a log module to load instead), else by the library's ini
// file (SetModuleChoice); ZELTTS_LOG_LEVEL sets its level. A binding that
// is not asked for (the plug-in's, when the choice came from the ini
// file) takes the module that another binding of the process loaded.
//
// Loading, unloading and the count of live objects are guarded by one
// process-wide lock: the library is loaded by the first object, unloaded
// with the last, and never while an object may still call it. Record
// operations take no lock; the library accepts calls from any thread.

#include <cstdarg>
#include <type_traits>

#include "platform/zelexport.h"
#include "strings/zelstring.h"

// The logging library's entry points. Handles are the library's own opaque
// pointers; levels are unsigned long.
extern "C" {
typedef void (*LPQVTINITLOGLIBRARY)(void);
typedef void (*LPQVTUNINITLOGLIBRARY)(void);
typedef void* (*LPLOGCREATE)(const char* name);  // looked up, never called
typedef void* (*LPLOGCREATEEX)(const char* name);
typedef void* (*LPLOGCREATESLAVE)(void* master);
typedef void* (*LPLOGCREATEFROMSTRUCT)(const void* settings);
typedef void (*LPLOGDELETE)(void* log);
typedef void (*LPLOGSETUSERDATA)(void* log, const char* text);
typedef unsigned int (*LPLOGGETLEVEL)(void* log);
typedef void (*LPLOGLEVEL)(void* log, unsigned long level);
typedef void (*LPLOGTEXT)(void* log, unsigned long level, const char* text);
typedef void (*LPLOGFORMAT)(void* log, unsigned long level, const char* format, ...);
typedef void (*LPLOGFORMATARG)(void* log, unsigned long level, const char* format, va_list args);
typedef void (*LPLOGSTARTTIMER)(void* log, unsigned long level, unsigned long id);
typedef void (*LPLOGSTOPTIMER)(void* log, unsigned long level, unsigned long id, const char* format, ...);
typedef void (*LPLOGSTOPTIMERARG)(void* log, unsigned long level, unsigned long id, const char* format,
                                  va_list args);
typedef void (*LPLOGGETTIMERINFO)(void* log, unsigned long id, void* info);

// Bound when the library is loaded, null while it is not or when it lacks
// the function. Written only under the binding's lock while no log object
// holds a handle.
ZEL_EXPORT extern LPLOGCREATE lpLogCreate;
ZEL_EXPORT extern LPLOGCREATEEX lpLogCreateEx;
ZEL_EXPORT extern LPLOGCREATESLAVE lpLogCreateSlave;
ZEL_EXPORT extern LPLOGDELETE lpLogDelete;
ZEL_EXPORT extern LPLOGSETUSERDATA lpLogSetUserData;
ZEL_EXPORT extern LPLOGGETLEVEL lpLogGetLevel;
ZEL_EXPORT extern LPLOGLEVEL lpLogOs;
ZEL_EXPORT extern LPLOGLEVEL lpLogCpu;
ZEL_EXPORT extern LPLOGLEVEL lpLogProcess;
ZEL_EXPORT extern LPLOGTEXT lpLogFileInfo;
ZEL_EXPORT extern LPLOGTEXT lpLogEnterFunction;
ZEL_EXPORT extern LPLOGTEXT lpLogLeaveFunction;
ZEL_EXPORT extern LPLOGTEXT lpLogPrintRaw;
ZEL_EXPORT extern LPLOGFORMATARG lpLogPrintArg;
ZEL_EXPORT extern LPLOGFORMATARG lpLogEventArg;
ZEL_EXPORT extern LPLOGFORMATARG lpLogExceptionArg;
ZEL_EXPORT extern LPLOGFORMATARG lpLogInfoArg;
ZEL_EXPORT extern LPLOGFORMATARG lpLogErrorArg;
ZEL_EXPORT extern LPLOGSTARTTIMER lpLogStartTimer;
ZEL_EXPORT extern LPLOGSTOPTIMERARG lpLogStopTimerArg;

// Never bound: they stay null.
ZEL_EXPORT extern LPLOGLEVEL lpLogModules;
ZEL_EXPORT extern LPLOGFORMAT lpLogPrint;
ZEL_EXPORT extern LPLOGFORMAT lpLogEvent;
ZEL_EXPORT extern LPLOGFORMAT lpLogInfo;
ZEL_EXPORT extern LPLOGFORMAT lpLogException;
ZEL_EXPORT extern LPLOGFORMAT lpLogError;
ZEL_EXPORT extern LPLOGSTOPTIMER lpLogStopTimer;
ZEL_EXPORT extern LPLOGGETTIMERINFO lpLogGetTimerInfo;
ZEL_EXPORT extern LPLOGCREATEFROMSTRUCT lpLogCreateFromStruct;
}

class CLogQVTDyn {
public:
    // No handle.
    CLogQVTDyn();
    // A named log (LogCreateEx); no handle for a null name.
    explicit CLogQVTDyn(const char* name);
    // A slave log writing into master's log (LogCreateSlave), also when
    // master has no handle of its own.
    CLogQVTDyn(const CLogQVTDyn& master);
    ~CLogQVTDyn();

    // Two objects must never share one handle.
    CLogQVTDyn& operator=(const CLogQVTDyn&) = delete;

    // Replaces the handle by a slave of master's; the new handle is made
    // before the old one is deleted, so the master may be this object or
    // one of its own slaves.
    void SetMaster(const CLogQVTDyn& master) { SetMaster(master.m_hLog); }
    void SetMaster(const void* masterHandle);

    void SetUserData(const char* text);
    // 0 without a handle.
    unsigned long GetLevel();

    void Print(unsigned long level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Event(unsigned long level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Info(unsigned long level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Exception(unsigned long level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Error(unsigned long level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PrintArg(unsigned long level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    void EventArg(unsigned long level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    void InfoArg(unsigned long level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    void ExceptionArg(unsigned long level, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    void ErrorArg(unsigned long level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    void PrintRaw(unsigned long level, const char* text);
    void EnterFunction(unsigned long level, const char* text);
    void LeaveFunction(unsigned long level, const char* text);
    void LogFileInfo(unsigned long level, const char* text);

    void LogOs(unsigned long level);
    void LogCpu(unsigned long level);
    void LogProcess(unsigned long level);
    // Does nothing: the library's function is never bound.
    void LogModules(unsigned long level);

    void StartTimer(unsigned long level, unsigned long id);
    void StopTimer(unsigned long level, unsigned long id, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void StopTimerArg(unsigned long level, unsigned long id, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));

    // Internal, for tests: the path the next load opens; NULL restores
    // "/usr/lib/qlog.so". Not exported by the shared libraries.
    static void SetLibraryPath(const char* path);
    // Internal, for tests: the log module loaded when the log is asked for
    // by a target; NULL restores the one beside this library.
    static void SetModulePath(const char* path);
    // What the library's ini file asks of the log module (target and
    // level as the environment variables read); the environment wins.
    // Null or empty target: not asked for.
    static void SetModuleChoice(const char* target, const char* level);
    static constexpr const char* kEnvTarget = "ZELTTS_LOG";
    static constexpr const char* kEnvLevel = "ZELTTS_LOG_LEVEL";
    static CZelString GetLibraryPath();
    // The state shared by all objects, read under the lock.
    static bool IsLibraryLoaded();
    static int GetNumLoaded();

private:
    // Counts this object and binds the library when nobody has; the
    // binding's lock is held.
    static int Load();
    static void Unload();

    void* m_hLog;

    static void* g_LogLib;
    static int d_numLoaded;
};

static_assert(sizeof(CLogQVTDyn) == sizeof(void*), "CLogQVTDyn is one handle: both builds share its layout");
static_assert(std::is_standard_layout<CLogQVTDyn>::value, "CLogQVTDyn crosses the plug-in boundary");

#endif
