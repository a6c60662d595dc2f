#ifndef ZEL_AUDIO_VOLUME_H
#define ZEL_AUDIO_VOLUME_H

// Volume curve: maps sample magnitudes through a piecewise-linear curve,
// or multiplies samples by a constant gain, clipping to 16 bits.

#include <cstdint>

// One piece of the curve: from magnitude x0 on, y0 + slope x (m - x0).
struct tagVolumeSegment {
    int32_t x0;
    int32_t y0;
    float slope;
};

class CVolume {
public:
    CVolume();
    ~CVolume();
    CVolume(const CVolume&) = delete;
    CVolume& operator=(const CVolume&) = delete;

    // curve is "e;x1,y1;x2,y2;...;": e = 1 enables the curve, each point
    // maps input magnitude x to output magnitude y, starting from (0, 0).
    // 0 for a null or empty string, else 1.
    int Init(const char* curve);
    // Replaces the curve by a constant gain (none for exactly 1). 1, or 0
    // for a gain that is not a finite number (no curve then).
    int SetLinearGain(float gain);
    // Applies the curve in place; 1.
    int Process(short* samples, long count);

    bool IsEnabled() const { return m_bEnabled; }
    uint32_t GetCount() const { return m_dwCount; }
    const tagVolumeSegment* GetSegments() const { return m_pSegments; }

private:
    void Clear();

    bool m_bEnabled;
    tagVolumeSegment* m_pSegments;
    uint32_t m_dwCount;
};

#endif
