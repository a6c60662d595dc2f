// A voice's settings: its defaults from the configuration, read at Load,
// and the values the instance's settings read and change, each under
// m_settingsLock.

#include "voice/speech_font.h"

#include "voice/nlp_abstract.h"
#include "voice/setting_ranges.h"
#include "catalogue/config_number.h"
#include "catalogue/speech_font_info.h"
#include "dsp/vocal_tract.h"

namespace {

// The code PassOptions and SetOption answer when there is no language binding yet.
constexpr int kFailure = -7;
// The transform's ratio while there is no transform.
constexpr short kNormalRatio = 100;

// The rate of a record's "SAMPLING_RATE" code; 0 for an unknown code.
uint32_t RateOfCode(uint32_t code)
{
    // Maps a record's short code to Hz, e.g. 22 gives 22050 and 44 gives 44100; any code not
    // listed gives 0, which ReadSamplingRate stores as the rate.
    switch (code) {
    case 6: return 6000;
    case 8: return 8000;
    case 11: return 11025;
    case 16: return 16000;
    case 22: return 22050;
    case 32: return 32000;
    case 44: return 44100;
    default: return 0;
    }
}

} // namespace

// ---- Defaults

bool CSpeechFont::ReadSetting(const char* name, const ZelSettingRange& range, uint32_t& value)
{
    // Turns a range into the predicate form, so both overloads share one parse and one log
    // message; 0xFFFFFFFF passes only where the range's none flag is set, as for kSilence.
    return ReadSetting(name, value, [&range](unsigned long number) { return range.Contains(number); });
}

template <typename Accepts>
bool CSpeechFont::ReadSetting(const char* name, uint32_t& value, Accepts accepts)
{
    CZelString text;
    // A setting the voice's global key does not hold returns false without a log, leaving value as
    // it was.
    if (!m_lpInfo->ReadData(name, text, KEYTYPE_GLOBAL))
        return false;
    int64_t number = 0;
    // The text must be a whole number within 0..0xFFFFFFFF before the predicate sees it, so a
    // negative or oversized number never wraps: "-1" is refused here rather than becoming
    // 0xFFFFFFFF.
    if (zelConfigWhole(text, number) && number >= 0 && number <= INT64_C(0xFFFFFFFF) &&
        accepts(static_cast<unsigned long>(number))) {
        value = static_cast<uint32_t>(number);
        return true;
    }
    // A setting the interface would refuse: the voice keeps its default.
    m_lpLog->Error(1, "Init:Value %s=\"%s\" of %s out of range, default kept", name, text.c_str(),
                   m_lpInfo->m_strFontName.c_str());
    return false;
}

// Each value first gets its built-in default, which ReadSetting replaces only with a valid
// configured value; the caller holds m_settingsLock. PitchMax and PitchMin get no default here and
// stay at the zero LoadDefaultSettings left.
void CSpeechFont::ReadOptions()
{
    using namespace zelsetting;
    m_options.dwPitch = 110;
    ReadSetting("Pitch", kPitch, m_options.dwPitch);
    ReadSetting("PitchMax", kPitchLimit, m_options.dwPitchMax);
    ReadSetting("PitchMin", kPitchLimit, m_options.dwPitchMin);
    // The speed always lands in the option block; a unit-selection voice also queues it through
    // SetSpeed's atomics for the next Write, whose false answer (no TTSSYN_setSpeedRatio) is not
    // checked.
    m_options.dwSpeed = 100;
    // Only a unit-selection plug-in changes speed itself.
    if (ReadSetting("Speed", kSpeed, m_options.dwSpeed) && IsUnitSelection())
        SetSpeed(m_options.dwSpeed);
    ReadSamplingRate();
    m_dwLeadingSilence = 50;
    // Leading silence becomes 50 ms once read here, while trailing silence keeps 0xFFFFFFFF, none
    // given, unless configured.
    ReadSetting("LeadingSilence", kSilence, m_dwLeadingSilence);
    ReadSetting("TrailingSilence", kSilence, m_dwTrailingSilence);

    struct Pause {
        const char* name;
        uint32_t structTTSNlpOptionEx::*word;
        uint32_t absent;
    };
    // Each pause word gets its absent value (3 for punctuation, 0 for the others), then the
    // configured one within 0..5.
    static const Pause kPauses[] = {
        {"PAUSEPUNCT", &structTTSNlpOptionEx::dwPausePunct, 3},
        {"PAUSESEMICOLON", &structTTSNlpOptionEx::dwPauseSemicolon, 0},
        {"PAUSECOMMA", &structTTSNlpOptionEx::dwPauseComma, 0},
        {"PAUSEBRACKET", &structTTSNlpOptionEx::dwPauseBracket, 0},
        {"PAUSESPELL", &structTTSNlpOptionEx::dwPauseSpell, 0},
    };
    for (const Pause& pause : kPauses) {
        m_options.*pause.word = pause.absent;
        ReadSetting(pause.name, kPause, m_options.*pause.word);
    }

    m_dwReadingMode = ZELTTS_READ_TEXT;
    // A reading mode is taken only when ReadingModeName names it; any other value leaves
    // ZELTTS_READ_TEXT.
    ReadSetting("ReadingMode", m_dwReadingMode, [](unsigned long mode) { return ReadingModeName(mode) != nullptr; });
    m_dwVolumeRatio = 100;
    ReadSetting("VOLUMERATIO", kVolumeRatio, m_dwVolumeRatio);
}

