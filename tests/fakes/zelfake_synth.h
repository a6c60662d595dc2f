/*
 * zelfake_synth.h - the stand-in synthesizer plug-in, as tests see it.
 *
 * Built libraries (paths in compile definitions of the zelfakes_synth target):
 *   ZELFAKE_SYNTH              the whole TTSSYN_* interface of ttssyn.h
 *   ZELFAKE_SYNTH_NOCREATEEX   without TTSSYN_createEx
 *   ZELFAKE_SYNTH_NOSPEED      without TTSSYN_setSpeedRatio
 *   ZELFAKE_SYNTH_NOLASTERROR  without TTSSYN_getLastError (required)
 *
 * What the plug-in does
 * ---------------------
 * TTSSYN_init opens the voice key it is given (a full configuration key
 * name) and takes its sampling rate from the key's value "Freq"
 * (ZELFAKE_SYNTH_RATE when absent or not positive). A key that does not
 * open gives -8, a null key -10; either is kept as the last error.
 *
 * TTSSYN_writeSentence rewrites the sentence in place as the unit-selection
 * plug-in does: walking the phonemes with the speed ratio r (1.0, or
 * 100 / speed after TTSSYN_setSpeedRatio, or 180 / rate after a phoneme
 * with a rate was read), a phoneme with a nonzero rate first sets
 * r = 180 / rate (the rate held to TTS_RATE_MIN..TTS_RATE_MAX, -1 rewritten
 * as 180, other negative rates rewritten as 0 and ignored), then a phoneme that
 * is not a pause gets the duration trunc(duration * r); pauses keep theirs;
 * the sentence's duration becomes the sum. A ratio strictly between 0.99
 * and 1.01 is then kept as exactly 1.0.
 *
 * TTSSYN_readBuffer: the first call after a write returns 0 samples and
 * phoneme 0 as the event; each phoneme then lasts rate * duration / 1000
 * samples, a read never crosses a phoneme boundary, and the read in which
 * a phoneme's samples start returns it as the event (pointing into the
 * caller's sentence). The read after the last samples returns 3 with 0
 * samples and forgets the sentence; a read without a sentence returns 3.
 *
 * Sample pattern: every sample of phoneme i (its index in the sentence)
 * has the value zelfake_synth_sample(i, name): 0 for a silence "_", else
 * ((i % 30) + 1) * 1000 + the first byte of the name; e.g. phoneme 2 "a"
 * gives 3097.
 *
 * Null handles and pointers give -10 (TTSSYN_setSpeedRatio too, and a
 * speed of 0 or less). A handle the plug-in did not make, or one already
 * closed, also gives -10 and journals "bad handle". TTSSYN_attachLog
 * returns -21.
 *
 * Scripting and journal, as for the language module (zelfake_nlp.h):
 *   fail NAME CODE [TIMES]   NAME returns CODE (TTSSYN_create and
 *                            TTSSYN_createEx: a null handle) doing
 *                            nothing else, for its next TIMES calls or
 *                            for every call.
 * set with zelfake_synth_script(text), or from the file named by the
 * environment variable ZELFAKE_SYNTH_SCRIPT, read by every TTSSYN_create
 * and TTSSYN_createEx (an unusable file makes them return null). Every
 * call adds a journal line "NAME args -> result", handles written as y1,
 * y2, ...; zelfake_synth_reset clears script, journal and numbering;
 * zelfake_synth_live counts the handles not yet closed.
 */
#ifndef ZELFAKE_SYNTH_H
#define ZELFAKE_SYNTH_H

#include <zeltts/ttssyn.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELFAKE_SYNTH_RATE 16000

static inline short zelfake_synth_sample(unsigned long index, const char* name)
{
    if (!name || (name[0] == '_' && name[1] == 0))
        return 0;
    return (short)((long)((index % 30) + 1) * 1000 + (unsigned char)name[0]);
}

typedef int (*PFN_zelfake_synth_script)(const char* text);           /* 0, or the first bad line */
typedef size_t (*PFN_zelfake_synth_journal)(char* buffer, size_t size); /* journal length */
typedef void (*PFN_zelfake_synth_reset)(void);
typedef int (*PFN_zelfake_synth_live)(void);

#ifdef __cplusplus
}

#include "zelfake_module.h"

namespace zelfake {

// The synthesizer stand-in's control functions.
class SynthControl : public Control {
public:
    explicit SynthControl(const char* path)
        : Control(path, "zelfake_synth"),
          m_live(module().need<PFN_zelfake_synth_live>("zelfake_synth_live"))
    {
    }
    // Handles not yet closed.
    int live() const { return m_live(); }

private:
    PFN_zelfake_synth_live m_live;
};

} // namespace zelfake
#endif

#endif /* ZELFAKE_SYNTH_H */
