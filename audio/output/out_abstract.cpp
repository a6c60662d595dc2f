#include "output/out_abstract.h"

#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

// Holds the queue lock for a scope; the queue is still used when the lock
// cannot be taken, and only a lock that was taken is released.
class QueueGuard {
public:
    explicit QueueGuard(CZelMutex& lock) : m_lock(lock), m_bTaken(lock.Lock() == ZEL_MUTEX_NO_ERROR) {}
    ~QueueGuard()
    {
        if (m_bTaken)
            m_lock.Unlock();
    }
    QueueGuard(const QueueGuard&) = delete;
    QueueGuard& operator=(const QueueGuard&) = delete;

private:
    CZelMutex& m_lock;
    bool m_bTaken;
};

} // namespace

COutAbstract::COutAbstract()
    : m_dwState(OUT_NONE),
      m_lpCallback(nullptr),
      m_lpUser(nullptr),
      m_dwPosition(0),
      m_dwWritten(0),
      m_bEof(false),
      m_dwTolerance(0),
      m_lpLog(new CLogQVTDyn()),
      m_dwGeneration(0),
      m_lpDiscard(nullptr),
      m_lpDiscardUser(nullptr)
{
    std::memset(&m_format, 0, sizeof(m_format));
}

COutAbstract::~COutAbstract()
{
    // Events still queued are dropped, never delivered.
    while (!m_events.IsEmpty())
        Discard(static_cast<tagOutEvent*>(m_events.RemoveHead()));
    delete m_lpLog;
}

int COutAbstract::Init(tWAVEFORMATEX& format)
{
    m_format = format;
    return 0;
}

int COutAbstract::SetEof()
{
    m_bEof = true;
    return 0;
}

int COutAbstract::SetCallback(OutEventCallback callback, void* user)
{
    m_lpCallback = callback;
    m_lpUser = user;
    return 0;
}

int COutAbstract::SetDiscardCallback(OutEventDiscard discard, void* user)
{
    m_lpDiscard = discard;
    m_lpDiscardUser = user;
    return 0;
}

void COutAbstract::Detach()
{
    m_lpCallback = nullptr;
    m_lpDiscard = nullptr;
    // A delivery counts itself before it reads the callback: one that
    // read the old callback is waited for here. Deliveries are short (the
    // engine's handler takes only leaf locks).
    while (m_nDelivering.load() != 0)
        std::this_thread::yield();
}

void COutAbstract::SetLog(CLogQVTDyn* log)
{
    if (!log || log == m_lpLog)
        return;
    delete m_lpLog;
    m_lpLog = log;
}

void COutAbstract::Discard(tagOutEvent* event)
{
    ++m_nDelivering;
    if (OutEventDiscard discard = m_lpDiscard.load()) {
        try {
            discard(m_lpDiscardUser.load(), event->nEvent, event->dwValue);
        } catch (...) {
            m_lpLog->Error(2, "Event %d: discard callback failed", event->nEvent);
        }
    }
    --m_nDelivering;
    delete event;
}

ZelTtsError COutAbstract::SendMsg(int event, unsigned long position, unsigned long param)
{
    // Counted before the callback is read: Detach waits for this call.
    ++m_nDelivering;
    ZelTtsError rc = 0;
    try {
        if (OutEventCallback callback = m_lpCallback.load())
            rc = callback(m_lpUser.load(), event, position, param);
    } catch (...) {
        --m_nDelivering;
        throw;
    }
    --m_nDelivering;
    return rc;
}

int COutAbstract::AddMsg(int event, unsigned long value)
{
    tagOutEvent* record = new (std::nothrow) tagOutEvent{event, m_dwWritten.load(), value};
    if (!record)
        return OUT_E_NOMEMORY;
    QueueGuard guard(m_queueLock);
    try {
        m_events.AddTail(record);
    } catch (...) {
        delete record;
        return OUT_E_NOMEMORY;
    }
    return 0;
}

tagOutEvent* COutAbstract::DueHead(unsigned long position)
{
    tagOutEvent* head = static_cast<tagOutEvent*>(m_events.GetHead());
    // Unsigned halving: a tolerance of 1 adds nothing.
    return head && head->dwStamp <= position + m_dwTolerance / 2 ? head : nullptr;
}

bool COutAbstract::IsMsgDue(unsigned long position)
{
    QueueGuard guard(m_queueLock);
    return DueHead(position) != nullptr;
}

tagOutEvent* COutAbstract::TakeDue(unsigned long position, uint32_t& generation)
{
    QueueGuard guard(m_queueLock);
    generation = m_dwGeneration;
    tagOutEvent* head = DueHead(position);
    if (head)
        m_events.RemoveHead();
    return head;
}

void COutAbstract::PutBack(tagOutEvent* event, uint32_t generation)
{
    {
        QueueGuard guard(m_queueLock);
        // A queue cleared meanwhile must not get a stale event back.
        if (generation == m_dwGeneration) {
            try {
                m_events.AddHead(event);
                return;
            } catch (...) {
            }
        }
    }
    Discard(event);
}

int COutAbstract::SendMsgAt(unsigned long position)
{
    // One event at a time: the head is always the oldest undelivered
    // event, so putting a failed one back keeps the original order.
    uint32_t generation = 0;
    while (tagOutEvent* event = TakeDue(position, generation)) {
        try {
            SendMsg(event->nEvent, event->dwStamp, event->dwValue);
        } catch (...) {
            m_lpLog->Error(2, "Event %d at %u: callback failed, kept for the next delivery", event->nEvent,
                           event->dwStamp);
            PutBack(event, generation);
            return 0;
        }
        delete event;
    }
    return 0;
}

int COutAbstract::ClearMsgQueue()
{
    // Emptied under the lock, reported after it is released (the discard
    // callback may take locks of its own).
    std::vector<tagOutEvent*> dropped;
    {
        QueueGuard guard(m_queueLock);
        ++m_dwGeneration;
        try {
            dropped.reserve(static_cast<size_t>(m_events.GetCount()));
        } catch (...) {
        }
        while (!m_events.IsEmpty()) {
            tagOutEvent* event = static_cast<tagOutEvent*>(m_events.RemoveHead());
            if (dropped.size() < dropped.capacity())
                dropped.push_back(event);
            else
                delete event;  // out of memory: freed unreported
        }
    }
    for (tagOutEvent* event : dropped)
        Discard(event);
    return 0;
}

int COutAbstract::GetQueuedCount()
{
    QueueGuard guard(m_queueLock);
    return m_events.GetCount();
}
