#ifndef ZEL_AMDF_H
#define ZEL_AMDF_H

// The period search of the time-scalers (the engine's fixed-point PICOLA
// and the plug-in's floating-point one): the lag whose average magnitude
// difference function is smallest. Exact integer sums, taken in blocks of
// fixed length that the compiler turns into vector code, and a lag is
// dropped as soon as its partial sum shows that it cannot win: the lag
// found is always the one of the sum written out.

#include <cstdint>

// Samples summed between two looks at the partial sum.
const int ZEL_AMDF_BLOCK = 32;

// Sum of |a[j] - b[j]| over one block. |a - b| is the larger sample less
// the smaller one, which fits 16 unsigned bits: eight samples a vector
// instruction with SSE2. Unrolled, a block has no branch to mispredict.
inline int32_t zelAmdfBlock(const short* a, const short* b)
{
    int32_t sum = 0;
#pragma GCC unroll 4
    for (int j = 0; j < ZEL_AMDF_BLOCK; ++j) {
        const short x = a[j], y = b[j];
        const short hi = x > y ? x : y;
        const short lo = x < y ? x : y;
        sum += static_cast<uint16_t>(hi - lo);
    }
    return sum;
}

// Sum of |x[j + lag] - x[j]| for j below width. Once the partial sum
// reaches limit the rest is skipped and a value no smaller than limit is
// returned.
inline int64_t zelAmdfDistance(const short* x, int lag, int width, int64_t limit)
{
    int64_t sum = 0;
    int j = 0;
    for (; width - j >= ZEL_AMDF_BLOCK && sum < limit; j += ZEL_AMDF_BLOCK)
        sum += zelAmdfBlock(x + lag + j, x + j);
    for (; j < width && sum < limit; ++j) {
        const int32_t d = x[j + lag] - x[j];
        sum += d < 0 ? -d : d;
    }
    return sum;
}

// The lag from Pmin to Pmax of the smallest distance over width samples;
// of equal sums the smaller lag wins, and Pmin when the range is empty.
// Reads x[0] to x[Pmax + width - 1]. hint, a lag likely to be near the
// result (the last period found), is only tried first: a small sum early
// lets the other lags stop sooner.
inline int zelAmdfPeriod(const short* x, int Pmin, int Pmax, int width, int hint)
{
    if (Pmax < Pmin)
        return Pmin;
    if (hint < Pmin || hint > Pmax)
        hint = Pmin;
    int best = hint;
    int64_t bestSum = zelAmdfDistance(x, hint, width, INT64_MAX);
    for (int lag = Pmin; lag <= Pmax; ++lag) {
        if (lag == hint)
            continue;
        // A smaller lag wins a tie with the best so far, a larger one does not.
        const int64_t limit = lag < best ? bestSum + 1 : bestSum;
        const int64_t sum = zelAmdfDistance(x, lag, width, limit);
        if (sum < limit) {
            best = lag;
            bestSum = sum;
        }
    }
    return best;
}

#endif
