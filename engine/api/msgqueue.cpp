/*
 * Keeps an ordered list of tagMSG copies, each allocated with new and owned by the queue, behind a
 * pointer array grown with realloc. Inserting shifts the later pointers up with memmove and
 * removing deletes one copy and shifts the rest down. The destructor deletes every copy before
 * freeing the array.
 */
#include <zeltts/msgqueue.h>

#include <cstdlib>
#include <cstring>
#include <new>

MSGQueue::MSGQueue() : m_dwNumMsg(0), m_dwCapacity(0), m_lpItems(nullptr) {}

MSGQueue::~MSGQueue()
{
    for (uint32_t i = 0; i < m_dwNumMsg; ++i)
        delete m_lpItems[i];
    std::free(m_lpItems);
}

bool MSGQueue::IncreaseMemory(unsigned long count)
{
    if (m_dwCapacity >= count)
        return true;
    // Grows by half again to leave room for later additions: needing 4 slots gives 6. The checks
    // refuse a sum that wraps or a byte size past 32 bits.
    const unsigned long capacity = count + count / 2;
    if (capacity < count || capacity > UINT32_MAX / sizeof(tagMSG*))
        return false;
    void* items = std::realloc(m_lpItems, capacity * sizeof(tagMSG*));
    if (!items)
        return false;
    m_lpItems = static_cast<tagMSG**>(items);
    m_dwCapacity = static_cast<uint32_t>(capacity);
    return true;
}

bool MSGQueue::AddMSG(tagMSG msg)
{
    return InsertMSG(m_dwNumMsg, msg);
}

bool MSGQueue::InsertMSG(unsigned long index, tagMSG msg)
{
    // The count cap keeps m_dwNumMsg + 1 from wrapping.
    if (m_dwNumMsg == UINT32_MAX || !IncreaseMemory(static_cast<unsigned long>(m_dwNumMsg) + 1))
        return false;
    tagMSG* copy = new (std::nothrow) tagMSG(msg);
    if (!copy)
        return false;
    // An index past the end appends.
    if (index > m_dwNumMsg)
        index = m_dwNumMsg;
    std::memmove(m_lpItems + index + 1, m_lpItems + index, (m_dwNumMsg - index) * sizeof(tagMSG*));
    m_lpItems[index] = copy;
    ++m_dwNumMsg;
    return true;
}

bool MSGQueue::RemoveMSG(unsigned long index)
{
    if (index >= m_dwNumMsg)
        return false;
    delete m_lpItems[index];
    std::memmove(m_lpItems + index, m_lpItems + index + 1, (m_dwNumMsg - index - 1) * sizeof(tagMSG*));
    --m_dwNumMsg;
    return true;
}

bool MSGQueue::SetMSG(unsigned long index, tagMSG msg)
{
    if (index >= m_dwNumMsg)
        return false;
    // The copy is made first, so a failed replacement loses nothing.
    tagMSG* copy = new (std::nothrow) tagMSG(msg);
    if (!copy)
        return false;
    delete m_lpItems[index];
    m_lpItems[index] = copy;
    return true;
}

tagMSG* MSGQueue::GetMSG(unsigned long index)
{
    // The queue's own copy, valid until it is removed or replaced.
    return index < m_dwNumMsg ? m_lpItems[index] : nullptr;
}

uint32_t MSGQueue::GetMSGSize(unsigned long index) const
{
    // Every item is a fixed-size copy; 0 outside the queue.
    return index < m_dwNumMsg ? static_cast<uint32_t>(sizeof(tagMSG)) : 0;
}
