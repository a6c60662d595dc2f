#ifndef UNITSYNTH_VORBIS_FILE_READER_H
#define UNITSYNTH_VORBIS_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/plugin_result.h"

// The bytes of an Ogg Vorbis file as its decoder reads them: stdio-like
// read, seek and tell over a few aligned blocks held in memory. A unit
// read seeks the decoder, which reads pages around the place it seeks to,
// often across the end of a block and back: the blocks serve that with
// one system call per block missed and none per seek. A scrambled file is
// unscrambled as its blocks are read.
class VorbisFileReader {
public:
    static const size_t kBlockSize = 64 * 1024;
    static const size_t kBlockCount = 4;

    // Opens the file; is_open() tells whether it did.
    VorbisFileReader(const char* path, bool scrambled);
    ~VorbisFileReader();
    VorbisFileReader(const VorbisFileReader&) = delete;
    VorbisFileReader& operator=(const VorbisFileReader&) = delete;

    bool is_open() const { return m_lpFile != nullptr; }
    // Items of size bytes read from the position on; 0 with errno set
    // on a read error.
    size_t read(void* buffer, size_t size, size_t count);
    // fseek's origins; PLUGIN_E_FAILED for a place before the start of the
    // file.
    int seek(int64_t offset, int origin);
    int64_t tell() const { return static_cast<int64_t>(m_qwPosition); }
    void close();

    // Blocks read from the file so far.
    uint64_t get_block_reads() const { return m_qwBlockReads; }

private:
    struct Block {
        uint64_t start;
        size_t length; // 0: holds nothing
        uint64_t used; // when last used, for replacing the oldest
    };
    // The block of the aligned place that holds position, read when no
    // block holds it; null on a read error.
    const Block* find(uint64_t position);

    FILE* m_lpFile; // owned
    bool m_bScrambled;
    std::unique_ptr<unsigned char[]> m_lpBytes; // kBlockCount blocks
    Block m_Blocks[kBlockCount];
    uint64_t m_qwClock;
    uint64_t m_qwPosition;
    uint64_t m_qwBlockReads;
};

#endif
