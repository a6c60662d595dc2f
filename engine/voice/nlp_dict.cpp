/*
 * Binds a voice's dictionary and phonetic-set functions from its language module's library and
 * forwards each call with the module instance as the first argument. Init must come first: it
 * looks every symbol up through the CNlp and sets m_bBound only when all required ones are
 * present, and until then every forwarder returns E_ZELTTS_DICTERROR. Forward then checks the
 * function pointer, so an optional function the module lacks answers E_ZELTTS_NOTIMPLEMENTED.
 * Module codes pass back unchanged, and Load, SaveDict, AddWord and RemoveWord also log a nonzero
 * one. The instance handle is fetched afresh on each call, so the forwarders follow whatever
 * handle the binding currently holds.
 */
#include "voice/nlp_dict.h"

#include "voice/nlp.h"
#include <zeltts/zeltts.h>

namespace {

// Casts the address GetSymbol gives for name to the entry's own pointer type, overwriting whatever
// an earlier Init stored there.
template <typename T>
void Bind(const CNlp& nlp, T& entry, const char* name)
{
    entry = reinterpret_cast<T>(nlp.GetSymbol(name));
}

// Calls fn with the module instance first; -23 before a successful Init,
// -21 for an optional function the module lacks.
template <typename F, typename... Args>
int Forward(bool bound, F fn, TTSNLP_HANDLE h, Args... args)
{
    // The binding check comes before the pointer check, so before a successful Init even a present
    // optional function answers E_ZELTTS_DICTERROR rather than being called.
    if (!bound)
        return E_ZELTTS_DICTERROR;
    if (!fn)
        return E_ZELTTS_NOTIMPLEMENTED;
    return fn(h, args...);
}

}  // namespace

CNlpDict::CNlpDict()
    : m_lpNlp(nullptr),
      m_lpfnLoad(nullptr),
      m_lpfnGetNumDictLoaded(nullptr),
      m_lpfnGetMaxNumDict(nullptr),
      m_lpfnGetMaxNumDictEx(nullptr),
      m_lpfnEnumDict(nullptr),
      m_lpfnIsDictModified(nullptr),
      m_lpfnUnload(nullptr),
      m_lpfnUnloadAllDict(nullptr),
      m_lpfnEnableDict(nullptr),
      m_lpfnDisableDict(nullptr),
      m_lpfnSaveDict(nullptr),
      m_lpfnSaveAllDict(nullptr),
      m_lpfnAddWord(nullptr),
      m_lpfnRemoveWord(nullptr),
      m_lpfnGetWordTrans(nullptr),
      m_lpfnGetNumEntries(nullptr),
      m_lpfnGetEntry(nullptr),
      m_lpfnGetDictInfo(nullptr),
      m_lpfnGetDictInfoFromFile(nullptr),
      m_lpfnSetDictInfo(nullptr),
      m_lpfnSetPassword(nullptr),
      m_lpfnPhonetizeWordInExtSampaSet(nullptr),
      m_lpfnIsTarselEnable(nullptr),
      m_lpfnPhonetizeWordInTarselSet(nullptr),
      m_lpfnConvertSampaToTarsel(nullptr),
      m_lpfnConvertTarselToSampa(nullptr),
      m_bBound(false),
      m_lpLog(new CLogQVTDyn())
{
}

// The log object is owned through a unique_ptr and freed with it; the CNlp is not owned.
CNlpDict::~CNlpDict() = default;

void CNlpDict::SetLog(const CLogQVTDyn& master)
{
    // Routes this object's log output through the voice's master log, tagged with this class name.
    m_lpLog->SetMaster(master);
    m_lpLog->SetUserData("CNlpDict");
}

TTSNLP_HANDLE CNlpDict::Handle() const
{
    // Null while no binding is set, for example after Init with a null nlp.
    return m_lpNlp ? m_lpNlp->GetHandle() : nullptr;
}

