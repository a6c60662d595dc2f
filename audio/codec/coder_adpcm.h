#ifndef ZEL_AUDIO_CODER_ADPCM_H
#define ZEL_AUDIO_CODER_ADPCM_H

// 4-bit Dialogic/OKI ADPCM on 12-bit input, two samples per byte (first
// in the high nibble). An odd sample left over by one call is held and
// encoded first by the next; Finish writes it at the end of a text, its
// byte padded with a zero nibble.

#include "codec/codec.h"

class CoderAdpcm : public Codec {
public:
    CoderAdpcm();
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;
    int Finish() override;

    int GetPredictor() const { return m_nPredictor; }
    int GetStepIndex() const { return m_nStepIndex; }
    bool HasHeldSample() const { return m_bHeld; }

private:
    int32_t m_nPredictor;
    int32_t m_nStepIndex;
    bool m_bHeld;
    int16_t m_sHeld;
};

#endif
