#include "codec/coder_adpcm.h"

#include <climits>

namespace {

const int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

const int kStepSize[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

const int kPredictorMin = -2048;
const int kPredictorMax = 2047;

// The encoder's state, held in locals while a block is encoded.
struct AdpcmState {
    int32_t predictor;
    int32_t index;

    // The 4-bit code of one sample; moves the predictor and the step index
    // exactly as the decoder will when it reads the code.
    int Encode(int16_t sample)
    {
        int x = sample / 16;
        x = x < -2047 ? -2047 : x > 2047 ? 2047 : x;
        // Steps are positive: halving by shifts needs no rounding fix-up.
        const int step = kStepSize[index];
        int d = x - predictor;
        const int sign = d < 0 ? 8 : 0;
        d = d < 0 ? -d : d;
        // The magnitude bits, greedily against the step, its half and its
        // quarter. (Branches: on speech they predict better than any
        // branch-free form runs.)
        int code = sign;
        if (d >= step) {
            code |= 4;
            d -= step;
        }
        if (d >= step >> 1) {
            code |= 2;
            d -= step >> 1;
        }
        if (d >= step >> 2)
            code |= 1;
        // The decoded difference is step x (m/4 + 1/8) for the magnitude m,
        // rounded down once: (step x (2m + 1)) >> 3, as VOX decoders such as
        // sox compute it. Summing the step's parts each rounded down comes
        // out up to 2 lower, and such a decoder's predictor then drifts away
        // from this one.
        const int diff = (step * (2 * (code & 7) + 1)) >> 3;
        // The decoder clamps its predictor to 12 bits; so must the encoder,
        // or the two drift apart on loud input.
        predictor += sign ? -diff : diff;
        predictor = predictor < kPredictorMin ? kPredictorMin : predictor > kPredictorMax ? kPredictorMax : predictor;
        index += kIndexAdjust[code & 7];
        index = index < 0 ? 0 : index > 48 ? 48 : index;
        return code;
    }
};

unsigned char Pack(int high, int low)
{
    return static_cast<unsigned char>((high << 4) | low);
}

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
        return CODEC_E_FAILED;
    return static_cast<int>(count / 2);
}

int CoderAdpcm::Process(void* samples, unsigned count)
{
    m_dwOutputBytes = 0;
    if (!samples)
        return CODEC_E_FAILED;
    if (count == 0)
        return 0;
    ApplyVolume(samples, count);
    const int16_t* s = static_cast<const int16_t*>(samples);
    const uint64_t total = static_cast<uint64_t>(count) + (m_bHeld ? 1 : 0);
    const uint64_t bytes = total / 2;
    if (bytes > UINT32_MAX || !Reserve(static_cast<uint32_t>(bytes)))
        return CODEC_E_FAILED;

    // Encoded from locals: the output bytes could otherwise alias the
    // state, which would then be stored and reloaded for every sample.
    AdpcmState state = {m_nPredictor, m_nStepIndex};
    unsigned char* out = m_pOutput;
    unsigned i = 0;
    if (m_bHeld) {
        const int high = state.Encode(m_sHeld);
        *out++ = Pack(high, state.Encode(s[0]));
        m_bHeld = false;
        i = 1;
    }
    for (; count - i >= 2; i += 2) {
        const int high = state.Encode(s[i]);
        *out++ = Pack(high, state.Encode(s[i + 1]));
    }
    if (i < count) {
        m_sHeld = s[i];
        m_bHeld = true;
    }
    m_nPredictor = state.predictor;
    m_nStepIndex = state.index;
    m_dwOutputBytes = static_cast<uint32_t>(bytes);
    return 0;
}

int CoderAdpcm::Finish()
{
    AdpcmState state = {m_nPredictor, m_nStepIndex};
    const bool held = m_bHeld;
    // The next text starts from the decoder's initial state, with nothing held.
    m_nPredictor = 0;
    m_nStepIndex = 0;
    m_bHeld = false;
    m_dwOutputBytes = 0;
    if (!held)
        return 0;
    if (!Reserve(1))
        return CODEC_E_FAILED;
    m_pOutput[0] = Pack(state.Encode(m_sHeld), 0);
    m_dwOutputBytes = 1;
    return 1;
}
