/*
 * Keeps PortAudio for the whole process in one never-destroyed state under one lock. Hold and
 * IsOutputDevice initialise it on demand, while Release and the unload guard terminate it only
 * once the library has unloaded and no hold remains. Initialisation lists the devices with output
 * channels, whose positions become the public device numbers, and first redirects ALSA's and
 * JACK's message handlers into a log, only where each still has its library's own default.
 * Termination frees the list, gives back the handlers still ours and deletes the log. The Locked
 * functions expect the caller to hold Lock().
 */
#include "output/out_sound_library.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <dlfcn.h>
#include <portaudio.h>

#include "logging/zellog.h"
#include "output/out_backend.h"
#include "platform/zelimmortal.h"

namespace {

// Device numbers pass from the backend interface to this registry unchanged, so both must give the
// default the same value.
static_assert(CSoundLibrary::DEFAULT_DEVICE == COutBackend::DEFAULT_DEVICE, "one number names the default");

const char kLogName[] = "ZelTTSSound";
const unsigned long kMessageLevel = 3;
// Room for one message of a sound library; longer ones are cut.
const size_t kMessageSize = 512;

// The handlers' target: set before they are taken, deleted after they
// are given back.
std::atomic<CLogQVTDyn*> g_lpMessageLog{nullptr};

extern "C" {
// ALSA's error handler (alsa/error.h) and JACK's message functions
// (jack/jack.h), reached through the loaded libraries.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int err, const char* fmt, ...);
typedef int (*AlsaSetHandler)(AlsaErrorHandler handler);
typedef void (*JackMessageFunction)(const char* message);
typedef void (*JackSetFunction)(JackMessageFunction function);

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
// The message is formatted into a fixed buffer, so a longer one is cut short; it is dropped when
// no log is set or the format is null, and a null file or function prints as empty.
void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    // Read atomically because the handler runs without the registry's lock, while TerminateLocked
    // swaps the pointer out before deleting the log.
    CLogQVTDyn* log = g_lpMessageLog.load();
    if (!log || !fmt)
        return;
    char text[kMessageSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    log->Error(kMessageLevel, "ALSA: %s (%s:%d %s, error %d)", text, file ? file : "", line,
               function ? function : "", err);
}

// Both JACK's error and info messages end up here, logged as errors at the same level.
void JackMessage(const char* message)
{
    CLogQVTDyn* log = g_lpMessageLog.load();
    if (log && message)
        log->Error(kMessageLevel, "JACK: %s", message);
}
}

// Whether function lies in the same loaded file as symbol: a library's
// own default handler, which no application replaced.
bool IsLibraryOwn(const void* function, const void* symbol)
{
    // Compares the base addresses of the loaded objects holding the two addresses; a null handler,
    // or one dladdr cannot place, counts as not the library's own.
    Dl_info a{}, b{};
    return function && dladdr(function, &a) && dladdr(symbol, &b) && a.dli_fbase == b.dli_fbase;
}

// One sound library's message handler: taken where it still is the
// library's own, given back where it is still ours.
class CMessageHook {
public:
    CMessageHook(const char* library, const char* variable, const char* setter)
        : m_lpszLibrary(library), m_lpszVariable(variable), m_lpszSetter(setter)
    {
    }

