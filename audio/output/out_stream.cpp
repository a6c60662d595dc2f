/*
 * Keeps the sound card's byte ring in lazily allocated storage and copies whole elements in and
 * out of it, splitting a copy in two where it runs past the end of the storage. The writer
 * advances only the write position and the reader only the read position. Each side changes the
 * shared fill count only after its copy is done, so the other side never counts bytes that are
 * still being copied.
 */
#include "output/out_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

CStream::CStream(unsigned long size)
    : m_dwSize(static_cast<uint32_t>(size)), m_lpData(nullptr), m_dwReadPos(0), m_dwWritePos(0), m_dwFill(0)
{
}

CStream::~CStream()
{
    delete[] m_lpData;
}

int CStream::MakeSureTheresMemory()
{
    // Storage is allocated on first use, so a size-0 ring is reported as out of memory rather than
    // given an empty block.
    if (m_lpData)
        return 0;
    if (m_dwSize == 0)
        return OUT_E_NOMEMORY;
    m_lpData = new (std::nothrow) unsigned char[m_dwSize];
    return m_lpData ? 0 : OUT_E_NOMEMORY;
}

long CStream::Write(const void* src, unsigned long elementSize, unsigned long count)
{
    if (MakeSureTheresMemory() != 0)
        return OUT_E_NOMEMORY;
    if (elementSize == 0)
        return 0;
    uint64_t want = static_cast<uint64_t>(elementSize) * count;
    // A partial element is trimmed off. Example: with elementSize 2, size 10, fill 5 and a want of
    // 8, n is min(5, 8) = 5, trimmed to 4, and 2 elements are written.
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(m_dwSize - GetFill(), want));
    n -= n % elementSize;
    const unsigned char* from = static_cast<const unsigned char*>(src);
    // The copy is split at the end of the storage. Example: with size 10, write position 8 and n
    // 6, 2 bytes go to 8..9 and 4 bytes to 0..3, and the position becomes 4.
    uint32_t first = std::min(n, m_dwSize - m_dwWritePos);
    std::memcpy(m_lpData + m_dwWritePos, from, first);
    std::memcpy(m_lpData, from + first, n - first);
    m_dwWritePos = (m_dwWritePos + n) % m_dwSize;
    m_dwFill.fetch_add(n);
    return static_cast<long>(n / elementSize);
}

long CStream::Read(void* dst, unsigned long elementSize, unsigned long count)
{
    if (MakeSureTheresMemory() != 0)
        return OUT_E_NOMEMORY;
    if (elementSize == 0)
        return 0;
    uint64_t want = static_cast<uint64_t>(elementSize) * count;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(GetFill(), want));
    n -= n % elementSize;
    unsigned char* to = static_cast<unsigned char*>(dst);
    uint32_t first = std::min(n, m_dwSize - m_dwReadPos);
    std::memcpy(to, m_lpData + m_dwReadPos, first);
    std::memcpy(to + first, m_lpData, n - first);
    m_dwReadPos = (m_dwReadPos + n) % m_dwSize;
    m_dwFill.fetch_sub(n);
    return static_cast<long>(n / elementSize);
}

int CStream::Flush()
{
    // Empties the ring by moving the writer to the reader, so no bytes are cleared.
    m_dwWritePos = m_dwReadPos;
    m_dwFill.store(0);
    return 0;
}
