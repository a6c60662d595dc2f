#ifndef ZEL_AUDIO_CODER_G711_H
#define ZEL_AUDIO_CODER_G711_H

// G.711 A-law and mu-law, one byte per sample. Encode is the definition;
// Process looks the codes up in a table of every 16-bit sample built from
// it once per process.

#include "codec/codec.h"

class CoderALaw : public Codec {
public:
    CoderALaw();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;

    static unsigned char Encode(int16_t sample);

private:
    const unsigned char* m_pCodes;
};

class CoderMULaw : public Codec {
public:
    CoderMULaw();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;

    static unsigned char Encode(int16_t sample);

private:
    const unsigned char* m_pCodes;
};

#endif
