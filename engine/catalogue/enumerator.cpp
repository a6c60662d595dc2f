/*
 * Builds, on first use, the catalogue of installed languages, synthesizers and voices from three
 * configuration keys, and answers lookups by name, index or best match. Every public entry point
 * takes the recursive lock and calls Init, so the first call builds the lists and later calls
 * reuse them; while the root key does not open, each call retries. Voices are built after
 * languages and synthesizers because each voice is tied to one of each by name, and aliases are
 * resolved last against the finished voice list. Languages and voices share the catalogue's lock,
 * and the catalogue owns every record in its lists until RemoveSpeechFont hands one back.
 */
#include "catalogue/enumerator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "catalogue/catalogue_report.h"
#include "platform/zelcompat.h"
#include "logging/zelfunctionlog.h"
#include "platform/zelimmortal.h"
#include "config/zelregistry.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

const unsigned long kLevel = 1;

// A key the registry table does not name becomes an empty string, so no CZelString is ever built
// from null.
CZelString KeyName(enumTTSRegistryKeys key)
{
    const char* name = REGISTRY_GetKey(key);
    return CZelString(name ? name : "");
}

// The lists hold untyped pointers, so each one is cast back to its record type before delete so
// that the right destructor runs.
template <typename T>
void DeleteAll(CZelListPointer& list)
{
    while (!list.IsEmpty())
        delete static_cast<T*>(list.RemoveHead());
}

// Visits the subkeys of a configuration key in order, each with its key
// opened when it opens.
template <typename Visit>
void WalkSubkeys(enumTTSRegistryKeys key, const char* opened, CLogQVTDyn* log, Visit visit)
{
    CZelKeyXml list(KeyName(key));
    // A key that does not open visits nothing and logs nothing.
    if (!list.IsOpened())
        return;
    log->Print(kLevel, "%s", opened);
    CZelString name;
    long index = 0;
    while (list.GetNextKey(name, index)) {
        CZelKeyXml sub(list, name);
        visit(name, sub);
        sub.Close();
    }
    list.Close();
}

// A table of a language record and its row count; null and 0 without a
// record.
template <typename Row>
const Row* TableOf(const CNlpInfo* nlp, uint32_t CNlpInfo::*rows, Row* CNlpInfo::*table, unsigned long& count)
{
    // The member pointers pick which count and table to read, so one helper serves the phoneme,
    // mouth and viseme tables.
    count = nlp ? nlp->*rows : 0;
    return nlp ? nlp->*table : nullptr;
}

// First item of the list whose name (got by name()) equals text, ignoring
// case.
template <typename T, typename Name>
T* FindByName(const CZelListPointer& list, const char* text, Name name)
{
    // This is a linear scan that returns the first match, so the earliest entry wins among names
    // that differ only by case; a null name finds nothing.
    if (!text)
        return nullptr;
    for (list_item* p = list.GetHeadPosition(); p; p = p->next) {
        T* item = static_cast<T*>(p->data);
        if (stricmp(name(item), text) == 0)
            return item;
    }
    return nullptr;
}

// Equal text fields of two voice records; the wanted record is the
// caller's and need not be terminated.
bool SameText(const char* a, const char* b)
{
    // Comparison stops after ZELTTS_INFO_TEXT_SIZE characters, so a full-length field with no
    // terminator is still compared safely.
    return strnicmp(a, b, ZELTTS_INFO_TEXT_SIZE) == 0;
}

} // namespace

CEnumerator::CEnumerator() : m_bInit(false), m_lpLog(nullptr)
{
}

CEnumerator::~CEnumerator()
{
    DeleteAll<CSpeechFontInfo>(m_lstSpeechFonts);
    DeleteAll<CNlpInfo>(m_lstNlp);
    DeleteAll<CSynthInfo>(m_lstSynth);
    delete m_lpLog;
}

