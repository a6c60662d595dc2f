#ifndef UNITSYNTH_PICOLA_H
#define UNITSYNTH_PICOLA_H

#include "sources/audio_in_handler.h"
#include "join/audio_out_handler.h"

// Samples of the stage's work buffer (one frame of PICOLA_FRAME is used).
const int PICOLA_BUFFER_SIZE = 10240;
const int PICOLA_PERIOD_MIN = 32;
const int PICOLA_PERIOD_MAX = 256;
const int PICOLA_WINDOW = 256;
const int PICOLA_FRAME = 512;

// Time-scaling by pointer-interval controlled overlap and add, in floating
// point: per pitch period found in the input, one period is dropped (ratio
// below 1, faster) or repeated (ratio above 1, slower), joined by a linear
// cross-fade, and a stretch proportional to the period is copied through.
// The ratio is output length over input length. At a ratio of exactly 1.0
// (and before one is set) the stage passes its input through.
//
// The library has a PICOLA of its own (QV_Picola_*, audio/dsp/qv_picola.cpp),
// in fixed point, for the vocal-tract transform of every voice. The two
// stay apart on purpose: this one works on the concatenator's output in
// frames of 512 samples with float ratios and cross-fades, the library's
// resumes integer steps across the engine's blocks; each keeps the samples
// its recorded runs pin (picola_runs.txt under tests/unitsynth/data and
// tests/audio/data), and the plug-in links nothing of the library's audio.
// What they share, the period search, is signal/zelamdf.h.
class CPicola {
public:
    CPicola();
    CPicola(const CPicola&) = delete;
    CPicola& operator=(const CPicola&) = delete;

    void IO_Def(AudioInHandler* input, AudioOutHandler* output);
    // Back to ratio 1.0 with an empty work buffer.
    int Reset();
    // A new ratio restarts the period search on fresh input; the same ratio
    // again changes nothing.
    void SetRatio(float ratio);
    // Consumes input and writes output for one period decision; returns the
    // samples written, 0 once the input is exhausted.
    int Process();
    // Writes the samples read but not yet processed to the output and
    // empties the work buffer; returns how many.
    int Flush();

    float GetRatio() const { return m_fRatio; }
    int GetPeriod() const { return m_nPeriod; }
    // Copy length of the last period decision.
    int GetLastCopy() const { return m_nLastCopy; }

private:
    int Write(const short* samples, int count);
    int Read(short* buffer, int count);

    unsigned char m_bReset;
    AudioInHandler* m_lpInput;
    AudioOutHandler* m_lpOutput;
    short m_Buffer[PICOLA_BUFFER_SIZE];
    float m_fRatio;
    float m_fL;
    float m_fCarry;
    int m_nPmin;
    int m_nPmax;
    int m_nW;
    int m_nN;
    int m_nPeriod;
    int m_nObtained;
    int m_nAsked;
    int m_nToCopy;
    int m_nOffset;
    bool m_bEmpty;
    bool m_bDirty; // the work buffer holds samples since it was last cleared
    int m_nLastCopy;
};

// The lag from Pmin to Pmax with the smallest average magnitude difference
// over W samples (the smaller lag on equal sums); reads Pmax + W samples.
int amdfpitch(int Pmin, int Pmax, int W, const short* buffer);
// The same lag, found sooner when hint lies near it.
int amdfpitch(int Pmin, int Pmax, int W, const short* buffer, int hint);
// The lag with the largest normalised correlation (the later lag on ties).
int covpitch(int Pmin, int Pmax, int W, const short* buffer);
// Linear cross-fade of n samples from a into b, written into b.
void ola(int n, const short* a, short* b);

#endif
