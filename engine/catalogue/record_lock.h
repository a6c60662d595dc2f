#ifndef ZEL_RECORD_LOCK_H
#define ZEL_RECORD_LOCK_H

// CRecordLock: the lock under which a catalogue record is read and read
// again. A record starts with a lock of its own; the catalogue lets it share
// the catalogue's lock before the record is listed, so a lookup that
// follows an alias to its voice, and the catalogue's walks over its lists,
// hold one lock however many records they read. The lock is recursive: a
// record's operations call each other and the records they read through.

#include <mutex>

class CRecordLock {
public:
    CRecordLock() : m_lpLock(&m_own) {}
    CRecordLock(const CRecordLock&) = delete;
    CRecordLock& operator=(const CRecordLock&) = delete;

    // Only while no other thread can reach the record.
    void Share(std::recursive_mutex& lock) { m_lpLock = &lock; }
    // Back to the record's own lock, once the catalogue let go of it.
    void Unshare() { m_lpLock = &m_own; }
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock<std::recursive_mutex>(*m_lpLock); }

private:
    mutable std::recursive_mutex m_own;
    std::recursive_mutex* m_lpLock;
};

#endif
