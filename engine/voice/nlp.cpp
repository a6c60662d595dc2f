/*
 * Binds one language module library for a voice and drives it. Load resolves the voice's language
 * key to a library path, binds the entry points, then opens an instance and its token. InsertText
 * gives the module one chunk at a time, keeping one text handle. The option calls keep a local
 * option block under m_optionsLock and pass it whole once an instance is open. The destructor
 * frees the text handle and token before closing the instance.
 */
#include "voice/nlp.h"

#include "config/zelconfigcheck.h"

#include "catalogue/nlp_info.h"
#include "catalogue/speech_font_info.h"
#include "text/text.h"
#include "logging/zelfunctionlog.h"
#include <zeltts/zeltts.h>

namespace {

// Casts the symbol to the entry's own function-pointer type; BindFunctions checks each result only
// after all are looked up.
template <typename T>
void Bind(const CZelLibDyn& lib, T& entry, const char* name)
{
    entry = reinterpret_cast<T>(lib.GetSymbol(name));
}

}  // namespace

CNlp::CNlp()
    : m_hNlp(nullptr),
      m_options(),
      m_lpInfo(nullptr),
      m_bTextPending(false),
      m_lpText(nullptr),
      m_hText(nullptr),
      m_hToken(nullptr),
      m_nLastError(0),
      m_lpLog(new CLogQVTDyn()),
      m_lpfnOpen(nullptr),
      m_lpfnInit(nullptr),
      m_lpfnInitEx(nullptr),
      m_lpfnClose(nullptr),
      m_lpfnSetOptionEx(nullptr),
      m_lpfnGetOptionEx(nullptr),
      m_lpfnGetModuleVersion(nullptr),
      m_lpfnCreateText(nullptr),
      m_lpfnDestroyText(nullptr),
      m_lpfnCreateTextToken(nullptr),
      m_lpfnDestroyTextToken(nullptr),
      m_lpfnExtractNextSentence(nullptr),
      m_lpfnPhonetizeTextToken(nullptr),
      m_lpfnDestroyLPSentence(nullptr),
      m_bContinuing(false)
{
    // dwSize tells the module which layout of the block it gets; speed starts at 100 so GetSpeed
    // has a value before any setting.
    m_options.dwSize = sizeof(structTTSNlpOptionEx);
    m_options.dwSpeed = 100;
}

CNlp::~CNlp()
{
    // The instance is closed while the library is still loaded (the base
    // class unloads it afterwards).
    if (m_hNlp) {
        // Text and token belong to the instance, so both go before it is closed.
        if (m_hText)
            m_lpfnDestroyText(m_hNlp, m_hText);
        if (m_hToken)
            m_lpfnDestroyTextToken(m_hNlp, m_hToken);
        m_lpfnClose(m_hNlp);
    }
}

void CNlp::SetLog(const CLogQVTDyn& master)
{
    m_lpLog->SetMaster(master);
    m_lpLog->SetUserData("CNlp");
}

void CNlp::Unload()
{
    CFunctionLog scope(m_lpLog.get(), 20, "UnLoad");
    CZelLibDyn::Unload();
}

bool CNlp::BindFunctions()
{
    Bind(*this, m_lpfnOpen, "TTSNLP_open");
    Bind(*this, m_lpfnInit, "TTSNLP_init");
    Bind(*this, m_lpfnInitEx, "TTSNLP_initEx");
    Bind(*this, m_lpfnClose, "TTSNLP_close");
    Bind(*this, m_lpfnSetOptionEx, "TTSNLP_setOptionEx");
    Bind(*this, m_lpfnGetOptionEx, "TTSNLP_getOptionEx");
    Bind(*this, m_lpfnGetModuleVersion, "TTSNLP_getModuleVersion");
    Bind(*this, m_lpfnCreateText, "TTSNLP_createText");
    Bind(*this, m_lpfnDestroyText, "TTSNLP_destroyText");
    Bind(*this, m_lpfnCreateTextToken, "TTSNLP_createTextToken");
    Bind(*this, m_lpfnDestroyTextToken, "TTSNLP_destroyTextToken");
    Bind(*this, m_lpfnExtractNextSentence, "TTSNLP_extractNextSentence");
    Bind(*this, m_lpfnPhonetizeTextToken, "TTSNLP_phonetizeTextToken");
    Bind(*this, m_lpfnDestroyLPSentence, "TTSNLP_destroyLPSentence");
    // TTSNLP_initEx is the only optional one.
    return m_lpfnOpen && m_lpfnInit && m_lpfnClose && m_lpfnSetOptionEx && m_lpfnGetOptionEx &&
           m_lpfnGetModuleVersion && m_lpfnCreateText && m_lpfnDestroyText && m_lpfnCreateTextToken &&
           m_lpfnDestroyTextToken && m_lpfnExtractNextSentence && m_lpfnPhonetizeTextToken &&
           m_lpfnDestroyLPSentence;
}

