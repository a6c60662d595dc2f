#ifndef UNITSYNTH_UNIT_RANGE_H
#define UNITSYNTH_UNIT_RANGE_H

#include <cstddef>

#include "database/unit_phonological.h"

// Navigation over one array of unit records (targets or database units).
// The previous record of x exists when the record before it has a left
// half, the next one when the record after it has a right half, so a
// boundary stops every walk; and no walk leaves the array.
template <class Unit>
class UnitRange {
public:
    UnitRange(const Unit* first, size_t count) : m_lpFirst(first), m_nCount(count) {}

    size_t size() const { return m_nCount; }
    const Unit* begin() const { return m_lpFirst; }
    const Unit* end() const { return m_lpFirst + m_nCount; }

    bool contains(const Unit* x) const { return x && m_nCount > 0 && x >= begin() && x < end(); }

    // The record after x in the array, whatever it holds; null past the end.
    const Unit* after(const Unit* x) const { return contains(x) && x + 1 < end() ? x + 1 : nullptr; }

    const Unit* previous(const Unit* x) const
    {
        if (!contains(x) || x == begin())
            return nullptr;
        const Unit* p = x - 1;
        return p->lenleft != 0 ? p : nullptr;
    }

    const Unit* next(const Unit* x) const
    {
        const Unit* n = after(x);
        return n && n->lenright != 0 ? n : nullptr;
    }

    // Nearest record before x (never x itself) on a syllable nucleus
    // (sylpos 2), or null.
    const Unit* get_prev_syllable(const Unit* x) const
    {
        if (!contains(x))
            return nullptr;
        // previous() step by step; every record met lies in the array.
        for (const Unit* p = x; p != begin() && p[-1].lenleft != 0;) {
            --p;
            if (p->sylpos == UNIT_SYLPOS_NUCLEUS)
                return p;
        }
        return nullptr;
    }

    const Unit* get_next_syllable(const Unit* x) const
    {
        if (!contains(x))
            return nullptr;
        for (const Unit* n = x; n + 1 < end() && n[1].lenright != 0;) {
            ++n;
            if (n->sylpos == UNIT_SYLPOS_NUCLEUS)
                return n;
        }
        return nullptr;
    }

    // What get_prev_syllable and get_next_syllable give for every record
    // of the array, in one pass each instead of one walk per record:
    // nucleiBefore[i] and nucleiAfter[i] for the record i. Both arrays hold
    // size() entries.
    void get_syllables(const Unit** nucleiBefore, const Unit** nucleiAfter) const
    {
        for (size_t i = 0; i < m_nCount; ++i) {
            const Unit* p = previous(m_lpFirst + i);
            nucleiBefore[i] = !p ? nullptr : p->sylpos == UNIT_SYLPOS_NUCLEUS ? p : nucleiBefore[i - 1];
        }
        for (size_t i = m_nCount; i-- > 0;) {
            const Unit* n = next(m_lpFirst + i);
            nucleiAfter[i] = !n ? nullptr : n->sylpos == UNIT_SYLPOS_NUCLEUS ? n : nucleiAfter[i + 1];
        }
    }

private:
    const Unit* m_lpFirst;
    size_t m_nCount;
};

#endif
