/*
 * Records a destination's callback events in a mutex-guarded list, so tests on any thread can
 * copy, drain or wait for them. Attach registers the recorder as the callback's user pointer. The
 * callback appends under the lock and notifies waiters after releasing it. WaitFor checks its
 * predicate under that same lock, so no report can slip between a check and the wait.
 */
#ifndef ZEL_TEST_AUDIO_OUT_EVENTS_H
#define ZEL_TEST_AUDIO_OUT_EVENTS_H

// Records what a destination reports through its callback, thread-safely,
// and lets a test wait for a given event without sleeping.

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include "output/out_abstract.h"
#include "support/wait_until.h"

namespace zeltest {

struct OutEvent {
    int event;
    unsigned long position;
    unsigned long param;
    bool operator==(const OutEvent& o) const
    {
        return event == o.event && position == o.position && param == o.param;
    }
};

inline std::ostream& operator<<(std::ostream& os, const OutEvent& e)
{
    return os << "{" << e.event << ", " << e.position << ", " << e.param << "}";
}

class EventRecorder {
public:
    void Attach(COutAbstract& dest) { dest.SetCallback(&EventRecorder::Callback, this); }

    std::vector<OutEvent> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    // Swapping the list out means each call returns only the events reported since the previous
    // Take.
    std::vector<OutEvent> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<OutEvent> out;
        out.swap(m_events);
        return out;
    }
    // Kinds and Count iterate over a copy taken through Events, so the lock is not held while they
    // loop.
    std::vector<int> Kinds()
    {
        std::vector<int> kinds;
        for (const OutEvent& e : Events())
            kinds.push_back(e.event);
        return kinds;
    }
    int Count(int event)
    {
        int n = 0;
        for (const OutEvent& e : Events())
            n += e.event == event;
        return n;
    }
    // Waits until count events of that kind were reported: false when they
    // were not within the tests' wait limit.
    [[nodiscard]] bool WaitFor(int event, int count = 1)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return WaitOn(m_changed, lock, [&] {
            int n = 0;
            for (const OutEvent& e : m_events)
                n += e.event == event;
            return n >= count;
        });
    }

private:
    // The lock is released before notify_all so a woken waiter can take it at once. Every event
    // gets 0 as its result.
    static ZelTtsError Callback(void* user, int event, unsigned long position, unsigned long param)
    {
        EventRecorder* self = static_cast<EventRecorder*>(user);
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_events.push_back({event, position, param});
        }
        self->m_changed.notify_all();
        return 0;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<OutEvent> m_events;
};

} // namespace zeltest

#endif
