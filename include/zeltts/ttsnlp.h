/*
 * ttsnlp.h - the interface of a language module.
 *
 * A language module is a shared library, one per language, exporting the
 * TTSNLP_* and TTSDICT_* functions below under their plain names. The
 * engine binds them by name at run time. Every function but
 * TTSNLP_initEx, TTSDICT_getMaxNumDictEx, TTSDICT_disableDict and the five
 * phonetic-set functions at the end is required; a module lacking one of
 * them is refused. The library is loaded once per process; every voice
 * that an engine instance loads opens a module instance of its own.
 *
 * Calling order: open, initEx (or init when initEx is not exported),
 * createTextToken, setOptionEx; then per text chunk createText, and
 * extractNextSentence / phonetizeTextToken until the chunk is exhausted,
 * each returned sentence released with destroyLPSentence right after the
 * engine copied it; destroyText before the next chunk; at the end
 * destroyText (a chunk still held), destroyTextToken and close. An open
 * whose initEx, init or createTextToken fails is closed at once.
 *
 * Ownership: the characters given to createText stay the caller's (the
 * module copies what it needs). Text handles, the token and the sentence
 * records belong to the module and are released through the destroy
 * functions. Dictionary handles are made by the module.
 *
 * Threads. The engine makes one call at a time on a module instance,
 * except for the option and dictionary calls below:
 *   - open, initEx or init, createTextToken, setOptionEx and the loads of
 *     a voice's default dictionaries run where the voice is loaded: on the
 *     thread of ZelTTS_Open (opens of all instances take turns), or, for a
 *     voice a text asks for, on the thread that makes that text's
 *     sentences;
 *   - createText, extractNextSentence, phonetizeTextToken,
 *     destroyLPSentence and destroyText run on the thread that makes the
 *     sentences: the engine instance's engine thread while it speaks or
 *     writes a file, the application's thread during pull reading
 *     (ZelTTS_InsertText, ZelTTS_ReadBuffer, PrivZelTTS_ReadEx) and for a
 *     word's transcription (PrivZelTtsGetTranscript);
 *   - setOptionEx and getOptionEx also run on the application's thread of
 *     a settings call (ZelTTS_SetSettings, ZelTTS_GetSettings): the engine
 *     lets only one option call run at a time on a module instance, but
 *     one may run while the thread that makes sentences is inside a text
 *     call on the same instance;
 *   - the TTSDICT_* and phonetic-set functions run on the application's
 *     thread of the ZelTTS_Dict* or PrivZelTts* call, on the module
 *     instance of the handle's main voice, without a lock of the engine's:
 *     zeltts.h asks applications to use them from one thread at a time and
 *     not while the handle speaks or writes, and the engine does not
 *     enforce it;
 *   - destroyText, destroyTextToken and close run on the thread of
 *     ZelTTS_Close (or of a new ZelTTS_Open on the handle) once the
 *     instance's threads have ended, or where a failed load is given up.
 * Module instances of different voices and engine instances are used on
 * different threads at once, any function with any other: what the module
 * shares between its instances it guards itself.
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

/* Opens a module instance. keyPath: the path of the language's key in the
 * configuration; the reserved arguments are 0 and null. 0 with the
 * instance in *handle; any other code fails the voice load (whatever was
 * stored in *handle is not used). */
TTSNLP_API int TTSNLP_open(TTSNLP_HANDLE* handle, const char* keyPath, long reserved1,
                           const char* reserved2);
/* Used only when TTSNLP_initEx is not exported. languageKey: full name of
 * the language's configuration key. 0; any other code fails the voice
 * load. */
TTSNLP_API int TTSNLP_init(TTSNLP_HANDLE h, const char* languageKey);
/* As TTSNLP_init, with voiceKey, the full name of the voice's own key (an
 * alias's, not its parent's), and the voice's log object (the engine's,
 * opaque to C callers), valid until TTSNLP_close of this instance
 * returns. */
TTSNLP_API int TTSNLP_initEx(TTSNLP_HANDLE h, const char* languageKey, const char* voiceKey,
                             struct CLogQVTDyn* log);
/* Releases the instance; the handle is not used again. The result is not
 * acted on. */
TTSNLP_API int TTSNLP_close(TTSNLP_HANDLE h);
/* Takes the option block, dwSize set to its size. Called at load and on
 * every change of an option (a setting of the application, a text's
 * speed). The result is not acted on. */
TTSNLP_API int TTSNLP_setOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx options);
/* Fills *options (dwSize set by the engine) with the options in force.
 * The result is not acted on: the block is read as the module left it. */
TTSNLP_API int TTSNLP_getOptionEx(TTSNLP_HANDLE h, structTTSNlpOptionEx* options);
/* Never called by the engine; a module must export it. */
TTSNLP_API int TTSNLP_getModuleVersion(TTSNLP_HANDLE h, unsigned long* version);

