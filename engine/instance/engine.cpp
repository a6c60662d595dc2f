// The engine instance's life: construction, Init with the voices, the
// codec and the preprocessors, the voice list, the log and destruction.

#include "instance/engine.h"

#include "catalogue/enumerator.h"
#include "instance/engine_threads.h"
#include "voice/speech_font.h"
#include "catalogue/speech_font_info.h"
#include "text/text_prepro.h"
#include "logging/zelfunctionlog.h"

namespace {

// LoadDefSettings' answer when the list has no head voice or that voice has no catalogue record.
constexpr int kNoVoice = -22;

// A synthesis block's time: long enough that its message costs nothing
// beside it, short enough for a thread that takes the turn unannounced.
constexpr std::chrono::microseconds kSynthesisBlock{2000};

} // namespace

CEngine::CEngine(CEngineContainer* container, CEnumerator* catalogue)
    : m_lpContainer(container),
      m_bInit(false),
      m_dwOpenFlags(0),
      m_lpCatalogue(catalogue),
      m_lpLog(&m_ownLog),
      m_lpFence(std::make_shared<CUserMsgFence>()),
      m_synthesisBlock(kSynthesisBlock),
      m_dwDevice(0),
      m_dwLastMsg(1),
      m_dwCurMsg(0),
      m_nNlpError(0),
      m_bOutputOn(true),
      m_lpDest(nullptr),
      m_dwDestKind(DEST_NONE),
      m_wfx(),
      m_samples(),
      m_sentences(5),
      m_dwState(ENGINE_NEW),
      m_lpCodec(nullptr),
      m_dwCodecType(CodecType::CoderPCM)
{
    // This reference is released only at the destructor's end, so every voice record the instance
    // reads outlives its voices.
    if (m_lpCatalogue)
        m_lpCatalogue->AddRef();
}

CEngine::~CEngine()
{
    m_lpLog->Print(2, "~CEngine");
    // No worker may touch what follows once it is gone.
    EndThreads();

    {
        // Voices are only ever removed here, which is why a voice pointer handed out earlier stays
        // valid for the instance's life.
        CZelLockGuard hold(m_voicesLock);
        while (!m_voices.IsEmpty())
            delete static_cast<CSpeechFont*>(m_voices.RemoveHead());
    }
    m_lpLog->Print(10, "end deleting speechfont");

    // The preprocessors are filled by Init before the instance is handed out, so no lock guards
    // them.
    while (!m_prepros.IsEmpty())
        delete static_cast<CTextPrepro*>(m_prepros.RemoveHead());

    {
        CZelLockGuard hold(m_codecLock);
        // The codec is left null under its lock, so no later reader can reach the freed object.
        delete m_lpCodec;
        m_lpCodec = nullptr;
    }
    {
        CZelLockGuard turn(m_turnLock);
        // m_lpDest belongs to the engine's turn, so it is torn down while the turn is held.
        if (m_lpDest) {
            // The reset ended the output: its close is no news.
            m_lpDest->Detach();
            m_lpDest->Dispose();
            m_lpDest = nullptr;
        }
    }
    m_lpLog->Print(10, "end deleting DestOut");
    // The catalogue is released last, after every voice that read its records is gone.
    if (m_lpCatalogue)
        m_lpCatalogue->Release();
}

void CEngine::SetLog(std::shared_ptr<CLogQVTDyn> log)
{
    // Each log is tagged with the class name before any thread can write to it.
    if (log)
        log->SetUserData("CEngine");
    m_lpLog.Set(std::move(log));
    // The sentence queue swaps its log under its own lock; the text queue
    // takes the new one at the engine's next turn (SyncTextsLog): waiting
    // for the turn here could wait for a device.
    m_sentences.AttachLog(m_lpLog);
}

