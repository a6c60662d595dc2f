/*
 * A doubly linked list of untyped pointers, and a string list built on top of it. CZelListPointer
 * keeps head, tail and count consistent through Relink, which every insertion and Exchange call,
 * while RemoveAt unlinks nodes by hand; a position is the node itself. CZelListString stores heap
 * copies of CZelString in such a list, deletes them when they are removed, and reads them back
 * through StringAt, which gives its own empty string for a null position.
 */
#include "strings/zellist.h"

#include <cstdint>
#include <cstdio>
#include <utility>

// ---- CZelListPointer

int CZelListPointer::AddTail(void* item)
{
    // The result is always 1. On an empty list the tail is null, so InsertAfter builds a node with
    // no neighbours and Relink makes it both head and tail.
    InsertAfter(m_lpTail, item);
    return 1;
}

int CZelListPointer::AddHead(void* item)
{
    InsertBefore(m_lpHead, item);
    return 1;
}

void CZelListPointer::RemoveAll()
{
    // Only the nodes are freed; the items they point to stay with the caller.
    while (m_lpHead) {
        list_item* next = m_lpHead->next;
        delete m_lpHead;
        m_lpHead = next;
    }
    m_lpTail = nullptr;
    m_nCount = 0;
}

void* CZelListPointer::GetNext(list_item*& position) const
{
    if (!position)
        return nullptr;
    void* item = position->data;
    position = position->next;
    return item;
}

void* CZelListPointer::GetPrev(list_item*& position) const
{
    if (!position)
        return nullptr;
    void* item = position->data;
    position = position->prev;
    return item;
}

void* CZelListPointer::SetAt(list_item* position, void* item)
{
    if (position)
        position->data = item;
    return item;
}

list_item* CZelListPointer::InsertAfter(list_item* position, void* item)
{
    if (!position)
        position = m_lpTail;
    list_item* node = new list_item{item, position ? position->next : nullptr, position};
    Relink(node);
    ++m_nCount;
    return node;
}

list_item* CZelListPointer::InsertBefore(list_item* position, void* item)
{
    if (!position)
        position = m_lpHead;
    list_item* node = new list_item{item, position, position ? position->prev : nullptr};
    Relink(node);
    ++m_nCount;
    return node;
}

void* CZelListPointer::RemoveAt(list_item* position)
{
    if (!position)
        return nullptr;
    // A node with no prev is the head and one with no next is the tail, so removing either end
    // moves m_lpHead or m_lpTail.
    if (position->prev)
        position->prev->next = position->next;
    else
        m_lpHead = position->next;
    if (position->next)
        position->next->prev = position->prev;
    else
        m_lpTail = position->prev;
    void* item = position->data;
    delete position;
    --m_nCount;
    return item;
}

list_item* CZelListPointer::Find(void* item, list_item* start) const
{
    for (list_item* p = start ? start : m_lpHead; p; p = p->next)
        if (p->data == item)
            return p;
    return nullptr;
}

list_item* CZelListPointer::FindIndex(int index) const
{
    // Indexes outside 0 to count-1 give null. Index 2 steps twice from the head.
    if (index < 0 || index >= m_nCount)
        return nullptr;
    list_item* p = m_lpHead;
    while (index-- > 0)
        p = p->next;
    return p;
}

int CZelListPointer::ComputeDistance(list_item* first, list_item* second) const
{
    if (!first || !second || first == second)
        return 0;
    // The walk goes towards the tail first and then towards the head, so the sign gives the
    // direction: with nodes A, B, C, A to C is 2 and C to A is -2.
    int steps = 0;
    for (list_item* p = first; p; p = p->next, ++steps)
        if (p == second)
            return steps;
    steps = 0;
    for (list_item* p = first; p; p = p->prev, --steps)
        if (p == second)
            return steps;
    return 0;
}

bool CZelListPointer::VerifyNode(list_item* position) const
{
    if (!position)
        return false;
    for (list_item* p = m_lpHead; p; p = p->next)
        if (p == position)
            return true;
    return false;
}

int CZelListPointer::Exchange(list_item* first, list_item* second)
{
    if (!first || !second)
        return 0;
    if (first == second)
        return 1;
    // An adjacent pair is ordered so that first comes before second. Adjacent nodes need their own
    // relinking, because swapping their links outright would leave each one pointing at itself.
    if (second->next == first)
        std::swap(first, second);
    if (first->next == second) {
        // before, first, second, after -> before, second, first, after
        second->prev = first->prev;
        first->next = second->next;
        second->next = first;
        first->prev = second;
    } else {
        // Nodes that are not adjacent just trade both links; the two Relink calls then point their
        // neighbours, or the ends, back at them.
        std::swap(first->prev, second->prev);
        std::swap(first->next, second->next);
    }
    Relink(first);
    Relink(second);
    return 1;
}

void CZelListPointer::Relink(list_item* node)
{
    if (node->prev)
        node->prev->next = node;
    else
        m_lpHead = node;
    if (node->next)
        node->next->prev = node;
    else
        m_lpTail = node;
}

