/*
 * zeltts.h - application interface of the ZelTTS speech engine.
 *
 * Plain C; every record here crosses the library boundary. Records are
 * built from fixed-width fields only, so they have the same layout on every
 * architecture; their documented sizes are checked below on 32-bit x86.
 * Text fields hold NUL-terminated 8-bit text; a value longer than its field
 * is cut to the field's size less one and terminated.
 *
 * Contents:
 *   1. Voice description         ZELTTSINFO
 *   2. Language tables           ZELTTSPHONEMEDEF, ZELTTSMOUTHDEF,
 *                                ZELTTSVISEMEDEF
 *   3. Text flags                ZELTTS_TXT_*
 */
#ifndef ZEL_ZELTTS_H
#define ZEL_ZELTTS_H

#include <stdint.h>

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

/* ---- 3. Text flags -------------------------------------------------- */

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

/* ---- Documented sizes on 32-bit x86 ---------------------------------- */

#if defined(__i386__)
#ifdef __cplusplus
#define ZELTTS_RECORD_SIZE(type, size) static_assert(sizeof(type) == (size), #type " layout")
#else
#define ZELTTS_RECORD_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " layout")
#endif
ZELTTS_RECORD_SIZE(ZELTTSINFO, 148);
ZELTTS_RECORD_SIZE(ZELTTSPHONEMEDEF, 68);
ZELTTS_RECORD_SIZE(ZELTTSMOUTHDEF, 12);
ZELTTS_RECORD_SIZE(ZELTTSVISEMEDEF, 8);
#undef ZELTTS_RECORD_SIZE
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZEL_ZELTTS_H */
