/*
 * zelfake_nlp.h - the scripted stand-in language module, as tests see it.
 *
 * Built libraries (paths in compile definitions of the zelfakes_nlp target):
 *   ZELFAKE_NLP                 the whole TTSNLP_* and TTSDICT_* interface
 *   ZELFAKE_NLP_NOINITEX        without TTSNLP_initEx
 *   ZELFAKE_NLP_NOOPTIONAL      without TTSDICT_getMaxNumDictEx,
 *                               TTSDICT_disableDict and the five phonetic-set
 *                               functions
 *   ZELFAKE_NLP_NOVERSION       without TTSNLP_getModuleVersion (required)
 *   ZELFAKE_NLP_NOSETPASSWORD   without TTSDICT_setPassword (required)
 *
 * What the module does
 * --------------------
 * Without a script or a dictionary it reads texts exactly as the example
 * language module does (examples/letters/letters_text.h), which the demo
 * voice speaks with; it adds the marks in dwReserved below.
 *
 * Text: createText copies the characters. A sentence runs to a '.' (kept)
 * or to the end of the text; blanks before it are skipped, and a stretch
 * without a letter, a digit or a tag is no sentence. extractNextSentence
 * returns 0 when another sentence follows, 3 for the text's last one, 1
 * when none is left.
 *
 * Phonemes: every letter or digit is one phoneme named after it in lower
 * case, ZELFAKE_NLP_LETTER_MS long; a sentence is framed by two silences
 * "_" (flag TTSNLP_PHO_EVENT_PAUSE) of ZELFAKE_NLP_SILENCE_MS. Durations
 * are scaled by 100 / dwSpeed of the options (truncated; speed 0 counts as
 * 100). A word is a run of letters and digits; its first phoneme has
 * TTSNLP_PHO_EVENT_WORD with wWordPos (byte position in the sentence) and
 * wWordLen. A word found in an enabled dictionary is spoken as its
 * transcription (phoneme names separated by blanks) instead. In letter
 * mode (TTSNLP_TEXT_LETTER) every letter is a word of its own. The first
 * silence of the text's first sentence has TTSNLP_PHO_EVENT_TEXTBEGIN, the
 * last silence of its last sentence TTSNLP_PHO_EVENT_TEXTEND.
 * Every letter phoneme has one pitch point (50 %, dwPitch or 110 Hz) and a
 * prosody record (wWordNature 1, lpText the word on word starts); every
 * phoneme has dwOffset = its byte position in the sentence and
 * dwReserved[k] = ZELFAKE_NLP_RESERVED + k; a sentence's dwReserved is its
 * serial number in the module instance (from 1). nRate stays 0.
 *
 * Tags: unless TTSNLP_TEXT_TAGSOFF is set, "\name=value\" in the text is a
 * tag: its inner text ("mrk=3", "spd=150", "vol=50", ...) is put on the
 * next phoneme (or the sentence's last silence), which gets
 * TTSNLP_PHO_EVENT_TAG. A tag without its closing backslash is dropped.
 * With tags off the backslashes are plain punctuation.
 *
 * Sentences: dwByteOffset and dwByteLength locate the sentence in the text
 * given to createText. The records belong to the module until
 * destroyLPSentence; phonemes link to each other (lpNext, lpPrev).
 *
 * Ownership checks: every handle, text, token, sentence and dictionary the
 * module made is registered. A call with one it does not know (destroyed
 * twice, never made, another instance's) returns ZELFAKE_NLP_E_ARG and
 * journals "bad <kind>". A failing TTSNLP_open, createText or
 * createTextToken stores ZELFAKE_NLP_BAD_HANDLE through its out pointer, so
 * a caller that keeps it is caught at its next use.
 *
 * Dictionaries: per module instance, at most ZELFAKE_NLP_MAX_DICT loaded
 * (TTSDICT_getMaxNumDictEx); TTSDICT_getMaxNumDict() answers
 * ZELFAKE_NLP_MAX_DICT_PLAIN so a test sees which one was called. File
 * format, one entry a line: word TAB transcription [TAB type]; a line
 * "#name=text" names the dictionary (else the file's base name); other
 * lines starting with '#' and empty lines are skipped; any other line makes
 * the file malformed. load needs an existing, well-formed file. save
 * writes the same format (to the file given, else to the file it was
 * loaded from). Buffers (getWordTrans, getEntry, the phonetic functions):
 * *len is the room in bytes; when the buffer is null or too small, *len
 * becomes the size needed (terminator included) and the result is
 * ZELFAKE_NLP_SMALL; else the text is copied, *len is set likewise and
 * the result is 0. getEntry gives "word TAB transcription". The
 * dictionary record (tagDictInfo) is read as zelfake_dict_info below;
 * setDictInfo takes the name from it. Words compare without regard to
 * case. A null dictionary in getWordTrans searches every loaded one.
 * Phonetic sets: the "ExtSampa" form of a word is its phoneme names joined
 * by blanks, the "Tarsel" form the same in capitals; the conversions
 * change the letter case.
 *
 * Scripting
 * ---------
 * A script is text, one command a line ('#' starts a comment):
 *
 *   fail NAME CODE [TIMES]   the entry point NAME (e.g. TTSNLP_open,
 *                            TTSDICT_load) returns CODE, doing nothing
 *                            else, for its next TIMES calls (every call
 *                            when TIMES is left out). Failing calls are
 *                            journaled too.
 *   extract CODE...          the next extractNextSentence calls, one code
 *                            each: 0 or 3 extract the next sentence as
 *                            usual but report that code; 1 reports no
 *                            sentence; any other code is a failure. With
 *                            1 or a failure the token is emptied and the
 *                            text stays where it was.
 *   phonetize CODE...        the next phonetizeTextToken calls: 0 as usual;
 *                            2 delivers only the token's next word (with
 *                            its tags, framed by silences) and keeps the
 *                            rest of the sentence in the token; "null"
 *                            consumes the token and returns 0 without a
 *                            sentence; "empty" works as usual but the
 *                            sentence returned counts no phoneme (its
 *                            array is still there); another code >= 0
 *                            works as usual and reports that code; a code
 *                            < 0 empties the token and fails without a
 *                            sentence.
 *
 * After a command's codes are used up the module behaves as usual.
 * A test sets the script either
 *   - by calling zelfake_nlp_script(text) in the module (dlopen the same
 *     path the engine loads, keep it open, and dlsym the function: the
 *     process then has one copy of the module, shared with the engine), or
 *   - by naming a script file in the environment variable
 *     ZELFAKE_NLP_SCRIPT: every TTSNLP_open reads it (replacing the
 *     script); an unreadable or malformed file makes that open fail with
 *     ZELFAKE_NLP_E_FILE.
 *
 * Journal: every call to the module adds one line, "NAME args -> result",
 * handles written as h1, t1, k1, s1, d1 (kind and serial number). Tests
 * read it with zelfake_nlp_journal. zelfake_nlp_reset clears the script,
 * the journal and the numbering, and frees what closed instances left
 * behind; zelfake_nlp_live counts the objects of a kind ("handle", "text",
 * "token", "sentence", "dict") not yet released.
 */
