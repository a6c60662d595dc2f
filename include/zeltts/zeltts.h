/*
 * zeltts.h - application interface of the ZelTTS speech engine.
 *
 * Plain C (C89 and later, and C++); every record here crosses the library
 * boundary. Records are built from fixed-width fields only, so they have
 * the same layout on every architecture; their documented sizes are
 * checked below on 32-bit x86. (The phoneme and sentence records of
 * ttsrecords.h hold pointers: their size word is sizeof the record.) Text
 * fields hold NUL-terminated 8-bit text; a value longer than its field is
 * cut to the field's size less one and terminated.
 *
 * Building: cc app.c $(pkg-config --cflags --libs zeltts), or in CMake
 * find_package(ZelTTS) and target_link_libraries(app PRIVATE ZelTTS::zeltts).
 *
 * Calling order: ZelTTS_Init; any library function; ZelTTS_Create;
 * ZelTTS_Open (again at any time to switch the voice); instance functions;
 * ZelTTS_Close; ZelTTS_Uninit. Every successful ZelTTS_Init is matched by
 * one ZelTTS_Uninit, and every handle should be closed before the last
 * ZelTTS_Uninit, which frees the voice catalogue. A handle still open
 * then keeps the catalogue (and the library's log) it was created with:
 * every function that takes the handle works on those, ZelTTS_Open
 * included, until ZelTTS_Close frees them with the handle.
 *
 * Return codes: every function that returns an int answers
 * E_ZELTTS_NOERROR (0) on success and a negative E_ZELTTS_* code on
 * failure, unless its comment says otherwise (counts, 1 for "did it",
 * W_ZELTTS_NOMOREDATA, codes of the language module). Every instance
 * function answers E_ZELTTS_INVALIDARG for a null handle and for a handle
 * without a voice (before a successful ZelTTS_Open, or after one that
 * failed), and E_ZELTTS_FAILED when it caught an unexpected failure (out
 * of memory and the like); these two are not repeated below.
 *
 * Threads. The library may be used from any thread, and instances are
 * independent of each other. On one handle:
 *   - ZelTTS_Speak, ZelTTS_Write, ZelTTS_Reset, ZelTTS_Pause and
 *     ZelTTS_Resume are serialised by the instance; settings, callback
 *     registration, equalizer presets and phoneme queries may be called
 *     from any thread at any time, also while the instance speaks;
 *   - ZelTTS_Close, ZelTTS_Open and PrivZelTTS_LogAttach are meant to be
 *     called when no other call on that handle is running (but for a
 *     synchronous ZelTTS_Speak or ZelTTS_Write, whose wait ZelTTS_Close
 *     and ZelTTS_Open end). A call already under way when one of them
 *     begins is safe all the same: ZelTTS_Close and ZelTTS_Open stop the
 *     instance, wait for its callback and for every call that began on
 *     the handle before them to return, and only then free the instance.
 *     A ZelTTS_Speak or ZelTTS_Write that the stop catches before its
 *     request was queued answers E_ZELTTS_INVALIDARG and sends no START or
 *     END; so do the calls that the callback makes on the handle once the
 *     stop has begun, as on a handle without a voice. No call may begin
 *     on a handle once ZelTTS_Close has begun. PrivZelTTS_LogAttach may
 *     come while the instance speaks: the instance's threads move to the
 *     new log, and the log it replaces is kept until the instance ends
 *     (ZelTTS_Open or ZelTTS_Close);
 *   - pull reading (ZelTTS_InsertText, ZelTTS_ReadBuffer), dictionary
 *     functions and transcriptions run on the caller's thread and are used
 *     from one thread at a time while the instance is neither speaking nor
 *     writing.
 * The first ZelTTS_Speak or ZelTTS_Write of an instance starts its two
 * threads: the engine thread, which synthesizes, and the event thread,
 * which calls the application's callback (section 6). Pull reading starts
 * no thread and sends no message.
 *
 * Blocking. ZelTTS_Open loads a voice (plug-in, language module, voice
 * data) and holds a library-wide lock meanwhile, so opens of all instances
 * take turns; it stops the handle's old voice first, as ZelTTS_Close does,
 * without that lock. No function waits for an instance's threads or its
 * callback while it holds a lock that the callback may need. ZelTTS_Speak
 * and ZelTTS_Write wait for their text unless the flags hold ZELTTS_ASYNC
 * (section 8). ZelTTS_Reset, ZelTTS_Close and ZelTTS_Open wait until the
 * instance's output has stopped, the last two also for its callback.
 * ZelTTS_ReadBuffer synthesizes on the caller's thread. The other
 * functions never wait for the output.
 *
 * Devices that stall. A sound card may hang (a sound server that stops
 * answering) and a file's writes may block (a FIFO whose reader stopped
 * reading). The output waits for them as long as they take, with nothing
 * else to end it; but ZelTTS_Reset, ZelTTS_Close and ZelTTS_Open (which
 * stops the old voice first) return within 2 seconds however long the
 * device stalls: the output is given up after at most 1 second, and its
 * request ends with END carrying E_ZELTTS_FAILED (sound card) or
 * E_ZELTTS_FILEERROR (file). What the device still held (its stream, a
 * thread waiting in it) is released once the device returns it, and is
 * never freed while in use. A FIFO that no process reads is refused at
 * once (E_ZELTTS_FILEERROR), since opening it would wait for a reader.
 *
 * The sound library. The sound card is played through PortAudio, which
 * the library initialises once per process, at the first sound-card
 * output or the first ZELTTS_PARAM_WAVEOUTDEVICE other than 0xFFFFFFFF,
 * and keeps until it is unloaded (once no output holds it): that first
 * time scans the sound devices (milliseconds; tens without a sound card),
 * later outputs do not. A device that is missing when an output opens is
 * looked for once more (a card plugged in since), while no output of the
 * process plays. The sound libraries' messages (ALSA's error handler,
 * JACK's error and info functions) are process-wide: the library takes
 * each one only where it still is that library's own (the application
 * set none), writes what they say to its log when the log is asked for
 * (ZELTTS_LOG) and drops it otherwise, so that nothing of them reaches
 * standard error; it gives them back when it is unloaded.
 *
 * Contents:
 *   1. Voice description         ZELTTSINFO
 *   2. Language tables           ZELTTSPHONEMEDEF, ZELTTSMOUTHDEF,
 *                                ZELTTSVISEMEDEF
 *   3. Return codes              ZelTtsError, E_ZELTTS_*, W_ZELTTS_*
 *   4. Flags                     open, text, output and reading-mode bits;
 *                                text characters and files; in-text tags
 *   5. Settings                  ZelTtsParam, ZELTTS_PARAM_*, codec types
 *   6. User messages             ZELTTSMSG_*, mask bits, ZELTTSMSGINFO,
 *                                ZelTtsCallback; the callback's thread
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

/* Result of every status function. Codes below 0 are failures. The codes
 * marked internal are those of the plug-in interface and the engine's
 * inner steps: a voice that cannot be loaded for any of those reasons
 * makes ZelTTS_Open answer E_ZELTTS_INVALIDARG, and the reason goes to the
 * log. */
