// The instance's settings, equalizer presets and callback registration.
// Settings act on the engine's own members and on the main voice; other
// voices the instance loaded keep their values.

#include <cstdint>
#include <cstdio>

#include "instance/engine.h"
#include "output/out_sound_library.h"
#include "voice/setting_ranges.h"
#include "voice/speech_font.h"
#include "voice/voice_settings.h"
#include "logging/zelfunctionlog.h"

namespace {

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

} // namespace

int CEngine::SetSettings(ZelTtsParam param, unsigned long value)
{
    CFunctionLog scope(m_lpLog, 2, "SetSettings");
    CZelLockGuard serial(m_settingsCallLock);

    // The instance's own settings.
    switch (param) {
    case ZELTTS_PARAM_CODEC: {
        m_lpLog->Info(4, "Set Codec %lu", value);
        const char* name = CodecName(value);
        if (!name) {
            m_lpLog->Error(1, "Bad Codec Type : %ld", static_cast<long>(value));
            return E_ZELTTS_INVALIDARG;
        }
        m_lpLog->Info(5, "%s", name);
        CZelLockGuard hold(m_codecLock);
        m_dwCodecType = static_cast<CodecType>(value);
        if (m_dwCodecHolds != 0) {
            m_lpLog->Info(4, "Codec in use: the new one follows its output");
            return E_ZELTTS_NOERROR;
        }
        return MatchCodecLocked();
    }
    case ZELTTS_PARAM_CBINSTANCE:
        m_lpLog->Info(4, "Set Cb Instance %lu", value);
        serial.Unlock();
        UnderGate(m_callbackGate, [&] { m_dwCbInstance = value; });
        return E_ZELTTS_NOERROR;
    case ZELTTS_PARAM_WAVEOUTDEVICE: {
        // Requests read it under the mutex; its holder may wait for the
        // engine thread, never with the settings' lock.
        m_lpLog->Info(4, "Set WaveOut Device %lu", value);
        serial.Unlock();
        // Checked before the mutex: the first check scans the devices.
        const uint32_t device = static_cast<uint32_t>(value);
        if (device != value || !CSoundLibrary::IsOutputDevice(device)) {
            m_lpLog->Error(1, "Set WaveOut Device: no output device %lu", value);
            return E_ZELTTS_INVALIDARG;
        }
        CZelMutexLock lock(m_mutex);
        m_dwDevice = device;
        return E_ZELTTS_NOERROR;
    }
    case ZELTTS_PARAM_MSGMASK:
        m_lpLog->Info(4, "Set Message Mask %lu", value);
        serial.Unlock();
        UnderGate(m_callbackGate, [&] { m_dwMsgMask = static_cast<uint32_t>(value); });
        return E_ZELTTS_NOERROR;
    default:
        break;
    }

    // The main voice's.
    const VoiceSetting* setting = VoiceSettingOf(param);
    if (!setting) {
        m_lpLog->Error(1, "SetSettings : Bad Settings %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    CSpeechFont* voice = GetMainVoice();
    if (!voice) {
        m_lpLog->Error(1, "SetSettings : No Voice for %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    const int rc = setting->set(*voice, param, value, *m_lpLog);
    // What the instance keeps of them: the speed of the texts to come (also
    // when the plug-in cannot take it now), and the codec's volume.
    if (param == ZELTTS_PARAM_SPEED && zelsetting::kSpeed.Contains(value))
        m_dwSpeed = static_cast<uint32_t>(value);
    if (param == ZELTTS_PARAM_VOLUMERATIO && rc == E_ZELTTS_NOERROR) {
        CZelLockGuard hold(m_codecLock);
        if (m_lpCodec)
            m_lpCodec->SetVolume(value);
    }
    return rc;
}

int CEngine::GetSettings(ZelTtsParam param, unsigned long* value)
{
    m_lpLog->Print(2, "Get Settings %d ", static_cast<int>(param));
    if (!value)
        return E_ZELTTS_INVALIDARG;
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

    const VoiceSetting* setting = VoiceSettingOf(param);
    if (!setting) {
        m_lpLog->Error(1, "GetSettings : Bad Settings %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    CSpeechFont* voice = GetMainVoice();
    if (!voice) {
        m_lpLog->Error(1, "GetSettings : No Voice for %d", static_cast<int>(param));
        return E_ZELTTS_INVALIDARG;
    }
    *value = setting->get(*voice, param);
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
    if (voice && voice->ApplyFilter(setting, enable))
        return E_ZELTTS_NOERROR;
    m_lpLog->Error(1, "Bad Filter Preset %s", setting.c_str());
    return E_ZELTTS_INVALIDARG;
}

void CEngine::FilterOff()
{
    CZelLockGuard serial(m_settingsCallLock);
    if (CSpeechFont* voice = GetMainVoice())
        voice->SetUseFilter(false);
}

int CEngine::GetFilter(bool& on, CZelString& preset)
{
    CFunctionLog scope(m_lpLog, 2, "GetFilter");
    on = false;
    preset.Empty();
    if (CSpeechFont* voice = GetMainVoice()) {
        on = voice->GetUseFilter();
        // Never a name too long for the caller's room: the equalizer does
        // not know such presets, and four gains always fit.
        voice->GetFilterPreset(preset);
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

int CEngine::MatchCodecLocked()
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
        m_lpCodec->SetVolume(MainVolumeRatio());
    return rc;
}

void CEngine::UsePcmCodecLocked()
{
    m_dwCodecType = CodecType::CoderPCM;
    if (m_lpCodec && m_lpCodec->GetType() == CodecType::CoderPCM)
        return;
    delete m_lpCodec;
    m_lpCodec = CreateCodec(CodecType::CoderPCM);
    if (m_lpCodec)
        m_lpCodec->SetVolume(MainVolumeRatio());
}

unsigned long CEngine::MainVolumeRatio()
{
    CSpeechFont* voice = GetMainVoice();
    return voice ? voice->GetVolumeRatio() : 100;
}

CodecType CEngine::HoldCodec()
{
    CZelLockGuard hold(m_codecLock);
    ++m_dwCodecHolds;
    return m_lpCodec ? m_lpCodec->GetType() : m_dwCodecType;
}

void CEngine::ReleaseCodec()
{
    CZelLockGuard hold(m_codecLock);
    if (m_dwCodecHolds > 0)
        --m_dwCodecHolds;
    try {
        if (m_dwCodecHolds == 0)
            MatchCodecLocked();
    } catch (...) {
        // Out of memory: the codec in use stays.
        m_lpLog->Exception(1, "ReleaseCodec");
    }
}
