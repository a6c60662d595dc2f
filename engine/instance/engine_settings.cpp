// The instance's settings, equalizer presets and callback registration.
// Settings act on the engine's own members and on the main voice; other
// voices the instance loaded keep their values.

#include <cstdio>

#include "instance/engine.h"
#include "voice/nlp_abstract.h"
#include "voice/setting_ranges.h"
#include "voice/speech_font.h"
#include "dsp/vocal_tract.h"
#include "logging/zelfunctionlog.h"

namespace {

// The five pause words of the option block, selectors 19 to 23.
struct PauseSetting {
    const char* name;
    uint32_t structTTSNlpOptionEx::*word;
};

const PauseSetting kPauses[] = {
    {"Punct", &structTTSNlpOptionEx::dwPausePunct},
    {"Semicolon", &structTTSNlpOptionEx::dwPauseSemicolon},
    {"Comma", &structTTSNlpOptionEx::dwPauseComma},
    {"Bracket", &structTTSNlpOptionEx::dwPauseBracket},
    {"Spell", &structTTSNlpOptionEx::dwPauseSpell},
};

static_assert(CEqualizer::MAX_PRESET_NAME == ZELTTS_MAX_PRESET_NAME - 1,
              "the equalizer knows the presets whose names ZelTTS_GetFilterPreset can hand out");

// A preset name (gain lists hold ';', names never do) that does not fit
// the room ZelTTS_GetFilterPreset may fill; blanks do not count, as the
// equalizer skips them.
bool IsLongPresetName(const char* preset)
{
    CZelString name(preset);
    name.Remove(' ');
    return name.Find(';') < 0 && name.GetLength() > CEqualizer::MAX_PRESET_NAME;
}

const PauseSetting* PauseOf(ZelTtsParam param)
{
    if (param < ZELTTS_PARAM_PAUSEPUNCT || param > ZELTTS_PARAM_PAUSESPELL)
        return nullptr;
    return &kPauses[param - ZELTTS_PARAM_PAUSEPUNCT];
}

// Band 0..3 of selectors 25 to 28, else -1.
long BandOf(ZelTtsParam param)
{
    if (param < ZELTTS_PARAM_FILTERVALUE1 || param > ZELTTS_PARAM_FILTERVALUE4)
        return -1;
    return static_cast<long>(param - ZELTTS_PARAM_FILTERVALUE1);
}

const char* CodecName(unsigned long type)
{
    switch (type) {
    case ZELTTS_CODEC_PCM8:
        return "Codec PCM8";
    case ZELTTS_CODEC_PCM16:
        return "Codec PCM";
    case ZELTTS_CODEC_ALAW:
        return "Codec ALAW";
    case ZELTTS_CODEC_MULAW:
        return "Codec MULAW";
    case ZELTTS_CODEC_ADPCM:
        return "Codec ADPCM";
    default:
        return nullptr;
    }
}

bool IsValidParam(ZelTtsParam param)
{
    return (param >= ZELTTS_PARAM_SAMPLINGRATE && param <= ZELTTS_PARAM_VOLUME) ||
           (param >= ZELTTS_PARAM_PITCHMAX && param <= ZELTTS_PARAM_LEADINGSILENCE) ||
           (param >= ZELTTS_PARAM_TRAILINGSILENCE && param <= ZELTTS_PARAM_VOCALTRACT);
}

// Whether a selector works on the main voice (all but the engine's own).
bool NeedsVoice(ZelTtsParam param)
{
    return param != ZELTTS_PARAM_CODEC && param != ZELTTS_PARAM_CBINSTANCE &&
           param != ZELTTS_PARAM_WAVEOUTDEVICE && param != ZELTTS_PARAM_MSGMASK;
}

// Changes what the application's callback is called with; returns once no
// call with the old values runs (at once on an event thread). Never called
// with the settings' own lock held, since the running callback may want it.
template <typename Change>
void UnderGate(CCallbackGate& gate, Change change)
{
    CZelLockGuard held(gate.Lock());
    change();
    gate.Drain(held);
}

// The option block as the voice's language module reports it now.
structTTSNlpOptionEx ModuleOptions(CSpeechFont& voice)
{
    structTTSNlpOptionEx options;
    {
        auto hold = voice.LockSettings();
        options = voice.m_options;
    }
    if (CNlpAbstract* nlp = voice.GetNlp())
        nlp->GetOption(options);
    return options;
}

} // namespace

