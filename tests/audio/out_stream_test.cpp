/*
 * Checks the byte ring CStream. Data written past the end of its storage comes back in write
 * order. Read and Write move only whole elements of the given size and return the element count. A
 * ring of zero capacity answers each call with OUT_E_NOMEMORY.
 */
#include "output/out_stream.h"

#include <gtest/gtest.h>

#include <string>

TEST(OutStream, WrapsAroundTheEndInOrder)
{
    CStream ring(10);
    char buf[16] = {};
    EXPECT_EQ(8, ring.Write("abcdefgh", 1, 8));
    EXPECT_EQ(6, ring.Read(buf, 1, 6));
    EXPECT_EQ("abcdef", std::string(buf, 6));
    EXPECT_EQ(7, ring.Write("1234567", 1, 7));  // wraps at the end of the storage
    EXPECT_EQ(9u, ring.GetFill());
    EXPECT_EQ(9, ring.Read(buf, 1, 9));
    EXPECT_EQ("gh1234567", std::string(buf, 9));
    EXPECT_EQ(0u, ring.GetFill());
}

TEST(OutStream, MovesWholeElementsOnly)
{
    CStream ring(10);
    short s[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(5, ring.Write(s, 2, 8));   // 10 bytes free: 5 samples
    EXPECT_EQ(0, ring.Write(s, 2, 1));   // full
    EXPECT_EQ(1, ring.Read(s, 4, 1));    // two samples as one 4-byte element
    EXPECT_EQ(1, ring.Write("x", 1, 1));
    EXPECT_EQ(1, ring.Write(s, 2, 4));   // 3 bytes free: one whole sample
    // The 4-byte read leaves 6 of the 10 bytes, then "x" adds 1 and the one sample adds 2, giving
    // 9.
    EXPECT_EQ(9u, ring.GetFill());
    EXPECT_EQ(0, ring.Flush());
    EXPECT_EQ(0u, ring.GetFill());
    EXPECT_EQ(10u, ring.GetFree());
}

TEST(OutStream, NoStorageMeansMinusOne)
{
    CStream empty(0);
    char c = 0;
    EXPECT_EQ(OUT_E_NOMEMORY, empty.MakeSureTheresMemory());
    EXPECT_EQ(OUT_E_NOMEMORY, empty.Write(&c, 1, 1));
    EXPECT_EQ(OUT_E_NOMEMORY, empty.Read(&c, 1, 1));
}
