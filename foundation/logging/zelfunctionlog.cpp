/*
 * Writes a function's entry on construction and its exit on destruction at one level. A nonzero
 * m_dwLevel marks the scope active and tells the destructor to write the exit.
 */
#include "logging/zelfunctionlog.h"

#include <cstdlib>
#include <cstring>

CFunctionLog::CFunctionLog(CLogQVTDyn* log, unsigned long level, const char* name)
    : m_lpLog(log)
    , m_lpszName(nullptr)
    , m_dwLevel(0)
{
    // Level 0 would write an entry but, being the inactive mark, no exit.
    if (!log || level == 0)
        return;
    try {
        // A log at level 3 skips a scope at level 5 before the name is copied.
        if (log->GetLevel() < level)
            return;
        m_dwLevel = static_cast<uint32_t>(level);
        m_lpszName = name ? strdup(name) : nullptr;
        log->EnterFunction(level, m_lpszName);
    } catch (...) {
    }
}

CFunctionLog::~CFunctionLog()
{
    try {
        if (m_dwLevel != 0)
            m_lpLog->LeaveFunction(m_dwLevel, m_lpszName);
    } catch (...) {
    }
    free(m_lpszName);
}
