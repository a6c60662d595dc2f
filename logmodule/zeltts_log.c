/*
 * libzeltts_log.so: the project's own log module. It has the interface of
 * the maker's logging library that the library and the plug-in bind by
 * name (foundation/logging/zellog.h), and writes each record as one line
 * of text to standard error or to a file:
 *
 *     zeltts[PID]: WHO: KIND: TEXT
 *
 * WHO is the tag a log object was given (the class or role: "Enumerator",
 * "CSpeechFont", ...), else the name its log was created with; KIND is
 * error, exception, info or event (none for plain records). A file target
 * gets the local time in front of each line. Control characters in a
 * text are written as '?', so no record can forge another line.
 *
 * Errors and exceptions are written whatever their level: every mistake of
 * the configuration is one. Other records are written when their level is
 * at most the module's level (0 unless set): 1 adds what the configuration
 * and the catalogue of voices found, 5 follows each request, 10 and above
 * each step.
 *
 * The library loads it only when asked (ZELTTS_LOG, or the value Log of
 * section Kernel of libzeltts.ini: docs/configuration.md), and never in
 * place of the maker's library. Until the loader says otherwise
 * (ZelLogSetTarget), the target and the level come from the environment:
 * ZELTTS_LOG ("stderr" or empty: standard error; a value naming a shared
 * object names a module, not a target; anything else is a file that the
 * lines are appended to) and ZELTTS_LOG_LEVEL (a number).
 */

#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#define LOG_API __attribute__((visibility("default")))

enum {
    kDefaultLevel = 0,     /* errors and exceptions alone */
    kNameSize = 64,        /* a log's name and tag, cut beyond */
    kTimers = 8,           /* running timers per log */
    kLineSize = 4096,      /* a line, cut beyond */
    kTargetSize = 4096,
};

static const char kStandardError[] = "stderr";
static const char kError[] = "error";
static const char kException[] = "exception";

struct Timer {
    unsigned long id;
    int running;
    struct timespec start;
};

struct Log {
    char name[kNameSize];
    char tag[kNameSize];
    struct Timer timers[kTimers];
};

/* The target and the level, shared by every log of the process. */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_users;                  /* QVT_InitLogLibrary not yet undone */
static int g_fd = STDERR_FILENO;     /* standard error or an open file */
static int g_isFile;
static char g_asked[kTargetSize] = "stderr";  /* the target asked for last */
static unsigned long g_level = kDefaultLevel;

static void copy_text(char* to, size_t size, const char* from)
{
    snprintf(to, size, "%s", from ? from : "");
}

/* Whether a value names a shared object (a module) rather than a target:
 * its file name ends in ".so" or holds ".so." (a versioned name). */
static int names_module(const char* value)
{
    const char* name = strrchr(value, '/');
    name = name ? name + 1 : value;
    size_t length = strlen(name);
    return (length > 3 && strcmp(name + length - 3, ".so") == 0) || strstr(name, ".so.") != NULL;
}

static void write_all(int fd, const char* text, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= (size_t)n;
    }
}

/* Closes a file target; standard error stays open. Lock held. */
static void close_target(void)
{
    if (g_isFile)
        close(g_fd);
    g_fd = STDERR_FILENO;
    g_isFile = 0;
}

/* Back to the state before the first user. Lock held. */
static void reset_target(void)
{
    close_target();
    copy_text(g_asked, sizeof g_asked, kStandardError);
}

/* Makes target (standard error for null, empty or "stderr") the place the
 * lines go. A file that cannot be opened leaves standard error, saying so
 * there. Lock held. */
static void open_target(const char* target)
{
    if (!target || !*target || names_module(target))
        target = kStandardError;
    /* A file asked for again is not opened again, nor reported again. */
    if (strcmp(target, g_asked) == 0)
        return;
    copy_text(g_asked, sizeof g_asked, target);
    close_target();
    if (strcmp(target, kStandardError) == 0)
        return;
    int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        char line[kTargetSize + 128];
        int n = snprintf(line, sizeof line, "zeltts[%ld]: cannot open the log file %s: %s; the log goes to standard error\n",
                         (long)getpid(), target, strerror(errno));
        if (n > 0)
            write_all(STDERR_FILENO, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
        return;
    }
    g_fd = fd;
    g_isFile = 1;
}

/* A level given as text; keep for none or one that is no number. */
static unsigned long parse_level(const char* text, unsigned long keep)
{
    if (!text || !*text)
        return keep;
    char* end = NULL;
    errno = 0;
    unsigned long level = strtoul(text, &end, 10);
    return (errno != 0 || end == text || *end != 0) ? keep : level;
}

