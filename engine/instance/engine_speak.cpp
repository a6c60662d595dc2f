// Requests (speaking to the sound card, writing to a file) and playback
// control: the calls on the application's thread, the engine thread's
// handlers, and the one place where an output and its requests end.

#include <atomic>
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

// What Speak and Write hand to the engine thread, which takes the text
// (taken) once the request is in an open output.
struct SpeakRequest {
    Destination kind;
    const char* file;       // DEST_FILE: the file to create
    unsigned long format;   // DEST_FILE: the ZELTTS_FMT_* bits
    uint32_t device;        // DEST_SOUNDCARD: the device, read under m_mutex
    CText* text;            // the caller's until taken
    CRequest request;
    bool taken;
};

namespace {

// The code of an output that failed: its file could not be written, or
// the sound card could not play.
int OutputFailure(Destination kind)
{
    return kind == DEST_FILE ? E_ZELTTS_FILEERROR : E_ZELTTS_FAILED;
}

// A reset, close or open under way, for the scope: the engine thread's
// waits for a device give up (out_give_up.h).
class CStopWanted {
public:
    explicit CStopWanted(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~CStopWanted() { --m_count; }
    CStopWanted(const CStopWanted&) = delete;
    CStopWanted& operator=(const CStopWanted&) = delete;

private:
    std::atomic<int>& m_count;
};

}  // namespace

// ---- On the application's thread

int CEngine::QueueText(const char* text, unsigned long flags, Destination kind, const char* file, const char* name)
{
    const bool sync = !(flags & ZELTTS_ASYNC);
    CRequest request{std::make_shared<CZelCompletion>(), std::make_shared<CZelCompletion>()};
    std::shared_ptr<CUserMsgFence> fence;
    {
        CFunctionLog scope(m_lpLog, 2, name);
        const bool speak = kind == DEST_SOUNDCARD;
        CZelMutexLock lock(m_mutex);
        if (m_bStopping) {
            // Close or Open has begun: its reset would not see this request.
            m_lpLog->Error(2, "%s: the instance is closing", name);
            return E_ZELTTS_INVALIDARG;
        }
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
        t->m_wChunkFlags = CText::CHUNK_WHOLE;
        t->m_lpSignal = request.done;
        SpeakRequest r{kind, file, flags & ZELTTS_FMT_MASK, m_dwDevice, t.get(), request, false};
        int rc = TakeRequest(r);
        if (r.taken)
            t.release();
        else if (rc == 0 || rc == -1)
            rc = E_ZELTTS_INVALIDARG;  // the engine thread has ended: the instance is closing
        if (rc != 0) {
            m_lpLog->Error(speak ? 2 : 1, "%s:SetDestination %d", name, rc);
            return rc;
        }
        // The callback has the request's last messages before the call
        // returns; a call from the callback cannot wait for itself.
        CInstanceThread* events = m_lpThreadEvent.load();
        if (sync && events && !events->IsCurrentThread())
            fence = m_lpFence;
        if (sync && !speak)
            m_lpLog->Print(5, "Write:Wait for completion");
    }
    if (!sync)
        return E_ZELTTS_NOERROR;
    // Outside the lock, and nothing of the instance is touched after the
    // wait: a Close on another thread may be what ends it. A file is
    // complete at its END; a spoken text once it has played, while the
    // output may go on with texts queued after it.
    (kind == DEST_FILE ? request.ended : request.done)->Wait();
    if (fence)
        fence->Mark()->Wait();
    return request.ended->IsComplete() ? request.ended->GetResult() : E_ZELTTS_NOERROR;
}

int CEngine::TakeRequest(SpeakRequest& r)
{
    {
        CTurnFromOutside turn(*this);
        if (!NeedsNewCardOutput(r)) {
            try {
                return OnSpeak(r);
            } catch (...) {
                // As the engine thread's handler does: whatever the request
                // left half done ends with the instance's reset.
                m_lpLog->Exception(1, "TakeRequest");
                OnReset(E_ZELTTS_FAILED);
                return E_ZELTTS_FAILED;
            }
        }
    }
    return EngineThread()->SendMsg(ENGMSG_SPEAK, 0, reinterpret_cast<unsigned long>(&r));
}

bool CEngine::NeedsNewCardOutput(const SpeakRequest& r) const
{
    // A file, or the card while a file is written (refused as busy).
    if (r.kind != DEST_SOUNDCARD || (m_dwDestKind == DEST_FILE && !m_requests.empty()))
        return false;
    return !(m_lpDest && m_dwDestKind == DEST_SOUNDCARD && COutAbstract::IsOpenState(m_lpDest->GetState()));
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
    // Before the lock: a caller holding it may wait for the engine thread,
    // which may wait for a device.
    CStopWanted stop(m_nStopWanted);
    CZelMutexLock lock(m_mutex);
    m_lpLog->Print(15, "After Lock1");
    if (CInstanceThread* thread = EngineThread()) {
        thread->SendMsg(ENGMSG_RESET, 0, 0, true);
    } else {
        // A read step on another thread ends first; the read then finds
        // its texts gone.
        CZelLockGuard turn(m_turnLock);
        SyncTextsLog();
        OnReset();
    }
    return E_ZELTTS_NOERROR;
}

int CEngine::Pause()
{
    CFunctionLog scope(m_lpLog, 2, "Pause");
    CZelMutexLock lock(m_mutex);
    uint32_t state;
    Destination kind;
    {
        CZelLockGuard hold(m_stateLock);
        state = m_dwState;
        kind = m_dwActiveKind;
        if (state == ENGINE_SPEAKING && kind == DEST_SOUNDCARD)
            m_dwState = ENGINE_PAUSED;
    }
    if (state != ENGINE_SPEAKING) {
        m_lpLog->Error(1, "Pause:Not Playing %u", state);
        return E_ZELTTS_FAILED;
    }
    if (kind != DEST_SOUNDCARD) {
        // Resume would have nothing to undo: the file is written on.
        m_lpLog->Error(1, "Pause: a file being written is not paused");
        return E_ZELTTS_FAILED;
    }
    // From here on the instance counts as paused; the engine thread holds
    // synthesis back at its next step.
    if (CInstanceThread* thread = EngineThread())
        thread->PostMsg(ENGMSG_PAUSE, 0, 0, true);
    return E_ZELTTS_NOERROR;
}

int CEngine::Resume()
{
    CFunctionLog scope(m_lpLog, 2, "Resume");
    CZelMutexLock lock(m_mutex);
    uint32_t state;
    bool owed = false;
    {
        CZelLockGuard hold(m_stateLock);
        state = m_dwState;
        if (state == ENGINE_PAUSED) {
            m_dwState = ENGINE_SPEAKING;
        } else if (m_nResumesOwed > 0) {
            // The paused output has ended meanwhile: the instance is ready,
            // and this Resume is the pause's pair.
            --m_nResumesOwed;
            owed = true;
        }
    }
    if (owed) {
        m_lpLog->Print(2, "Resume: the paused output ended before it");
        return E_ZELTTS_NOERROR;
    }
    if (state != ENGINE_PAUSED) {
        m_lpLog->Error(1, "Resume:Not Paused %u", state);
        return E_ZELTTS_FAILED;
    }
    if (CInstanceThread* thread = EngineThread())
        thread->PostMsg(ENGMSG_RESUME, 0, 0, true);
    return E_ZELTTS_NOERROR;
}

uint32_t CEngine::GetState() const
{
    CZelLockGuard hold(m_stateLock);
    return m_dwState;
}

void CEngine::SetState(uint32_t state)
{
    CZelLockGuard hold(m_stateLock);
    m_dwState = state;
    if (state == ENGINE_READY)
        m_dwActiveKind = DEST_NONE;
}

bool CEngine::IsPauseWanted() const
{
    CZelLockGuard hold(m_stateLock);
    return m_dwState == ENGINE_PAUSED;
}

// ---- On the engine thread

int CEngine::OnSpeak(SpeakRequest& r)
{
    CFunctionLog scope(m_lpLog, 5, "OnSpeak");
    int rc = SetDestination(r.kind, r);
    if (rc != 0)
        return rc;
    if (!COutAbstract::IsOpenState(m_lpDest->GetState())) {
        // A new output.
        m_nOutputError = E_ZELTTS_NOERROR;
        rc = m_lpDest->Open();
        if (rc != 0) {
            // Refused: the caller hears why, the callback nothing.
            m_lpLog->Error(2, "Opening Dest %d", rc);
            ReleaseOutputCodec();
            return OutputFailure(r.kind);
        }
    } else if (m_dwOutputReport == OUTPUT_CLOSED) {
        // Its close failed, and the application was told the end: a new
        // output for it, which the destination will not report opened or
        // started again.
        m_lpLog->Print(15, "Already opened %u", m_lpDest->GetState());
        m_dwOutputReport = OUTPUT_OPEN;
        ReportStart();
    }
    if (!m_texts.AddTail(r.text))
        return E_ZELTTS_FAILED;
    r.taken = true;
    m_requests.push_back(r.request);
    // More output comes: an end told before is no longer the end.
    m_bEofSent = false;
    {
        CZelLockGuard hold(m_stateLock);
        if (m_dwState != ENGINE_PAUSED)
            m_dwState = ENGINE_SPEAKING;
        m_dwActiveKind = r.kind;
    }
    QueueSynthesis();
    return 0;
}

int CEngine::SetDestination(Destination kind, const SpeakRequest& request)
{
    if (kind == DEST_SOUNDCARD && kind == m_dwDestKind && m_lpDest) {
        // The device chosen now is the one its next output opens.
        static_cast<COutSoundCard*>(m_lpDest)->SetDeviceID(request.device);
        // An output that starts anew on the card: a codec set since the
        // last one ended gives way to the card's again.
        if (!m_bOutputHoldsCodec)
            HoldOutputCodec(true);
        return 0;
    }
    // An output in use keeps its destination.
    if (!m_requests.empty()) {
        m_lpLog->Error(2, "SetDestination: the instance is busy");
        return E_ZELTTS_BUSY;
    }
    ReleaseOutputCodec();
    // A file destination whose output has ended writes the next file: a
    // new one would make its logs anew, and each new log looks for the
    // logging library again where it is missing, which costs the caller
    // more than creating the file. Not after the instance's log changed:
    // its log is made from the log of its time.
    COutAbstract* reused = nullptr;
    if (kind == DEST_FILE && m_dwDestKind == DEST_FILE && m_lpDest &&
        !COutAbstract::IsOpenState(m_lpDest->GetState()) && m_dwDestLogVersion == m_lpLog.GetVersion()) {
        reused = m_lpDest;
        m_lpDest = nullptr;
    }
    m_dwDestKind = kind;
    if (m_lpDest) {
        // Its close is no news for the application.
        m_lpDest->Detach();
        m_lpDest->Dispose();
        m_lpDest = nullptr;
    }
    if (kind != DEST_SOUNDCARD && kind != DEST_FILE)
        return kind == DEST_NONE ? E_ZELTTS_BUSY : E_ZELTTS_NOTIMPLEMENTED;

    CSpeechFont* main = GetMainVoice();
    unsigned long rate = 0;
    bool volumeSet = false;
    unsigned long volume = 0;
    if (main) {
        rate = main->GetSamplingRate();
        volumeSet = main->IsVolumeSet();
        volume = main->GetVolume();
    }
    COutAbstract* dest = reused;
    if (kind == DEST_SOUNDCARD) {
        COutSoundCard* card = m_newBackend ? new COutSoundCard(m_newBackend()) : new COutSoundCard();
        card->SetDeviceID(request.device);
        dest = card;
        fnComputeWavformat(m_wfx, CodecType::CoderPCM, rate);
        if (volumeSet)
            card->SetVolume(volume);
        HoldOutputCodec(true);
    } else {
        if (!dest)
            dest = new COutFile();
        // The file's format is the codec that encodes it.
        const CodecType codec = HoldOutputCodec(false);
        fnComputeWavformat(m_wfx, codec, rate);
    }
    if (!reused) {
        m_dwDestLogVersion = m_lpLog.GetVersion();
        CLogQVTDyn* log = new CLogQVTDyn(*m_lpLog);
        log->SetUserData("Audio");
        dest->SetLog(log);
        dest->SetCallback(DestCbk, this);
        dest->SetDiscardCallback(DestDiscard, this);
        dest->WatchStop(&m_nStopWanted);
    }
    int rc = dest->Init(m_wfx);
    if (rc == 0 && kind == DEST_FILE) {
        rc = static_cast<COutFile*>(dest)->SetFileName(request.file, request.format);
        if (rc != 0)
            m_lpLog->Error(2, "Write:Dest.SetFileName %d", rc);
    }
    if (rc != 0) {
        // Not kept: the next request makes a new one.
        dest->Detach();
        dest->Dispose();
        m_dwDestKind = DEST_NONE;
        ReleaseOutputCodec();
        return rc;
    }
    m_lpDest = dest;
    return 0;
}

CodecType CEngine::HoldOutputCodec(bool card)
{
    CZelLockGuard hold(m_codecLock);
    if (card)
        UsePcmCodecLocked();
    else if (m_dwCodecHolds == 0)
        MatchCodecLocked();
    if (!m_bOutputHoldsCodec) {
        ++m_dwCodecHolds;
        m_bOutputHoldsCodec = true;
    }
    return m_lpCodec ? m_lpCodec->GetType() : m_dwCodecType;
}

void CEngine::ReleaseOutputCodec()
{
    if (!m_bOutputHoldsCodec)
        return;
    m_bOutputHoldsCodec = false;
    ReleaseCodec();
}

int CEngine::OnReset(int code)
{
    CFunctionLog scope(m_lpLog, 10, "OnReset");
    m_bResetting = true;
    // A destination that is not open has nothing to drop.
    if (m_lpDest && COutAbstract::IsOpenState(m_lpDest->GetState())) {
        if (m_lpDest->Flush() == OUT_E_STALLED) {
            EndOutput(GiveUpDestination());
        } else {
            m_lpLog->Print(13, "Pos %u", m_lpDest->GetPosition());
            CloseOutput(code);
        }
    } else if (!m_requests.empty()) {
        EndOutput(code);
    }
    // The steps of the output; a request that a caller waits to have
    // taken stays for its turn.
    if (CInstanceThread* thread = EngineThread())
        thread->DropPosted();
    m_bSynthQueued = false;
    ResetVoices();
    // A sample the codec held back belongs to the dropped texts.
    FinishCodec(nullptr);
    m_sentences.RemoveAll();
    m_texts.RemoveAll();
    m_bEofSent = false;
    m_bResetting = false;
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
        CZelLockGuard hold(m_voicesLock);
        for (list_item* p = m_voices.GetHeadPosition(); p;)
            voices.push_back(static_cast<CSpeechFont*>(m_voices.GetNext(p)));
    }
    for (CSpeechFont* voice : voices)
        voice->Reset();
}

