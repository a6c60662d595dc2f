/*
 * zeltts.h - application interface of the ZelTTS speech engine.
 *
 * Plain C; every record here crosses the library boundary. Records are
 * built from fixed-width fields only, so they have the same layout on every
 * architecture; their documented sizes are checked below on 32-bit x86.
 * (The phoneme and sentence records of ttsrecords.h hold pointers: their
 * size word is sizeof the record.) Text fields hold NUL-terminated 8-bit
 * text; a value longer than its field is cut to the field's size less one
 * and terminated.
 *
 * Calling order: ZelTTS_Init; any library function; ZelTTS_Create;
 * ZelTTS_Open (again at any time to switch the voice); instance functions;
 * ZelTTS_Close; ZelTTS_Uninit. Every successful ZelTTS_Init is matched by
 * one ZelTTS_Uninit, and every handle is closed before the last one.
 *
 * Contents:
 *   1. Voice description         ZELTTSINFO
 *   2. Language tables           ZELTTSPHONEMEDEF, ZELTTSMOUTHDEF,
 *                                ZELTTSVISEMEDEF
 *   3. Return codes              ZelTtsError, E_ZELTTS_*, W_ZELTTS_*
 *   4. Flags                     open, text, output and reading-mode bits
 *   5. Settings                  ZelTtsParam, ZELTTS_PARAM_*, codec types
 *   6. User messages             ZELTTSMSG_*, mask bits, ZELTTSMSGINFO,
 *                                ZelTtsCallback
 *   7. Further records           ZELTTSINFOEX, ZELTTSMOUTH
 *   8. Functions                 library, instance, speaking and reading,
 *                                settings, phoneme queries, dictionaries,
 *                                private extensions
 */
#ifndef ZEL_ZELTTS_H
#define ZEL_ZELTTS_H

#include <stdint.h>

#include "ttsrecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- 1. Voice description ------------------------------------------- */

/* Size of each text field of ZELTTSINFO, terminator included. */
#define ZELTTS_INFO_TEXT_SIZE 32

/* dwSynth of a unit-selection voice. */
#define ZELTTS_SYNTH_UNIT_SELECTION 1u

/* One installed voice, as the voice catalogue describes it. Unset text
 * fields are empty, unset numbers 0. */
typedef struct ZELTTSINFO {
    char     szName[ZELTTS_INFO_TEXT_SIZE];     /* the voice's name */
    char     szSpeaker[ZELTTS_INFO_TEXT_SIZE];  /* "Speaker" */
    char     szLanguage[ZELTTS_INFO_TEXT_SIZE]; /* "Language" */
    char     szVersion[ZELTTS_INFO_TEXT_SIZE];  /* "Version" */
    uint32_t dwSamplingRate;  /* "SAMPLING_RATE": kHz code (6, 8, 11, 16, 22, 32, 44) */
    uint32_t dwUser;          /* 0 for every installed voice */
    uint32_t dwSynth;         /* "SYNTH": ZELTTS_SYNTH_UNIT_SELECTION or another kind */
    uint32_t dwGender;        /* "GENDER" */
    uint32_t dwAge;           /* "AGE" */
} ZELTTSINFO;

/* ---- 2. Language tables --------------------------------------------- */

/* Rows of the phoneme, mouth and viseme tables of a voice's language. Row n
 * of the mouth and viseme tables belongs to the phoneme whose dwIndex is n. */

#define ZELTTS_PHONEME_NAME_SIZE    8
#define ZELTTS_PHONEME_COMMENT_SIZE 52
#define ZELTTS_MOUTH_VALUES         8

typedef struct ZELTTSPHONEMEDEF {
    uint32_t dwIndex;                               /* row number, from 0 */
    char     szName[ZELTTS_PHONEME_NAME_SIZE];      /* the phoneme's name */
    uint32_t dwFlags;
    char     szComment[ZELTTS_PHONEME_COMMENT_SIZE];
} ZELTTSPHONEMEDEF;

typedef struct ZELTTSMOUTHDEF {
    uint32_t dwIndex;
    uint8_t  byValues[ZELTTS_MOUTH_VALUES];  /* mouth shape parameters */
} ZELTTSMOUTHDEF;

