/*
 * Checks CZelMap with few buckets and, mostly, a hash taken from the key's first digit, so the
 * order of a walk can be written down in advance: buckets in index order, and inside a bucket,
 * entries in insertion order. Entries go in through operator[], which adds a missing key and
 * returns the existing value of a present one. Lookups use find, removal uses erase, and walks use
 * begin, next and end.
 */
#include "strings/zelmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strings/zelhash.h"

namespace {

// Names whose first character picks the bucket, so chains are predictable.
unsigned int FirstCharHash(const CZelString& key)
{
    // Keys here start with a digit, so "3a" hashes to '3' - '0' = 3; the empty key goes to bucket
    // 0.
    return key.IsEmpty() ? 0u : static_cast<unsigned char>(key[0]) - '0';
}

typedef CZelMap<CZelString, int> Map;

// Returns the keys in the order the map's own iteration visits them, which is what the order
// checks compare against.
std::vector<std::string> Walk(const Map& map)
{
    std::vector<std::string> keys;
    for (Map::iterator it = map.begin(); it != map.end(); it = map.next(it))
        keys.push_back(it.m_lpElement->m_strKey.c_str());
    return keys;
}

TEST(ZelMap, InsertsFindsAndWalksBucketsInOrder)
{
    Map map(5, FirstCharHash);
    EXPECT_TRUE(map.begin() == map.end());
    map[CZelString("3a")] = 1;
    map[CZelString("1a")] = 2;
    map[CZelString("3b")] = 3;  // appended to the chain of bucket 3
    map[CZelString("6a")] = 4;  // 6 % 5: bucket 1, after "1a"
    EXPECT_EQ(map.GetCount(), 4);
    // Bucket 1 ("1a", "6a") comes before bucket 3 ("3a", "3b"), although "3a" was inserted first.
    EXPECT_EQ(Walk(map), (std::vector<std::string>{"1a", "6a", "3a", "3b"}));
    EXPECT_EQ(map[CZelString("3b")], 3);  // no second entry
    EXPECT_EQ(map.GetCount(), 4);
    EXPECT_TRUE(map.find(CZelString("4a")) == map.end());
    // "6a" hashes to 6, and the iterator reports bucket 6 % 5 = 1.
    EXPECT_EQ(map.find(CZelString("6a")).m_nBucket, 1);
}

TEST(ZelMap, EraseKeepsTheRestOfTheChain)
{
    Map map(5, FirstCharHash);
    for (const char* key : {"1a", "1b", "1c", "2a"})
        map[CZelString(key)] = 0;

    Map::iterator head = map.find(CZelString("1a"));
    Map::iterator following = map.erase(head);
    EXPECT_EQ(std::string(following.m_lpElement->m_strKey), "1b");
    EXPECT_TRUE(map.begin() == following);  // the first entry moves on
    EXPECT_TRUE(map.find(CZelString("1c")) != map.end());

    Map::iterator middle = map.find(CZelString("1c"));
    following = map.erase(middle);  // last of its chain: the next bucket's head follows
    EXPECT_EQ(std::string(following.m_lpElement->m_strKey), "2a");
    EXPECT_EQ(Walk(map), (std::vector<std::string>{"1b", "2a"}));

    Map::iterator last = map.find(CZelString("2a"));
    // "2a" was the last entry of the last non-empty bucket, so erase returns end(); only "1b"
    // remains.
    EXPECT_TRUE(map.erase(last) == map.end());
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(ZelMap, FileNameCacheSpreadsOverFiveBuckets)
{
    typedef CZelMap<CZelString, void*> Cache;
    Cache cache(5, CZelStringHash);
    int counts[5] = {};
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml", "f.xml"}) {
        cache[CZelString(name)] = nullptr;
        // The expected count per bucket uses the same hash modulo 5, so the loop below checks that
        // each entry lands in bucket hash % 5, whatever the hash values are.
        ++counts[CZelStringHash(CZelString(name)) % 5];
    }
    EXPECT_EQ(cache.GetCount(), 6);
    for (int b = 0; b < 5; ++b) {
        int inBucket = 0;
        for (Cache::iterator it = cache.begin(); it != cache.end(); it = cache.next(it))
            inBucket += it.m_nBucket == b;
        EXPECT_EQ(inBucket, counts[b]) << "bucket " << b;
    }
}

} // namespace