typedef int ZelTtsError;

#define E_ZELTTS_NOERROR          0
#define W_ZELTTS_NOMOREDATA       3    /* pull reading consumed every text */
#define E_ZELTTS_BUSY           (-6)   /* the instance speaks or writes: not now */
#define E_ZELTTS_FAILED         (-7)   /* failure caught, wrong state, not started */
#define E_ZELTTS_NOTOPENED      (-8)   /* internal: voice data not usable */
#define E_ZELTTS_INVALIDARG    (-10)   /* bad argument or handle, unknown voice */
#define E_ZELTTS_THREADERROR   (-11)   /* a worker thread does not start */
#define E_ZELTTS_NLPERROR      (-12)   /* internal: language module not usable */
#define E_ZELTTS_FILEERROR     (-15)   /* output file not creatable */
#define E_ZELTTS_NOTIMPLEMENTED (-21)  /* not offered (by the language module) */
#define E_ZELTTS_NOVOICE       (-22)   /* internal: voice not loadable */
#define E_ZELTTS_DICTERROR     (-23)   /* internal: dictionary interface */

/* ---- 4. Flags --------------------------------------------------------- */

/* ZelTTS_Open: load the voice's default dictionaries. */
#define ZELTTS_OPEN_DEFDICT 0x4u

/* Flags of a text given to speak, write or insert: where it is, its type
 * (one of the types under ZELTTS_TXT_TYPEMASK), and whether in-text tags
 * such as "\vce=" are interpreted (below). Other types are refused. A text
 * in memory is NUL-terminated (a 16-bit 0 for ZELTTS_TXT_UNICODE) and
 * passed as const char*; the call copies it before it returns.
 *
 * Characters. 8-bit texts reach the language module byte for byte. A
 * 16-bit text (ZELTTS_TXT_UNICODE) is converted into the language
 * module's 8-bit text through the process's LC_CTYPE locale (setlocale; a
 * thread's own locale does not count), so an application that speaks
 * 16-bit text beyond ASCII calls setlocale first. A 16-bit text that
 * cannot be converted whole (a character the locale has none for, a lone
 * surrogate) is refused with E_ZELTTS_INVALIDARG, nothing of it spoken,
 * and the log names the first unit that failed, counted from 0.
 *
 * Files. With ZELTTS_TXT_FILE the text is the content of the named file,
 * read whole by the call, in the form of its type (16-bit units in the
 * machine's byte order for ZELTTS_TXT_UNICODE). A file may end in 0s, but
 * one with text after a 0, or a 16-bit file of odd size, is refused
 * (E_ZELTTS_INVALIDARG); so is an empty file (0 bytes), and a file that
 * does not exist, cannot be read or is no regular file. An empty text in
 * memory ("", a lone 16-bit 0) is taken: the call answers
 * E_ZELTTS_NOERROR, and the request (section 6) speaks nothing; a
 * ZelTTS_Write of it makes a file of the header alone. */
#define ZELTTS_TXT_FILE     0x1u  /* the text argument is the path of a file */
#define ZELTTS_TXT_TYPEMASK 0x3Eu
#define ZELTTS_TXT_ANSI     0x0u  /* 8-bit text */
#define ZELTTS_TXT_OEM      0x2u  /* 8-bit OEM text */
#define ZELTTS_TXT_UNICODE  0x4u  /* 16-bit units in the machine's byte order */
#define ZELTTS_TXT_BYTES    0x10u /* 8-bit bytes */
#define ZELTTS_TXT_TAGS     0x40u /* in-text tags are interpreted */

/* In-text tags. With ZELTTS_TXT_TAGS in a text's flags, "\name=value\"
 * (between two backslashes; "\\vol=0\\" in a C string) is a tag: it is
 * not read out. Backslashes pair from the start of the text: each one
 * opens a tag that the next one closes. The engine acts on the tags below,
 * every one read by the same rule: blanks (spaces, tabs, line ends) before
 * the name, around the '=' and after the value are ignored ("\ mrk = 5 \"
 * is "\mrk=5\"); names and word values are taken without regard to case;
 * numbers are decimal, read from the start of the value. A tag whose value
 * is not what it asks for (a number where none stands) does nothing but
 * where its entry says otherwise. Other tags are passed over by the engine
 * (the language module may read them). Without ZELTTS_TXT_TAGS a
 * backslash is text.
 *
 * The language module sets each tag on a phoneme near it (the example
 * module: the first phoneme of the next word, else the sentence's closing
 * silence), and the tag acts where that phoneme begins in the output; a
 * phoneme record of a ZELTTSMSG_PHONEME message or of pull reading carries
 * its tags (lpTags). "How long" says when a tag's effect ends; "the end of
 * its text" means that the next text given to Speak, Write or InsertText
 * starts afresh.
 *
 *   "\vce=language=L,speaker=S,voice=V\"
 *       The voice. From the tag on (the tag also ends the sentence before
 *       it), the text is spoken by the installed voice that matches best:
 *       an equal name counts 10000, speaker 10000, language 1000 (compared
 *       without regard to case; an L holding "american" stands for
 *       "usenglish"), among the voices of the current voice's sampling
 *       rate only; a tie goes to the voice listed last in the
 *       configuration, also when nothing matches, and a tag without
 *       voice= prefers the current voice. One, two or three of the parts,
 *       in any order, separated by commas, each read as a tag is (blanks
 *       around its name and '=' ignored); a value may stand in double
 *       quotes. A voice that does not load leaves the main voice speaking.
 *       A "\vce=" whose closing backslash is missing still ends the
 *       sentence before it and asks for no voice.
 *       How long: to the next \vce= tag. The voice that speaks the end of
 *       a text is then the instance's main voice (section 5): later texts
 *       are spoken by it too, until a tag or ZelTTS_Open changes it.
 *   "\spd=N\"
 *       Speed, as a rate in which 180 is normal speed (TTS_RATE_NORMAL of
 *       ttsrecords.h): 54 to 540, values beyond held to these (30 to 300
 *       percent); a negative N, or none, changes nothing. The synthesizer
 *       plug-in speaks the phonemes from the tagged one on at that rate.
 *       How long: to the end of its text (also through the voices of later
 *       \vce= tags in it); the next text starts at ZELTTS_PARAM_SPEED.
 *   "\rspd=N\"
 *       The same in percent of normal speed: 30 to 300.
 *   "\rst\"
 *       Normal speed (100 percent, not ZELTTS_PARAM_SPEED) from here to the
 *       end of the text, and output on (\out=\ below).
 *   "\out=N\"
 *       Output off (0) or on (any other number; no number changes
 *       nothing). While it is off, synthesis goes on but its samples are
 *       dropped: not played, not written,
 *       counted 0 by pull reading; the messages are still sent. The
 *       phoneme after \out=0\ and the one before \out=1\ are spoken as
 *       silences, so that the output stops and starts in one. How long:
 *       until \out=N\ with N not 0, \rst\ (or any tag whose name holds
 *       "rst"),
 *       ZelTTS_Reset, or the end of the texts queued together (the output's
 *       last text spoken or written, W_ZELTTS_NOMOREDATA in pull reading):
 *       texts queued behind it stay silent too.
 *   "\vol=N\"
 *       Volume of the samples: N from 0 to 65535 for 0 to 100 percent (N
 *       taken modulo 65536; 32768 is 50 percent; a negative N, or none,
 *       changes nothing), in place of
 *       ZELTTS_PARAM_VOLUMERATIO; applied by the codec, so on the sound
 *       card, in files and in pull reading alike. How long: to the end of
 *       its text; the next text starts at the instance's volume
 *       (ZELTTS_PARAM_VOLUMERATIO).
 *   "\mrk=N\"
 *       A marker: the callback receives ZELTTSMSG_MARKER with N (0 when no
 *       number follows) when the output reaches the phoneme, if
 *       ZELTTS_PARAM_MSGMASK holds ZELTTS_MSGMASK_MARKER (it does at
 *       first). Nothing to undo.
 *   "\vct=N\"
 *       Vocal tract of the voice that speaks the phoneme, as
 *       ZELTTS_PARAM_VOCALTRACT: percent, 100 unchanged, held to 33..300
 *       (an N that is no number counts as 0). How long: it stays that
 *       voice's setting until changed again (by a tag or
 *       ZELTTS_PARAM_VOCALTRACT), beyond its text.
 *   "\equ=P\"
 *       Equalizer of the voice that speaks the phoneme: P "on" or "off", a
 *       preset of the configuration, or four gains "g1;g2;g3;g4" (-100 to
 *       100) as ZelTTS_SetFilterPreset takes them. How long: it stays that
 *       voice's setting until changed again, beyond its text;
 *       ZelTTS_GetFilterPreset reports it. */

