// The exported functions of libzeltts.so. Each one checks its handle and
// arguments, calls the catalogue, the start-up code or the engine instance
// (CEngine), and catches everything: no exception and no C++ type reaches
// a C caller. Status functions then return E_ZELTTS_FAILED, pointer
// functions null. A function that takes a handle works on the library the
// handle was created with (modules.h).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "api/engine_container.h"
#include "catalogue/enumerator.h"
#include "catalogue/field_text.h"
#include "api/modules.h"
#include "instance/engine.h"
#include "instance/engine_threads.h"
#include "platform/zelcompat.h"
#include "logging/zellog.h"
#include "config/zelregistry.h"
#include <zeltts/zeltts.h>

namespace {

// An exception record in the instance log; never throws.
void LogException(CEngineContainer* handle, const char* text) noexcept
{
    try {
        if (std::shared_ptr<CLogQVTDyn> log = HandleLog(handle))
            log->Exception(1, "%s", text);
    } catch (...) {
    }
}

// Runs work on the handle's opened engine, held for the call (Open and
// Close wait for it): E_ZELTTS_INVALIDARG without one, E_ZELTTS_FAILED
// (logged as exceptionText when given) on an exception.
template <typename Work>
int OnEngine(CEngineContainer* handle, Work work, const char* exceptionText = nullptr)
{
    try {
        CEngineHold hold(handle);
        CEngine* engine = hold.get();
        return engine && engine->IsInit() ? work(engine) : E_ZELTTS_INVALIDARG;
    } catch (...) {
        if (exceptionText)
            LogException(handle, exceptionText);
        return E_ZELTTS_FAILED;
    }
}

// Runs work inside a catch-all answering failure.
template <typename Result, typename Work>
Result Guarded(Result failure, Work work)
{
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

// Whether the calling thread is the event thread of the handle's own
// instance: its callback, which Open and Close would end under itself.
// Refused with a log line.
bool IsOwnCallback(CEngineContainer* handle, const char* call)
{
    CEngine* engine = CInstanceThread::CurrentEventEngine();
    if (!engine || engine->GetContainer() != handle)
        return false;
    engine->GetLog()->Error(1, "%s: called from the handle's own callback, which it would end: refused", call);
    return true;
}

// Whether bits holds more than one set bit.
bool HasTwoBits(unsigned long bits)
{
    return (bits & (bits - 1)) != 0;
}

// One bit per number of the comma-separated list, taken modulo 32; an
// empty list gives bit 0, and the list ends at an empty item.
uint32_t FeatureMask(const char* text)
{
    uint32_t mask = 0;
    for (const char* item = text;;) {
        const char* comma = strchr(item, ',');
        if (comma == item)
            break;
        long number = strtol(item, nullptr, 10);
        mask |= 1u << (static_cast<unsigned long>(number) & 31u);
        if (!comma)
            break;
        item = comma + 1;
    }
    return mask;
}

void FillInfoEx(CSpeechFontInfo& font, ZELTTSINFOEX& info)
{
    const CNlpInfo& nlp = *font.m_lpNlpInfo;
    zelCopyField(info.szName, font.m_strFontName);
    {
        auto hold = nlp.Hold();
        zelCopyField(info.szLanguage, nlp.m_strLanguage);
        info.wLanguageId = nlp.m_wLangId;
        info.dwCodePage = nlp.m_dwCodePage;
    }
    info.dwReserved = 0;
    CZelString value;
    font.ReadData("GUID", value, KEYTYPE_GLOBAL);
    zelCopyField(info.szGUID, value);
    font.ReadData("Style", value, KEYTYPE_GLOBAL);
    zelCopyField(info.szStyle, value);
    font.ReadData("Dialect", value, KEYTYPE_GLOBAL);
    zelCopyField(info.szDialect, value);
    font.ReadData("FEATURES", value, KEYTYPE_GLOBAL);
    info.dwFeatures = FeatureMask(value);
    unsigned long wpm = info.dwWpm;
    font.ReadData("WPM", wpm, KEYTYPE_GLOBAL);
    info.dwWpm = static_cast<uint32_t>(wpm);
}

// A language table of a voice and its row count.
template <typename Row>
const Row* LanguageTable(const char* voice, unsigned long* count,
                         const Row* (CEnumerator::*table)(const char*, unsigned long&))
{
    return Guarded(static_cast<const Row*>(nullptr), [&]() -> const Row* {
        if (!count)
            return nullptr;
        *count = 0;
        LibraryPtr library = GetLibrary();
        if (!library)
            return nullptr;
        unsigned long rows = 0;
        const Row* rowsAt = (library->Catalogue()->*table)(voice, rows);
        *count = rows;
        return rowsAt;
    });
}

// The arguments of ZelTTS_Open, recorded in the log of the handle's
// library: whether they can be opened. Under the library's lock, which
// guards that log.
bool OpenArgumentsLocked(CEngineContainer* handle, const char* voice) ZEL_REQUIRES(g_Mutex)
{
    CLogQVTDyn* log = handle && handle->library ? handle->library->Log() : nullptr;
    if (log)
        log->Info(1, "ZelTTS_Open:%s", voice ? voice : "(null)");
    if (!voice) {
        if (log)
            log->Error(1, "ZelTTS_Open:no SpeechFont");
        return false;
    }
    if (!handle || !handle->library) {
        if (log)
            log->Error(1, "ZelTTS_Open:no Engine");
        return false;
    }
    return true;
}

// A new engine for the handle, opened on the voice of the handle's
// catalogue but not yet in the handle; null (logged) when it does not
// open, with its code in rc. Under the library's lock: voice loading is
// serialised across all instances. An engine that failed has started no
// thread, so it is deleted here.
std::unique_ptr<CEngine> NewEngineLocked(CEngineContainer* handle, const char* voice, unsigned long flags, int& rc)
    ZEL_REQUIRES(g_Mutex)
{
    CLogQVTDyn* log = handle->library->Log();
    CEnumerator* catalogue = handle->library->Catalogue();
    std::unique_ptr<CEngine> engine(new CEngine(handle, catalogue));
    engine->SetLog(HandleLog(handle));
    // The callback receives the handle unless the application sets another value.
    engine->SetSettings(ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(handle));
    if (!catalogue->GetFontInfo(voice)) {
        log->Error(1, "ZelTTS_Open:g_lpEnum->GetFontInfo %s", voice);
        rc = E_ZELTTS_INVALIDARG;
        return nullptr;
    }
    rc = engine->Init(voice, flags);
    if (rc == E_ZELTTS_NOERROR)
        return engine;
    log->Error(1, "ZelTTS_Open:Init");
    return nullptr;
}

} // namespace

// --- Library -------------------------------------------------------------

int ZelTTS_Init(void)
{
    return Guarded(0, [] { return InitModules(false, true) ? 1 : 0; });
}

int ZelTTS_Uninit(void)
{
    return Guarded(0, [] { return UninitModules(false) ? 1 : 0; });
}

int ZelTTS_GetNumVoices(void)
{
    return Guarded(E_ZELTTS_FAILED, [] {
        InitModules(true, true);
        LibraryPtr library = GetLibrary();
        if (!library)
            return E_ZELTTS_FAILED;
        CEnumerator* catalogue = library->Catalogue();
        catalogue->Init();
        unsigned long count = catalogue->GetNumSpeechFonts();
        return count > INT_MAX ? INT_MAX : static_cast<int>(count);
    });
}

int ZelTTS_EnumVoices(unsigned long index, char* name)
{
    return Guarded(E_ZELTTS_FAILED, [&] {
        InitModules(true, true);
        if (!name)
            return E_ZELTTS_INVALIDARG;
        name[0] = '\0';
        LibraryPtr library = GetLibrary();
        if (!library)
            return E_ZELTTS_FAILED;
        CEnumerator* catalogue = library->Catalogue();
        int size = ZELTTS_VOICE_NAME_SIZE;
        if (catalogue->EnumSpeechFont(index, name, size))
            return E_ZELTTS_NOERROR;
        name[0] = '\0';
        return E_ZELTTS_INVALIDARG;
    });
}

int ZelTTS_GetVoiceInfo(const char* voice, ZELTTSINFO* info)
{
    return Guarded(E_ZELTTS_FAILED, [&] {
        if (!info)
            return E_ZELTTS_INVALIDARG;
        LibraryPtr library = GetLibrary();
        if (!library)
            return E_ZELTTS_FAILED;
        CEnumerator* catalogue = library->Catalogue();
        return catalogue->GetSpeechFontInfo(voice, *info) ? E_ZELTTS_NOERROR : E_ZELTTS_INVALIDARG;
    });
}

int ZelTTS_Dialog(void)
{
    return E_ZELTTS_NOTIMPLEMENTED;
}

int PrivZelTTS_GetVoiceInfoEx(const char* voice, ZELTTSINFOEX* info)
{
    return Guarded(E_ZELTTS_FAILED, [&] {
        InitModules(true, true);
        LibraryPtr library = GetLibrary();
        CSpeechFontInfo* font = library ? library->Catalogue()->GetFontInfo(voice) : nullptr;
        if (!font || !font->m_lpNlpInfo || !info)
            return E_ZELTTS_INVALIDARG;
        FillInfoEx(*font, *info);
        return E_ZELTTS_NOERROR;
    });
}

const char* PrivZelTTS_GetRegistry(unsigned long index)
{
    return Guarded(static_cast<const char*>(nullptr), [&] {
        // The keys are fixed by the first start-up; asked before it, they
        // would name the default root.
        LoadPaths();
        enumTTSRegistryKeys key = ZELTTS_KEY_ROOT;
        if (index >= ZELTTS_KEY_ROOT_COPY && index <= ZELTTS_KEY_ENGINE)
            key = static_cast<enumTTSRegistryKeys>(index);
        return REGISTRY_GetKey(key);
    });
}

int PrivZelTTS_ReadData(const char* voice, const char* key, char* buffer, unsigned long* len)
{
    return Guarded(E_ZELTTS_FAILED, [&] {
        if (!len || !key || !*key)
            return E_ZELTTS_INVALIDARG;
        CZelString value;
        LibraryPtr library = GetLibrary();
        CSpeechFontInfo* font = library ? library->Catalogue()->GetFontInfo(voice) : nullptr;
        if (font) {
            font->ReadData(key, value, KEYTYPE_GLOBAL);
            if (value.IsEmpty() && font->m_lpNlpInfo)
                font->m_lpNlpInfo->ReadData(key, value, KEYTYPE_GLOBAL);
        }
        if (value.IsEmpty()) {
            *len = 0;
            return E_ZELTTS_INVALIDARG;
        }
        unsigned long needed = static_cast<unsigned long>(value.GetLength()) + 1;
        // A null buffer only asks for the size, whatever *len says.
        if (!buffer || *len < needed) {
            *len = needed;
            return E_ZELTTS_INVALIDARG;
        }
        *len = needed;
        memcpy(buffer, value.c_str(), needed);
        return E_ZELTTS_NOERROR;
    });
}

const ZELTTSPHONEMEDEF* PrivZelTtsGetPhoneme(const char* voice, unsigned long* count)
{
    return LanguageTable(voice, count, &CEnumerator::GetPhonemeInfo);
}

const ZELTTSMOUTHDEF* PrivZelTtsGetMouth(const char* voice, unsigned long* count)
{
    return LanguageTable(voice, count, &CEnumerator::GetMouthInfo);
}

const ZELTTSVISEMEDEF* PrivZelTtsGetViseme(const char* voice, unsigned long* count)
{
    return LanguageTable(voice, count, &CEnumerator::GetVisemeInfo);
}

// --- Instance life -------------------------------------------------------

CEngineContainer* ZelTTS_Create(void)
{
    std::unique_ptr<CEngineContainer> handle;
    try {
        if (!InitModules(true, true))
            return nullptr;
        CLibraryLock lock;
        LibraryPtr library = GetLibrary();
        if (!library)
            return nullptr;
        handle.reset(new CEngineContainer(library));
        std::shared_ptr<CLogQVTDyn> log = std::make_shared<CLogQVTDyn>("ZelTTS");
        CZelLockGuard hold(handle->m_lock);
        handle->lpLog = std::move(log);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

int ZelTTS_Open(CEngineContainer* handle, const char* voice, unsigned long flags)
{
    try {
        {
            CLibraryLock lock;
            if (!OpenArgumentsLocked(handle, voice))
                return E_ZELTTS_INVALIDARG;
        }
        if (IsOwnCallback(handle, "ZelTTS_Open"))
            return E_ZELTTS_FAILED;
        // The old instance stops first, without the library's lock: its
        // callback may be inside a function that takes the lock, and the
        // stop waits for the callback. A failed open leaves the handle
        // without an engine.
        DropEngine(handle);
        int rc = E_ZELTTS_FAILED;
        std::unique_ptr<CEngine> engine;
        {
            CLibraryLock lock;
            engine = NewEngineLocked(handle, voice, flags, rc);
        }
        // Two opens of one handle at once: the later one holds, and the
        // earlier one's engine stops here, without the lock.
        if (engine)
            PutEngine(handle, std::move(engine));
        return rc;
    } catch (...) {
        LogException(handle, "Open Except");
        return E_ZELTTS_FAILED;
    }
}

int ZelTTS_Close(CEngineContainer* handle)
{
    return Guarded(E_ZELTTS_FAILED, [&] {
        if (!handle)
            return E_ZELTTS_INVALIDARG;
        if (IsOwnCallback(handle, "ZelTTS_Close"))
            return E_ZELTTS_FAILED;
        DropEngine(handle);
        delete handle;
        return E_ZELTTS_NOERROR;
    });
}

int PrivZelTTS_LogAttach(CEngineContainer* handle, CLogQVTDyn* master)
{
    return Guarded(E_ZELTTS_FAILED, [&] {
        if (!handle)
            return E_ZELTTS_FAILED;
        if (!master || !HandleLog(handle))
            return E_ZELTTS_NOERROR;
        // The new log exists before the old one goes: the master may be
        // the old log itself. The engine, whose threads may be writing to
        // the old one, keeps it until it ends.
        std::shared_ptr<CLogQVTDyn> log = std::make_shared<CLogQVTDyn>();
        log->SetMaster(*master);
        CEngineHold hold(handle);
        {
            CZelLockGuard held(handle->m_lock);
            handle->lpLog = log;
        }
        if (CEngine* engine = hold.get())
            engine->SetLog(log);
        return E_ZELTTS_NOERROR;
    });
}

int ZelTTS_GetInstanceInfo(CEngineContainer* handle, ZELTTSINFO* info)
{
    if (!info)
        return E_ZELTTS_INVALIDARG;
    return OnEngine(handle, [&](CEngine* engine) { return engine->GetMainVoiceInfo(*info); });
}

// --- Speaking, writing and pull reading ----------------------------------

int ZelTTS_Speak(CEngineContainer* handle, const char* text, unsigned long flags)
{
    return OnEngine(handle, [&](CEngine* engine) {
        return text ? engine->Speak(text, flags) : E_ZELTTS_INVALIDARG;
    });
}

int ZelTTS_Write(CEngineContainer* handle, const char* text, const char* file, unsigned long flags)
{
    return OnEngine(handle, [&](CEngine* engine) {
        if (!text || !file || !*file)
            return E_ZELTTS_INVALIDARG;
        if (HasTwoBits(flags & ZELTTS_FMT_MASK)) {
            // Two formats at once would be written as neither.
            engine->GetLog()->Error(1, "ZelTTS_Write: more than one file format in the flags %#lx", flags);
            return E_ZELTTS_INVALIDARG;
        }
        return engine->Write(text, file, flags);
    });
}

int ZelTTS_InsertText(CEngineContainer* handle, const char* text, unsigned long flags)
{
    return OnEngine(
        handle, [&](CEngine* engine) { return engine->Insert(text, flags); }, "InsertText");
}

int ZelTTS_ReadBuffer(CEngineContainer* handle, void* buffer, unsigned int count, unsigned long* got)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->Read(buffer, count, got); });
}

