// Loading a voice: the plug-in, its handle, the language and dictionary
// bindings, the transform and the voice's default settings.
//
// Load failures (GetLastError):
//   voice key does not open           unchanged  "Problem for opening key %d"
//   plug-in library does not load     -22        "Problem while loading Synth Dll : %s"
//   a required entry point is missing -21        "Some Synth Functions not exported ..."
//   the plug-in gives no handle       unchanged  "TTSSYN_create"
//   TTSSYN_init fails                 its code   "TTSSYN_init %d"
//   InitNlp fails                     its code   "InitNlp %d"
//   default settings refused          unchanged  "Init:LoadingSettings"
//   exception                         -7         "Load"

#include "voice/speech_font.h"

#include "voice/nlp.h"
#include "voice/nlp_dict.h"
#include "text/sentence.h"
#include "catalogue/speech_font_info.h"
#include "catalogue/synth_info.h"
#include "config/zelconfigcheck.h"
#include "dsp/vocal_tract.h"
#include "logging/zelfunctionlog.h"

namespace {

constexpr int kNoPlugin = -22;
constexpr int kVoiceError = -8;
constexpr int kNotExported = -21;
constexpr int kDictError = -23;
constexpr int kFailure = -7;

template <typename T>
void Bind(const CZelLibDyn& lib, T& entry, const char* name)
{
    entry = reinterpret_cast<T>(lib.GetSymbol(name));
}

} // namespace

CSpeechFont::CSpeechFont()
    : m_lpVocalTract(nullptr),
      m_dwTrailingSilence(0),
      m_dwLeadingSilence(0),
      m_dwVolume(0),
      m_dwVolumeRatio(0),
      m_bVolumeSet(false),
      m_dwSamplingRate(0),
      m_options(),
      m_dwReadingMode(0),
      m_info(),
      m_bSpeedPending(false),
      m_dwPendingSpeed(0),
      m_lpNlp(nullptr),
      m_lpDict(nullptr),
      m_hSynth(nullptr),
      m_lpLog(new CLogQVTDyn()),
      m_nLastError(0),
      m_lpInfo(nullptr),
      m_bProducing(false),
      m_bSentenceDone(false),
      m_bRateChanged(false),
      m_lpSentence(nullptr),
      m_lpfnCreate(nullptr),
      m_lpfnCreateEx(nullptr),
      m_lpfnInit(nullptr),
      m_lpfnGetLastError(nullptr),
      m_lpfnReset(nullptr),
      m_lpfnClose(nullptr),
      m_lpfnWriteSentence(nullptr),
      m_lpfnReadBuffer(nullptr),
      m_lpfnSetSpeedRatio(nullptr),
      m_lpfnGetCarriedSamples(nullptr),
      m_lpfnSetSetting(nullptr),
      m_lpfnGetSetting(nullptr)
{
}

CSpeechFont::~CSpeechFont()
{
    // The handle goes while the plug-in library is still loaded (the base
    // class unloads it afterwards); only then does the plug-in let go of
    // the sentence it was given.
    if (m_hSynth)
        m_lpfnClose(m_hSynth);
    ReleaseSentence();
    delete m_lpDict;
    delete m_lpNlp;
    delete m_lpVocalTract;
    // Last: the bindings' logs are slaves of this one.
    delete m_lpLog;
}

void CSpeechFont::SetLog(const CLogQVTDyn& master)
{
    m_lpLog->SetMaster(master);
    m_lpLog->SetUserData("CSpeechFont");
}

void CSpeechFont::Unload()
{
    CZelLibDyn::Unload();
}

bool CSpeechFont::BindFunctions()
{
    Bind(*this, m_lpfnCreate, "TTSSYN_create");
    Bind(*this, m_lpfnCreateEx, "TTSSYN_createEx");
    Bind(*this, m_lpfnInit, "TTSSYN_init");
    Bind(*this, m_lpfnGetLastError, "TTSSYN_getLastError");
    Bind(*this, m_lpfnReset, "TTSSYN_reset");
    Bind(*this, m_lpfnClose, "TTSSYN_close");
    Bind(*this, m_lpfnWriteSentence, "TTSSYN_writeSentence");
    Bind(*this, m_lpfnReadBuffer, "TTSSYN_readBuffer");
    Bind(*this, m_lpfnSetSpeedRatio, "TTSSYN_setSpeedRatio");
    Bind(*this, m_lpfnGetCarriedSamples, "TTSSYN_getCarriedSamples");
    m_lpfnSetSetting = GetSymbol("TTSSYN_setSetting");
    m_lpfnGetSetting = GetSymbol("TTSSYN_getSetting");
    if (m_lpfnCreate && m_lpfnGetLastError && m_lpfnInit && m_lpfnReset && m_lpfnClose && m_lpfnWriteSentence &&
        m_lpfnReadBuffer)
        return true;
    m_lpLog->Error(2, "Some Synth Functions not exported %d %d %d %d %d %d %d", m_lpfnCreate != nullptr,
                   m_lpfnGetLastError != nullptr, m_lpfnInit != nullptr, m_lpfnReset != nullptr,
                   m_lpfnClose != nullptr, m_lpfnWriteSentence != nullptr, m_lpfnReadBuffer != nullptr);
    return false;
}