typedef struct ZELTTSVISEMEDEF {
    uint32_t dwIndex;
    int32_t  nViseme;
} ZELTTSVISEMEDEF;

/* ---- 3. Return codes ------------------------------------------------- */

/* Result of every status function. Codes below 0 are failures. */
typedef int ZelTtsError;

#define E_ZELTTS_NOERROR          0
#define W_ZELTTS_NOMOREDATA       3    /* pull reading consumed every text */
#define E_ZELTTS_BUSY           (-6)   /* output cannot change now */
#define E_ZELTTS_FAILED         (-7)   /* exception caught, or wrong state */
#define E_ZELTTS_NOTOPENED      (-8)   /* internal: voice data not usable */
#define E_ZELTTS_INVALIDARG    (-10)   /* bad argument or handle, unknown voice */
#define E_ZELTTS_THREADERROR   (-11)
#define E_ZELTTS_NLPERROR      (-12)   /* internal: language module not usable */
#define E_ZELTTS_FILEERROR     (-15)   /* output file not creatable */
#define E_ZELTTS_NOTIMPLEMENTED (-21)
#define E_ZELTTS_NOVOICE       (-22)   /* internal: voice not loadable */
#define E_ZELTTS_DICTERROR     (-23)   /* internal: dictionary interface */

/* ---- 4. Flags --------------------------------------------------------- */

/* ZelTTS_Open: load the voice's default dictionaries. */
#define ZELTTS_OPEN_DEFDICT 0x4u

/* Flags of a text given to speak, write or insert: where it is, its type
 * (one of the types under ZELTTS_TXT_TYPEMASK), and whether in-text tags
 * such as "\vce=" are interpreted. Other types are refused. */
#define ZELTTS_TXT_FILE     0x1u  /* the text argument is the path of a file */
#define ZELTTS_TXT_TYPEMASK 0x3Eu
#define ZELTTS_TXT_ANSI     0x0u  /* 8-bit text */
#define ZELTTS_TXT_OEM      0x2u  /* 8-bit OEM text */
#define ZELTTS_TXT_UNICODE  0x4u  /* 16-bit units in the machine's byte order */
#define ZELTTS_TXT_BYTES    0x10u /* 8-bit bytes */
#define ZELTTS_TXT_TAGS     0x40u /* in-text tags are interpreted */

/* Reading modes (flags, and ZELTTS_PARAM_READINGMODE); 0 in the flags
 * keeps the voice's own. */
#define ZELTTS_READ_MASK    0x3C00000u
#define ZELTTS_READ_TEXT    0x400000u
#define ZELTTS_READ_WORD    0x800000u
#define ZELTTS_READ_LETTER  0x1000000u

/* File formats of ZelTTS_Write. */
#define ZELTTS_FMT_MASK     0x3FC000u
#define ZELTTS_FMT_RAW      0x8000u
#define ZELTTS_FMT_WAV      0x10000u
#define ZELTTS_FMT_SND      0x20000u    /* big-endian AU */

/* Return as soon as the text is queued instead of after its output. */
#define ZELTTS_ASYNC        0x40000000u

/* ---- 5. Settings ------------------------------------------------------ */

/* Selector of ZelTTS_SetSettings and ZelTTS_GetSettings. Values that no
 * constant names are refused. */
typedef uint32_t ZelTtsParam;

