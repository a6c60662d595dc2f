#ifndef ZEL_TEST_AUDIO_WAVE_FORMAT_H
#define ZEL_TEST_AUDIO_WAVE_FORMAT_H

// The mono wave formats the destinations' tests open their outputs with.

#include <cstdint>

#include "output/out_abstract.h"

namespace zeltest {

inline tWAVEFORMATEX Format(uint16_t tag, uint32_t rate, uint16_t bits)
{
    tWAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(bits >= 8 ? bits / 8 : 1);
    f.nAvgBytesPerSec = rate * bits / 8;
    f.cbSize = tag == WAVE_FORMAT_ADPCM_TAG ? 2 : 0;
    return f;
}

// 16-bit PCM, the sound card's format.
inline tWAVEFORMATEX Pcm16(uint32_t rate)
{
    return Format(WAVE_FORMAT_PCM_TAG, rate, 16);
}

}  // namespace zeltest

#endif