/* Writes one line: prefix, then text with control characters as '?'. */
static void write_line(const struct Log* log, const char* kind, const char* text)
{
    char line[kLineSize];
    size_t n = 0;
    pthread_mutex_lock(&g_lock);
    if (g_isFile) {
        struct timespec now;
        struct tm local;
        clock_gettime(CLOCK_REALTIME, &now);
        localtime_r(&now.tv_sec, &local);
        n += strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S", &local);
        n += (size_t)snprintf(line + n, sizeof line - n, ".%03ld ", now.tv_nsec / 1000000);
    }
    const char* who = log && log->tag[0] ? log->tag : (log && log->name[0] ? log->name : "log");
    int head = snprintf(line + n, sizeof line - n, "zeltts[%ld]: %s: %s%s", (long)getpid(), who, kind ? kind : "",
                        kind ? ": " : "");
    n = head > 0 && (size_t)head < sizeof line - n ? n + (size_t)head : sizeof line - 1;
    /* A text's own final line feeds are no part of it. */
    const char* body = text ? text : "";
    size_t length = strlen(body);
    while (length > 0 && (body[length - 1] == '\n' || body[length - 1] == '\r'))
        --length;
    for (size_t i = 0; i < length && n < sizeof line - 1; ++i) {
        unsigned char c = (unsigned char)body[i];
        line[n++] = (c < 0x20 || c == 0x7f) ? '?' : (char)c;
    }
    line[n++] = '\n';
    write_all(g_fd, line, n);
    pthread_mutex_unlock(&g_lock);
}

/* Errors and exceptions are written at every level: they are what the
 * log is asked for. */
static int wanted(unsigned long level, const char* kind)
{
    if (kind && (strcmp(kind, kError) == 0 || strcmp(kind, kException) == 0))
        return 1;
    pthread_mutex_lock(&g_lock);
    int yes = level <= g_level;
    pthread_mutex_unlock(&g_lock);
    return yes;
}