enum {
    ZELTTS_PARAM_SAMPLINGRATE = 1,      /* read-only */
    ZELTTS_PARAM_PITCH = 2,             /* 30 to 500 Hz */
    ZELTTS_PARAM_SPEED = 3,             /* 30 to 300 percent */
    ZELTTS_PARAM_CODEC = 4,             /* ZELTTS_CODEC_* */
    ZELTTS_PARAM_VOLUME = 5,
    ZELTTS_PARAM_PITCHMAX = 9,
    ZELTTS_PARAM_PITCHMIN = 10,
    ZELTTS_PARAM_VOLUMERATIO = 11,      /* 0 to 150 percent */
    ZELTTS_PARAM_CBINSTANCE = 12,       /* first argument of the callback */
    ZELTTS_PARAM_LEADINGSILENCE = 13,   /* 1 to 10000 ms, or 0xFFFFFFFF */
    ZELTTS_PARAM_TRAILINGSILENCE = 15,  /* 1 to 10000 ms, or 0xFFFFFFFF */
    ZELTTS_PARAM_WAVEOUTDEVICE = 16,
    ZELTTS_PARAM_MSGMASK = 17,          /* ZELTTS_MSGMASK_* */
    ZELTTS_PARAM_READINGMODE = 18,      /* ZELTTS_READ_TEXT, _WORD or _LETTER */
    ZELTTS_PARAM_PAUSEPUNCT = 19,       /* pauses: 0 to 5 */
    ZELTTS_PARAM_PAUSESEMICOLON = 20,
    ZELTTS_PARAM_PAUSECOMMA = 21,
    ZELTTS_PARAM_PAUSEBRACKET = 22,
    ZELTTS_PARAM_PAUSESPELL = 23,
    ZELTTS_PARAM_EQUALIZER = 24,        /* 0 off, else on */
    ZELTTS_PARAM_FILTERVALUE1 = 25,     /* band gains: 0 to 200, 100 flat */
    ZELTTS_PARAM_FILTERVALUE2 = 26,
    ZELTTS_PARAM_FILTERVALUE3 = 27,
    ZELTTS_PARAM_FILTERVALUE4 = 28,
    ZELTTS_PARAM_VOCALTRACT = 29        /* percent, 100 unchanged */
};

/* Output encodings (ZELTTS_PARAM_CODEC). */
#define ZELTTS_CODEC_PCM8   0u    /* unsigned 8-bit linear */
#define ZELTTS_CODEC_PCM16  1u    /* 16-bit PCM, the default */
#define ZELTTS_CODEC_ALAW   6u
#define ZELTTS_CODEC_MULAW  7u
#define ZELTTS_CODEC_ADPCM  10u   /* 4-bit ADPCM */

/* Callback types of ZelTTS_SetCallback. */
#define ZELTTS_CB_NONE      0u
#define ZELTTS_CB_RESERVED  1u    /* stored, never called */
#define ZELTTS_CB_FUNCTION  2u    /* a ZelTtsCallback */

/* ---- 6. User messages ------------------------------------------------- */

/* Messages of the callback; lParam as noted. */
#define ZELTTSMSG_START        0x2000u  /* output started; 0 */
#define ZELTTSMSG_END          0x2001u  /* output closed; 0 */
#define ZELTTSMSG_WORD         0x2004u  /* a word; ZELTTSMSGINFO* */
#define ZELTTSMSG_SENTENCE     0x2005u  /* a sentence; ZELTTSMSGINFO* */
#define ZELTTSMSG_PHONEME      0x2006u  /* a phoneme; tagTTSPhoneme* (a copy) */
#define ZELTTSMSG_MARKER       0x2007u  /* a marker tag; its number */
#define ZELTTSMSG_TEXTBEGIN    0x2008u  /* a text begins; ZELTTSMSGINFO* */
#define ZELTTSMSG_TEXTEND      0x2009u  /* a text ends; 0 */
#define ZELTTSMSG_SENTENCEDATA 0x200Au  /* a sentence; tagTTSSentence* */

/* Bits of ZELTTS_PARAM_MSGMASK; start and end are always sent. */
#define ZELTTS_MSGMASK_WORD         0x1u
#define ZELTTS_MSGMASK_SENTENCE     0x2u
#define ZELTTS_MSGMASK_MARKER       0x4u
#define ZELTTS_MSGMASK_TEXTBEGIN    0x8u
#define ZELTTS_MSGMASK_TEXTEND      0x40u
#define ZELTTS_MSGMASK_SENTENCEDATA 0x80u
#define ZELTTS_MSGMASK_PHONEME      0x80000000u
#define ZELTTS_MSGMASK_DEFAULT      0x4Fu

/* Where a word, sentence or text begins. The record (and a phoneme copy)
 * lives until the callback returns. */
