/*
 * Holds events in a deque whose due counts Hold keeps from ever decreasing, so Limit, Take and
 * IsPhonemeDue need only compare the front event with the samples read.
 */
#include "instance/held_events.h"

unsigned int CHeldEvents::Limit(unsigned int count) const
{
    if (m_events.empty() || m_events.front().due <= m_qwRead)
        return count;
    // Read 100, front due 160, count 256: the room is 60, so the read ends just where that event
    // falls due.
    const uint64_t room = m_events.front().due - m_qwRead;
    return room < count ? static_cast<unsigned int>(room) : count;
}

void CHeldEvents::Hold(CSentence* sentence, tagTTSPhoneme* phoneme, unsigned long delay)
{
    uint64_t due = m_qwRead + delay;
    if (!m_events.empty() && due < m_events.back().due)
        due = m_events.back().due;
    m_events.push_back({sentence, phoneme, due});
}

bool CHeldEvents::Take(Event& event, bool whenever)
{
    if (m_events.empty() || (!whenever && m_events.front().due > m_qwRead))
        return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}

bool CHeldEvents::IsPhonemeDue() const
{
    return !m_events.empty() && m_events.front().phoneme && m_events.front().due <= m_qwRead;
}
