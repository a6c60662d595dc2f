#ifndef UNITSYNTH_FILE_MAPPING_H
#define UNITSYNTH_FILE_MAPPING_H

#include <cstddef>
#include <cstdint>

// A range of a file's bytes, mapped read-only and private. The pages are
// the file's own in the page cache: every process that maps the file
// shares them, and the kernel drops them when memory is short and reads
// them again when they are next touched. Nothing is copied.
//
// The range is mapped as far as the file reaches when it is mapped, so
// every byte mapped is there. A file replaced afterwards (a new one
// renamed over its path, or the path removed) changes nothing: the mapping
// keeps the old one. A file cut short in place takes the pages past its new
// end away, and touching one of them raises SIGBUS; IsWhole tells whether
// that has happened.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps up to length bytes from offset of the file open on fd, which
    // stays the caller's. Returns 0, or the errno value of the failure
    // (ENOMEM: the address space has no room for it).
    int Map(int fd, uint64_t offset, uint64_t length);

    const unsigned char* GetData() const { return m_lpData; }
    uint64_t GetSize() const { return m_qwSize; }
    // True while the file still holds every byte mapped.
    bool IsWhole() const;

private:
    void Unmap();

    void* m_lpBase = nullptr;      // the mapping, from the page holding offset
    size_t m_dwBaseLength = 0;
    const unsigned char* m_lpData = nullptr;
    uint64_t m_qwSize = 0;
    uint64_t m_qwEnd = 0;          // file offset just after the last byte mapped
    int m_nFd = -1;                // a descriptor of its own, to check the file's size
};

#endif
