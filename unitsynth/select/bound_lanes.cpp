// The bounds one and eight units at a time (SSE2), and the choice of the
// widest the processor computes (up to 32 units), made once.

#include "select/bound_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "select/bound_lanes_kernel.h"

namespace {

// One unit: where SSE2 is missing, for the places a row leaves over, and
// the tests' yardstick.
struct BoundLane {
    // One 16-bit unit; each operator wraps or saturates as its SSE2 counterpart in BoundLanes does
    // on one lane.
    static const size_t kWidth = 1;
    uint16_t v;

    // bytes widens one byte to 16 bits with zeros, as the eight-unit version does for eight.
    static BoundLane bytes(const uint8_t* p) { return BoundLane{*p}; }
    static BoundLane load(const uint16_t* p) { return BoundLane{*p}; }
    static BoundLane all(uint16_t x) { return BoundLane{x}; }
    void store(uint16_t* p) const { *p = v; }
    friend BoundLane operator&(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v & b.v)}; }
    friend BoundLane operator|(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v | b.v)}; }
    friend BoundLane operator^(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v ^ b.v)}; }
    friend BoundLane operator+(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v + b.v)}; }
    friend BoundLane operator-(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v - b.v)}; }
    // The product keeps its low 16 bits and mulhi its high 16 bits: 0x8000 × 4 gives 0 and 2.
    friend BoundLane operator*(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(uint32_t(a.v) * b.v)}; }
    friend BoundLane mulhi(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(uint32_t(a.v) * b.v >> 16)}; }
    friend BoundLane andnot(BoundLane m, BoundLane a) { return BoundLane{static_cast<uint16_t>(~m.v & a.v)}; }
    // equal gives an all-ones mask or 0, and subs stops at 0, so 3 - 5 gives 0.
    friend BoundLane equal(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v == b.v ? 0xFFFF : 0)}; }
    friend BoundLane subs(BoundLane a, BoundLane b) { return BoundLane{static_cast<uint16_t>(a.v > b.v ? a.v - b.v : 0)}; }
    // Bit 0 is set when the unit lies at or below limit.
    friend uint32_t up_to(BoundLane a, uint16_t limit) { return a.v <= limit; }
};

#if defined(__SSE2__)
// Eight units in one SSE2 register.
struct BoundLanes {
    static const size_t kWidth = 8;
    __m128i v;

    // Loads eight bytes and interleaves them with zero bytes, so each becomes one 16-bit unit.
    static BoundLanes bytes(const uint8_t* p)
    {
        return BoundLanes{_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
    }
    static BoundLanes load(const uint16_t* p) { return BoundLanes{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    // The cast keeps the bit pattern, so limits above 32767 load unchanged.
    static BoundLanes all(uint16_t x) { return BoundLanes{_mm_set1_epi16(static_cast<short>(x))}; }
    void store(uint16_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    friend BoundLanes operator&(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_and_si128(a.v, b.v)}; }
    friend BoundLanes operator|(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_or_si128(a.v, b.v)}; }
    friend BoundLanes operator^(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_xor_si128(a.v, b.v)}; }
    friend BoundLanes operator+(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_add_epi16(a.v, b.v)}; }
    friend BoundLanes operator-(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_sub_epi16(a.v, b.v)}; }
    friend BoundLanes operator*(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_mullo_epi16(a.v, b.v)}; }
    friend BoundLanes mulhi(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_mulhi_epu16(a.v, b.v)}; }
    friend BoundLanes andnot(BoundLanes m, BoundLanes a) { return BoundLanes{_mm_andnot_si128(m.v, a.v)}; }
    friend BoundLanes equal(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_cmpeq_epi16(a.v, b.v)}; }
    friend BoundLanes subs(BoundLanes a, BoundLanes b) { return BoundLanes{_mm_subs_epu16(a.v, b.v)}; }
    friend uint32_t up_to(BoundLanes a, uint16_t limit)
    {
        // The saturating difference is 0 exactly where a unit is at or below limit; packing turns
        // each such lane into one 0xFF byte among the low eight, so bit k of the mask is lane k,
        // and units 5 and 9 against a limit of 7 give bit 0 only.
        const __m128i within = _mm_cmpeq_epi16(_mm_subs_epu16(a.v, _mm_set1_epi16(static_cast<short>(limit))), _mm_setzero_si128());
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(within, _mm_setzero_si128())));
    }
};
#endif