int PrivZelTTS_ReadEx(CEngineContainer* handle, void* buffer, unsigned int count, unsigned long* got,
                      tagTTSPhoneme** phoneme, tagTTSSentence** sentence)
{
    return OnEngine(handle, [&](CEngine* engine) {
        return engine->ReadEx(buffer, count, got, phoneme, sentence);
    });
}

int ZelTTS_Reset(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->Reset(); });
}

int ZelTTS_Pause(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->Pause(); });
}

int ZelTTS_Resume(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->Resume(); });
}

// --- Settings, callback and equalizer ------------------------------------

int ZelTTS_SetSettings(CEngineContainer* handle, ZelTtsParam param, unsigned long value)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->SetSettings(param, value); });
}

int ZelTTS_GetSettings(CEngineContainer* handle, ZelTtsParam param, unsigned long* value)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->GetSettings(param, value); });
}

int ZelTTS_SetCallback(CEngineContainer* handle, void* callback, unsigned long type)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->SetCallback(callback, type); });
}

int ZelTTS_GetCallback(CEngineContainer* handle, void** callback, unsigned long* type)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->GetCallback(callback, type); });
}

int ZelTTS_SetFilterPreset(CEngineContainer* handle, const char* preset)
{
    return OnEngine(handle, [&](CEngine* engine) {
        // An unknown preset is only logged.
        if (!preset || !*preset || stricmp(preset, "none") == 0)
            engine->FilterOff();
        else
            engine->SetFilter(true, preset);
        return E_ZELTTS_NOERROR;
    });
}