    // Called with the library's setter and our function.
    template <typename Function, typename Setter>
    void Take(Function ours)
    {
        // RTLD_NOLOAD only finds a library already in the process and never loads one; each
        // successful open is closed again below or in GiveBack.
        m_hLibrary = dlopen(m_lpszLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (!m_hLibrary)
            return;  // PortAudio does not use it
        Function* current = reinterpret_cast<Function*>(dlsym(m_hLibrary, m_lpszVariable));
        Setter set = reinterpret_cast<Setter>(dlsym(m_hLibrary, m_lpszSetter));
        if (!current || !set || !IsLibraryOwn(reinterpret_cast<void*>(*current), reinterpret_cast<void*>(set))) {
            // The application's own handler, or one we cannot judge: left.
            dlclose(m_hLibrary);
            m_hLibrary = nullptr;
            return;
        }
        // The default is kept for GiveBack, and the library handle stays open so the two symbols
        // stay valid until then.
        m_lpSaved = reinterpret_cast<void*>(*current);
        set(ours);
    }

    template <typename Function, typename Setter>
    void GiveBack(Function ours)
    {
        if (!m_hLibrary)
            return;
        Function* current = reinterpret_cast<Function*>(dlsym(m_hLibrary, m_lpszVariable));
        Setter set = reinterpret_cast<Setter>(dlsym(m_hLibrary, m_lpszSetter));
        // Restored only while the handler is still ours; one the application set since is left in
        // place.
        if (current && set && *current == ours)
            set(reinterpret_cast<Function>(m_lpSaved));
        dlclose(m_hLibrary);
        m_hLibrary = nullptr;
    }

private:
    const char* m_lpszLibrary;
    const char* m_lpszVariable;
    const char* m_lpszSetter;
    void* m_hLibrary = nullptr;
    void* m_lpSaved = nullptr;
};

// nScans counts initialisation attempts, failed ones included; nStreams counts open streams;
// outputs maps each public device number to a PortAudio index.
struct SoundLibraryState {
    CZelLock lock;
    bool bInitialized ZEL_GUARDED_BY(lock) = false;
    bool bUnloaded ZEL_GUARDED_BY(lock) = false;
    int nHolds ZEL_GUARDED_BY(lock) = 0;
    int nStreams ZEL_GUARDED_BY(lock) = 0;
    int nScans ZEL_GUARDED_BY(lock) = 0;
    std::vector<PaDeviceIndex> outputs ZEL_GUARDED_BY(lock);
    CMessageHook alsaErrors ZEL_GUARDED_BY(lock){"libasound.so.2", "snd_lib_error", "snd_lib_error_set_handler"};
    CMessageHook jackErrors ZEL_GUARDED_BY(lock){"libjack.so.0", "jack_error_callback", "jack_set_error_function"};
    CMessageHook jackInfo ZEL_GUARDED_BY(lock){"libjack.so.0", "jack_info_callback", "jack_set_info_function"};
};

SoundLibraryState& State()
{
    // Never destroyed: a card given up may let go after static destructors.
    static ZelImmortal<SoundLibraryState> state;
    return state.get();
}

// For example, when PortAudio's devices 0 and 2 only record and 1 and 3 play, number 0 maps to
// index 1 and number 1 to index 3.
void ListOutputs(SoundLibraryState& s) ZEL_REQUIRES(s.lock)
{
    s.outputs.clear();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0)
            s.outputs.push_back(i);
    }
}

// PortAudio initialised and its devices listed; the handlers taken first.
PaError InitializeLocked(SoundLibraryState& s) ZEL_REQUIRES(s.lock)
{
    // Only while no log exists: a rescan, or a retry after a failed Pa_Initialize, finds the log
    // and does not take the handlers twice.
    if (!g_lpMessageLog.load()) {
        g_lpMessageLog = new CLogQVTDyn(kLogName);
        s.alsaErrors.Take<AlsaErrorHandler, AlsaSetHandler>(AlsaMessage);
        s.jackErrors.Take<JackMessageFunction, JackSetFunction>(JackMessage);
        s.jackInfo.Take<JackMessageFunction, JackSetFunction>(JackMessage);
    }
    // Counted before the call, so a failed initialisation counts as a scan too.
    ++s.nScans;
    const PaError rc = Pa_Initialize();
    if (rc != paNoError)
        return rc;
    s.bInitialized = true;
    ListOutputs(s);
    return paNoError;
}

void TerminateLocked(SoundLibraryState& s) ZEL_REQUIRES(s.lock)
{
    // Pa_Terminate is called only after a successful initialisation, so a second TerminateLocked,
    // or one after a failed start, does not call it again.
    if (s.bInitialized)
        Pa_Terminate();
    s.bInitialized = false;
    // Freed, not only emptied: the state outlives the library's unload.
    std::vector<PaDeviceIndex>().swap(s.outputs);
    s.alsaErrors.GiveBack<AlsaErrorHandler, AlsaSetHandler>(AlsaMessage);
    s.jackErrors.GiveBack<JackMessageFunction, JackSetFunction>(JackMessage);
    s.jackInfo.GiveBack<JackMessageFunction, JackSetFunction>(JackMessage);
    // The pointer the handlers read is cleared before the log it points to is deleted.
    delete g_lpMessageLog.exchange(nullptr);
}

