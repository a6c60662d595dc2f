// The wave format that each codec's bytes are written and played with.

#include "codec/codec.h"

#include <cstring>

#include "files/zelriff.h"

namespace {

constexpr uint16_t kMono = 1;
constexpr unsigned kBitsPerByte = 8;

struct CodecFormat {
    CodecType type;
    uint16_t tag;         // WAVE_FORMAT_*
    uint16_t bits;        // per sample
    uint16_t blockAlign;  // bytes of the smallest unit a reader takes
    uint16_t cbSize;
};

const CodecFormat kFormats[] = {
    {CodecType::Coder8Lin, WAVE_FORMAT_PCM_TAG, 8, 1, 0},
    {CodecType::CoderPCM, WAVE_FORMAT_PCM_TAG, 16, 2, 0},
    {CodecType::CoderALaw, WAVE_FORMAT_ALAW_TAG, 8, 1, 0},
    {CodecType::CoderMULaw, WAVE_FORMAT_MULAW_TAG, 8, 1, 0},
    // Two samples a byte.
    {CodecType::CoderAdpcm, WAVE_FORMAT_ADPCM_TAG, 4, 1, 2},
};

} // namespace

void fnComputeWavformat(tWAVEFORMATEX& wfx, CodecType type, unsigned long rate)
{
    std::memset(&wfx, 0, sizeof wfx);
    wfx.nChannels = kMono;
    wfx.nSamplesPerSec = static_cast<uint32_t>(rate);
    for (const CodecFormat& format : kFormats) {
        if (format.type != type)
            continue;
        wfx.wFormatTag = format.tag;
        // Whole bytes: half the rate, rounded down, for 4 bits a sample.
        wfx.nAvgBytesPerSec =
            static_cast<uint32_t>(static_cast<uint64_t>(wfx.nSamplesPerSec) * format.bits / kBitsPerByte);
        wfx.nBlockAlign = format.blockAlign;
        wfx.wBitsPerSample = format.bits;
        wfx.cbSize = format.cbSize;
        return;
    }
}
