#include "codec/codec.h"

#include "dsp/vector_blocks.h"

#include <algorithm>
#include <climits>
#include <new>

Codec::Codec(CodecType type, float outputBits, uint32_t granule)
    : m_fInputBits(16.0f),
      m_fOutputBits(outputBits),
      m_dwGranule(granule),
      m_dwType(static_cast<uint32_t>(type)),
      m_dwOutputBytes(0),
      m_dwCapacity(0),
      m_pOutput(nullptr),
      m_fVolume(1.0f)
{
}

Codec::~Codec()
{
    if (m_dwCapacity)
        delete[] m_pOutput;
}

void Codec::SetVolume(unsigned long percent)
{
    m_fVolume = static_cast<float>(percent) / 100.0f;
}

unsigned long Codec::GetVolume() const
{
    // Rounded: a single-precision 0.53 times 100 is just below 53.
    return static_cast<unsigned long>(static_cast<double>(m_fVolume) * 100.0 + 0.5);
}

void Codec::ApplyVolume(void* samples, unsigned count) const
{
    if (m_fVolume == 1.0f || !samples)
        return;
    int16_t* s = static_cast<int16_t*>(samples);
    // A float volume times a 16-bit sample is exact in double, and
    // truncated it fits 32 bits while the volume is at most 65536; a larger
    // one clips every sample but silence just as 65536 does. Clipping after
    // the truncation gives the same sample as clipping before it.
    const double volume = std::min(static_cast<double>(m_fVolume), 65536.0);
    if (volume < 1.0) {
        // Nothing leaves the 16-bit range: the common case needs no clipping.
        ForEachInBlocks(count,
                        [s, volume](size_t i) { s[i] = static_cast<int16_t>(static_cast<int32_t>(volume * s[i])); });
        return;
    }
    ForEachInBlocks(count, [s, volume](size_t i) {
        int32_t v = static_cast<int32_t>(volume * s[i]);
        v = v > 32767 ? 32767 : v;
        v = v < -32768 ? -32768 : v;
        s[i] = static_cast<int16_t>(v);
    });
}

int Codec::Finish()
{
    m_dwOutputBytes = 0;
    Reset();
    return 0;
}

bool Codec::Reserve(uint32_t bytes)
{
    if (m_dwCapacity >= bytes && m_pOutput)
        return true;
    if (m_dwCapacity)
        delete[] m_pOutput;
    m_pOutput = nullptr;
    m_dwCapacity = 0;
    unsigned char* p = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    if (!p)
        return false;
    m_pOutput = p;
    m_dwCapacity = bytes ? bytes : 1;
    return true;
}

unsigned char* Codec::BeginBytes(void* samples, unsigned count)
{
    m_dwOutputBytes = 0;
    if (count % m_dwGranule != 0 || !samples)
        return nullptr;
    ApplyVolume(samples, count);
    const int size = PredictOutput(count);
    if (size < 0 || !Reserve(static_cast<uint32_t>(size)))
        return nullptr;
    m_dwOutputBytes = static_cast<uint32_t>(size);
    return m_pOutput;
}

int Codec::EncodeByTable(void* samples, unsigned count, const unsigned char* codes)
{
    unsigned char* out = BeginBytes(samples, count);
    if (!out)
        return CODEC_E_FAILED;
    const int16_t* s = static_cast<const int16_t*>(samples);
    for (unsigned i = 0; i < count; ++i)
        out[i] = codes[static_cast<uint16_t>(s[i])];
    return 0;
}

int Codec::OneBytePerSample(unsigned count)
{
    return count > INT_MAX ? CODEC_E_FAILED : static_cast<int>(count);
}
