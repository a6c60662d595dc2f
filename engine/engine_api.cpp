// The engine operations the exported functions call. The life operations
// forward to the engine instance; the others answer as for an instance
// that cannot do that work yet.

#include "engine_api.h"

#include "engine.h"

namespace {

// The answer of every operation below that the instance cannot do yet. Callers get the
// invalid-argument code rather than a failure code, and no state is touched.
const int kNotAvailable = E_ZELTTS_INVALIDARG;

} // namespace

// Only allocates the instance. It is not usable until EngineInit succeeds, which EngineIsInit
// reports.
CEngine* EngineNew(CEngineContainer* container)
{
    return new CEngine(container);
}

// The destructor ends the worker threads and frees the voices, preprocessors, codec and
// destination before it releases the catalogue reference.
void EngineDelete(CEngine* engine)
{
    delete engine;
}

// True only once Init has completed every step, since Init sets the flag last.
bool EngineIsInit(const CEngine* engine)
{
    return engine->IsInit();
}

// This picks the borrowed-pointer overload, so the caller keeps the log alive as long as the
// instance. This overload also takes the engine's turn to hand the log to the text queue.
void EngineSetLog(CEngine* engine, CLogQVTDyn* log)
{
    engine->SetLog(log);
}

// Answers E_ZELTTS_NOERROR, or E_ZELTTS_INVALIDARG for a null or unknown voice, a voice that fails
// to load, or a codec that cannot be made. It answers E_ZELTTS_FAILED when anything throws.
int EngineInit(CEngine* engine, const char* voice, unsigned long flags)
{
    return engine->Init(voice, flags);
}

// Null while no main voice is loaded. Otherwise the text belongs to the main voice's catalogue
// record and is not a copy.
const char* EngineGetMainVoiceName(CEngine* engine)
{
    return engine->GetMainVoiceName();
}

// Requests, pull reading and playback control refuse at once. Nothing is queued and no message
// reaches the callback.
int EngineSpeak(CEngine*, const char*, unsigned long) { return kNotAvailable; }
int EngineWrite(CEngine*, const char*, const char*, unsigned long) { return kNotAvailable; }
int EngineInsert(CEngine*, const char*, unsigned long) { return kNotAvailable; }
int EngineRead(CEngine*, void*, unsigned int, unsigned long*) { return kNotAvailable; }
int EngineReadEx(CEngine*, void*, unsigned int, unsigned long*, tagTTSPhoneme**, tagTTSSentence**)
{
    return kNotAvailable;
}
int EngineReset(CEngine*) { return kNotAvailable; }
int EnginePause(CEngine*) { return kNotAvailable; }
int EngineResume(CEngine*) { return kNotAvailable; }

// Settings and callback registration refuse in the same way, so a callback set here is never
// called.
int EngineSetSettings(CEngine*, ZelTtsParam, unsigned long) { return kNotAvailable; }
int EngineGetSettings(CEngine*, ZelTtsParam, unsigned long*) { return kNotAvailable; }
int EngineSetCallback(CEngine*, void*, unsigned long) { return kNotAvailable; }
int EngineGetCallback(CEngine*, void**, unsigned long*) { return kNotAvailable; }
int EngineSetFilter(CEngine*, bool, const char*) { return kNotAvailable; }
// There is no filter to switch off, so this does nothing.
void EngineFilterOff(CEngine*) {}
// Unlike the other queries, this one succeeds and reports the filter as off with an empty preset.
int EngineGetFilter(CEngine*, bool& on, CZelString& preset)
{
    on = false;
    preset.Empty();
    return E_ZELTTS_NOERROR;
}

int EngineGetPhonemeInfo(CEngine*, tagTTSPhoneme*, unsigned long*) { return kNotAvailable; }
int EngineGetMouthInfo(CEngine*, tagTTSPhoneme*, ZELTTSMOUTH*) { return kNotAvailable; }
int EngineGetVisemeInfo(CEngine*, tagTTSPhoneme*, unsigned long*) { return kNotAvailable; }

// Dictionary operations refuse. The count queries also return the refusal code rather than a
// count, so a negative answer must not be read as a number.
int EngineDictLoad(CEngine*, void**, const char*) { return kNotAvailable; }
int EngineDictGetNumLoaded(CEngine*) { return kNotAvailable; }
int EngineDictGetMaxNum(CEngine*) { return kNotAvailable; }
int EngineDictEnum(CEngine*, void**, unsigned long) { return kNotAvailable; }
int EngineDictIsModified(CEngine*, void*) { return kNotAvailable; }
int EngineDictUnload(CEngine*, void*) { return kNotAvailable; }
int EngineDictUnloadAll(CEngine*) { return kNotAvailable; }
int EngineDictEnable(CEngine*, void*) { return kNotAvailable; }
int EngineDictDisable(CEngine*, void*) { return kNotAvailable; }
int EngineDictSave(CEngine*, void*, const char*) { return kNotAvailable; }
int EngineDictSaveAll(CEngine*) { return kNotAvailable; }
int EngineDictAddWord(CEngine*, void*, const char*, const char*, ZelTtsWordType) { return kNotAvailable; }
int EngineDictRemoveWord(CEngine*, void*, const char*) { return kNotAvailable; }
int EngineDictGetWordTrans(CEngine*, void*, const char*, char*, unsigned long*, ZelTtsWordType*)
{
    return kNotAvailable;
}
int EngineDictGetNumEntries(CEngine*, void*) { return kNotAvailable; }
int EngineDictGetEntry(CEngine*, void*, unsigned long, char*, unsigned long*) { return kNotAvailable; }
int EngineDictGetInfo(CEngine*, void*, tagDictInfo*) { return kNotAvailable; }
int EngineDictGetInfoFromFile(CEngine*, const char*, tagDictInfo*) { return kNotAvailable; }
int EngineDictSetInfo(CEngine*, void*, const tagDictInfo&) { return kNotAvailable; }
int EngineDictSetPassword(CEngine*, void*, const char*, const char*) { return kNotAvailable; }
int EngineDictGetDefList(CEngine*, char*, unsigned long*) { return kNotAvailable; }
int EngineDictSetDefList(CEngine*, const char*) { return kNotAvailable; }

// Null, the same answer as for no word, so callers get no transcript.
const char* EnginePhonetizeWord(CEngine*, const char*) { return nullptr; }
int EnginePhonetizeWordInExtSampaSet(CEngine*, const char*, char*, unsigned long*, unsigned long)
{
    return kNotAvailable;
}
// Returns the refusal code rather than a yes or no answer.
int EngineIsTarselEnable(CEngine*) { return kNotAvailable; }
int EnginePhonetizeWordInTarselSet(CEngine*, const char*, char*, unsigned long*, unsigned long)
{
    return kNotAvailable;
}
int EngineConvertSampaToTarsel(CEngine*, const char*, char*, unsigned long*) { return kNotAvailable; }
int EngineConvertTarselToSampa(CEngine*, const char*, char*, unsigned long*) { return kNotAvailable; }
