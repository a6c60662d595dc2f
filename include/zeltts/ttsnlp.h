/*
 * ttsnlp.h - the interface of a language module.
 *
 * A language module is a shared library, one per language, exporting the
 * TTSNLP_* and TTSDICT_* functions below under their plain names. The
 * engine binds them by name at run time. Every function but
 * TTSNLP_initEx, TTSDICT_getMaxNumDictEx, TTSDICT_disableDict and the five
 * phonetic-set functions at the end is required; a module lacking one of
 * them is refused.
 *
 * Calling order: open, initEx (or init when initEx is not exported),
 * createTextToken, setOptionEx; then per text chunk createText, and
 * extractNextSentence / phonetizeTextToken until the chunk is exhausted,
 * each returned sentence released with destroyLPSentence right after the
 * engine copied it; destroyText before the next chunk; at the end
 * destroyTextToken and close.
 *
 * Ownership: the characters given to createText stay the caller's (the
 * module copies what it needs). Text handles, the token and the sentence
 * records belong to the module and are released through the destroy
 * functions. Dictionary handles are made by the module.
 */
#ifndef ZEL_TTSNLP_H
#define ZEL_TTSNLP_H

#include "ttsrecords.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TTSNLP_API __attribute__((visibility("default")))
#else
#define TTSNLP_API
#endif

/* One module instance, one text chunk, one sentence token; opaque. */
typedef void* TTSNLP_HANDLE;
typedef void* TTSNLP_HTEXT;
typedef void* TTSNLP_HTOKEN;

/* The host's log object, handed to initEx (opaque to C callers). */
struct CLogQVTDyn;

/* Options exchanged with the module: twelve 32-bit words on every
 * architecture. The host sets dwSize to sizeof the block before every
 * setOptionEx. The meaning of the pause settings is the module's. */
typedef struct structTTSNlpOptionEx {
    uint32_t dwSize;            /* 48 */
    uint32_t dwPitch;           /* Hz */
    uint32_t dwPitchMin;
    uint32_t dwPitchMax;
    uint32_t dwSpeed;           /* percent, 100 normal */
    uint32_t dwPausePunct;
    uint32_t dwPauseSemicolon;
    uint32_t dwPauseComma;
    uint32_t dwPauseBracket;
    uint32_t dwPauseSpell;
    uint32_t dwReserved[2];     /* left 0 by the host */
} structTTSNlpOptionEx;

#define TTSNLP_OPTION_SIZE 48u

ZELTTS_RECORD_SIZE(structTTSNlpOptionEx, TTSNLP_OPTION_SIZE);

/* Flag word of createText: in-text tags off, plus the reading mode. */
#define TTSNLP_TEXT_TAGSOFF 0x1u
#define TTSNLP_TEXT_LETTER  0x2u   /* letter by letter */
#define TTSNLP_TEXT_WORD    0x4u   /* word by word */

/* Results of extractNextSentence; any other value is a failure. */
#define TTSNLP_EXTRACT_MORE 0      /* a sentence is in the token, more follow */
#define TTSNLP_EXTRACT_NONE 1      /* no sentence left in the text */
#define TTSNLP_EXTRACT_LAST 3      /* the text's last sentence is in the token */

/* Results of phonetizeTextToken: 0 or above success (the sentence, or
 * null, in the out argument), below 0 failure. CONTINUE: the token holds
 * more of the same sentence; phonetize again without extracting. */
#define TTSNLP_PHONETIZE_OK       0
#define TTSNLP_PHONETIZE_CONTINUE 2

/* Module instance. keyPath: path of the language's configuration key;
 * the reserved arguments are 0 and null. */
TTSNLP_API int TTSNLP_open(TTSNLP_HANDLE* handle, const char* keyPath, long reserved1,
                           const char* reserved2);
/* languageKey: full name of the language's configuration key. */
TTSNLP_API int TTSNLP_init(TTSNLP_HANDLE h, const char* languageKey);
/* voiceKey: full name of the voice's own key (an alias's, not its parent's). */
TTSNLP_API int TTSNLP_initEx(TTSNLP_HANDLE h, const char* languageKey, const char* voiceKey,
                             struct CLogQVTDyn* log);
TTSNLP_API int TTSNLP_close(TTSNLP_HANDLE h);
TTSNLP_API int TTSNLP_setOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx options);
TTSNLP_API int TTSNLP_getOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx* options);
/* Never called by the engine; a module must export it. */
TTSNLP_API int TTSNLP_getModuleVersion(TTSNLP_HANDLE h, unsigned long* version);

/* Texts and sentences. text: NUL-terminated 8-bit characters; flags:
 * TTSNLP_TEXT_*. */
