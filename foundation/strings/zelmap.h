#ifndef ZEL_MAP_H
#define ZEL_MAP_H

// CZelMap: a hash map with a fixed number of buckets, each a doubly linked
// chain kept in insertion order. Cursors are {bucket, element} pairs; the
// end cursor has the bucket count as its bucket and no element. Keys are
// compared with ==. No locking: the owner guards it.

template <class K, class V>
struct CZelHashElement {
    CZelHashElement(const K& key, const V& value) : m_strKey(key), m_lpValue(value) {}
    // Destroying an element destroys the rest of its chain with it.
    ~CZelHashElement() { delete m_lpNext; }
    CZelHashElement(const CZelHashElement&) = delete;
    CZelHashElement& operator=(const CZelHashElement&) = delete;

    K m_strKey;
    V m_lpValue;
    CZelHashElement* m_lpNext = nullptr;
    CZelHashElement* m_lpPrev = nullptr;
};

template <class K, class V>
class CZelMap {
public:
    typedef unsigned int (*HashFunction)(const K&);
    typedef CZelHashElement<K, V> Element;

    struct iterator {
        int m_nBucket;
        Element* m_lpElement;
        bool operator==(const iterator& other) const
        {
            return m_nBucket == other.m_nBucket && m_lpElement == other.m_lpElement;
        }
        bool operator!=(const iterator& other) const { return !(*this == other); }
    };

    CZelMap(int buckets, HashFunction hash)
        : m_nBuckets(buckets > 0 ? buckets : 1), m_lpBuckets(new Element*[m_nBuckets]()), m_pfnHash(hash)
    {
        m_end = iterator{m_nBuckets, nullptr};
        m_first = m_end;
    }
    ~CZelMap()
    {
        for (int i = 0; i < m_nBuckets; ++i)
            delete m_lpBuckets[i];
        delete[] m_lpBuckets;
    }
    CZelMap(const CZelMap&) = delete;
    CZelMap& operator=(const CZelMap&) = delete;

    int GetCount() const { return m_nCount; }
    int BucketOf(const K& key) const { return static_cast<int>(m_pfnHash(key) % static_cast<unsigned>(m_nBuckets)); }

    iterator begin() const { return m_first; }
    iterator end() const { return m_end; }

    iterator find(const K& key) const
    {
        int bucket = BucketOf(key);
        for (Element* e = m_lpBuckets[bucket]; e; e = e->m_lpNext)
            if (e->m_strKey == key)
                return iterator{bucket, e};
        return m_end;
    }

    // The value slot of key, inserting a default value when it is absent.
    V& operator[](const K& key)
    {
        iterator it = find(key);
        if (it != m_end)
            return it.m_lpElement->m_lpValue;
        int bucket = BucketOf(key);
        Element* e = new Element(key, V());
        Element* tail = m_lpBuckets[bucket];
        if (!tail) {
            m_lpBuckets[bucket] = e;
            if (bucket < m_first.m_nBucket)
                m_first = iterator{bucket, e};
        } else {
            while (tail->m_lpNext)
                tail = tail->m_lpNext;
            tail->m_lpNext = e;
            e->m_lpPrev = tail;
        }
        ++m_nCount;
        return e->m_lpValue;
    }

    // Removes one entry; answers the cursor that followed it.
    iterator erase(iterator& it)
    {
        iterator following = next(it);
        Element* e = it.m_lpElement;
        if (!e)
            return following;
        if (e->m_lpPrev)
            e->m_lpPrev->m_lpNext = e->m_lpNext;
        else
            m_lpBuckets[it.m_nBucket] = e->m_lpNext;
        if (e->m_lpNext)
            e->m_lpNext->m_lpPrev = e->m_lpPrev;
        e->m_lpNext = nullptr;
        delete e;
        --m_nCount;
        if (m_first == it)
            m_first = following;
        it = following;
        return following;
    }

    // The next element of the chain, else the head of the next non-empty
    // bucket, else the end.
    iterator next(const iterator& it) const
    {
        if (!it.m_lpElement)
            return m_end;
        if (it.m_lpElement->m_lpNext)
            return iterator{it.m_nBucket, it.m_lpElement->m_lpNext};
        for (int b = it.m_nBucket + 1; b < m_nBuckets; ++b)
            if (m_lpBuckets[b])
                return iterator{b, m_lpBuckets[b]};
        return m_end;
    }

protected:
    int m_nCount = 0;
    int m_nBuckets;
    iterator m_first;
    iterator m_end;
    Element** m_lpBuckets;
    HashFunction m_pfnHash;
};

#endif
