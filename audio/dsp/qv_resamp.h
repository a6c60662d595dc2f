#ifndef ZEL_AUDIO_QV_RESAMP_H
#define ZEL_AUDIO_QV_RESAMP_H

// 5-tap, 100-phase interpolating resampler. The ratio is the phase step in
// percent: every output advances the phase by the ratio and every 100 of
// phase consumes one input sample, so about input x 100 / ratio samples
// come out. History and phase carry over between calls.

#include <cstdint>

struct QV_Resamp {
    short* out;             // where the next call writes
    int32_t capacity;       // samples that fit there
    short history[5];       // newest first
    int32_t phase;
    int16_t ratio;          // at least 1
};

// Q15 weights: entry [i * 100 + p] weighs history sample i at phase p.
extern const short interp100_HFx[500];

void QV_Resamp_reset(QV_Resamp* state);
// Stores the ratio, kept within 1..32767; returns the ratio stored.
int QV_Resamp_SetRatio(QV_Resamp* state, int ratio);
int QV_Resamp_GetRatio(const QV_Resamp* state);
// Resamples *count samples of in into state->out, never more than
// state->capacity; *count becomes the number of input samples consumed.
// Returns the number of output samples. The last argument is unused (the
// output goes where state->out points).
int QV_Resamp_process(QV_Resamp* state, const short* in, int* count, short* out);

#endif