typedef struct ZELTTSMSGINFO {
    uint32_t dwOffset;    /* byte offset in the application's text */
    uint32_t dwLength;    /* byte length */
    uint32_t dwPosition;  /* position in the output, in bytes */
    uint32_t dwDuration;  /* milliseconds */
} ZELTTSMSGINFO;

/* Called on the instance's event thread with the callback instance value
 * (ZELTTS_PARAM_CBINSTANCE, the handle unless set) as first and third
 * argument. The result is ignored. */
typedef long (*ZelTtsCallback)(void* instance, unsigned long message, void* instance2, unsigned long lParam);

/* ---- 7. Further records ----------------------------------------------- */

#define ZELTTS_INFOEX_STYLE_SIZE 262
#define ZELTTS_INFOEX_GUID_SIZE  42

/* The extended description of PrivZelTTS_GetVoiceInfoEx. */
typedef struct ZELTTSINFOEX {
    char     szName[ZELTTS_INFO_TEXT_SIZE];
    char     szLanguage[ZELTTS_INFO_TEXT_SIZE];  /* of the language ini file */
    char     szDialect[ZELTTS_INFO_TEXT_SIZE];   /* "Dialect" */
    uint16_t wLanguageId;                        /* SubLangID << 10 | LangID */
    uint32_t dwCodePage;
    uint32_t dwReserved;                         /* 0 */
    char     szStyle[ZELTTS_INFOEX_STYLE_SIZE];  /* "Style" */
    char     szGUID[ZELTTS_INFOEX_GUID_SIZE];    /* "GUID" */
    uint32_t dwFeatures;  /* bit n set for each number n of "FEATURES" (n & 31) */
    uint32_t dwWpm;       /* "WPM"; left as the caller set it when absent */
} ZELTTSINFOEX;

/* The mouth shape of a phoneme (ZelTTS_PhoGetMouth). */
typedef struct ZELTTSMOUTH {
    uint8_t byValues[ZELTTS_MOUTH_VALUES];
} ZELTTSMOUTH;

/* ---- 8. Functions ----------------------------------------------------- */

#if defined(__GNUC__)
#define ZELTTS_API __attribute__((visibility("default")))
#else
#define ZELTTS_API
#endif

/* An instance; opaque. */
typedef struct CEngineContainer CEngineContainer;

/* A log object of the maker's logging binding; opaque to C callers. */
struct CLogQVTDyn;

/* Room that ZelTTS_EnumVoices needs for a name, terminator included. */
#define ZELTTS_VOICE_NAME_SIZE 50

/* Library. ZelTTS_Init returns 1 on success; ZelTTS_Uninit 1 when the
 * library was shut down, 0 while earlier ZelTTS_Init calls remain. */
ZELTTS_API int ZelTTS_Init(void);
ZELTTS_API int ZelTTS_Uninit(void);
/* The number of installed voices, or E_ZELTTS_FAILED. */
ZELTTS_API int ZelTTS_GetNumVoices(void);
/* name: room for ZELTTS_VOICE_NAME_SIZE characters; empty on failure. */
ZELTTS_API int ZelTTS_EnumVoices(unsigned long index, char* name);
/* Voice names are compared without regard to case. */
ZELTTS_API int ZelTTS_GetVoiceInfo(const char* voice, ZELTTSINFO* info);
ZELTTS_API int ZelTTS_Dialog(void);

/* Instance life. ZelTTS_Create returns null unless the library is
 * started. A failed ZelTTS_Open leaves the handle without a voice. */
ZELTTS_API CEngineContainer* ZelTTS_Create(void);
ZELTTS_API int ZelTTS_Open(CEngineContainer* handle, const char* voice, unsigned long flags);
ZELTTS_API int ZelTTS_Close(CEngineContainer* handle);
ZELTTS_API int ZelTTS_GetInstanceInfo(CEngineContainer* handle, ZELTTSINFO* info);

