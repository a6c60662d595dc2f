// The stand-in language module's interface bound by name, for the tests
// that drive it directly.
#ifndef ZEL_TEST_FAKE_NLP_API_H
#define ZEL_TEST_FAKE_NLP_API_H

#include "fakes/zelfake_nlp.h"

#include <string>

namespace zeltest {

// Each use becomes the member initialiser name(module.fn<PFN_name>("name")), so a member binds to
// the export of its own name.
#define ZEL_BIND(name) name(module.fn<PFN_##name>(#name))

// Every entry point of the module, null where the variant lacks it.
struct NlpApi {
    // Entry points are bound by exported name when the struct is built. The pointers can only be
    // called while that library stays loaded.
    explicit NlpApi(const zelfake::Module& module)
        : ZEL_BIND(TTSNLP_open), ZEL_BIND(TTSNLP_init), ZEL_BIND(TTSNLP_initEx),
          ZEL_BIND(TTSNLP_close), ZEL_BIND(TTSNLP_setOptionEx), ZEL_BIND(TTSNLP_getOptionEx),
          ZEL_BIND(TTSNLP_getModuleVersion), ZEL_BIND(TTSNLP_createText),
          ZEL_BIND(TTSNLP_destroyText), ZEL_BIND(TTSNLP_createTextToken),
          ZEL_BIND(TTSNLP_destroyTextToken), ZEL_BIND(TTSNLP_extractNextSentence),
          ZEL_BIND(TTSNLP_phonetizeTextToken), ZEL_BIND(TTSNLP_destroyLPSentence),
          ZEL_BIND(TTSDICT_load), ZEL_BIND(TTSDICT_getNumDictLoaded), ZEL_BIND(TTSDICT_getMaxNumDict),
          ZEL_BIND(TTSDICT_getMaxNumDictEx), ZEL_BIND(TTSDICT_enumDict),
          ZEL_BIND(TTSDICT_isDictModified), ZEL_BIND(TTSDICT_unload), ZEL_BIND(TTSDICT_unloadAllDict),
          ZEL_BIND(TTSDICT_enableDict), ZEL_BIND(TTSDICT_disableDict), ZEL_BIND(TTSDICT_saveDict),
          ZEL_BIND(TTSDICT_saveAllDict), ZEL_BIND(TTSDICT_addWord), ZEL_BIND(TTSDICT_removeWord),
          ZEL_BIND(TTSDICT_getWordTrans), ZEL_BIND(TTSDICT_getNumEntries), ZEL_BIND(TTSDICT_getEntry),
          ZEL_BIND(TTSDICT_getDictInfo), ZEL_BIND(TTSDICT_getDictInfoFromFile),
          ZEL_BIND(TTSDICT_setDictInfo), ZEL_BIND(TTSDICT_setPassword),
          ZEL_BIND(TTSNLP_phonetizeWordInExtSampaSet), ZEL_BIND(TTSNLP_isTarselEnable),
          ZEL_BIND(TTSNLP_phonetizeWordInTarselSet), ZEL_BIND(TTSNLP_convertSampaToTarsel),
          ZEL_BIND(TTSNLP_convertTarselToSampa)
    {
    }

