#ifndef ZEL_FUNCTION_LOG_H
#define ZEL_FUNCTION_LOG_H

// CFunctionLog: records the entry to a function when it is made and the
// exit when it goes out of scope, at one level. A scope above the log's
// level (or with no library, level 0) costs one GetLevel call and copies
// nothing.

#include <cstdint>

#include "logging/zellog.h"

class CFunctionLog {
public:
    // A null log or level 0 makes an inactive scope, which writes nothing,
    // neither the entry nor the exit.
    CFunctionLog(CLogQVTDyn* log, unsigned long level, const char* name);
    ~CFunctionLog();

    CFunctionLog(const CFunctionLog&) = delete;
    CFunctionLog& operator=(const CFunctionLog&) = delete;

    bool IsActive() const { return m_dwLevel != 0; }

private:
    CLogQVTDyn* m_lpLog;
    char* m_lpszName;    // strdup copy, only while active
    uint32_t m_dwLevel;  // 0: inactive, nothing is written at the end
};

#endif
