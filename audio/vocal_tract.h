#ifndef ZEL_AUDIO_VOCAL_TRACT_H
#define ZEL_AUDIO_VOCAL_TRACT_H

// A voice's vocal-tract transform: owns the memory of one VCT instance for
// blocks of up to n samples.

#include "vct.h"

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
    // Samples the transform holds back for later calls.
    long GetHeld() const { return VCT_held(m_pInstance); }

    // n > 0: transforms the n samples in buffer in place. n = 0: hands out
    // what the transform still holds, at most capacity samples. Returns the
    // number of samples now in buffer.
    long Process(short* buffer, long n, long capacity);

private:
    VCT* m_pInstance;
    short m_sRatio;
    unsigned short m_wRate;
    unsigned short m_wBlockSize;
};

#endif
