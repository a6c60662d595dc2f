/*
 * 4-bit ADPCM turns each 16-bit sample into a code against a 12-bit predictor and a step index,
 * both kept across calls. Codes go two to a byte, the first in the high nibble. Process pairs the
 * samples and holds an odd last one for the next call.
 */
#include "coder_adpcm.h"

#include <climits>

namespace {

const int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

const int kStepSize[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

// Per code: sign, then the weights of the step, half step and quarter step.
const int kCodeBits[16][4] = {
    {1, 0, 0, 0},  {1, 0, 0, 1},  {1, 0, 1, 0},  {1, 0, 1, 1},
    {1, 1, 0, 0},  {1, 1, 0, 1},  {1, 1, 1, 0},  {1, 1, 1, 1},
    {-1, 0, 0, 0}, {-1, 0, 0, 1}, {-1, 0, 1, 0}, {-1, 0, 1, 1},
    {-1, 1, 0, 0}, {-1, 1, 0, 1}, {-1, 1, 1, 0}, {-1, 1, 1, 1}};

const int kPredictorMin = -2048;
const int kPredictorMax = 2047;

} // namespace

CoderAdpcm::CoderAdpcm()
    : Codec(CodecType::CoderAdpcm, 4.0f, 2), m_nPredictor(0), m_nStepIndex(0), m_bHeld(false), m_sHeld(0)
{
}

int CoderAdpcm::Reset()
{
    m_nPredictor = 0;
    m_nStepIndex = 0;
    m_dwOutputBytes = 0;
    return 0;
}

int CoderAdpcm::PredictOutput(unsigned count)
{
    if (count % 2 != 0 || count / 2 > INT_MAX)
        return -1;
    return static_cast<int>(count / 2);
}

int CoderAdpcm::Decode(int code)
{
    const int step = kStepSize[m_nStepIndex];
    const int* bits = kCodeBits[code & 0xF];
    // The sign times the step, the half step and the quarter step as the code's bits ask, plus an
    // eighth, each part rounded down. With step 16 and code 5 that is 16 + 4 + 2 = 22, and the
    // index rises by 4.
    const int diff = bits[0] * (step * bits[1] + (step / 2) * bits[2] + (step / 4) * bits[3] + step / 8);
    m_nStepIndex += kIndexAdjust[code & 7];
    if (m_nStepIndex < 0)
        m_nStepIndex = 0;
    else if (m_nStepIndex > 48)
        m_nStepIndex = 48;
    return diff;
}

int CoderAdpcm::Encode(int16_t sample)
{
    // Division to 12 bits truncates toward zero, then x is held to -2047..2047. Example from
    // predictor 0 and index 0: sample 800 gives x 50; against step 16 the remainders 34 and 26
    // yield code 7; Decode adds 30, and the index goes to 8.
    int x = sample / 16;
    if (x < -2047)
        x = -2047;
    else if (x > 2047)
        x = 2047;
    int d = x - m_nPredictor;
    const int step = kStepSize[m_nStepIndex];
    int code = 0;
    if (d < 0) {
        code = 8;
        d = -d;
    }
    if (d >= step) {
        code |= 4;
        d -= step;
    }
    if (d >= step / 2) {
        code |= 2;
        d -= step / 2;
    }
    if (d >= step / 4)
        code |= 1;
    // The decoder clamps its predictor to 12 bits; so must the encoder, or
    // the two drift apart on loud input.
    m_nPredictor += Decode(code);
    if (m_nPredictor < kPredictorMin)
        m_nPredictor = kPredictorMin;
    else if (m_nPredictor > kPredictorMax)
        m_nPredictor = kPredictorMax;
    return code;
}

int CoderAdpcm::Process(void* samples, unsigned count)
{
    m_dwOutputBytes = 0;
    if (!samples)
        return -1;
    if (count == 0)
        return 0;
    ApplyVolume(samples, count);
    const int16_t* s = static_cast<const int16_t*>(samples);
    const uint64_t total = static_cast<uint64_t>(count) + (m_bHeld ? 1 : 0);
    // n is the sample count rounded down to even, so n / 2 bytes. With a held sample and count 2,
    // total is 3: one byte takes the held sample and s[0], and s[1] is held.
    const uint64_t n = total & ~static_cast<uint64_t>(1);
    if (n / 2 > UINT32_MAX || !Reserve(static_cast<uint32_t>(n / 2)))
        return -1;

    // The sequence to encode: the held sample, then the new ones.
    unsigned next = 0;
    auto take = [&](void) -> int16_t {
        if (m_bHeld) {
            m_bHeld = false;
            return m_sHeld;
        }
        return s[next++];
    };
    for (uint64_t i = 0; i < n / 2; ++i) {
        const int hi = Encode(take());
        const int lo = Encode(take());
        m_pOutput[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
    if (total % 2 != 0) {
        m_sHeld = s[count - 1];
        m_bHeld = true;
    }
    m_dwOutputBytes = static_cast<uint32_t>(n / 2);
    return 0;
}