void CEngine::SetLog(CLogQVTDyn* log)
{
    if (log)
        log->SetUserData("CEngine");
    m_lpLog.SetBorrowed(log);
    m_sentences.AttachLog(m_lpLog);
    CZelLockGuard turn(m_turnLock);
    // This overload hands the text queue its new log at once, holding the turn. The shared
    // overload leaves that to the next turn.
    SyncTextsLog();
}

// The text queue's log is made again only when the instance log's version moved. For example, with
// the stored version at 0 and the log at 3, the first call attaches and stores 3, and later calls
// return at once until SetLog changes the version.
void CEngine::SyncTextsLog()
{
    const uint32_t version = m_lpLog.GetVersion();
    if (version == m_dwTextsLogVersion)
        return;
    m_dwTextsLogVersion = version;
    m_texts.AttachLog(m_lpLog);
}

CSpeechFont* CEngine::LoadVoice(CSpeechFontInfo* info)
{
    CSpeechFont* voice = new CSpeechFont();
    // The voice gets the instance log before Load, so its load errors are logged too. A voice that
    // fails is deleted here and never returned.
    voice->SetLog(*m_lpLog);
    if (voice->Load(info, m_dwOpenFlags))
        return voice;
    m_lpLog->Error(1, "Init:Loading Voice %d", voice->GetLastError());
    delete voice;
    return nullptr;
}

void CEngine::AddVoice(CSpeechFont* voice)
{
    CZelLockGuard hold(m_voicesLock);
    m_voices.AddTail(voice);
}

int CEngine::Init(const char* voice, unsigned long flags)
{
    CFunctionLog scope(m_lpLog, 3, "Init");
    try {
        // The flags are stored before the name check, so they stay set even when Init refuses.
        m_dwOpenFlags = static_cast<uint32_t>(flags);
        if (!voice) {
            m_lpLog->Error(1, "Init:No Name...");
            return E_ZELTTS_INVALIDARG;
        }
        m_lpLog->Info(2, "Begin Init of %s with %lu flag", voice, flags);
        m_strVoiceName = voice;

        // Without a catalogue, every name counts as unknown.
        CSpeechFontInfo* info = m_lpCatalogue ? m_lpCatalogue->GetFontInfo(voice) : nullptr;
        if (!info) {
            m_lpLog->Error(1, "Init:SpeechfontInfo not found");
            return E_ZELTTS_INVALIDARG;
        }

        CSpeechFont* main = LoadVoice(info);
        if (!main)
            return E_ZELTTS_INVALIDARG;
        // The main voice must be the list's first entry: GetMainVoice takes the head, and
        // LoadDefSettings and the codec's volume below read it.
        AddVoice(main);

        // This resets the codec type to 16-bit PCM, so the codec made just after is PCM. Its
        // answer is not checked.
        LoadDefSettings();

        {
            CZelLockGuard hold(m_codecLock);
            // Any codec already present is replaced. Its volume comes from the main voice just
            // loaded.
            delete m_lpCodec;
            m_lpCodec = CreateCodec(m_dwCodecType);
            if (!m_lpCodec) {
                m_lpLog->Error(1, "Init:Creating Codec %u", static_cast<unsigned>(m_dwCodecType));
                return E_ZELTTS_INVALIDARG;
            }
            m_lpCodec->SetVolume(MainVolumeRatio());
        }

        // The secondary voice and preprocessors are optional. When they do not load, nothing is
        // reported and Init still succeeds.
        LoadSecondaryVoice(info);
        AddPreprocessors(info);

        SetState(ENGINE_READY);
        m_bInit = true;
        return E_ZELTTS_NOERROR;
    } catch (...) {
        // An exception becomes E_ZELTTS_FAILED. Whatever was loaded before it stays in the
        // instance until the destructor frees it.
        return E_ZELTTS_FAILED;
    }
}