int CNlpDict::Init(CNlp* nlp)
{
    // Cleared first so a failing or repeated Init leaves the object unbound until every required
    // function is found again.
    m_bBound = false;
    // Stored even when null, which is why Handle checks it.
    m_lpNlp = nlp;
    if (!nlp) {
        m_lpLog->Error(2, "No NLP");
        return E_ZELTTS_INVALIDARG;
    }
    // Every pointer is looked up again on each Init, so optional ones missing from a new library
    // become null rather than keeping an older address.
    Bind(*nlp, m_lpfnLoad, "TTSDICT_load");
    Bind(*nlp, m_lpfnGetNumDictLoaded, "TTSDICT_getNumDictLoaded");
    Bind(*nlp, m_lpfnGetMaxNumDict, "TTSDICT_getMaxNumDict");
    Bind(*nlp, m_lpfnGetMaxNumDictEx, "TTSDICT_getMaxNumDictEx");
    Bind(*nlp, m_lpfnEnumDict, "TTSDICT_enumDict");
    Bind(*nlp, m_lpfnIsDictModified, "TTSDICT_isDictModified");
    Bind(*nlp, m_lpfnUnload, "TTSDICT_unload");
    Bind(*nlp, m_lpfnUnloadAllDict, "TTSDICT_unloadAllDict");
    Bind(*nlp, m_lpfnEnableDict, "TTSDICT_enableDict");
    Bind(*nlp, m_lpfnDisableDict, "TTSDICT_disableDict");
    Bind(*nlp, m_lpfnSaveDict, "TTSDICT_saveDict");
    Bind(*nlp, m_lpfnSaveAllDict, "TTSDICT_saveAllDict");
    Bind(*nlp, m_lpfnAddWord, "TTSDICT_addWord");
    Bind(*nlp, m_lpfnRemoveWord, "TTSDICT_removeWord");
    Bind(*nlp, m_lpfnGetWordTrans, "TTSDICT_getWordTrans");
    Bind(*nlp, m_lpfnGetNumEntries, "TTSDICT_getNumEntries");
    Bind(*nlp, m_lpfnGetEntry, "TTSDICT_getEntry");
    Bind(*nlp, m_lpfnGetDictInfo, "TTSDICT_getDictInfo");
    Bind(*nlp, m_lpfnGetDictInfoFromFile, "TTSDICT_getDictInfoFromFile");
    Bind(*nlp, m_lpfnSetDictInfo, "TTSDICT_setDictInfo");
    Bind(*nlp, m_lpfnSetPassword, "TTSDICT_setPassword");
    Bind(*nlp, m_lpfnPhonetizeWordInExtSampaSet, "TTSNLP_phonetizeWordInExtSampaSet");
    Bind(*nlp, m_lpfnIsTarselEnable, "TTSNLP_isTarselEnable");
    Bind(*nlp, m_lpfnPhonetizeWordInTarselSet, "TTSNLP_phonetizeWordInTarselSet");
    Bind(*nlp, m_lpfnConvertSampaToTarsel, "TTSNLP_convertSampaToTarsel");
    Bind(*nlp, m_lpfnConvertTarselToSampa, "TTSNLP_convertTarselToSampa");
    // All but getMaxNumDictEx, disableDict and the phonetic set are needed.
    m_bBound = m_lpfnLoad && m_lpfnGetNumDictLoaded && m_lpfnGetMaxNumDict && m_lpfnEnumDict &&
               m_lpfnIsDictModified && m_lpfnUnload && m_lpfnUnloadAllDict && m_lpfnEnableDict &&
               m_lpfnSaveDict && m_lpfnSaveAllDict && m_lpfnAddWord && m_lpfnRemoveWord && m_lpfnGetWordTrans &&
               m_lpfnGetNumEntries && m_lpfnGetEntry && m_lpfnGetDictInfo && m_lpfnGetDictInfoFromFile &&
               m_lpfnSetDictInfo && m_lpfnSetPassword;
    // A voice with only some of the required functions is refused as a whole, so callers never
    // meet E_ZELTTS_NOTIMPLEMENTED for a required function.
    if (!m_bBound) {
        m_lpLog->Error(2, "Not All fncts");
        return E_ZELTTS_NLPERROR;
    }
    return 0;
}

int CNlpDict::Load(void** dict, const char* file)
{
    // The module's code is returned as is; the log line only records it.
    int rc = Forward(m_bBound, m_lpfnLoad, Handle(), dict, file);
    if (rc != 0)
        m_lpLog->Error(2, "Load Dict %d", rc);
    return rc;
}

int CNlpDict::GetNumDictLoaded()
{
    return Forward(m_bBound, m_lpfnGetNumDictLoaded, Handle());
}

// Written out by hand because the two module functions differ in signature: only the Ex form takes
// the instance handle.
int CNlpDict::GetMaxNumDict()
{
    if (!m_bBound)
        return E_ZELTTS_DICTERROR;
    // The Ex form is optional, so it is preferred only when the library exports it.
    if (m_lpfnGetMaxNumDictEx)
        return m_lpfnGetMaxNumDictEx(Handle());
    // Reached only when bound, and the plain form is one of the required functions, so the pointer
    // is non-null here.
    return m_lpfnGetMaxNumDict();
}

int CNlpDict::EnumDict(void** dict, unsigned long index)
{
    return Forward(m_bBound, m_lpfnEnumDict, Handle(), dict, index);
}

