/*
 * A-law and mu-law coders, each a one-byte-per-sample Codec whose static Encode gives the code of
 * one sample and needs no instance.
 */
#ifndef ZEL_AUDIO_CODER_G711_H
#define ZEL_AUDIO_CODER_G711_H

// G.711 A-law and mu-law, one byte per sample.

#include "codec.h"

class CoderALaw : public Codec {
public:
    CoderALaw();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;

    static unsigned char Encode(int16_t sample);
};

class CoderMULaw : public Codec {
public:
    CoderMULaw();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;

    static unsigned char Encode(int16_t sample);
};

#endif
