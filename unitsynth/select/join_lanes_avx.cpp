// The row of joins four candidates at a time, in AVX registers. This file
// alone is compiled for AVX (and never for FMA: the lanes must round as
// the others do), and it is called only where the processor has AVX. So
// everything it compiles is its own: its lanes live in an anonymous
// namespace, and it calls no inline function of a shared header, whose
// copy compiled here the linker could pick for the rest of the library.

#include "select/join_lanes_kernel.h"

#if defined(__x86_64__)

#if !defined(__AVX__)
#error "join_lanes_avx.cpp is compiled with -mavx"
#endif
#if defined(__FMA__)
#error "join_lanes_avx.cpp must not be compiled with FMA: its joins would round differently"
#endif

#include <immintrin.h>

namespace {

// Four doubles in one AVX register.
struct JoinLanesAvx {
    static const size_t kWidth = kJoinAvxWidth;
    typedef __m256d Mask;
    __m256d v;

    static JoinLanesAvx load(const double* p) { return JoinLanesAvx{_mm256_loadu_pd(p)}; }
    static JoinLanesAvx all(double x) { return JoinLanesAvx{_mm256_set1_pd(x)}; }
    static Mask flag(const double* p) { return _mm256_loadu_pd(p); }
    void store(double* p) const { _mm256_storeu_pd(p, v); }
    void store_first(double* p, size_t n) const
    {
        const __m256d first = _mm256_cmp_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(static_cast<double>(n)), _CMP_LT_OQ);
        _mm256_maskstore_pd(p, _mm256_castpd_si256(first), v);
    }
    friend JoinLanesAvx operator+(JoinLanesAvx a, JoinLanesAvx b) { return JoinLanesAvx{_mm256_add_pd(a.v, b.v)}; }
    friend JoinLanesAvx operator-(JoinLanesAvx a, JoinLanesAvx b) { return JoinLanesAvx{_mm256_sub_pd(a.v, b.v)}; }
    friend JoinLanesAvx operator*(JoinLanesAvx a, JoinLanesAvx b) { return JoinLanesAvx{_mm256_mul_pd(a.v, b.v)}; }
    friend JoinLanesAvx operator/(JoinLanesAvx a, JoinLanesAvx b) { return JoinLanesAvx{_mm256_div_pd(a.v, b.v)}; }
    friend JoinLanesAvx abs(JoinLanesAvx a) { return JoinLanesAvx{_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
    friend JoinLanesAvx sqrt(JoinLanesAvx a) { return JoinLanesAvx{_mm256_sqrt_pd(a.v)}; }
    // Ordered, quiet comparisons: false where a lane is not a number, as
    // the scalar ones.
    friend Mask less(JoinLanesAvx a, JoinLanesAvx b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ); }
    friend Mask less_equal(JoinLanesAvx a, JoinLanesAvx b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ); }
    friend Mask equal(JoinLanesAvx a, JoinLanesAvx b) { return _mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ); }
    friend JoinLanesAvx select(Mask m, JoinLanesAvx a, JoinLanesAvx b)
    {
        return JoinLanesAvx{_mm256_or_pd(_mm256_and_pd(m, a.v), _mm256_andnot_pd(m, b.v))};
    }
    friend JoinLanesAvx keep(Mask m, JoinLanesAvx a) { return JoinLanesAvx{_mm256_and_pd(m, a.v)}; }
    friend JoinLanesAvx clear(Mask m, JoinLanesAvx a) { return JoinLanesAvx{_mm256_andnot_pd(m, a.v)}; }
};

} // namespace

void join_lanes_row_avx(const JoinLeft& p, const double* values, size_t count, const SelectorCoefficients& k, unsigned nbCep,
                        double* totals)
{
    join_lanes_row<JoinLanesAvx>(p, values, count, k, nbCep, totals);
}

#endif
