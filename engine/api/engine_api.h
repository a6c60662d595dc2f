#ifndef ZEL_ENGINE_API_H
#define ZEL_ENGINE_API_H

// The engine operations that the exported functions call: the one seam
// between the application interface (zeltts_api.cpp) and the engine
// instance. The exported functions own the handle test, the argument
// tests of their own and the catch-all; an operation here is called only
// on an engine that EngineIsInit reports initialised, except for the life
// operations that ZelTTS_Open and ZelTTS_Close use. Any operation may
// throw; the caller catches.
//
// Results are the application interface's codes (zeltts.h).

#include <zeltts/ttsrecords.h>
#include <zeltts/zeltts.h>
#include "strings/zelstring.h"

class CEngine;
class CLogQVTDyn;

// --- Life (ZelTTS_Open, ZelTTS_Close, PrivZelTTS_LogAttach) -------------
// A new instance for the handle, not yet initialised; never null. It holds
// the library's catalogue (when started) until EngineDelete. Under g_Mutex.
CEngine* EngineNew(CEngineContainer* container);
// Stops the instance's threads and frees it with its voices, then lets go
// of its catalogue; null is fine.
void EngineDelete(CEngine* engine);
// Whether EngineInit succeeded.
bool EngineIsInit(const CEngine* engine);
// Installs the instance log (borrowed from the handle).
void EngineSetLog(CEngine* engine, CLogQVTDyn* log);
// Loads the voice (a catalogue name) with the open flags: 0, -10 or -7.
int EngineInit(CEngine* engine, const char* voice, unsigned long flags);
// The name in the main voice's own record; null without a main voice.
const char* EngineGetMainVoiceName(CEngine* engine);

// --- Speaking, writing and pull reading ---------------------------------
int EngineSpeak(CEngine* engine, const char* text, unsigned long flags);
int EngineWrite(CEngine* engine, const char* text, const char* file, unsigned long flags);
int EngineInsert(CEngine* engine, const char* text, unsigned long flags);
int EngineRead(CEngine* engine, void* buffer, unsigned int count, unsigned long* got);
int EngineReadEx(CEngine* engine, void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                 tagTTSSentence** sentence);
int EngineReset(CEngine* engine);
int EnginePause(CEngine* engine);
int EngineResume(CEngine* engine);

// --- Settings, callback and equalizer -----------------------------------
int EngineSetSettings(CEngine* engine, ZelTtsParam param, unsigned long value);
int EngineGetSettings(CEngine* engine, ZelTtsParam param, unsigned long* value);
int EngineSetCallback(CEngine* engine, void* callback, unsigned long type);
int EngineGetCallback(CEngine* engine, void** callback, unsigned long* type);
// Switches the main voice's equalizer to preset (a name or a gain list),
// enabled or not: 0 or -10.
int EngineSetFilter(CEngine* engine, bool enable, const char* preset);
// Switches the main voice's equalizer off, keeping its gains.
void EngineFilterOff(CEngine* engine);
// Whether the main voice's equalizer is on, and its preset name (or gains).
int EngineGetFilter(CEngine* engine, bool& on, CZelString& preset);

// --- Phoneme queries ----------------------------------------------------
int EngineGetPhonemeInfo(CEngine* engine, tagTTSPhoneme* phoneme, unsigned long* duration);
int EngineGetMouthInfo(CEngine* engine, tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth);
int EngineGetVisemeInfo(CEngine* engine, tagTTSPhoneme* phoneme, unsigned long* viseme);

// --- Dictionaries of the main voice -------------------------------------
int EngineDictLoad(CEngine* engine, void** dict, const char* file);
int EngineDictGetNumLoaded(CEngine* engine);
int EngineDictGetMaxNum(CEngine* engine);
int EngineDictEnum(CEngine* engine, void** dict, unsigned long index);
int EngineDictIsModified(CEngine* engine, void* dict);
int EngineDictUnload(CEngine* engine, void* dict);
int EngineDictUnloadAll(CEngine* engine);
int EngineDictEnable(CEngine* engine, void* dict);
int EngineDictDisable(CEngine* engine, void* dict);
int EngineDictSave(CEngine* engine, void* dict, const char* file);
int EngineDictSaveAll(CEngine* engine);
int EngineDictAddWord(CEngine* engine, void* dict, const char* word, const char* transcription,
                      ZelTtsWordType type);
int EngineDictRemoveWord(CEngine* engine, void* dict, const char* word);
int EngineDictGetWordTrans(CEngine* engine, void* dict, const char* word, char* transcription,
                           unsigned long* len, ZelTtsWordType* type);
int EngineDictGetNumEntries(CEngine* engine, void* dict);
int EngineDictGetEntry(CEngine* engine, void* dict, unsigned long index, char* entry, unsigned long* len);
int EngineDictGetInfo(CEngine* engine, void* dict, tagDictInfo* info);
int EngineDictGetInfoFromFile(CEngine* engine, const char* file, tagDictInfo* info);
int EngineDictSetInfo(CEngine* engine, void* dict, const tagDictInfo& info);
int EngineDictSetPassword(CEngine* engine, void* dict, const char* first, const char* second);
int EngineDictGetDefList(CEngine* engine, char* list, unsigned long* len);
int EngineDictSetDefList(CEngine* engine, const char* list);

// --- Transcription and phonetic sets ------------------------------------
// The transcript of word, owned by the instance; null for no word.
const char* EnginePhonetizeWord(CEngine* engine, const char* word);
int EnginePhonetizeWordInExtSampaSet(CEngine* engine, const char* word, char* out, unsigned long* len,
                                     unsigned long flags);
int EngineIsTarselEnable(CEngine* engine);
int EnginePhonetizeWordInTarselSet(CEngine* engine, const char* word, char* out, unsigned long* len,
                                   unsigned long flags);
int EngineConvertSampaToTarsel(CEngine* engine, const char* in, char* out, unsigned long* len);
int EngineConvertTarselToSampa(CEngine* engine, const char* in, char* out, unsigned long* len);

#endif
