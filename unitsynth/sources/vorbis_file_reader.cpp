#include "sources/vorbis_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "sources/vorbis_scramble.h"
#include "files/zelfile.h"

VorbisFileReader::VorbisFileReader(const char* path, bool scrambled)
    : m_lpFile(nullptr), m_bScrambled(scrambled), m_lpBytes(new unsigned char[kBlockSize * kBlockCount]), m_Blocks(),
      m_qwClock(0), m_qwPosition(0), m_qwBlockReads(0)
{
    // Read at any offset while speaking: a regular file only.
    m_lpFile = CZelFile::OpenRegular(path, "rb");
}

VorbisFileReader::~VorbisFileReader()
{
    close();
}

void VorbisFileReader::close()
{
    if (m_lpFile)
        std::fclose(m_lpFile);
    m_lpFile = nullptr;
    for (Block& block : m_Blocks)
        block.length = 0;
}

const VorbisFileReader::Block* VorbisFileReader::find(uint64_t position)
{
    // A block shorter than the others ends the file: a position past its
    // end is the end of the file, not a miss.
    const uint64_t start = position - position % kBlockSize;
    Block* oldest = &m_Blocks[0];
    for (Block& block : m_Blocks) {
        if (block.length > 0 && block.start == start) {
            block.used = ++m_qwClock;
            return &block;
        }
        if (block.used < oldest->used)
            oldest = &block;
    }

    unsigned char* bytes = m_lpBytes.get() + (oldest - m_Blocks) * kBlockSize;
    size_t length = 0;
    oldest->length = 0;
    while (length < kBlockSize && start + length <= static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        ssize_t got = pread(fileno(m_lpFile), bytes + length, kBlockSize - length, static_cast<off_t>(start + length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return nullptr;
        if (got == 0)
            break; // the end of the file
        length += static_cast<size_t>(got);
    }
    ++m_qwBlockReads;
    if (m_bScrambled)
        vorbis_scramble(bytes, length, start);
    oldest->start = start;
    oldest->length = length;
    oldest->used = ++m_qwClock;
    return oldest;
}

size_t VorbisFileReader::read(void* buffer, size_t size, size_t count)
{
    if (!m_lpFile || size == 0 || count == 0)
        return 0;
    const size_t wanted = count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() / size * size
                                                                             : size * count;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        const Block* block = find(m_qwPosition);
        // A read error ends the read; with nothing read, errno tells the
        // decoder that it was no end of the file.
        if (!block)
            break;
        size_t offset = static_cast<size_t>(m_qwPosition - block->start);
        if (offset >= block->length)
            break; // the end of the file
        size_t step = block->length - offset < wanted - done ? block->length - offset : wanted - done;
        std::memcpy(out + done, m_lpBytes.get() + (block - m_Blocks) * kBlockSize + offset, step);
        done += step;
        m_qwPosition += step;
    }
    return done / size;
}

int VorbisFileReader::seek(int64_t offset, int origin)
{
    if (!m_lpFile)
        return PLUGIN_E_FAILED;
    int64_t base = 0;
    if (origin == SEEK_CUR) {
        base = static_cast<int64_t>(m_qwPosition);
    } else if (origin == SEEK_END) {
        struct stat info;
        if (fstat(fileno(m_lpFile), &info) != 0)
            return PLUGIN_E_FAILED;
        base = static_cast<int64_t>(info.st_size);
    } else if (origin != SEEK_SET) {
        return PLUGIN_E_FAILED;
    }
    // No place before the start, none beyond what 63 bits hold.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        return PLUGIN_E_FAILED;
    m_qwPosition = static_cast<uint64_t>(base + offset);
    return 0;
}
