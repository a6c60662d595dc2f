#include "catalogue/speech_font_info.h"

#include <cstring>

#include "catalogue/config_number.h"
#include "catalogue/field_text.h"
#include "catalogue/info_ini.h"

namespace {

// Longest chain of aliases followed by a lookup. The catalogue only makes
// chains without loops; the bound keeps a broken one from running away.
const int kMaxAliasDepth = 64;

} // namespace

CSpeechFontInfo::CSpeechFontInfo(const char* name)
    : m_lpParent(nullptr),
      m_lpRecord(new ZELTTSINFO()),
      m_bLoaded(false),
      m_strFontName(name ? name : ""),
      m_lpIni(nullptr),
      m_lpNlpInfo(nullptr),
      m_lpSynthInfo(nullptr)
{
}

CSpeechFontInfo::~CSpeechFontInfo()
{
    delete m_lpRecord;
    delete m_lpIni;
    m_keyGlobal.Close();
    m_keyUser.Close();
}

bool CSpeechFontInfo::ReadIni(const char* name, CZelString& value) const
{
    if (!m_lpIni)
        return false;
    CIniKey* key = m_lpIni->GetKey("Info", name);
    if (!key || key->GetNumValues() < 1 || !key->GetValue())
        return false;
    value = key->GetValue();
    return true;
}

bool CSpeechFontInfo::ReadData(const char* name, CZelString& value, KeyType type)
{
    value.Empty();
    if (!name || !m_keyGlobal.Open())
        return false;
    if (type == KEYTYPE_USER)
        return m_keyUser.QueryValue(name, value);
    CSpeechFontInfo* font = this;
    for (int depth = 0; depth < kMaxAliasDepth; ++depth) {
        if (depth > 0 && !font->m_keyGlobal.Open())
            return false;
        if (type != KEYTYPE_INI && font->m_keyGlobal.QueryValue(name, value))
            return true;
        // A loaded parent answers for the alias, whatever it finds.
        if (!font->m_lpParent || !font->m_lpParent->m_bLoaded)
            return font->ReadIni(name, value);
        font = font->m_lpParent;
    }
    return false;
}

bool CSpeechFontInfo::ReadData(const char* name, long& value, KeyType type)
{
    CZelString text;
    if (!ReadData(name, text, type))
        return false;
    value = zelConfigDecimal(text);
    return true;
}

bool CSpeechFontInfo::ReadData(const char* name, unsigned long& value, KeyType type)
{
    CZelString text;
    if (!ReadData(name, text, type))
        return false;
    value = zelConfigUnsigned(text);
    return true;
}

bool CSpeechFontInfo::ReadData(const char* name, float& value, KeyType type)
{
    CZelString text;
    if (!ReadData(name, text, type))
        return false;
    value = static_cast<float>(zelConfigReal(text));
    return true;
}

bool CSpeechFontInfo::LoadInfo()
{
    // A loaded ini file means the voice was read once: its answer stands.
    if (m_lpIni)
        return m_bLoaded;
    bool loaded = Load();
    // Written only on a change: other threads may be reading the flag.
    if (m_bLoaded != loaded)
        m_bLoaded = loaded;
    return loaded;
}

ZELTTSINFO* CSpeechFontInfo::GetSpeechFontInfo()
{
    LoadInfo();
    return m_lpRecord;
}

bool CSpeechFontInfo::Load()
{
    if (!IsAlias()) {
        CZelString path;
        if (!m_keyGlobal.QueryValue("Info", path))
            return false;
        m_strInfoPath = path;
        m_lpIni = zelLoadInfoIni(path);
    }
    if (!ReadData("NlpEngine", m_strNlpEngine, KEYTYPE_GLOBAL) ||
        !ReadData("SynthEngine", m_strSynthEngine, KEYTYPE_GLOBAL))
        return false;

    ZELTTSINFO info = *m_lpRecord;
    CZelString text;
    zelCopyField(info.szName, m_strFontName);
    if (ReadData("Language", text, KEYTYPE_GLOBAL))
        zelCopyField(info.szLanguage, text);
    if (ReadData("Speaker", text, KEYTYPE_GLOBAL))
        zelCopyField(info.szSpeaker, text);
    unsigned long number = 0;
    if (ReadData("AGE", number, KEYTYPE_GLOBAL))
        info.dwAge = static_cast<uint32_t>(number);
    if (ReadData("GENDER", number, KEYTYPE_GLOBAL))
        info.dwGender = static_cast<uint32_t>(number);
    if (ReadData("SAMPLING_RATE", number, KEYTYPE_GLOBAL))
        info.dwSamplingRate = static_cast<uint32_t>(number);
    number = 0;
    ReadData("SYNTH", number, KEYTYPE_GLOBAL);
    info.dwSynth = static_cast<uint32_t>(number);
    ReadData("Version", text, KEYTYPE_GLOBAL);
    zelCopyField(info.szVersion, text);
    // Written only on a change: applications may be reading the record.
    if (memcmp(&info, m_lpRecord, sizeof info) != 0)
        *m_lpRecord = info;
    return true;
}