TTSNLP_API int TTSNLP_createText(TTSNLP_HANDLE h, TTSNLP_HTEXT* text, const char* data,
                                 unsigned long flags);
TTSNLP_API int TTSNLP_destroyText(TTSNLP_HANDLE h, TTSNLP_HTEXT text);
TTSNLP_API int TTSNLP_createTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN* token);
TTSNLP_API int TTSNLP_destroyTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token);
TTSNLP_API int TTSNLP_extractNextSentence(TTSNLP_HANDLE h, TTSNLP_HTEXT text, TTSNLP_HTOKEN token);
TTSNLP_API int TTSNLP_phonetizeTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token,
                                         tagTTSSentence** sentence);
TTSNLP_API int TTSNLP_destroyLPSentence(TTSNLP_HANDLE h, tagTTSSentence* sentence);

/* Dictionaries. Handles are made by the module; counts come back as
 * results, anything else is a code of the module's. */
TTSNLP_API int TTSDICT_load(TTSNLP_HANDLE h, void** dict, const char* file);
TTSNLP_API int TTSDICT_getNumDictLoaded(TTSNLP_HANDLE h);
TTSNLP_API int TTSDICT_getMaxNumDict(void);
TTSNLP_API int TTSDICT_getMaxNumDictEx(TTSNLP_HANDLE h);                      /* optional */
TTSNLP_API int TTSDICT_enumDict(TTSNLP_HANDLE h, void** dict, unsigned long index);
TTSNLP_API int TTSDICT_isDictModified(TTSNLP_HANDLE h, void* dict);
TTSNLP_API int TTSDICT_unload(TTSNLP_HANDLE h, void* dict);
TTSNLP_API int TTSDICT_unloadAllDict(TTSNLP_HANDLE h);
TTSNLP_API int TTSDICT_enableDict(TTSNLP_HANDLE h, void* dict);
TTSNLP_API int TTSDICT_disableDict(TTSNLP_HANDLE h, void* dict);              /* optional */
TTSNLP_API int TTSDICT_saveDict(TTSNLP_HANDLE h, void* dict, const char* file);
TTSNLP_API int TTSDICT_saveAllDict(TTSNLP_HANDLE h);
TTSNLP_API int TTSDICT_addWord(TTSNLP_HANDLE h, void* dict, const char* word,
                               const char* transcription, ZelTtsWordType type);
TTSNLP_API int TTSDICT_removeWord(TTSNLP_HANDLE h, void* dict, const char* word);
TTSNLP_API int TTSDICT_getWordTrans(TTSNLP_HANDLE h, void* dict, const char* word,
                                    char* transcription, unsigned long* len, ZelTtsWordType* type);
TTSNLP_API int TTSDICT_getNumEntries(TTSNLP_HANDLE h, void* dict);
TTSNLP_API int TTSDICT_getEntry(TTSNLP_HANDLE h, void* dict, unsigned long index, char* entry,
                                unsigned long* len);
TTSNLP_API int TTSDICT_getDictInfo(TTSNLP_HANDLE h, void* dict, tagDictInfo* info);
TTSNLP_API int TTSDICT_getDictInfoFromFile(TTSNLP_HANDLE h, const char* file, tagDictInfo* info);
TTSNLP_API int TTSDICT_setDictInfo(TTSNLP_HANDLE h, void* dict, tagDictInfo info);
TTSNLP_API int TTSDICT_setPassword(TTSNLP_HANDLE h, void* dict, const char* first,
                                   const char* second);

/* Optional phonetic-set functions. */
TTSNLP_API int TTSNLP_phonetizeWordInExtSampaSet(TTSNLP_HANDLE h, const char* word, char* out,
                                                 unsigned long* len, unsigned long flags);
TTSNLP_API int TTSNLP_isTarselEnable(TTSNLP_HANDLE h);
TTSNLP_API int TTSNLP_phonetizeWordInTarselSet(TTSNLP_HANDLE h, const char* word, char* out,
                                               unsigned long* len, unsigned long flags);
TTSNLP_API int TTSNLP_convertSampaToTarsel(TTSNLP_HANDLE h, const char* in, char* out,
                                           unsigned long* len);
TTSNLP_API int TTSNLP_convertTarselToSampa(TTSNLP_HANDLE h, const char* in, char* out,
                                           unsigned long* len);

