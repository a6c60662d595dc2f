#ifndef ZEL_TEST_DIALOGIC_ADPCM_H
#define ZEL_TEST_DIALOGIC_ADPCM_H

// A Dialogic (OKI, "VOX") ADPCM decoder written from the published
// algorithm, sharing nothing with the library's encoder, and the measure
// the tests judge its output by. Per 4-bit code L (sign bit 8, magnitude
// bits 4, 2, 1) with the step size ss of the current step index:
//   d = ss x (B2 + B1/2 + B0/4 + 1/8), rounded down; negative for the sign
//   X(n) = X(n-1) + d, held to the 12 bits -2048..2047
//   step index += the adjustment of the magnitude, held to 0..48
// from X = 0 and step index 0; two codes a byte, the high nibble first.
// A decoded 12-bit value stands for 16 times as much in 16 bits.

#include <cmath>
#include <cstddef>
#include <vector>

namespace zeltest {

// ss(n), about 16 x 1.1^n: the published table.
inline constexpr int kDialogicStepSize[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,   41,   45,   50,
                                              55,  60,  66,  73,  80,  88,  97,  107, 118, 130,  143,  157,  173,
                                              190, 209, 230, 253, 279, 307, 337, 371, 408, 449,  494,  544,  598,
                                              658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

class DialogicDecoder {
public:
    // The 12-bit value after the code.
    int Decode(int code)
    {
        static const int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        const int ss = StepSize();
        const int eighths = 8 * ((code >> 2) & 1) + 4 * ((code >> 1) & 1) + 2 * (code & 1) + 1;
        const int d = ss * eighths / 8;
        m_value += (code & 8) ? -d : d;
        m_value = m_value < -2048 ? -2048 : m_value > 2047 ? 2047 : m_value;
        m_index += kAdjust[code & 7];
        m_index = m_index < 0 ? 0 : m_index > 48 ? 48 : m_index;
        return m_value;
    }

    int Value() const { return m_value; }
    // The step size the next code is decoded with.
    int StepSize() const { return kDialogicStepSize[m_index]; }

private:
    int m_value = 0;
    int m_index = 0;
};

// At most samples 16-bit samples of the bytes, decoded from the start.
inline std::vector<short> DecodeDialogic(const unsigned char* bytes, size_t count, size_t samples)
{
    DialogicDecoder decoder;
    std::vector<short> out;
    for (size_t i = 0; i < count && out.size() < samples; ++i) {
        out.push_back(static_cast<short>(decoder.Decode(bytes[i] >> 4) * 16));
        if (out.size() < samples)
            out.push_back(static_cast<short>(decoder.Decode(bytes[i] & 0xF) * 16));
    }
    return out;
}

// Signal-to-noise ratio in dB of decoded against the reference samples
// (over the samples both have).
inline double SnrDb(const std::vector<short>& reference, const std::vector<short>& decoded)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < reference.size() && i < decoded.size(); ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        const double e = static_cast<double>(reference[i]) - decoded[i];
        noise += e * e;
    }
    return 10 * std::log10(signal / (noise > 0 ? noise : 1));
}

}  // namespace zeltest

#endif
