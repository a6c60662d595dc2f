#ifndef ZEL_AUDIO_VOCAL_TRACT_H
#define ZEL_AUDIO_VOCAL_TRACT_H

// A voice's vocal-tract transform: owns the memory of one VCT instance for
// blocks of up to n samples.

#include "dsp/vct.h"

#include <cstdint>

class CVocalTract {
public:
    explicit CVocalTract(unsigned short n);
    ~CVocalTract();
    CVocalTract(const CVocalTract&) = delete;
    CVocalTract& operator=(const CVocalTract&) = delete;

    // Sets the sampling rate (clearing the transform's state) and the
    // ratio; false when either cannot be applied.
    bool Init(unsigned short rate, short ratio);
    // Ratio in percent, clamped to 33..300.
    bool SetRatio(short ratio);
    short GetRatio() const { return m_sRatio; }
    unsigned short GetRate() const { return m_wRate; }
    // Samples the transform holds back: what the calls with n = 0 at the
    // end of the sentence will still hand out.
    long GetHeld() const { return VCT_pending(m_pInstance, Owed()); }

    // n > 0: transforms the n samples in buffer in place. n = 0: the
    // sentence has ended; hands out what the transform still holds, at most
    // capacity samples, and is called until it returns 0 (the sentence then
    // has as many samples as went in). Returns the number of samples now in
    // buffer.
    long Process(short* buffer, long n, long capacity);

private:
    int Owed() const { return static_cast<int>(m_lOwed < INT32_MAX ? m_lOwed : INT32_MAX); }

    VCT* m_pInstance;
    short m_sRatio;
    unsigned short m_wRate;
    long m_lOwed;       // samples taken minus samples handed out, this sentence
};

#endif
