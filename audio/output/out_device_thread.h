#ifndef ZEL_AUDIO_OUT_DEVICE_THREAD_H
#define ZEL_AUDIO_OUT_DEVICE_THREAD_H

// COutDeviceThread: the thread on which a sound card makes the calls of
// its audio backend that may block on the device: a stream's start, stop
// (which lets what was handed over play out), abort and close. A device
// that stalls (a hung sound server) then holds this thread, never the
// engine's: the engine thread waits for a call only until the instance is
// asked to stop and COutGiveUp says so, and goes on without it.
//
// Calls run one at a time, in the order queued. A call that was given up
// still runs to its end; the card that made it is then handed over
// (Abandon): once every queued call has returned, the thread makes its
// last call (the card's own end, which closes what the device still
// held), ends and deletes itself. The library is pinned in memory from
// then on, so that such a thread never returns into code that was
// unloaded.
//
// Threads: Call, Post and Abandon from the thread that drives the card;
// Post also from the audio thread. The queue is guarded by m_lock, a leaf
// lock: no call runs under it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "output/out_give_up.h"

class COutDeviceThread {
public:
    COutDeviceThread();
    // Waits for the calls queued, then ends the thread. Not after Abandon.
    ~COutDeviceThread();
    COutDeviceThread(const COutDeviceThread&) = delete;
    COutDeviceThread& operator=(const COutDeviceThread&) = delete;

    // The result of call, made on the thread after the calls queued before
    // it; OUT_E_STALLED when giveUp became due first (the call goes on).
    int Call(std::function<int()> call, COutGiveUp& giveUp);
    // Queues call and returns at once.
    void Post(std::function<void()> call);

    // Lets self go: the calls queued run on, then last, and the thread
    // deletes self and ends. The caller no longer touches self.
    static void Abandon(COutDeviceThread* self, std::function<void()> last);

    // Given-up threads that have not ended yet, in the whole process.
    static int GetAbandonedCount();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;  // under m_lock
    bool m_bQuit = false;                       // under m_lock
    std::function<void()> m_last;               // under m_lock: Abandon's
    bool m_bAbandoned = false;                  // under m_lock
    std::thread m_thread;
};

#endif