int ZelTTS_GetFilterPreset(CEngineContainer* handle, char* preset)
{
    return OnEngine(handle, [&](CEngine* engine) {
        if (!preset)
            return E_ZELTTS_INVALIDARG;
        bool on = false;
        CZelString text;
        engine->GetFilter(on, text);
        if (!on)
            text.Empty();
        // GetFilter keeps within the room; the bound guards the caller's
        // buffer whatever it hands back.
        const size_t size = std::min(static_cast<size_t>(text.GetLength()), size_t{ZELTTS_MAX_PRESET_NAME - 1});
        memcpy(preset, text.c_str(), size);
        preset[size] = '\0';
        return E_ZELTTS_NOERROR;
    });
}

// --- Phoneme queries -----------------------------------------------------

int ZelTTS_PhoGetMouth(CEngineContainer* handle, tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->GetMouthInfo(phoneme, mouth); });
}

int ZelTTS_PhoGetDuration(CEngineContainer* handle, tagTTSPhoneme* phoneme, unsigned long* duration)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->GetPhonemeInfo(phoneme, duration); });
}

int ZelTTS_PhoGetViseme(CEngineContainer* handle, tagTTSPhoneme* phoneme, unsigned long* viseme)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->GetVisemeInfo(phoneme, viseme); });
}

