/*
 * Reads a voice's values from its configuration keys, its alias parent and its scrambled ini file,
 * and builds the voice description from them. Each ReadData form goes through Lookup, which tries
 * the user key, or the global key, then a loaded parent (one level deeper, bounded by
 * kMaxAliasDepth), then the ini [Info] section; the number forms convert the text afterwards.
 * LoadInfo calls Load, which loads a normal voice's ini file, requires both engine names and fills
 * the description. Accessors copy state out under the record lock; GetVoice and GetAliasDepth walk
 * parent pointers without it.
 */
#include "catalogue/speech_font_info.h"

#include "catalogue/config_number.h"
#include "catalogue/field_text.h"
#include "catalogue/info_ini.h"

namespace {

// The normal voice at the end of font's chain of aliases, with the number
// of aliases passed; null when the chain breaks off or runs too long. The
// parents are fixed once records are listed: no lock is needed.
const CSpeechFontInfo* EndOfChain(const CSpeechFontInfo* font, int& depth)
{
    // depth counts aliases passed: at depth 16 the record must be normal, so a chain of 16 aliases
    // resolves and a 17th gives null.
    for (depth = 0; font && depth <= CSpeechFontInfo::kMaxAliasDepth; ++depth) {
        if (!font->IsAlias())
            return font;
        font = font->m_lpParent;
    }
    // A loop also ends here, since it never reaches a normal voice.
    return nullptr;
}

} // namespace

CSpeechFontInfo::CSpeechFontInfo(const char* name)
    : m_lpParent(nullptr),
      m_strFontName(name ? name : ""),
      m_lpNlpInfo(nullptr),
      m_lpSynthInfo(nullptr),
      m_record(),
      m_bLoaded(false),
      m_lpIni(nullptr)
{
}

CSpeechFontInfo::~CSpeechFontInfo()
{
    // The ini reader is owned; the parent, language and synthesizer records are not.
    delete m_lpIni;
    m_keyGlobal.Close();
    m_keyUser.Close();
}

bool CSpeechFontInfo::ReadIni(const char* name, CZelString& value) const
{
    if (!m_lpIni)
        return false;
    CIniKey* key = m_lpIni->GetKey("Info", name);
    // An ini key without values, or with a null first value, counts as not found.
    if (!key || key->GetNumValues() < 1 || !key->GetValue())
        return false;
    value = key->GetValue();
    return true;
}

bool CSpeechFontInfo::ReadData(const char* name, CZelString& value, KeyType type)
{
    return Lookup(name, value, type, 0);
}

bool CSpeechFontInfo::Lookup(const char* name, CZelString& value, KeyType type, int depth)
{
    auto hold = m_lock.Hold();
    // Emptied first, so every false answer leaves value empty.
    value.Empty();
    // The global key must open even for KEYTYPE_USER, which then reads only the user key.
    if (!name || !m_keyGlobal.Open())
        return false;
    if (type == KEYTYPE_USER)
        return m_keyUser.QueryValue(name, value);
    if (type != KEYTYPE_INI && m_keyGlobal.QueryValue(name, value))
        return true;
    // A loaded parent answers for the alias, whatever it finds. The
    // catalogue makes chains without loops; the bound keeps a broken one
    // from running away.
    if (m_lpParent && m_lpParent->IsLoaded())
        return depth < kMaxAliasDepth && m_lpParent->Lookup(name, value, type, depth + 1);
    // An alias never gets an ini reader in Load, so without a loaded parent it finds nothing here.
    return ReadIni(name, value);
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
    // Read as a double, then narrowed to float.
    value = static_cast<float>(zelConfigReal(text));
    return true;
}

bool CSpeechFontInfo::LoadInfo()
{
    auto hold = m_lock.Hold();
    // A loaded ini file means the voice was read once: its answer stands.
    if (!m_lpIni)
        m_bLoaded = Load();
    // An alias keeps m_lpIni null, so each call runs Load again and sees a parent loaded since.
    return m_bLoaded;
}

ZELTTSINFO CSpeechFontInfo::GetSpeechFontInfo()
{
    auto hold = m_lock.Hold();
    LoadInfo();
    // The copy is taken under the same hold as LoadInfo, so it is the description that reading
    // left.
    return m_record;
}

ZELTTSINFO CSpeechFontInfo::GetRecord() const
{
    auto hold = m_lock.Hold();
    return m_record;
}

void CSpeechFontInfo::SetUser(uint32_t user)
{
    auto hold = m_lock.Hold();
    m_record.dwUser = user;
}

bool CSpeechFontInfo::IsLoaded() const
{
    auto hold = m_lock.Hold();
    return m_bLoaded;
}

bool CSpeechFontInfo::HasIni() const
{
    auto hold = m_lock.Hold();
    return m_lpIni != nullptr;
}

bool CSpeechFontInfo::HasInfoSection() const
{
    auto hold = m_lock.Hold();
    return m_lpIni && m_lpIni->GetSection("Info");
}

CZelString CSpeechFontInfo::GetNlpEngine() const
{
    auto hold = m_lock.Hold();
    return m_strNlpEngine;
}

CZelString CSpeechFontInfo::GetSynthEngine() const
{
    auto hold = m_lock.Hold();
    return m_strSynthEngine;
}

CZelString CSpeechFontInfo::GetInfoPath() const
{
    auto hold = m_lock.Hold();
    return m_strInfoPath;
}

const CSpeechFontInfo* CSpeechFontInfo::GetVoice() const
{
    int depth = 0;
    return EndOfChain(this, depth);
}

int CSpeechFontInfo::GetAliasDepth() const
{
    int depth = 0;
    // -1 whenever EndOfChain gives null, whatever depth it counted.
    return EndOfChain(this, depth) ? depth : -1;
}

bool CSpeechFontInfo::Load()
{
    // Only a normal voice loads an ini file; an alias reads through its parent.
    if (!IsAlias()) {
        CZelString path;
        if (!m_keyGlobal.QueryValue("Info", path))
            return false;
        m_strInfoPath = path;
        // A file that does not load gives a null reader, yet Load goes on with values from the key
        // alone.
        m_lpIni = zelLoadInfoIni(path);
    }
    // Both engine names are required; ReadData writes straight into the members, so a failed
    // reading still leaves them emptied.
    if (!ReadData("NlpEngine", m_strNlpEngine, KEYTYPE_GLOBAL) ||
        !ReadData("SynthEngine", m_strSynthEngine, KEYTYPE_GLOBAL))
        return false;

    // Built on a copy of the current description, so a field whose value is absent keeps what it
    // held, such as dwUser from SetUser.
    ZELTTSINFO info = m_record;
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
    // SYNTH and Version are written even when absent: SYNTH becomes 0, and Version "" since a
    // failed ReadData empties text.
    number = 0;
    ReadData("SYNTH", number, KEYTYPE_GLOBAL);
    info.dwSynth = static_cast<uint32_t>(number);
    ReadData("Version", text, KEYTYPE_GLOBAL);
    zelCopyField(info.szVersion, text);
    m_record = info;
    return true;
}
