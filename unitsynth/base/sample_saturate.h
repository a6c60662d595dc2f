#ifndef UNITSYNTH_SAMPLE_SATURATE_H
#define UNITSYNTH_SAMPLE_SATURATE_H

// Conversion of computed sample values to 16 bits: truncated toward zero,
// clipped to the 16-bit range, and 0 for a value that is not a number.
template <class Real>
inline short saturate_to_short(Real value)
{
    if (!(value == value))
        return 0;
    if (value >= static_cast<Real>(32767))
        return 32767;
    if (value <= static_cast<Real>(-32768))
        return -32768;
    return static_cast<short>(value);
}

#endif
