/*
 * Converts single samples between 16-bit linear values and 8-bit A-law or mu-law codes, with no
 * state beyond the constants below. Decoders undo the code's bit toggling or inversion, then
 * rebuild the magnitude from a three-bit segment and four mantissa bits. Encoders find the segment
 * holding the magnitude and keep the four bits just below it.
 */
#include "sources/audio_g711.h"

namespace {

const int kUlawBias = 0x84;
const int kUlawClip = 32635;

// Segment ends of the A-law compander, on the sample shifted right by 3.
const int kAlawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Exponent of a biased mu-law magnitude, indexed by its bits 7 to 14.
int ulaw_exponent(int biased)
{
    int exponent = 7;
    // Scans down from bit 14 to the highest set bit; anything below 0x100 gives 0, so a silent
    // sample's biased 0x84 has exponent 0.
    for (int mask = 0x4000; exponent > 0 && !(biased & mask); mask >>= 1)
        --exponent;
    return exponent;
}

} // namespace

short alaw2short(unsigned char code)
{
    // Example: 0xD5 becomes 0x80, so segment 0, magnitude 8, and bit 7 makes it positive.
    code ^= 0x55;
    int magnitude = (code & 0x0F) << 4;
    int segment = (code & 0x70) >> 4;
    if (segment == 0)
        magnitude += 8;
    else if (segment == 1)
        magnitude += 0x108;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<short>((code & 0x80) ? magnitude : -magnitude);
}

short ulaw2short(unsigned char code)
{
    code = static_cast<unsigned char>(~code);
    // Example: 0xFF inverts to 0, so magnitude is the bias alone and the sample is 0.
    int magnitude = (((code & 0x0F) << 3) + kUlawBias) << ((code & 0x70) >> 4);
    return static_cast<short>((code & 0x80) ? (kUlawBias - magnitude) : (magnitude - kUlawBias));
}

unsigned char short2alaw(short sample)
{
    int value = sample >> 3;
    int mask;
    if (value >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Maps -1 to 0, keeping negative magnitudes one below their positive mirror.
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > kAlawSegmentEnd[segment])
        ++segment;
    if (segment >= 8)
        return static_cast<unsigned char>(0x7F ^ mask);
    int code = segment << 4;
    code |= (segment < 2 ? value >> 1 : value >> segment) & 0x0F;
    return static_cast<unsigned char>(code ^ mask);
}

unsigned char short2ulaw(short sample)
{
    int value = sample;
    int sign = 0;
    if (value < 0) {
        sign = 0x80;
        value = -value;
    }
    // The clip keeps the biased value below 0x8000, so the exponent stays within 7.
    if (value > kUlawClip)
        value = kUlawClip;
    value += kUlawBias;
    int exponent = ulaw_exponent(value);
    int mantissa = (value >> (exponent + 3)) & 0x0F;
    unsigned char code = static_cast<unsigned char>(~(sign | (exponent << 4) | mantissa));
    // The all-zero code is avoided on the line (zero trap).
    return code == 0 ? 0x02 : code;
}
