#ifndef ZEL_AUDIO_CODER_G711_H
#define ZEL_AUDIO_CODER_G711_H

// G.711 A-law and mu-law, one byte per sample. Each law's Encode is the
// definition; Process looks the codes up in a table of every 16-bit sample
// built from it once per process.
//
// The plug-in has G.711 encoders of its own (short2alaw, short2ulaw in
// unitsynth/sources/audio_g711.cpp), which give other codes for some
// samples on purpose: these are the codes the library has always delivered
// to its callers' files, sound card and buffers, those the codes of the
// voice files the plug-in and its tools write (see there).

#include "codec/codec.h"

// The frame the two laws share: the table of codes is all that differs.
class CoderG711 : public Codec {
public:
    int Reset() override;
    int Process(void* samples, unsigned count) override;
    int PredictOutput(unsigned count) override;

protected:
    CoderG711(CodecType type, const unsigned char* codes);

private:
    const unsigned char* m_pCodes;
};

class CoderALaw : public CoderG711 {
public:
    CoderALaw();
    // A negative sample is offset by 8 (one step of the finest segment)
    // before its step is found: up to 7 past a step's edge it keeps the
    // code of the step before, where the plug-in's 13-bit floor moves on.
    static unsigned char Encode(int16_t sample);
};

class CoderMULaw : public CoderG711 {
public:
    CoderMULaw();
    // Magnitudes beyond the last segment take its largest code: 0x00 for
    // the loudest negative samples, a code the plug-in keeps off the line.
    static unsigned char Encode(int16_t sample);
};

#endif
