/*
 * ttsrecords.h - phoneme and sentence records shared by the engine, the
 * language modules and the synthesizer plug-ins.
 *
 * These records cross between separately built libraries. Fields keep their
 * order with natural C types; on 32-bit x86 the sizes are fixed (sentence 28,
 * phoneme 92, pitch point 4, prosody record 16 bytes) and checked below. On
 * 64-bit builds the records holding pointers are larger: a record's size
 * field always holds sizeof of that record, and arrays are strided by sizeof.
 * The dictionary record has no pointers and is 860 bytes everywhere.
 */
#ifndef ZEL_TTSRECORDS_H
#define ZEL_TTSRECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Phoneme event flags (dwFlags); other bits are carried unchanged. */
#define TTSNLP_PHO_EVENT_WORD      0x1u  /* a word starts here: wWordPos, wWordLen valid */
#define TTSNLP_PHO_EVENT_TAG       0x4u  /* the phoneme carries user tags */
#define TTSNLP_PHO_EVENT_TEXTBEGIN 0x8u  /* first phoneme of a text */
#define TTSNLP_PHO_EVENT_PAUSE     0x20u /* pause: its duration is kept */
#define TTSNLP_PHO_EVENT_TEXTEND   0x40u /* last phoneme of a text */

/* Speaking rates (nRate). */
#define TTS_RATE_UNCHANGED 0
#define TTS_RATE_RESET     (-1)
#define TTS_RATE_NORMAL    180

/* Speeds a text or an instance may ask for, in percent of normal, and the
 * rates they give: 54 to 540. */
#define TTS_SPEED_MIN 30
#define TTS_SPEED_MAX 300
#define TTS_RATE_MIN (TTS_SPEED_MIN * TTS_RATE_NORMAL / 100)
#define TTS_RATE_MAX (TTS_SPEED_MAX * TTS_RATE_NORMAL / 100)

/* The rate a phoneme's nRate has it spoken at: TTS_RATE_NORMAL for
 * TTS_RATE_RESET, TTS_RATE_UNCHANGED for 0 and any other negative value,
 * and a positive rate held to TTS_RATE_MIN..TTS_RATE_MAX. Rates come from
 * the text: a stray one must neither stretch nor cut the speech without
 * bound. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define TTS_INLINE static inline
#elif defined(__GNUC__)
#define TTS_INLINE static __inline__
#else
#define TTS_INLINE static
#endif
TTS_INLINE int32_t TTS_SpokenRate(int32_t rate)
{
    if (rate == TTS_RATE_RESET)
        return TTS_RATE_NORMAL;
    if (rate <= 0)
        return TTS_RATE_UNCHANGED;
    return rate < TTS_RATE_MIN ? TTS_RATE_MIN : rate > TTS_RATE_MAX ? TTS_RATE_MAX : rate;
}

/* One pitch point: position in percent of the phoneme, frequency in Hz. */
typedef struct tagTTSPitch {
    int16_t  nPosition;
    uint16_t wFrequency;
} tagTTSPitch;

/* Prosody of a phoneme. */
typedef struct structTTSPhonemeInfo {
    uint16_t wReserved;
    uint16_t wWordNature;     /* low 6 bits used */
    char*    lpText;          /* owned string, or null; carried only */
    uint16_t wSyllablePos;    /* low 2 bits used */
    uint16_t wTone;           /* low 7 bits used */
    uint32_t dwSyllableType;  /* low 3 bits used */
} structTTSPhonemeInfo;

typedef struct tagTTSPhoneme {
    uint32_t dwSize;          /* sizeof(tagTTSPhoneme) */
    char*    lpName;          /* "_" is a silence */
    uint32_t dwDuration;      /* milliseconds */
    uint32_t dwOffset;
    uint16_t wWordPos;        /* byte position of the word in the sentence's text */
    uint16_t wWordLen;
    uint32_t dwFlags;         /* TTSNLP_PHO_EVENT_* */
    uint32_t dwPitchCount;
    tagTTSPitch* lpPitch;
    structTTSPhonemeInfo* lpInfo;
    uint32_t dwTagCount;
    char**   lpTags;          /* "mrk=12", "spd=150", "rst", ... */
    int32_t  nRate;           /* 0 unchanged, -1 normal again, 180 normal speed */
    uint32_t dwReserved[9];
    struct tagTTSPhoneme* lpNext;
    struct tagTTSPhoneme* lpPrev;
} tagTTSPhoneme;

typedef struct tagTTSSentence {
    uint32_t dwSize;          /* sizeof(tagTTSSentence) */
    uint32_t dwDuration;      /* milliseconds */
    uint32_t dwByteOffset;    /* start of the sentence in bytes of the 8-bit text
                               * the language module read; for a 16-bit text not
                               * the application's count (zeltts.h, on offsets) */
    uint32_t dwByteLength;    /* its length, in the same bytes */
    uint32_t dwReserved;
    uint32_t dwPhonemeCount;
    tagTTSPhoneme* lpPhonemes;
} tagTTSSentence;

/* Word type of a dictionary entry: a number whose values the language
 * module defines. */
typedef int32_t ZelTtsWordType;

/* Description of a user dictionary. Its layout is the language module's:
 * the engine and applications copy it whole and read none of its bytes. */
#define TTSDICT_INFO_SIZE 860
typedef struct tagDictInfo {
    unsigned char abData[TTSDICT_INFO_SIZE];
} tagDictInfo;

/* ZELTTS_RECORD_SIZE(type, size) stops the compilation when a record's
 * size differs from its documented one. Before C11 and C++11 it declares
 * an array type whose size is negative in that case. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZELTTS_RECORD_SIZE(type, size) static_assert(sizeof(type) == (size), #type " layout")
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZELTTS_RECORD_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " layout")
#else
#define ZELTTS_RECORD_SIZE(type, size) typedef char zeltts_layout_of_##type[sizeof(type) == (size) ? 1 : -1]
#endif

#if defined(__i386__)
ZELTTS_RECORD_SIZE(tagTTSPitch, 4);
ZELTTS_RECORD_SIZE(structTTSPhonemeInfo, 16);
ZELTTS_RECORD_SIZE(tagTTSPhoneme, 92);
ZELTTS_RECORD_SIZE(tagTTSSentence, 28);
ZELTTS_RECORD_SIZE(tagDictInfo, TTSDICT_INFO_SIZE);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZEL_TTSRECORDS_H */
