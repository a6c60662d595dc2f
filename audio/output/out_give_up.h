#ifndef ZEL_AUDIO_OUT_GIVE_UP_H
#define ZEL_AUDIO_OUT_GIVE_UP_H

// COutGiveUp: when a destination stops waiting for its device. A sound
// card may stall (a hung sound server), a file's write may block (a FIFO
// whose reader stopped reading): a destination waits for its device as
// long as it takes, until another thread asks the instance to stop (its
// reset, close or open raises the instance's stop count). From the moment
// the destination first sees the count raised, its waits together last at
// most GIVE_UP; then it gives up what it waited for (OUT_E_STALLED for a
// sound card, a short write for a file).
//
// The count belongs to the engine; the destination reads it. A COutGiveUp
// is used by one thread at a time, the one that drives the destination.

#include <atomic>
#include <chrono>

class COutGiveUp {
public:
    // How long the waits may go on once a stop was asked for. A reset,
    // close or open returns within twice this (zeltts.h).
    static constexpr std::chrono::milliseconds GIVE_UP{1000};
    // How often a wait looks at the count.
    static constexpr std::chrono::milliseconds SLICE{10};

    // The stop count to watch; null: the waits never give up.
    void Watch(const std::atomic<int>* stopWanted) { m_lpStopWanted = stopWanted; }

    // Whether the waiting must end now.
    bool IsDue()
    {
        if (!m_lpStopWanted || m_lpStopWanted->load() == 0) {
            m_bSeen = false;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!m_bSeen) {
            m_bSeen = true;
            m_tSeen = now;
        }
        return now - m_tSeen >= GIVE_UP;
    }

private:
    const std::atomic<int>* m_lpStopWanted = nullptr;
    bool m_bSeen = false;
    std::chrono::steady_clock::time_point m_tSeen;
};

#endif
