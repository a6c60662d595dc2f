#include "dsp/qv_picola.h"

#include <cstring>

#include "signal/zelamdf.h"

namespace {

const uint32_t kUnity = 65536;  // q of ratio 100

int Read(QV_Picola* st, short* dst, int count)
{
    return QV_IOBuffer_get_samples_linear16(&st->in, dst, count);
}

int Write(QV_Picola* st, const short* src, int count)
{
    return QV_IOBuffer_write_samples_linear16(&st->out, src, count);
}

// The lag of least distance in Pmin..Pmax; the smallest lag wins ties.
// Speech changes its period slowly, so the last step's period, which its
// copy product holds, is tried first (any guess gives the same lag).
int PeriodSearch(const QV_Picola* st)
{
    const int last = st->factor ? static_cast<int>(st->product / st->factor) : st->Pmin;
    return zelAmdfPeriod(st->frame, st->Pmin, st->Pmax, st->W, last);
}

// dst[j] = from[j] fading out into to[j] fading in, over T samples.
void CrossFade(short* dst, const short* from, const short* to, int T)
{
    for (int j = 0; j < T; ++j) {
        const int64_t w = static_cast<int64_t>(j) * 65536 / (T - 1);
        dst[j] = static_cast<short>((from[j] * (65536 - w) + to[j] * w) >> 16);
    }
}

// Copy length for period T; the fraction is carried to the next step.
int CopyLength(QV_Picola* st, int T)
{
    const int64_t product = static_cast<int64_t>(T) * st->factor;
    st->product = static_cast<uint32_t>(product);
    const int32_t m = static_cast<int32_t>(product & 0x7FFF) + st->carry;
    int64_t L = product >> 15;
    if (m >= 0x4000) {
        L += 1;
        st->carry = m - 0x8000;
    } else if (m <= -0x4000) {
        L -= 1;
        st->carry = m + 0x8000;
    } else {
        st->carry = m;
    }
    if (L < 0)
        L = 0;
    return L > INT32_MAX ? INT32_MAX : static_cast<int>(L);
}

// Full refill of the frame after a pass-through; false when input ran out.
bool Refill(QV_Picola* st, int* more)
{
    st->G = st->N;
    st->F = Read(st, st->frame, st->N);
    if (st->F < st->G) {
        st->O = st->F;
        st->S = 2;
        *more = 1;
        return false;
    }
    st->R -= st->N;
    return true;
}

// Copies R more input samples straight to the output, N at a time.
int PassThrough(QV_Picola* st, int* more)
{
    int written = 0;
    short* x = st->frame;
    const int N = st->N;
    while (st->R > 0) {
        if (st->R > N) {
            st->G = N;
            st->F = Read(st, x, N);
            written += Write(st, x, st->F);
            if (st->F < N) {
                st->P = N - st->F;
                st->O = 0;
                st->S = 3;
                *more = 1;
                return written;
            }
            st->R -= N;
        } else {
            st->G = st->R;
            st->F = Read(st, x, st->R);
            written += Write(st, x, st->F);
            if (st->F < st->G) {
                st->P = st->G - st->F;
                st->O = 0;
                st->S = 1;
                *more = 1;
                return written;
            }
            if (!Refill(st, more))
                return written;
        }
    }
    return written;
}

} // namespace

int QV_Picola_init(QV_Picola* state, int rate)
{
    if (!state)
        return QV_PICOLA_E_ARG;
    state->F = state->G = state->S = 0;
    state->product = 0;
    if (rate < QV_PICOLA_RATE_MIN || rate > QV_PICOLA_RATE_MAX) {
        state->Pmin = state->Pmax = state->W = state->N = 0;
        return QV_PICOLA_E_ARG;
    }
    state->Pmax = rate / 60;
    state->Pmin = rate / 350;
    QV_Picola_SetRatio(state, 100);
    return 0;
}