bool CNlp::Load(CSpeechFontInfo* info)
{
    CFunctionLog scope(m_lpLog.get(), 20, "Load");
    try {
        // The record is kept even when a step below fails, so GetInfo reports the last voice asked
        // for.
        m_lpInfo = info;
        // A second Load on an open binding is refused; the open instance stays as it is.
        if (m_hNlp) {
            m_lpLog->Error(2, "Load: module already open");
            m_nLastError = E_ZELTTS_FAILED;
            return false;
        }
        if (!info || !info->m_lpNlpInfo) {
            m_lpLog->Error(2, "Load: the voice has no language record");
            m_nLastError = E_ZELTTS_NLPERROR;
            return false;
        }
        // The key's default value is the path of the module library.
        m_key.SetName(*info->m_lpNlpInfo);
        if (!m_key.Open()) {
            m_lpLog->Error(2, "Problem for opening key %s (%d)", m_key.GetName().c_str(), m_key.GetError());
            m_lpLog->Error(2, "the language key %s: %s", m_key.GetName().c_str(), m_key.GetProblem().c_str());
            m_nLastError = E_ZELTTS_NLPERROR;
            return false;
        }
        CZelString path;
        if (!m_key.QueryValue(nullptr, path)) {
            m_lpLog->Error(2, "Problem with Default Value ");
            m_lpLog->Error(2, "the language key %s names no module (its default value, the attribute XMLDefault)",
                           m_key.GetName().c_str());
            m_nLastError = E_ZELTTS_NLPERROR;
            return false;
        }
        m_strPathName = path;
        // Only a result of 1 counts as loaded.
        if (CZelLibDyn::Load(path) != 1) {
            m_nLastError = E_ZELTTS_NLPERROR;
            m_lpLog->Error(2, "Problem while loading Nlp Dll");
            m_lpLog->Error(2, "the language module %s of %s: %s", path.c_str(), m_key.GetName().c_str(),
                           zelConfigLibraryProblem(path).c_str());
            m_key.Close();
            return false;
        }
        // With a required entry missing no instance is opened, so m_hNlp stays null and IsValid is
        // false.
        if (!BindFunctions()) {
            m_lpLog->Error(2, "Missing entry point in %s", path.c_str());
            m_nLastError = E_ZELTTS_NLPERROR;
            return false;
        }
        return OpenModule();
    } catch (...) {
        m_lpLog->Exception(1, "Load");
        m_nLastError = E_ZELTTS_FAILED;
        return false;
    }
}

bool CNlp::OpenModule()
{
    // A module may store anything through the out pointer when it fails:
    // only a handle from a successful open is kept, and only that is closed.
    TTSNLP_HANDLE handle = nullptr;
    m_nLastError = m_lpfnOpen(&handle, m_key.GetPath(), 0, nullptr);
    if (m_nLastError != 0) {
        m_lpLog->Error(2, "TTSNLP_open %d", m_nLastError);
        return false;
    }
    if (m_lpfnInitEx) {
        // The extended init also gets the voice's global key name and this binding's log.
        m_nLastError = m_lpfnInitEx(handle, m_key.GetName(), m_lpInfo->m_keyGlobal.GetName(), m_lpLog.get());
        if (m_nLastError != 0)
            m_lpLog->Error(2, "TTSNLP_initEx %d", m_nLastError);
    } else {
        m_nLastError = m_lpfnInit(handle, m_key.GetName());
        if (m_nLastError != 0)
            m_lpLog->Error(2, "TTSNLP_init %d", m_nLastError);
    }
    TTSNLP_HTOKEN token = nullptr;
    // Each step runs only when the one before returned 0, so the token is made only on an
    // initialised instance.
    if (m_nLastError == 0) {
        m_nLastError = m_lpfnCreateTextToken(handle, &token);
        if (m_nLastError != 0)
            m_lpLog->Error(2, "TTSNLP_createTextToken %d", m_nLastError);
    }
    if (m_nLastError != 0) {
        // The instance is of no use: close it now, so IsValid() stays false.
        m_lpfnClose(handle);
        return false;
    }
    // Handle and token are stored together, only after all three steps succeeded.
    m_hNlp = handle;
    m_hToken = token;
    return true;
}

