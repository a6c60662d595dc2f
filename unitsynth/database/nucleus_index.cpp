#include "database/nucleus_index.h"

#include <utility>

void NucleusIndex::build(const UnitRange<UnitAcoustic>& units)
{
    const size_t n = units.size();
    // Record numbers are kept in 32 bits (a database holds fewer).
    if (n >= kNone) {
        *this = NucleusIndex();
        return;
    }
    const size_t words = (n + kWordBits - 1) / kWordBits;
    Direction back, ahead;
    for (Direction* d : {&back, &ahead}) {
        d->stops.assign(words, 0);
        d->nuclei.assign(words, 0);
        d->nearest.assign(words, kNone);
    }
    // A backward walk steps onto a record that has a left half and stops
    // there when it is a nucleus; a forward one likewise with right halves.
    for (size_t i = 0; i < n; ++i) {
        const UnitAcoustic& record = units.begin()[i];
        const uint64_t bit = uint64_t(1) << (i % kWordBits);
        const bool nucleus = record.sylpos == UNIT_SYLPOS_NUCLEUS;
        if (record.lenleft == 0 || nucleus)
            back.stops[i / kWordBits] |= bit;
        if (record.lenleft != 0 && nucleus)
            back.nuclei[i / kWordBits] |= bit;
        if (record.lenright == 0 || nucleus)
            ahead.stops[i / kWordBits] |= bit;
        if (record.lenright != 0 && nucleus)
            ahead.nuclei[i / kWordBits] |= bit;
    }
    uint32_t last = kNone;
    for (size_t w = 0; w < words; ++w) {
        if (back.stops[w] != 0)
            last = static_cast<uint32_t>(w * kWordBits + (kWordBits - 1) - static_cast<unsigned>(__builtin_clzll(back.stops[w])));
        back.nearest[w] = last;
    }
    uint32_t next = kNone;
    for (size_t w = words; w-- > 0;) {
        if (ahead.stops[w] != 0)
            next = static_cast<uint32_t>(w * kWordBits + static_cast<unsigned>(__builtin_ctzll(ahead.stops[w])));
        ahead.nearest[w] = next;
    }
    m_Back = std::move(back);
    m_Ahead = std::move(ahead);
    m_nSize = n;
}

const UnitAcoustic* NucleusIndex::prev_syllable(const UnitAcoustic* first, size_t i) const
{
    if (i == 0 || i >= m_nSize)
        return nullptr;
    // The last stop before i: in i - 1's word, else before that word.
    const size_t j = i - 1;
    const size_t w = j / kWordBits;
    const uint64_t upToJ = m_Back.stops[w] & (~uint64_t(0) >> (kWordBits - 1 - j % kWordBits));
    size_t stop;
    if (upToJ != 0) {
        stop = w * kWordBits + (kWordBits - 1) - static_cast<unsigned>(__builtin_clzll(upToJ));
    } else {
        if (w == 0 || m_Back.nearest[w - 1] == kNone)
            return nullptr;
        stop = m_Back.nearest[w - 1];
    }
    return m_Back.nuclei[stop / kWordBits] >> (stop % kWordBits) & 1 ? first + stop : nullptr;
}

const UnitAcoustic* NucleusIndex::next_syllable(const UnitAcoustic* first, size_t i) const
{
    if (i + 1 >= m_nSize)
        return nullptr;
    // The first stop after i: in i + 1's word, else after that word.
    const size_t j = i + 1;
    const size_t w = j / kWordBits;
    const uint64_t fromJ = m_Ahead.stops[w] & (~uint64_t(0) << (j % kWordBits));
    size_t stop;
    if (fromJ != 0) {
        stop = w * kWordBits + static_cast<unsigned>(__builtin_ctzll(fromJ));
    } else {
        if (w + 1 >= m_Ahead.nearest.size() || m_Ahead.nearest[w + 1] == kNone)
            return nullptr;
        stop = m_Ahead.nearest[w + 1];
    }
    return m_Ahead.nuclei[stop / kWordBits] >> (stop % kWordBits) & 1 ? first + stop : nullptr;
}