/* Speaking, writing and pull reading. */
ZELTTS_API int ZelTTS_Speak(CEngineContainer* handle, const char* text, unsigned long flags);
ZELTTS_API int ZelTTS_Write(CEngineContainer* handle, const char* text, const char* file, unsigned long flags);
ZELTTS_API int ZelTTS_InsertText(CEngineContainer* handle, const char* text, unsigned long flags);
/* count: samples wanted; *got: samples delivered. W_ZELTTS_NOMOREDATA
 * once every inserted text has been read. */
ZELTTS_API int ZelTTS_ReadBuffer(CEngineContainer* handle, void* buffer, unsigned int count, unsigned long* got);
ZELTTS_API int ZelTTS_Reset(CEngineContainer* handle);
ZELTTS_API int ZelTTS_Pause(CEngineContainer* handle);
ZELTTS_API int ZelTTS_Resume(CEngineContainer* handle);

/* Settings, callback and equalizer presets. A null, empty or "none"
 * preset switches the equalizer off; ZelTTS_GetFilterPreset gives "" while
 * it is off. */
ZELTTS_API int ZelTTS_SetSettings(CEngineContainer* handle, ZelTtsParam param, unsigned long value);
ZELTTS_API int ZelTTS_GetSettings(CEngineContainer* handle, ZelTtsParam param, unsigned long* value);
/* callback: a ZelTtsCallback for ZELTTS_CB_FUNCTION. */
ZELTTS_API int ZelTTS_SetCallback(CEngineContainer* handle, void* callback, unsigned long type);
ZELTTS_API int ZelTTS_GetCallback(CEngineContainer* handle, void** callback, unsigned long* type);
ZELTTS_API int ZelTTS_SetFilterPreset(CEngineContainer* handle, const char* preset);
ZELTTS_API int ZelTTS_GetFilterPreset(CEngineContainer* handle, char* preset);

/* Phoneme queries on records of ZELTTSMSG_PHONEME or pull reading. */
ZELTTS_API int ZelTTS_PhoGetMouth(CEngineContainer* handle, tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth);
ZELTTS_API int ZelTTS_PhoGetDuration(CEngineContainer* handle, tagTTSPhoneme* phoneme, unsigned long* duration);
ZELTTS_API int ZelTTS_PhoGetViseme(CEngineContainer* handle, tagTTSPhoneme* phoneme, unsigned long* viseme);

/* User dictionaries of the main voice's language module; results are the
 * module's. ZelTTS_DictGetDefList returns 1 (with *len the size needed)
 * when the list does not fit. */
ZELTTS_API int ZelTTS_DictLoad(CEngineContainer* handle, void** dict, const char* file);
ZELTTS_API int ZelTTS_DictGetNumLoaded(CEngineContainer* handle);
ZELTTS_API int ZelTTS_DictGetMax(CEngineContainer* handle);
ZELTTS_API int ZelTTS_DictEnum(CEngineContainer* handle, void** dict, unsigned long index);
ZELTTS_API int ZelTTS_DictIsModified(CEngineContainer* handle, void* dict);
ZELTTS_API int ZelTTS_DictUnload(CEngineContainer* handle, void* dict);
ZELTTS_API int ZelTTS_DictUnloadAll(CEngineContainer* handle);
ZELTTS_API int ZelTTS_DictEnable(CEngineContainer* handle, void* dict);
ZELTTS_API int ZelTTS_DictDisable(CEngineContainer* handle, void* dict);
ZELTTS_API int ZelTTS_DictSave(CEngineContainer* handle, void* dict, const char* file);
ZELTTS_API int ZelTTS_DictSaveAll(CEngineContainer* handle);
ZELTTS_API int ZelTTS_DictAddWord(CEngineContainer* handle, void* dict, const char* word, const char* transcription,
                                  ZelTtsWordType type);
ZELTTS_API int ZelTTS_DictRemoveWord(CEngineContainer* handle, void* dict, const char* word);
ZELTTS_API int ZelTTS_DictGetWordTrans(CEngineContainer* handle, void* dict, const char* word, char* transcription,
                                       unsigned long* len, ZelTtsWordType* type);