// --- Dictionaries --------------------------------------------------------

int ZelTTS_DictLoad(CEngineContainer* handle, void** dict, const char* file)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictLoad(dict, file); });
}

int ZelTTS_DictGetNumLoaded(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->DictGetNumLoaded(); });
}

int ZelTTS_DictGetMax(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->DictGetMaxNum(); });
}

int ZelTTS_DictEnum(CEngineContainer* handle, void** dict, unsigned long index)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictEnum(dict, index); });
}

int ZelTTS_DictIsModified(CEngineContainer* handle, void* dict)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictIsModified(dict); });
}

int ZelTTS_DictUnload(CEngineContainer* handle, void* dict)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictUnload(dict); });
}

int ZelTTS_DictUnloadAll(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->DictUnloadAll(); });
}

int ZelTTS_DictEnable(CEngineContainer* handle, void* dict)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictEnable(dict); });
}

int ZelTTS_DictDisable(CEngineContainer* handle, void* dict)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictDisable(dict); });
}

int ZelTTS_DictSave(CEngineContainer* handle, void* dict, const char* file)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictSave(dict, file); });
}

int ZelTTS_DictSaveAll(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->DictSaveAll(); });
}

int ZelTTS_DictAddWord(CEngineContainer* handle, void* dict, const char* word, const char* transcription,
                       ZelTtsWordType type)
{
    return OnEngine(handle, [&](CEngine* engine) {
        return engine->DictAddWord(dict, word, transcription, type);
    });
}