void CSpeechFont::ReadSamplingRate()
{
    unsigned long rate = 0;
    // A "Freq" value in Hz wins over the record's code; with neither usable the rate stays 0.
    if (m_lpInfo->ReadData("Freq", rate, KEYTYPE_GLOBAL))
        m_dwSamplingRate = static_cast<uint32_t>(rate);
    else
        m_dwSamplingRate = RateOfCode(m_info.dwSamplingRate);
}

bool CSpeechFont::LoadDefaultSettings()
{
    // Without a catalogue record nothing is reset or read and Load fails.
    if (!m_lpInfo)
        return false;
    {
        // Every value is reset before reading, so nothing from an earlier call survives a setting
        // that is no longer configured.
        CZelLockGuard hold(m_settingsLock);
        m_dwTrailingSilence = 0xFFFFFFFFu;
        m_dwLeadingSilence = 0xFFFFFFFFu;
        m_dwVolume = 100;
        m_dwVolumeRatio = 100;
        m_bVolumeSet = false;
        m_dwSamplingRate = 0;
        m_options = structTTSNlpOptionEx();
        // Set after the block is zeroed, so the language module is told the block's size.
        m_options.dwSize = sizeof(structTTSNlpOptionEx);
        m_dwReadingMode = 0;
        ReadOptions();

        CZelString equalizer;
        m_lpInfo->ReadData("Equalizer", equalizer, KEYTYPE_GLOBAL);
        m_equalizer.Init(equalizer);

        uint32_t ratio = 100;
        // The ratio defaults to 100 and the transform is set up only once Load has made it; the
        // rate is narrowed to unsigned short, which 44100 still fits.
        ReadSetting("VocalTract", zelsetting::kVocalTract, ratio);
        if (m_lpVocalTract)
            m_lpVocalTract->Init(static_cast<unsigned short>(m_dwSamplingRate), static_cast<short>(ratio));
    }
    // SetOption takes m_settingsLock itself, so it runs after the guarded block above has let go
    // of it.
    if (SetOption() != 0) {
        m_lpLog->Error(1, "Init:Setting Options in NLP");
        return false;
    }
    return true;
}

// ---- The option block

structTTSNlpOptionEx CSpeechFont::GetOptions() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_options;
}

int CSpeechFont::SetOption()
{
    CZelLockGuard hold(m_settingsLock);
    return PassOptions();
}

int CSpeechFont::SetOption(uint32_t structTTSNlpOptionEx::*word, uint32_t value)
{
    CZelLockGuard hold(m_settingsLock);
    // Any word of the block can be set through its member pointer, e.g.
    // &structTTSNlpOptionEx::dwPauseComma.
    m_options.*word = value;
    return PassOptions();
}

void CSpeechFont::SetPitch(uint32_t pitch)
{
    CZelLockGuard hold(m_settingsLock);
    m_options.dwPitch = pitch;
    m_options.dwPitchMin = 0;
    m_options.dwPitchMax = 0;
    m_options.dwReserved[0] = 0;
    m_options.dwReserved[1] = 0;
    // PassOptions's code is dropped: the read-back runs whether or not the module took the block.
    PassOptions();
    // The module may have adjusted the block: keep what it holds.
    m_options = ReadModuleOptions();
}

structTTSNlpOptionEx CSpeechFont::GetModuleOptions()
{
    CZelLockGuard hold(m_settingsLock);
    return ReadModuleOptions();
}

structTTSNlpOptionEx CSpeechFont::TakeModuleOptions()
{
    CZelLockGuard hold(m_settingsLock);
    m_options = ReadModuleOptions();
    return m_options;
}

