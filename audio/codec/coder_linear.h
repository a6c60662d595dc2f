#ifndef ZEL_AUDIO_CODER_LINEAR_H
#define ZEL_AUDIO_CODER_LINEAR_H

#include "codec/codec.h"

// Unsigned 8-bit linear, silence at 128.
class Coder8Lin : public Codec {
public:
    Coder8Lin();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;

    static unsigned char Encode(int16_t sample)
    {
        return static_cast<unsigned char>(((sample >> 8) ^ 0x80) & 0xFF);
    }
};

// 16-bit PCM: the output buffer is the caller's samples themselves.
class CoderPCM : public Codec {
public:
    CoderPCM();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;
};

#endif
