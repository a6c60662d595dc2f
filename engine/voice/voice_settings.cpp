// The settings of a voice as ZelTTS_SetSettings and ZelTTS_GetSettings
// see them: a function of each kind to set and one to get, and the table
// of the selectors they serve. A setter logs its entry and its refusal in
// the instance's log.

#include "voice/voice_settings.h"

#include "voice/setting_ranges.h"
#include "voice/speech_font.h"
#include "logging/zellog.h"

namespace {

// Refuses every value, with the voice left unchanged, so ZelTTS_SetSettings always fails for this
// selector; the rate can still be read through GetSamplingRate.
int RefuseSamplingRate(CSpeechFont&, ZelTtsParam, unsigned long, CLogQVTDyn& log)
{
    // Read-only: the voice's own.
    log.Info(2, "Set SamplingRate");
    return E_ZELTTS_INVALIDARG;
}

unsigned long GetSamplingRate(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetSamplingRate();
}

int SetPitch(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    log.Info(4, "Set Pitch %lu", value);
    // The range is checked before the unit-selection test, so a value out of range is refused as
    // such even on a unit-selection voice, and logged as an error rather than at info level.
    if (!zelsetting::kPitch.Contains(value)) {
        log.Error(1, "Pitch Out of Range : %ld", static_cast<long>(value));
        return E_ZELTTS_INVALIDARG;
    }
    if (voice.IsUnitSelection()) {
        log.Info(2, "Set Pitch for QX...");
        return E_ZELTTS_INVALIDARG;
    }
    voice.SetPitch(static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

unsigned long GetPitch(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetOptions().dwPitch;
}

int SetSpeed(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    log.Info(4, "Set Speed %lu", value);
    if (!zelsetting::kSpeed.Contains(value)) {
        log.Info(1, "Speed Out of Range : %ld", static_cast<long>(value));
        return E_ZELTTS_INVALIDARG;
    }
    // Kept also when the plug-in cannot take it.
    return voice.UseSpeed(static_cast<uint32_t>(value)) ? E_ZELTTS_NOERROR : E_ZELTTS_INVALIDARG;
}

unsigned long GetSpeed(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetOptions().dwSpeed;
}

// There is no range check, so every value is accepted; the cast keeps only the low 32 bits of an
// unsigned long wider than that.
int SetVolume(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    // The sound card takes it when it is made: it plays at its own level
    // meanwhile.
    log.Info(4, "Set Volume %lu", value);
    voice.SetVolume(static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

unsigned long GetVolume(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetVolume();
}

// Selectors 9 and 10.
uint32_t structTTSNlpOptionEx::*PitchLimitOf(ZelTtsParam param)
{
    // Any selector other than PITCHMAX maps to dwPitchMin; the table's only caller range is
    // PITCHMAX..PITCHMIN, so PITCHMIN is the one that gets there.
    return param == ZELTTS_PARAM_PITCHMAX ? &structTTSNlpOptionEx::dwPitchMax : &structTTSNlpOptionEx::dwPitchMin;
}

// Unlike SetPitch, the limits have no range check: only a unit-selection voice refuses them.
int SetPitchLimit(CSpeechFont& voice, ZelTtsParam param, unsigned long value, CLogQVTDyn& log)
{
    const bool max = param == ZELTTS_PARAM_PITCHMAX;
    log.Info(4, max ? "Set Max Pitch %lu" : "Set Min Pitch %lu", value);
    if (voice.IsUnitSelection()) {
        log.Error(2, max ? "Set Max Pitch for QX..." : "Set Min Pitch for QX...");
        return E_ZELTTS_INVALIDARG;
    }
    // The member pointer picks the word of the option block that SetOption writes, so one function
    // serves both limits.
    voice.SetOption(PitchLimitOf(param), static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

// As the language module reports it now.
unsigned long GetPitchLimit(CSpeechFont& voice, ZelTtsParam param)
{
    // This getter reads GetModuleOptions, whereas the pitch and pause getters read GetOptions.
    return voice.GetModuleOptions().*PitchLimitOf(param);
}

int SetVolumeRatio(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    log.Info(4, "Set Volume Ratio %lu", value);
    if (!zelsetting::kVolumeRatio.Contains(value)) {
        log.Error(1, "Out of Range for Volume Ratio %lu", value);
        return E_ZELTTS_INVALIDARG;
    }
    voice.SetVolumeRatio(static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

unsigned long GetVolumeRatio(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetVolumeRatio();
}

// Selectors 13 and 15.
int SetSilence(CSpeechFont& voice, ZelTtsParam param, unsigned long value, CLogQVTDyn& log)
{
    // Only LEADINGSILENCE counts as leading; any other selector routed here, which in the table is
    // only TRAILINGSILENCE, is handled as trailing.
    const bool leading = param == ZELTTS_PARAM_LEADINGSILENCE;
    const char* which = leading ? "Leading" : "Trailing";
    log.Info(4, "Set %s Silence %lu", which, value);
    if (!zelsetting::kSilence.Contains(value)) {
        log.Error(1, "Out of Range for %s Silence %lu", which, value);
        return E_ZELTTS_INVALIDARG;
    }
    if (leading)
        voice.SetLeadingSilence(static_cast<uint32_t>(value));
    else
        voice.SetTrailingSilence(static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

unsigned long GetSilence(CSpeechFont& voice, ZelTtsParam param)
{
    return param == ZELTTS_PARAM_LEADINGSILENCE ? voice.GetLeadingSilence() : voice.GetTrailingSilence();
}

int SetReadingMode(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    // ReadingModeName gives null for a number that names no mode. Because the name is needed for
    // the message, the entry is logged only after the check, unlike the other setters.
    const char* name = zelsetting::ReadingModeName(value);
    if (!name) {
        log.Error(1, "Bad Reading Mode %lu", value);
        return E_ZELTTS_INVALIDARG;
    }
    log.Info(4, "Set Reading Mode %s", name);
    voice.SetReadingMode(static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

unsigned long GetReadingMode(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetReadingMode();
}

// The five pause words of the option block, selectors 19 to 23.
struct PauseSetting {
    const char* name;
    // The field of structTTSNlpOptionEx that this selector reads and writes.
    uint32_t structTTSNlpOptionEx::*word;
};

// The rows must keep the selectors' order, because PauseOf indexes the array by the offset from
// PAUSEPUNCT; the static_assert below checks only the count.
const PauseSetting kPauses[] = {
    {"Punct", &structTTSNlpOptionEx::dwPausePunct},
    {"Semicolon", &structTTSNlpOptionEx::dwPauseSemicolon},
    {"Comma", &structTTSNlpOptionEx::dwPauseComma},
    {"Bracket", &structTTSNlpOptionEx::dwPauseBracket},
    {"Spell", &structTTSNlpOptionEx::dwPauseSpell},
};

const PauseSetting& PauseOf(ZelTtsParam param)
{
    // This needs param to lie within PAUSEPUNCT..PAUSESPELL, which the table row guarantees. For
    // example, selector 21 gives 21 - 19 = 2, which is Comma.
    return kPauses[param - ZELTTS_PARAM_PAUSEPUNCT];
}

int SetPause(CSpeechFont& voice, ZelTtsParam param, unsigned long value, CLogQVTDyn& log)
{
    const PauseSetting& pause = PauseOf(param);
    log.Info(4, "Set Pause %s", pause.name);
    if (!zelsetting::kPause.Contains(value)) {
        log.Error(1, "Pause %s Out of Range %lu", pause.name, value);
        return E_ZELTTS_INVALIDARG;
    }
    voice.SetOption(pause.word, static_cast<uint32_t>(value));
    return E_ZELTTS_NOERROR;
}

unsigned long GetPause(CSpeechFont& voice, ZelTtsParam param)
{
    // Postfix member access binds tighter than .*, so PauseOf(param).word is found first and is
    // then applied to the options.
    return voice.GetOptions().*PauseOf(param).word;
}

int SetEqualizer(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    log.Info(4, "Set Equalizer %lu", value);
    // Any nonzero value turns the filter on, so a 5 reads back as 1.
    voice.SetUseFilter(value != 0);
    return E_ZELTTS_NOERROR;
}

unsigned long GetEqualizer(CSpeechFont& voice, ZelTtsParam)
{
    return voice.GetUseFilter() ? 1 : 0;
}

// Band 0..3 of selectors 25 to 28; the values run 0..200, 100 flat.
long BandOf(ZelTtsParam param)
{
    return static_cast<long>(param - ZELTTS_PARAM_FILTERVALUE1);
}

constexpr long kFlatFilterValue = 100;

int SetFilterValue(CSpeechFont& voice, ZelTtsParam param, unsigned long value, CLogQVTDyn& log)
{
    const long band = BandOf(param);
    // The messages number the bands from 1, so band 0 is logged as FILTERVALUE1.
    log.Info(4, "Set Equalizer FILTERVALUE%ld %lu", band + 1, value);
    if (!zelsetting::kFilterValue.Contains(value)) {
        log.Error(1, "Equalizer FILTERVALUE%ld Out of Range %lu", band + 1, value);
        return E_ZELTTS_INVALIDARG;
    }
    // The API value is stored as an offset from flat; for example, 150 is stored as +50, and
    // GetFilterValue adds the 100 back, so it reads as 150.
    voice.SetFilterValue(band, static_cast<long>(value) - kFlatFilterValue);
    return E_ZELTTS_NOERROR;
}

unsigned long GetFilterValue(CSpeechFont& voice, ZelTtsParam param)
{
    return static_cast<unsigned long>(voice.GetFilterValue(BandOf(param)) + kFlatFilterValue);
}

int SetVocalTract(CSpeechFont& voice, ZelTtsParam, unsigned long value, CLogQVTDyn& log)
{
    log.Info(4, "Set Vocal Tract");
    // The value is masked rather than range-checked: bits outside kVocalTract.max are dropped and
    // no value is refused.
    voice.SetVocalTractRatio(static_cast<short>(value & zelsetting::kVocalTract.max));
    return E_ZELTTS_NOERROR;
}

unsigned long GetVocalTract(CSpeechFont& voice, ZelTtsParam)
{
    return static_cast<unsigned long>(voice.GetVocalTractRatio());
}

// Each row serves the inclusive range first..last. The multi-selector rows hand param on, so their
// functions can pick the word or band, and a one-selector range has first equal to last.
const VoiceSetting kVoiceSettings[] = {
    {ZELTTS_PARAM_SAMPLINGRATE, ZELTTS_PARAM_SAMPLINGRATE, RefuseSamplingRate, GetSamplingRate},
    {ZELTTS_PARAM_PITCH, ZELTTS_PARAM_PITCH, SetPitch, GetPitch},
    {ZELTTS_PARAM_SPEED, ZELTTS_PARAM_SPEED, SetSpeed, GetSpeed},
    {ZELTTS_PARAM_VOLUME, ZELTTS_PARAM_VOLUME, SetVolume, GetVolume},
    {ZELTTS_PARAM_PITCHMAX, ZELTTS_PARAM_PITCHMIN, SetPitchLimit, GetPitchLimit},
    {ZELTTS_PARAM_VOLUMERATIO, ZELTTS_PARAM_VOLUMERATIO, SetVolumeRatio, GetVolumeRatio},
    {ZELTTS_PARAM_LEADINGSILENCE, ZELTTS_PARAM_LEADINGSILENCE, SetSilence, GetSilence},
    {ZELTTS_PARAM_TRAILINGSILENCE, ZELTTS_PARAM_TRAILINGSILENCE, SetSilence, GetSilence},
    {ZELTTS_PARAM_READINGMODE, ZELTTS_PARAM_READINGMODE, SetReadingMode, GetReadingMode},
    {ZELTTS_PARAM_PAUSEPUNCT, ZELTTS_PARAM_PAUSESPELL, SetPause, GetPause},
    {ZELTTS_PARAM_EQUALIZER, ZELTTS_PARAM_EQUALIZER, SetEqualizer, GetEqualizer},
    {ZELTTS_PARAM_FILTERVALUE1, ZELTTS_PARAM_FILTERVALUE4, SetFilterValue, GetFilterValue},
    {ZELTTS_PARAM_VOCALTRACT, ZELTTS_PARAM_VOCALTRACT, SetVocalTract, GetVocalTract},
};

// A pause selector without a row in kPauses would index past the array in PauseOf.
static_assert(sizeof kPauses / sizeof kPauses[0] == ZELTTS_PARAM_PAUSESPELL - ZELTTS_PARAM_PAUSEPUNCT + 1,
              "a pause word for each pause selector");

} // namespace

const VoiceSetting* VoiceSettingOf(ZelTtsParam param)
{
    // A linear scan that returns the first row whose range holds param; selectors that fall in no
    // range get null.
    for (const VoiceSetting& setting : kVoiceSettings) {
        if (param >= setting.first && param <= setting.last)
            return &setting;
    }
    return nullptr;
}

