#include "dsp/equalizer.h"

#include "config/zelkeyxml.h"
#include "config/zelregistry.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

const long kMinGain = -100;
const long kMaxGain = 100;

// Reads up to max decimal fields separated by ';' and answers how many it
// read, stopping at the first that is not a whole number within the range
// of long. After the last field read only ';' or the end may follow, so
// nothing is ever taken from "40xyz"; fields beyond max are ignored.
int ReadFields(const char* text, long* out, int max)
{
    const char* p = text;
    int n = 0;
    while (n < max) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || (*end != ';' && *end != '\0'))
            break;
        out[n++] = v;
        if (*end == '\0')
            break;
        p = end + 1;
    }
    return n;
}

// The preset name of "e;name": the text after the first ';', up to any
// white space; empty when there is none.
CZelString PresetName(const CZelString& setting)
{
    const int separator = setting.Find(';');
    if (separator < 0)
        return CZelString();
    const char* p = setting.c_str() + separator + 1;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* end = p;
    while (*end && !std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return CZelString(p, static_cast<int>(end - p));
}

// The "Equalizer" key of the engine's configuration; false when it cannot
// be opened (no configuration, no such key).
bool OpenPresets(CZelKeyXml& key)
{
    const char* engine = REGISTRY_GetKey(ZELTTS_KEY_ENGINE);
    if (!engine || !*engine)
        return false;
    return key.SetName(CZelString(engine) + "Equalizer") && key.Open();
}

// Four gains of a preset value; spaces around the numbers are allowed.
bool ReadPresetGains(CZelString value, long gains[CEqualizer::BANDS])
{
    value.Remove(' ');
    return ReadFields(value, gains, CEqualizer::BANDS) == CEqualizer::BANDS;
}

} // namespace

CEqualizer::CEqualizer() : m_bEnabled(false), m_nHistoryPos(0)
{
    for (uint32_t& gain : m_dwGains)
        gain = 100;
    std::memset(m_history, 0, sizeof(m_history));
    UpdateFilter();
}

CEqualizer::~CEqualizer() = default;

void CEqualizer::AttachLog(const CLogQVTDyn& master)
{
    m_log.SetMaster(master);
    m_log.SetUserData("CEqualizer");
}

void CEqualizer::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_log.ErrorArg(1, format, args);
    va_end(args);
}

bool CEqualizer::ReadPreset(const CZelString& name, long gains[BANDS])
{
    if (name.GetLength() > MAX_PRESET_NAME) {
        Log("Equalizer preset %s: a name longer than %d characters is unknown", name.c_str(), MAX_PRESET_NAME);
        return false;
    }
    CZelKeyXml key;
    if (!OpenPresets(key)) {
        Log("Equalizer preset %s: no \"Equalizer\" key in the configuration", name.c_str());
        return false;
    }
    CZelString valueName;
    long index = 0;
    for (bool more = key.GetFirstValue(valueName, index); more; more = key.GetNextValue(valueName, index)) {
        if (valueName.IsEmpty() || valueName.CompareNoCase(name) != 0)
            continue;
        CZelString value;
        // An empty value defines nothing; a later name may still match.
        if (!key.QueryValue(valueName, value) || value.IsEmpty())
            continue;
        if (ReadPresetGains(value, gains))
            return true;
        Log("Equalizer preset %s is \"%s\", not four gains \"g0;g1;g2;g3\"", valueName.c_str(), value.c_str());
        return false;
    }
    Log("Equalizer preset %s not found", name.c_str());
    return false;
}

