// The bounds sixteen units at a time, in AVX2 registers. This file alone
// is compiled for AVX2, and it is called only where the processor has it.
// So everything it compiles is its own: its lanes live in an anonymous
// namespace, and it calls no inline function of a shared header, whose
// copy compiled here the linker could pick for the rest of the library.

#include "select/bound_lanes_kernel.h"

#if defined(__x86_64__)

#if !defined(__AVX2__)
#error "bound_lanes_avx2.cpp is compiled with -mavx2"
#endif

#include <immintrin.h>

namespace {

// Sixteen units in one AVX2 register.
struct BoundLanesAvx2 {
    static const size_t kWidth = kBoundAvx2Width;
    __m256i v;

    static BoundLanesAvx2 bytes(const uint8_t* p)
    {
        return BoundLanesAvx2{_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    static BoundLanesAvx2 load(const uint16_t* p) { return BoundLanesAvx2{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
    static BoundLanesAvx2 all(uint16_t x) { return BoundLanesAvx2{_mm256_set1_epi16(static_cast<short>(x))}; }
    void store(uint16_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    friend BoundLanesAvx2 operator&(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_and_si256(a.v, b.v)}; }
    friend BoundLanesAvx2 operator|(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_or_si256(a.v, b.v)}; }
    friend BoundLanesAvx2 operator^(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_xor_si256(a.v, b.v)}; }
    friend BoundLanesAvx2 operator+(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_add_epi16(a.v, b.v)}; }
    friend BoundLanesAvx2 operator-(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_sub_epi16(a.v, b.v)}; }
    friend BoundLanesAvx2 operator*(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_mullo_epi16(a.v, b.v)}; }
    friend BoundLanesAvx2 mulhi(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_mulhi_epu16(a.v, b.v)}; }
    friend BoundLanesAvx2 andnot(BoundLanesAvx2 m, BoundLanesAvx2 a) { return BoundLanesAvx2{_mm256_andnot_si256(m.v, a.v)}; }
    friend BoundLanesAvx2 equal(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_cmpeq_epi16(a.v, b.v)}; }
    friend BoundLanesAvx2 subs(BoundLanesAvx2 a, BoundLanesAvx2 b) { return BoundLanesAvx2{_mm256_subs_epu16(a.v, b.v)}; }
    // Packing keeps each half of the register apart: lanes 0-7 come out
    // as bits 0-7 of the byte mask, lanes 8-15 as bits 16-23.
    friend uint32_t up_to(BoundLanesAvx2 a, uint16_t limit)
    {
        const __m256i within =
            _mm256_cmpeq_epi16(_mm256_subs_epu16(a.v, _mm256_set1_epi16(static_cast<short>(limit))), _mm256_setzero_si256());
        const uint32_t bytes = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(within, _mm256_setzero_si256())));
        return (bytes & 0xFFu) | ((bytes >> 8) & 0xFF00u);
    }
};

} // namespace

size_t bound_lanes_row_avx2(const BoundTerms& terms, const BoundColumns& columns, size_t first, size_t n, uint16_t* bounds,
                            LeastBounds& least)
{
    return bound_lanes_row<BoundLanesAvx2>(terms, columns, first, n, bounds, least);
}

size_t bound_lanes_up_to_avx2(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t& count)
{
    return bound_lanes_up_to<BoundLanesAvx2>(bounds, n, limit, places, count);
}

#endif
