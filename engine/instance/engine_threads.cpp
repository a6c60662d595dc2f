// The instance's worker threads: their start, the engine thread's message
// loop and their end.

#include "instance/engine_threads.h"

#include <chrono>

#include "instance/engine.h"
#include "logging/zelfunctionlog.h"

#include <pthread.h>
#include <signal.h>

namespace {

// Marks each event thread as it starts. A thread key, not thread_local:
// the library is often loaded with dlopen, and a thread_local of a loaded
// library lives in blocks that glibc allocates lazily, which some
// ThreadSanitizer runtimes misjudge and then fail to map shadow for.
class CEventThreadMark {
public:
    CEventThreadMark() : m_bKey(pthread_key_create(&m_key, nullptr) == 0) {}
    ~CEventThreadMark()
    {
        if (m_bKey)
            pthread_key_delete(m_key);
    }
    CEventThreadMark(const CEventThreadMark&) = delete;
    CEventThreadMark& operator=(const CEventThreadMark&) = delete;

    void Set(CEngine* engine)
    {
        if (m_bKey)
            pthread_setspecific(m_key, engine);
    }
    // The instance whose event thread calls this; null on any other thread.
    CEngine* Get() const { return m_bKey ? static_cast<CEngine*>(pthread_getspecific(m_key)) : nullptr; }

private:
    pthread_key_t m_key;
    bool m_bKey;
};

CEventThreadMark& EventThreadMark()
{
    static CEventThreadMark mark;
    return mark;
}

// Completes and frees the completion a mark carries.
void ReachMark(unsigned long lParam)
{
    CZelCompletionPtr* mark = reinterpret_cast<CZelCompletionPtr*>(lParam);
    if (!mark)
        return;
    (*mark)->Complete(0);
    delete mark;
}

}  // namespace

// ---- CInstanceThread

CInstanceThread::CInstanceThread(CEngine* engine, Role role) : m_lpEngine(engine), m_role(role) {}

CInstanceThread::~CInstanceThread()
{
    Shutdown();
}

bool CInstanceThread::IsEventThread()
{
    return EventThreadMark().Get() != nullptr;
}

CEngine* CInstanceThread::CurrentEventEngine()
{
    return EventThreadMark().Get();
}

void CInstanceThread::OnStart()
{
    // A write into a pipe whose reader has gone (a FIFO written to, a sound
    // server's pipe) fails with EPIPE instead of ending the application;
    // the threads the engine thread starts inherit this.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    if (m_role == ROLE_EVENT && m_lpEngine)
        EventThreadMark().Set(m_lpEngine);
    if (!m_lpEngine)
        return;
    m_lpEngine->GetLog()->Print(15, m_role == ROLE_ENGINE ? "Thread Started" : "Event Thread Started");
}

int CInstanceThread::MsgHandler(CZelMsg& msg)
{
    if (m_role == ROLE_EVENT && msg.id == EVTMSG_MARK) {
        ReachMark(msg.lParam);
        return 0;
    }
    if (!m_lpEngine)
        return -1;
    if (m_role == ROLE_ENGINE)
        m_lpEngine->OnThreadMsg(msg);
    else
        m_lpEngine->OnSendUserMsg(msg.id, msg.wParam, msg.lParam);
    return 0;
}

void CInstanceThread::OnMsgDiscard(CZelMsg& msg)
{
    if (m_role == ROLE_ENGINE)
        return;
    if (msg.id == EVTMSG_MARK)
        ReachMark(msg.lParam);
    else
        FreeUserMsgParam(msg.id, msg.lParam);
}

// ---- CUserMsgFence

CZelCompletionPtr CUserMsgFence::Mark()
{
    CZelCompletionPtr reached = std::make_shared<CZelCompletion>();
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_lpThread) {
        reached->Complete(0);
        return reached;
    }
    // A post that fails discards the mark, which completes it.
    m_lpThread->PostMsg(EVTMSG_MARK, 0, reinterpret_cast<unsigned long>(new CZelCompletionPtr(reached)));
    return reached;
}

void CUserMsgFence::Attach(CInstanceThread* thread)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_lpThread = thread;
}

void CUserMsgFence::Detach()
{
    Attach(nullptr);
}

// ---- CEngine

namespace {

// How long the engine thread lets threads that wait for its turn go first,
// at the most: a woken thread may take a while to be scheduled.
constexpr std::chrono::milliseconds kGiveWay{50};

// Creates and starts one worker; null (logged) when it does not start. It
// is not waited for: messages queue until its loop runs, so the first
// request waits for the engine thread's start alone, while the event
// thread starts beside it.
CInstanceThread* StartThread(CEngine* engine, CInstanceThread::Role role)
{
    const bool events = role == CInstanceThread::ROLE_EVENT;
    CLogQVTDyn* log = engine->GetLog();
    CInstanceThread* thread = new CInstanceThread(engine, role);
    int rc = thread->Create();
    if (rc != 0) {
        log->Error(1, events ? "Init:Create Event Thread %d" : "Init:Create Engine Thread %d", rc);
        delete thread;
        return nullptr;
    }
    rc = thread->Run();
    if (rc != 0) {
        log->Error(1, events ? "Init:Starting Event Thread %d" : "Init:Starting Engine Thread %d", rc);
        delete thread;
        return nullptr;
    }
    return thread;
}

}  // namespace