int CNlpDict::IsDictModified(void* dict)
{
    return Forward(m_bBound, m_lpfnIsDictModified, Handle(), dict);
}

int CNlpDict::Unload(void* dict)
{
    return Forward(m_bBound, m_lpfnUnload, Handle(), dict);
}

int CNlpDict::UnloadAllDict()
{
    return Forward(m_bBound, m_lpfnUnloadAllDict, Handle());
}

int CNlpDict::EnableDict(void* dict)
{
    return Forward(m_bBound, m_lpfnEnableDict, Handle(), dict);
}

// disableDict is not among the required functions, so a module without it answers
// E_ZELTTS_NOTIMPLEMENTED here.
int CNlpDict::DisableDict(void* dict)
{
    return Forward(m_bBound, m_lpfnDisableDict, Handle(), dict);
}

int CNlpDict::SaveDict(void* dict, const char* file)
{
    int rc = Forward(m_bBound, m_lpfnSaveDict, Handle(), dict, file);
    if (rc != 0)
        m_lpLog->Error(2, "SaveDict Dict %d", rc);
    return rc;
}

int CNlpDict::SaveAllDict()
{
    return Forward(m_bBound, m_lpfnSaveAllDict, Handle());
}

// The transcription and word type go to the module unchanged; any nonzero result is logged and
// returned.
int CNlpDict::AddWord(void* dict, const char* word, const char* transcription, ZelTtsWordType type)
{
    int rc = Forward(m_bBound, m_lpfnAddWord, Handle(), dict, word, transcription, type);
    if (rc != 0)
        m_lpLog->Error(2, "AddWord %d", rc);
    return rc;
}

int CNlpDict::RemoveWord(void* dict, const char* word)
{
    int rc = Forward(m_bBound, m_lpfnRemoveWord, Handle(), dict, word);
    if (rc != 0)
        m_lpLog->Error(2, "RemoveWord %d", rc);
    return rc;
}

int CNlpDict::GetWordTrans(void* dict, const char* word, char* transcription, unsigned long* len,
                           ZelTtsWordType* type)
{
    return Forward(m_bBound, m_lpfnGetWordTrans, Handle(), dict, word, transcription, len, type);
}

int CNlpDict::GetNumEntries(void* dict)
{
    return Forward(m_bBound, m_lpfnGetNumEntries, Handle(), dict);
}

int CNlpDict::GetEntry(void* dict, unsigned long index, char* entry, unsigned long* len)
{
    return Forward(m_bBound, m_lpfnGetEntry, Handle(), dict, index, entry, len);
}

int CNlpDict::GetDictInfo(void* dict, tagDictInfo* info)
{
    return Forward(m_bBound, m_lpfnGetDictInfo, Handle(), dict, info);
}

int CNlpDict::GetDictInfoFromFile(const char* file, tagDictInfo* info)
{
    return Forward(m_bBound, m_lpfnGetDictInfoFromFile, Handle(), file, info);
}

// Calls the module directly after the binding check; setDictInfo is required, so it is non-null
// once bound, and info is passed by value.
int CNlpDict::SetDictInfo(void* dict, tagDictInfo info)
{
    if (!m_bBound)
        return E_ZELTTS_DICTERROR;
    return m_lpfnSetDictInfo(Handle(), dict, info);
}

int CNlpDict::SetPassword(void* dict, const char* first, const char* second)
{
    return Forward(m_bBound, m_lpfnSetPassword, Handle(), dict, first, second);
}

// This and the four functions after it are optional, so each of them can return
// E_ZELTTS_NOTIMPLEMENTED even on a bound object.
int CNlpDict::phonetizeWordInExtSampaSet(const char* word, char* out, unsigned long* len, unsigned long flags)
{
    return Forward(m_bBound, m_lpfnPhonetizeWordInExtSampaSet, Handle(), word, out, len, flags);
}

int CNlpDict::isTarselEnable()
{
    return Forward(m_bBound, m_lpfnIsTarselEnable, Handle());
}

int CNlpDict::phonetizeWordInTarselSet(const char* word, char* out, unsigned long* len, unsigned long flags)
{
    return Forward(m_bBound, m_lpfnPhonetizeWordInTarselSet, Handle(), word, out, len, flags);
}

int CNlpDict::convertSampaToTarsel(const char* in, char* out, unsigned long* len)
{
    return Forward(m_bBound, m_lpfnConvertSampaToTarsel, Handle(), in, out, len);
}

int CNlpDict::convertTarselToSampa(const char* in, char* out, unsigned long* len)
{
    return Forward(m_bBound, m_lpfnConvertTarselToSampa, Handle(), in, out, len);
}
