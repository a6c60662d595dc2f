#ifndef UNITSYNTH_SELECTOR_TERMS_H
#define UNITSYNTH_SELECTOR_TERMS_H

// The terms the target costs (selector_costs.cpp) and the join costs
// (selector_joins.cpp) are both made of.

#include <cmath>
#include <limits>

#include "database/unit_acoustic.h"
#include "database/unit_range.h"

namespace selector_terms {

// Where a refusal is reported from, for both files.
const char kSource[] = "../src/selector_engine";
const double kInfinity = std::numeric_limits<double>::infinity();

typedef UnitRange<UnitAcoustic> DatabaseRange;

// Tolerance ramp: nothing up to low, the full weight from high on (and for
// a difference that is not a number), linear in between.
inline double ramp(double d, float low, float high)
{
    if (!(d < high))
        return 1.0;
    if (d <= low)
        return 0.0;
    return (d - low) / (static_cast<double>(high) - low);
}

inline double difference(double a, double b)
{
    return std::fabs(a - b);
}

// A zero divisor makes the difference infinitely large, so the ramp gives
// the full weight.
inline double relative(double diff, double base)
{
    return base == 0.0 ? kInfinity : diff / base;
}

// ramp(relative(difference(value, base), base), low, high) of two whole
// numbers of at most 16 bits, dividing only when the ramp lies between its
// ends. base times a float bound is exact in a double, so the difference
// compared with it tells exactly whether the quotient reaches the bound;
// the low end is only taken for bounds in order, where a quotient at or
// below low is also below high.
inline double relative_ramp(unsigned value, unsigned base, float low, float high)
{
    const double diff = difference(value, base);
    if (base != 0) {
        if (diff >= high * static_cast<double>(base))
            return 1.0;
        if (low < high && diff <= low * static_cast<double>(base))
            return 0.0;
    }
    return ramp(relative(diff, base), low, high);
}

inline bool is_negative(double weight)
{
    return weight < 0.0;
}

} // namespace selector_terms

#endif