int CEqualizer::Init(const char* setting)
{
    if (!setting || !*setting) {
        m_bEnabled = false;
        return 0;
    }
    // Only a string already in force can be skipped: after the equalizer
    // was switched off the same string must switch it on again.
    if (m_bEnabled && m_strSetting.Compare(setting) == 0)
        return 1;
    m_bEnabled = false;

    CZelString compact(setting);
    compact.Remove(' ');
    long fields[1 + BANDS];
    long gains[BANDS];
    if (ReadFields(compact, fields, 1 + BANDS) == 1 + BANDS) {
        std::memcpy(gains, fields + 1, sizeof(gains));
    } else if (ReadFields(compact, fields, 1) == 1) {
        const CZelString name = PresetName(compact);
        // Preset names are value names, which never hold ';'.
        if (name.IsEmpty() || name.Find(';') >= 0) {
            Log("Bad equalizer setting \"%s\": neither \"e;g0;g1;g2;g3\" nor \"e;preset\"", setting);
            return 0;
        }
        if (!ReadPreset(name, gains))
            return 0;
    } else {
        Log("Bad equalizer setting \"%s\": neither \"e;g0;g1;g2;g3\" nor \"e;preset\"", setting);
        return 0;
    }

    for (long gain : gains) {
        if (gain < kMinGain || gain > kMaxGain) {
            Log("Bad equalizer setting \"%s\": gain %ld outside -100..100", setting, gain);
            return 0;
        }
    }
    m_strSetting = setting;
    for (int b = 0; b < BANDS; ++b)
        m_dwGains[b] = static_cast<uint32_t>(gains[b] + 100);
    if (fields[0] == 0) {
        UpdateFilter();
        return 0;
    }
    Reset();
    m_bEnabled = true;
    UpdateFilter();
    return 1;
}

void CEqualizer::SetUseFilter(bool on)
{
    m_bEnabled = on;
    UpdateFilter();
}

void CEqualizer::SetFilterValue(long band, long gain)
{
    if (band < 0 || band >= BANDS)
        return;
    m_dwGains[band] = static_cast<uint32_t>(gain + 100);
    m_strSetting.Empty();
    UpdateFilter();
}

long CEqualizer::GetFilterValue(long band) const
{
    if (band < 0 || band >= BANDS)
        return 0;
    return static_cast<long>(static_cast<int32_t>(m_dwGains[band])) - 100;
}

void CEqualizer::GetFilterPreset(CZelString& out)
{
    long current[BANDS];
    for (int b = 0; b < BANDS; ++b)
        current[b] = GetFilterValue(b);
    CZelString s;
    s.Format("%ld;%ld;%ld;%ld", current[0], current[1], current[2], current[3]);

    CZelKeyXml key;
    if (OpenPresets(key)) {
        CZelString name;
        long index = 0;
        for (bool more = key.GetFirstValue(name, index); more; more = key.GetNextValue(name, index)) {
            CZelString value;
            long gains[BANDS];
            // Compared by value, so a preset Init accepts is also found
            // when written with spaces or leading zeros.
            if (name.IsEmpty() || name.GetLength() > MAX_PRESET_NAME || !key.QueryValue(name, value) ||
                !ReadPresetGains(value, gains) ||
                std::memcmp(gains, current, sizeof(gains)) != 0)
                continue;
            s = name;
            break;
        }
    }
    out = s;
}

void CEqualizer::Reset()
{
    std::memset(m_history, 0, sizeof(m_history));
    m_nHistoryPos = 0;
}

void CEqualizer::UpdateFilter()
{
    for (double& tap : m_fTaps)
        tap = 0.0;
    for (int b = 0; b < BANDS; ++b) {
        // Gains outside the documented range (SetFilterValue does not check)
        // are held to it, so the taps stay finite.
        long gain = GetFilterValue(b);
        if (gain < kMinGain)
            gain = kMinGain;
        else if (gain > kMaxGain)
            gain = kMaxGain;
        const double weight = std::pow(10.0, static_cast<double>(gain) / 100.0);
        const double* coeff = rgfCoeff + b * TAPS;
        for (int j = 0; j < TAPS; ++j)
            m_fTaps[j] += weight * coeff[j];
    }
}

short CEqualizer::ToSample(long double y)
{
    y = std::floor(y + 0.5L);
    if (y >= 32767.0L)
        return 32767;
    if (y > -32768.0L)
        return static_cast<short>(y);
    return -32768;
}

int CEqualizer::Process(short* samples, long count)
{
    if (!m_bEnabled || !samples || count <= 0)
        return 1;
    for (long i = 0; i < count; ++i) {
        m_history[m_nHistoryPos] = samples[i];
        m_history[m_nHistoryPos + TAPS] = samples[i];
        if (++m_nHistoryPos == TAPS)
            m_nHistoryPos = 0;
        // Oldest first: the newest sample meets tap 0.
        const short* window = m_history + m_nHistoryPos;
        long double y = 0.0L;
        for (int j = 0; j < TAPS; ++j)
            y += static_cast<long double>(window[j]) * m_fTaps[TAPS - 1 - j];
        samples[i] = ToSample(y);
    }
    return 1;
}