void CEnumerator::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // acq_rel makes the other holders' writes visible before the delete.
    if (m_dwRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

CZelKeyXml* CEnumerator::Dummy()
{
    // Never destroyed: handed-out pointers may outlive the catalogue.
    static ZelImmortal<CZelKeyXml> dummy;
    // Lookups that find nothing return this shared empty key, so callers always receive a non-null
    // key.
    return &dummy.get();
}

bool CEnumerator::Init()
{
    Guard lock(m_lock);
    if (m_bInit)
        return true;
    // One log object for every attempt.
    if (!m_lpLog) {
        m_lpLog = new CLogQVTDyn("Enumerator");
        m_lpLog->SetUserData("Enumerator");
    }
    // The name is set again on every attempt, so a retry after a failed open starts from the same
    // key.
    m_keyRoot.SetName(KeyName(ZELTTS_KEY_ROOT));
    if (!m_keyRoot.Open()) {
        m_lpLog->Print(kLevel, "Error opening RootKey %s\n", m_keyRoot.GetName().c_str());
        // Every request retries: the reason is told once until it changes.
        CZelString problem = m_keyRoot.GetProblem();
        if (problem != m_strRootProblem)
            m_lpLog->Error(kLevel, "the configuration %s does not open, so no voice is installed: %s",
                           m_keyRoot.GetName().c_str(), problem.c_str());
        m_strRootProblem = problem;
        return false;
    }
    m_lpLog->Print(kLevel, "Key Opened");
    // Set first: the lookups made while building must not build again.
    m_bInit = true;
    CreateList();
    return true;
}

// The order matters: AddListedVoice links each voice to a language and synthesizer already listed,
// and ResolveAliases needs every voice listed first.
void CEnumerator::CreateList()
{
    CFunctionLog scope(m_lpLog, kLevel, "CreateList");
    ListLanguages();
    ListSynthesizers();
    ListVoices();
    ResolveAliases();
}

void CEnumerator::ListLanguages()
{
    WalkSubkeys(ZELTTS_KEY_LANG, "hLang opened", m_lpLog, [this](const CZelString& name, CZelKeyXml& sub) {
        m_lpLog->Print(kLevel, "Found %s", name.c_str());
        // Listed even when its key does not open: it just has no values.
        CNlpInfo* nlp = new CNlpInfo(name);
        // The record guards itself with the catalogue's lock, so its own calls and the catalogue's
        // never run at the same time.
        nlp->ShareLock(m_lock);
        m_lstNlp.AddTail(nlp);
        if (sub.IsOpened()) {
            m_lpLog->Print(kLevel, "hLangtmp Opened");
            nlp->SetName(sub);
            nlp->LoadInfo();
            const CZelString what = "Language " + name;
            if (!nlp->m_strInfoPath.IsEmpty())
                zelReportInfoFile(*m_lpLog, what, nlp->m_strInfoPath,
                                  nlp->m_lpIni && nlp->m_lpIni->GetSection("Info"));
            zelReportLibrary(*m_lpLog, what, sub);
        }
    });
}

void CEnumerator::ListSynthesizers()
{
    WalkSubkeys(ZELTTS_KEY_SYNT, "ZELTTS_KEY_SYNT opened", m_lpLog,
                [this](const CZelString& name, CZelKeyXml& sub) {
                    m_lpLog->Print(kLevel, "Found %s", name.c_str());
                    // Unlike languages, a synthesizer whose key does not open is left out, so
                    // voices naming it are dropped as not found.
                    if (!sub.IsOpened())
                        return;
                    zelReportLibrary(*m_lpLog, "Synthesizer " + name, sub);
                    CSynthInfo* synth = new CSynthInfo(name);
                    synth->m_key.SetName(sub);
                    m_lstSynth.AddTail(synth);
                });
}

void CEnumerator::ListVoices()
{
    WalkSubkeys(ZELTTS_KEY_FONT, "hFontlst opened", m_lpLog, [this](const CZelString& name, CZelKeyXml& sub) {
        if (!sub.IsOpened())
            return;
        // Names are compared ignoring case, so a second "anna" after "Anna" is skipped and logged.
        if (NameIsListed(name))
            return;
        CSpeechFontInfo* font = new CSpeechFontInfo(name);
        font->ShareLock(m_lock);
        font->SetUser(0);
        font->m_keyGlobal.SetName(sub);
        // The per-user key mirrors the global key's path under the root copy key.
        font->m_keyUser.SetName(KeyName(ZELTTS_KEY_ROOT_COPY) + sub.GetPath());
        m_lpLog->Print(kLevel, "Found %s", name.c_str());
        AddListedVoice(font, sub);
    });
}

// Takes ownership of font: it is either added to the list or deleted, on every path. A default
// value on the key makes the voice an alias: for example "[Anna]" is trimmed to "Anna", while "[]"
// trims to nothing and the voice is dropped.
void CEnumerator::AddListedVoice(CSpeechFontInfo* font, CZelKeyXml& key)
{
    CZelString alias;
    if (key.QueryValue(nullptr, alias)) {
        // Resolved once every voice is listed.
        alias.TrimLeft('[');
        alias.TrimRight(']');
        if (alias.IsEmpty()) {
            m_lpLog->Error(kLevel, "Alias %s names no voice", font->m_strFontName.c_str());
            delete font;
            return;
        }
        font->m_strAlias = alias;
        m_lstSpeechFonts.AddTail(font);
        return;
    }

    const bool loaded = font->LoadInfo();
    const CZelString what = "Voice " + font->m_strFontName;
    CZelString value;
    if (!loaded) {
        m_lpLog->Error(kLevel, "Load Info....");
        // Each required value is checked only after LoadInfo fails, so a voice that loads produces
        // no missing-value lines.
        for (const char* name : {"Info", "NlpEngine", "SynthEngine"})
            if (!font->ReadData(name, value, KEYTYPE_GLOBAL))
                zelReportMissingValue(*m_lpLog, what, key, name);
    }
    if (!font->GetInfoPath().IsEmpty())
        zelReportInfoFile(*m_lpLog, what, font->GetInfoPath(), font->HasInfoSection());
    const CZelString nlp = font->GetNlpEngine();
    const CZelString synth = font->GetSynthEngine();
    font->m_lpNlpInfo = FindNlp(nlp);
    // The synthesizer is looked up only when the language was found, so a voice missing both
    // reports only its language.
    font->m_lpSynthInfo = font->m_lpNlpInfo ? FindSynth(synth) : nullptr;
    if (!font->m_lpNlpInfo) {
        m_lpLog->Error(kLevel, "Nlp (%s) Not Found", nlp.c_str());
        // With an empty name, the line above already shows the empty value, so the explanatory
        // line is skipped.
        if (!nlp.IsEmpty())
            m_lpLog->Error(kLevel, "%s: NlpEngine %s names no language under %s", what.c_str(), nlp.c_str(),
                           KeyName(ZELTTS_KEY_LANG).c_str());
        delete font;
    } else if (!font->m_lpSynthInfo) {
        m_lpLog->Error(kLevel, "Synth %s Not Found", synth.c_str());
        if (!synth.IsEmpty())
            m_lpLog->Error(kLevel, "%s: SynthEngine %s names no synthesizer under %s", what.c_str(), synth.c_str(),
                           KeyName(ZELTTS_KEY_SYNT).c_str());
        delete font;
    } else if (!loaded) {
        m_lpLog->Error(kLevel, "Not Valid");
        delete font;
    } else {
        m_lstSpeechFonts.AddTail(font);
    }
}

// Returns true only when font loads and both its language and synthesizer are found. An alias
// first needs a listed, loaded parent other than itself whose own alias depth is below
// kMaxAliasDepth.
bool CEnumerator::Resolve(CSpeechFontInfo* font)
{
    if (font->IsAlias()) {
        // Only a usable voice met before this one may be followed: never a
        // missing or unresolved one, nor the alias itself.
        CSpeechFontInfo* parent = GetFontInfo(font->m_strAlias);
        // Cleared before any check, so a failed resolve never leaves a parent pointer behind.
        font->m_lpParent = nullptr;
        if (!parent) {
            m_lpLog->Error(kLevel, "Alias %s: voice %s Not Found", font->m_strFontName.c_str(),
                           font->m_strAlias.c_str());
            return false;
        }
        if (parent == font || !parent->IsLoaded()) {
            m_lpLog->Error(kLevel, "Alias %s: voice %s Not Valid", font->m_strFontName.c_str(),
                           font->m_strAlias.c_str());
            return false;
        }
        const int depth = parent->GetAliasDepth();
        if (depth < 0 || depth >= CSpeechFontInfo::kMaxAliasDepth) {
            m_lpLog->Error(kLevel, "Alias %s: more than %d aliases before a voice", font->m_strFontName.c_str(),
                           CSpeechFontInfo::kMaxAliasDepth);
            return false;
        }
        font->m_lpParent = parent;
    }
    const bool loaded = font->LoadInfo();
    font->m_lpNlpInfo = FindNlp(font->GetNlpEngine());
    font->m_lpSynthInfo = FindSynth(font->GetSynthEngine());
    return loaded && font->m_lpNlpInfo && font->m_lpSynthInfo;
}

void CEnumerator::ResolveAliases()
{
    for (list_item* p = m_lstSpeechFonts.GetHeadPosition(); p;) {
        list_item* current = p;
        // GetNext moves p past current before a removal, so deleting current does not break the
        // walk.
        CSpeechFontInfo* font = static_cast<CSpeechFontInfo*>(m_lstSpeechFonts.GetNext(p));
        if (font->IsAlias() && !Resolve(font)) {
            m_lstSpeechFonts.RemoveAt(current);
            delete font;
        }
    }
}

bool CEnumerator::NameIsListed(const char* name)
{
    // Lookups ignore case: a second such name could never be reached.
    if (!FindByName<CSpeechFontInfo>(m_lstSpeechFonts, name,
                                     [](CSpeechFontInfo* font) { return font->m_strFontName.c_str(); }))
        return false;
    m_lpLog->Error(kLevel, "Voice %s skipped: a voice of the same name but for case is listed", name);
    m_lpLog->Error(kLevel, "Voice %s: only the first key of that name in %s makes the voice, whether it loads or not",
                   name, KeyName(ZELTTS_KEY_FONT).c_str());
    return true;
}

// While CreateList is running, m_bInit is already true, so this Init returns at once instead of
// building again.
CSpeechFontInfo* CEnumerator::GetFontInfo(const char* name)
{
    Guard lock(m_lock);
    Init();
    return FindByName<CSpeechFontInfo>(m_lstSpeechFonts, name,
                                       [](CSpeechFontInfo* font) { return font->m_strFontName.c_str(); });
}

CNlpInfo* CEnumerator::FindNlp(const char* name)
{
    Guard lock(m_lock);
    Init();
    return FindByName<CNlpInfo>(m_lstNlp, name, [](CNlpInfo* nlp) { return nlp->m_strNlpName.c_str(); });
}

CSynthInfo* CEnumerator::FindSynth(const char* name)
{
    Guard lock(m_lock);
    Init();
    return FindByName<CSynthInfo>(m_lstSynth, name,
                                  [](CSynthInfo* synth) { return synth->m_strSynthName.c_str(); });
}

CSpeechFontInfo* CEnumerator::FontAt(unsigned long index) const
{
    // FindIndex takes an int, so indexes above INT_MAX would turn negative in the cast and are
    // refused here.
    if (index > static_cast<unsigned long>(INT_MAX))
        return nullptr;
    return static_cast<CSpeechFontInfo*>(m_lstSpeechFonts.GetAt(m_lstSpeechFonts.FindIndex(static_cast<int>(index))));
}

bool CEnumerator::GetSpeechFontInfo(const char* name, ZELTTSINFO& info)
{
    // The lock is recursive, so GetFontInfo can take it again on the same thread.
    Guard lock(m_lock);
    CSpeechFontInfo* font = GetFontInfo(name);
    if (font)
        info = font->GetSpeechFontInfo();
    return font != nullptr;
}

bool CEnumerator::GetSpeechFontInfo(unsigned long index, ZELTTSINFO& info)
{
    Guard lock(m_lock);
    Init();
    CSpeechFontInfo* font = FontAt(index);
    if (font)
        info = font->GetSpeechFontInfo();
    return font != nullptr;
}

const char* CEnumerator::GetSpeechFont(unsigned long index)
{
    Guard lock(m_lock);
    Init();
    CSpeechFontInfo* font = FontAt(index);
    return font ? font->m_strFontName.c_str() : nullptr;
}

const char* CEnumerator::GetNlp(unsigned long index)
{
    Guard lock(m_lock);
    Init();
    if (index > static_cast<unsigned long>(INT_MAX))
        return nullptr;
    CNlpInfo* nlp = static_cast<CNlpInfo*>(m_lstNlp.GetAt(m_lstNlp.FindIndex(static_cast<int>(index))));
    return nlp ? nlp->m_strNlpName.c_str() : nullptr;
}

unsigned long CEnumerator::GetNumSpeechFonts()
{
    Guard lock(m_lock);
    Init();
    return static_cast<unsigned long>(m_lstSpeechFonts.GetCount());
}

bool CEnumerator::EnumSpeechFont(unsigned long index, char* name, int& size)
{
    Guard lock(m_lock);
    Init();
    CSpeechFontInfo* font = FontAt(index);
    if (!font) {
        size = 0;
        return false;
    }
    // size is both input and output: on return it holds the length the name needs, including its
    // terminator. For example, "Anna" needs 5, so a buffer of 4 or a null name gets size 5 and
    // false, and an unknown index gets 0 and false.
    int needed = font->m_strFontName.GetLength() + 1;
    bool fits = name && size >= needed;
    size = needed;
    if (!fits)
        return false;
    memcpy(name, font->m_strFontName.c_str(), static_cast<size_t>(needed));
    return true;
}

// Each voice scores the sum of the weights of the fields that match want. Ties go to the later
// voice because of >=, and since scores start at 0, the last voice is returned even when nothing
// matches; only an empty list or null input gives null. For example, with a name weight of 10 and
// a language weight of 5, a voice matching only the name beats one matching only the language.
CSpeechFontInfo* CEnumerator::FindSpeechFont(const ZELTTSINFO* want, const tagVceRank* weights)
{
    Guard lock(m_lock);
    Init();
    if (!want || !weights)
        return nullptr;
    CSpeechFontInfo* best = nullptr;
    uint32_t bestScore = 0;
    for (list_item* p = m_lstSpeechFonts.GetHeadPosition(); p; p = p->next) {
        CSpeechFontInfo* font = static_cast<CSpeechFontInfo*>(p->data);
        const ZELTTSINFO info = font->GetSpeechFontInfo();
        uint32_t score = 0;
        if (SameText(info.szName, want->szName))
            score += weights->nNameWeight;
        if (SameText(info.szSpeaker, want->szSpeaker))
            score += weights->nSpeakerWeight;
        if (SameText(info.szLanguage, want->szLanguage))
            score += weights->nLanguageWeight;
        if (info.dwSamplingRate == want->dwSamplingRate)
            score += weights->nRateWeight;
        if (info.dwGender == want->dwGender)
            score += weights->nGenderWeight;
        if (info.dwSynth == want->dwSynth)
            score += weights->nSynthWeight;
        if (score >= bestScore) {
            bestScore = score;
            best = font;
        }
    }
    return best;
}

CNlpInfo* CEnumerator::LoadTables(const char* voice)
{
    CNlpInfo* nlp = GetNlpInfo(voice);
    // The tables are loaded on request, not while the catalogue is built; an unknown voice gives
    // null.
    if (nlp)
        nlp->LoadInfoEx();
    return nlp;
}

const ZELTTSPHONEMEDEF* CEnumerator::GetPhonemeInfo(const char* voice, unsigned long& count)
{
    Guard lock(m_lock);
    // An unknown voice yields a null table with count 0.
    return TableOf(LoadTables(voice), &CNlpInfo::m_dwPhonemeCount, &CNlpInfo::m_lpPhonemes, count);
}

const ZELTTSMOUTHDEF* CEnumerator::GetMouthInfo(const char* voice, unsigned long& count)
{
    Guard lock(m_lock);
    return TableOf(LoadTables(voice), &CNlpInfo::m_dwMouthCount, &CNlpInfo::m_lpMouths, count);
}

const ZELTTSVISEMEDEF* CEnumerator::GetVisemeInfo(const char* voice, unsigned long& count)
{
    Guard lock(m_lock);
    return TableOf(LoadTables(voice), &CNlpInfo::m_dwVisemeCount, &CNlpInfo::m_lpVisemes, count);
}

CZelKeyXml* CEnumerator::GetSpeechFontConfigKey(const char* voice)
{
    Guard lock(m_lock);
    CSpeechFontInfo* font = GetFontInfo(voice);
    return font ? &font->m_keyGlobal : Dummy();
}

CNlpInfo* CEnumerator::GetNlpInfo(const char* voice)
{
    Guard lock(m_lock);
    CSpeechFontInfo* font = GetFontInfo(voice);
    return font ? font->m_lpNlpInfo : nullptr;
}

CZelKeyXml* CEnumerator::GetNlpConfigKey(const char* voice)
{
    Guard lock(m_lock);
    CNlpInfo* nlp = GetNlpInfo(voice);
    // A language record is itself a configuration key, so it is returned directly.
    return nlp ? static_cast<CZelKeyXml*>(nlp) : Dummy();
}

CSynthInfo* CEnumerator::GetSynthInfo(const char* voice)
{
    Guard lock(m_lock);
    CSpeechFontInfo* font = GetFontInfo(voice);
    return font ? font->m_lpSynthInfo : nullptr;
}

CZelKeyXml* CEnumerator::GetSynthConfigKey(const char* voice)
{
    Guard lock(m_lock);
    CSynthInfo* synth = GetSynthInfo(voice);
    return synth ? &synth->m_key : Dummy();
}

// font is unlinked but not deleted: gone[0] is skipped in the deletion loop, and the caller keeps
// it. The passes repeat until one drops nothing, so chains are caught in any list order. For
// example, if C is an alias of B and B of A, removing A with C listed before B drops B in the
// first pass and C in the second.
bool CEnumerator::RemoveSpeechFont(CSpeechFontInfo* font)
{
    Guard lock(m_lock);
    Init();
    list_item* position = font ? m_lstSpeechFonts.Find(font) : nullptr;
    if (!position)
        return false;
    m_lstSpeechFonts.RemoveAt(position);
    // Aliases standing for it, directly or through other aliases, would
    // read through a record the caller may delete: they go too.
    std::vector<CSpeechFontInfo*> gone{font};
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (list_item* p = m_lstSpeechFonts.GetHeadPosition(); p;) {
            list_item* current = p;
            CSpeechFontInfo* other = static_cast<CSpeechFontInfo*>(m_lstSpeechFonts.GetNext(p));
            if (other->m_lpParent && std::find(gone.begin(), gone.end(), other->m_lpParent) != gone.end()) {
                m_lstSpeechFonts.RemoveAt(current);
                gone.push_back(other);
                dropped = true;
            }
        }
    }
    for (size_t i = 1; i < gone.size(); ++i)
        delete gone[i];
    // The caller's now, and it may outlive the catalogue.
    font->UnshareLock();
    return true;
}

// Takes ownership of font unless it is already listed, in which case false is returned and nothing
// is deleted. A name clash or a failed resolve deletes font.
bool CEnumerator::AddSpeechFont(CSpeechFontInfo* font)
{
    Guard lock(m_lock);
    Init();
    if (!font || m_lstSpeechFonts.Find(font))
        return false;
    if (NameIsListed(font->m_strFontName)) {
        delete font;
        return false;
    }
    font->ShareLock(m_lock);
    if (!Resolve(font)) {
        delete font;
        return false;
    }
    list_item* p = m_lstSpeechFonts.GetHeadPosition();
    // The font is inserted before the first listed name that sorts after it, ignoring case. For
    // example, "bert" goes between "Anna" and "Carl", and a name past every listed one goes to the
    // tail.
    while (p && static_cast<CSpeechFontInfo*>(p->data)->m_strFontName.CompareNoCase(font->m_strFontName) <= 0)
        p = p->next;
    if (p)
        m_lstSpeechFonts.InsertBefore(p, font);
    else
        m_lstSpeechFonts.AddTail(font);
    return true;
}