// A row kernel takes a first and an end place and returns where it stopped; an up-to kernel stores
// places, advances the count and returns where it stopped.
typedef size_t RowFunction(const BoundTerms&, const BoundColumns&, size_t, size_t, uint16_t*, LeastBounds&);
typedef size_t UpToFunction(const uint16_t*, size_t, uint16_t, uint32_t*, size_t&);

struct Width {
    RowFunction* row;
    UpToFunction* upTo;
};

// The functions of the given width, or nulls.
Width of_width(size_t width)
{
    // Width 1 and, in SSE2 builds, width 8 always exist; the AVX2 and AVX-512 widths exist on
    // x86-64 only when the processor reports the instructions at run time, and any other width
    // gives nulls.
    switch (width) {
    case BoundLane::kWidth:
        return Width{bound_lanes_row<BoundLane>, bound_lanes_up_to<BoundLane>};
#if defined(__SSE2__)
    case BoundLanes::kWidth:
        return Width{bound_lanes_row<BoundLanes>, bound_lanes_up_to<BoundLanes>};
#endif
#if defined(__x86_64__)
    case kBoundAvx2Width:
        if (__builtin_cpu_supports("avx2"))
            return Width{bound_lanes_row_avx2, bound_lanes_up_to_avx2};
        return Width{nullptr, nullptr};
    case kBoundAvx512Width:
        if (__builtin_cpu_supports("avx512bw"))
            return Width{bound_lanes_row_avx512, bound_lanes_up_to_avx512};
        return Width{nullptr, nullptr};
#endif
    default:
        return Width{nullptr, nullptr};
    }
}

Width widest()
{
    // Tries 32, 16 and 8 units in that order; a width with no case, or whose instructions are
    // missing, gives nulls and is passed over, and width 1 comes last.
    for (size_t width : {size_t(32), size_t(16), size_t(8)}) {
        const Width w = of_width(width);
        if (w.row)
            return w;
    }
    return of_width(1);
}

const Width& chosen()
{
    // Chosen on the first call and kept for the life of the program.
    static const Width w = widest();
    return w;
}

// The places a width leaves over, one at a time.
void row_at(const Width& w, const BoundTerms& terms, const BoundColumns& columns, size_t n, uint16_t* bounds,
            LeastBounds& least)
{
    // least is emptied once, so the wide pass and the one-unit pass add to the same record.
    least.count = 0;
    // The one-unit pass starts where the wide pass stopped: if that is place 16 of a row of 21, it
    // does places 16 to 20.
    bound_lanes_row<BoundLane>(terms, columns, w.row(terms, columns, 0, n, bounds, least), n, bounds, least);
}

size_t up_to_at(const Width& w, const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places)
{
    size_t count = 0;
    // Places the wide kernel left are checked one at a time and appended after those it counted.
    for (size_t i = w.upTo(bounds, n, limit, places, count); i < n; ++i) {
        if (bounds[i] <= limit)
            places[count++] = static_cast<uint32_t>(i);
    }
    return count;
}

} // namespace

void bound_row(const BoundTerms& terms, const BoundColumns& columns, size_t n, uint16_t* bounds, LeastBounds& least)
{
    row_at(chosen(), terms, columns, n, bounds, least);
}

size_t bounds_up_to(const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places)
{
    return up_to_at(chosen(), bounds, n, limit, places);
}

// Returns false and writes nothing when the given width is not available.
bool bound_row_lanes(size_t width, const BoundTerms& terms, const BoundColumns& columns, size_t n, uint16_t* bounds,
                     LeastBounds& least)
{
    const Width w = of_width(width);
    if (w.row)
        row_at(w, terms, columns, n, bounds, least);
    return w.row != nullptr;
}

bool bounds_up_to_lanes(size_t width, const uint16_t* bounds, size_t n, uint16_t limit, uint32_t* places, size_t* count)
{
    // count is written only when the width exists.
    const Width w = of_width(width);
    if (w.upTo)
        *count = up_to_at(w, bounds, n, limit, places);
    return w.upTo != nullptr;
}
