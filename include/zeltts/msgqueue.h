#ifndef ZEL_MSGQUEUE_H
#define ZEL_MSGQUEUE_H

// MSGQueue: a growable array of message records, with insertion, removal
// and replacement by index. The library offers it to applications; nothing
// in the engine uses it. The queue owns a copy of every record it holds and
// interprets none of their words. It has no lock: one thread at a time.

#include <cstdint>

// The library builds with hidden visibility; the queue is part of its
// interface.
#if defined(__GNUC__)
#define MSGQUEUE_API __attribute__((visibility("default")))
#else
#define MSGQUEUE_API
#endif


struct tagMSG {
    uint32_t dwWords[7];
};

class MSGQUEUE_API MSGQueue {
public:
    MSGQueue();
    ~MSGQueue();
    MSGQueue(const MSGQueue&) = delete;
    MSGQueue& operator=(const MSGQueue&) = delete;

    // Makes room for count entries (growing by half again); false when
    // memory runs out, leaving the queue as it was.
    bool IncreaseMemory(unsigned long count);
    uint32_t GetNumMSG() const { return m_dwNumMsg; }

    bool AddMSG(tagMSG msg);
    // An index at or past the end appends.
    bool InsertMSG(unsigned long index, tagMSG msg);
    bool RemoveMSG(unsigned long index);
    // Replaces the entry; on failure the old entry stays.
    bool SetMSG(unsigned long index, tagMSG msg);
    // The queue's own copy, or null past the end.
    tagMSG* GetMSG(unsigned long index);
    uint32_t GetMSGSize(unsigned long index) const;

private:
    uint32_t m_dwNumMsg;
    uint32_t m_dwCapacity;
    tagMSG** m_lpItems;
};

#if defined(__i386__)
static_assert(sizeof(tagMSG) == 28, "tagMSG is seven 32-bit words");
#endif

#endif
