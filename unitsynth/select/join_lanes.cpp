// The rows of joins one and two candidates at a time (SSE2), and the
// choice of the widest the processor computes, made once.

#include "select/join_lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "select/join_lanes_kernel.h"

namespace {

// One double: where SSE2 is missing, and the tests' yardstick.
struct JoinLane {
    static const size_t kWidth = 1;
    // A plain bool mask, so select, keep and clear branch on it; the wider lanes use all-bits
    // masks instead.
    typedef bool Mask;
    double v;

    static JoinLane load(const double* p) { return JoinLane{*p}; }
    static JoinLane all(double x) { return JoinLane{x}; }
    // JoinRight::flag stores every bit set for true, which is a NaN, and NaN != 0.0 is true; a
    // clear flag is +0.0 and reads false.
    static Mask flag(const double* p) { return *p != 0.0; } // a set flag is not a number
    void store(double* p) const { *p = v; }
    void store_first(double* p, size_t) const { *p = v; }
    friend JoinLane operator+(JoinLane a, JoinLane b) { return JoinLane{a.v + b.v}; }
    friend JoinLane operator-(JoinLane a, JoinLane b) { return JoinLane{a.v - b.v}; }
    friend JoinLane operator*(JoinLane a, JoinLane b) { return JoinLane{a.v * b.v}; }
    friend JoinLane operator/(JoinLane a, JoinLane b) { return JoinLane{a.v / b.v}; }
    friend JoinLane abs(JoinLane a) { return JoinLane{std::fabs(a.v)}; }
    friend JoinLane sqrt(JoinLane a) { return JoinLane{std::sqrt(a.v)}; }
    friend Mask less(JoinLane a, JoinLane b) { return a.v < b.v; }
    friend Mask less_equal(JoinLane a, JoinLane b) { return a.v <= b.v; }
    friend Mask equal(JoinLane a, JoinLane b) { return a.v == b.v; }
    friend JoinLane select(Mask m, JoinLane a, JoinLane b) { return m ? a : b; }
    friend JoinLane keep(Mask m, JoinLane a) { return m ? a : JoinLane{0.0}; }
    friend JoinLane clear(Mask m, JoinLane a) { return m ? JoinLane{0.0} : a; }
};

#if defined(__SSE2__)
// Two doubles in one SSE2 register.
struct JoinLanes {
    static const size_t kWidth = 2;
    typedef __m128d Mask;
    __m128d v;

    static JoinLanes load(const double* p) { return JoinLanes{_mm_loadu_pd(p)}; }
    static JoinLanes all(double x) { return JoinLanes{_mm_set1_pd(x)}; }
    // The flag's raw bits become the mask as they stand: all ones where set, all zeros where
    // clear.
    static Mask flag(const double* p) { return _mm_loadu_pd(p); }
    void store(double* p) const { _mm_storeu_pd(p, v); }
    // Only lane 0 is written and the size is ignored, so nothing past the first slot of p is
    // touched.
    void store_first(double* p, size_t) const { _mm_store_sd(p, v); } // n is 1
    friend JoinLanes operator+(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_add_pd(a.v, b.v)}; }
    friend JoinLanes operator-(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_sub_pd(a.v, b.v)}; }
    friend JoinLanes operator*(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_mul_pd(a.v, b.v)}; }
    friend JoinLanes operator/(JoinLanes a, JoinLanes b) { return JoinLanes{_mm_div_pd(a.v, b.v)}; }
    // -0.0 has only the sign bit set, so andnot clears the sign and keeps the rest.
    friend JoinLanes abs(JoinLanes a) { return JoinLanes{_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
    friend JoinLanes sqrt(JoinLanes a) { return JoinLanes{_mm_sqrt_pd(a.v)}; }
    friend Mask less(JoinLanes a, JoinLanes b) { return _mm_cmplt_pd(a.v, b.v); }
    friend Mask less_equal(JoinLanes a, JoinLanes b) { return _mm_cmple_pd(a.v, b.v); }
    friend Mask equal(JoinLanes a, JoinLanes b) { return _mm_cmpeq_pd(a.v, b.v); }
    friend JoinLanes select(Mask m, JoinLanes a, JoinLanes b)
    {
        // A bitwise blend: a where m is all ones, b where it is zero. This holds only for
        // whole-lane masks, as the comparisons and flag() give.
        return JoinLanes{_mm_or_pd(_mm_and_pd(m, a.v), _mm_andnot_pd(m, b.v))};
    }
    friend JoinLanes keep(Mask m, JoinLanes a) { return JoinLanes{_mm_and_pd(m, a.v)}; }
    friend JoinLanes clear(Mask m, JoinLanes a) { return JoinLanes{_mm_andnot_pd(m, a.v)}; }
};
#endif

// A row reads count candidates from values, laid out as JoinRight's blocks, and writes totals for
// them.
typedef void JoinRowFunction(const JoinLeft& p, const double* values, size_t count, const SelectorCoefficients& k,
                             unsigned nbCep, double* totals);

// The row of the given width, or null.
JoinRowFunction* row_of_width(size_t width)
{
    switch (width) {
    case JoinLane::kWidth:
        return join_lanes_row<JoinLane>;
#if defined(__SSE2__)
    case JoinLanes::kWidth:
        return join_lanes_row<JoinLanes>;
#endif
#if defined(__x86_64__)
    case kJoinAvxWidth:
        // Only this width is checked against the running processor; the others are decided when
        // the file is compiled.
        return __builtin_cpu_supports("avx") ? join_lanes_row_avx : nullptr;
#endif
    default:
        return nullptr;
    }
}

JoinRowFunction* widest_row()
{
    // Tries kBlock, then halves it: 4, then 2. For example, without AVX width 4 gives null and
    // width 2 gives the SSE2 row where it is built. Width 1 always has a row.
    for (size_t width = JoinRight::kBlock; width > 1; width /= 2) {
        if (JoinRowFunction* row = row_of_width(width))
            return row;
    }
    return row_of_width(1);
}

} // namespace

double JoinRight::flag(bool set)
{
    // True sets all 64 bits and false none; memcpy moves those bits into a double without a
    // pointer cast.
    const uint64_t bits = set ? ~uint64_t(0) : 0;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void JoinRight::pad()
{
    // An empty list, or one whose last block is full, has no lanes to fill.
    if (count == 0 || count % kBlock == 0)
        return;
    // Each column of the last block: its last candidate's value, read
    // once, into the lanes after it.
    double* block = &values[(count - 1) / kBlock * kBlock * kColumns];
    const size_t last = (count - 1) % kBlock;
    for (int c = 0; c < kColumns; ++c) {
        double* column = block + static_cast<size_t>(c) * kBlock;
        const double value = column[last];
        for (size_t b = last + 1; b < kBlock; ++b)
            column[b] = value;
    }
}

void join_row(const JoinLeft& p, const JoinRight& right, const SelectorCoefficients& k, unsigned nbCep, double* totals)
{
    // A function-local static, so widest_row runs once, on the first call; C++ makes that
    // initialization thread-safe.
    static JoinRowFunction* const row = widest_row();
    row(p, right.values.data(), right.count, k, nbCep, totals);
}

bool join_row_lanes(size_t width, const JoinLeft& p, const JoinRight& right, const SelectorCoefficients& k, unsigned nbCep,
                    double* totals)
{
    // Chosen anew on each call, with nothing cached; where the width is missing, totals is left
    // untouched.
    JoinRowFunction* row = row_of_width(width);
    if (row)
        row(p, right.values.data(), right.count, k, nbCep, totals);
    return row != nullptr;
}
