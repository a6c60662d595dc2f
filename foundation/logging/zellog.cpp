#include "logging/zellog.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/zelimmortal.h"
#include "system/zellibdyn.h"

LPLOGCREATE lpLogCreate = nullptr;
LPLOGCREATEEX lpLogCreateEx = nullptr;
LPLOGCREATESLAVE lpLogCreateSlave = nullptr;
LPLOGDELETE lpLogDelete = nullptr;
LPLOGSETUSERDATA lpLogSetUserData = nullptr;
LPLOGGETLEVEL lpLogGetLevel = nullptr;
LPLOGLEVEL lpLogOs = nullptr;
LPLOGLEVEL lpLogCpu = nullptr;
LPLOGLEVEL lpLogProcess = nullptr;
LPLOGTEXT lpLogFileInfo = nullptr;
LPLOGTEXT lpLogEnterFunction = nullptr;
LPLOGTEXT lpLogLeaveFunction = nullptr;
LPLOGTEXT lpLogPrintRaw = nullptr;
LPLOGFORMATARG lpLogPrintArg = nullptr;
LPLOGFORMATARG lpLogEventArg = nullptr;
LPLOGFORMATARG lpLogExceptionArg = nullptr;
LPLOGFORMATARG lpLogInfoArg = nullptr;
LPLOGFORMATARG lpLogErrorArg = nullptr;
LPLOGSTARTTIMER lpLogStartTimer = nullptr;
LPLOGSTOPTIMERARG lpLogStopTimerArg = nullptr;

LPLOGLEVEL lpLogModules = nullptr;
LPLOGFORMAT lpLogPrint = nullptr;
LPLOGFORMAT lpLogEvent = nullptr;
LPLOGFORMAT lpLogInfo = nullptr;
LPLOGFORMAT lpLogException = nullptr;
LPLOGFORMAT lpLogError = nullptr;
LPLOGSTOPTIMER lpLogStopTimer = nullptr;
LPLOGGETTIMERINFO lpLogGetTimerInfo = nullptr;
LPLOGCREATEFROMSTRUCT lpLogCreateFromStruct = nullptr;

void* CLogQVTDyn::g_LogLib = nullptr;
int CLogQVTDyn::d_numLoaded = 0;

