#ifndef ZEL_TEST_NON_REGULAR_FILES_H
#define ZEL_TEST_NON_REGULAR_FILES_H

// Files that are no regular files, put where a reader expects one: a FIFO
// nobody writes to (opening it for reading waits for a writer), a FIFO
// whose other end the test holds open (opening it does not wait, reading
// it does), a symbolic link to /dev/zero (read without end) and a
// directory. Guard the code under test with a Watchdog so that a reader
// that would wait or read on fails the test instead of hanging it.
//
//   zeltest::NonRegularFiles special;
//   for (const auto& kind : zeltest::NonRegularFiles::Kinds()) {
//       std::string path = special.Make(dir.File("voice.ini"), kind);
//       ...
//   }

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zeltest {

class NonRegularFiles {
public:
    enum Kind { FIFO, HELD_FIFO, DEVICE, DIRECTORY };

    static std::vector<Kind> Kinds() { return {FIFO, HELD_FIFO, DEVICE, DIRECTORY}; }
    static const char* Name(Kind kind)
    {
        return kind == FIFO ? "FIFO" : kind == HELD_FIFO ? "FIFO held open" : kind == DEVICE ? "link to /dev/zero" : "directory";
    }

    NonRegularFiles() = default;
    ~NonRegularFiles()
    {
        for (int fd : m_ends)
            close(fd);
    }
    NonRegularFiles(const NonRegularFiles&) = delete;
    NonRegularFiles& operator=(const NonRegularFiles&) = delete;

    // Replaces whatever is at path with a file of the kind; returns path.
    std::string Make(const std::string& path, Kind kind)
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        bool made = false;
        if (kind == FIFO) {
            made = mkfifo(path.c_str(), 0600) == 0;
        } else if (kind == HELD_FIFO) {
            made = mkfifo(path.c_str(), 0600) == 0;
            int end = made ? open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
            made = end >= 0;
            if (made)
                m_ends.push_back(end);
        } else if (kind == DEVICE) {
            made = symlink("/dev/zero", path.c_str()) == 0;
        } else {
            made = mkdir(path.c_str(), 0700) == 0;
        }
        if (!made)
            throw std::runtime_error("cannot make a " + std::string(Name(kind)) + " at " + path);
        return path;
    }

private:
    std::vector<int> m_ends;
};

} // namespace zeltest

#endif