static void record(void* handle, unsigned long level, const char* kind, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

static void record(void* handle, unsigned long level, const char* kind, const char* format, va_list args)
{
    if (!handle || !wanted(level, kind))
        return;
    char text[kLineSize];
    if (!format)
        copy_text(text, sizeof text, "(null)");
    else if (vsnprintf(text, sizeof text, format, args) < 0)
        copy_text(text, sizeof text, format);
    write_line(handle, kind, text);
}

static struct Log* new_log(const char* name, const struct Log* master)
{
    struct Log* log = calloc(1, sizeof *log);
    if (!log)
        return NULL;
    if (master) {
        copy_text(log->name, sizeof log->name, master->name);
        copy_text(log->tag, sizeof log->tag, master->tag);
    } else {
        copy_text(log->name, sizeof log->name, name);
    }
    return log;
}

/* --- The logging library's interface --------------------------------- */

/* The first user takes the target and the level from the environment. */
LOG_API void QVT_InitLogLibrary(void)
{
    pthread_mutex_lock(&g_lock);
    if (g_users++ == 0) {
        open_target(getenv("ZELTTS_LOG"));
        g_level = parse_level(getenv("ZELTTS_LOG_LEVEL"), kDefaultLevel);
    }
    pthread_mutex_unlock(&g_lock);
}

/* The last user closes a file target. */
LOG_API void QVT_UninitLogLibrary(void)
{
    pthread_mutex_lock(&g_lock);
    if (g_users > 0 && --g_users == 0)
        reset_target();
    pthread_mutex_unlock(&g_lock);
}

/* The loader's choice, over what the environment said: target as
 * ZELTTS_LOG reads, level as text (null or empty keeps the level). */
LOG_API void ZelLogSetTarget(const char* target, const char* level)
{
    pthread_mutex_lock(&g_lock);
    open_target(target);
    g_level = parse_level(level, g_level);
    pthread_mutex_unlock(&g_lock);
}

LOG_API void* LogCreate(const char* name)
{
    return new_log(name, NULL);
}

LOG_API void* LogCreateEx(const char* name)
{
    return new_log(name, NULL);
}

LOG_API void* LogCreateSlave(void* master)
{
    return new_log(NULL, master);
}

LOG_API void LogDelete(void* log)
{
    free(log);
}

LOG_API void LogSetUserData(void* log, const char* text)
{
    if (log) {
        pthread_mutex_lock(&g_lock);
        copy_text(((struct Log*)log)->tag, kNameSize, text);
        pthread_mutex_unlock(&g_lock);
    }
}

LOG_API unsigned int LogGetLevel(void* log)
{
    (void)log;
    pthread_mutex_lock(&g_lock);
    unsigned long level = g_level;
    pthread_mutex_unlock(&g_lock);
    return level > UINT32_MAX ? UINT32_MAX : (unsigned int)level;
}

#define LOG_FORMAT_ENTRY(entry, kind)                                                          \
    LOG_API void entry(void* log, unsigned long level, const char* format, va_list args)      \
    {                                                                                          \
        record(log, level, kind, format, args);                                                \
    }

LOG_FORMAT_ENTRY(LogPrintArg, NULL)
LOG_FORMAT_ENTRY(LogEventArg, "event")
LOG_FORMAT_ENTRY(LogInfoArg, "info")
LOG_FORMAT_ENTRY(LogExceptionArg, kException)
LOG_FORMAT_ENTRY(LogErrorArg, kError)

#undef LOG_FORMAT_ENTRY

static void text_record(void* log, unsigned long level, const char* kind, const char* text)
{
    if (log && wanted(level, kind))
        write_line(log, kind, text ? text : "(null)");
}

LOG_API void LogPrintRaw(void* log, unsigned long level, const char* text)
{
    text_record(log, level, NULL, text);
}

LOG_API void LogEnterFunction(void* log, unsigned long level, const char* text)
{
    text_record(log, level, "enter", text);
}

LOG_API void LogLeaveFunction(void* log, unsigned long level, const char* text)
{
    text_record(log, level, "leave", text);
}

LOG_API void LogFileInfo(void* log, unsigned long level, const char* text)
{
    text_record(log, level, "file", text);
}

LOG_API void LogOs(void* log, unsigned long level)
{
    struct utsname name;
    char text[sizeof name.sysname + sizeof name.release + sizeof name.machine + 3];
    if (uname(&name) != 0)
        copy_text(text, sizeof text, "unknown");
    else
        snprintf(text, sizeof text, "%s %s %s", name.sysname, name.release, name.machine);
    text_record(log, level, "os", text);
}

LOG_API void LogCpu(void* log, unsigned long level)
{
    char text[64];
    snprintf(text, sizeof text, "%ld processors online", sysconf(_SC_NPROCESSORS_ONLN));
    text_record(log, level, "cpu", text);
}

LOG_API void LogProcess(void* log, unsigned long level)
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    char text[sizeof exe + 32];
    snprintf(text, sizeof text, "process %ld %s", (long)getpid(), exe);
    text_record(log, level, "process", text);
}

LOG_API void LogStartTimer(void* handle, unsigned long level, unsigned long id)
{
    struct Log* log = handle;
    if (!log || !wanted(level, NULL))
        return;
    pthread_mutex_lock(&g_lock);
    struct Timer* slot = NULL;
    for (int i = 0; i < kTimers && !slot; ++i)
        if (log->timers[i].running && log->timers[i].id == id)
            slot = &log->timers[i];
    for (int i = 0; i < kTimers && !slot; ++i)
        if (!log->timers[i].running)
            slot = &log->timers[i];
    if (slot) {
        slot->id = id;
        slot->running = 1;
        clock_gettime(CLOCK_MONOTONIC, &slot->start);
    }
    pthread_mutex_unlock(&g_lock);
}

LOG_API void LogStopTimerArg(void* handle, unsigned long level, unsigned long id, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

LOG_API void LogStopTimerArg(void* handle, unsigned long level, unsigned long id, const char* format, va_list args)
{
    struct Log* log = handle;
    if (!log || !wanted(level, NULL))
        return;
    double seconds = -1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    pthread_mutex_lock(&g_lock);
    for (int i = 0; i < kTimers; ++i) {
        struct Timer* timer = &log->timers[i];
        if (timer->running && timer->id == id) {
            timer->running = 0;
            seconds = (double)(now.tv_sec - timer->start.tv_sec) + (double)(now.tv_nsec - timer->start.tv_nsec) / 1e9;
        }
    }
    pthread_mutex_unlock(&g_lock);
    char text[kLineSize];
    if (!format || vsnprintf(text, sizeof text, format, args) < 0)
        copy_text(text, sizeof text, format ? format : "");
    char line[kLineSize + 64];
    if (seconds < 0)
        snprintf(line, sizeof line, "timer %lu (not started): %s", id, text);
    else
        snprintf(line, sizeof line, "timer %lu: %.3f s: %s", id, seconds, text);
    write_line(log, "timer", line);
}
