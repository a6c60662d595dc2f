/*
 * Fills a language record from its configuration key and its scrambled ini file. LoadInfo loads
 * the file once through LoadIni and reads language, language id and code page with ReadData, which
 * for KEYTYPE_INI skips the key and reads the ini [Info] section. LoadInfoEx calls LoadInfo while
 * the file is still missing, then turns the PHONEME, MOUTH and VISEME sections into tables of one
 * row per key. Each entry point holds the record lock, and ReadData takes it again while it is
 * held, which the recursive lock allows.
 */
#include "catalogue/nlp_info.h"

#include <cstring>

#include "catalogue/config_number.h"
#include "catalogue/field_text.h"
#include "catalogue/info_ini.h"

namespace {

const char kInfoSection[] = "Info";

// Value index of a key, or null when the key lacks it.
const char* ValueAt(CIniKey* key, unsigned long index)
{
    return key ? key->GetValue(index) : nullptr;
}

// One zeroed row per key of the section, in key order; row i gets index i
// and what fill reads from the i-th key. An absent or empty section leaves
// the table null.
template <typename Row, typename Fill>
void BuildTable(CSection* section, uint32_t& count, Row*& table, Fill fill)
{
    if (!section || section->GetNumKeys() <= 0)
        return;
    uint32_t rows = static_cast<uint32_t>(section->GetNumKeys());
    // Value-initialised by (), so any field that fill leaves alone stays zero, such as dwFlags of
    // a phoneme without a 0x value.
    Row* built = new Row[rows]();
    for (uint32_t i = 0; i < rows; ++i) {
        built[i].dwIndex = i;
        fill(built[i], section->GetKey(i));
    }
    // table and count are set only once every row is filled.
    table = built;
    count = rows;
}

} // namespace

CNlpInfo::CNlpInfo(const char* name)
    : m_strNlpName(name ? name : ""),
      m_wLangId(0),
      m_dwCodePage(0),
      m_lpIni(nullptr),
      m_dwPhonemeCount(0),
      m_lpPhonemes(nullptr),
      m_dwMouthCount(0),
      m_lpMouths(nullptr),
      m_dwVisemeCount(0),
      m_lpVisemes(nullptr)
{
}

CNlpInfo::~CNlpInfo()
{
    delete[] m_lpPhonemes;
    delete[] m_lpMouths;
    delete[] m_lpVisemes;
    delete m_lpIni;
}

bool CNlpInfo::ReadData(const char* name, CZelString& value, KeyType type)
{
    auto hold = m_lock.Hold();
    value.Empty();
    // The key must open even for KEYTYPE_INI, which then never reads it.
    if (!name || !Open())
        return false;
    if (type != KEYTYPE_INI && QueryValue(name, value))
        return true;
    if (!m_lpIni)
        return false;
    // Only value 0 of the ini key is taken.
    const char* first = ValueAt(m_lpIni->GetKey(kInfoSection, name), 0);
    if (!first)
        return false;
    value = first;
    return true;
}

bool CNlpInfo::LoadIni()
{
    CZelString path;
    if (!QueryValue("Info", path))
        return false;
    m_strInfoPath = path;
    // The path is kept and true returned even when zelLoadInfoIni gives null, so m_lpIni may still
    // be null after a successful call.
    m_lpIni = zelLoadInfoIni(path);
    return true;
}

bool CNlpInfo::LoadInfo()
{
    auto hold = m_lock.Hold();
    // Once m_lpIni is set the file is never loaded again and the answer is false; a null m_lpIni
    // lets the next call try again.
    if (m_lpIni || !LoadIni())
        return false;
    CZelString text;
    if (ReadData("Language", text, KEYTYPE_INI))
        m_strLanguage = text;
    uint32_t langId = ReadData("LangID", text, KEYTYPE_INI) ? zelConfigHex(text) : 0;
    uint32_t subLangId = ReadData("SubLangID", text, KEYTYPE_INI) ? zelConfigHex(text) : 0;
    // The sub-language id goes above bit 10: LangID 9 and SubLangID 1 give 1 << 10 | 9 = 0x409,
    // cut to 16 bits.
    m_wLangId = static_cast<uint16_t>((subLangId << 10) | langId);
    m_dwCodePage = ReadData("CODEPAGE", text, KEYTYPE_INI) ? zelConfigUnsigned(text) : 0;
    return true;
}

bool CNlpInfo::LoadInfoEx()
{
    auto hold = m_lock.Hold();
    // Any non-null table means the tables were built; when all three sections are empty nothing is
    // kept and each call builds again.
    if (m_lpPhonemes || m_lpMouths || m_lpVisemes)
        return true;
    // LoadInfo's answer is not checked; only whether m_lpIni is now set matters.
    if (!m_lpIni)
        LoadInfo();
    if (!m_lpIni)
        return false;
    BuildTable(m_lpIni->GetSection("PHONEME"), m_dwPhonemeCount, m_lpPhonemes,
               [](ZELTTSPHONEMEDEF& row, CIniKey* key) {
                   zelCopyField(row.szName, ValueAt(key, 0));
                   const char* flags = ValueAt(key, 1);
                   // dwFlags is read only from a second value starting with 0x; otherwise it stays
                   // zero.
                   if (flags && strncmp(flags, "0x", 2) == 0)
                       row.dwFlags = zelConfigHex(flags);
                   zelCopyField(row.szComment, key ? key->GetComment() : nullptr);
               });
    BuildTable(m_lpIni->GetSection("MOUTH"), m_dwMouthCount, m_lpMouths, [](ZELTTSMOUTHDEF& row, CIniKey* key) {
        // Each value is kept in one byte, as the row has room for.
        for (unsigned long v = 0; v < ZELTTS_MOUTH_VALUES; ++v)
            row.byValues[v] = static_cast<uint8_t>(zelConfigDecimal(ValueAt(key, v)));
    });
    BuildTable(m_lpIni->GetSection("VISEME"), m_dwVisemeCount, m_lpVisemes,
               [](ZELTTSVISEMEDEF& row, CIniKey* key) { row.nViseme = zelConfigDecimal(ValueAt(key, 0)); });
    return true;
}
