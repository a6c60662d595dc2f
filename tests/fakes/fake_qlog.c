/* Stand-in for the maker's logging library ("/usr/lib/qlog.so").
 *
 * Every call becomes one line of the journal file named by the environment
 * variable ZELFAKE_QLOG_JOURNAL (no journal when it is unset):
 *
 *     Name|handle|level|text          fields the call has, in this order
 *
 * handles are small numbers counted from 1 (0 is a null handle), formats
 * are expanded with their arguments. "#load" and "#unload" mark the
 * library being mapped and unmapped. LogGetLevel returns the number in
 * ZELFAKE_QLOG_LEVEL (10 when unset).
 *
 * Variants leave entry points out:
 *   ZELFAKE_NO_INIT      without QVT_InitLogLibrary and QVT_UninitLogLibrary
 *   ZELFAKE_NO_CREATEEX  without LogCreateEx
 *   ZELFAKE_BARE         only LogCreateEx, LogCreateSlave and LogDelete
 */

#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FAKE_API __attribute__((visibility("default")))

/* Guards both the journal appends and the handle counter. */
static pthread_mutex_t journal_lock = PTHREAD_MUTEX_INITIALIZER;
/* Handles only grow: LogDelete never hands one back, so each create in a process gets a new
   number. */
static uintptr_t next_handle = 1;

static void journal(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* The variable is read on every call, so a test can switch journals between calls. The file is
   opened in append mode per line, and the lock keeps lines from concurrent calls whole. A failed
   allocation or open drops the line without a report. */
static void journal(const char* format, ...)
{
    const char* path = getenv("ZELFAKE_QLOG_JOURNAL");
    if (!path || !*path)
        return;
    va_list args;
    va_start(args, format);
    va_list measure;
    /* Measuring consumes a va_list, so the copy is measured and the original formats the text. */
    va_copy(measure, args);
    int length = vsnprintf(NULL, 0, format, measure);
    va_end(measure);
    char* line = length >= 0 ? malloc((size_t)length + 2) : NULL;
    if (line) {
        vsnprintf(line, (size_t)length + 1, format, args);
        /* The null vsnprintf wrote is replaced by the newline, and only length + 1 bytes are
           written, so the file gets no null byte. */
        line[length] = '\n';
        pthread_mutex_lock(&journal_lock);
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t ignored = write(fd, line, (size_t)length + 1);
            (void)ignored;
            close(fd);
        }
        pthread_mutex_unlock(&journal_lock);
        free(line);
    }
    va_end(args);
}

static const char* text_or_null(const char* text)
{
    return text ? text : "(null)";
}

/* Journals a handle as its integer value, which for handles from new_handle is the small counted
   number. */
static unsigned long id(void* handle)
{
    return (unsigned long)(uintptr_t)handle;
}

static void* new_handle(void)
{
    pthread_mutex_lock(&journal_lock);
    uintptr_t handle = next_handle++;
    pthread_mutex_unlock(&journal_lock);
    return (void*)handle;
}

/* Runs when the library is mapped, before any entry point can be called, so "#load" is the first
   line a loaded copy writes. */
__attribute__((constructor)) static void on_load(void)
{
    journal("#load");
}

__attribute__((destructor)) static void on_unload(void)
{
    journal("#unload");
}

#if !defined(ZELFAKE_NO_INIT) && !defined(ZELFAKE_BARE)
FAKE_API void QVT_InitLogLibrary(void)
{
    journal("QVT_InitLogLibrary");
}

FAKE_API void QVT_UninitLogLibrary(void)
{
    journal("QVT_UninitLogLibrary");
}
#endif

#if !defined(ZELFAKE_NO_CREATEEX)
/* The handle is taken before the line is written, so the line carries the new handle and then the
   name. */
FAKE_API void* LogCreateEx(const char* name)
{
    void* handle = new_handle();
    journal("LogCreateEx|%lu|%s", id(handle), text_or_null(name));
    return handle;
}
#endif