    // Each pointer may be null for a variant built without that export, e.g. TTSNLP_initEx,
    // TTSNLP_getModuleVersion or TTSDICT_setPassword. Check before calling.
    PFN_TTSNLP_open TTSNLP_open;
    PFN_TTSNLP_init TTSNLP_init;
    PFN_TTSNLP_initEx TTSNLP_initEx;
    PFN_TTSNLP_close TTSNLP_close;
    PFN_TTSNLP_setOptionEx TTSNLP_setOptionEx;
    PFN_TTSNLP_getOptionEx TTSNLP_getOptionEx;
    PFN_TTSNLP_getModuleVersion TTSNLP_getModuleVersion;
    PFN_TTSNLP_createText TTSNLP_createText;
    PFN_TTSNLP_destroyText TTSNLP_destroyText;
    PFN_TTSNLP_createTextToken TTSNLP_createTextToken;
    PFN_TTSNLP_destroyTextToken TTSNLP_destroyTextToken;
    PFN_TTSNLP_extractNextSentence TTSNLP_extractNextSentence;
    PFN_TTSNLP_phonetizeTextToken TTSNLP_phonetizeTextToken;
    PFN_TTSNLP_destroyLPSentence TTSNLP_destroyLPSentence;
    PFN_TTSDICT_load TTSDICT_load;
    PFN_TTSDICT_getNumDictLoaded TTSDICT_getNumDictLoaded;
    PFN_TTSDICT_getMaxNumDict TTSDICT_getMaxNumDict;
    PFN_TTSDICT_getMaxNumDictEx TTSDICT_getMaxNumDictEx;
    PFN_TTSDICT_enumDict TTSDICT_enumDict;
    PFN_TTSDICT_isDictModified TTSDICT_isDictModified;
    PFN_TTSDICT_unload TTSDICT_unload;
    PFN_TTSDICT_unloadAllDict TTSDICT_unloadAllDict;
    PFN_TTSDICT_enableDict TTSDICT_enableDict;
    PFN_TTSDICT_disableDict TTSDICT_disableDict;
    PFN_TTSDICT_saveDict TTSDICT_saveDict;
    PFN_TTSDICT_saveAllDict TTSDICT_saveAllDict;
    PFN_TTSDICT_addWord TTSDICT_addWord;
    PFN_TTSDICT_removeWord TTSDICT_removeWord;
    PFN_TTSDICT_getWordTrans TTSDICT_getWordTrans;
    PFN_TTSDICT_getNumEntries TTSDICT_getNumEntries;
    PFN_TTSDICT_getEntry TTSDICT_getEntry;
    PFN_TTSDICT_getDictInfo TTSDICT_getDictInfo;
    PFN_TTSDICT_getDictInfoFromFile TTSDICT_getDictInfoFromFile;
    PFN_TTSDICT_setDictInfo TTSDICT_setDictInfo;
    PFN_TTSDICT_setPassword TTSDICT_setPassword;
    PFN_TTSNLP_phonetizeWordInExtSampaSet TTSNLP_phonetizeWordInExtSampaSet;
    PFN_TTSNLP_isTarselEnable TTSNLP_isTarselEnable;
    PFN_TTSNLP_phonetizeWordInTarselSet TTSNLP_phonetizeWordInTarselSet;
    PFN_TTSNLP_convertSampaToTarsel TTSNLP_convertSampaToTarsel;
    PFN_TTSNLP_convertTarselToSampa TTSNLP_convertTarselToSampa;
};

#undef ZEL_BIND

// The phoneme names of a sentence separated by blanks; "" for none.
inline std::string PhonemeNames(const tagTTSSentence* sentence)
{
    std::string names;
    // A null sentence or a zero count both give "".
    for (uint32_t i = 0; sentence && i < sentence->dwPhonemeCount; ++i)
        names += (i ? " " : "") + std::string(sentence->lpPhonemes[i].lpName);
    return names;
}

// A module instance opened and initialised, with its token, closed at the
// end of the scope.
class NlpSession {
public:
    NlpSession(const NlpApi& api) : m_api(api)
    {
        // The chain stops at the first nonzero code, leaving ok() false. E.g. when init fails, no
        // token is created.
        m_ok = api.TTSNLP_open(&m_h, "Languages\\Fake", 0, nullptr) == 0 &&
               api.TTSNLP_init(m_h, "[c.xml]Languages\\Fake") == 0 &&
               api.TTSNLP_createTextToken(m_h, &m_token) == 0;
    }
    ~NlpSession()
    {
        // Released in the reverse of creation, so close finds nothing of this session left to
        // disown.
        if (m_text)
            m_api.TTSNLP_destroyText(m_h, m_text);
        if (m_token)
            m_api.TTSNLP_destroyTextToken(m_h, m_token);
        if (m_h)
            m_api.TTSNLP_close(m_h);
    }
    // Copying is deleted because both copies would release the same handles.
    NlpSession(const NlpSession&) = delete;
    NlpSession& operator=(const NlpSession&) = delete;

    bool ok() const { return m_ok; }
    TTSNLP_HANDLE h() const { return m_h; }
    TTSNLP_HTOKEN token() const { return m_token; }
    TTSNLP_HTEXT text() const { return m_text; }

    // Replaces the current text.
    int SetText(const char* data, unsigned long flags = 0)
    {
        // The previous text is destroyed before the new one is made, so there is at most one text
        // at a time.
        if (m_text)
            m_api.TTSNLP_destroyText(m_h, m_text);
        m_text = nullptr;
        int rc = m_api.TTSNLP_createText(m_h, &m_text, data, flags);
        // createText writes ZELFAKE_NLP_BAD_HANDLE on failure. Resetting to null keeps the
        // destructor from destroying that value.
        if (rc)
            m_text = nullptr;
        return rc;
    }
    // Uses whatever text is current; with none set the module journals a bad text.
    int Extract() { return m_api.TTSNLP_extractNextSentence(m_h, m_text, m_token); }
    int Phonetize(tagTTSSentence** sentence)
    {
        return m_api.TTSNLP_phonetizeTextToken(m_h, m_token, sentence);
    }
    int Release(tagTTSSentence* sentence) { return m_api.TTSNLP_destroyLPSentence(m_h, sentence); }

private:
    // Held by reference, so the NlpApi must outlive the session.
    const NlpApi& m_api;
    TTSNLP_HANDLE m_h = nullptr;
    TTSNLP_HTOKEN m_token = nullptr;
    TTSNLP_HTEXT m_text = nullptr;
    bool m_ok = false;
};

} // namespace zeltest

#endif
