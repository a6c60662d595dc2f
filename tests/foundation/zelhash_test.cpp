#include "strings/zelhash.h"
#include "system/zelplatform.h"

#include <gtest/gtest.h>

namespace {

TEST(ZelHash, ZelCrcKnownAnswers)
{
    EXPECT_EQ(ZelCrc("a"), 0x61D87u);
    EXPECT_EQ(ZelCrc("abc"), 0x1A0EA5CDu);
    EXPECT_NE(ZelCrc("ab"), ZelCrc("ba"));
    EXPECT_EQ(ZelCrc(""), 0u);
    EXPECT_EQ(ZelCrc(nullptr), 0u);
    // A byte of 0x80 and above starts the register negative; the high
    // bits are kept, so the key differs from the unsigned start.
    EXPECT_EQ(ZelCrc("\xff"), 0xFFFFFF00u);
    EXPECT_EQ(ZelCrc("\x80"), 0xFFF80F78u);
}

TEST(ZelHash, Crc32KnownAnswers)
{
    EXPECT_EQ(CZelStringHash(CZelString()), 0u);
    EXPECT_EQ(CZelStringHash(CZelString("123456789")), 0xCBF43926u);
    EXPECT_EQ(CZelStringHash(CZelString("a")), 0xE8B7BE43u);
    EXPECT_EQ(CZelStringHash(CZelString("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    // Embedded NULs are hashed too.
    EXPECT_NE(CZelStringHash(CZelString("a\0b", 3)), CZelStringHash(CZelString("a")));
    unsigned int (*hash)(const CZelString&) = CZelStringHash;  // the cache's hash type
    EXPECT_EQ(hash(CZelString("123456789")), 0xCBF43926u);
}

TEST(ZelHash, IntHashIsTheValue)
{
    EXPECT_EQ(IntHash(0), 0u);
    EXPECT_EQ(IntHash(12345), 12345u);
    EXPECT_EQ(IntHash(-1), 0xFFFFFFFFu);
}

TEST(ZelPlatform, FixedAnswers)
{
    EXPECT_EQ(GetWindowsPlatformID(), ZEL_UNKNOWN);
    EXPECT_EQ(GetWindowsPlatformMajorVersion(), ZEL_UNKNOWN);
    EXPECT_EQ(GetWindowsPlatformMinorVersion(), ZEL_UNKNOWN);
    EXPECT_EQ(GetWindowsPlatformBuildNumber(), 0);
    CZelString csd = GetWindowsPlatformCSDVersion();
    EXPECT_TRUE(csd.IsEmpty());
    EXPECT_EQ(csd.c_str(), _PchNull);
}

}  // namespace
