#ifndef ZEL_SIGNAL_H
#define ZEL_SIGNAL_H

// CZelSignal: an auto-reset event. A Signal() given while nobody waits is
// remembered and consumed by the next wait, so a hand-off can never be
// lost to the order in which two threads arrive; Reset() forgets it.
// Spurious wake-ups of the underlying condition are absorbed, and timed
// waits run on the monotonic clock (immune to changes of the wall clock).

struct CZelSignalImpl;

class CZelSignal {
public:
    CZelSignal();
    ~CZelSignal();
    CZelSignal(const CZelSignal&) = delete;
    CZelSignal& operator=(const CZelSignal&) = delete;

    // Waits until signalled; true.
    bool Wait();
    // Waits at most seconds + nanoseconds, counted in whole milliseconds;
    // 0xFFFFFFFF ms or more waits without limit. False when the time ran
    // out without a signal.
    bool Wait(unsigned long seconds, unsigned long nanoseconds);

    // Releases one waiter, or the next wait when nobody waits now.
    void Signal();
    // Releases every thread waiting now; with nobody waiting it is
    // remembered like Signal().
    void Broadcast();
    // Forgets a remembered signal.
    void Reset();

private:
    CZelSignalImpl* m_lpImpl;
};

#endif
