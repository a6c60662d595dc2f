#ifndef ZEL_NLP_DICT_H
#define ZEL_NLP_DICT_H

// CNlpDict: a voice's binding of the dictionary functions (TTSDICT_*) and
// of the optional phonetic-set functions of its language module, bound from
// the library of the voice's language binding (CNlp) and called with its
// module instance. Besides forwarding, it keeps the voice's lists of
// default dictionaries, the "DefDict" value of the voice's user key and of
// its own key, and builds word transcriptions by running the module on
// one word.
//
// Results: the module's codes and counts pass through unchanged. -21 when
// an optional function is missing, -23 for any call before a successful
// Init.
//
// Threads: no lock. The dictionary calls run on the application's thread
// and share the module instance with the engine thread; PhonetizeWord
// replaces the chunk the language binding works on, so it is only called
// while the instance is neither speaking, writing nor being read.

#include <memory>

#include <zeltts/ttsnlp.h>
#include "logging/zellog.h"
#include "strings/zelstring.h"

class CNlp;

class CNlpDict {
public:
    CNlpDict();
    ~CNlpDict();
    CNlpDict(const CNlpDict&) = delete;
    CNlpDict& operator=(const CNlpDict&) = delete;

    // Binds the functions from nlp's library: 0; -10 for a null nlp; -12
    // when a required function is missing (the voice is then not loaded).
    int Init(CNlp* nlp);
    void SetLog(const CLogQVTDyn& master);

    int Load(void** dict, const char* file);
    int GetNumDictLoaded();
    // TTSDICT_getMaxNumDictEx when the module has it, else the plain one.
    int GetMaxNumDict();
    int EnumDict(void** dict, unsigned long index);
    int IsDictModified(void* dict);
    int Unload(void* dict);
    int UnloadAllDict();
    int EnableDict(void* dict);
    int DisableDict(void* dict);
    int SaveDict(void* dict, const char* file);
    int SaveAllDict();
    int AddWord(void* dict, const char* word, const char* transcription, ZelTtsWordType type);
    int RemoveWord(void* dict, const char* word);
    int GetWordTrans(void* dict, const char* word, char* transcription, unsigned long* len, ZelTtsWordType* type);
    int GetNumEntries(void* dict);
    int GetEntry(void* dict, unsigned long index, char* entry, unsigned long* len);
    int GetDictInfo(void* dict, tagDictInfo* info);
    int GetDictInfoFromFile(const char* file, tagDictInfo* info);
    int SetDictInfo(void* dict, tagDictInfo info);
    int SetPassword(void* dict, const char* first, const char* second);

    int phonetizeWordInExtSampaSet(const char* word, char* out, unsigned long* len, unsigned long flags);
    int isTarselEnable();
    int phonetizeWordInTarselSet(const char* word, char* out, unsigned long* len, unsigned long flags);
    int convertSampaToTarsel(const char* in, char* out, unsigned long* len);
    int convertTarselToSampa(const char* in, char* out, unsigned long* len);

    // list selects ("user", "global", anything else: both, user first,
    // joined by ';'; letter case ignored) and receives the list. 0 when a
    // list was found, 1 when not.
    int GetDefaultList(CZelString& list);
    // Stores list as the user list, or, when it starts with "::", as the
    // voice's own (global) list, and writes the configuration file. 0; -10
    // for a global list of a user voice or when the value could not be
    // stored or written.
    int SetDefaultList(CZelString& list);
    // Loads every dictionary of the default lists, last entry first (so the
    // global list before the user list), each file once; a failing entry
    // is logged and passed over. 1 without any list, else 0.
    int LoadDefDict();
    // "# " followed by the word's phoneme names, each with a blank after
    // it, silences left out; null for a null or empty word. Valid until the
    // next call.
    const char* PhonetizeWord(const char* word);

private:
    TTSNLP_HANDLE Handle() const;
    // The voice's record says it is a user voice (no global list).
    bool IsUserVoice() const;
    bool StoreList(bool global, const CZelString& list);

    CNlp* m_lpNlp;

    PFN_TTSDICT_load m_lpfnLoad;
    PFN_TTSDICT_getNumDictLoaded m_lpfnGetNumDictLoaded;
    PFN_TTSDICT_getMaxNumDict m_lpfnGetMaxNumDict;
    PFN_TTSDICT_getMaxNumDictEx m_lpfnGetMaxNumDictEx;
    PFN_TTSDICT_enumDict m_lpfnEnumDict;
    PFN_TTSDICT_isDictModified m_lpfnIsDictModified;
    PFN_TTSDICT_unload m_lpfnUnload;
    PFN_TTSDICT_unloadAllDict m_lpfnUnloadAllDict;
    PFN_TTSDICT_enableDict m_lpfnEnableDict;
    PFN_TTSDICT_disableDict m_lpfnDisableDict;
    PFN_TTSDICT_saveDict m_lpfnSaveDict;
    PFN_TTSDICT_saveAllDict m_lpfnSaveAllDict;
    PFN_TTSDICT_addWord m_lpfnAddWord;
    PFN_TTSDICT_removeWord m_lpfnRemoveWord;
    PFN_TTSDICT_getWordTrans m_lpfnGetWordTrans;
    PFN_TTSDICT_getNumEntries m_lpfnGetNumEntries;
    PFN_TTSDICT_getEntry m_lpfnGetEntry;
    PFN_TTSDICT_getDictInfo m_lpfnGetDictInfo;
    PFN_TTSDICT_getDictInfoFromFile m_lpfnGetDictInfoFromFile;
    PFN_TTSDICT_setDictInfo m_lpfnSetDictInfo;
    PFN_TTSDICT_setPassword m_lpfnSetPassword;

    PFN_TTSNLP_phonetizeWordInExtSampaSet m_lpfnPhonetizeWordInExtSampaSet;
    PFN_TTSNLP_isTarselEnable m_lpfnIsTarselEnable;
    PFN_TTSNLP_phonetizeWordInTarselSet m_lpfnPhonetizeWordInTarselSet;
    PFN_TTSNLP_convertSampaToTarsel m_lpfnConvertSampaToTarsel;
    PFN_TTSNLP_convertTarselToSampa m_lpfnConvertTarselToSampa;

    bool m_bBound;  // every required function was found
    CZelString m_strTranscript;
    std::unique_ptr<CLogQVTDyn> m_lpLog;
};

#endif