void CEngine::BeginText()
{
    m_dwTextSpeed = 0;
    // The texts before have been read whole: the samples from here on are
    // this text's.
    if (m_bTagVolume) {
        m_bTagVolume = false;
        CZelLockGuard hold(m_codecLock);
        if (m_lpCodec)
            m_lpCodec->SetVolume(MainVolumeRatio());
    }
    CZelLockGuard hold(m_voicesLock);
    for (list_item* p = m_voices.GetHeadPosition(); p;)
        static_cast<CSpeechFont*>(m_voices.GetNext(p))->BeginText();
}

int CEngine::OnPause()
{
    // Pause and Resume post in any order: what counts is the state the
    // last of them left.
    if (!IsPauseWanted() || m_bSynthPaused || !m_lpDest || m_dwDestKind != DEST_SOUNDCARD)
        return 0;
    if (!COutAbstract::IsOpenState(m_lpDest->GetState()))
        return 0;
    // The card plays out what it holds; synthesis steps stop at their
    // next turn (OnSynthesize).
    m_lpDest->Pause();
    return 0;
}

int CEngine::OnResume()
{
    if (IsPauseWanted() || !m_bSynthPaused)
        return 0;
    m_bSynthPaused = false;
    // The card never reports a paused state of its own: whatever it
    // answers, output goes on.
    if (m_lpDest)
        m_lpDest->Resume();
    // The synthesis loop stopped at the pause: start it again.
    QueueSynthesis();
    return 0;
}