/* Pointer types for binding the functions by name. */
typedef int (*PFN_TTSNLP_open)(TTSNLP_HANDLE*, const char*, long, const char*);
typedef int (*PFN_TTSNLP_init)(TTSNLP_HANDLE, const char*);
typedef int (*PFN_TTSNLP_initEx)(TTSNLP_HANDLE, const char*, const char*, struct CLogQVTDyn*);
typedef int (*PFN_TTSNLP_close)(TTSNLP_HANDLE);
typedef int (*PFN_TTSNLP_setOptionEx)(TTSNLP_HANDLE, structTTSNlpOptionEx);
typedef int (*PFN_TTSNLP_getOptionEx)(TTSNLP_HANDLE, structTTSNlpOptionEx*);
typedef int (*PFN_TTSNLP_getModuleVersion)(TTSNLP_HANDLE, unsigned long*);
typedef int (*PFN_TTSNLP_createText)(TTSNLP_HANDLE, TTSNLP_HTEXT*, const char*, unsigned long);
typedef int (*PFN_TTSNLP_destroyText)(TTSNLP_HANDLE, TTSNLP_HTEXT);
typedef int (*PFN_TTSNLP_createTextToken)(TTSNLP_HANDLE, TTSNLP_HTOKEN*);
typedef int (*PFN_TTSNLP_destroyTextToken)(TTSNLP_HANDLE, TTSNLP_HTOKEN);
typedef int (*PFN_TTSNLP_extractNextSentence)(TTSNLP_HANDLE, TTSNLP_HTEXT, TTSNLP_HTOKEN);
typedef int (*PFN_TTSNLP_phonetizeTextToken)(TTSNLP_HANDLE, TTSNLP_HTOKEN, tagTTSSentence**);
typedef int (*PFN_TTSNLP_destroyLPSentence)(TTSNLP_HANDLE, tagTTSSentence*);

typedef int (*PFN_TTSDICT_load)(TTSNLP_HANDLE, void**, const char*);
typedef int (*PFN_TTSDICT_getNumDictLoaded)(TTSNLP_HANDLE);
typedef int (*PFN_TTSDICT_getMaxNumDict)(void);
typedef int (*PFN_TTSDICT_getMaxNumDictEx)(TTSNLP_HANDLE);
typedef int (*PFN_TTSDICT_enumDict)(TTSNLP_HANDLE, void**, unsigned long);
typedef int (*PFN_TTSDICT_isDictModified)(TTSNLP_HANDLE, void*);
typedef int (*PFN_TTSDICT_unload)(TTSNLP_HANDLE, void*);
typedef int (*PFN_TTSDICT_unloadAllDict)(TTSNLP_HANDLE);
typedef int (*PFN_TTSDICT_enableDict)(TTSNLP_HANDLE, void*);
typedef int (*PFN_TTSDICT_disableDict)(TTSNLP_HANDLE, void*);
typedef int (*PFN_TTSDICT_saveDict)(TTSNLP_HANDLE, void*, const char*);
typedef int (*PFN_TTSDICT_saveAllDict)(TTSNLP_HANDLE);
typedef int (*PFN_TTSDICT_addWord)(TTSNLP_HANDLE, void*, const char*, const char*, ZelTtsWordType);
typedef int (*PFN_TTSDICT_removeWord)(TTSNLP_HANDLE, void*, const char*);
typedef int (*PFN_TTSDICT_getWordTrans)(TTSNLP_HANDLE, void*, const char*, char*, unsigned long*,
                                        ZelTtsWordType*);
typedef int (*PFN_TTSDICT_getNumEntries)(TTSNLP_HANDLE, void*);
typedef int (*PFN_TTSDICT_getEntry)(TTSNLP_HANDLE, void*, unsigned long, char*, unsigned long*);
typedef int (*PFN_TTSDICT_getDictInfo)(TTSNLP_HANDLE, void*, tagDictInfo*);
typedef int (*PFN_TTSDICT_getDictInfoFromFile)(TTSNLP_HANDLE, const char*, tagDictInfo*);
typedef int (*PFN_TTSDICT_setDictInfo)(TTSNLP_HANDLE, void*, tagDictInfo);
typedef int (*PFN_TTSDICT_setPassword)(TTSNLP_HANDLE, void*, const char*, const char*);

typedef int (*PFN_TTSNLP_phonetizeWordInExtSampaSet)(TTSNLP_HANDLE, const char*, char*,
                                                     unsigned long*, unsigned long);
typedef int (*PFN_TTSNLP_isTarselEnable)(TTSNLP_HANDLE);
typedef int (*PFN_TTSNLP_phonetizeWordInTarselSet)(TTSNLP_HANDLE, const char*, char*,
                                                   unsigned long*, unsigned long);
typedef int (*PFN_TTSNLP_convertSampaToTarsel)(TTSNLP_HANDLE, const char*, char*, unsigned long*);
typedef int (*PFN_TTSNLP_convertTarselToSampa)(TTSNLP_HANDLE, const char*, char*, unsigned long*);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_TTSNLP_H */
