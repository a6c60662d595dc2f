/*
 * Resampler state calls: reset clears the history and phase, SetRatio clamps the step, and process
 * alternates between consuming input while the phase is 100 or more and emitting outputs while it
 * is below 100.
 */
#include "dsp/qv_resamp.h"

void QV_Resamp_reset(QV_Resamp* state)
{
    if (!state)
        return;
    for (short& h : state->history)
        h = 0;
    // Phase 100 makes the first call consume an input sample before it emits anything.
    state->phase = 100;
}

int QV_Resamp_SetRatio(QV_Resamp* state, int ratio)
{
    // A ratio of 0 or below would never advance the phase.
    if (ratio < 1)
        ratio = 1;
    else if (ratio > INT16_MAX)
        ratio = INT16_MAX;
    if (state)
        state->ratio = static_cast<int16_t>(ratio);
    return ratio;
}

int QV_Resamp_GetRatio(const QV_Resamp* state)
{
    return state ? state->ratio : 100;
}

int QV_Resamp_process(QV_Resamp* state, const short* in, int* count, short* /*out*/)
{
    if (!state || !count)
        return 0;
    const int ratio = state->ratio < 1 ? 1 : state->ratio;
    int64_t c = *count < 0 ? 0 : *count;
    // c inputs give fewer than c x 100 / ratio + 1 outputs.
    if (state->capacity < c * 100 / ratio + 1) {
        // Example: capacity 11 and ratio 50 give c = 10 x 50 / 100 = 5 inputs, which yield fewer
        // than 5 x 100 / 50 + 1 = 11 outputs.
        c = state->capacity < 1 ? 0 : static_cast<int64_t>(state->capacity - 1) * ratio / 100;
        *count = static_cast<int>(c);
    }
    if (!state->out || !in)
        return 0;

    short* h = state->history;
    int phase = state->phase;
    int produced = 0;
    while (c > 0) {
        int n = 0;
        while (phase >= 100 && c > 0) {
            phase -= 100;
            ++n;
            --c;
        }
        // With five or more inputs consumed in one go (ratio above 500), only the newest five
        // reach the history, so the earlier ones are skipped.
        if (n >= 5) {
            in += n - 5;
            n = 5;
        }
        // The history is shifted down by n, then the new inputs fill it in reverse so that h[0]
        // holds the newest.
        for (int i = 4; i >= n; --i)
            h[i] = h[i - n];
        for (int j = 0; j < n; ++j)
            h[n - 1 - j] = in[j];
        in += n;
        while (phase < 100) {
            int32_t y = 0;
            for (int i = 0; i < 5; ++i)
                y += static_cast<int32_t>(interp100_HFx[i * 100 + phase]) * h[i];
            y >>= 15;
            // The kernel overshoots on full-scale input: clip, never wrap.
            if (y > INT16_MAX)
                y = INT16_MAX;
            else if (y < INT16_MIN)
                y = INT16_MIN;
            state->out[produced++] = static_cast<short>(y);
            phase += ratio;
        }
    }
    state->phase = phase;
    return produced;
}
