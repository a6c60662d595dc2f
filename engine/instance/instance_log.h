#ifndef ZEL_INSTANCE_LOG_H
#define ZEL_INSTANCE_LOG_H

// CInstanceLog: the log an instance writes to, as all of its threads read
// it: the engine, event and audio threads, and the application's calls.
// PrivZelTTS_LogAttach gives the instance another one while these threads
// run; a thread that read the old one just before may still write to it,
// so every log the instance is given stays alive (held here) until the
// instance ends. The current one is read without a lock: it reads like the
// CLogQVTDyn* it replaces (log->Print(...), CFunctionLog scope(log, ...)).
//
// Lock: m_keptLock, a leaf, guards only the logs kept.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "logging/zellog.h"
#include "threads/zellock.h"

class CInstanceLog {
public:
    explicit CInstanceLog(CLogQVTDyn* own) : m_lpOwn(own), m_lpCurrent(own) {}
    CInstanceLog(const CInstanceLog&) = delete;
    CInstanceLog& operator=(const CInstanceLog&) = delete;

    CLogQVTDyn* operator->() const { return m_lpCurrent.load(); }
    CLogQVTDyn& operator*() const { return *m_lpCurrent.load(); }
    operator CLogQVTDyn*() const { return m_lpCurrent.load(); }

    // Makes log the current one, kept until the instance ends; null: the
    // instance's own log again.
    void Set(std::shared_ptr<CLogQVTDyn> log)
    {
        CLogQVTDyn* current = log ? log.get() : m_lpOwn;
        if (log) {
            CZelLockGuard hold(m_keptLock);
            m_kept.push_back(std::move(log));
        }
        m_lpCurrent = current;
        ++m_dwVersion;
    }
    // The same for a log its caller keeps alive as long as the instance.
    void SetBorrowed(CLogQVTDyn* log)
    {
        m_lpCurrent = log ? log : m_lpOwn;
        ++m_dwVersion;
    }
    // Counts the changes: whoever keeps a log made from the current one
    // makes it again when this changed.
    uint32_t GetVersion() const { return m_dwVersion.load(); }

private:
    CLogQVTDyn* const m_lpOwn;
    std::atomic<CLogQVTDyn*> m_lpCurrent;
    std::atomic<uint32_t> m_dwVersion{0};
    CZelLock m_keptLock;
    std::vector<std::shared_ptr<CLogQVTDyn>> m_kept ZEL_GUARDED_BY(m_keptLock);
};

#endif