void CEngine::LoadSecondaryVoice(CSpeechFontInfo* mainInfo)
{
    CZelString name;
    // Without a "Secondary" value no other voice is loaded.
    if (!mainInfo->ReadData("Secondary", name, KEYTYPE_GLOBAL))
        return;
    CSpeechFontInfo* info = m_lpCatalogue ? m_lpCatalogue->GetFontInfo(name) : nullptr;
    // A voice names itself: it is loaded already.
    if (!info || info == mainInfo)
        return;
    if (CSpeechFont* secondary = LoadVoice(info))
        AddVoice(secondary);
}

void CEngine::AddPrepro(const char* description)
{
    // A description that makes no preprocessor is skipped silently.
    if (CTextPrepro* prepro = CreatePrepro(description))
        m_prepros.AddTail(prepro);
}

void CEngine::AddPreprocessors(CSpeechFontInfo* mainInfo)
{
    // The list keeps running order, so "Vce" always runs before the voice's own "Textpro".
    AddPrepro("Vce");
    CZelString textpro;
    if (mainInfo->ReadData("Textpro", textpro, KEYTYPE_GLOBAL))
        AddPrepro(textpro);
}

int CEngine::LoadDefSettings()
{
    CFunctionLog scope(m_lpLog, 3, "LoadDefSettings");
    CSpeechFont* main = GetMainVoice();
    if (!main || !main->GetInfo()) {
        m_lpLog->Error(1, "LoadDefSettings:No Voice");
        return kNoVoice;
    }
    {
        CZelLockGuard hold(m_codecLock);
        m_dwCodecType = CodecType::CoderPCM;
    }
    {
        CZelMutexLock lock(m_mutex);
        m_dwDevice = 0xFFFFFFFFu;
    }
    m_dwMsgMask = ZELTTS_MSGMASK_DEFAULT;
    return 0;
}

CSpeechFont* CEngine::GetMainVoice() const
{
    CZelLockGuard hold(m_voicesLock);
    return static_cast<CSpeechFont*>(m_voices.GetHead());
}

int CEngine::GetNumVoices() const
{
    CZelLockGuard hold(m_voicesLock);
    return m_voices.GetCount();
}

const char* CEngine::GetMainVoiceName() const
{
    CSpeechFont* main = GetMainVoice();
    CSpeechFontInfo* info = main ? main->GetInfo() : nullptr;
    // The name lives in the catalogue record, so it stays valid as long as that record does.
    return info ? info->m_strFontName.c_str() : nullptr;
}

int CEngine::GetMainVoiceInfo(ZELTTSINFO& info) const
{
    const char* name = GetMainVoiceName();
    if (!name || !m_lpCatalogue)
        return E_ZELTTS_INVALIDARG;
    return m_lpCatalogue->GetSpeechFontInfo(name, info) ? E_ZELTTS_NOERROR : E_ZELTTS_INVALIDARG;
}

// Found voices are matched by record pointer. For a record not loaded yet, a new voice is
// appended; if it fails to load, the main voice (the head) is answered, which is null only with an
// empty list.
CSpeechFont* CEngine::GetSpeechFont(CSpeechFontInfo* info)
{
    {
        CZelLockGuard hold(m_voicesLock);
        for (list_item* p = m_voices.GetHeadPosition(); p;) {
            CSpeechFont* voice = static_cast<CSpeechFont*>(m_voices.GetNext(p));
            if (voice->GetInfo() == info)
                return voice;
        }
    }
    // Loaded without the list's lock: only this thread adds voices.
    if (info) {
        if (CSpeechFont* voice = LoadVoice(info)) {
            AddVoice(voice);
            return voice;
        }
    }
    return GetMainVoice();
}

void CEngine::SetMainVoice(CSpeechFont* voice)
{
    CZelLockGuard hold(m_voicesLock);
    // A null voice or one not in the list changes nothing. Swapping keeps the old main voice in
    // the list: with A, B, C and C chosen, the list becomes C, B, A.
    list_item* position = voice ? m_voices.Find(voice) : nullptr;
    if (position && position != m_voices.GetHeadPosition())
        m_voices.Exchange(position, m_voices.GetHeadPosition());
}