int CEngine::OnDestStopped(CZelMsg& msg)
{
    CFunctionLog scope(m_lpLog, 3, "OnDestStopped");
    if (m_requests.empty()) {
        m_lpLog->Print(3, "OnDestStopped: the output has ended already");
        return 0;
    }
    if (msg.wParam) {
        // Playback failed: nothing will drain the output.
        m_lpLog->Error(1, "OnDestStopped: output failed, reset");
        OnReset(OutputFailure(m_dwDestKind));
        return 0;
    }
    if (!m_bEofSent) {
        // The output ran dry while more was on its way (a text queued
        // after the end was told); it starts again with the new samples.
        m_lpLog->Print(3, "OnDestStopped: more to come, kept open");
        return 0;
    }
    if (!m_lpDest || !m_lpDest->IsPlayedOut()) {
        // News of a play-out that samples written since have overtaken;
        // their own comes later.
        m_lpLog->Print(3, "OnDestStopped: still playing, kept open");
        return 0;
    }
    m_bEofSent = false;
    CloseOutput(m_nOutputError);
    ResetVoices();
    m_sentences.SetPlaying(nullptr);
    m_sentences.Purge();
    ReleaseOutputCodec();
    return 0;
}

void CEngine::CloseOutput(int code)
{
    int rc = m_lpDest->Close();
    if (rc == OUT_E_STALLED)
        code = GiveUpDestination();
    else if (rc < 0)
        m_lpLog->Error(2, "Closing Dest %d: the output ends without its close", rc);
    EndOutput(code);
}