/* Long sentences. A language module holds a sentence whole and the
 * synthesizer selects over it whole before its first sample, so a text
 * (or the part of it between two \vce= tags) longer than
 * ZELTTS_SENTENCE_LIMIT characters (bytes of an 8-bit text, units of a
 * 16-bit text) goes to the language module in pieces of at most that
 * many: each cut after its last full stop followed by a blank, else at
 * its last blank (between words), else, within a word longer than the
 * limit, at the limit (not inside a character, nor inside a tag where a
 * blank or a character outside one can be had). A sentence within the
 * limit thus stays whole (with a language module that ends sentences at
 * full stops, as the example module does); a longer one is spoken as
 * several, each piece ending one. Offsets in messages still count from
 * the start of the text. */
#define ZELTTS_SENTENCE_LIMIT 8192u

/* Reading modes (flags, and ZELTTS_PARAM_READINGMODE); 0 in the flags
 * keeps the voice's own. */
#define ZELTTS_READ_MASK    0x3C00000u
#define ZELTTS_READ_TEXT    0x400000u
#define ZELTTS_READ_WORD    0x800000u
#define ZELTTS_READ_LETTER  0x1000000u

/* File formats of ZelTTS_Write: one of them, or none (bare samples, as
 * ZELTTS_FMT_RAW; so is another bit of ZELTTS_FMT_MASK alone). Flags with
 * more than one bit of ZELTTS_FMT_MASK are refused. */
#define ZELTTS_FMT_MASK     0x3FC000u
#define ZELTTS_FMT_RAW      0x8000u
#define ZELTTS_FMT_WAV      0x10000u
#define ZELTTS_FMT_SND      0x20000u    /* big-endian AU */

/* ZelTTS_Speak and ZelTTS_Write: return as soon as the text is queued
 * instead of after its output (section 8). */
#define ZELTTS_ASYNC        0x40000000u

/* ---- 5. Settings ------------------------------------------------------ */

/* Selector of ZelTTS_SetSettings and ZelTTS_GetSettings. Values that no
 * constant names are refused. Settings act on the instance and on its main
 * voice (the voice of the sentence playing last; the opened one at first);
 * other voices that in-text tags brought in keep their own. A change
 * applies to what is synthesized from then on; the silences and the
 * reading mode to the texts given after it. Comments give the values a set
 * accepts; others are refused with E_ZELTTS_INVALIDARG. */
typedef uint32_t ZelTtsParam;

enum {
    ZELTTS_PARAM_SAMPLINGRATE = 1,      /* read-only: the voice's rate in Hz */
    ZELTTS_PARAM_PITCH = 2,             /* 30 to 500 Hz; refused by unit-selection voices */
    ZELTTS_PARAM_SPEED = 3,             /* 30 to 300 percent */
    ZELTTS_PARAM_CODEC = 4,             /* ZELTTS_CODEC_* of files and pull reading; set
                                           while a file is written, the sound card speaks
                                           or a ZelTTS_ReadBuffer runs, it holds from the
                                           end of that output or call */
    ZELTTS_PARAM_VOLUME = 5,            /* any value; kept, but the sound card plays at
                                           its own level (see ZELTTS_PARAM_VOLUMERATIO) */
    ZELTTS_PARAM_PITCHMAX = 9,          /* any value; refused by unit-selection voices */
    ZELTTS_PARAM_PITCHMIN = 10,         /* any value; refused by unit-selection voices */
    ZELTTS_PARAM_VOLUMERATIO = 11,      /* 0 to 150 percent */
    ZELTTS_PARAM_CBINSTANCE = 12,       /* first argument of the callback; the handle
                                           after ZelTTS_Open */
    ZELTTS_PARAM_LEADINGSILENCE = 13,   /* 1 to 10000 ms, or 0xFFFFFFFF */
    ZELTTS_PARAM_TRAILINGSILENCE = 15,  /* 1 to 10000 ms, or 0xFFFFFFFF */
    ZELTTS_PARAM_WAVEOUTDEVICE = 16,    /* sound-card device: the devices that can play,
                                           numbered from 0 in the order of the library's
                                           device scan (PortAudio's, once per process);
                                           0xFFFFFFFF the default device, at first. A
                                           number with no device is refused; a choice
                                           made while the sound card speaks holds from
                                           its next output */
    ZELTTS_PARAM_MSGMASK = 17,          /* ZELTTS_MSGMASK_*, ZELTTS_MSGMASK_DEFAULT at first */
    ZELTTS_PARAM_READINGMODE = 18,      /* ZELTTS_READ_TEXT, _WORD or _LETTER */
    ZELTTS_PARAM_PAUSEPUNCT = 19,       /* pauses: 0 to 5 */
    ZELTTS_PARAM_PAUSESEMICOLON = 20,
    ZELTTS_PARAM_PAUSECOMMA = 21,
    ZELTTS_PARAM_PAUSEBRACKET = 22,
    ZELTTS_PARAM_PAUSESPELL = 23,
    ZELTTS_PARAM_EQUALIZER = 24,        /* 0 off, else on */
    ZELTTS_PARAM_FILTERVALUE1 = 25,     /* band gains of the equalizer: 0 to 200, 100
                                           flat; the gain g of ZelTTS_SetFilterPreset
                                           (-100 to 100) plus 100 */
    ZELTTS_PARAM_FILTERVALUE2 = 26,
    ZELTTS_PARAM_FILTERVALUE3 = 27,
    ZELTTS_PARAM_FILTERVALUE4 = 28,
    ZELTTS_PARAM_VOCALTRACT = 29        /* percent, 100 unchanged */
};

