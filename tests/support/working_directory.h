#ifndef ZEL_TEST_WORKING_DIRECTORY_H
#define ZEL_TEST_WORKING_DIRECTORY_H

// Makes a directory the process's working directory while the object
// lives, and the one before again at its end: for code that reads or
// writes files named without a directory (the plug-in appends its reports
// of bad data to files there).

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace zeltest {

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path)
    {
        char* here = getcwd(nullptr, 0);
        m_previous = here ? here : "/";
        std::free(here);
        m_bChanged = chdir(path.c_str()) == 0;
    }
    explicit WorkingDirectory(const TempDir& dir) : WorkingDirectory(dir.Path()) {}
    ~WorkingDirectory()
    {
        if (m_bChanged)
            (void)!chdir(m_previous.c_str());
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    // False when the directory could not be entered (nothing changed).
    bool Ok() const { return m_bChanged; }

private:
    std::string m_previous;
    bool m_bChanged;
};

} // namespace zeltest

#endif
