#ifndef ZEL_LIST_H
#define ZEL_LIST_H

// CZelListPointer: doubly linked list of item pointers whose positions are
// the nodes themselves (NULL is the position past either end). The list
// owns its nodes, never its items.
//
// CZelListString: a list owning copies of strings, with search and
// splitting at delimiter characters.
//
// Neither locks: a list shared by threads is guarded by its owner.

#include "strings/zelstring.h"

struct list_item {
    void* data;
    list_item* next;  // NULL at the tail
    list_item* prev;  // NULL at the head
};

class CZelListPointer {
public:
    CZelListPointer() = default;
    ~CZelListPointer() { RemoveAll(); }
    // Copies would share nodes.
    CZelListPointer(const CZelListPointer&) = delete;
    CZelListPointer& operator=(const CZelListPointer&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    int AddTail(void* item);
    int AddHead(void* item);
    void* GetHead() const { return m_lpHead ? m_lpHead->data : nullptr; }
    void* GetTail() const { return m_lpTail ? m_lpTail->data : nullptr; }
    void* RemoveHead() { return RemoveAt(m_lpHead); }
    void* RemoveTail() { return RemoveAt(m_lpTail); }
    void RemoveAll();

    list_item* GetHeadPosition() const { return m_lpHead; }
    list_item* GetTailPosition() const { return m_lpTail; }
    // The item at the position; the position moves on (NULL past the end).
    void* GetNext(list_item*& position) const;
    void* GetPrev(list_item*& position) const;
    void* GetAt(list_item* position) const { return position ? position->data : nullptr; }
    void* SetAt(list_item* position, void* item);

    // A NULL position inserts after the tail (InsertAfter) or before the
    // head (InsertBefore). Both return the new node.
    list_item* InsertAfter(list_item* position, void* item);
    list_item* InsertBefore(list_item* position, void* item);
    void* RemoveAt(list_item* position);

    // First node at or after start (NULL: the head) holding item.
    list_item* Find(void* item, list_item* start = nullptr) const;
    list_item* FindIndex(int index) const;
    // Nodes from first to second: positive towards the tail, negative
    // towards the head; 0 when either is NULL, they are the same or apart.
    int ComputeDistance(list_item* first, list_item* second) const;
    bool VerifyNode(list_item* position) const;
    // Swaps the places of two nodes; 0 when either is NULL.
    int Exchange(list_item* first, list_item* second);
    // Reverses the order in place; positions stay valid.
    void Reverse();

    // Diagnostics on standard output, one "#n-->item" line per item.
    int Dump() const;
    int RevDump() const;

protected:
    // Points the node's neighbours (or the ends) back at it.
    void Relink(list_item* node);

    list_item* m_lpHead = nullptr;
    list_item* m_lpTail = nullptr;
    int m_nCount = 0;
};

class CZelListString {
public:
    CZelListString() = default;
    CZelListString(const CZelListString& other);
    CZelListString& operator=(const CZelListString& other);
    ~CZelListString() { RemoveAll(); }

    int GetCount() const { return m_list.GetCount(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }
    list_item* GetHeadPosition() const { return m_list.GetHeadPosition(); }
    list_item* GetTailPosition() const { return m_list.GetTailPosition(); }

    int AddTail(const CZelString& text);
    int AddHead(const CZelString& text);
    // NULL adds nothing and returns 0.
    int AddTail(const char* text);
    int AddHead(const char* text);
    CZelString* GetHead() const { return static_cast<CZelString*>(m_list.GetHead()); }
    CZelString* GetTail() const { return static_cast<CZelString*>(m_list.GetTail()); }
    CZelString RemoveHead() { return RemoveAt(m_list.GetHeadPosition()); }
    CZelString RemoveTail() { return RemoveAt(m_list.GetTailPosition()); }
    void RemoveAll();

    // A NULL position gives an empty string.
    const CZelString& GetNext(list_item*& position) const;
    const CZelString& GetPrev(list_item*& position) const;
    const CZelString& GetAt(list_item* position) const;
    void SetAt(list_item* position, const CZelString& text);
    list_item* InsertAfter(list_item* position, const CZelString& text);
    list_item* InsertBefore(list_item* position, const CZelString& text);
    CZelString RemoveAt(list_item* position);

    CZelListString& operator+=(const CZelListString& other);

    // First node at or after start (NULL: the head) whose string equals
    // text, with or without regard to case; NULL for a NULL text.
    list_item* Find(const char* text, list_item* start = nullptr) const;
    list_item* FindNoCase(const char* text, list_item* start = nullptr) const;

    // Appends the pieces of text between the delimiter characters (empty
    // pieces included); returns how many were appended.
    int Split(const char* text, const char* delimiters);

protected:
    template <typename Equal>
    list_item* FindIf(const char* text, list_item* start, Equal equal) const;
    const CZelString& StringAt(list_item* position) const;

    CZelListPointer m_list;
    CZelString m_strEmpty;
};

#endif