/* Output encodings (ZELTTS_PARAM_CODEC). Speaking to the sound card
 * switches the instance to ZELTTS_CODEC_PCM16. */
#define ZELTTS_CODEC_PCM8   0u    /* unsigned 8-bit linear */
#define ZELTTS_CODEC_PCM16  1u    /* 16-bit PCM, the default */
#define ZELTTS_CODEC_ALAW   6u    /* G.711 A-law, below */
#define ZELTTS_CODEC_MULAW  7u    /* G.711 mu-law */
#define ZELTTS_CODEC_ADPCM  10u   /* 4-bit ADPCM, below */

/* ZELTTS_CODEC_ALAW is G.711 A-law. Where it differs from the formula
 * written out in some A-law encoders (a negative sample s taken as -s - 8
 * and its bits read off as they stand): the samples -1 to -7 become 0x55,
 * the smallest negative step, as G.711 has them; taken literally the
 * formula gives them 0x5A, which decodes as -248. */

/* ZELTTS_CODEC_ADPCM is the Dialogic (OKI, "VOX") ADPCM: each 16-bit
 * sample, divided by 16 (towards 0) to 12 bits, becomes a 4-bit code
 * (sign bit 8, magnitude m in bits 4, 2, 1) against the step table of 49
 * steps from 16 to 1552 (16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
 * 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209,
 * 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
 * 876, 963, 1060, 1166, 1282, 1411, 1552). A decoder, from predictor 0 and
 * step index 0, does for each code:
 *     d = (step[index] * (2m + 1)) >> 3      (the published step x (m/4 +
 *                                             1/8), rounded down once)
 *     predictor = predictor - d for the sign bit, else predictor + d,
 *                 held to -2048..2047; the sample is predictor x 16
 *     index = index + (-1, -1, -1, -1, 2, 4, 6, 8)[m], held to 0..48
 * which is what sox -t vox computes. The encoder moves its own predictor
 * by the same arithmetic, so such a decoder follows it exactly. (A decoder
 * that adds step, step/2, step/4 and step/8 each rounded down comes out
 * up to 2 lower for some codes and drifts away.) Predictor and
 * step index start at 0 with each output (each file, each spoken output,
 * each run of pull reading up to W_ZELTTS_NOMOREDATA). Two samples make a
 * byte, the first in the high nibble; an odd last sample has a byte of its
 * own, its low nibble 0.
 *
 * A WAV file of it: format tag 0x10 (the registered "OKI ADPCM"), 1
 * channel, the voice's rate, byte rate half of it, block align 1, 4 bits
 * per sample, an 18-byte format chunk with cbSize 0, and a "fact" chunk
 * with the number of samples. An AU file (ZELTTS_FMT_SND): encoding 0
 * ("unspecified"), the voice's rate, 1 channel. Common readers play
 * neither: sox names the WAV's format but does not decode it and refuses
 * the AU's encoding, and Python's wave module reads PCM only. The samples
 * of either (after the header: 58 bytes of WAV, 28 of AU) or of a raw file
 * decode as Dialogic VOX data, for example with
 * sox -t vox -r RATE file.raw out.wav. */

/* Callback types of ZelTTS_SetCallback. */
#define ZELTTS_CB_NONE      0u
#define ZELTTS_CB_RESERVED  1u    /* stored, never called: messages are dropped */
#define ZELTTS_CB_FUNCTION  2u    /* a ZelTtsCallback */

/* ---- 6. User messages ------------------------------------------------- */

/* While an instance speaks or writes, its callback (ZelTTS_SetCallback,
 * type ZELTTS_CB_FUNCTION) receives a message for each event of the output
 * as the output reaches it: on the sound card when it is heard, in a file
 * when it is written.
 *
 * Thread: the instance's event thread, and only that thread: never the
 * application's thread, the engine thread or the audio thread. The
 * messages of one instance come one at a time, in the order of the output;
 * the callbacks of two instances may run at the same time. A slow callback
 * delays the following messages, not the output.
 *
 * Order for one request: START when the output starts; then for each
 * sentence SENTENCEDATA and SENTENCE, for each text TEXTBEGIN at its first
 * phoneme, for each phoneme its MARKERs, its WORD (when a word begins
 * there) and PHONEME, and TEXTEND at a text's last phoneme; END when the
 * output closes (played out, the file complete, ZelTTS_Reset, ZelTTS_Open,
 * ZelTTS_Close or a failure). START and END come in pairs, one of each per output:
 * texts queued while the output is open share its START and END.
 *
 * A callback may call, on its own handle or another: the settings, the
 * callback registration and the equalizer presets, the phoneme queries
 * (also on the record of a PHONEME message), ZelTTS_GetVoiceInfo and
 * ZelTTS_GetInstanceInfo, ZelTTS_Pause, ZelTTS_Resume and ZelTTS_Reset (the
 * END of a stopped output then comes after the callback has returned); and
 * ZelTTS_Speak and ZelTTS_Write, on another handle only with ZELTTS_ASYNC.
 * On its own handle a synchronous one returns once its text has been
 * output, without waiting for the messages, which come after the callback
 * has returned. A change that a callback makes, on its own handle or on
 * another, of the callback registration, ZELTTS_PARAM_CBINSTANCE or
 * ZELTTS_PARAM_MSGMASK never waits for a callback to return (a change
 * from an application's thread does, see ZelTTS_SetCallback): it holds
 * from the target's next message, so the callbacks of two handles may
 * change each other's at any time. A callback may also call the library
 * functions (section 8.1, and those of 8.8 without a handle;
 * ZelTTS_Uninit but not the last one),
 * ZelTTS_Create, and ZelTTS_Open, ZelTTS_Close and PrivZelTTS_LogAttach on
 * another handle under the rules any thread follows: no function waits
 * for a callback while it holds a lock that these take. ZelTTS_Open and
 * ZelTTS_Close of another handle wait for that handle's callback, so the
 * callbacks of two handles must not open or close each other's. A callback
 * must not call ZelTTS_Open, ZelTTS_Close or PrivZelTTS_LogAttach on its
 * own handle: the first two end the thread the callback runs on (they
 * answer E_ZELTTS_FAILED, the log saying why, and change nothing), the
 * last replaces the log that the instance's threads write to. Nor does it read
 * (pull reading), use dictionaries or ask for transcriptions on its own
 * handle, which is speaking. */

