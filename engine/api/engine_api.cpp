// The engine operations the exported functions call, forwarded to the
// engine instance.

#include "api/engine_api.h"

#include <memory>

#include "api/modules.h"
#include "catalogue/enumerator.h"
#include "instance/engine.h"

namespace {

// Deleter that lets a unique_ptr hold a counted catalogue reference: leaving scope calls Release
// on the catalogue instead of deleting it, and unique_ptr never calls it for a null pointer.
struct CatalogueRelease {
    void operator()(CEnumerator* catalogue) const { catalogue->Release(); }
};

} // namespace

// Builds an engine that owns its own reference to whatever catalogue g_lpEnum holds at this
// moment.
CEngine* EngineNew(CEngineContainer* container)
{
    // g_lpEnum is read once with load(), so the same pointer is used below even if the global
    // changes meanwhile; the guard stands for the reference that AddRef adds on the next line.
    std::unique_ptr<CEnumerator, CatalogueRelease> catalogue(g_lpEnum.load());
    if (catalogue)
        catalogue->AddRef();
    // If the allocation or the CEngine constructor throws, the guard releases the reference just
    // added, so a failed creation leaves the catalogue's count as it was.
    CEngine* engine = new CEngine(container, catalogue.get());
    // On success the reference passes to the engine without being released. When g_lpEnum is null,
    // the engine is built with nullptr and nothing is counted.
    catalogue.release();
    return engine;
}

// Undoes EngineNew; a null engine is ignored.
void EngineDelete(CEngine* engine)
{
    if (!engine)
        return;
    // The catalogue the engine reports as its own is held here and released only when this guard
    // leaves scope, after the delete, so the engine is destroyed while that reference is still
    // counted. A null catalogue is skipped.
    std::unique_ptr<CEnumerator, CatalogueRelease> catalogue(engine->GetOwnCatalogue());
    delete engine;
}

// From here on, each function passes its arguments to the CEngine method of the same name, without
// the Engine prefix, and returns that method's result unchanged. None of them checks for a null
// engine, so each needs one made by EngineNew and not yet given to EngineDelete.
bool EngineIsInit(const CEngine* engine)
{
    return engine->IsInit();
}

void EngineSetLog(CEngine* engine, CLogQVTDyn* log)
{
    engine->SetLog(log);
}

int EngineInit(CEngine* engine, const char* voice, unsigned long flags)
{
    return engine->Init(voice, flags);
}

const char* EngineGetMainVoiceName(CEngine* engine)
{
    return engine->GetMainVoiceName();
}

int EngineSpeak(CEngine* engine, const char* text, unsigned long flags)
{
    return engine->Speak(text, flags);
}

int EngineWrite(CEngine* engine, const char* text, const char* file, unsigned long flags)
{
    return engine->Write(text, file, flags);
}

int EngineInsert(CEngine* engine, const char* text, unsigned long flags)
{
    return engine->Insert(text, flags);
}

// count, the buffer and got go to the engine as they are; no size check or clearing happens at
// this layer.
int EngineRead(CEngine* engine, void* buffer, unsigned int count, unsigned long* got)
{
    return engine->Read(buffer, count, got);
}

int EngineReadEx(CEngine* engine, void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                 tagTTSSentence** sentence)
{
    return engine->ReadEx(buffer, count, got, phoneme, sentence);
}

int EngineReset(CEngine* engine)
{
    return engine->Reset();
}

int EnginePause(CEngine* engine)
{
    return engine->Pause();
}

int EngineResume(CEngine* engine)
{
    return engine->Resume();
}

int EngineSetSettings(CEngine* engine, ZelTtsParam param, unsigned long value)
{
    return engine->SetSettings(param, value);
}

int EngineGetSettings(CEngine* engine, ZelTtsParam param, unsigned long* value)
{
    return engine->GetSettings(param, value);
}

int EngineSetCallback(CEngine* engine, void* callback, unsigned long type)
{
    return engine->SetCallback(callback, type);
}

int EngineGetCallback(CEngine* engine, void** callback, unsigned long* type)
{
    return engine->GetCallback(callback, type);
}

int EngineSetFilter(CEngine* engine, bool enable, const char* preset)
{
    return engine->SetFilter(enable, preset);
}

void EngineFilterOff(CEngine* engine)
{
    engine->FilterOff();
}

// on and preset are non-const references, so the engine writes its answer straight into the
// caller's objects.
int EngineGetFilter(CEngine* engine, bool& on, CZelString& preset)
{
    return engine->GetFilter(on, preset);
}

int EngineGetPhonemeInfo(CEngine* engine, tagTTSPhoneme* phoneme, unsigned long* duration)
{
    return engine->GetPhonemeInfo(phoneme, duration);
}