bool CSpeechFont::UseSpeed(uint32_t speed)
{
    CZelLockGuard hold(m_settingsLock);
    // A unit-selection voice keeps the speed in the block but does not pass it to the language
    // module; any other voice always answers true, whatever PassOptions returns.
    m_options.dwSpeed = speed;
    if (IsUnitSelection())
        return SetSpeed(speed);
    PassOptions();
    return true;
}

int CSpeechFont::PassOptions()
{
    if (!m_lpNlp)
        return kFailure;
    // The binding gets a copy, so m_options changes only by assignment, as from ReadModuleOptions.
    structTTSNlpOptionEx options = m_options;
    return m_lpNlp->SetOption(options);
}

structTTSNlpOptionEx CSpeechFont::ReadModuleOptions()
{
    // Starting from m_options keeps the voice's values in words the module leaves alone; without a
    // binding m_options comes back unchanged.
    structTTSNlpOptionEx options = m_options;
    if (m_lpNlp)
        m_lpNlp->GetOption(options);
    return options;
}

// ---- Plain values

uint32_t CSpeechFont::GetSamplingRate() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_dwSamplingRate;
}

uint32_t CSpeechFont::GetLeadingSilence() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_dwLeadingSilence;
}

void CSpeechFont::SetLeadingSilence(uint32_t ms)
{
    CZelLockGuard hold(m_settingsLock);
    // The setters store values unchecked; the ranges in setting_ranges.h are applied by the
    // interface and the defaults.
    m_dwLeadingSilence = ms;
}

uint32_t CSpeechFont::GetTrailingSilence() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_dwTrailingSilence;
}

void CSpeechFont::SetTrailingSilence(uint32_t ms)
{
    CZelLockGuard hold(m_settingsLock);
    m_dwTrailingSilence = ms;
}

uint32_t CSpeechFont::GetVolume() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_dwVolume;
}

void CSpeechFont::SetVolume(uint32_t percent)
{
    CZelLockGuard hold(m_settingsLock);
    m_dwVolume = percent;
    // Marks the volume as the application's; only LoadDefaultSettings clears the mark.
    m_bVolumeSet = true;
}

bool CSpeechFont::IsVolumeSet() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_bVolumeSet;
}

uint32_t CSpeechFont::GetVolumeRatio() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_dwVolumeRatio;
}

void CSpeechFont::SetVolumeRatio(uint32_t percent)
{
    CZelLockGuard hold(m_settingsLock);
    m_dwVolumeRatio = percent;
}

uint32_t CSpeechFont::GetReadingMode() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_dwReadingMode;
}

void CSpeechFont::SetReadingMode(uint32_t mode)
{
    CZelLockGuard hold(m_settingsLock);
    m_dwReadingMode = mode;
}

// ---- Equalizer and transform

bool CSpeechFont::GetUseFilter() const
{
    CZelLockGuard hold(m_settingsLock);
    return m_equalizer.GetUseFilter();
}

void CSpeechFont::SetUseFilter(bool on)
{
    CZelLockGuard hold(m_settingsLock);
    m_equalizer.SetUseFilter(on);
}

long CSpeechFont::GetFilterValue(long band) const
{
    CZelLockGuard hold(m_settingsLock);
    return m_equalizer.GetFilterValue(band);
}

void CSpeechFont::SetFilterValue(long band, long gain)
{
    CZelLockGuard hold(m_settingsLock);
    m_equalizer.SetFilterValue(band, gain);
}

void CSpeechFont::GetFilterPreset(CZelString& preset)
{
    CZelLockGuard hold(m_settingsLock);
    m_equalizer.GetFilterPreset(preset);
}

bool CSpeechFont::ApplyFilter(const CZelString& setting, bool on)
{
    CZelLockGuard hold(m_settingsLock);
    // Switched off, Init answers 0 even for gains it took: those leave the
    // setting remembered.
    return m_equalizer.Init(setting) == 1 || (!on && m_equalizer.GetSetting().Compare(setting) == 0);
}

short CSpeechFont::GetVocalTractRatio() const
{
    CZelLockGuard hold(m_settingsLock);
    // 100 until Load has made the transform.
    return m_lpVocalTract ? m_lpVocalTract->GetRatio() : kNormalRatio;
}

void CSpeechFont::SetVocalTractRatio(short ratio)
{
    CZelLockGuard hold(m_settingsLock);
    // Before Load has made the transform, a ratio given here is dropped, not kept for later.
    if (m_lpVocalTract)
        m_lpVocalTract->SetRatio(ratio);
}