/* Requests. Every ZelTTS_Speak and ZelTTS_Write that answers
 * E_ZELTTS_NOERROR is a request, and goes through these states; one that
 * answers a failure was never taken and sends nothing.
 *
 *   state    from                            what the application sees
 *   queued   the call's return               the call has answered 0; its
 *                                            output is open (the file
 *                                            exists with its header)
 *   started  the output's first samples      START (once per output:
 *                                            a text queued while the output
 *                                            runs joins it, started)
 *   ended    played or written out,          END, with (long)lParam the
 *            ZelTTS_Reset, ZelTTS_Close,     output's code: E_ZELTTS_NOERROR
 *            ZelTTS_Open, or a failure       for an output that ended whole
 *            (a file that cannot be written, or was stopped on request;
 *            a sound card that does not      E_ZELTTS_FILEERROR for a file
 *            play or stops playing; a        that could not be written
 *            device given up: see            whole; E_ZELTTS_FAILED for a
 *            "Devices that stall")           sound card that stopped playing
 *
 * Every request ends with exactly one END after its START, whatever ends
 * it: a request stopped before its first samples gets both at once.
 * ZelTTS_Close and ZelTTS_Open deliver END before they return (messages
 * queued before it for a callback still busy may be dropped);
 * ZelTTS_Reset queues it, and it comes after the callback that called
 * the reset has returned.
 *
 * The messages, and what lParam carries. A pointer in lParam is valid
 * until the callback returns: the engine frees or takes back the record
 * then, so the callback copies what it keeps. */
#define ZELTTSMSG_START        0x2000u  /* output started; 0 */
#define ZELTTSMSG_END          0x2001u  /* output closed; its code (above), cast
                                           to long */
#define ZELTTSMSG_WORD         0x2004u  /* a word begins; ZELTTSMSGINFO* */
#define ZELTTSMSG_SENTENCE     0x2005u  /* a sentence begins; ZELTTSMSGINFO* */
#define ZELTTSMSG_PHONEME      0x2006u  /* a phoneme begins; tagTTSPhoneme*, a copy
                                           whose lpNext and lpPrev are null */
#define ZELTTSMSG_MARKER       0x2007u  /* a marker tag "mrk=N"; the number N itself */
#define ZELTTSMSG_TEXTBEGIN    0x2008u  /* a text begins; ZELTTSMSGINFO* holding only
                                           dwPosition */
#define ZELTTSMSG_TEXTEND      0x2009u  /* a text ends; 0 */
#define ZELTTSMSG_SENTENCEDATA 0x200Au  /* a sentence begins; the engine's own
                                           tagTTSSentence*, to be read only */

/* Bits of ZELTTS_PARAM_MSGMASK: which messages are sent; START and END are
 * always sent. ZELTTS_MSGMASK_DEFAULT is the mask after ZelTTS_Open. A
 * bit set holds for what is synthesized from then on; a bit cleared also
 * stops the messages of its kind not yet delivered. */
#define ZELTTS_MSGMASK_WORD         0x1u
#define ZELTTS_MSGMASK_SENTENCE     0x2u
#define ZELTTS_MSGMASK_MARKER       0x4u
#define ZELTTS_MSGMASK_TEXTBEGIN    0x8u
#define ZELTTS_MSGMASK_TEXTEND      0x40u
#define ZELTTS_MSGMASK_SENTENCEDATA 0x80u
#define ZELTTS_MSGMASK_PHONEME      0x80000000u
#define ZELTTS_MSGMASK_DEFAULT      0x4Fu

/* Where a word, sentence or text begins. Offsets and lengths count bytes
 * of the text as the application gave it (in memory, in its file, or
 * inserted), from the text's start: for a ZELTTS_TXT_UNICODE text 2 bytes
 * a unit, a surrogate pair 4, whatever the 8-bit form the language module
 * reads; a word or sentence that the module places inside a character
 * takes in that character whole. The sentence record of
 * ZELTTSMSG_SENTENCEDATA and of PrivZelTTS_ReadEx is the language
 * module's: for a 16-bit text its dwByteOffset and dwByteLength count
 * bytes of the module's 8-bit form, from where the text's chunk starts
 * (when \vce= tags or ZELTTS_SENTENCE_LIMIT cut the text; that start
 * counted as above). */
typedef struct ZELTTSMSGINFO {
    uint32_t dwOffset;    /* byte offset in the application's text (0 for a text) */
    uint32_t dwLength;    /* byte length (0 for a text) */
    uint32_t dwPosition;  /* position in the output, in bytes of its encoding */
    uint32_t dwDuration;  /* milliseconds (0 for a text) */
} ZELTTSMSGINFO;

/* The callback: instance and instance2 are both the callback instance
 * value (ZELTTS_PARAM_CBINSTANCE, the handle unless set), message is a
 * ZELTTSMSG_*, lParam as listed above. The result is ignored. */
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

/* ---- 8.1 Library --------------------------------------------------------
 * None of these takes a handle; the voice functions read the voice
 * catalogue, which is built from the configuration on its first use after
 * ZelTTS_Init. Voice names are compared without regard to case. */

/* Starts the library (again: calls are counted). Returns 1, or 0 when the
 * start-up failed (it then needs no ZelTTS_Uninit). A configuration that
 * cannot be read is no failure: the library then has no voices. */
ZELTTS_API int ZelTTS_Init(void);
/* Matches one successful ZelTTS_Init. Returns 1 when this was the last
 * one and the library is shut down (the voice catalogue is freed once no
 * open handle uses it), 0 while other ZelTTS_Init calls remain, and 0,
 * changing nothing, when the library is not started. */
ZELTTS_API int ZelTTS_Uninit(void);
/* The number of installed voices (0 or more), or E_ZELTTS_FAILED when the
 * library is not started. */
ZELTTS_API int ZelTTS_GetNumVoices(void);
/* Copies the name of voice index (from 0, in the configuration's order)
 * into name, which has room for ZELTTS_VOICE_NAME_SIZE characters.
 * E_ZELTTS_INVALIDARG for a null name, an index past the last voice or a
 * name too long for the room (name is then empty); E_ZELTTS_FAILED when
 * the library is not started. */
ZELTTS_API int ZelTTS_EnumVoices(unsigned long index, char* name);
/* Copies the description of the voice into *info. E_ZELTTS_INVALIDARG for
 * a null info or an unknown voice; E_ZELTTS_FAILED when the library is not
 * started. */
ZELTTS_API int ZelTTS_GetVoiceInfo(const char* voice, ZELTTSINFO* info);
/* Always E_ZELTTS_NOTIMPLEMENTED: there is no configuration dialog. */
ZELTTS_API int ZelTTS_Dialog(void);

/* ---- 8.2 Instance life ---------------------------------------------------- */

/* A new handle without a voice, or null when the library is not started
 * or memory runs out. */