bool CSpeechFont::Load(CSpeechFontInfo* info, unsigned long flags)
{
    CFunctionLog scope(m_lpLog, 20, "Load");
    try {
        m_lpInfo = info;
        if (!info) {
            m_lpLog->Error(2, "Load: no voice");
            m_nLastError = kNoPlugin;
            return false;
        }
        // An alias initialises the plug-in with the key of the voice at the
        // end of its chain: only a normal voice's key holds the plug-in's
        // values.
        const CSpeechFontInfo* owner = info->GetVoice();
        if (!owner) {
            m_lpLog->Error(2, "Load: alias %s leads to no voice within %d aliases", info->m_strFontName.c_str(),
                           CSpeechFontInfo::kMaxAliasDepth);
            m_nLastError = kVoiceError;
            return false;
        }
        m_key.SetName(owner->m_keyGlobal);
        // A copy: the catalogue may read the record again meanwhile.
        m_info = info->GetSpeechFontInfo();

        if (!m_key.Open()) {
            m_lpLog->Error(2, "Problem for opening key %d", m_key.GetError());
            m_lpLog->Error(2, "the key of the voice %s: %s", info->m_strFontName.c_str(), m_key.GetProblem().c_str());
            return false;
        }

        // An empty path is refused by the library load below.
        if (info->m_lpSynthInfo) {
            CZelKeyXml synthKey(info->m_lpSynthInfo->m_key);
            if (synthKey.Open())
                synthKey.QueryValue(nullptr, m_strSynthPath);
        }
        m_lpLog->Info(2, "loading Synth Dll : %s", m_strSynthPath.c_str());
        if (CZelLibDyn::Load(m_strSynthPath) != 1) {
            m_nLastError = kNoPlugin;
            m_lpLog->Error(2, "Problem while loading Synth Dll : %s", m_strSynthPath.c_str());
            m_lpLog->Error(2, "the synthesizer plug-in %s of the voice %s: %s", m_strSynthPath.c_str(),
                           info->m_strFontName.c_str(), zelConfigLibraryProblem(m_strSynthPath).c_str());
            m_key.Close();
            return false;
        }
        m_lpLog->Info(2, "Synth Dll loaded: %s", m_strSynthPath.c_str());

        if (!BindFunctions()) {
            m_nLastError = kNotExported;
            return false;
        }

        m_lpLog->Info(2, "Create");
        m_hSynth = m_lpfnCreateEx ? m_lpfnCreateEx(0, nullptr, m_lpLog) : m_lpfnCreate(0, nullptr);
        if (!m_hSynth) {
            m_lpLog->Error(2, "TTSSYN_create");
            return false;
        }

        m_lpLog->Info(2, "Init");
        m_nLastError = m_lpfnInit(m_hSynth, m_key.GetName());
        if (m_nLastError != 0) {
            m_lpLog->Error(2, "TTSSYN_init %d", m_nLastError);
            return false;
        }

        m_lpLog->Info(2, "InitNlp");
        m_nLastError = InitNlp(flags);
        if (m_nLastError != 0) {
            m_lpLog->Error(2, "InitNlp %d", m_nLastError);
            return false;
        }

        m_lpVocalTract = new CVocalTract(kTransformBlock);

        if (!LoadDefaultSettings()) {
            m_lpLog->Error(1, "Init:LoadingSettings");
            return false;
        }
        return true;
    } catch (...) {
        m_nLastError = kFailure;
        m_lpLog->Exception(1, "Load");
        return false;
    }
}

int CSpeechFont::InitNlp(unsigned long flags)
{
    if (m_lpNlp) {
        m_lpLog->Print(4, "Deleting Old NLP");
        delete m_lpDict;
        m_lpDict = nullptr;
        delete m_lpNlp;
        m_lpNlp = nullptr;
    }
    CNlp* nlp = new CNlp();
    m_lpNlp = nlp;
    nlp->SetLog(*m_lpLog);
    if (!nlp->Load(m_lpInfo)) {
        int code = nlp->GetLastError();
        m_lpLog->Error(1, "Init:Loading NLP %d", code);
        return code;
    }

    delete m_lpDict;
    m_lpDict = nullptr;
    m_lpDict = new CNlpDict();
    m_lpDict->SetLog(*m_lpLog);
    if (m_lpDict->Init(nlp) != 0) {
        m_lpLog->Error(1, "Init:Loading Dict interface");
        return kDictError;
    }
    if (flags & ZELTTS_OPEN_DEFDICT) {
        m_lpLog->Print(3, "Load Default Dict");
        int rc = m_lpDict->LoadDefDict();
        if (rc < 0)
            m_lpLog->Print(1, "Init:Loading Def Dict %d", rc);
    }
    return 0;
}

bool CSpeechFont::SetSpeed(unsigned long speed)
{
    if (!m_lpfnSetSpeedRatio)
        return false;
    m_dwPendingSpeed.store(static_cast<uint32_t>(speed), std::memory_order_release);
    m_bSpeedPending.store(true, std::memory_order_release);
    return true;
}
