#include "join/crossfade.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)

// Weights are 16-bit lanes in the vector path.
const int kMaxVectorFade = INT16_MAX;

// Two 32-bit sums (the low half of sums) divided by n, truncated, in the
// low half of the result, as the scalar loop divides.
inline __m128i divide_pair(__m128i sums, __m128d n)
{
    return _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(sums), n));
}

// Eight samples a step: each (tail, sample) pair sits beside its weights
// (n - i, i) in 16-bit lanes, so one multiply-add gives four exact sums.
// Returns the samples done.
int crossfade_sse2(const short* tail, short* samples, int n)
{
    const __m128d divisor = _mm_set1_pd(n);
    const __m128i step = _mm_setr_epi16(-8, 8, -8, 8, -8, 8, -8, 8);
    __m128i weightsLow = _mm_setr_epi16(static_cast<short>(n), 0, static_cast<short>(n - 1), 1,
                                        static_cast<short>(n - 2), 2, static_cast<short>(n - 3), 3);
    __m128i weightsHigh = _mm_setr_epi16(static_cast<short>(n - 4), 4, static_cast<short>(n - 5), 5,
                                         static_cast<short>(n - 6), 6, static_cast<short>(n - 7), 7);
    constexpr int kHalvesSwapped = _MM_SHUFFLE(1, 0, 3, 2);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(t, s), weightsLow);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(t, s), weightsHigh);
        const __m128i first = _mm_unpacklo_epi64(divide_pair(low, divisor),
                                                 divide_pair(_mm_shuffle_epi32(low, kHalvesSwapped), divisor));
        const __m128i second = _mm_unpacklo_epi64(divide_pair(high, divisor),
                                                  divide_pair(_mm_shuffle_epi32(high, kHalvesSwapped), divisor));
        // The means fit 16 bits: the saturating pack never saturates.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), _mm_packs_epi32(first, second));
        weightsLow = _mm_add_epi16(weightsLow, step);
        weightsHigh = _mm_add_epi16(weightsHigh, step);
    }
    return i;
}

#endif

} // namespace

void crossfade_linear16(const short* tail, short* samples, int n)
{
    int i = 0;
#if defined(__SSE2__)
    if (n <= kMaxVectorFade)
        i = crossfade_sse2(tail, samples, n);
#endif
    // The weighted sum is an integer that a double holds exactly, and its
    // one rounded division truncates to the integer quotient: a quotient
    // that is no whole number lies at least 1 / n from one, far beyond the
    // rounding.
    for (; i < n; ++i) {
        const double sum = static_cast<double>(tail[i]) * (n - i) + static_cast<double>(i) * samples[i];
        samples[i] = static_cast<short>(sum / n);
    }
}
