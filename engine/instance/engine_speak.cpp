// Speaking to the sound card, writing to a file and playback control: the
// calls on the application's thread and their handlers on the engine
// thread.

#include <memory>
#include <vector>

#include "instance/engine.h"
#include "instance/engine_threads.h"
#include "output/out_file.h"
#include "output/out_soundcard.h"
#include "voice/speech_font.h"
#include "text/text.h"
#include "files/zelfilesys.h"
#include "logging/zelfunctionlog.h"
#include "files/zelpath.h"

namespace {

// Holds m_mutex for a scope; only a lock that was taken is released.
class EngineLock {
public:
    explicit EngineLock(CZelMutex& mutex) : m_mutex(mutex), m_bTaken(mutex.Lock() == 0) {}
    ~EngineLock() { Unlock(); }
    void Unlock()
    {
        if (m_bTaken)
            m_mutex.Unlock();
        m_bTaken = false;
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    CZelMutex& m_mutex;
    bool m_bTaken;
};

// What Write asks of the engine thread besides the destination's kind.
struct DestRequest {
    const char* file;
    unsigned long flags;
    int destResult;
    int fileResult;
};

// The destination changes on the engine thread: none of its steps is then
// using the old one, and a request queued before is handled first.
int ChangeDestination(CEngine& engine, Destination kind, DestRequest& request)
{
    request.destResult = 0;
    request.fileResult = 0;
    int rc = engine.m_lpThreadEngine->SendMsg(ENGMSG_SETDEST, kind, reinterpret_cast<unsigned long>(&request));
    // Not handled: the engine thread was resetting or has ended.
    if (rc == -1)
        request.destResult = E_ZELTTS_BUSY;
    return rc;
}

// The codec of the sound card: 16-bit PCM. Not through SetSettings: this
// runs on the engine thread while a Speak holds m_mutex, which a volume
// setting waits for while it holds the settings' own lock.
void UsePcmCodec(CEngine& engine, CSpeechFont* main)
{
    unsigned long ratio = 100;
    if (main) {
        auto voiceHold = main->LockSettings();
        ratio = main->m_dwVolumeRatio;
    }
    auto hold = engine.LockCodec();
    if (engine.m_lpCodec && engine.m_lpCodec->GetType() == CodecType::CoderPCM) {
        engine.m_dwCodecType = CodecType::CoderPCM;
        return;
    }
    delete engine.m_lpCodec;
    engine.m_dwCodecType = CodecType::CoderPCM;
    engine.m_lpCodec = CreateCodec(CodecType::CoderPCM);
    if (engine.m_lpCodec)
        engine.m_lpCodec->SetVolume(ratio);
}

bool IsBusy(uint32_t state)
{
    return state == ENGINE_SPEAKING || state == ENGINE_PAUSED;
}

}  // namespace

// ---- On the application's thread

int CEngine::QueueText(const char* text, unsigned long flags, Destination kind, const char* file, const char* name)
{
    CZelCompletionPtr done;
    std::shared_ptr<CUserMsgFence> fence;
    {
        CFunctionLog scope(m_lpLog, 2, name);
        const bool speak = kind == DEST_SOUNDCARD;
        EngineLock lock(m_mutex);
        if (!InitThreads()) {
            m_lpLog->Error(2, "%s:E_ZELTTS_THREADERROR", name);
            return E_ZELTTS_THREADERROR;
        }

        // The text first: a text that is refused leaves the output (and any
        // file) as it was.
        std::unique_ptr<CText> t(CreateText(text, flags));
        if (!t) {
            m_lpLog->Error(1, speak ? "Speak:Creating Text container" : "Write:Create Text container");
            return E_ZELTTS_INVALIDARG;
        }
        DestRequest request{file, flags & ZELTTS_FMT_MASK, 0, 0};
        ChangeDestination(*this, kind, request);
        if (request.destResult != 0) {
            m_lpLog->Error(speak ? 2 : 1, "%s:SetDestination %d", name, request.destResult);
            return request.destResult;
        }
        if (request.fileResult != 0) {
            m_lpLog->Error(2, "Write:Dest.SetFileName %d", request.fileResult);
            return request.fileResult;
        }
        t->m_wChunkFlags = CText::CHUNK_WHOLE;
        if (!(flags & ZELTTS_ASYNC)) {
            done = std::make_shared<CZelCompletion>();
            t->m_lpSignal = done;
            // The callback has the request's last messages before the call
            // returns; a call from the callback cannot wait for itself.
            if (!m_lpThreadEvent->IsCurrentThread())
                fence = m_lpFence;
        }
        // A post that fails drops the text, which completes the caller.
        m_lpThreadEngine->PostMsg(ENGMSG_SPEAK, reinterpret_cast<unsigned long>(t.release()), kind);
        if (done && !speak)
            m_lpLog->Print(5, "Write:Wait for completion");
    }
    // Outside the lock, and nothing of the instance is touched after the
    // wait: a Close on another thread may be what completes it. Every user
    // message of the request is queued by the time it completes.
    if (done)
        done->Wait();
    if (fence)
        fence->Mark()->Wait();
    return E_ZELTTS_NOERROR;
}

int CEngine::Speak(const char* text, unsigned long flags)
{
    if (!text) {
        m_lpLog->Error(2, "Speak:No Text");
        return E_ZELTTS_INVALIDARG;
    }
    return QueueText(text, flags, DEST_SOUNDCARD, nullptr, "Speak");
}

int CEngine::Write(const char* text, const char* file, unsigned long flags)
{
    if (!text) {
        m_lpLog->Error(1, "Write:No Text");
        return E_ZELTTS_INVALIDARG;
    }
    if (!file || !*file) {
        m_lpLog->Error(1, "Write:No File");
        return E_ZELTTS_INVALIDARG;
    }
    {
        CFunctionLog scope(m_lpLog, 2, "Write");
        CZelPathComponent path;
        path.SetFullPath(file);
        m_lpLog->Print(8, "Write Saving to %s", path.GetFullPath().c_str());
        unsigned long attributes = 0;
        if (!zelGetFileAttr(path.GetFilePath().c_str(), attributes) || !(attributes & ZEL_ATTR_DIRECTORY) ||
            (attributes & ZEL_ATTR_READONLY)) {
            m_lpLog->Error(1, "Write:Dir Attributes %lu", attributes);
            return E_ZELTTS_INVALIDARG;
        }
    }
    return QueueText(text, flags, DEST_FILE, file, "Write");
}

int CEngine::Reset()
{
    CFunctionLog scope(m_lpLog, 2, "Reset");
    EngineLock lock(m_mutex);
    m_lpLog->Print(15, "After Lock1");
    if (m_lpThreadEngine) {
        m_lpThreadEngine->SendMsg(ENGMSG_RESET, 0, 0, true);
    } else {
        // A read step on another thread ends first; the read then finds
        // its texts gone.
        std::lock_guard<std::mutex> pull(m_pullLock);
        OnReset();
    }
    return E_ZELTTS_NOERROR;
}

int CEngine::Pause()
{
    CFunctionLog scope(m_lpLog, 2, "Pause");
    EngineLock lock(m_mutex);
    uint32_t state = m_dwState;
    if (state != ENGINE_SPEAKING) {
        m_lpLog->Error(1, "Pause:Not Playing %u", state);
        return E_ZELTTS_FAILED;
    }
    if (m_lpThreadEngine)
        m_lpThreadEngine->PostMsg(ENGMSG_PAUSE, 0, 0, true);
    return E_ZELTTS_NOERROR;
}

int CEngine::Resume()
{
    CFunctionLog scope(m_lpLog, 2, "Resume");
    EngineLock lock(m_mutex);
    uint32_t state = m_dwState;
    if (state != ENGINE_PAUSED) {
        m_lpLog->Error(1, "Resume:Not Paused %u", state);
        return E_ZELTTS_FAILED;
    }
    if (m_lpThreadEngine)
        m_lpThreadEngine->PostMsg(ENGMSG_RESUME, 0, 0, true);
    return E_ZELTTS_NOERROR;
}

int CEngine::SetDestination(Destination kind)
{
    if (kind == m_dwDestKind && m_lpDest && kind != DEST_FILE) {
        // An output that starts anew on the card: a codec set since the
        // last one ended gives way to the card's again.
        if (!m_bOutputHoldsCodec) {
            UsePcmCodec(*this, GetMainVoice());
            HoldOutputCodec();
        }
        return 0;
    }
    // Paused output still holds sentences of the destination.
    if (IsBusy(m_dwState))
        return E_ZELTTS_BUSY;
    ReleaseOutputCodec();
    m_dwDestKind = kind;
    if (m_lpDest) {
        // Its close is no news for the application.
        m_lpDest->SetCallback(nullptr, nullptr);
        delete m_lpDest;
        m_lpDest = nullptr;
    }
    if (kind != DEST_SOUNDCARD && kind != DEST_FILE)
        return kind == DEST_NONE ? E_ZELTTS_BUSY : E_ZELTTS_NOTIMPLEMENTED;

    CSpeechFont* main = GetMainVoice();
    const unsigned long rate = main ? main->m_dwSamplingRate : 0;
    COutAbstract* dest = nullptr;
    if (kind == DEST_SOUNDCARD) {
        COutSoundCard* card = m_newBackend ? new COutSoundCard(m_newBackend()) : new COutSoundCard();
        card->SetDeviceID(m_dwDevice);
        dest = card;
        fnComputeWavformat(m_wfx, 1, rate, 16);
        if (main && main->m_bVolumeSet)
            card->SetVolume(main->m_dwVolume);
        UsePcmCodec(*this, main);
    } else {
        dest = new COutFile();
        const unsigned long ratio = MainVolumeRatio();
        CodecType codec;
        {
            // The file's format is the codec that encodes it: the one set,
            // unless a pull read still holds another.
            auto hold = LockCodec();
            if (m_dwCodecHolds == 0)
                MatchCodecLocked(ratio);
            codec = m_lpCodec ? m_lpCodec->GetType() : m_dwCodecType;
        }
        fnComputeWavformat(m_wfx, static_cast<unsigned long>(codec), rate, 16);
    }
    CLogQVTDyn* log = new CLogQVTDyn(*m_lpLog);
    log->SetUserData("Audio");
    dest->SetLog(log);
    dest->SetCallback(DestCbk, this);
    dest->SetDiscardCallback(DestDiscard, this);
    int rc = dest->Init(m_wfx);
    if (rc != 0) {
        // Not kept: the next request makes a new one.
        dest->SetCallback(nullptr, nullptr);
        delete dest;
        m_dwDestKind = DEST_NONE;
        return rc;
    }
    m_lpDest = dest;
    HoldOutputCodec();
    return 0;
}

void CEngine::HoldOutputCodec()
{
    if (m_bOutputHoldsCodec)
        return;
    HoldCodec();
    m_bOutputHoldsCodec = true;
}

void CEngine::ReleaseOutputCodec()
{
    if (!m_bOutputHoldsCodec)
        return;
    m_bOutputHoldsCodec = false;
    ReleaseCodec();
}

// ---- On the engine thread

int CEngine::OnSetDestination(CZelMsg& msg)
{
    DestRequest* request = reinterpret_cast<DestRequest*>(msg.lParam);
    if (!request)
        return E_ZELTTS_INVALIDARG;
    request->destResult = SetDestination(static_cast<Destination>(msg.wParam));
    if (request->destResult == 0 && msg.wParam == DEST_FILE) {
        request->fileResult = static_cast<COutFile*>(m_lpDest)->SetFileName(request->file, request->flags);
        // No output follows a file that cannot be made.
        if (request->fileResult != 0)
            ReleaseOutputCodec();
    }
    return 0;
}

int CEngine::OnSpeak(CZelMsg& msg)
{
    CFunctionLog scope(m_lpLog, 5, "OnSpeak");
    if (CText* t = reinterpret_cast<CText*>(msg.wParam)) {
        if (!m_texts.AddTail(t))
            delete t;
        // More output comes: an end told before is no longer the end.
        m_bEofSent = false;
    }
    if (!m_lpDest) {
        m_lpLog->Error(2, "NO DEST!!!");
        OnReset();
        return E_ZELTTS_FAILED;
    }
    uint32_t state = m_lpDest->GetState();
    if (state == OUT_OPENED || state == OUT_PLAYING) {
        m_lpLog->Print(15, "Already opened %u", state);
        if (m_dwOutputReport == OUTPUT_CLOSED) {
            // Its close failed, and the application was told the end: a
            // new output for it, which the destination will not report
            // opened or started again.
            m_dwOutputReport = OUTPUT_OPEN;
            ReportStart();
        }
    } else if (int rc = m_lpDest->Open()) {
        m_lpLog->Error(2, "Opening Dest %d", rc);
        OnReset();
        return 0;
    }
    m_dwState = ENGINE_SPEAKING;
    m_lpThreadEngine->PostMsg(ENGMSG_SYNTHESIZE, 0, 0);
    return 0;
}

int CEngine::OnReset()
{
    CFunctionLog scope(m_lpLog, 10, "OnReset");
    m_bResetting = true;
    // A destination that is not open has nothing to drop, and its close
    // would be news to nobody.
    if (m_lpDest && COutAbstract::IsOpenState(m_lpDest->GetState())) {
        m_lpDest->Flush();
        m_lpLog->Print(13, "Pos %u", m_lpDest->GetPosition());
        CloseOutput();
    }
    if (m_lpThreadEngine)
        m_lpThreadEngine->ResetMsg();
    ResetVoices();
    // A sample the codec held back belongs to the dropped texts.
    FinishCodec(nullptr);
    m_sentences.RemoveAll();
    // Completes what the texts still hold.
    m_texts.RemoveAll();
    CompleteAtStop();
    m_bEofSent = false;
    m_bResetting = false;
    m_dwState = ENGINE_READY;
    m_bOutputOn = true;
    m_nNlpError = 0;
    ReleaseOutputCodec();
    return 0;
}

void CEngine::ResetVoices()
{
    // Reset without the list's lock: voices are only removed by the
    // destructor, and a plug-in call is no place to hold a lock.
    std::vector<CSpeechFont*> voices;
    {
        std::lock_guard<std::mutex> hold(m_voicesLock);
        for (list_item* p = m_voices.GetHeadPosition(); p;)
            voices.push_back(static_cast<CSpeechFont*>(m_voices.GetNext(p)));
    }
    for (CSpeechFont* voice : voices)
        voice->Reset();
}

void CEngine::BeginText()
{
    m_dwTextSpeed = 0;
    std::lock_guard<std::mutex> hold(m_voicesLock);
    for (list_item* p = m_voices.GetHeadPosition(); p;)
        static_cast<CSpeechFont*>(m_voices.GetNext(p))->BeginText();
}

int CEngine::OnPause(CZelMsg&)
{
    if (!m_lpDest || m_dwDestKind != DEST_SOUNDCARD || m_dwState != ENGINE_SPEAKING)
        return 0;
    uint32_t state = m_lpDest->GetState();
    if (state != OUT_OPENED && state != OUT_PLAYING && state != OUT_PAUSED)
        return 0;
    m_lpDest->Pause();
    // Synthesis steps still queued now do nothing (OnSynthesize), while
    // queued texts and the destination's reports stay for later.
    m_dwState = ENGINE_PAUSED;
    return 0;
}

int CEngine::OnResume(CZelMsg&)
{
    if (!m_lpDest || m_dwDestKind != DEST_SOUNDCARD || m_dwState != ENGINE_PAUSED)
        return 0;
    // The card plays out what it holds while paused and never reports a
    // paused state of its own: whatever it answers, output goes on.
    m_lpDest->Resume();
    m_dwState = ENGINE_SPEAKING;
    SelectNextStep();
    return 0;
}

int CEngine::SelectNextStep()
{
    // The synthesis loop stopped at the pause: start it again.
    if (m_lpThreadEngine)
        m_lpThreadEngine->PostMsg(ENGMSG_SYNTHESIZE, 0, 0);
    return 0;
}

int CEngine::OnDestStopped(CZelMsg& msg)
{
    CFunctionLog scope(m_lpLog, 3, "OnDestStopped");
    if (msg.wParam) {
        // Playback failed: nothing will drain the output.
        m_lpLog->Error(1, "OnDestStopped: output failed, reset");
        OnReset();
        return 0;
    }
    if (!m_bEofSent) {
        // The output ran dry while more was on its way (a text queued
        // after the end was told); it starts again with the new samples.
        m_lpLog->Print(3, "OnDestStopped: more to come, kept open");
        return 0;
    }
    m_bEofSent = false;
    if (m_lpDest)
        CloseOutput();
    m_dwState = ENGINE_READY;
    ResetVoices();
    m_sentences.SetPlaying(nullptr);
    m_sentences.Purge();
    CompleteAtStop();
    ReleaseOutputCodec();
    return 0;
}

void CEngine::CloseOutput()
{
    int rc = m_lpDest->Close();
    if (m_dwOutputReport != OUTPUT_CLOSED) {
        m_lpLog->Error(2, "Closing Dest %d: the output ends without its close", rc);
        m_dwState = ENGINE_READY;
        ReportEnd();
    }
}

void CEngine::CompleteAtStop()
{
    std::vector<CZelCompletionPtr> done;
    done.swap(m_doneAtStop);
    for (CZelCompletionPtr& completion : done)
        completion->Complete(0);
}
