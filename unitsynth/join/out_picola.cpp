/*
 * Buffers the time-scaling stage's output for a reader: writes append at m_nFill, reads take from
 * m_nReadPos, and when nothing is held the buffer is rewound and refilled by the stage's Process,
 * which must write back into this object.
 */
#include "join/out_picola.h"

#include <cstring>

#include "join/picola.h"

COutPicola::COutPicola() : m_nReadPos(0), m_nFill(0), m_lpPicola(nullptr)
{
    std::memset(m_Buffer, 0, sizeof m_Buffer);
}

void COutPicola::write_samples_linear16(short* samples, unsigned count)
{
    if (!samples || count == 0)
        return;
    // Unread samples move to the front only when the append would not fit otherwise: with 95000
    // held, 90000 of them read and 2000 arriving, 5000 move down.
    if (m_nReadPos > 0 && m_nFill + count > OUT_PICOLA_SIZE) {
        std::memmove(m_Buffer, m_Buffer + m_nReadPos, static_cast<size_t>(m_nFill - m_nReadPos) * sizeof(short));
        m_nFill -= m_nReadPos;
        m_nReadPos = 0;
    }
    unsigned room = OUT_PICOLA_SIZE - static_cast<unsigned>(m_nFill);
    if (count > room)
        count = room;
    std::memcpy(m_Buffer + m_nFill, samples, static_cast<size_t>(count) * sizeof(short));
    m_nFill += static_cast<int>(count);
}

unsigned COutPicola::read_held(short* buffer, unsigned count)
{
    unsigned held = GetHeld();
    if (count > held)
        count = held;
    if (count > 0) {
        std::memcpy(buffer, m_Buffer + m_nReadPos, static_cast<size_t>(count) * sizeof(short));
        m_nReadPos += static_cast<int>(count);
    }
    return count;
}

unsigned COutPicola::get_samples_linear16(short* buffer, unsigned, unsigned count)
{
    if (!buffer)
        return 0;
    unsigned total = 0;
    while (total < count) {
        if (m_nReadPos < m_nFill) {
            total += read_held(buffer + total, count - total);
            continue;
        }
        m_nReadPos = m_nFill = 0;
        // Stops without a stage, or when Process reports nothing or wrote nothing here.
        if (!m_lpPicola || m_lpPicola->Process() <= 0 || m_nFill == 0)
            break;
    }
    return total;
}
