#ifndef ZEL_AUDIO_EQUALIZER_H
#define ZEL_AUDIO_EQUALIZER_H

// Four-band equalizer: one 63-tap linear-phase FIR filter, the sum of four
// fixed band filters weighted by the band gains. Gains run from -100 to
// +100 (0 is flat, +100 weighs a band 10 times, -100 a tenth). Output is
// delayed by 31 samples.
//
// Settings are "e;g0;g1;g2;g3" (enable flag and four gains) or "e;name",
// naming a preset: a value of the "Equalizer" subkey of the engine's
// configuration key, holding "g0;g1;g2;g3". A preset whose name is longer
// than MAX_PRESET_NAME characters is unknown: callers hand out the name in
// a room of that size.

#include "logging/zellog.h"
#include "strings/zelstring.h"

#include <cstdint>

class CEqualizer {
public:
    enum { BANDS = 4, TAPS = 63, DELAY = 31, MAX_PRESET_NAME = 63 };

    CEqualizer();
    ~CEqualizer();
    CEqualizer(const CEqualizer&) = delete;
    CEqualizer& operator=(const CEqualizer&) = delete;

    // Makes the equalizer's log a slave of master's, tagged "CEqualizer".
    void AttachLog(const CLogQVTDyn& master);

    // Applies a setting string. 1 when the equalizer is on with the new
    // gains (or already on with this very string); 0 when it is off:
    // null or empty string, enable flag 0 (the gains are still taken), or a
    // string that is refused (the gains and the remembered string are then
    // left as they were).
    int Init(const char* setting);
    void SetUseFilter(bool on);
    bool GetUseFilter() const { return m_bEnabled; }
    // band 0..3, gain -100..100; other bands are ignored. Forgets the
    // remembered setting string.
    void SetFilterValue(long band, long gain);
    // 0 for a band outside 0..3.
    long GetFilterValue(long band) const;
    // The name of the first configured preset with the current gains (never
    // longer than MAX_PRESET_NAME), else the gains as "g0;g1;g2;g3".
    void GetFilterPreset(CZelString& out);
    const CZelString& GetSetting() const { return m_strSetting; }

    void Reset();
    void UpdateFilter();
    // Filters count samples in place when the equalizer is on; 1.
    int Process(short* samples, long count);

    const double* GetTaps() const { return m_fTaps; }
    // A filter output as a sample: rounded half up, clipped to 16 bits.
    static short ToSample(long double y);

    // Impulse responses of the four band filters, band b at b * TAPS.
    static const double rgfCoeff[BANDS * TAPS];

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Reads "g0;g1;g2;g3" of a preset into gains; false when there is no
    // such preset or its value does not hold four gains.
    bool ReadPreset(const CZelString& name, long gains[BANDS]);

    bool m_bEnabled;
    uint32_t m_dwGains[BANDS];  // gain + 100
    double m_fTaps[TAPS];
    // The last TAPS input samples, kept twice so that the window ending at
    // the newest one is always contiguous: m_history[m_nHistoryPos ..
    // m_nHistoryPos + TAPS - 1], oldest first.
    short m_history[2 * TAPS];
    int m_nHistoryPos;
    CZelString m_strSetting;
    CLogQVTDyn m_log;
};

#endif
