#ifndef ZEL_AUDIO_OUT_ABSTRACT_H
#define ZEL_AUDIO_OUT_ABSTRACT_H

// COutAbstract: the common base of the output destinations (sound card,
// audio file). It keeps the wave format, the destination's state, the
// event callback through which the destination reports to the engine, and
// a queue of events stamped with the byte count written when they were
// queued. An event is delivered once the output has reached its stamp, so
// progress reports stay in step with what is heard or stored.

#include <atomic>
#include <cstdint>

#include "files/zelriff.h"
#include "output/out_give_up.h"
#include "output/out_result.h"
#include "strings/zellist.h"
#include "logging/zellog.h"
#include "threads/zelmutex.h"

typedef int ZelTtsError;

// Events reported through the callback. 0-4 are sent at once; 5-8 are
// queued by the engine and delivered when the output reaches their stamp.
enum {
    OUTMSG_OPEN = 0,
    OUTMSG_START = 1,
    OUTMSG_STOP = 2,      // param: OUTSTOP_*
    OUTMSG_CLOSE = 3,
    OUTMSG_FREESPACE = 4, // param: free bytes
    MSG_DEST_TEXT = 5,
    MSG_DEST_SENTENCE = 6,
    MSG_DEST_PHONEME = 7,
    MSG_DEST_TEXTEND = 8,
};

// Why the output stopped (OUTMSG_STOP's param).
enum {
    OUTSTOP_PLAYED_OUT = 0,  // the data ran out, and the device has played (stored) it all
    OUTSTOP_FAILED = 1,      // flushed or aborted, or the device failed
};

// Destination states.
enum : uint32_t {
    OUT_NONE = 0,
    OUT_CLOSED = 1,
    OUT_OPENED = 2,
    OUT_PLAYING = 3,
    OUT_PAUSED = 4,
};

// Values carry pointers, so they are pointer-wide on every architecture.
static_assert(sizeof(unsigned long) == sizeof(void*), "event values must hold a pointer");

struct tagOutEvent {
    int nEvent;
    uint32_t dwStamp;      // written count when the event was queued
    unsigned long dwValue; // the pointer or number the event carries
};

typedef ZelTtsError (*OutEventCallback)(void* user, int event, unsigned long position, unsigned long param);
// Told of every queued event dropped without being delivered (cleared,
// or still queued when the destination is destroyed), so that whoever
// queued it can release what its value refers to.
typedef void (*OutEventDiscard)(void* user, int event, unsigned long value);

class COutAbstract {
public:
    // Tests delete destinations directly; the engine lets go of one with
    // Dispose.
    virtual ~COutAbstract();
    // Deletes the destination, at once or, when its device still holds a
    // call that was given up (OUT_E_STALLED), once that call has returned.
    // Call Detach first: the destination may outlive its user.
    virtual void Dispose() { delete this; }
    COutAbstract(const COutAbstract&) = delete;
    COutAbstract& operator=(const COutAbstract&) = delete;

    virtual int Init(tWAVEFORMATEX& format);
    virtual int SetVolume(unsigned long volume) = 0;
    virtual int GetVolume() = 0;
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int Write(void const* data, unsigned long bytes, unsigned long* accepted) = 0;
    virtual int Flush() = 0;
    virtual int WaitForFree(bool* abort) = 0;
    virtual int RequestFreeSpace(int bytes) = 0;
    virtual int WaitForEnd(bool* abort) = 0;
    virtual int GetFree() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int SetEof();
    // Whether everything written has been played or stored: no stop
    // report is still to come for it. A stop report (OUTMSG_STOP) that
    // finds the destination not played out is stale.
    virtual bool IsPlayedOut() { return true; }

    // The callbacks are set while no other thread uses the destination.
    int SetCallback(OutEventCallback callback, void* user);
    int SetDiscardCallback(OutEventDiscard discard, void* user);
    // Clears both callbacks and waits for the deliveries under way to
    // return: the destination reports nothing more to its user.
    void Detach();
    // The instance's stop count: once it is raised, the waits for the
    // device give up after COutGiveUp::GIVE_UP. Before Open.
    void WatchStop(const std::atomic<int>* stopWanted) { m_giveUp.Watch(stopWanted); }
    // The callback's result; 0 without a callback.
    ZelTtsError SendMsg(int event, unsigned long position, unsigned long param);
    // Queues an event stamped with the written count; 0, or OUT_E_NOMEMORY
    // when the record cannot be allocated.
    int AddMsg(int event, unsigned long value);
    // Delivers, in queue order, every queued event due at position. Each
    // is taken off the queue under the lock and delivered after the lock
    // is released, so the callback may take locks of its own (and even
    // queue further events). 0.
    int SendMsgAt(unsigned long position);
    // True when SendMsgAt(position) would deliver an event.
    bool IsMsgDue(unsigned long position);
    int ClearMsgQueue();
    int GetQueuedCount();

    // Open, started or paused: the states a close ends.
    static bool IsOpenState(uint32_t state)
    {
        return state == OUT_OPENED || state == OUT_PLAYING || state == OUT_PAUSED;
    }
    uint32_t GetState() const { return m_dwState; }
    uint32_t GetPosition() const { return m_dwPosition; }
    uint32_t GetWritten() const { return m_dwWritten; }
    bool IsEof() const { return m_bEof; }
    uint32_t GetTolerance() const { return m_dwTolerance; }
    const tWAVEFORMATEX& GetFormat() const { return m_format; }
    CLogQVTDyn* GetLog() { return m_lpLog; }
    // Replaces the destination's log (the engine gives a slave of its
    // own); the destination owns and deletes it. Before Open only.
    void SetLog(CLogQVTDyn* log);

protected:
    COutAbstract();

    CZelListPointer m_events;
    CZelMutex m_queueLock;
    tWAVEFORMATEX m_format;
    // Shared with the audio thread of the sound card: atomic words.
    std::atomic<uint32_t> m_dwState;
    std::atomic<OutEventCallback> m_lpCallback;
    std::atomic<void*> m_lpUser;
    std::atomic<uint32_t> m_dwPosition;
    std::atomic<uint32_t> m_dwWritten;
    std::atomic<bool> m_bEof;
    uint32_t m_dwTolerance;
    CLogQVTDyn* m_lpLog;
    // The thread that drives the destination waits for its device with it.
    COutGiveUp m_giveUp;

private:
    // The head event when it is due at position, else null; under the lock.
    tagOutEvent* DueHead(unsigned long position);
    // Takes the head event off the queue when it is due at position.
    tagOutEvent* TakeDue(unsigned long position, uint32_t& generation);
    // Puts an event whose delivery failed back at the head, unless the
    // queue was cleared meanwhile.
    void PutBack(tagOutEvent* event, uint32_t generation);
    // Reports a dropped event to the discard callback and frees it.
    void Discard(tagOutEvent* event);

    uint32_t m_dwGeneration;  // counts ClearMsgQueue calls; under the lock
    std::atomic<OutEventDiscard> m_lpDiscard;
    std::atomic<void*> m_lpDiscardUser;
    std::atomic<int> m_nDelivering{0};  // SendMsg and Discard calls under way
};

#endif