/* The master is not checked; any pointer, null included, is journaled as its number. */
FAKE_API void* LogCreateSlave(void* master)
{
    void* handle = new_handle();
    journal("LogCreateSlave|%lu|%lu", id(handle), id(master));
    return handle;
}

/* Nothing is freed or tracked, so deleting a handle twice just writes two lines. */
FAKE_API void LogDelete(void* log)
{
    journal("LogDelete|%lu", id(log));
}

#if !defined(ZELFAKE_BARE)
/* The expansion of a record's format, to be freed by the caller. */
static char* expand(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

/* Returns NULL when formatting or allocation fails, which the callers journal as "(null)", the
   same as a null format. */
static char* expand(const char* format, va_list args)
{
    if (!format)
        return strdup("(null)");
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(NULL, 0, format, measure);
    va_end(measure);
    char* text = length >= 0 ? malloc((size_t)length + 1) : NULL;
    if (text)
        vsnprintf(text, (size_t)length + 1, format, args);
    return text;
}

/* Looked up by the binding but never called. */
FAKE_API void* LogCreate(const char* name)
{
    void* handle = new_handle();
    journal("LogCreate|%lu|%s", id(handle), text_or_null(name));
    return handle;
}

FAKE_API void LogSetUserData(void* log, const char* text)
{
    journal("LogSetUserData|%lu|%s", id(log), text_or_null(text));
}

/* An unset or empty variable gives 10; otherwise its leading decimal digits are used, so "3" gives
   3 and a non-number gives 0. */
FAKE_API unsigned int LogGetLevel(void* log)
{
    const char* level = getenv("ZELFAKE_QLOG_LEVEL");
    journal("LogGetLevel|%lu", id(log));
    return level && *level ? (unsigned int)strtoul(level, NULL, 10) : 10u;
}

/* Each generated entry writes name|handle|level. */
#define FAKE_LEVEL_ENTRY(name)                                \
    FAKE_API void name(void* log, unsigned long level)        \
    {                                                         \
        journal(#name "|%lu|%lu", id(log), level);            \
    }

#define FAKE_TEXT_ENTRY(name)                                            \
    FAKE_API void name(void* log, unsigned long level, const char* text) \
    {                                                                    \
        journal(#name "|%lu|%lu|%s", id(log), level, text_or_null(text)); \
    }

/* These entries take a ready va_list, not "...", and journal its expansion. */
#define FAKE_FORMAT_ENTRY(name)                                                          \
    FAKE_API void name(void* log, unsigned long level, const char* format, va_list args) \
    {                                                                                    \
        char* text = expand(format, args);                                               \
        journal(#name "|%lu|%lu|%s", id(log), level, text_or_null(text));                \
        free(text);                                                                      \
    }

FAKE_LEVEL_ENTRY(LogOs)
FAKE_LEVEL_ENTRY(LogCpu)
FAKE_LEVEL_ENTRY(LogProcess)
FAKE_TEXT_ENTRY(LogFileInfo)
FAKE_TEXT_ENTRY(LogEnterFunction)
FAKE_TEXT_ENTRY(LogLeaveFunction)
FAKE_TEXT_ENTRY(LogPrintRaw)
FAKE_FORMAT_ENTRY(LogPrintArg)
FAKE_FORMAT_ENTRY(LogEventArg)
FAKE_FORMAT_ENTRY(LogExceptionArg)
FAKE_FORMAT_ENTRY(LogInfoArg)
FAKE_FORMAT_ENTRY(LogErrorArg)

FAKE_API void LogStartTimer(void* log, unsigned long level, unsigned long timer)
{
    journal("LogStartTimer|%lu|%lu|%lu", id(log), level, timer);
}

/* Journals the timer number between the level and the expanded text. */
FAKE_API void LogStopTimerArg(void* log, unsigned long level, unsigned long timer, const char* format,
                              va_list args)
{
    char* text = expand(format, args);
    journal("LogStopTimerArg|%lu|%lu|%lu|%s", id(log), level, timer, text_or_null(text));
    free(text);
}
#endif
