// The bounds thirty-two units at a time, in AVX-512 registers (with its
// 16-bit operations, AVX512BW). This file alone is compiled for it, and it
// is called only where the processor has it. So everything it compiles is
// its own: its lanes live in an anonymous namespace, and it calls no
// inline function of a shared header, whose copy compiled here the linker
// could pick for the rest of the library.

#include "select/bound_lanes_kernel.h"

#if defined(__x86_64__)

#if !defined(__AVX512BW__)
#error "bound_lanes_avx512.cpp is compiled with -mavx512bw"
#endif

#include <immintrin.h>

namespace {

// Thirty-two units in one AVX-512 register.
struct BoundLanesAvx512 {
    static const size_t kWidth = kBoundAvx512Width;
    __m512i v;

    static BoundLanesAvx512 bytes(const uint8_t* p)
    {
        return BoundLanesAvx512{_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)))};
    }
    static BoundLanesAvx512 load(const uint16_t* p) { return BoundLanesAvx512{_mm512_loadu_si512(p)}; }
    static BoundLanesAvx512 all(uint16_t x) { return BoundLanesAvx512{_mm512_set1_epi16(static_cast<short>(x))}; }
    void store(uint16_t* p) const { _mm512_storeu_si512(p, v); }
    friend BoundLanesAvx512 operator&(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_and_si512(a.v, b.v)}; }
    friend BoundLanesAvx512 operator|(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_or_si512(a.v, b.v)}; }
    friend BoundLanesAvx512 operator^(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_xor_si512(a.v, b.v)}; }
    friend BoundLanesAvx512 operator+(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_add_epi16(a.v, b.v)}; }
    friend BoundLanesAvx512 operator-(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_sub_epi16(a.v, b.v)}; }
    friend BoundLanesAvx512 operator*(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_mullo_epi16(a.v, b.v)}; }
    friend BoundLanesAvx512 mulhi(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_mulhi_epu16(a.v, b.v)}; }
    // (The masked form: GCC's plain one starts from an undefined value,
    // which it then warns of.)
    friend BoundLanesAvx512 andnot(BoundLanesAvx512 m, BoundLanesAvx512 a)
    {
        return BoundLanesAvx512{_mm512_maskz_andnot_epi32(0xFFFF, m.v, a.v)};
    }
    friend BoundLanesAvx512 equal(BoundLanesAvx512 a, BoundLanesAvx512 b)
    {
        return BoundLanesAvx512{_mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a.v, b.v))};
    }
    friend BoundLanesAvx512 subs(BoundLanesAvx512 a, BoundLanesAvx512 b) { return BoundLanesAvx512{_mm512_subs_epu16(a.v, b.v)}; }
    friend uint32_t up_to(BoundLanesAvx512 a, uint16_t limit)
    {
        return static_cast<uint32_t>(_mm512_cmple_epu16_mask(a.v, _mm512_set1_epi16(static_cast<short>(limit))));
    }
};

} // namespace

size_t bound_lanes_row_avx512(const BoundTerms& terms, const BoundColumns& columns, size_t first, size_t n, uint16_t* bounds,
                              LeastBounds& least)
{
    return bound_lanes_row<BoundLanesAvx512>(terms, columns, first, n, bounds, least);
}

size_t bound_lanes_up_to_avx512(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t& count)
{
    return bound_lanes_up_to<BoundLanesAvx512>(bounds, n, limit, places, count);
}

#endif