int ZelTTS_DictRemoveWord(CEngineContainer* handle, void* dict, const char* word)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictRemoveWord(dict, word); });
}

int ZelTTS_DictGetWordTrans(CEngineContainer* handle, void* dict, const char* word, char* transcription,
                            unsigned long* len, ZelTtsWordType* type)
{
    return OnEngine(handle, [&](CEngine* engine) {
        return engine->DictGetWordTrans(dict, word, transcription, len, type);
    });
}

int ZelTTS_DictGetNumEntries(CEngineContainer* handle, void* dict)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictGetNumEntries(dict); });
}

int ZelTTS_DictGetEntry(CEngineContainer* handle, void* dict, unsigned long index, char* entry, unsigned long* len)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictGetEntry(dict, index, entry, len); });
}

int ZelTTS_DictGetInfo(CEngineContainer* handle, void* dict, tagDictInfo* info)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictGetInfo(dict, info); });
}

int ZelTTS_DictGetInfoFromFile(CEngineContainer* handle, const char* file, tagDictInfo* info)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictGetInfoFromFile(file, info); });
}

int ZelTTS_DictSetInfo(CEngineContainer* handle, void* dict, tagDictInfo info)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictSetInfo(dict, info); });
}

int ZelTTS_DictSetPassword(CEngineContainer* handle, void* dict, const char* first, const char* second)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictSetPassword(dict, first, second); });
}