void CZelListPointer::Reverse()
{
    // Once a node's links are swapped, its old next sits in prev, so following prev keeps walking
    // in the old order.
    for (list_item* p = m_lpHead; p; p = p->prev)
        std::swap(p->next, p->prev);
    std::swap(m_lpHead, m_lpTail);
}

int CZelListPointer::Dump() const
{
    int result = 0;
    int number = 0;
    for (list_item* p = m_lpHead; p; p = p->next)
        result = printf("#%d-->%ld\n", number++, static_cast<long>(reinterpret_cast<intptr_t>(p->data)));
    return result;
}

int CZelListPointer::RevDump() const
{
    int result = 0;
    int number = m_nCount;
    for (list_item* p = m_lpTail; p; p = p->prev)
        result = printf("#%d-->%ld\n", number--, static_cast<long>(reinterpret_cast<intptr_t>(p->data)));
    return result;
}

// ---- CZelListString

CZelListString::CZelListString(const CZelListString& other)
{
    *this += other;
}

CZelListString& CZelListString::operator=(const CZelListString& other)
{
    if (this != &other) {
        // The self check stops a list from deleting its own strings before it copies them.
        RemoveAll();
        *this += other;
    }
    return *this;
}

int CZelListString::AddTail(const CZelString& text)
{
    // The list holds a heap copy; RemoveAll, RemoveAt and the destructor are what delete it.
    return m_list.AddTail(new CZelString(text));
}

int CZelListString::AddHead(const CZelString& text)
{
    return m_list.AddHead(new CZelString(text));
}

int CZelListString::AddTail(const char* text)
{
    return text ? AddTail(CZelString(text)) : 0;
}

int CZelListString::AddHead(const char* text)
{
    return text ? AddHead(CZelString(text)) : 0;
}

void CZelListString::RemoveAll()
{
    while (!m_list.IsEmpty())
        delete static_cast<CZelString*>(m_list.RemoveTail());
}

const CZelString& CZelListString::StringAt(list_item* position) const
{
    return position ? *static_cast<CZelString*>(position->data) : m_strEmpty;
}

const CZelString& CZelListString::GetNext(list_item*& position) const
{
    const CZelString& text = StringAt(position);
    m_list.GetNext(position);
    return text;
}

const CZelString& CZelListString::GetPrev(list_item*& position) const
{
    const CZelString& text = StringAt(position);
    m_list.GetPrev(position);
    return text;
}

const CZelString& CZelListString::GetAt(list_item* position) const
{
    return StringAt(position);
}

void CZelListString::SetAt(list_item* position, const CZelString& text)
{
    if (position)
        *static_cast<CZelString*>(position->data) = text;
}

list_item* CZelListString::InsertAfter(list_item* position, const CZelString& text)
{
    return m_list.InsertAfter(position, new CZelString(text));
}

list_item* CZelListString::InsertBefore(list_item* position, const CZelString& text)
{
    return m_list.InsertBefore(position, new CZelString(text));
}

CZelString CZelListString::RemoveAt(list_item* position)
{
    // The stored string is copied out before its heap object is deleted; a null position gives an
    // empty string.
    CZelString* text = static_cast<CZelString*>(m_list.RemoveAt(position));
    if (!text)
        return CZelString();
    CZelString result(*text);
    delete text;
    return result;
}

CZelListString& CZelListString::operator+=(const CZelListString& other)
{
    // Counted, so that appending a list to itself ends.
    list_item* position = other.GetHeadPosition();
    for (int n = other.GetCount(); n > 0; --n)
        AddTail(other.GetNext(position));
    return *this;
}

template <typename Equal>
list_item* CZelListString::FindIf(const char* text, list_item* start, Equal equal) const
{
    if (!text)
        return nullptr;
    // Each stored string is compared as a C text, so the comparison ends at its first NUL.
    for (list_item* p = start ? start : m_list.GetHeadPosition(); p; p = p->next)
        if (equal(StringAt(p).c_str(), text))
            return p;
    return nullptr;
}

list_item* CZelListString::Find(const char* text, list_item* start) const
{
    return FindIf(text, start, [](const char* a, const char* b) { return strcmp(a, b) == 0; });
}

list_item* CZelListString::FindNoCase(const char* text, list_item* start) const
{
    return FindIf(text, start, [](const char* a, const char* b) { return stricmp(a, b) == 0; });
}

int CZelListString::Split(const char* text, const char* delimiters)
{
    // A null text or an empty delimiter set appends nothing. An empty text still appends one empty
    // piece and returns 1.
    if (!text || !delimiters || !*delimiters)
        return 0;
    CZelString whole(text);
    int pieces = 0;
    int start = 0;
    int found;
    // Each delimiter found closes the piece before it: "a,,b" split at "," appends "a", "" and "b"
    // and returns 3.
    while ((found = whole.FindOneOf(delimiters, start)) >= 0) {
        AddTail(whole.Mid(start, found - start));
        ++pieces;
        start = found + 1;
    }
    AddTail(whole.Mid(start));
    return pieces + 1;
}
