#include "output/buffered_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "files/zelfilesys.h"

namespace {

// A write to a pipe whose reader left raises SIGPIPE on the writing
// thread, which ends a process that did not ignore it. The engine's
// threads block it, but a file's header is written on the application's
// thread: there the signal is blocked for the write, and one the write
// raised is taken back, so that it only fails (EPIPE).
class CPipeSignalHeld {
public:
    CPipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &old);
        m_bWasBlocked = sigismember(&old, SIGPIPE) == 1;
        sigset_t pending;
        m_bWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~CPipeSignalHeld()
    {
        if (m_bWasBlocked)
            return;
        sigset_t pending;
        if (!m_bWasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_UNBLOCK, &m_pipe, nullptr);
    }
    CPipeSignalHeld(const CPipeSignalHeld&) = delete;
    CPipeSignalHeld& operator=(const CPipeSignalHeld&) = delete;

private:
    sigset_t m_pipe;
    bool m_bWasBlocked = false;
    bool m_bWasPending = false;
};

} // namespace

CBufferedFile::CBufferedFile()
    : m_lpFile(nullptr),
      m_nHeld(0),
      m_qwEnd(0),
      m_qwLost(0),
      m_bFailed(false),
      m_bRoomKnown(false),
      m_qwFreeSeen(0),
      m_qwRoomSeen(0),
      m_qwSinceLook(0)
{
}

CBufferedFile::~CBufferedFile()
{
    Close();
}

bool CBufferedFile::Create(const CZelString& path, const CZelString& dir)
{
    Close();
    // As fopen "wb", but without waiting for a reader of a FIFO.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_lpFile = fdopen(fd, "wb");
    if (!m_lpFile) {
        close(fd);
        return false;
    }
    // The buffer is this object's: stdio writes each call through at once,
    // so a short fwrite tells exactly how much reached the file.
    setvbuf(m_lpFile, nullptr, _IONBF, 0);
    if (!m_Buffer)
        m_Buffer.reset(new unsigned char[BUFFER_SIZE]);
    m_strDir = dir;
    m_bGivenUp = false;
    m_nHeld = 0;
    m_qwEnd = 0;
    m_qwLost = 0;
    m_bFailed = false;
    m_bRoomKnown = false;
    m_qwSinceLook = 0;
    return true;
}

size_t CBufferedFile::WriteOut(const unsigned char* data, size_t bytes)
{
    // Straight to the descriptor: the stream holds nothing (unbuffered).
    const int fd = fileno(m_lpFile);
    CPipeSignalHeld noSignal;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = write(fd, data + done, bytes - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_lpGiveUp && m_lpGiveUp->IsDue()) {
                m_bGivenUp = true;
                break;
            }
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, static_cast<int>(COutGiveUp::SLICE.count()));
            continue;
        }
        break;  // a full disk, a limit, a reader gone
    }
    return done;
}

uint64_t CBufferedFile::Room() const
{
    return m_qwRoomSeen > m_qwSinceLook ? m_qwRoomSeen - m_qwSinceLook : 0;
}

void CBufferedFile::CheckRoom()
{
    if (m_bRoomKnown && m_qwSinceLook < RECHECK_BYTES && (Room() >= LOW_ROOM || m_qwSinceLook == 0))
        return;
    uint64_t available = 0;
    zelGetDeviceSpace(m_strDir.c_str(), m_qwFreeSeen, available);
    m_qwRoomSeen = available;
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const uint64_t most = static_cast<uint64_t>(limit.rlim_cur);
        m_qwRoomSeen = std::min(m_qwRoomSeen, most > m_qwEnd ? most - m_qwEnd : 0);
    }
    m_bRoomKnown = true;
    m_qwSinceLook = 0;
}

size_t CBufferedFile::Append(const unsigned char* data, size_t bytes)
{
    if (!m_lpFile || !data || bytes == 0)
        return 0;
    CheckRoom();
    size_t stored = 0;
    if (!m_bFailed && Room() >= LOW_ROOM + bytes) {
        if (m_nHeld + bytes > BUFFER_SIZE)
            Flush();
        if (!m_bFailed && bytes < BUFFER_SIZE) {
            std::memcpy(m_Buffer.get() + m_nHeld, data, bytes);
            m_nHeld += bytes;
            stored = bytes;
        } else {
            stored = WriteOut(data, bytes);
        }
    } else {
        // Near the limit: whatever the file takes, and no more, is stored.
        if (Flush())
            stored = WriteOut(data, bytes);
    }
    m_qwEnd += stored;
    m_qwSinceLook += stored;
    return stored;
}

bool CBufferedFile::Flush()
{
    if (!m_lpFile || m_nHeld == 0)
        return m_nHeld == 0;
    const size_t held = m_nHeld;
    const size_t written = WriteOut(m_Buffer.get(), held);
    m_nHeld = 0;
    if (written == held)
        return true;
    m_qwLost += held - written;
    m_qwEnd -= held - written;
    m_bFailed = true;
    return false;
}

uint64_t CBufferedFile::TakeLost()
{
    const uint64_t lost = m_qwLost;
    m_qwLost = 0;
    return lost;
}

bool CBufferedFile::WriteAtStart(const unsigned char* data, size_t bytes)
{
    if (!m_lpFile)
        return false;
    bool ok = Flush();
    ok = fseek(m_lpFile, 0, SEEK_SET) == 0 && WriteOut(data, bytes) == bytes && ok;
    ok = fseek(m_lpFile, 0, SEEK_END) == 0 && ok;
    m_qwEnd = std::max<uint64_t>(m_qwEnd, bytes);
    return ok;
}

bool CBufferedFile::Close()
{
    if (!m_lpFile)
        return true;
    bool ok = Flush();
    ok = fclose(m_lpFile) == 0 && ok;
    m_lpFile = nullptr;
    return ok;
}

uint64_t CBufferedFile::GetFreeSpace()
{
    if (!m_lpFile)
        return 0;
    CheckRoom();
    return m_qwFreeSeen > m_qwSinceLook ? m_qwFreeSeen - m_qwSinceLook : 0;
}
