#ifndef ZEL_HELD_EVENTS_H
#define ZEL_HELD_EVENTS_H

// CHeldEvents: the events of the read step held back until the samples
// heard before them have been read. A voice's time-scaling stage works
// ahead of the reads, and the samples it made for one sentence come out
// first in the next: the next sentence's begin and its phonemes are heard
// that many samples after the voice hands them out. The read step holds
// them here, due that much later, and hands each out once the samples
// before it are read, in the order they came.
//
// Used by the thread that synthesizes (under the engine's turn).

#include <cstdint>
#include <deque>

#include <zeltts/ttsrecords.h>

class CSentence;

class CHeldEvents {
public:
    // A sentence begins (phoneme null), or a phoneme of it.
    struct Event {
        CSentence* sentence;
        tagTTSPhoneme* phoneme;
        uint64_t due;  // in samples read
    };

    bool IsEmpty() const { return m_events.empty(); }
    // Drops every event (their sentences are gone).
    void Clear() { m_events.clear(); }
    // count samples more were read.
    void Advance(unsigned long count) { m_qwRead += count; }
    // count, or fewer so that a read ends where the next event is due.
    unsigned int Limit(unsigned int count) const;
    // Holds an event due delay samples after those read so far, and never
    // before an event held earlier.
    void Hold(CSentence* sentence, tagTTSPhoneme* phoneme, unsigned long delay);
    // The first event, when the samples before it are read (or anyway,
    // with whenever); false when there is none to take.
    bool Take(Event& event, bool whenever = false);
    // Whether the first event is a phoneme that is due.
    bool IsPhonemeDue() const;

private:
    std::deque<Event> m_events;
    uint64_t m_qwRead = 0;
};

#endif