#ifndef ZELFAKE_NLP_H
#define ZELFAKE_NLP_H

#include <zeltts/ttsnlp.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELFAKE_NLP_LETTER_MS   80u
#define ZELFAKE_NLP_SILENCE_MS  40u
#define ZELFAKE_NLP_PITCH_HZ    110u
#define ZELFAKE_NLP_RESERVED    0x5A00u
#define ZELFAKE_NLP_MAX_DICT    8
#define ZELFAKE_NLP_MAX_DICT_PLAIN 4
#define ZELFAKE_NLP_VERSION     0x00010000ul

/* The module's own codes. */
#define ZELFAKE_NLP_SMALL       1      /* buffer too small, *len = size needed */
#define ZELFAKE_NLP_E_NOTFOUND  (-4)   /* word, entry or dictionary index not there */
#define ZELFAKE_NLP_E_FULL      (-5)   /* ZELFAKE_NLP_MAX_DICT already loaded */
#define ZELFAKE_NLP_E_ARG       (-10)  /* null or unknown argument */
#define ZELFAKE_NLP_E_FILE      (-15)  /* file missing, unreadable, unwritable or malformed */

#define ZELFAKE_NLP_BAD_HANDLE  ((void*)(uintptr_t)0xBADC0DEu)

/* The module's reading of tagDictInfo. */
typedef struct zelfake_dict_info {
    char     szName[256];
    char     szFile[512];
    uint32_t dwEntries;
    uint32_t dwEnabled;
    uint32_t dwModified;
} zelfake_dict_info;

/* Control functions exported by every variant. */
typedef int (*PFN_zelfake_nlp_script)(const char* text);        /* 0, or the first bad line */
typedef size_t (*PFN_zelfake_nlp_journal)(char* buffer, size_t size); /* journal length */
typedef void (*PFN_zelfake_nlp_reset)(void);
typedef int (*PFN_zelfake_nlp_live)(const char* kind);

#ifdef __cplusplus
}

#include "zelfake_module.h"

namespace zelfake {

// The language module's control functions.
class NlpControl : public Control {
public:
    explicit NlpControl(const char* path)
        : Control(path, "zelfake_nlp"), m_live(module().need<PFN_zelfake_nlp_live>("zelfake_nlp_live"))
    {
    }
    // Objects of a kind not yet released ("handle", "text", "token",
    // "sentence", "dict").
    int live(const char* kind) const { return m_live(kind); }

private:
    PFN_zelfake_nlp_live m_live;
};

} // namespace zelfake
#endif

#endif /* ZELFAKE_NLP_H */