bool CEngine::InitThreads()
{
    // A thread that failed to start is not kept: the next request tries
    // again instead of posting to a loop that never runs. The event thread
    // comes first, so that the engine thread always has it.
    if (!m_lpThreadEvent.load()) {
        CInstanceThread* thread = StartThread(this, CInstanceThread::ROLE_EVENT);
        if (!thread)
            return false;
        m_lpThreadEvent = thread;
        m_lpFence->Attach(thread);
    }
    if (!m_lpThreadEngine.load()) {
        CInstanceThread* thread = StartThread(this, CInstanceThread::ROLE_ENGINE);
        if (!thread)
            return false;
        m_lpThreadEngine = thread;
    }
    return true;
}

int CEngine::OnThreadMsg(CZelMsg& msg)
{
    CFunctionLog scope(m_lpLog, 15, "OnThreadMsg");
    // A thread that waits for the turn has it first (it made the last
    // synthesis block end early); the bound keeps callers that ask again
    // and again from holding the engine up for good.
    if (m_nTurnWanted.load(std::memory_order_relaxed) > 0) {
        const auto until = std::chrono::steady_clock::now() + kGiveWay;
        while (m_nTurnWanted.load(std::memory_order_relaxed) > 0 && std::chrono::steady_clock::now() < until)
            CZelThread::Sleep(0);
    }
    // Pull reading on another thread waits for the message, and the
    // message for its step.
    CZelLockGuard turn(m_turnLock);
    SyncTextsLog();
    try {
        m_lpLog->Print(10, "Msg : %lu ", msg.id);
        m_dwCurMsg = static_cast<uint32_t>(msg.id);
        switch (msg.id) {
        case ENGMSG_QUIT:
            m_lpLog->Print(2, "exiting...");
            break;
        case ENGMSG_SPEAK:
            msg.result = OnSpeak(*reinterpret_cast<SpeakRequest*>(msg.lParam));
            break;
        case ENGMSG_RESET:
            msg.result = OnReset();
            break;
        case ENGMSG_DESTSTOPPED:
            OnDestStopped(msg);
            break;
        case ENGMSG_PAUSE:
            OnPause();
            break;
        case ENGMSG_RESUME:
            OnResume();
            break;
        case ENGMSG_SYNTHESIZE:
            m_bSynthQueued = false;
            OnSynthesize();
            break;
        case ENGMSG_FREESPACE:
            OnDestFreeSpace();
            break;
        default:
            break;
        }
        m_dwLastMsg = static_cast<uint32_t>(msg.id);
    } catch (...) {
        m_lpLog->Exception(1, "OnThreadMsg");
        if (msg.id == ENGMSG_SPEAK)
            msg.result = E_ZELTTS_FAILED;
        try {
            OnReset(E_ZELTTS_FAILED);
        } catch (...) {
            m_lpLog->Exception(1, "OnThreadMsg:OnReset");
        }
    }
    return 0;
}

int CEngine::OnDestFreeSpace()
{
    CFunctionLog scope(m_lpLog, 18, "OnDestFreeSpace");
    QueueSynthesis();
    return 0;
}

void CEngine::Shutdown()
{
    EndThreads();
}

void CEngine::EndThreads()
{
    // First no new request: a call that comes from here on is refused,
    // and the reset ends every one taken. The stop is asked before the
    // lock, which a caller may hold while the engine thread waits for a
    // device.
    ++m_nStopWanted;
    {
        CZelMutexLock lock(m_mutex);
        m_bStopping = true;
    }
    // The reset ends the output: its END is queued for the callback and
    // every waiting caller completed. Then the engine thread ends (what
    // the reset left in its queue is nothing a request needs), and the
    // event thread ends after the messages queued before its quit, END
    // among them; the others are dropped uncalled, so that a slow
    // callback does not hold the close up.
    try {
        Reset();
    } catch (...) {
        m_lpLog->Exception(1, "~CEngine:Reset");
    }
    --m_nStopWanted;
    if (CInstanceThread* thread = m_lpThreadEngine.exchange(nullptr)) {
        thread->SendQuitMsg(true);
        delete thread;
    }
    m_bClosing = true;
    if (CInstanceThread* thread = m_lpThreadEvent.exchange(nullptr)) {
        thread->SendQuitMsg(false);
        // Marks queued meanwhile are dropped with the thread, which
        // completes them.
        m_lpFence->Detach();
        delete thread;
    }
}
