/*
 * Coder8Lin keeps each sample's high byte with its sign bit flipped, one output byte per sample;
 * CoderPCM copies nothing and offers the caller's samples, scaled in place by the volume, as its
 * output.
 */
#include "codec/coder_linear.h"

#include <climits>

#include "dsp/vector_blocks.h"

Coder8Lin::Coder8Lin() : Codec(CodecType::Coder8Lin, 8.0f, 1) {}

int Coder8Lin::Reset()
{
    return 0;
}

namespace {

// The output bytes are a buffer of their own: saying so lets the compiler
// encode whole vectors of samples without checking for overlap.
void EncodeLinear8(const int16_t* __restrict samples, unsigned char* __restrict out, size_t count)
{
    // The high byte with its top bit flipped: 0 gives 0x80, -32768 gives 0x00 and 32767 gives
    // 0xFF.
    ForEachInBlocks(count, [samples, out](size_t i) { out[i] = Coder8Lin::Encode(samples[i]); });
}

} // namespace

int Coder8Lin::Process(void* samples, unsigned count)
{
    unsigned char* out = BeginBytes(samples, count);
    if (!out)
        return CODEC_E_FAILED;
    EncodeLinear8(static_cast<const int16_t*>(samples), out, count);
    return 0;
}

int Coder8Lin::PredictOutput(unsigned count)
{
    return OneBytePerSample(count);
}

CoderPCM::CoderPCM() : Codec(CodecType::CoderPCM, 16.0f, 1) {}

int CoderPCM::Reset()
{
    m_dwOutputBytes = 0;
    m_pOutput = nullptr;
    return 0;
}

int CoderPCM::Process(void* samples, unsigned count)
{
    m_dwOutputBytes = 0;
    m_pOutput = nullptr;
    if (!samples || PredictOutput(count) < 0)
        return CODEC_E_FAILED;
    ApplyVolume(samples, count);
    // The output is the caller's buffer, never owned: m_dwCapacity stays 0, so the base destructor
    // does not delete it.
    m_pOutput = static_cast<unsigned char*>(samples);
    m_dwOutputBytes = 2 * count;
    return 0;
}

int CoderPCM::PredictOutput(unsigned count)
{
    return count > INT_MAX / 2 ? CODEC_E_FAILED : static_cast<int>(2 * count);
}
