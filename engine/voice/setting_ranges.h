#ifndef ZEL_SETTING_RANGES_H
#define ZEL_SETTING_RANGES_H

// The values a voice's settings may take: what ZelTTS_SetSettings accepts,
// and what a voice takes as its default from the configuration (a value
// outside is logged and the built-in default used). One definition for
// both, so a configuration can ask for nothing the interface refuses.

#include <cstdint>

#include <zeltts/ttsrecords.h>
#include <zeltts/zeltts.h>

struct ZelSettingRange {
    uint32_t min;
    uint32_t max;
    bool none;  // 0xFFFFFFFF, "none given", is accepted too

    constexpr bool Contains(unsigned long value) const
    {
        return (value >= min && value <= max) || (none && value == kNone);
    }

    static constexpr unsigned long kNone = 0xFFFFFFFFul;
};

namespace zelsetting {

constexpr ZelSettingRange kPitch{30, 500, false};                   // Hz
constexpr ZelSettingRange kPitchLimit{0, UINT32_MAX, false};        // PitchMax, PitchMin: any word
constexpr ZelSettingRange kSpeed{TTS_SPEED_MIN, TTS_SPEED_MAX, false};  // percent
constexpr ZelSettingRange kVolumeRatio{0, 150, false};              // percent
constexpr ZelSettingRange kSilence{1, 10000, true};                 // ms
constexpr ZelSettingRange kPause{0, 5, false};
constexpr ZelSettingRange kFilterValue{0, 200, false};              // 100 flat
// The bits of a vocal-tract ratio the transform is given (it clamps the
// ratio to what it can do).
constexpr ZelSettingRange kVocalTract{0, 0x7FFF, false};

// The name of a reading mode; null for a value that is none.
constexpr const char* ReadingModeName(unsigned long mode)
{
    return mode == ZELTTS_READ_TEXT     ? "TEXT"
           : mode == ZELTTS_READ_WORD   ? "WORD"
           : mode == ZELTTS_READ_LETTER ? "LETTER"
                                        : nullptr;
}

} // namespace zelsetting

#endif
