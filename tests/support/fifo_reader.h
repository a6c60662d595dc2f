#ifndef ZEL_TEST_FIFO_READER_H
#define ZEL_TEST_FIFO_READER_H

// A FIFO in a test's directory whose reading end the test holds open: a
// reader that does not read until the test says so (a writer blocks once
// the pipe is full, as on a reader that stalled), then reads everything
// to the writer's end.
//
//   zeltest::FifoReader fifo(dir.File("out.raw"));
//   ... a writer opens fifo.Path() and writes ...
//   ASSERT_TRUE(fifo.WaitFull());
//   std::string bytes = fifo.ReadToEnd();

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/wait_until.h"

namespace zeltest {

class FifoReader {
public:
    explicit FifoReader(const std::string& path) : m_path(path)
    {
        if (mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the FIFO " + path);
        m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            throw std::runtime_error("cannot open the FIFO " + path);
    }
    ~FifoReader()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    const std::string& Path() const { return m_path; }

    // Whether the pipe is full: a writer now waits for the reader. (A
    // pipe holds its data in pages, so full is no byte count: a write end
    // of the test's own asks, and is closed again at once.)
    bool IsFull() const
    {
        const int end = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (end < 0)
            return false;
        pollfd room{end, POLLOUT, 0};
        const bool full = poll(&room, 1, 0) == 0;
        close(end);
        return full;
    }
    // True once the pipe is full; false after the tests' wait limit.
    bool WaitFull() const { return WaitUntil([this] { return IsFull(); }); }

    // Reads (and drops) bytes until count were read or the writer has
    // closed its end (or the tests' wait limit has passed); how many.
    size_t Read(size_t count)
    {
        size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        char buffer[4096];
        while (done < count && std::chrono::steady_clock::now() < deadline) {
            const size_t want = count - done < sizeof buffer ? count - done : sizeof buffer;
            const ssize_t n = read(m_fd, buffer, want);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n == 0)
                break;
            pollfd ready{m_fd, POLLIN, 0};
            poll(&ready, 1, 10);
        }
        return done;
    }

    // Reads until the writer has closed its end (or the tests' wait limit
    // has passed); the bytes read.
    std::string ReadToEnd()
    {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        char buffer[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0)
                break;  // the writer's end is closed
            pollfd ready{m_fd, POLLIN, 0};
            poll(&ready, 1, 10);
        }
        return bytes;
    }

    // Lets a writer waiting in open() for a reader of path go on.
    static void Unblock(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace zeltest

#endif