ZELTTS_API CEngineContainer* ZelTTS_Create(void);
/* Gives the handle the voice named voice, replacing (and stopping) any
 * voice it had. flags: 0, or ZELTTS_OPEN_DEFDICT to load the default
 * dictionaries of each voice the instance loads. Stops the old voice as
 * ZelTTS_Close does (waiting for its output to stop and its callback to
 * return), then blocks while the new voice loads, under a lock that every
 * ZelTTS_Open of the process takes.
 * Returns E_ZELTTS_NOERROR; E_ZELTTS_INVALIDARG for a null handle or
 * voice, an unknown voice, and a voice that does not load (its plug-in,
 * language module, dictionary interface or data: the log says which);
 * E_ZELTTS_FAILED on an unexpected failure. After a failure the handle has
 * no voice, even if it had one before. Settings and the callback start
 * afresh with each open. Not from the handle's own callback (section 6):
 * E_ZELTTS_FAILED there, the handle unchanged. */
ZELTTS_API int ZelTTS_Open(CEngineContainer* handle, const char* voice, unsigned long flags);
/* Stops the instance as ZelTTS_Reset does, ends its threads and frees the
 * handle. A synchronous ZelTTS_Speak or ZelTTS_Write waiting on another
 * thread then returns; the calls under way on the handle are waited for
 * (section 1). Waits for the instance's callback to return. Returns within
 * 2 seconds against a device that stalls, but for the callback.
 * E_ZELTTS_INVALIDARG for a null handle. Not from the handle's own
 * callback (section 6): E_ZELTTS_FAILED there. */
ZELTTS_API int ZelTTS_Close(CEngineContainer* handle);
/* Copies the description of the instance's main voice into *info, from
 * the catalogue the handle holds (also after the last ZelTTS_Uninit).
 * E_ZELTTS_INVALIDARG for a null info. */
ZELTTS_API int ZelTTS_GetInstanceInfo(CEngineContainer* handle, ZELTTSINFO* info);

/* ---- 8.3 Speaking and writing -------------------------------------------
 * text and flags: a text as section 4 describes it (ZELTTS_TXT_*), a
 * reading mode (ZELTTS_READ_*, 0 for the voice's own) and ZELTTS_ASYNC.
 *
 * Without ZELTTS_ASYNC the call blocks until its text has been output:
 * played out by the sound card, or written and the file closed; with a
 * callback registered, also until the callback has had every message of
 * the text, and END when the output ends with it (always for
 * ZelTTS_Write). A synchronous call made from the instance's own callback
 * does not wait for the messages (they come after the callback returns).
 * A ZelTTS_Reset, ZelTTS_Open or ZelTTS_Close from another thread ends
 * the wait; the call then returns E_ZELTTS_NOERROR as well (or END's code
 * when its device was given up); one caught before its request was queued
 * answers E_ZELTTS_INVALIDARG and was never taken. An output that fails
 * on the way makes the call return END's code (section 6):
 * E_ZELTTS_FILEERROR for a file that could not be written whole,
 * E_ZELTTS_FAILED for a sound card that stopped playing (its stream ended
 * on a write error, say).
 *
 * With ZELTTS_ASYNC the call returns once the text is queued; END tells
 * the application when the output is over, and how (its code). Texts
 * queued while the instance speaks are spoken one after the other on the
 * same output, also while the sound card still plays the end of the
 * texts before (they join its output); neither call waits for the sound
 * card to play out what it holds before it answers.
 *
 * Both start the instance's threads on first use and return
 * E_ZELTTS_NOERROR, or:
 *   E_ZELTTS_INVALIDARG  null text; a text that cannot be taken (unknown
 *                        type, a ZELTTS_TXT_FILE file that cannot be read)
 *   E_ZELTTS_BUSY        the output cannot change now (below)
 *   E_ZELTTS_THREADERROR a worker thread does not start
 */

/* Speaks the text on the sound card (ZELTTS_PARAM_WAVEOUTDEVICE), with the
 * 16-bit PCM codec; while it speaks, further texts join its output. The
 * sound card plays every sample of a text: its last partial buffer is
 * played, padded with silence, instead of being dropped (or held back
 * for the next text).
 * E_ZELTTS_BUSY while the instance writes a file; also E_ZELTTS_INVALIDARG
 * when the sound card refuses the voice's format, and E_ZELTTS_FAILED when
 * the sound card cannot be opened or memory runs out. */
ZELTTS_API int ZelTTS_Speak(CEngineContainer* handle, const char* text, unsigned long flags);
/* Writes the text into the file, made anew, with the instance's codec
 * (ZELTTS_PARAM_CODEC): with a header for ZELTTS_FMT_WAV or ZELTTS_FMT_SND
 * in the flags, as bare samples for ZELTTS_FMT_RAW (and for no format).
 * E_ZELTTS_BUSY at once while the instance speaks (until its sound card
 * has played out), is paused or writes another file, creating no file;
 * also E_ZELTTS_INVALIDARG for a null or empty file name, for flags
 * with more than one format bit and for a directory of the file that does
 * not exist, is no directory or is read-only; E_ZELTTS_FILEERROR when the
 * file cannot be created or its header cannot be written (a full disk):
 * a file the call created is then removed, and one that existed before
 * (which "made anew" has emptied) is left as it is, the log saying so.
 * With ZELTTS_ASYNC the call returns once the file is created, with its
 * header, and the text queued; synthesis goes on after it. The file is
 * complete once the call returns (or, with ZELTTS_ASYNC, once END
 * arrives); a file whose writing was stopped by ZelTTS_Reset,
 * ZelTTS_Open or ZelTTS_Close is complete too, with what was written. A
 * file whose data could not all be written (the disk filled up) ends its
 * request with E_ZELTTS_FILEERROR: the synchronous call returns it, END
 * carries it. */
ZELTTS_API int ZelTTS_Write(CEngineContainer* handle, const char* text, const char* file, unsigned long flags);
/* Stops the output at once: what is queued and not yet output is dropped,
 * the sound card or file is closed (END), and waiting synchronous calls
 * return. Blocks until that is done, at most 2 seconds against a device
 * that stalls (section 1, "Devices that stall"); may be called from the
 * callback. E_ZELTTS_NOERROR also when there was nothing to stop. */
ZELTTS_API int ZelTTS_Reset(CEngineContainer* handle);
/* Pause stops synthesis while the sound card plays what it already holds
 * (up to four seconds); Resume goes on. Both return at once. Once Pause
 * has answered E_ZELTTS_NOERROR the instance counts as paused, and a
 * Resume undoes it, also before the engine thread has stopped synthesis.
 * Pause and Resume stay a pair: an output whose text was all made when
 * the pause came plays out and ends (END) while paused; the Resume of that
 * pause still answers E_ZELTTS_NOERROR, and finds the instance ready.
 * E_ZELTTS_FAILED when the instance is not speaking or already paused
 * (Pause), when it writes a file, which is not paused (Pause: the log
 * says why), and when it is not paused (Resume). */
ZELTTS_API int ZelTTS_Pause(CEngineContainer* handle);
ZELTTS_API int ZelTTS_Resume(CEngineContainer* handle);

/* ---- 8.4 Pull reading -----------------------------------------------------
 * The application takes the encoded samples itself, on its own thread: no
 * thread, no output, no callback messages. Not while the instance speaks
 * or writes (E_ZELTTS_BUSY then). */

