#include "codec/coder_g711.h"

#include <cstdint>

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

// The codes of all 65536 samples, indexed by the sample's 16 bits.
class CodeTable {
public:
    explicit CodeTable(unsigned char (*encode)(int16_t))
    {
        for (int s = INT16_MIN; s <= INT16_MAX; ++s)
            m_codes[static_cast<uint16_t>(s)] = encode(static_cast<int16_t>(s));
    }
    const unsigned char* Codes() const { return m_codes; }

private:
    unsigned char m_codes[65536];
};

// Built by the first coder of each law (thread-safe), never changed after.
const unsigned char* ALawCodes()
{
    static const CodeTable table(CoderALaw::Encode);
    return table.Codes();
}

const unsigned char* MuLawCodes()
{
    static const CodeTable table(CoderMULaw::Encode);
    return table.Codes();
}

} // namespace

CoderG711::CoderG711(CodecType type, const unsigned char* codes) : Codec(type, 8.0f, 1), m_pCodes(codes) {}

int CoderG711::Reset()
{
    m_dwOutputBytes = 0;
    return 0;
}

int CoderG711::Process(void* samples, unsigned count)
{
    return EncodeByTable(samples, count, m_pCodes);
}

int CoderG711::PredictOutput(unsigned count)
{
    return OneBytePerSample(count);
}

CoderALaw::CoderALaw() : CoderG711(CodecType::CoderALaw, ALawCodes()) {}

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
    const int mantissa = (j < 2 ? x >> 4 : x >> (j + 3)) & 0xF;
    return static_cast<unsigned char>(((j << 4) | mantissa) ^ mask);
}

CoderMULaw::CoderMULaw() : CoderG711(CodecType::CoderMULaw, MuLawCodes()) {}

unsigned char CoderMULaw::Encode(int16_t sample)
{
    int mask;
    int x;
    if (sample >= 0) {
        x = sample + 0x84;
        mask = 0xFF;
    } else {
        x = 0x84 - sample;
        mask = 0x7F;
    }
    const int j = Segment(x);
    if (j == 8)
        return static_cast<unsigned char>(0x7F ^ mask);
    return static_cast<unsigned char>(((j << 4) | ((x >> (j + 3)) & 0xF)) ^ mask);
}
