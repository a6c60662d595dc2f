#ifndef ZEL_AUDIO_QV_PICOLA_H
#define ZEL_AUDIO_QV_PICOLA_H

// Fixed-point PICOLA (pointer-interval controlled overlap and add): stretches
// or compresses 16-bit speech by a ratio in percent (output length / input
// length x 100) without changing its pitch. All state lives in the caller's
// record; a step cut short by missing input is resumed by the next call.
//
// The plug-in has a PICOLA of its own (CPicola, unitsynth/join/picola.cpp),
// in floating point on frames of 512 samples, that changes a unit voice's
// speed. The two stay apart on purpose: this one serves the vocal-tract
// transform of every voice, in integer arithmetic so that each host gives
// the same samples, on the blocks the engine reads; each keeps the samples
// its recorded runs pin (picola_runs.txt under tests/audio/data and
// tests/unitsynth/data), and the plug-in links nothing of the library's
// audio. What they share, the period search, is signal/zelamdf.h.

#include "dsp/qv_iobuffer.h"

#include <cstdint>

enum {
    QV_PICOLA_FRAME_MAX = 1226,     // longest frame: 2 x (36839 / 60)
    QV_PICOLA_RATE_MIN = 700,       // keeps the shortest period at 2 samples
    QV_PICOLA_RATE_MAX = 36839,     // keeps the frame within the buffer
};

struct QV_Picola {
    short frame[QV_PICOLA_FRAME_MAX];
    uint32_t q;             // rate, Q16: 65536 = ratio 100
    uint32_t factor;        // copy length per period sample, Q15
    uint32_t product;       // period x factor of the last step
    int32_t carry;          // Q15 remainder of the copy length, carried on
    int32_t Pmin;           // shortest period searched
    int32_t Pmax;           // longest period searched
    int32_t W;              // width of the period search
    int32_t N;              // frame length, 2 x Pmax; 0 until initialised
    int32_t F;              // samples filled of the refill under way
    int32_t G;              // target of the refill under way
    int32_t R;              // samples still to pass straight through
    int32_t P;              // samples the refill under way still lacks
    int32_t O;              // frame position where the refill continues
    int32_t S;              // resume state: 0 none, 1..3 inside a pass-through
    QV_IOBuffer in;
    QV_IOBuffer out;
};

// The refusal of a null state, or of a rate or ratio out of range.
const int QV_PICOLA_E_ARG = -1;

// 0, or QV_PICOLA_E_ARG for a null state or a rate outside 700..36839 Hz
// (the state is then left uninitialised and processes nothing).
int QV_Picola_init(QV_Picola* state, int rate);
void QV_Picola_Reset(QV_Picola* state);
// 0, or QV_PICOLA_E_ARG for a null state or a ratio of 0 or below (the old
// ratio stays).
int QV_Picola_SetRatio(QV_Picola* state, int ratio);
int QV_Picola_GetRatio(const QV_Picola* state);
// One step from state->in to state->out: the number of samples written.
// *needMore becomes 1 when the step stopped for want of input; call again
// until it does.
int QV_Picola_process(QV_Picola* state, int* needMore);

#endif