/* Queues a text (text and flags as in 8.3, ZELTTS_ASYNC ignored) for
 * ZelTTS_ReadBuffer. E_ZELTTS_INVALIDARG for a null text or one that
 * cannot be taken; E_ZELTTS_BUSY; -1 when the queue refuses the text. */
ZELTTS_API int ZelTTS_InsertText(CEngineContainer* handle, const char* text, unsigned long flags);
/* Synthesizes up to count samples into buffer, encoded with the instance's
 * codec (room for count samples of it: 2 bytes a sample for 16-bit PCM, 1
 * for the 8-bit codecs, half a byte for ADPCM), and stores in *got how many
 * it delivered. Returns E_ZELTTS_NOERROR with count samples, or
 * W_ZELTTS_NOMOREDATA once every inserted text has been read (*got may be
 * less than count, and 0); E_ZELTTS_INVALIDARG for a null buffer or got or
 * a count of 0; E_ZELTTS_BUSY; E_ZELTTS_FAILED when the codec fails; or the
 * synthesizer plug-in's own negative code when it fails. */
ZELTTS_API int ZelTTS_ReadBuffer(CEngineContainer* handle, void* buffer, unsigned int count, unsigned long* got);

/* ---- 8.5 Settings, callback and equalizer presets ----------------------- */

/* Sets one setting (section 5). E_ZELTTS_INVALIDARG for an unknown or
 * read-only selector and a value the setting refuses (the setting then
 * keeps its value: a number that is no ZELTTS_CODEC_* keeps the codec the
 * instance had). A codec that cannot be made for want of memory leaves
 * the instance with ZELTTS_CODEC_PCM16, which ZELTTS_PARAM_CODEC then
 * reads: at once, answering E_ZELTTS_INVALIDARG, or, when set during an
 * output that holds the codec, at that output's end. May be called from
 * any thread and from the callback. */
ZELTTS_API int ZelTTS_SetSettings(CEngineContainer* handle, ZelTtsParam param, unsigned long value);
/* Stores the setting's value in *value. E_ZELTTS_INVALIDARG for a null
 * value or an unknown selector. */
ZELTTS_API int ZelTTS_GetSettings(CEngineContainer* handle, ZelTtsParam param, unsigned long* value);
/* Registers the callback: type ZELTTS_CB_FUNCTION with a ZelTtsCallback
 * (cast to void*), or ZELTTS_CB_NONE (callback ignored) to stop the
 * messages. E_ZELTTS_INVALIDARG for a type above ZELTTS_CB_FUNCTION and for
 * a null callback of another type than ZELTTS_CB_NONE. Messages of events
 * synthesized while there was no callback are not made.
 * Called on an application's thread, it returns once no call with the
 * previous callback and instance value is running, and none will start:
 * what they named may be freed then (so it must not be called holding a
 * lock the callback waits for). From a callback (of this handle or of
 * another) it does not wait and holds from the next message. A change of
 * ZELTTS_PARAM_CBINSTANCE or of ZELTTS_PARAM_MSGMASK (whose cleared bits
 * also stop messages not yet delivered) returns the same way. */
ZELTTS_API int ZelTTS_SetCallback(CEngineContainer* handle, void* callback, unsigned long type);
/* Stores the registered callback and type. E_ZELTTS_INVALIDARG for a null
 * pointer. */
ZELTTS_API int ZelTTS_GetCallback(CEngineContainer* handle, void** callback, unsigned long* type);
/* The room ZelTTS_GetFilterPreset fills at most, its terminating 0
 * included: a preset name has at most ZELTTS_MAX_PRESET_NAME - 1
 * characters. A preset of the configuration with a longer name is unknown
 * (the log tells); four gains always fit. */
#define ZELTTS_MAX_PRESET_NAME 64

/* Switches the main voice's equalizer on with the named preset of the
 * configuration, or with four gains "g1;g2;g3;g4" (-100 to 100). A null,
 * empty or "none" preset switches it off. Returns E_ZELTTS_NOERROR also
 * for an unknown preset (a name longer than ZELTTS_MAX_PRESET_NAME - 1
 * characters is one) or bad gains, which leave the equalizer off (the log
 * tells). */
ZELTTS_API int ZelTTS_SetFilterPreset(CEngineContainer* handle, const char* preset);
/* Copies the equalizer's preset into preset: the name of the configured
 * preset whose gains are the current ones, else the four gains as above;
 * "" while the equalizer is off. preset has room for
 * ZELTTS_MAX_PRESET_NAME characters, the terminating 0 included; the call
 * writes no more. E_ZELTTS_INVALIDARG for a null preset. */
ZELTTS_API int ZelTTS_GetFilterPreset(CEngineContainer* handle, char* preset);

/* ---- 8.6 Phoneme queries --------------------------------------------------
 * On a phoneme record of a ZELTTSMSG_PHONEME message (during the callback)
 * or of pull reading, with the tables of the main voice's language. Each
 * returns E_ZELTTS_INVALIDARG for a null or foreign record (its dwSize is
 * not sizeof(tagTTSPhoneme)), a null result pointer and a phoneme the
 * language's tables do not hold. */

/* *duration: the phoneme's duration in milliseconds. */
ZELTTS_API int ZelTTS_PhoGetDuration(CEngineContainer* handle, tagTTSPhoneme* phoneme, unsigned long* duration);
/* *mouth: the mouth shape of the phoneme's first row. Also
 * E_ZELTTS_NOTIMPLEMENTED when the language has no mouth table, and
 * E_ZELTTS_FAILED when the voice has no language description. */
ZELTTS_API int ZelTTS_PhoGetMouth(CEngineContainer* handle, tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth);
/* *viseme: the viseme number of the phoneme's last row. Also
 * E_ZELTTS_NOTIMPLEMENTED when the language has no viseme table. */
ZELTTS_API int ZelTTS_PhoGetViseme(CEngineContainer* handle, tagTTSPhoneme* phoneme, unsigned long* viseme);

/* ---- 8.7 Dictionaries -----------------------------------------------------
 * User dictionaries belong to the main voice's language module: each
 * function hands its arguments to the module and returns the module's
 * result unchanged (counts for the counting functions, 0 for success, the
 * module's codes otherwise); dictionary handles, word types, tagDictInfo
 * and the buffer lengths follow the module's conventions. The engine adds
 * E_ZELTTS_INVALIDARG when the main voice has no dictionary binding and
 * E_ZELTTS_NOTIMPLEMENTED when the module lacks an optional function
 * (ZelTTS_DictDisable, the phonetic functions of 8.8). They run on the
 * caller's thread: call them while the instance is neither speaking nor
 * writing, and not from the callback. */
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
/* info is passed whole, by value. */
ZELTTS_API int ZelTTS_DictSetInfo(CEngineContainer* handle, void* dict, tagDictInfo info);
ZELTTS_API int ZelTTS_DictSetPassword(CEngineContainer* handle, void* dict, const char* first, const char* second);
/* The default dictionary lists of the main voice (file names separated by
 * ";"), kept in the configuration. On entry list holds the selector:
 * "user" (the user's list), "global" (the voice's own), anything else (or
 * a null list) both, user first; letter case does not matter. On return
 * list holds the list ("" when there is none) and *len its size with the
 * terminator. A null list only asks for the size. Returns 1, copying
 * nothing, when *len is less than that size (*len then holds it);
 * E_ZELTTS_INVALIDARG for a null len. Where the user's list and the
 * voice's own are one value (the configuration's user root is a copy of
 * its root, so that the user key is the voice's own key), both give that
 * list once, not a second copy of it. ZelTTS_Open with
 * ZELTTS_OPEN_DEFDICT loads the files of both lists, each file once
 * however often it is listed. */
