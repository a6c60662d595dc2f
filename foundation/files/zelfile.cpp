/*
 * Wraps stdio streams for CZelFile. Open turns a mode's flag bits into a stdio mode string through
 * ModeString, and read-only modes go through OpenRegular, which takes its descriptor from
 * OpenRegularDescriptor, so only regular files are opened for reading. The flags kept in m_dwFlags
 * after Open decide whether Read and Write pass straight to fread and fwrite or go byte by byte
 * through ReadText and WriteText, which translate line ends and stop at kEndOfText. Close clears
 * the stream, the path and the flags together, so later calls see a closed file.
 */
#include "files/zelfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Ends a text-mode read or write.
const int kEndOfText = 0x16;

} // namespace

bool CZelFileAbstract::Open(const char*, unsigned)
{
    return true;
}

CZelString CZelFile::ModeString(unsigned mode)
{
    CZelString result;
    // The exact values 9, 10, 0 and 0x102 are matched before single bits are tested, so they take
    // precedence; after them ZELFILE_WRITE wins over ZELFILE_READWRITE. For example 0x4001 gives
    // "wt" and 0x0002 gives "r+b".
    if (mode == 9)
        result = "a";
    else if (mode == 10)
        result = "a+";
    else if (mode == 0)
        result = "r";
    else if (mode == 0x102)
        result = "w+";
    else if (mode & ZELFILE_WRITE)
        result = "w";
    else if (mode & ZELFILE_READWRITE)
        result = "r+";
    else
        result = "r";
    result += (mode & ZELFILE_TEXT) ? 't' : 'b';
    return result;
}

int CZelFile::OpenRegularDescriptor(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return ZEL_FAILED;
    }
    // Looked at before opening, so that no device is opened at all; the
    // open itself does not wait (a FIFO put in place meanwhile), and what
    // was opened is looked at again.
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is accepted; EINVAL marks every
    // other kind, which OpenErrorText reports as not a regular file.
    if (stat(path, &info) != 0)
        return ZEL_FAILED;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return ZEL_FAILED;
    }
    int fd;
    // O_NONBLOCK keeps the open from waiting on a FIFO put at the path after the stat; an
    // interrupted open is retried.
    do
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ZEL_FAILED;
    int flags = fcntl(fd, F_GETFL);
    // fstat looks at what was actually opened, since the path may have changed after the stat;
    // clearing O_NONBLOCK makes later reads wait normally.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EINVAL;
        return ZEL_FAILED;
    }
    return fd;
}

FILE* CZelFile::OpenRegular(const char* path, const char* mode)
{
    if (!mode || mode[0] != 'r' || strchr(mode, '+')) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = OpenRegularDescriptor(path);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) {
        // close may overwrite errno, so the fdopen error is saved and restored for the caller.
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

const char* CZelFile::OpenErrorText(int error)
{
    return error == EINVAL ? "not a regular file" : strerror(error);
}

bool CZelFile::Open(const char* path, unsigned mode)
{
    if (!path)
        return false;
    Close();
    m_strPath = path;
    CZelString how = ModeString(mode);
    // Only plain read modes go through OpenRegular; writing, appending and "r+" modes use fopen
    // directly.
    m_lpFile = how[0] == 'r' && !strchr(how, '+') ? OpenRegular(path, how) : fopen(path, how);
    if (!m_lpFile)
        return false;
    // A mode without ZELFILE_TEXT is stored with ZELFILE_BINARY set, so Read and Write take the
    // binary path unless text was asked for.
    m_dwFlags = (mode & ZELFILE_TEXT) ? mode : (mode | ZELFILE_BINARY);
    return true;
}

bool CZelFile::Close()
{
    if (!m_lpFile)
        return true;
    bool ok = fclose(m_lpFile) == 0;
    m_lpFile = nullptr;
    m_strPath.Empty();
    m_dwFlags = 0;
    return ok;
}

bool CZelFile::Flush()
{
    return m_lpFile && fflush(m_lpFile) == 0;
}

long CZelFile::GetPosition()
{
    return m_lpFile ? ftell(m_lpFile) : static_cast<long>(ZEL_FAILED);
}

int CZelFile::Seek(long offset, int whence)
{
    return m_lpFile ? fseek(m_lpFile, offset, whence) : ZEL_FAILED;
}

long CZelFile::GetLength()
{
    if (!m_lpFile)
        return ZEL_FAILED;
    long position = ftell(m_lpFile);
    if (position < 0 || fseek(m_lpFile, 0, SEEK_END) != 0)
        return ZEL_FAILED;
    long end = ftell(m_lpFile);
    fseek(m_lpFile, position, SEEK_SET);
    return end;
}

bool CZelFile::IsEOF()
{
    return !m_lpFile || feof(m_lpFile) != 0;
}

unsigned CZelFile::Read(void* buffer, unsigned size, unsigned count)
{
    if (!buffer || !m_lpFile || (m_dwFlags & ZELFILE_WRITE) || size == 0)
        return 0;
    if (m_dwFlags & ZELFILE_BINARY)
        return static_cast<unsigned>(fread(buffer, size, count, m_lpFile));
    // The product is taken in unsigned long so size times count cannot wrap unsigned; dividing the
    // bytes stored by size gives whole items, e.g. 10 bytes stored with size 4 gives 2.
    unsigned long bytes = static_cast<unsigned long>(size) * count;
    return ReadText(static_cast<unsigned char*>(buffer), bytes) / size;
}

unsigned CZelFile::ReadText(unsigned char* buffer, unsigned long bytes)
{
    unsigned long stored = 0;
    for (unsigned long taken = 0; taken < bytes; ++taken) {
        int c = fgetc(m_lpFile);
        if (c == EOF || c == kEndOfText)
            break;
        // The stored CR is overwritten by the LF, so "a\r\nb" stores the three bytes "a\nb" from
        // four taken; bytes limits bytes taken, not stored.
        if (c == '\n' && stored > 0 && buffer[stored - 1] == '\r')
            buffer[stored - 1] = '\n';
        else
            buffer[stored++] = static_cast<unsigned char>(c);
    }
    return static_cast<unsigned>(stored);
}

unsigned CZelFile::Write(const void* data, unsigned size, unsigned count)
{
    if (!data || !m_lpFile || !(m_dwFlags & (ZELFILE_WRITE | ZELFILE_READWRITE)) || size == 0)
        return 0;
    if (m_dwFlags & ZELFILE_BINARY)
        return static_cast<unsigned>(fwrite(data, size, count, m_lpFile));
    unsigned long bytes = static_cast<unsigned long>(size) * count;
    return WriteText(static_cast<const unsigned char*>(data), bytes) / size;
}

unsigned CZelFile::WriteText(const unsigned char* data, unsigned long bytes)
{
    unsigned long consumed = 0;
    for (; consumed < bytes; ++consumed) {
        unsigned char c = data[consumed];
        if (c == kEndOfText)
            break;
        // A failure writing either the CR or the byte itself stops before this byte is counted as
        // consumed.
        if (c == '\n' && fputc('\r', m_lpFile) == EOF)
            break;
        if (fputc(c, m_lpFile) == EOF)
            break;
    }
    return static_cast<unsigned>(consumed);
}