int ZelTTS_DictGetDefList(CEngineContainer* handle, char* list, unsigned long* len)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictGetDefList(list, len); });
}

int ZelTTS_DictSetDefList(CEngineContainer* handle, const char* list)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->DictSetDefList(list); });
}

// --- Transcription and phonetic sets -------------------------------------

const char* PrivZelTtsGetTranscript(CEngineContainer* handle, const char* word)
{
    return Guarded(static_cast<const char*>(nullptr), [&]() -> const char* {
        CEngineHold hold(handle);
        CEngine* engine = hold.get();
        return engine && engine->IsInit() ? engine->PhonetizeWord(word) : nullptr;
    });
}

int PrivZelTtsPhonetizeWordInExtSampaSet(CEngineContainer* handle, const char* word, char* out, unsigned long* len,
                                         unsigned long flags)
{
    return OnEngine(handle, [&](CEngine* engine) {
        return engine->PhonetizeWordInExtSampaSet(word, out, len, flags);
    });
}

int PrivZelTtsIsTarselEnable(CEngineContainer* handle)
{
    return OnEngine(handle, [](CEngine* engine) { return engine->IsTarselEnable(); });
}

int PrivZelTtsPhonetizeWordInTarselSet(CEngineContainer* handle, const char* word, char* out, unsigned long* len,
                                       unsigned long flags)
{
    return OnEngine(handle, [&](CEngine* engine) {
        return engine->PhonetizeWordInTarselSet(word, out, len, flags);
    });
}

int PrivZelTtsConvertSampaToTarsel(CEngineContainer* handle, const char* in, char* out, unsigned long* len)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->ConvertSampaToTarsel(in, out, len); });
}

int PrivZelTtsConvertTarselToSampa(CEngineContainer* handle, const char* in, char* out, unsigned long* len)
{
    return OnEngine(handle, [&](CEngine* engine) { return engine->ConvertTarselToSampa(in, out, len); });
}
