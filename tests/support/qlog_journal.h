#ifndef ZEL_TEST_QLOG_JOURNAL_H
#define ZEL_TEST_QLOG_JOURNAL_H

// Binds the log objects made while it lives to the stand-in logging
// library, whose journal file records every call (all levels), and
// unbinds them at its end. Make the log objects after it and drop them
// before it.

#include <cstdlib>
#include <string>

#include "logging/zellog.h"
#include "support/temp_dir.h"

namespace zeltest {

class QlogJournal {
public:
    QlogJournal(const TempDir& dir, const char* library) : m_path(dir.File("log.journal"))
    {
        setenv("ZELFAKE_QLOG_JOURNAL", m_path.c_str(), 1);
        setenv("ZELFAKE_QLOG_LEVEL", "100", 1);
        CLogQVTDyn::SetLibraryPath(library);
    }
    ~QlogJournal()
    {
        CLogQVTDyn::SetLibraryPath(nullptr);
        unsetenv("ZELFAKE_QLOG_JOURNAL");
        unsetenv("ZELFAKE_QLOG_LEVEL");
    }
    QlogJournal(const QlogJournal&) = delete;
    QlogJournal& operator=(const QlogJournal&) = delete;

    std::string Read() const { return TempDir::Read(m_path); }

private:
    std::string m_path;
};

} // namespace zeltest

#endif