int CNlp::InsertText(CText* text)
{
    // Without a chunk or an open instance only the error code changes.
    if (!text || !m_hNlp) {
        m_nLastError = E_ZELTTS_INVALIDARG;
        return m_nLastError;
    }
    // One text handle at a time: the previous chunk's is destroyed before a new one is made.
    if (m_hText) {
        m_lpfnDestroyText(m_hNlp, m_hText);
        m_hText = nullptr;
    }
    m_bContinuing = false;
    m_lpLog->Print(5, "%s", text->m_strText.c_str());
    TTSNLP_HTEXT handle = nullptr;
    m_nLastError = m_lpfnCreateText(m_hNlp, &handle, text->m_strText, text->m_dwModuleFlags);
    if (m_nLastError != 0) {
        // The chunk is not taken: the binding keeps no reference to it.
        m_lpText = nullptr;
        m_bTextPending = false;
        return m_nLastError;
    }
    m_hText = handle;
    m_lpText = text;
    m_bTextPending = true;
    // The module has copied what it needs.
    text->ReleaseText();
    return 0;
}

void CNlp::Reset()
{
    CFunctionLog scope(m_lpLog.get(), 5, "Reset");
    // The text handle is not destroyed here; the next InsertText or the destructor frees it.
    m_lpText = nullptr;
    m_bContinuing = false;
    m_bTextPending = false;
}

int CNlp::SetOption(structTTSNlpOptionEx& options)
{
    std::lock_guard<std::mutex> hold(m_optionsLock);
    // The caller's block replaces the stored one whole; PassOptions then sets dwSize to this
    // build's size.
    m_options = options;
    PassOptions();
    return 0;
}

void CNlp::PassOptions()
{
    m_options.dwSize = sizeof(structTTSNlpOptionEx);
    // Before Load the block is only stored.
    if (m_hNlp)
        m_lpfnSetOptionEx(m_hNlp, m_options);
}

int CNlp::GetOption(structTTSNlpOptionEx& options)
{
    std::lock_guard<std::mutex> hold(m_optionsLock);
    // Without an instance the caller gets the stored block.
    if (!m_hNlp) {
        // No module: what would be passed to it.
        options = m_options;
        return 0;
    }
    // The module fills options in place, starting from what the caller passed.
    options.dwSize = sizeof(structTTSNlpOptionEx);
    m_lpfnGetOptionEx(m_hNlp, &options);
    return 0;
}

void CNlp::StoreOption(uint32_t structTTSNlpOptionEx::*word, unsigned long value)
{
    std::lock_guard<std::mutex> hold(m_optionsLock);
    // The value is cut to 32 bits: where unsigned long is 64 bits, 0x100000064 is stored as 100.
    m_options.*word = static_cast<uint32_t>(value);
    if (m_hNlp)
        PassOptions();
}

unsigned long CNlp::StoredOption(uint32_t structTTSNlpOptionEx::*word)
{
    std::lock_guard<std::mutex> hold(m_optionsLock);
    // The stored word, not the module's view; of the getters only GetSpeed asks the module.
    return m_options.*word;
}

void CNlp::SetPitch(unsigned long pitch)
{
    StoreOption(&structTTSNlpOptionEx::dwPitch, pitch);
}

void CNlp::SetPitchMin(unsigned long pitch)
{
    StoreOption(&structTTSNlpOptionEx::dwPitchMin, pitch);
}

void CNlp::SetPitchMax(unsigned long pitch)
{
    StoreOption(&structTTSNlpOptionEx::dwPitchMax, pitch);
}

void CNlp::SetSpeed(unsigned long speed)
{
    StoreOption(&structTTSNlpOptionEx::dwSpeed, speed);
}

unsigned long CNlp::GetSpeed()
{
    structTTSNlpOptionEx options;
    {
        // The lock is released before GetOption, which takes it again; std::mutex is not
        // recursive, so holding it would deadlock.
        std::lock_guard<std::mutex> hold(m_optionsLock);
        options = m_options;
    }
    // Without an instance the stored speed comes back; with one, the module answers from this
    // copy.
    GetOption(options);
    return options.dwSpeed;
}