ZELTTS_API int ZelTTS_DictGetDefList(CEngineContainer* handle, char* list, unsigned long* len);
/* Stores list as the user's default list, or as the voice's own when it
 * begins with "::". Leading and trailing ";" are dropped.
 * E_ZELTTS_INVALIDARG for a voice's own list of a voice that is not
 * global. */
ZELTTS_API int ZelTTS_DictSetDefList(CEngineContainer* handle, const char* list);

/* ---- 8.8 Private extensions ------------------------------------------------
 * For companion tools; the same rules as above. */

/* Copies the extended description of the voice (section 7) into *info.
 * E_ZELTTS_INVALIDARG for a null info, an unknown voice (so also while the
 * library is not started) and a voice whose language has no record;
 * E_ZELTTS_FAILED when it caught an unexpected failure. */
ZELTTS_API int PrivZelTTS_GetVoiceInfoEx(const char* voice, ZELTTSINFOEX* info);
/* Configuration key 1 to 9 by number; the root for any other. The text
 * belongs to the library. */
ZELTTS_API const char* PrivZelTTS_GetRegistry(unsigned long index);
/* Copies a configuration value of a voice, else of its language, with its
 * terminator into buffer, whose room *len gives; *len is then the size
 * copied (terminator included). E_ZELTTS_INVALIDARG, and the call copies
 * nothing, for: a null len, a null or empty key (*len unchanged); no such
 * value, or an unknown voice, or the library not started (*len set to 0);
 * a null buffer or a *len less than the size (*len set to the size
 * needed, so a null buffer asks for the size). E_ZELTTS_FAILED when it
 * caught an unexpected failure. */
ZELTTS_API int PrivZelTTS_ReadData(const char* voice, const char* key, char* buffer, unsigned long* len);
/* Makes the instance's log a slave of master (also on a handle without a
 * voice). E_ZELTTS_NOERROR, also for a null master, which changes
 * nothing; E_ZELTTS_FAILED for a null handle and when it caught an
 * unexpected failure. Not while another call on the handle runs, nor
 * from the handle's own callback. */
ZELTTS_API int PrivZelTTS_LogAttach(CEngineContainer* handle, struct CLogQVTDyn* master);
/* One step of pull reading (8.4: ZelTTS_ReadBuffer makes such steps until
 * it has its count). Each call does one of three things:
 *   - it makes the next sentence and hands it to the synthesizer: *sentence
 *     points to it, *got is 0 and *phoneme null;
 *   - it makes one read of the synthesizer: up to count samples (at most
 *     4096) into buffer, encoded with the instance's codec, their number
 *     in *got, *sentence null; and when these samples end where a phoneme
 *     begins, *phoneme points to that phoneme, whose own samples come with
 *     the following calls (*phoneme is null otherwise). So the samples of
 *     a call belong to the phoneme handed out before it, and a phoneme's
 *     samples are those of the calls after its own, up to and including
 *     the call that hands out the next phoneme. The first read of a
 *     sentence gives 0 samples and its first phoneme, the last read its
 *     last samples and no phoneme; when the synthesizer has ended the
 *     sentence without samples, the same call goes on to make the next
 *     sentence. A synthesizer whose time-scaling works ahead (at a speed
 *     other than 100) hands the last samples of a sentence out with the
 *     reads of the next: such reads come after the next sentence is made
 *     and before it is handed out, so that each sentence and phoneme is
 *     handed out where its own samples begin;
 *   - with no text left, it answers W_ZELTTS_NOMOREDATA: *got 0, both
 *     records null.
 * Samples after an "\out=0\" tag (section 4) count 0 in *got, though
 * buffer may be written. With ZELTTS_CODEC_ADPCM a call writes the bytes
 * that its samples complete: after n samples in earlier calls, bytes
 * n / 2 up to (not including) (n + *got) / 2 of the whole stream, both
 * rounded down, at the start of buffer; the call that answers
 * W_ZELTTS_NOMOREDATA writes the last byte, half filled, when n is odd.
 * phoneme and sentence may be null. The sentence and its phonemes
 * (*phoneme points into the sentence's own array) belong to the library;
 * they stay valid until a later call hands out the next sentence or
 * answers W_ZELTTS_NOMOREDATA, and until ZelTTS_Reset, ZelTTS_Open or
 * ZelTTS_Close. Returns E_ZELTTS_NOERROR; W_ZELTTS_NOMOREDATA;
 * E_ZELTTS_INVALIDARG for a null buffer or got, or a count of 0;
 * E_ZELTTS_BUSY while the instance speaks or writes; E_ZELTTS_FAILED when
 * the codec fails; or the synthesizer plug-in's negative code (a read
 * that fails with a phoneme and no samples counts as done: 0 samples and
 * the phoneme). */
ZELTTS_API int PrivZelTTS_ReadEx(CEngineContainer* handle, void* buffer, unsigned int count, unsigned long* got,
                                 tagTTSPhoneme** phoneme, tagTTSSentence** sentence);
/* The language tables of a voice and their row counts (0 and null for an
 * unknown voice); they belong to the library and stay valid until it is
 * shut down. */
ZELTTS_API const ZELTTSPHONEMEDEF* PrivZelTtsGetPhoneme(const char* voice, unsigned long* count);
ZELTTS_API const ZELTTSMOUTHDEF* PrivZelTtsGetMouth(const char* voice, unsigned long* count);
ZELTTS_API const ZELTTSVISEMEDEF* PrivZelTtsGetViseme(const char* voice, unsigned long* count);
/* "# " and the word's phonemes, each followed by a blank; valid until the
 * next call on the instance. Null for a null or empty word, a handle
 * without a voice, while the instance speaks or writes, and while pull
 * reading is part way through a text. */
ZELTTS_API const char* PrivZelTtsGetTranscript(CEngineContainer* handle, const char* word);
/* The language module's phonetic functions, as 8.7 describes. */
ZELTTS_API int PrivZelTtsPhonetizeWordInExtSampaSet(CEngineContainer* handle, const char* word, char* out,
                                                   unsigned long* len, unsigned long flags);
/* Whether the language module offers the Tarsel phonetic set: the
 * module's own answer, unchanged; E_ZELTTS_NOTIMPLEMENTED when the module
 * lacks the function, E_ZELTTS_DICTERROR while the voice's dictionary
 * binding is not ready (a voice that opened has it ready). */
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