// The unload of the library this file lies in.
struct UnloadGuard {
    // A static object whose destructor runs when this library unloads; it terminates at once only
    // if no card holds.
    ~UnloadGuard() { CSoundLibrary::Unload(); }
} g_unloadGuard;

} // namespace

CZelLock& CSoundLibrary::Lock()
{
    return State().lock;
}

bool CSoundLibrary::Hold(const char** error)
{
    SoundLibraryState& s = State();
    CZelLockGuard hold(s.lock);
    // Only a Hold that finds PortAudio down initialises it, and a failed one counts no hold, so no
    // Release may follow it.
    if (!s.bInitialized) {
        const PaError rc = InitializeLocked(s);
        if (rc != paNoError) {
            if (error)
                *error = Pa_GetErrorText(rc);
            return false;
        }
    }
    ++s.nHolds;
    return true;
}

void CSoundLibrary::Release()
{
    SoundLibraryState& s = State();
    CZelLockGuard hold(s.lock);
    if (s.nHolds > 0)
        --s.nHolds;
    // While the library stays loaded, PortAudio stays initialised even with no holds.
    if (s.nHolds == 0 && s.bUnloaded)
        TerminateLocked(s);
}

void CSoundLibrary::Unload()
{
    SoundLibraryState& s = State();
    CZelLockGuard hold(s.lock);
    s.bUnloaded = true;
    // With cards still holding, the last Release terminates instead.
    if (s.nHolds == 0)
        TerminateLocked(s);
}

bool CSoundLibrary::IsOutputDevice(uint32_t number)
{
    // Whether there is one is known when a stream opens on it.
    if (number == DEFAULT_DEVICE)
        return true;
    SoundLibraryState& s = State();
    CZelLockGuard hold(s.lock);
    // Initialises without taking a hold, so PortAudio may be up with nHolds at zero until the
    // unload.
    if (!s.bInitialized && InitializeLocked(s) != paNoError)
        return false;
    return DeviceIndexLocked(number) != paNoDevice;
}

int CSoundLibrary::DeviceIndexLocked(uint32_t number)
{
    SoundLibraryState& s = State();
    s.lock.AssertHeld();
    if (!s.bInitialized)
        return paNoDevice;
    // The default is asked of PortAudio each time and may be paNoDevice when there is none.
    if (number == DEFAULT_DEVICE)
        return Pa_GetDefaultOutputDevice();
    // With three output devices, numbers 0 to 2 map and 3 gives paNoDevice; before initialisation
    // every number gives paNoDevice.
    return number < s.outputs.size() ? s.outputs[number] : paNoDevice;
}

bool CSoundLibrary::RescanLocked()
{
    SoundLibraryState& s = State();
    s.lock.AssertHeld();
    // Pa_Terminate would end every open stream, so a rescan is refused while any is counted.
    if (s.nStreams != 0)
        return false;
    if (s.bInitialized)
        Pa_Terminate();
    s.bInitialized = false;
    s.outputs.clear();
    // If this fails, bInitialized stays false and the list stays empty, so every number resolves
    // to paNoDevice until a later Hold initialises again.
    return InitializeLocked(s) == paNoError;
}

void CSoundLibrary::StreamOpenedLocked()
{
    SoundLibraryState& s = State();
    s.lock.AssertHeld();
    ++s.nStreams;
}

void CSoundLibrary::StreamClosedLocked()
{
    SoundLibraryState& s = State();
    s.lock.AssertHeld();
    // Called only after a successful close, paired with StreamOpenedLocked after a successful
    // open.
    --s.nStreams;
}

bool CSoundLibrary::Rescan()
{
    // The locking form of RescanLocked, with the same refusal while a stream is open.
    CZelLockGuard hold(Lock());
    return RescanLocked();
}

int CSoundLibrary::GetScanCount()
{
    SoundLibraryState& s = State();
    CZelLockGuard hold(s.lock);
    return s.nScans;
}

bool CSoundLibrary::IsInitialized()
{
    SoundLibraryState& s = State();
    CZelLockGuard hold(s.lock);
    return s.bInitialized;
}
