// The instance's worker threads: their start, the engine thread's message
// loop and their end.

#include "instance/engine_threads.h"

#include "instance/engine.h"
#include "text/text.h"
#include "logging/zelfunctionlog.h"

// ---- CThreadEngine

CThreadEngine::CThreadEngine(CEngine* engine) : m_lpEngine(engine) {}

CThreadEngine::~CThreadEngine()
{
    Shutdown();
}

void CThreadEngine::OnStart()
{
    if (!m_lpEngine)
        return;
    m_lpEngine->GetLog()->Print(15, "Thread Started");
    m_lpEngine->m_startSignal.Signal();
}

int CThreadEngine::MsgHandler(CZelMsg& msg)
{
    if (!m_lpEngine)
        return -1;
    m_lpEngine->OnThreadMsg(msg);
    return 0;
}

void CThreadEngine::OnMsgDiscard(CZelMsg& msg)
{
    if (msg.id == ENGMSG_SPEAK && msg.wParam) {
        if (m_lpEngine)
            m_lpEngine->GetLog()->Event(2, "Speak request dropped, text %lu released", msg.wParam);
        delete reinterpret_cast<CText*>(msg.wParam);
    }
}

// ---- CThreadEvent

CThreadEvent::CThreadEvent(CEngine* engine) : m_lpEngine(engine) {}

CThreadEvent::~CThreadEvent()
{
    Shutdown();
}

void CThreadEvent::OnStart()
{
    if (!m_lpEngine)
        return;
    m_lpEngine->GetLog()->Print(15, "Event Thread Started");
    m_lpEngine->m_startSignal.Signal();
}

namespace {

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

int CThreadEvent::MsgHandler(CZelMsg& msg)
{
    if (msg.id == EVTMSG_MARK) {
        ReachMark(msg.lParam);
        return 0;
    }
    if (!m_lpEngine)
        return -1;
    m_lpEngine->OnSendUserMsg(msg.id, msg.wParam, msg.lParam);
    return 0;
}

void CThreadEvent::OnMsgDiscard(CZelMsg& msg)
{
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

void CUserMsgFence::Attach(CThreadEvent* thread)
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

// Creates and starts one worker; null (logged) when it does not start.
template <class Thread>
Thread* StartThread(CEngine* engine, const char* createError, const char* runError, const char* waitNote)
{
    CLogQVTDyn* log = engine->GetLog();
    Thread* thread = new Thread(engine);
    int rc = thread->Create();
    if (rc != 0) {
        log->Error(1, createError, rc);
        delete thread;
        return nullptr;
    }
    rc = thread->Run();
    if (rc != 0) {
        log->Error(1, runError, rc);
        delete thread;
        return nullptr;
    }
    if (waitNote)
        log->Print(1, "%s", waitNote);
    // A start that comes first is remembered by the signal; past the
    // time-out the thread is still about to run, and messages wait for it.
    engine->m_startSignal.Wait(1, 500);
    return thread;
}

}  // namespace

bool CEngine::InitThreads()
{
    // A thread that failed to start is not kept: the next request tries
    // again instead of posting to a loop that never runs.
    if (!m_lpThreadEngine) {
        CThreadEngine* thread = StartThread<CThreadEngine>(this, "Init:Create Engine Thread %d",
                                                           "Init:Starting Engine Thread %d", nullptr);
        if (!thread)
            return false;
        m_lpThreadEngine = thread;
        // A pull step on another thread asks whether it exists.
        m_bEngineThread = true;
    }
    if (!m_lpThreadEvent) {
        m_lpThreadEvent = StartThread<CThreadEvent>(this, "Init:Create Event Thread %d",
                                                    "Init:Starting Event Thread %d", "Wait Starting of event thread");
        if (!m_lpThreadEvent)
            return false;
        m_lpFence->Attach(m_lpThreadEvent);
    }
    return true;
}

int CEngine::OnThreadMsg(CZelMsg& msg)
{
    CFunctionLog scope(m_lpLog, 15, "OnThreadMsg");
    // Pull reading on another thread waits for the message, and the
    // message for its step.
    std::lock_guard<std::mutex> pull(m_pullLock);
    try {
        m_lpLog->Print(10, "Msg : %lu ", msg.id);
        m_dwCurMsg = static_cast<uint32_t>(msg.id);
        switch (msg.id) {
        case ENGMSG_QUIT:
            m_lpLog->Print(2, "exiting...");
            break;
        case ENGMSG_SPEAK:
            OnSpeak(msg);
            break;
        case ENGMSG_RESET:
            OnReset();
            break;
        case ENGMSG_DESTSTOPPED:
            OnDestStopped(msg);
            break;
        case ENGMSG_PAUSE:
            OnPause(msg);
            break;
        case ENGMSG_RESUME:
            OnResume(msg);
            break;
        case ENGMSG_SYNTHESIZE:
            OnSynthesize(msg);
            break;
        case ENGMSG_FREESPACE:
            OnDestFreeSpace(msg);
            break;
        case ENGMSG_SETDEST:
            msg.result = OnSetDestination(msg);
            break;
        default:
            break;
        }
        m_dwLastMsg = static_cast<uint32_t>(msg.id);
        CZelThread::Sleep(0);
    } catch (...) {
        m_lpLog->Exception(1, "OnThreadMsg");
        try {
            OnReset();
        } catch (...) {
            m_lpLog->Exception(1, "OnThreadMsg:OnReset");
        }
    }
    return 0;
}

int CEngine::OnDestFreeSpace(CZelMsg&)
{
    CFunctionLog scope(m_lpLog, 18, "OnDestFreeSpace");
    if (m_lpThreadEngine)
        m_lpThreadEngine->PostMsg(ENGMSG_SYNTHESIZE, 0, 0);
    return 0;
}

void CEngine::EndThreads()
{
    // The reset ends the output (the destination stops calling back) and
    // completes every waiting caller; then the loops end, the engine
    // thread first since it feeds the event thread.
    if (m_lpThreadEngine || m_lpThreadEvent || m_lpDest) {
        try {
            Reset();
        } catch (...) {
            m_lpLog->Exception(1, "~CEngine:Reset");
        }
    }
    if (m_lpThreadEngine) {
        m_lpThreadEngine->SendQuitMsg(true);
        m_bEngineThread = false;
        delete m_lpThreadEngine;
        m_lpThreadEngine = nullptr;
    }
    if (m_lpThreadEvent) {
        // Marks queued meanwhile are dropped with the thread, which
        // completes them.
        m_lpFence->Detach();
        m_lpThreadEvent->SendQuitMsg(true);
        delete m_lpThreadEvent;
        m_lpThreadEvent = nullptr;
    }
}
