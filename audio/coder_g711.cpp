/*
 * A-law and mu-law encoders, one byte per sample. Segment finds the segment by magnitude, four
 * mantissa bits follow, and the result is XORed with a mask chosen by the sign. Process runs
 * EncodeEach over the block.
 */
#include "coder_g711.h"

namespace {

const int kSegmentEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// First segment whose end is at least x; 8 when x is beyond the last.
int Segment(int x)
{
    int j = 0;
    while (j < 8 && x > kSegmentEnd[j])
        ++j;
    return j;
}

} // namespace

CoderALaw::CoderALaw() : Codec(CodecType::CoderALaw, 8.0f, 1) {}

int CoderALaw::Reset()
{
    m_dwOutputBytes = 0;
    return 0;
}

unsigned char CoderALaw::Encode(int16_t sample)
{
    int mask;
    int x;
    if (sample >= 0) {
        mask = 0xD5;
        x = sample;
    } else {
        mask = 0x55;
        x = -sample - 8;
        // -1..-7 lie in the smallest negative step, not below it.
        if (x < 0)
            x = 0;
    }
    const int j = Segment(x);
    // Example: 1000 lies in segment 2, its mantissa (1000 >> 5) & 0xF is 15, and 0x2F ^ 0xD5 gives
    // 0xFA.
    const int mantissa = (j < 2 ? x >> 4 : x >> (j + 3)) & 0xF;
    return static_cast<unsigned char>(((j << 4) | mantissa) ^ mask);
}

int CoderALaw::Process(void* samples, unsigned count)
{
    return EncodeEach<Encode>(samples, count);
}

int CoderALaw::PredictOutput(unsigned count)
{
    return OneBytePerSample(count);
}

CoderMULaw::CoderMULaw() : Codec(CodecType::CoderMULaw, 8.0f, 1) {}

int CoderMULaw::Reset()
{
    m_dwOutputBytes = 0;
    return 0;
}

unsigned char CoderMULaw::Encode(int16_t sample)
{
    int mask;
    int x;
    if (sample >= 0) {
        // Silence: 0 plus 0x84 stays in segment 0 with mantissa 0, which gives 0xFF.
        x = sample + 0x84;
        mask = 0xFF;
    } else {
        x = 0x84 - sample;
        mask = 0x7F;
    }
    const int j = Segment(x);
    // After the 0x84 bias, 32767 and -32768 both pass 0x7FFF and land here, giving 0x80 and 0x00.
    if (j == 8)
        return static_cast<unsigned char>(0x7F ^ mask);
    return static_cast<unsigned char>(((j << 4) | ((x >> (j + 3)) & 0xF)) ^ mask);
}

int CoderMULaw::Process(void* samples, unsigned count)
{
    return EncodeEach<Encode>(samples, count);
}

int CoderMULaw::PredictOutput(unsigned count)
{
    return OneBytePerSample(count);
}