int CEngine::SetSettings(ZelTtsParam param, unsigned long value)
{
    CFunctionLog scope(m_lpLog, 2, "SetSettings");
    CZelLockGuard serial(m_settingsCallLock);
    if (!IsValidParam(param)) {
        m_lpLog->Error(1, "SetSettings : Bad Settings %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    CSpeechFont* voice = GetMainVoice();
    if (!voice && NeedsVoice(param)) {
        m_lpLog->Error(1, "SetSettings : No Voice for %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }

    if (const PauseSetting* pause = PauseOf(param)) {
        m_lpLog->Info(4, "Set Pause %s", pause->name);
        if (!zelsetting::kPause.Contains(value)) {
            m_lpLog->Error(1, "Pause %s Out of Range %lu", pause->name, value);
            return E_ZELTTS_INVALIDARG;
        }
        {
            auto hold = voice->LockSettings();
            voice->m_options.*pause->word = static_cast<uint32_t>(value);
        }
        voice->SetOption();
        return E_ZELTTS_NOERROR;
    }
    long band = BandOf(param);
    if (band >= 0) {
        m_lpLog->Info(4, "Set Equalizer FILTERVALUE%ld %lu", band + 1, value);
        if (!zelsetting::kFilterValue.Contains(value)) {
            m_lpLog->Error(1, "Equalizer FILTERVALUE%ld Out of Range %lu", band + 1, value);
            return E_ZELTTS_INVALIDARG;
        }
        auto hold = voice->LockSettings();
        voice->m_equalizer.SetFilterValue(band, static_cast<long>(value) - 100);
        return E_ZELTTS_NOERROR;
    }

    switch (param) {
    case ZELTTS_PARAM_SAMPLINGRATE:
        m_lpLog->Info(2, "Set SamplingRate");
        return E_ZELTTS_INVALIDARG;

    case ZELTTS_PARAM_PITCH: {
        m_lpLog->Info(4, "Set Pitch %lu", value);
        if (!zelsetting::kPitch.Contains(value)) {
            m_lpLog->Error(1, "Pitch Out of Range : %ld", static_cast<long>(value));
            return E_ZELTTS_INVALIDARG;
        }
        if (voice->IsUnitSelection()) {
            m_lpLog->Info(2, "Set Pitch for QX...");
            return E_ZELTTS_INVALIDARG;
        }
        {
            auto hold = voice->LockSettings();
            structTTSNlpOptionEx& options = voice->m_options;
            options.dwPitch = static_cast<uint32_t>(value);
            options.dwPitchMin = 0;
            options.dwPitchMax = 0;
            options.dwReserved[0] = 0;
            options.dwReserved[1] = 0;
        }
        voice->SetOption();
        // The module may have adjusted the block: keep what it holds.
        structTTSNlpOptionEx options = ModuleOptions(*voice);
        auto hold = voice->LockSettings();
        voice->m_options = options;
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_SPEED:
        m_lpLog->Info(4, "Set Speed %lu", value);
        if (!zelsetting::kSpeed.Contains(value)) {
            m_lpLog->Info(1, "Speed Out of Range : %ld", static_cast<long>(value));
            return E_ZELTTS_INVALIDARG;
        }
        m_dwSpeed = static_cast<uint32_t>(value);
        {
            auto hold = voice->LockSettings();
            voice->m_options.dwSpeed = static_cast<uint32_t>(value);
        }
        if (voice->IsUnitSelection())
            return voice->SetSpeed(value) ? E_ZELTTS_NOERROR : E_ZELTTS_INVALIDARG;
        voice->SetOption();
        return E_ZELTTS_NOERROR;

    case ZELTTS_PARAM_CODEC: {
        m_lpLog->Info(4, "Set Codec %lu", value);
        const char* name = CodecName(value);
        if (!name) {
            m_lpLog->Error(1, "Bad Codec Type : %ld", static_cast<long>(value));
            return E_ZELTTS_INVALIDARG;
        }
        m_lpLog->Info(5, "%s", name);
        const CodecType type = static_cast<CodecType>(value);
        unsigned long ratio = 100;
        if (voice) {
            auto voiceHold = voice->LockSettings();
            ratio = voice->m_dwVolumeRatio;
        }
        CZelLockGuard hold(m_codecLock);
        m_dwCodecType = type;
        if (m_dwCodecHolds != 0) {
            m_lpLog->Info(4, "Codec in use: the new one follows its output");
            return E_ZELTTS_NOERROR;
        }
        return MatchCodecLocked(ratio);
    }

    case ZELTTS_PARAM_VOLUME: {
        // The sound card takes it when it is made: it plays at its own
        // level meanwhile.
        m_lpLog->Info(4, "Set Volume %lu", value);
        auto hold = voice->LockSettings();
        voice->m_dwVolume = static_cast<uint32_t>(value);
        voice->m_bVolumeSet = true;
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_PITCHMAX:
    case ZELTTS_PARAM_PITCHMIN: {
        const bool max = param == ZELTTS_PARAM_PITCHMAX;
        m_lpLog->Info(4, max ? "Set Max Pitch %lu" : "Set Min Pitch %lu", value);
        if (voice->IsUnitSelection()) {
            m_lpLog->Error(2, max ? "Set Max Pitch for QX..." : "Set Min Pitch for QX...");
            return E_ZELTTS_INVALIDARG;
        }
        {
            auto hold = voice->LockSettings();
            (max ? voice->m_options.dwPitchMax : voice->m_options.dwPitchMin) = static_cast<uint32_t>(value);
        }
        voice->SetOption();
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_VOLUMERATIO: {
        m_lpLog->Info(4, "Set Volume Ratio %lu", value);
        if (!zelsetting::kVolumeRatio.Contains(value)) {
            m_lpLog->Error(1, "Out of Range for Volume Ratio %lu", value);
            return E_ZELTTS_INVALIDARG;
        }
        {
            auto hold = voice->LockSettings();
            voice->m_dwVolumeRatio = static_cast<uint32_t>(value);
        }
        CZelLockGuard hold(m_codecLock);
        if (m_lpCodec)
            m_lpCodec->SetVolume(value);
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_CBINSTANCE:
        m_lpLog->Info(4, "Set Cb Instance %lu", value);
        serial.Unlock();
        UnderGate(m_callbackGate, [&] { m_dwCbInstance = value; });
        return E_ZELTTS_NOERROR;

    case ZELTTS_PARAM_LEADINGSILENCE:
    case ZELTTS_PARAM_TRAILINGSILENCE: {
        const char* which = param == ZELTTS_PARAM_LEADINGSILENCE ? "Leading" : "Trailing";
        m_lpLog->Info(4, "Set %s Silence %lu", which, value);
        if (!zelsetting::kSilence.Contains(value)) {
            m_lpLog->Error(1, "Out of Range for %s Silence %lu", which, value);
            return E_ZELTTS_INVALIDARG;
        }
        auto hold = voice->LockSettings();
        (param == ZELTTS_PARAM_LEADINGSILENCE ? voice->m_dwLeadingSilence : voice->m_dwTrailingSilence) =
            static_cast<uint32_t>(value);
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_WAVEOUTDEVICE: {
        // Requests read it under the mutex; its holder may wait for the
        // engine thread, never with the settings' lock.
        m_lpLog->Info(4, "Set WaveOut Device %lu", value);
        serial.Unlock();
        CZelMutexLock lock(m_mutex);
        m_dwDevice = static_cast<uint32_t>(value);
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_MSGMASK:
        m_lpLog->Info(4, "Set Message Mask %lu", value);
        serial.Unlock();
        UnderGate(m_callbackGate, [&] { m_dwMsgMask = static_cast<uint32_t>(value); });
        return E_ZELTTS_NOERROR;

    case ZELTTS_PARAM_READINGMODE: {
        const char* name = zelsetting::ReadingModeName(value);
        if (!name) {
            m_lpLog->Error(1, "Bad Reading Mode %lu", value);
            return E_ZELTTS_INVALIDARG;
        }
        m_lpLog->Info(4, "Set Reading Mode %s", name);
        auto hold = voice->LockSettings();
        voice->m_dwReadingMode = static_cast<uint32_t>(value);
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_EQUALIZER: {
        m_lpLog->Info(4, "Set Equalizer %lu", value);
        auto hold = voice->LockSettings();
        voice->m_equalizer.SetUseFilter(value != 0);
        return E_ZELTTS_NOERROR;
    }

    case ZELTTS_PARAM_VOCALTRACT: {
        m_lpLog->Info(4, "Set Vocal Tract");
        auto hold = voice->LockSettings();
        if (CVocalTract* transform = voice->GetVocalTract())
            transform->SetRatio(static_cast<short>(value & zelsetting::kVocalTract.max));
        return E_ZELTTS_NOERROR;
    }

    default:
        m_lpLog->Error(1, "SetSettings : Bad Settings %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
}

int CEngine::GetSettings(ZelTtsParam param, unsigned long* value)
{
    m_lpLog->Print(2, "Get Settings %d ", static_cast<int>(param));
    if (!value)
        return E_ZELTTS_INVALIDARG;
    if (!IsValidParam(param)) {
        m_lpLog->Error(1, "GetSettings : Bad Settings %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    switch (param) {
    case ZELTTS_PARAM_CODEC: {
        CZelLockGuard hold(m_codecLock);
        *value = static_cast<unsigned long>(m_dwCodecType);
        return E_ZELTTS_NOERROR;
    }
    case ZELTTS_PARAM_CBINSTANCE:
        *value = m_dwCbInstance;
        return E_ZELTTS_NOERROR;
    case ZELTTS_PARAM_WAVEOUTDEVICE: {
        CZelMutexLock lock(m_mutex);
        *value = m_dwDevice;
        return E_ZELTTS_NOERROR;
    }
    case ZELTTS_PARAM_MSGMASK:
        *value = m_dwMsgMask;
        return E_ZELTTS_NOERROR;
    default:
        break;
    }

    CSpeechFont* voice = GetMainVoice();
    if (!voice) {
        m_lpLog->Error(1, "GetSettings : No Voice for %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    if (param == ZELTTS_PARAM_PITCHMAX || param == ZELTTS_PARAM_PITCHMIN) {
        structTTSNlpOptionEx options = ModuleOptions(*voice);
        *value = param == ZELTTS_PARAM_PITCHMAX ? options.dwPitchMax : options.dwPitchMin;
        return E_ZELTTS_NOERROR;
    }

    auto hold = voice->LockSettings();
    if (const PauseSetting* pause = PauseOf(param)) {
        *value = voice->m_options.*pause->word;
        return E_ZELTTS_NOERROR;
    }
    long band = BandOf(param);
    if (band >= 0) {
        *value = static_cast<unsigned long>(voice->m_equalizer.GetFilterValue(band) + 100);
        return E_ZELTTS_NOERROR;
    }
    switch (param) {
    case ZELTTS_PARAM_SAMPLINGRATE:
        *value = voice->m_dwSamplingRate;
        break;
    case ZELTTS_PARAM_PITCH:
        *value = voice->m_options.dwPitch;
        break;
    case ZELTTS_PARAM_SPEED:
        *value = voice->m_options.dwSpeed;
        break;
    case ZELTTS_PARAM_VOLUME:
        *value = voice->m_dwVolume;
        break;
    case ZELTTS_PARAM_VOLUMERATIO:
        *value = voice->m_dwVolumeRatio;
        break;
    case ZELTTS_PARAM_LEADINGSILENCE:
        *value = voice->m_dwLeadingSilence;
        break;
    case ZELTTS_PARAM_TRAILINGSILENCE:
        *value = voice->m_dwTrailingSilence;
        break;
    case ZELTTS_PARAM_READINGMODE:
        *value = voice->m_dwReadingMode;
        break;
    case ZELTTS_PARAM_EQUALIZER:
        *value = voice->m_equalizer.GetUseFilter() ? 1 : 0;
        break;
    case ZELTTS_PARAM_VOCALTRACT: {
        CVocalTract* transform = voice->GetVocalTract();
        *value = transform ? static_cast<unsigned long>(transform->GetRatio()) : 100;
        break;
    }
    default:
        return E_ZELTTS_INVALIDARG;
    }
    return E_ZELTTS_NOERROR;
}

int CEngine::SetFilter(bool enable, const char* preset)
{
    CFunctionLog scope(m_lpLog, 2, "SetFilter");
    if (!preset || !*preset) {
        m_lpLog->Error(1, "No Filter Preset");
        return E_ZELTTS_INVALIDARG;
    }
    if (IsLongPresetName(preset)) {
        m_lpLog->Error(1, "Filter Preset %s: a name longer than %d characters is unknown", preset,
                       ZELTTS_MAX_PRESET_NAME - 1);
        return E_ZELTTS_INVALIDARG;
    }
    CZelString setting;
    setting.Format("%d;%s", enable ? 1 : 0, preset);
    CZelLockGuard serial(m_settingsCallLock);
    CSpeechFont* voice = GetMainVoice();
    bool accepted = false;
    if (voice) {
        auto hold = voice->LockSettings();
        CEqualizer& equalizer = voice->m_equalizer;
        // Switched off, Init answers 0 even for gains it took: those
        // leave the setting remembered.
        accepted = equalizer.Init(setting) == 1 || (!enable && equalizer.GetSetting().Compare(setting) == 0);
    }
    if (accepted)
        return E_ZELTTS_NOERROR;
    m_lpLog->Error(1, "Bad Filter Preset %s", setting.c_str());
    return E_ZELTTS_INVALIDARG;
}

void CEngine::FilterOff()
{
    CZelLockGuard serial(m_settingsCallLock);
    if (CSpeechFont* voice = GetMainVoice()) {
        auto hold = voice->LockSettings();
        voice->m_equalizer.SetUseFilter(false);
    }
}

int CEngine::GetFilter(bool& on, CZelString& preset)
{
    CFunctionLog scope(m_lpLog, 2, "GetFilter");
    on = false;
    preset.Empty();
    if (CSpeechFont* voice = GetMainVoice()) {
        auto hold = voice->LockSettings();
        CEqualizer& equalizer = voice->m_equalizer;
        on = equalizer.GetUseFilter();
        // Never a name too long for the caller's room: the equalizer does
        // not know such presets, and four gains always fit.
        equalizer.GetFilterPreset(preset);
    }
    return E_ZELTTS_NOERROR;
}

int CEngine::SetCallback(void* callback, unsigned long type)
{
    CFunctionLog scope(m_lpLog, 2, "SetCallback");
    if (type > ZELTTS_CB_FUNCTION) {
        m_lpLog->Error(1, "Bad CallbackType %d", static_cast<int>(type));
        return E_ZELTTS_INVALIDARG;
    }
    if (type != ZELTTS_CB_NONE && !callback) {
        m_lpLog->Error(1, "NULL Callback Pointer");
        return E_ZELTTS_INVALIDARG;
    }
    UnderGate(m_callbackGate, [&] {
        m_lpCallback = type == ZELTTS_CB_NONE ? nullptr : callback;
        m_dwCallbackType = static_cast<uint32_t>(type);
    });
    return E_ZELTTS_NOERROR;
}

int CEngine::GetCallback(void** callback, unsigned long* type)
{
    CFunctionLog scope(m_lpLog, 2, "GetCallback");
    if (!callback || !type) {
        m_lpLog->Error(1, "Bad Pointers %lX %lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(callback)),
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(type)));
        return E_ZELTTS_INVALIDARG;
    }
    CZelLockGuard held(m_callbackGate.Lock());
    *type = m_dwCallbackType;
    *callback = m_lpCallback;
    return E_ZELTTS_NOERROR;
}

// ---- The codec's holders

int CEngine::MatchCodecLocked(unsigned long ratio)
{
    if (m_lpCodec && m_lpCodec->GetType() == m_dwCodecType)
        return E_ZELTTS_NOERROR;
    // An odd ADPCM sample of the old encoding has no byte to go to.
    if (m_lpCodec && m_lpCodec->Finish() > 0)
        m_lpLog->Info(2, "Codec change: the sample the old codec held is dropped");
    delete m_lpCodec;
    m_lpCodec = CreateCodec(m_dwCodecType);
    int rc = E_ZELTTS_NOERROR;
    if (!m_lpCodec) {
        m_lpLog->Error(1, "Cannot create codec");
        m_dwCodecType = CodecType::CoderPCM;
        m_lpCodec = CreateCodec(CodecType::CoderPCM);
        rc = E_ZELTTS_INVALIDARG;
    }
    if (m_lpCodec)
        m_lpCodec->SetVolume(ratio);
    return rc;
}

void CEngine::UsePcmCodecLocked(unsigned long ratio)
{
    m_dwCodecType = CodecType::CoderPCM;
    if (m_lpCodec && m_lpCodec->GetType() == CodecType::CoderPCM)
        return;
    delete m_lpCodec;
    m_lpCodec = CreateCodec(CodecType::CoderPCM);
    if (m_lpCodec)
        m_lpCodec->SetVolume(ratio);
}

unsigned long CEngine::MainVolumeRatio()
{
    CSpeechFont* voice = GetMainVoice();
    if (!voice)
        return 100;
    auto hold = voice->LockSettings();
    return voice->m_dwVolumeRatio;
}

CodecType CEngine::HoldCodec()
{
    CZelLockGuard hold(m_codecLock);
    ++m_dwCodecHolds;
    return m_lpCodec ? m_lpCodec->GetType() : m_dwCodecType;
}

void CEngine::ReleaseCodec()
{
    const unsigned long ratio = MainVolumeRatio();
    CZelLockGuard hold(m_codecLock);
    if (m_dwCodecHolds > 0)
        --m_dwCodecHolds;
    try {
        if (m_dwCodecHolds == 0)
            MatchCodecLocked(ratio);
    } catch (...) {
        // Out of memory: the codec in use stays.
        m_lpLog->Exception(1, "ReleaseCodec");
    }
}
