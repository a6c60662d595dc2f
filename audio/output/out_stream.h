#ifndef ZEL_AUDIO_OUT_STREAM_H
#define ZEL_AUDIO_OUT_STREAM_H

// CStream: the sound card's fixed-size byte ring. One thread writes (the
// engine thread), one thread reads (the audio thread): each owns its own
// position and the fill count is the only word both change, atomically,
// after the bytes have been copied. Flush must not run while either side
// is inside Read or Write.

#include <atomic>
#include <cstdint>

#include "output/out_result.h"

class CStream {
public:
    explicit CStream(unsigned long size);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Move whole elements; the number of elements moved, or OUT_E_NOMEMORY
    // when the storage cannot be allocated.
    long Read(void* dst, unsigned long elementSize, unsigned long count);
    long Write(const void* src, unsigned long elementSize, unsigned long count);
    // Empties the ring; 0.
    int Flush();
    // Allocates the storage when there is none; 0, or OUT_E_NOMEMORY when
    // that fails.
    int MakeSureTheresMemory();

    uint32_t GetSize() const { return m_dwSize; }
    uint32_t GetFill() const { return m_dwFill.load(); }
    uint32_t GetFree() const { return m_dwSize - GetFill(); }

private:
    uint32_t m_dwSize;
    unsigned char* m_lpData;
    uint32_t m_dwReadPos;   // the reader's own
    uint32_t m_dwWritePos;  // the writer's own
    std::atomic<uint32_t> m_dwFill;
};

#endif
