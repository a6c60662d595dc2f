#include "api/modules.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "catalogue/enumerator.h"
#include "config/zelkeyxml.h"
#include "logging/zellog.h"
#include "files/zelmodulepath.h"
#include "config/zelregistry.h"
#include "strings/zelstring.h"
#include "logging/zeltrace.h"

// Built when the library is loaded, before any exported function can run,
// and destroyed when it is unloaded: the guard key first, the mutex last.
CZelMutex g_Mutex;

namespace {

// Kept open while the library is started, so the configuration document
// stays in the document cache.
CZelKeyXml g_xmlGuard;

// The library's own file; found once per process. Guarded by its own
// lock, taken after g_Mutex when both are held, so the keys can be fixed
// without g_Mutex, which a voice load holds for long.
std::mutex g_pathLock;
CZelString g_strDllName;

uint32_t gdwNumInit = 0;

// The started library. Changed under g_Mutex and this leaf lock, read
// under the leaf lock alone: g_Mutex is held while voices load.
std::mutex g_libraryLock;
LibraryPtr g_library;

void SetLibrary(LibraryPtr library)
{
    std::lock_guard<std::mutex> lock(g_libraryLock);
    g_library.swap(library);
}

const char kLogName[] = "ZelTTSLib";
const unsigned long kLevel = 5;

// Releases g_Mutex when Lock took it.
void Unlock(bool locked, const char* before, const char* after)
{
    if (!locked)
        return;
    ZelOnTraceDummy("%s", before);
    g_Mutex.Unlock();
    ZelOnTraceDummy("%s", after);
}

} // namespace

CLibrary::CLibrary() : m_lpCatalogue(nullptr), m_lpLog(new CLogQVTDyn(kLogName))
{
    try {
        m_lpCatalogue = new CEnumerator();
    } catch (...) {
        delete m_lpLog;
        throw;
    }
}

CLibrary::~CLibrary()
{
    m_lpLog->Print(kLevel, "Delete lpEnum");
    // Instances still open hold it until they close.
    m_lpCatalogue->Release();
    delete m_lpLog;
}

LibraryPtr GetLibrary()
{
    std::lock_guard<std::mutex> lock(g_libraryLock);
    return g_library;
}

bool InitModules(bool implicit, bool)
{
    ZelOnTraceDummy("ZELTTS::Init LOCK");
    bool locked = g_Mutex.Lock() == ZEL_MUTEX_NO_ERROR;
    ZelOnTraceDummy("ZELTTS::Init ~LOCK");
    bool started = false;
    try {
        LoadPaths();
        // An implicit start-up leaves an open guard alone: closing it could
        // drop the cached document under the instances that read it.
        if (!implicit || !g_xmlGuard.IsOpened()) {
            g_xmlGuard.SetName(CZelString(REGISTRY_GetKey(ZELTTS_KEY_ROOT)));
            // A document that cannot be loaded leaves the catalogue empty.
            g_xmlGuard.Open();
        }
        LibraryPtr library = GetLibrary();
        if (library || !implicit) {
            if (!library) {
                library = std::make_shared<CLibrary>();
                SetLibrary(library);
            }
            // Counted only once everything exists, so a failed start-up
            // needs no ZelTTS_Uninit.
            if (!implicit) {
                ++gdwNumInit;
                library->Log()->Print(kLevel, "Init : %d", static_cast<int>(gdwNumInit));
            }
            started = true;
        }
    } catch (...) {
        started = false;
    }
    Unlock(locked, "ZELTTS::Init UNLOCK", "ZELTTS::Init ~UNLOCK");
    return started;
}

bool UninitModules(bool implicit)
{
    bool locked = g_Mutex.Lock() == ZEL_MUTEX_NO_ERROR;
    bool down = false;
    // Let go of after g_Mutex: the last holder frees the catalogue.
    LibraryPtr last;
    try {
        LibraryPtr library = GetLibrary();
        if (library)
            library->Log()->Print(kLevel, "Uninit : %d", implicit ? 1 : 0);
        // A shut-down without a start-up in force changes nothing.
        if (implicit || gdwNumInit != 0) {
            if (!implicit)
                --gdwNumInit;
            if (gdwNumInit != 0) {
                if (library)
                    library->Log()->Print(kLevel, "Uninit : Still Alive %d", static_cast<int>(gdwNumInit));
            } else {
                last = std::move(library);
                SetLibrary(nullptr);
                g_xmlGuard.Close();
                down = true;
            }
        }
    } catch (...) {
        down = false;
    }
    Unlock(locked, "ZELTTS::UnInit UNLOCK", "ZELTTS::UnInit ~UNLOCK");
    return down;
}

void LoadPaths()
{
    std::lock_guard<std::mutex> lock(g_pathLock);
    if (!g_strDllName.IsEmpty())
        return;
    zelGetCurrentModuleFileName(g_strDllName);
    // Not found: the root stays as it is, and the next call looks again.
    REGISTRY_Init(g_strDllName);
}

unsigned long GetNumInit()
{
    CLibraryLock lock;
    return gdwNumInit;
}

const char* GetLibraryFileName()
{
    // Never changed once filled.
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_strDllName;
}

