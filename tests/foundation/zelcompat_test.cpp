/*
 * Checks the compatibility layer that supplies string and number helpers under both plain and
 * underscore names. It covers radix conversion into caller buffers, case-insensitive comparison,
 * in-place case changes, reversal and filling, span searches, wide integer parsing and a
 * heap-trimming call. Where the header provides both spellings of a helper, each test calls both
 * and compares them against literal expectations. The exact return values are part of the contract
 * under test: stricmp answers -1, 0 or 1, while strnicmp answers a byte difference. Ultoa and Itow
 * return std::string copies so the table loops can compare with EXPECT_EQ.
 */
#include "platform/zelcompat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "support/scoped_locale.h"

namespace {

// The 40-byte buffer holds the longest case in the table: 32 binary digits plus the terminator.
std::string Ultoa(uint32_t value, int radix)
{
    char buffer[40];
    // Prefilling with 'x' stops a missing terminator from passing by chance on zeroed stack
    // memory: the stray bytes show up in the result.
    memset(buffer, 'x', sizeof buffer);
    return ultoa(value, buffer, radix);
}

// This is the signed wide counterpart of Ultoa. INT_MIN in radix 10 needs eleven characters plus
// the terminator, well under the 40 provided.
std::wstring Itow(int value, int radix)
{
    wchar_t buffer[40];
    wmemset(buffer, L'x', 40);
    return itow(value, buffer, radix);
}

TEST(ZelCompat, NumbersToText)
{
    // Each row holds a value, a radix and the expected text. Any radix below 2, including 0 and
    // negatives, yields an empty string rather than an error.
    struct {
        uint32_t value;
        int radix;
        const char* expected;
    } cases[] = {
        {255, 16, "FF"}, {0, 16, "0"}, {0, 10, "0"}, {1234567890, 10, "1234567890"},
        {0xFFFFFFFFu, 16, "FFFFFFFF"}, {0xFFFFFFFFu, 2, "11111111111111111111111111111111"},
        {35, 36, "Z"}, {36, 37, "["},  // radixes above 36 go on past 'Z'
        {5, 0, ""}, {5, 1, ""}, {5, -3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ultoa(c.value, c.radix), c.expected) << c.value << " radix " << c.radix;

    // A negative value is written as a minus sign followed by the digits of its magnitude, so -255
    // in radix 16 gives "-FF".
    EXPECT_EQ(Itow(-255, 16), L"-FF");
    EXPECT_EQ(Itow(-5, 2), L"-101");
    EXPECT_EQ(Itow(255, 16), L"FF");
    EXPECT_EQ(Itow(0, 10), L"0");
    // INT_MIN has a magnitude that does not fit in int, yet it must still come out whole.
    EXPECT_EQ(Itow(INT_MIN, 10), L"-2147483648");
    EXPECT_EQ(Itow(7, 1), L"");
    EXPECT_EQ(Itow(-7, 0), L"");

    char buffer[8];
    // The converter returns the buffer it was given, so its result can be compared by pointer and
    // used directly.
    EXPECT_EQ(_ultoa(10, buffer, 2), buffer);
    EXPECT_STREQ(buffer, "1010");
    wchar_t wide[8];
    EXPECT_STREQ(_itow(-1, wide, 10), L"-1");

    char g[32];
    // With 3 significant digits, 3.14159 rounds to "3.14". The value 1e20 needs more than 4 digits
    // in fixed form, so it falls back to exponent form.
    EXPECT_STREQ(_gcvt(3.14159, 3, g), "3.14");
    EXPECT_STREQ(_gcvt(1e20, 4, g), "1e+20");
}

TEST(ZelCompat, CaseInsensitiveCompare)
{
    // stricmp reduces its result to -1, 0 or 1. A shorter string that is a prefix of the longer
    // one sorts first.
    EXPECT_EQ(stricmp("a", "B"), -1);
    EXPECT_EQ(stricmp("B", "a"), 1);
    EXPECT_EQ(stricmp("Hello", "hELLO"), 0);
    EXPECT_EQ(stricmp("ab", "abc"), -1);
    EXPECT_EQ(stricmp("", ""), 0);
    // Bytes compare as signed values: 0x80 sorts before 'a'.
    EXPECT_EQ(stricmp("\x80", "a"), -1);
    EXPECT_EQ(_strcasecmp("ABC", "abd"), -1);

    // Unlike stricmp, strnicmp returns the raw difference of the first unequal lower-cased bytes.
    // "abz" against "ABA" gives 'z' - 'a'. When the first string ends early, its terminator 0 is
    // compared against 'c', giving -'c'.
    EXPECT_EQ(strnicmp("ABC", "abd", 2), 0);
    EXPECT_EQ(strnicmp("ABC", "abd", 3), -1);
    EXPECT_EQ(strnicmp("abz", "ABA", 3), 'z' - 'a');
    EXPECT_EQ(strnicmp("ab", "AB", 10), 0);
    EXPECT_EQ(strnicmp("ab", "abc", 10), -'c');
    // A count of zero compares nothing and reports equality.
    EXPECT_EQ(strnicmp("x", "y", 0), 0);
    EXPECT_EQ(_strnicmp("Q", "q", 1), 0);

    // The wide comparisons also reduce their results to -1, 0 or 1, including the bounded ones.
    EXPECT_EQ(wcsicmp(L"a", L"B"), -1);
    EXPECT_EQ(wcsicmp(L"ABC", L"abc"), 0);
    EXPECT_EQ(_wcsicmp(L"b", L"A"), 1);
    EXPECT_EQ(wcsnicmp(L"ABC", L"abd", 2), 0);
    EXPECT_EQ(wcsnicmp(L"ABC", L"abd", 3), -1);
    EXPECT_EQ(_wcsnicmp(L"ab", L"AB", 99), 0);
}

TEST(ZelCompat, InPlaceEdits)
{
    // Each in-place editor returns its argument and rewrites the array itself, so every later call
    // here starts from the previous call's result.
    char text[] = "Hello World";
    EXPECT_EQ(strupr(text), text);
    EXPECT_STREQ(text, "HELLO WORLD");
    EXPECT_STREQ(_strlwr(text), "hello world");
    EXPECT_STREQ(strlwr(text), "hello world");
    EXPECT_STREQ(_strupr(text), "HELLO WORLD");
    // Reversing an odd length leaves the middle character in place; the even and empty cases below
    // cover the other boundaries.
    EXPECT_STREQ(_strrev(text), "DLROW OLLEH");
    char even[] = "ab";
    EXPECT_STREQ(_strrev(even), "ba");
    char none[] = "";
    EXPECT_STREQ(_strrev(none), "");

    // The set functions overwrite characters only up to the terminator. strnset with 2 changes
    // just "ab" of "***"-turned-"xxx", and a count of 10 on three characters stops at three.
    char set[] = "abc";
    EXPECT_STREQ(strset(set, '*'), "***");
    EXPECT_STREQ(_strset(set, 'x'), "xxx");
    EXPECT_STREQ(strnset(set, 'y', 2), "yyx");
    EXPECT_STREQ(_strnset(set, 'z', 10), "zzz");

    wchar_t wide[] = L"Wide";
    EXPECT_STREQ(wcsupr(wide), L"WIDE");
    EXPECT_STREQ(_wcslwr(wide), L"wide");
    EXPECT_STREQ(wcslwr(wide), L"wide");
    EXPECT_STREQ(_wcsupr(wide), L"WIDE");
    // The four reversal spellings act on the same array, so the result alternates between "EDIW"
    // and "WIDE".
    EXPECT_STREQ(wcsrev(wide), L"EDIW");
    EXPECT_STREQ(_wcsrev(wide), L"WIDE");
    EXPECT_STREQ(wstrrev(wide), L"EDIW");
    EXPECT_STREQ(_wstrrev(wide), L"WIDE");

    wchar_t three[] = L"abc";
    EXPECT_STREQ(wcsnset(three, L'x', 5), L"xxx");
    EXPECT_STREQ(_wcsnset(three, L'y', 1), L"yxx");
    EXPECT_STREQ(wcsset(three, L'z'), L"zzz");
    EXPECT_STREQ(_wcsset(three, L'q'), L"qqq");
}

TEST(ZelCompat, LocaleCaseTables)
{
    // Wide case mapping beyond ASCII follows the current locale, so without a UTF-8 C locale the
    // test cannot judge it and skips.
    zeltest::ScopedLocale utf8("C.UTF-8");
    if (!utf8.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    wchar_t text[] = L"\u00c9t\u00c9";
    EXPECT_STREQ(wcslwr(text), L"\u00e9t\u00e9");
    EXPECT_EQ(wcsicmp(L"\u00c9", L"\u00e9"), 0);
}

TEST(ZelCompat, SpansNumbersAndHeap)
{
    // strspnp returns a pointer to the first character not in the set, or null when every
    // character belongs. "aabxa" with "a" stops at index 2; with "ab" it stops at the x at index
    // 3; with "abx" nothing is left.
    const char* text = "aabxa";
    EXPECT_EQ(strspnp(text, "a"), text + 2);
    EXPECT_EQ(_strspnp(text, "ab"), text + 3);
    EXPECT_EQ(strspnp(text, "abx"), nullptr);
    const wchar_t* wide = L"aab";
    EXPECT_EQ(wcsspnp(wide, L"a"), wide + 2);
    EXPECT_EQ(_wcsspnp(wide, L"ab"), nullptr);

    // wtoi skips leading blanks, accepts a sign and stops at the first non-digit. Text with no
    // leading digits gives 0.
    EXPECT_EQ(wtoi(L"  -42xyz"), -42);
    EXPECT_EQ(_wtoi(L"17"), 17);
    EXPECT_EQ(wtoi(L"none"), 0);

    // errno is cleared first so a value left over from an earlier call cannot satisfy the check.
    // heapmin reports ZEL_FAILED and sets ENOSYS.
    errno = 0;
    EXPECT_EQ(heapmin(), ZEL_FAILED);
    EXPECT_EQ(errno, ENOSYS);
    errno = 0;
    EXPECT_EQ(_heapmin(), ZEL_FAILED);
    EXPECT_EQ(errno, 38);
}

}  // namespace
