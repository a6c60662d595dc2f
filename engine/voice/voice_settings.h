#ifndef ZEL_VOICE_SETTINGS_H
#define ZEL_VOICE_SETTINGS_H

// The selectors of ZelTTS_SetSettings and ZelTTS_GetSettings that act on a
// voice: all but the instance's own (codec, callback instance, sound-card
// device, message mask). The instance applies them to its main voice.

#include <zeltts/zeltts.h>

class CLogQVTDyn;
class CSpeechFont;

struct VoiceSetting {
    // The selectors the pair serves, first to last.
    ZelTtsParam first;
    ZelTtsParam last;
    // Checks, logs and applies a value: 0, or E_ZELTTS_INVALIDARG for a
    // value refused (the voice unchanged) or a speed that a unit-selection
    // plug-in cannot take (kept for the texts to come).
    int (*set)(CSpeechFont& voice, ZelTtsParam param, unsigned long value, CLogQVTDyn& log);
    unsigned long (*get)(CSpeechFont& voice, ZelTtsParam param);
};

// The row of a voice's selector; null for the instance's own selectors and
// for numbers that name no setting.
const VoiceSetting* VoiceSettingOf(ZelTtsParam param);

#endif
