/*
 * Maps a range of an open file read-only, clamped to the file's current size, and keeps a
 * duplicate descriptor so IsWhole can later compare the file's size with the range's end. Map
 * unmaps first, and Unmap resets every member, so one object can be remapped.
 */
#include "sources/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

FileMapping::~FileMapping()
{
    Unmap();
}

void FileMapping::Unmap()
{
    if (m_lpBase)
        munmap(m_lpBase, m_dwBaseLength);
    if (m_nFd >= 0)
        close(m_nFd);
    m_lpBase = nullptr;
    m_dwBaseLength = 0;
    m_lpData = nullptr;
    m_qwSize = 0;
    m_qwEnd = 0;
    m_nFd = -1;
}

int FileMapping::Map(int fd, uint64_t offset, uint64_t length)
{
    Unmap();
    struct stat info;
    if (fstat(fd, &info) != 0)
        return errno;
    // Only what the file holds now: a byte mapped past its end would raise
    // SIGBUS when read.
    const uint64_t fileSize = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    // An offset at or past the end, or an empty length, succeeds with nothing mapped.
    if (offset >= fileSize || length == 0)
        return 0;
    if (length > fileSize - offset)
        length = fileSize - offset;

    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // mmap needs a page-aligned offset: with 4096-byte pages, offset 10000 maps from 8192, the
    // span grows by 1808 and m_lpData points 1808 bytes in.
    const uint64_t start = offset - offset % page;
    const uint64_t span = length + (offset - start);
    if (span > std::numeric_limits<size_t>::max() || start > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return ENOMEM;
    // Duplicating the descriptor lets the caller close theirs; this copy is closed in Unmap.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return errno;
    void* base = mmap(nullptr, static_cast<size_t>(span), PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        const int error = errno;
        close(own);
        return error;
    }
    m_lpBase = base;
    m_dwBaseLength = static_cast<size_t>(span);
    m_lpData = static_cast<const unsigned char*>(base) + (offset - start);
    m_qwSize = length;
    m_qwEnd = offset + length;
    m_nFd = own;
    return 0;
}

bool FileMapping::IsWhole() const
{
    if (m_nFd < 0)
        return true;
    struct stat info;
    return fstat(m_nFd, &info) == 0 && info.st_size >= 0 && static_cast<uint64_t>(info.st_size) >= m_qwEnd;
}