ZELTTS_API int ZelTTS_DictGetNumEntries(CEngineContainer* handle, void* dict);
ZELTTS_API int ZelTTS_DictGetEntry(CEngineContainer* handle, void* dict, unsigned long index, char* entry,
                                   unsigned long* len);
ZELTTS_API int ZelTTS_DictGetInfo(CEngineContainer* handle, void* dict, tagDictInfo* info);
ZELTTS_API int ZelTTS_DictGetInfoFromFile(CEngineContainer* handle, const char* file, tagDictInfo* info);
ZELTTS_API int ZelTTS_DictSetInfo(CEngineContainer* handle, void* dict, tagDictInfo info);
ZELTTS_API int ZelTTS_DictSetPassword(CEngineContainer* handle, void* dict, const char* first, const char* second);
ZELTTS_API int ZelTTS_DictGetDefList(CEngineContainer* handle, char* list, unsigned long* len);
ZELTTS_API int ZelTTS_DictSetDefList(CEngineContainer* handle, const char* list);

/* Private extensions for companion tools. */
ZELTTS_API int PrivZelTTS_GetVoiceInfoEx(const char* voice, ZELTTSINFOEX* info);
/* Configuration key 1 to 9 by number; the root for any other. The text
 * belongs to the library. */
ZELTTS_API const char* PrivZelTTS_GetRegistry(unsigned long index);
/* A configuration value of a voice, else of its language. With *len too
 * small (or a null buffer) the call fails with *len set to the size
 * needed; *len is 0 when there is no such value. */
ZELTTS_API int PrivZelTTS_ReadData(const char* voice, const char* key, char* buffer, unsigned long* len);
ZELTTS_API int PrivZelTTS_LogAttach(CEngineContainer* handle, struct CLogQVTDyn* master);
/* One read step: samples, and the phoneme or the sentence that starts. */
ZELTTS_API int PrivZelTTS_ReadEx(CEngineContainer* handle, void* buffer, unsigned int count, unsigned long* got,
                                 tagTTSPhoneme** phoneme, tagTTSSentence** sentence);
/* The language tables of a voice and their row counts; they belong to the
 * library and stay valid until it is shut down. */
ZELTTS_API const ZELTTSPHONEMEDEF* PrivZelTtsGetPhoneme(const char* voice, unsigned long* count);
ZELTTS_API const ZELTTSMOUTHDEF* PrivZelTtsGetMouth(const char* voice, unsigned long* count);
ZELTTS_API const ZELTTSVISEMEDEF* PrivZelTtsGetViseme(const char* voice, unsigned long* count);
/* "# " and the word's phonemes, each followed by a blank; valid until the
 * next call on the instance. */
ZELTTS_API const char* PrivZelTtsGetTranscript(CEngineContainer* handle, const char* word);
ZELTTS_API int PrivZelTtsPhonetizeWordInExtSampaSet(CEngineContainer* handle, const char* word, char* out,
                                                   unsigned long* len, unsigned long flags);
ZELTTS_API int PrivZelTtsIsTarselEnable(CEngineContainer* handle);
ZELTTS_API int PrivZelTtsPhonetizeWordInTarselSet(CEngineContainer* handle, const char* word, char* out,
                                                 unsigned long* len, unsigned long flags);
ZELTTS_API int PrivZelTtsConvertSampaToTarsel(CEngineContainer* handle, const char* in, char* out,
                                             unsigned long* len);
ZELTTS_API int PrivZelTtsConvertTarselToSampa(CEngineContainer* handle, const char* in, char* out,
                                             unsigned long* len);

/* ---- Documented sizes on 32-bit x86 ---------------------------------- */

#if defined(__i386__)
ZELTTS_RECORD_SIZE(ZELTTSINFO, 148);
ZELTTS_RECORD_SIZE(ZELTTSPHONEMEDEF, 68);
ZELTTS_RECORD_SIZE(ZELTTSMOUTHDEF, 12);
ZELTTS_RECORD_SIZE(ZELTTSVISEMEDEF, 8);
ZELTTS_RECORD_SIZE(ZELTTSMSGINFO, 16);
ZELTTS_RECORD_SIZE(ZELTTSMOUTH, 8);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZEL_ZELTTS_H */