/* Texts and sentences. */

/* Takes a text chunk: data is NUL-terminated 8-bit text, never null: an
 * 8-bit text of the application byte for byte, or a 16-bit one converted
 * through the process's LC_CTYPE locale (whole; a text that does not
 * convert whole never reaches the module). With tags on, a chunk that asks
 * for another voice begins with its "\vce=...\" tag. flags:
 * TTSNLP_TEXT_*. 0 with the chunk's handle in *text; any other code drops
 * the chunk (nothing of it is spoken) and the engine goes on with the next
 * one. The engine holds at most one chunk per instance. */
TTSNLP_API int TTSNLP_createText(TTSNLP_HANDLE h, TTSNLP_HTEXT* text, const char* data,
                                 unsigned long flags);
/* Releases a chunk: once it is exhausted, else (a chunk given up by a
 * reset) before the next chunk or at close. The result is not acted on. */
TTSNLP_API int TTSNLP_destroyText(TTSNLP_HANDLE h, TTSNLP_HTEXT text);
/* The instance's one reusable sentence token: 0; any other code fails the
 * voice load. */
TTSNLP_API int TTSNLP_createTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN* token);
/* At close. The result is not acted on. */
TTSNLP_API int TTSNLP_destroyTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token);
/* Puts the chunk's next sentence into the token: TTSNLP_EXTRACT_MORE,
 * TTSNLP_EXTRACT_LAST (then phonetized; the chunk ends after it) or
 * TTSNLP_EXTRACT_NONE (the chunk ends). Any other code ends the chunk as
 * well (the engine does not ask again). */
TTSNLP_API int TTSNLP_extractNextSentence(TTSNLP_HANDLE h, TTSNLP_HTEXT text, TTSNLP_HTOKEN token);
/* Phonetizes the token's sentence into *sentence (ttsrecords.h), or null
 * when there is nothing to speak this round. The engine copies the record
 * and calls TTSNLP_destroyLPSentence on it at once, on the same thread; a
 * record without phonemes is dropped. TTSNLP_PHONETIZE_OK (or any code of
 * 0 or more but TTSNLP_PHONETIZE_CONTINUE): the next call extracts;
 * TTSNLP_PHONETIZE_CONTINUE: the next call phonetizes again without
 * extracting. Below 0: that sentence is lost and the next one is
 * extracted; the chunk ends after its last sentence, after 8 failures in a
 * row, or after 1024 rounds in a row without a sentence. */
TTSNLP_API int TTSNLP_phonetizeTextToken(TTSNLP_HANDLE h, TTSNLP_HTOKEN token,
                                         tagTTSSentence** sentence);
/* Releases a sentence record phonetizeTextToken returned. The result is
 * not acted on. */
TTSNLP_API int TTSNLP_destroyLPSentence(TTSNLP_HANDLE h, tagTTSSentence* sentence);

/* Dictionaries, on the application's thread (see Threads above). Handles
 * are made by the module; counts come back as results, anything else is a
 * code of the module's, which ZelTTS_Dict* hands to the application
 * unchanged (see the dictionaries of zeltts.h). Buffers: *len is the room in bytes.
 * TTSDICT_load is also called where a voice is loaded, for its default
 * dictionaries (a failure is only logged). */
TTSNLP_API int TTSDICT_load(TTSNLP_HANDLE h, void** dict, const char* file);
TTSNLP_API int TTSDICT_getNumDictLoaded(TTSNLP_HANDLE h);
/* Used only when TTSDICT_getMaxNumDictEx is not exported. */
TTSNLP_API int TTSDICT_getMaxNumDict(void);
TTSNLP_API int TTSDICT_getMaxNumDictEx(TTSNLP_HANDLE h);                      /* optional */
TTSNLP_API int TTSDICT_enumDict(TTSNLP_HANDLE h, void** dict, unsigned long index);
TTSNLP_API int TTSDICT_isDictModified(TTSNLP_HANDLE h, void* dict);
TTSNLP_API int TTSDICT_unload(TTSNLP_HANDLE h, void* dict);
TTSNLP_API int TTSDICT_unloadAllDict(TTSNLP_HANDLE h);
TTSNLP_API int TTSDICT_enableDict(TTSNLP_HANDLE h, void* dict);
/* Optional: without it ZelTTS_DictDisable answers E_ZELTTS_NOTIMPLEMENTED. */
TTSNLP_API int TTSDICT_disableDict(TTSNLP_HANDLE h, void* dict);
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

/* Optional phonetic-set functions, on the application's thread of the
 * PrivZelTts* call that forwards them; their results reach the application
 * unchanged, and E_ZELTTS_NOTIMPLEMENTED stands for a missing one. */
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