namespace {

const char kProductLibrary[] = "/usr/lib/qlog.so";

// Log objects live in globals of their owners and may be destroyed at
// process exit, so neither the lock nor the path is ever destroyed.
std::mutex& LogLock()
{
    static ZelImmortal<std::mutex> lock;
    return lock.get();
}

// A path set by a test; empty means the product path, so the product never
// holds a heap block here.
CZelString& OverridePath()
{
    static ZelImmortal<CZelString> path;
    return path.get();
}

const char* LibraryPath()
{
    const CZelString& path = OverridePath();
    return path.IsEmpty() ? kProductLibrary : path.c_str();
}

// The project's log module: its file (and SONAME), beside libzeltts.so.
const char kModuleFile[] = "libzeltts_log.so";
const char kModuleSetTarget[] = "ZelLogSetTarget";
typedef void (*LPZELLOGSETTARGET)(const char* target, const char* level);

// Where the log is asked for: the environment, else what the library's
// ini file said (SetModuleChoice).
struct ModuleChoice {
    CZelString target;
    CZelString level;
};

bool g_bChoiceMade = false;

ModuleChoice& IniChoice()
{
    static ZelImmortal<ModuleChoice> choice;
    g_bChoiceMade = true;
    return choice.get();
}

// When the library holding this binding is unloaded (or the process
// ends), the choice gives back its heap blocks, so an unloaded copy
// leaves nothing behind.
struct ChoiceRelease {
    ~ChoiceRelease()
    {
        if (!g_bChoiceMade)
            return;
        std::lock_guard<std::mutex> lock(LogLock());
        IniChoice().target.Empty();
        IniChoice().level.Empty();
    }
} g_choiceRelease;

// A copy of the choice in force; empty target when the log is not asked
// for.
ModuleChoice CurrentChoice()
{
    ModuleChoice choice;
    const char* target = getenv(CLogQVTDyn::kEnvTarget);
    if (target && *target) {
        choice.target = target;
        const char* level = getenv(CLogQVTDyn::kEnvLevel);
        choice.level = level ? level : "";
    } else {
        choice.target = CZelString(IniChoice().target.c_str());
        choice.level = CZelString(IniChoice().level.c_str());
    }
    return choice;
}

// Whether a value names a shared object rather than a target: its file
// name ends in ".so" or holds ".so." (a versioned name).
bool NamesModule(const CZelString& value)
{
    int slash = value.ReverseFind('/');
    CZelString name = slash < 0 ? value : value.Mid(slash + 1);
    return name.EndWith(".so") || name.Find(".so.") >= 0;
}

// A module path set by a test; empty means the one beside this library.
CZelString& ModuleOverride()
{
    static ZelImmortal<CZelString> path;
    return path.get();
}

// The module beside the shared object that holds this binding.
CZelString ModuleBesideThisLibrary()
{
    if (!ModuleOverride().IsEmpty())
        return CZelString(ModuleOverride().c_str());
    Dl_info info;
    CZelString path(kModuleFile);
    if (dladdr(reinterpret_cast<void*>(&ModuleBesideThisLibrary), &info) && info.dli_fname) {
        const char* slash = strrchr(info.dli_fname, '/');
        if (slash)
            path = CZelString(info.dli_fname, static_cast<int>(slash - info.dli_fname) + 1) + kModuleFile;
    }
    return path;
}

// The log module when the log is asked for, or one that another binding
// of this process (the library's, for the plug-in) loaded already; null
// otherwise. chosen receives the choice it was loaded for.
void* OpenLogModule(ModuleChoice& chosen)
{
    chosen = CurrentChoice();
    void* lib = nullptr;
    if (!chosen.target.IsEmpty()) {
        CZelString path = NamesModule(chosen.target) ? chosen.target : ModuleBesideThisLibrary();
        lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    }
    if (!lib)
        lib = dlopen(kModuleFile, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return lib;
}

// Every entry the binding looks up, in lookup order.
template <typename T>
void Bind(void* lib, T& entry, const char* name)
{
    entry = reinterpret_cast<T>(CZelLibDyn::GetSymbol(lib, name));
}

void BindEntries(void* lib)
{
    Bind(lib, lpLogCreate, "LogCreate");
    Bind(lib, lpLogCreateEx, "LogCreateEx");
    Bind(lib, lpLogCreateSlave, "LogCreateSlave");
    Bind(lib, lpLogDelete, "LogDelete");
    Bind(lib, lpLogSetUserData, "LogSetUserData");
    Bind(lib, lpLogGetLevel, "LogGetLevel");
    Bind(lib, lpLogOs, "LogOs");
    Bind(lib, lpLogCpu, "LogCpu");
    Bind(lib, lpLogProcess, "LogProcess");
    Bind(lib, lpLogFileInfo, "LogFileInfo");
    Bind(lib, lpLogEnterFunction, "LogEnterFunction");
    Bind(lib, lpLogLeaveFunction, "LogLeaveFunction");
    Bind(lib, lpLogPrintRaw, "LogPrintRaw");
    Bind(lib, lpLogPrintArg, "LogPrintArg");
    Bind(lib, lpLogEventArg, "LogEventArg");
    Bind(lib, lpLogExceptionArg, "LogExceptionArg");
    Bind(lib, lpLogInfoArg, "LogInfoArg");
    Bind(lib, lpLogErrorArg, "LogErrorArg");
    Bind(lib, lpLogStartTimer, "LogStartTimer");
    Bind(lib, lpLogStopTimerArg, "LogStopTimerArg");
}

// Binding a null library clears every entry.
void ClearEntries()
{
    BindEntries(nullptr);
}

} // namespace

int CLogQVTDyn::Load()
{
    try {
        ++d_numLoaded;
        if (g_LogLib)
            return 1;
        ClearEntries();
        // The maker's library first; the project's module only when the
        // log is asked for and that library is absent.
        ModuleChoice chosen;
        g_LogLib = dlopen(LibraryPath(), RTLD_NOW | RTLD_LOCAL);
        if (!g_LogLib)
            g_LogLib = OpenLogModule(chosen);
        if (!g_LogLib)
            return 1;  // the next object tries again
        if (auto init = reinterpret_cast<LPQVTINITLOGLIBRARY>(CZelLibDyn::GetSymbol(g_LogLib, "QVT_InitLogLibrary")))
            init();
        // The module reads the environment itself; the library's ini file
        // it learns from here.
        auto setTarget = reinterpret_cast<LPZELLOGSETTARGET>(CZelLibDyn::GetSymbol(g_LogLib, kModuleSetTarget));
        if (setTarget && !chosen.target.IsEmpty())
            setTarget(NamesModule(chosen.target) ? "" : chosen.target.c_str(), chosen.level);
        BindEntries(g_LogLib);
    } catch (...) {
        // A failed initialisation leaves the library loaded but unbound.
    }
    return 1;
}

void CLogQVTDyn::Unload()
{
    if (--d_numLoaded > 0 || !g_LogLib)
        return;
    // Clear the entries first: they point into the library being closed.
    ClearEntries();
    void* lib = g_LogLib;
    g_LogLib = nullptr;
    try {
        if (auto uninit = reinterpret_cast<LPQVTUNINITLOGLIBRARY>(CZelLibDyn::GetSymbol(lib, "QVT_UninitLogLibrary")))
            uninit();
    } catch (...) {
    }
    dlclose(lib);
}

CLogQVTDyn::CLogQVTDyn()
    : m_hLog(nullptr)
{
    std::lock_guard<std::mutex> lock(LogLock());
    Load();
}

CLogQVTDyn::CLogQVTDyn(const char* name)
    : m_hLog(nullptr)
{
    std::lock_guard<std::mutex> lock(LogLock());
    Load();
    try {
        if (name && lpLogCreateEx)
            m_hLog = lpLogCreateEx(name);
    } catch (...) {
    }
}

CLogQVTDyn::CLogQVTDyn(const CLogQVTDyn& master)
    : m_hLog(nullptr)
{
    std::lock_guard<std::mutex> lock(LogLock());
    Load();
    try {
        if (lpLogCreateSlave)
            m_hLog = lpLogCreateSlave(master.m_hLog);
    } catch (...) {
    }
}

CLogQVTDyn::~CLogQVTDyn()
{
    std::lock_guard<std::mutex> lock(LogLock());
    try {
        if (m_hLog && lpLogDelete)
            lpLogDelete(m_hLog);
    } catch (...) {
    }
    m_hLog = nullptr;
    Unload();
}

void CLogQVTDyn::SetMaster(const void* masterHandle)
{
    // Locked: an object without a handle may meet a library that another
    // thread is binding right now.
    std::lock_guard<std::mutex> lock(LogLock());
    void* slave = lpLogCreateSlave ? lpLogCreateSlave(const_cast<void*>(masterHandle)) : nullptr;
    if (m_hLog && lpLogDelete)
        lpLogDelete(m_hLog);
    m_hLog = slave;
}

void CLogQVTDyn::SetLibraryPath(const char* path)
{
    std::lock_guard<std::mutex> lock(LogLock());
    if (path && *path)
        OverridePath() = path;
    else
        OverridePath().Empty();
}

void CLogQVTDyn::SetModulePath(const char* path)
{
    std::lock_guard<std::mutex> lock(LogLock());
    if (path && *path)
        ModuleOverride() = path;
    else
        ModuleOverride().Empty();
}

void CLogQVTDyn::SetModuleChoice(const char* target, const char* level)
{
    std::lock_guard<std::mutex> lock(LogLock());
    IniChoice().target = target ? target : "";
    IniChoice().level = level ? level : "";
}

CZelString CLogQVTDyn::GetLibraryPath()
{
    std::lock_guard<std::mutex> lock(LogLock());
    // A deep copy: the caller's string must not share the guarded block.
    return CZelString(LibraryPath());
}

bool CLogQVTDyn::IsLibraryLoaded()
{
    std::lock_guard<std::mutex> lock(LogLock());
    return g_LogLib != nullptr;
}

int CLogQVTDyn::GetNumLoaded()
{
    std::lock_guard<std::mutex> lock(LogLock());
    return d_numLoaded;
}

// A handle implies a loaded library whose entries stay bound as long as
// this object lives, so the record operations below need no lock.

namespace {

// Calls the entry with the handle when both exist; the entry is read only
// once the handle shows the library bound.
template <typename Entry, typename... Args>
void Call(void* log, const Entry& entry, Args... args)
{
    if (log && entry)
        entry(log, args...);
}

} // namespace

void CLogQVTDyn::SetUserData(const char* text)
{
    Call(m_hLog, lpLogSetUserData, text);
}

unsigned long CLogQVTDyn::GetLevel()
{
    return (m_hLog && lpLogGetLevel) ? lpLogGetLevel(m_hLog) : 0;
}

void CLogQVTDyn::PrintArg(unsigned long level, const char* format, va_list args)
{
    Call(m_hLog, lpLogPrintArg, level, format, args);
}

void CLogQVTDyn::EventArg(unsigned long level, const char* format, va_list args)
{
    Call(m_hLog, lpLogEventArg, level, format, args);
}

void CLogQVTDyn::InfoArg(unsigned long level, const char* format, va_list args)
{
    Call(m_hLog, lpLogInfoArg, level, format, args);
}

void CLogQVTDyn::ExceptionArg(unsigned long level, const char* format, va_list args)
{
    Call(m_hLog, lpLogExceptionArg, level, format, args);
}

void CLogQVTDyn::ErrorArg(unsigned long level, const char* format, va_list args)
{
    Call(m_hLog, lpLogErrorArg, level, format, args);
}

#define ZEL_LOG_VARIADIC(name)                                          \
    void CLogQVTDyn::name(unsigned long level, const char* format, ...) \
    {                                                                   \
        va_list args;                                                   \
        va_start(args, format);                                         \
        name##Arg(level, format, args);                                 \
        va_end(args);                                                   \
    }

ZEL_LOG_VARIADIC(Print)
ZEL_LOG_VARIADIC(Event)
ZEL_LOG_VARIADIC(Info)
ZEL_LOG_VARIADIC(Exception)
ZEL_LOG_VARIADIC(Error)

#undef ZEL_LOG_VARIADIC

void CLogQVTDyn::PrintRaw(unsigned long level, const char* text)
{
    Call(m_hLog, lpLogPrintRaw, level, text);
}

void CLogQVTDyn::EnterFunction(unsigned long level, const char* text)
{
    Call(m_hLog, lpLogEnterFunction, level, text);
}

void CLogQVTDyn::LeaveFunction(unsigned long level, const char* text)
{
    Call(m_hLog, lpLogLeaveFunction, level, text);
}

void CLogQVTDyn::LogFileInfo(unsigned long level, const char* text)
{
    Call(m_hLog, lpLogFileInfo, level, text);
}

void CLogQVTDyn::LogOs(unsigned long level)
{
    Call(m_hLog, lpLogOs, level);
}

void CLogQVTDyn::LogCpu(unsigned long level)
{
    Call(m_hLog, lpLogCpu, level);
}

void CLogQVTDyn::LogProcess(unsigned long level)
{
    Call(m_hLog, lpLogProcess, level);
}

void CLogQVTDyn::LogModules(unsigned long)
{
}

void CLogQVTDyn::StartTimer(unsigned long level, unsigned long id)
{
    Call(m_hLog, lpLogStartTimer, level, id);
}

void CLogQVTDyn::StopTimer(unsigned long level, unsigned long id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    StopTimerArg(level, id, format, args);
    va_end(args);
}

void CLogQVTDyn::StopTimerArg(unsigned long level, unsigned long id, const char* format, va_list args)
{
    Call(m_hLog, lpLogStopTimerArg, level, id, format, args);
}