void QV_Picola_Reset(QV_Picola* state)
{
    if (!state)
        return;
    QV_Picola_SetRatio(state, 100);
    state->F = state->G = state->R = state->P = state->O = state->S = 0;
}

int QV_Picola_SetRatio(QV_Picola* state, int ratio)
{
    if (!state || ratio <= 0)
        return QV_PICOLA_E_ARG;
    const uint64_t q = ratio == 100 ? kUnity : static_cast<uint64_t>(ratio) * 65536 / 100 + 1;
    if (q > UINT32_MAX)
        return QV_PICOLA_E_ARG;
    state->W = state->Pmax;
    state->carry = 0;
    state->N = 2 * state->Pmax;
    state->q = static_cast<uint32_t>(q);
    if (state->q > kUnity)
        state->factor = static_cast<uint32_t>(0x80000000u / (state->q - kUnity));
    else if (state->q < kUnity)
        state->factor = static_cast<uint32_t>(static_cast<uint64_t>(state->q) * 32768 / (kUnity - state->q));
    else
        state->factor = 0;
    return 0;
}

int QV_Picola_GetRatio(const QV_Picola* state)
{
    if (!state)
        return 100;
    return static_cast<int>((static_cast<uint64_t>(state->q) * 100) >> 16);
}

int QV_Picola_process(QV_Picola* state, int* needMore)
{
    int spare = 0;
    int* more = needMore ? needMore : &spare;
    *more = 0;
    if (!state || state->N <= 0 || state->N > QV_PICOLA_FRAME_MAX || state->Pmin < 2) {
        *more = 1;
        return 0;
    }
    QV_Picola* st = state;
    short* x = st->frame;
    const int N = st->N;

    int written = 0;
    if (st->F < st->G) {
        // A refill cut short by the previous call. Samples of a pass-through
        // go out as they arrive, so that the output never depends on where
        // the input was cut.
        const int got = Read(st, x + st->O, st->G - st->F);
        if (st->S == 1 || st->S == 3)
            written += Write(st, x + st->O, got);
        st->F += got;
        if (st->F < st->G) {
            st->O += got;
            *more = 1;
            return written;
        }
    } else if (st->F == 0) {
        // Empty frame: fill it.
        st->G = N;
        st->F = Read(st, x, N);
        if (st->F < st->G) {
            st->O = st->F;
            *more = 1;
            return 0;
        }
    }

    switch (st->S) {
    case 1:
        st->S = 0;
        if (Refill(st, more))
            written += PassThrough(st, more);
        return written;
    case 2:
    case 3:
        st->S = 0;
        st->R -= N;
        return written + PassThrough(st, more);
    default:
        break;
    }

    int index;
    int L;
    if (st->q == kUnity) {
        // Ratio 100: the frame goes out as it came in.
        index = 0;
        L = N;
    } else {
        const int T = PeriodSearch(st);
        if (st->q > kUnity) {
            // Lengthen: A, then a fade from B back into A, then B onwards.
            written += Write(st, x, T);
            CrossFade(x, x + T, x, T);
            index = 0;
        } else {
            // Shorten: a fade from A into B replaces both.
            CrossFade(x + T, x, x + T, T);
            index = T;
        }
        L = CopyLength(st, T);
        // Every lengthening step must consume input, or it would repeat
        // forever on the same frame.
        if (index == 0 && L < 1)
            L = 1;
    }
    st->R = L;

    if (L <= N - index) {
        st->G = index + L;
        written += Write(st, x + index, L);
        const int k = N - st->G;
        std::memmove(x, x + st->G, static_cast<size_t>(k) * sizeof(short));
        st->F = Read(st, x + k, st->G);
        st->P = st->G - st->F;
        if (st->F < st->G) {
            st->O = k + st->F;
            *more = 1;
        }
        return written;
    }

    // The copy runs past the frame: the rest comes straight from the input.
    written += Write(st, x + index, N - index);
    st->R = L - (N - index);
    return written + PassThrough(st, more);
}