int EngineGetMouthInfo(CEngine* engine, tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth)
{
    return engine->GetMouthInfo(phoneme, mouth);
}

int EngineGetVisemeInfo(CEngine* engine, tagTTSPhoneme* phoneme, unsigned long* viseme)
{
    return engine->GetVisemeInfo(phoneme, viseme);
}

int EngineDictLoad(CEngine* engine, void** dict, const char* file)
{
    return engine->DictLoad(dict, file);
}

int EngineDictGetNumLoaded(CEngine* engine)
{
    return engine->DictGetNumLoaded();
}

int EngineDictGetMaxNum(CEngine* engine)
{
    return engine->DictGetMaxNum();
}

int EngineDictEnum(CEngine* engine, void** dict, unsigned long index)
{
    return engine->DictEnum(dict, index);
}

int EngineDictIsModified(CEngine* engine, void* dict)
{
    return engine->DictIsModified(dict);
}

int EngineDictUnload(CEngine* engine, void* dict)
{
    return engine->DictUnload(dict);
}

int EngineDictUnloadAll(CEngine* engine)
{
    return engine->DictUnloadAll();
}

int EngineDictEnable(CEngine* engine, void* dict)
{
    return engine->DictEnable(dict);
}

int EngineDictDisable(CEngine* engine, void* dict)
{
    return engine->DictDisable(dict);
}

int EngineDictSave(CEngine* engine, void* dict, const char* file)
{
    return engine->DictSave(dict, file);
}

int EngineDictSaveAll(CEngine* engine)
{
    return engine->DictSaveAll();
}

int EngineDictAddWord(CEngine* engine, void* dict, const char* word, const char* transcription,
                      ZelTtsWordType type)
{
    return engine->DictAddWord(dict, word, transcription, type);
}

int EngineDictRemoveWord(CEngine* engine, void* dict, const char* word)
{
    return engine->DictRemoveWord(dict, word);
}

int EngineDictGetWordTrans(CEngine* engine, void* dict, const char* word, char* transcription,
                           unsigned long* len, ZelTtsWordType* type)
{
    return engine->DictGetWordTrans(dict, word, transcription, len, type);
}

int EngineDictGetNumEntries(CEngine* engine, void* dict)
{
    return engine->DictGetNumEntries(dict);
}

int EngineDictGetEntry(CEngine* engine, void* dict, unsigned long index, char* entry, unsigned long* len)
{
    return engine->DictGetEntry(dict, index, entry, len);
}

int EngineDictGetInfo(CEngine* engine, void* dict, tagDictInfo* info)
{
    return engine->DictGetInfo(dict, info);
}

int EngineDictGetInfoFromFile(CEngine* engine, const char* file, tagDictInfo* info)
{
    return engine->DictGetInfoFromFile(file, info);
}

// info is passed by reference, so the engine reads the caller's object directly.
int EngineDictSetInfo(CEngine* engine, void* dict, const tagDictInfo& info)
{
    return engine->DictSetInfo(dict, info);
}

int EngineDictSetPassword(CEngine* engine, void* dict, const char* first, const char* second)
{
    return engine->DictSetPassword(dict, first, second);
}

int EngineDictGetDefList(CEngine* engine, char* list, unsigned long* len)
{
    return engine->DictGetDefList(list, len);
}

int EngineDictSetDefList(CEngine* engine, const char* list)
{
    return engine->DictSetDefList(list);
}

// Returns the engine's pointer as it is; no copy is made here, so how long the text lasts is up to
// the engine.
const char* EnginePhonetizeWord(CEngine* engine, const char* word)
{
    return engine->PhonetizeWord(word);
}

int EnginePhonetizeWordInExtSampaSet(CEngine* engine, const char* word, char* out, unsigned long* len,
                                     unsigned long flags)
{
    return engine->PhonetizeWordInExtSampaSet(word, out, len, flags);
}

int EngineIsTarselEnable(CEngine* engine)
{
    return engine->IsTarselEnable();
}

int EnginePhonetizeWordInTarselSet(CEngine* engine, const char* word, char* out, unsigned long* len,
                                   unsigned long flags)
{
    return engine->PhonetizeWordInTarselSet(word, out, len, flags);
}

// Both conversions have the same shape: in is read, and out and len go to the engine untouched for
// it to fill.
int EngineConvertSampaToTarsel(CEngine* engine, const char* in, char* out, unsigned long* len)
{
    return engine->ConvertSampaToTarsel(in, out, len);
}

int EngineConvertTarselToSampa(CEngine* engine, const char* in, char* out, unsigned long* len)
{
    return engine->ConvertTarselToSampa(in, out, len);
}