int CEngine::GiveUpDestination()
{
    const int code = OutputFailure(m_dwDestKind);
    m_lpLog->Error(1, "The %s does not answer: its output is given up",
                   m_dwDestKind == DEST_FILE ? "file" : "sound card");
    // What the queued events hold goes back while the instance lives; then
    // the destination tells nothing more, and goes once its device lets it.
    m_lpDest->ClearMsgQueue();
    m_lpDest->Detach();
    m_lpDest->Dispose();
    m_lpDest = nullptr;
    m_dwDestKind = DEST_NONE;
    ReleaseOutputCodec();
    return code;
}

void CEngine::EndOutput(int code)
{
    if (code == E_ZELTTS_NOERROR)
        code = m_nOutputError;
    {
        // Ready before END goes out: an application that calls as END comes
        // finds the output over. A pause of this output that no Resume
        // undid yet leaves a Resume owed: it still answers 0 (it is the
        // pause's pair), and finds the instance ready. One step under the
        // lock: a Pause that comes between would be lost.
        CZelLockGuard hold(m_stateLock);
        if (m_dwState == ENGINE_PAUSED)
            ++m_nResumesOwed;
        m_dwState = ENGINE_READY;
        m_dwActiveKind = DEST_NONE;
    }
    if (m_dwOutputReport != OUTPUT_CLOSED || !m_requests.empty()) {
        // An output that never started (no samples, or reset before its
        // first) still comes in a pair.
        if (m_dwOutputReport != OUTPUT_STARTED)
            SendUserMsg(ZELTTSMSG_START, 0, 0);
        m_dwOutputReport = OUTPUT_CLOSED;
        SendUserMsg(ZELTTSMSG_END, 0, static_cast<unsigned long>(static_cast<long>(code)));
    }
    std::vector<CRequest> ended;
    ended.swap(m_requests);
    m_nOutputError = E_ZELTTS_NOERROR;
    m_bSynthPaused = false;
    // After END is queued: a caller that wakes and waits for the callback
    // finds it queued before its mark.
    for (CRequest& request : ended) {
        request.ended->Complete(code);
        request.done->Complete(code);
    }
}
