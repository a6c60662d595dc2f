/*
 * Tests CZelString, a string whose characters follow a header holding a share count (refs), a
 * length and a block size (allocLength). The tests check four things. Every empty string uses one
 * read-only empty block. Copies share a block until one of them writes. A locked block (refs -1)
 * is copied rather than shared, and its owner frees it. Every member handed text from the string's
 * own block still gives the right result in each block state. The helpers read the header behind
 * c_str(), compare addresses with the shared empty block, and check that nothing ever changed that
 * block.
 */
#include "strings/zelstring.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "support/heap_bytes.h"
#include "support/scoped_locale.h"

namespace {

// Relies on the header lying directly before the text, so stepping back one CZelStringData from
// c_str() reaches it; the refs, length and allocLength read through it are the block's own.
const CZelStringData* Header(const CZelString& s)
{
    return reinterpret_cast<const CZelStringData*>(s.c_str()) - 1;
}

// Goes by address, not content: a private block whose length is 0 is not the empty block, as
// AssigningEmptyKeepsPrivateBlock shows.
bool IsEmptyBlock(const CZelString& s)
{
    return s.c_str() == _PchNull;
}

// Lets tests hand FormatV formats the compiler cannot check.
void FormatVia(CZelString& s, const char* format, ...)
{
    // FormatV gets the already started list; va_end must follow the call, since the list cannot be
    // reused once FormatV has read it.
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
}

// Any store into the shared empty block would change one of these four fields: refs must stay -1,
// both lengths 0 and the NUL 0.
void ExpectEmptyBlockIntact()
{
    EXPECT_EQ(_StringInitData.header.refs, -1);
    EXPECT_EQ(_StringInitData.header.length, 0);
    EXPECT_EQ(_StringInitData.header.allocLength, 0);
    EXPECT_EQ(_StringInitData.nul, 0);
}

TEST(ZelString, EmptyStringsShareTheEmptyBlock)
{
    // The two globals name parts of the same static object: _DataNull its header and _PchNull its
    // NUL byte.
    EXPECT_EQ(_DataNull, &_StringInitData.header);
    EXPECT_EQ(_PchNull, &_StringInitData.nul);

    // Each line builds an empty text a different way: null pointer, "", copy of an empty string,
    // count 0, repeat count -1, null wide pointer and empty wide text. All of them must land on
    // the empty block rather than allocate.
    CZelString a;
    CZelString b(static_cast<const char*>(nullptr));
    CZelString c("");
    CZelString d(a);
    CZelString e("x", 0);
    CZelString f('x', -1);
    CZelString g(static_cast<const wchar_t*>(nullptr));
    CZelString h(L"");
    for (const CZelString* s : std::initializer_list<const CZelString*>{&a, &b, &c, &d, &e, &f, &g, &h, &GetEmptyString()}) {
        EXPECT_TRUE(IsEmptyBlock(*s));
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_TRUE(s->IsEmpty());
    }
    ExpectEmptyBlockIntact();
}

TEST(ZelString, NothingWritesTheEmptyBlock)
{
    // The block is read-only, so any store into it would fault here.
    CZelString s;
    s = "";
    s = static_cast<const char*>(nullptr);
    s = CZelString();
    s.ReleaseBuffer();
    s.ReleaseBuffer(0);
    // Asked for a length of 0, the buffer calls hand back the empty block's own address and
    // allocate nothing.
    EXPECT_EQ(s.GetBufferSetLength(0), _PchNull);
    EXPECT_EQ(s.GetBuffer(0), _PchNull);
    EXPECT_EQ(s.LockBuffer(), _PchNull);
    s.UnlockBuffer();
    s.Empty();
    s.FreeExtra();
    s.MakeUpper();
    s.MakeLower();
    s.MakeReverse();
    s.TrimLeft();
    s.TrimRight();
    s.Remove('a');
    s.Replace('a', 'b');
    s.Replace("a", "b");
    s.Delete(0, 3);
    s += "";
    s.Format("%s", "");
    s = L"";
    EXPECT_TRUE(IsEmptyBlock(s));
    ExpectEmptyBlockIntact();
}

TEST(ZelString, ThreadsUseEmptyStringsAtOnce)
{
    // Run under ThreadSanitizer this shows that empty strings never touch
    // shared counts.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                // Each step would change a share count if the block were not the empty one; four
                // threads doing this at once must leave the block intact.
                CZelString a;
                CZelString b(a);
                b = GetEmptyString();
                a = b;
                a.ReleaseBuffer();
                a.GetBufferSetLength(0);
                CZelString c = a + b;
                c.Empty();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    ExpectEmptyBlockIntact();
}

TEST(ZelString, CopiesShareUntilOneWrites)
{
    CZelString a("hello");
    CZelString b(a);
    CZelString c;
    c = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());
    // One block, counted three times: a, b and c.
    EXPECT_EQ(Header(a)->refs, 3);

    // Writing into a shared block gives b a private copy; a and c keep the old block, whose count
    // drops to 2.
    b.SetAt(0, 'j');
    EXPECT_STREQ(b, "jello");
    EXPECT_STREQ(a, "hello");
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(Header(a)->refs, 2);
    EXPECT_EQ(Header(b)->refs, 1);

    // c also leaves for its own block, so a is now the block's only owner and its count is 1.
    c.MakeUpper();
    EXPECT_STREQ(c, "HELLO");
    EXPECT_STREQ(a, "hello");
    EXPECT_EQ(Header(a)->refs, 1);

    const CZelString& itself = a;  // through a reference: compilers warn of "a = a"
    a = itself;  // self-assignment keeps the block
    EXPECT_EQ(Header(a)->refs, 1);
    EXPECT_STREQ(a, "hello");
}

TEST(ZelString, AssigningEmptyKeepsPrivateBlock)
{
    CZelString s("abc");
    const char* block = s.c_str();
    // The private block is kept and only its length set to 0, so a later append needs no new
    // allocation.
    s = CZelString();
    EXPECT_EQ(s.c_str(), block);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s, "");
    s.Empty();  // length 0 already: nothing
    EXPECT_EQ(s.c_str(), block);
}

TEST(ZelString, AppendGrowsByTheAllocationRule)
{
    CZelString s("abc");
    // Three characters get room for 6.
    EXPECT_EQ(Header(s)->allocLength, 6);
    const char* block = s.c_str();
    s += "def";
    // "def" fills the six places exactly, so no new block is needed.
    EXPECT_EQ(s.c_str(), block);
    EXPECT_EQ(Header(s)->length, 6);
    s += 'g';
    // The seventh character does not fit in 6, so a new block is made, with room for 14.
    EXPECT_NE(s.c_str(), block);
    EXPECT_EQ(Header(s)->allocLength, 14);
    EXPECT_STREQ(s, "abcdefg");

    // A null pointer or an empty string appends nothing.
    s += static_cast<const char*>(nullptr);
    s += CZelString();
    EXPECT_STREQ(s, "abcdefg");

    CZelString shared(s);
    // Appending to a shared block copies first, so s keeps its text.
    shared += "h";
    EXPECT_STREQ(s, "abcdefg");
    EXPECT_STREQ(shared, "abcdefgh");
}

TEST(ZelString, LockedBlockIsCopiedNotShared)
{
    CZelString s("locked");
    s.LockBuffer();
    // Locking marks the block with refs -1, which stands in place of a share count.
    EXPECT_EQ(Header(s)->refs, -1);
    // A locked block may be written through the locker's pointer at any time, so copies and
    // assignments take their own block.
    CZelString copy(s);
    EXPECT_NE(copy.c_str(), s.c_str());
    EXPECT_STREQ(copy, "locked");
    CZelString assigned;
    assigned = s;
    EXPECT_NE(assigned.c_str(), s.c_str());

    // Assignment into a locked block writes in place.
    const char* block = s.c_str();
    s = CZelString("other");
    EXPECT_EQ(s.c_str(), block);
    EXPECT_EQ(Header(s)->refs, -1);
    EXPECT_STREQ(s, "other");

    // Unlocking gives the block a count of 1 again, and the next copy shares it.
    s.UnlockBuffer();
    EXPECT_EQ(Header(s)->refs, 1);
    CZelString shared(s);
    EXPECT_EQ(shared.c_str(), s.c_str());
    EXPECT_EQ(Header(s)->refs, 2);
}

TEST(ZelString, UnlockLeavesSharedCountAlone)
{
    CZelString a("x");
    CZelString b(a);
    a.UnlockBuffer();
    // A block that was never locked keeps both of its sharers counted.
    EXPECT_EQ(Header(a)->refs, 2);
}

TEST(ZelString, LockedBlockIsFreedByItsOwner)
{
    // A locked block has no count of sharers, and its string still frees
    // it: when the string goes, and when a change puts a new block in its
    // place. Done many times over, a block kept at any of these places
    // shows in the heap's count.
    const int rounds = 2000;
    // Heap bytes in use are read before and after the loop, so any block kept at one of the places
    // below adds up over the rounds.
    const size_t before = zeltest::HeapBytesInUse();
    for (int i = 0; i < rounds; ++i) {
        {
            CZelString s("owner");
            s.LockBuffer();
        }
        CZelString s("abc");
        s.LockBuffer();
        s += "a much longer text than fits";  // the locked block is replaced
        s.LockBuffer();
        // FreeExtra, a Format of 100 characters and an assignment each replace or resize the
        // locked block, and each is done with the block freshly locked.
        s.FreeExtra();
        s.LockBuffer();
        s.Format("%0100d", 1);
        s.LockBuffer();
        s = CZelString("another string's block");
    }
    const size_t after = zeltest::HeapBytesInUse();
    // A block kept per round would be at least rounds x 16 bytes.
    EXPECT_LT(after, before + rounds * 8) << static_cast<long long>(after) - static_cast<long long>(before) << " bytes more on the heap";
}

TEST(ZelString, EmptyOnLockedBlockKeepsTheNul)
{
    CZelString s("abc");
    char* buffer = s.LockBuffer();
    // Emptying a locked block keeps the block and the lock and writes the NUL at index 0, so the
    // locker's pointer still reads an empty text.
    s.Empty();
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(Header(s)->refs, -1);
}

TEST(ZelString, BufferAccess)
{
    CZelString s("ab");
    CZelString shared(s);
    // GetBuffer on a shared block gives s its own block of at least 20 characters, while the
    // length stays 2 until ReleaseBuffer.
    char* buffer = s.GetBuffer(20);
    EXPECT_NE(buffer, shared.c_str());
    EXPECT_GE(Header(s)->allocLength, 20);
    EXPECT_EQ(s.GetLength(), 2);
    strcpy(buffer, "written text");
    // Without a length, ReleaseBuffer measures up to the NUL: "written text" is 12 characters.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 12);
    // With a length of 7 the text is cut there and a NUL written: "written".
    s.ReleaseBuffer(7);
    EXPECT_STREQ(s, "written");
    EXPECT_STREQ(shared, "ab");

    // Over-long lengths are held to the block.
    s.ReleaseBuffer(1000);
    EXPECT_EQ(s.GetLength(), Header(s)->allocLength);

    CZelString t("xyz");
    // GetBufferSetLength(2) shortens "xyz" to "xy" and sets the length to 2 at once.
    char* p = t.GetBufferSetLength(2);
    EXPECT_STREQ(p, "xy");
    EXPECT_EQ(t.GetLength(), 2);
    t.FreeExtra();
    // FreeExtra shrinks the block to room for 4.
    EXPECT_EQ(Header(t)->allocLength, 4);
    EXPECT_STREQ(t, "xy");

    CZelString empty;
    // GetBuffer on an empty string makes a private block; FreeExtra at length 0 goes back to the
    // shared empty block.
    empty.GetBuffer(5);
    EXPECT_FALSE(IsEmptyBlock(empty));
    EXPECT_EQ(empty.GetLength(), 0);
    empty.FreeExtra();
    EXPECT_TRUE(IsEmptyBlock(empty));
}

TEST(ZelString, Constructors)
{
    // The counted constructor keeps the embedded NUL; comparing 4 bytes also checks the closing
    // NUL after the 3 characters.
    CZelString counted("a\0b", 3);
    EXPECT_EQ(counted.GetLength(), 3);
    EXPECT_EQ(memcmp(counted.c_str(), "a\0b", 4), 0);

    CZelString repeated('z', 4);
    EXPECT_STREQ(repeated, "zzzz");

    const unsigned char bytes[] = {'u', 'c', 0};
    CZelString fromBytes(bytes);
    EXPECT_STREQ(fromBytes, "uc");

    CZelString one;
    one = 'q';
    EXPECT_STREQ(one, "q");
}

TEST(ZelString, WideTexts)
{
    EXPECT_STREQ(CZelString(L"abc"), "abc");
    // The count limits the converted bytes: 3 bytes of "hello" give "hel".
    EXPECT_STREQ(CZelString(L"hello", 3, 0), "hel");
    // A count of 0 or below gives the empty block.
    EXPECT_TRUE(IsEmptyBlock(CZelString(L"hello", 0, 0)));
    EXPECT_TRUE(IsEmptyBlock(CZelString(L"hello", -2, 0)));
    CZelString s("old");
    s = L"wide";
    EXPECT_STREQ(s, "wide");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(s.GetLength(), 0);

    {
        // ScopedLocale switches the locale only for this block; without C.UTF-8 installed the rest
        // of the test is skipped.
        zeltest::ScopedLocale utf8("C.UTF-8");
        if (!utf8.Ok())
            GTEST_SKIP() << "no C.UTF-8 locale";
        // Three bytes for one wide character: more than twice the wide length.
        EXPECT_STREQ(CZelString(L"\u20ac"), "\xe2\x82\xac");
        EXPECT_STREQ(CZelString(L"\u00e9t\u00e9"), "\xc3\xa9t\xc3\xa9");
        // Cut by bytes, but never inside a character.
        EXPECT_STREQ(CZelString(L"a\u20ac", 3, 0), "a");
    }
    // Not convertible in the C locale.
    CZelString unconvertible(L"a\u20acb");
    // Still three characters: the ends are kept, and the one that cannot be converted still takes
    // a place.
    EXPECT_EQ(unconvertible.GetLength(), 3);
    EXPECT_EQ(unconvertible[0], 'a');
    EXPECT_EQ(unconvertible[2], 'b');
}

TEST(ZelString, Concatenation)
{
    CZelString a("ab");
    const char* none = nullptr;
    EXPECT_STREQ(a + CZelString("cd"), "abcd");
    EXPECT_STREQ(a + "cd", "abcd");
    EXPECT_STREQ("cd" + a, "cdab");
    EXPECT_STREQ(a + 'c', "abc");
    EXPECT_STREQ('c' + a, "cab");
    EXPECT_STREQ(a + none, "ab");
    EXPECT_STREQ(none + a, "ab");
    // Adding a null pointer to an empty string stays on the empty block.
    EXPECT_TRUE(IsEmptyBlock(CZelString() + none));
    EXPECT_TRUE(a == "ab");
    EXPECT_TRUE("ab" == a);
    EXPECT_TRUE(a != CZelString("AB"));
    EXPECT_EQ(a.CompareNoCase("AB"), 0);
}

// One row of FindTable: the text, what is searched for, whether it is a single character, where
// the search starts and the index expected.
struct FindCase {
    const char* text;
    const char* what;  // one character when single is set
    bool single;
    int start;
    int expected;
};

TEST(ZelString, FindTable)
{
    // A start below 0 counts as 0 (-4 finds 'h' at 0). An empty text searched from the string's
    // length (5) is found there, but from 6 it is not found. A character is not found from the
    // length on.
    const FindCase cases[] = {
        {"hello", "", false, 5, 5},               {"hello", "l", true, 5, ZEL_NOT_FOUND},
        {"hello", "l", false, 5, ZEL_NOT_FOUND},  {"hello", "l", true, 0, 2},
        {"hello", "l", true, 3, 3},               {"hello", "ll", false, 0, 2},
        {"hello", "lo", false, 3, 3},             {"hello", "x", false, 0, ZEL_NOT_FOUND},
        {"hello", "", false, 6, ZEL_NOT_FOUND},   {"hello", "h", true, -4, 0},
        {"", "", false, 0, 0},                    {"", "a", true, 0, ZEL_NOT_FOUND},
    };
    for (const FindCase& c : cases) {
        CZelString s(c.text);
        int got = c.single ? s.Find(c.what[0], c.start) : s.Find(c.what, c.start);
        EXPECT_EQ(got, c.expected) << c.text << " / " << c.what << " from " << c.start;
    }
    CZelString hello("hello");
    EXPECT_EQ(hello.Find(static_cast<const char*>(nullptr)), ZEL_NOT_FOUND);
    EXPECT_EQ(hello.Find('o'), 4);
    // FindOneOf gives the first index holding any character of the set: 'l' at 2 comes before 'o'
    // at 4.
    EXPECT_EQ(hello.FindOneOf("ol"), 2);
    EXPECT_EQ(hello.FindOneOf("ol", 4), 4);
    EXPECT_EQ(hello.FindOneOf("xyz"), ZEL_NOT_FOUND);
    EXPECT_EQ(hello.FindOneOf("h", 5), ZEL_NOT_FOUND);
    EXPECT_EQ(CZelString().FindOneOf("a"), ZEL_NOT_FOUND);
    EXPECT_EQ(hello.ReverseFind('l'), 3);
    EXPECT_EQ(hello.ReverseFind('z'), ZEL_NOT_FOUND);
    // FindNot from 2 skips the 'a' at index 2 and stops at the 'b' at 3.
    EXPECT_EQ(CZelString("aaab").FindNot('a', 2), 3);
    EXPECT_EQ(CZelString("aaaa").FindNot('a'), ZEL_NOT_FOUND);
    EXPECT_EQ(CZelString("baaa").ReverseFindNot('a'), 0);
    EXPECT_EQ(CZelString("aaa").ReverseFindNot('a'), ZEL_NOT_FOUND);
    // 'h' and 'e' are in the set, so the first character outside it is the 'l' at 2.
    EXPECT_EQ(hello.FindNotOneOf("he"), 2);
    EXPECT_EQ(hello.FindNotOneOf("helo"), ZEL_NOT_FOUND);
    EXPECT_EQ(hello.FindNotOneOf("l", 2), 4);
    // A character search sees the whole counted string.
    EXPECT_EQ(CZelString("a\0b", 3).Find('b'), 2);
}

TEST(ZelString, StartAndEnd)
{
    CZelString s("Hello");
    EXPECT_TRUE(s.StartWith("He"));
    EXPECT_FALSE(s.StartWith("he"));
    // A second argument of true compares without case; an empty prefix or suffix always matches, a
    // null one never does.
    EXPECT_TRUE(s.StartWith("he", true));
    EXPECT_TRUE(s.StartWith(""));
    EXPECT_FALSE(s.StartWith("Hello!"));
    EXPECT_FALSE(s.StartWith(nullptr));
    EXPECT_TRUE(s.EndWith("llo"));
    EXPECT_FALSE(s.EndWith("LLO"));
    EXPECT_TRUE(s.EndWith("LLO", true));
    EXPECT_TRUE(s.EndWith(""));
    EXPECT_FALSE(s.EndWith("xHello"));
    EXPECT_FALSE(s.EndWith(nullptr));
}

TEST(ZelString, ExtractionTable)
{
    CZelString hello("hello");
    struct {
        CZelString result;
        const char* expected;
    } cases[] = {
        {hello.Mid(1, 100), "ello"}, {hello.Mid(10), ""},      {hello.Mid(-3, 2), "he"},
        {hello.Mid(2, -1), ""},      {hello.Mid(1, 3), "ell"}, {hello.Mid(3), "lo"},
        {hello.Left(-1), ""},        {hello.Left(2), "he"},    {hello.Right(2), "lo"},
        {hello.Right(-5), ""},       {hello.Left(5), "hello"}, {hello.SpanIncluding("hel"), "hell"},
        {hello.SpanIncluding("x"), ""}, {hello.SpanExcluding("lo"), "he"},
        {hello.SpanExcluding(nullptr), "hello"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.result, c.expected);

    // Results that are the whole string share its block.
    EXPECT_EQ(hello.Right(9).c_str(), hello.c_str());
    EXPECT_EQ(hello.Mid(0).c_str(), hello.c_str());
    EXPECT_EQ(hello.Left(5).c_str(), hello.c_str());
    EXPECT_TRUE(IsEmptyBlock(hello.Mid(10)));
    EXPECT_TRUE(IsEmptyBlock(hello.Left(0)));
}

TEST(ZelString, DeleteAndInsert)
{
    struct {
        const char* text;
        int first, count;
        const char* expected;
    } deletes[] = {
        {"hello", 1, 2, "hlo"}, {"hello", -3, 2, "llo"}, {"hello", 3, 100, "hel"},
        {"hello", 5, 1, "hello"}, {"hello", 1, 0, "hello"}, {"hello", 0, 5, ""},
    };
    // A negative start counts as 0 (-3, 2 gives "llo"), a count past the end stops at the end, and
    // a start at the length deletes nothing; before keeps its text because the block was shared.
    for (const auto& d : deletes) {
        CZelString s(d.text);
        CZelString before(s);
        EXPECT_EQ(s.Delete(d.first, d.count), 5);
        EXPECT_STREQ(s, d.expected);
        EXPECT_STREQ(before, d.text);
    }

    CZelString s("bd");
    // Insert returns the new length; a position below 0 inserts at the front, one past the end
    // appends.
    EXPECT_EQ(s.Insert(-5, 'a'), 3);
    EXPECT_EQ(s.Insert(2, 'c'), 4);
    EXPECT_EQ(s.Insert(99, "ef"), 6);
    EXPECT_STREQ(s, "abcdef");
    // A null or empty text inserts nothing.
    EXPECT_EQ(s.Insert(2, static_cast<const char*>(nullptr)), 6);
    EXPECT_EQ(s.Insert(2, ""), 6);
    EXPECT_EQ(s.Insert(3, "XY"), 8);
    EXPECT_STREQ(s, "abcXYdef");

    CZelString grow("abc");  // length 3, room for 6
    // 3 + 4 = 7 characters do not fit in the room for 6, so a new block with room for 14 is made.
    grow.Insert(1, "1234");
    EXPECT_STREQ(grow, "a1234bc");
    EXPECT_EQ(Header(grow)->allocLength, 14);
}

// One row of ReplaceTable: the text, what to find, what to put in its place, the number of
// replacements expected and the text expected.
struct ReplaceCase {
    const char* text;
    const char* from;
    const char* to;
    int count;
    const char* expected;
};

TEST(ZelString, ReplaceTable)
{
    // An empty or null search text replaces nothing, and a null replacement deletes. Hits are
    // taken left to right without overlap, so "aaaa" gives two "aa". Inserted text is not searched
    // again, so "a" by "aa" in "aaa" gives 3 hits, not an endless loop.
    const ReplaceCase cases[] = {
        {"cdcd", "cd", "xyz", 2, "xyzxyz"},
        {"cdcd", "", "xyz", 0, "cdcd"},
        {"cdcd", nullptr, "xyz", 0, "cdcd"},
        {"aaa", "a", nullptr, 3, ""},
        {"aaaa", "aa", "a", 2, "aa"},
        {"abc", "x", "y", 0, "abc"},
        {"hello world", "o", "0", 2, "hell0 w0rld"},
        {"aXbXc", "X", "--", 2, "a--b--c"},
        {"aaa", "a", "aa", 3, "aaaaaa"},
        {"abcabc", "abc", "", 2, ""},
        {"xabcx", "abc", "abc", 1, "xabcx"},
    };
    for (const ReplaceCase& c : cases) {
        CZelString s(c.text);
        CZelString before(s);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_STREQ(s, c.expected) << c.text;
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
        EXPECT_STREQ(before, c.text);
    }

    // Every NUL-separated stretch is searched, and growth moves them all.
    CZelString stretches("ab\0ab\0b", 7);
    EXPECT_EQ(stretches.Replace("ab", "xyz"), 2);
    EXPECT_EQ(stretches.GetLength(), 9);
    EXPECT_EQ(memcmp(stretches.c_str(), "xyz\0xyz\0b", 10), 0);
    CZelString shrink("ab\0ab\0ab", 8);
    EXPECT_EQ(shrink.Replace("ab", "c"), 3);
    EXPECT_EQ(shrink.GetLength(), 5);
    EXPECT_EQ(memcmp(shrink.c_str(), "c\0c\0c", 6), 0);

    CZelString chars("banana");
    // A character replaced by itself counts as no replacement.
    EXPECT_EQ(chars.Replace('a', 'a'), 0);
    EXPECT_EQ(chars.Replace('a', 'o'), 3);
    EXPECT_STREQ(chars, "bonono");
    EXPECT_EQ(chars.Remove('o'), 3);
    EXPECT_STREQ(chars, "bnn");
    EXPECT_EQ(chars.Remove('x'), 0);
}

// Texts with thousands of hits, as variable expansion makes them, across
// NUL-separated stretches: every hit replaced, growing and shrinking, with
// the text shared by a copy that keeps its own.
TEST(ZelString, ReplaceManyHits)
{
    std::string text;
    // 5000 pieces: each thousandth is "%A%" with a NUL after it, odd ones "%A%" and even ones
    // "x%A%y", so hits sit next to each other, inside words and across NUL stretches.
    for (int i = 0; i < 5000; ++i)
        text += (i % 1000 == 999) ? std::string("%A%", 3) + '\0' : std::string(i % 2 ? "%A%" : "x%A%y");
    for (const char* to : {"", "Q", "%A%%A%"}) {
        std::string expected = text;
        size_t at = 0;
        int hits = 0;
        while ((at = expected.find("%A%", at)) != std::string::npos) {
            expected.replace(at, 3, to);
            // Moving past the inserted text keeps a replacement containing "%A%" from being found
            // again, matching how Replace counts hits.
            at += strlen(to);
            ++hits;
        }
        CZelString s(text.data(), static_cast<int>(text.size()));
        CZelString copy(s);
        EXPECT_EQ(s.Replace("%A%", to), hits) << to;
        ASSERT_EQ(s.GetLength(), static_cast<int>(expected.size())) << to;
        // expected.size() + 1 bytes also compares the closing NUL.
        EXPECT_EQ(memcmp(s.c_str(), expected.c_str(), expected.size() + 1), 0) << to;
        // The copy shared the block before Replace, so it must keep the original length.
        EXPECT_EQ(copy.GetLength(), static_cast<int>(text.size()));
    }
}

TEST(ZelString, TrimTable)
{
    struct {
        const char* text;
        void (*trim)(CZelString&);
        const char* expected;
    } cases[] = {
        {"a b \t ", [](CZelString& s) { s.TrimRight(" \t"); }, "a b"},
        {"   ", [](CZelString& s) { s.TrimLeft(); }, ""},
        {"   ", [](CZelString& s) { s.TrimRight(); }, ""},
        {"  ab \n", [](CZelString& s) { s.TrimRight(); }, "  ab"},
        {"\t ab ", [](CZelString& s) { s.TrimLeft(); }, "ab "},
        {"xxaxx", [](CZelString& s) { s.TrimLeft('x'); }, "axx"},
        {"xxaxx", [](CZelString& s) { s.TrimRight('x'); }, "xxa"},
        {"a x", [](CZelString& s) { s.TrimRight('\0'); }, "a x"},
        {"abcab", [](CZelString& s) { s.TrimLeft("ba"); }, "cab"},
        {"abcab", [](CZelString& s) { s.TrimRight("ba"); }, "abc"},
        {"  a  ", [](CZelString& s) { s.TrimRight(static_cast<const char*>(nullptr)); }, "  a  "},
        {"  a  ", [](CZelString& s) { s.TrimLeft(static_cast<const char*>(nullptr)); }, "  a  "},
        {"  a  ", [](CZelString& s) { s.TrimLeft(""); }, "  a  "},
        {"a", [](CZelString& s) { s.TrimLeft(); }, "a"},
    };
    for (const auto& c : cases) {
        CZelString s(c.text);
        CZelString before(s);
        c.trim(s);
        EXPECT_STREQ(s, c.expected) << '"' << c.text << '"';
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
        EXPECT_STREQ(before, c.text);
    }
}

TEST(ZelString, CaseAndReverse)
{
    CZelString s("Hello");
    CZelString copy(s);
    s.MakeUpper();
    EXPECT_STREQ(s, "HELLO");
    s.MakeLower();
    EXPECT_STREQ(s, "hello");
    s.MakeReverse();
    EXPECT_STREQ(s, "olleh");
    EXPECT_STREQ(copy, "Hello");
    // An index past the end is ignored, leaving the text unchanged.
    s.SetAt(10, 'x');  // out of range: ignored
    EXPECT_STREQ(s, "olleh");
}

TEST(ZelString, SelfReferencingOperations)
{
    // Each source text lies in the string's own block; the sanitizer build
    // reports any read of a released block.
    CZelString s("abcdef");
    // The source points into the block the assignment replaces or overwrites, so the text has to
    // be read before the block is changed.
    s = s.c_str() + 2;
    EXPECT_STREQ(s, "cdef");

    CZelString shared("abcdef");
    CZelString other(shared);
    shared = shared.c_str() + 3;  // shared block: a fresh one is made
    EXPECT_STREQ(shared, "def");
    EXPECT_STREQ(other, "abcdef");

    CZelString ins("abc");
    // Inserting the whole of "abc" after its first character gives "a" + "abc" + "bc".
    ins.Insert(1, ins);  // block must grow
    EXPECT_STREQ(ins, "aabcbc");
    ins.GetBuffer(100);
    // GetBuffer(100) leaves room, so this insert happens in place. The source "bc" starts at index
    // 4 of "aabcbc", and moving the text to make room also moves the source.
    ins.Insert(0, ins.c_str() + 4);  // in place: the text would move
    EXPECT_STREQ(ins, "bcaabcbc");

    CZelString cat("xy");
    cat += cat;  // exactly fills the block
    EXPECT_STREQ(cat, "xyxy");
    // The source is "yxy", and 7 characters do not fit in the room for 4, so the new block is
    // filled before the old one is released.
    cat += cat.c_str() + 1;  // no room: a new block, the old one goes after
    EXPECT_STREQ(cat, "xyxyyxy");
    const char* block = cat.c_str();
    // From index 5 of "xyxyyxy" the source is "xy", and 9 characters fit in the new block, so the
    // append is done in place.
    cat += cat.c_str() + 5;  // room left: appended in place
    EXPECT_EQ(cat.c_str(), block);
    EXPECT_STREQ(cat, "xyxyyxyxy");

    CZelString fmt("abc");
    fmt.Format("%s-%s", fmt.c_str(), fmt.c_str());
    EXPECT_STREQ(fmt, "abc-abc");
    fmt.GetBuffer(100);
    // Index 4 of "abc-abc" is the second "abc"; with the larger block kept, the output could
    // overwrite its own argument.
    fmt.Format("[%s]", fmt.c_str() + 4);  // kept block, own text
    EXPECT_STREQ(fmt, "[abc]");
    CZelString ownFormat("<%d>");
    // The format string itself lies in the block being rewritten.
    FormatVia(ownFormat, ownFormat.c_str(), 42);
    EXPECT_STREQ(ownFormat, "<42>");

    CZelString rep("aXa");
    // From is "Xa" and to is "aXa", both inside the string, so "a" + "aXa" gives "aaXa".
    rep.Replace(rep.c_str() + 1, rep.c_str());  // "Xa" -> "aXa"
    EXPECT_STREQ(rep, "aaXa");
}

// Every member that takes a text, handed a text from the string's own
// block (the whole of it, its middle or its closing NUL) or produced from it,
// on an empty and a non-empty string, in every state a block can be in.
struct SelfTextCase {
    // name labels the trace. op runs the member on the string and returns its result, or 0 for
    // members returning nothing. The other fields give the text and result expected when starting
    // from "" and from "abcd".
    const char* name;
    int (*op)(CZelString&);
    const char* fromEmpty;
    int resultEmpty;
    const char* fromAbcd;
    int resultAbcd;
};

// On an empty string this points at the NUL itself, giving an empty text that still lies in the
// string's block.
const char* Middle(const CZelString& s)
{
    return s.c_str() + (s.IsEmpty() ? 0 : 1);
}

// The closing NUL is an empty text that lies at the very end of the string's own block.
const char* Nul(const CZelString& s)
{
    return s.c_str() + s.GetLength();
}

// For "abcd", Middle is "bcd" and Nul is "". Replacing "bcd" by "abcd" gives "aabcd".
// FindOneOf("bcd") = 1 and FindNotOneOf("bcd") = 0 give 1; on empty both are not found, giving -1
// + 10 x -1 = -11. Compare with itself is 0 and CompareNoCase against "bcd" is below 0, giving 1.
// The set at c_str() + 2 is "cd": TrimRight leaves "ab", and SpanIncluding finds no leading 'c' or
// 'd', giving "".
const SelfTextCase kSelfTextCases[] = {
    {"Insert whole at 0", [](CZelString& s) { return s.Insert(0, s); }, "", 0, "abcdabcd", 8},
    {"Insert whole at end", [](CZelString& s) { return s.Insert(s.GetLength(), s); }, "", 0, "abcdabcd", 8},
    {"Insert middle", [](CZelString& s) { return s.Insert(1, Middle(s)); }, "", 0, "abcdbcd", 7},
    {"Insert own NUL", [](CZelString& s) { return s.Insert(0, Nul(s)); }, "", 0, "abcd", 4},
    {"Insert empty string", [](CZelString& s) { return s.Insert(0, GetEmptyString()); }, "", 0, "abcd", 4},
    {"Replace whole by whole", [](CZelString& s) { return s.Replace(s, s); }, "", 0, "abcd", 1},
    {"Replace a by whole", [](CZelString& s) { return s.Replace("a", s); }, "", 0, "abcdbcd", 1},
    {"Replace middle by whole", [](CZelString& s) { return s.Replace(Middle(s), s); }, "", 0, "aabcd", 1},
    {"Replace tail by own NUL", [](CZelString& s) { return s.Replace(Middle(s), Nul(s)); }, "", 0, "a", 1},
    {"Replace missing by whole", [](CZelString& s) { return s.Replace("x", s); }, "", 0, "abcd", 0},
    {"Replace a by empty string", [](CZelString& s) { return s.Replace("a", GetEmptyString()); }, "", 0, "bcd", 1},
    {"Replace own NUL by whole", [](CZelString& s) { return s.Replace(Nul(s), s); }, "", 0, "abcd", 0},
    {"Append whole", [](CZelString& s) { s += s; return 0; }, "", 0, "abcdabcd", 0},
    {"Append middle", [](CZelString& s) { s += Middle(s); return 0; }, "", 0, "abcdbcd", 0},
    {"Append own NUL", [](CZelString& s) { s += Nul(s); return 0; }, "", 0, "abcd", 0},
    {"Format own texts", [](CZelString& s) { s.Format("%s|%s", Middle(s), s.c_str()); return 0; }, "|", 0, "bcd|abcd", 0},
    {"Format own format", [](CZelString& s) { FormatVia(s, s.c_str()); return 0; }, "", 0, "abcd", 0},
    {"Assign own middle", [](CZelString& s) { s = Middle(s); return 0; }, "", 0, "bcd", 0},
    {"Assign own text", [](CZelString& s) { s = s.c_str(); return 0; }, "", 0, "abcd", 0},
    {"Assign own unsigned text", [](CZelString& s) { s = reinterpret_cast<const unsigned char*>(Middle(s)); return 0; }, "", 0, "bcd", 0},
    {"Assign itself", [](CZelString& s) { const CZelString& itself = s; s = itself; return 0; }, "", 0, "abcd", 0},
    {"Assign own Mid", [](CZelString& s) { s = s.Mid(1); return 0; }, "", 0, "bcd", 0},
    {"Assign own Mid whole", [](CZelString& s) { s = s.Mid(0); return 0; }, "", 0, "abcd", 0},
    {"Assign own Left", [](CZelString& s) { s = s.Left(2); return 0; }, "", 0, "ab", 0},
    {"Assign own Right", [](CZelString& s) { s = s.Right(3); return 0; }, "", 0, "bcd", 0},
    {"Assign own sum", [](CZelString& s) { s = s + s; return 0; }, "", 0, "abcdabcd", 0},
    {"Assign own span", [](CZelString& s) { s = s.SpanExcluding(Middle(s)); return 0; }, "", 0, "a", 0},
    {"Trim own set left", [](CZelString& s) { s.TrimLeft(s.c_str()); return 0; }, "", 0, "", 0},
    {"Trim own set right", [](CZelString& s) { s.TrimRight(s.c_str() + s.GetLength() / 2); return 0; }, "", 0, "ab", 0},
    {"Find own middle", [](CZelString& s) { return s.Find(Middle(s)); }, "", 0, "abcd", 1},
    {"Find one of own set", [](CZelString& s) { return s.FindOneOf(Middle(s)) + 10 * s.FindNotOneOf(Middle(s)); }, "", -11, "abcd", 1},
    {"Assign own span including", [](CZelString& s) { s = s.SpanIncluding(s.c_str() + s.GetLength() / 2); return 0; }, "", 0, "", 0},
    {"Compare with itself", [](CZelString& s) { return 10 * s.Compare(s) + (s.CompareNoCase(Middle(s)) < 0); }, "", 0, "abcd", 1},
    {"Starts with itself", [](CZelString& s) { return int(s.StartWith(s) && s.EndWith(s)); }, "", 1, "abcd", 1},
};

// Exact is the block as built, Room one widened with GetBuffer(64), Shared one also held by
// another string, and Locked one after LockBuffer.
enum class BlockState { Exact, Room, Shared, Locked };

TEST(ZelString, OwnTextsTable)
{
    // Every case runs in every block state, both on "" and on "abcd", with a fresh string each
    // time.
    for (const SelfTextCase& c : kSelfTextCases) {
        for (BlockState state : {BlockState::Exact, BlockState::Room, BlockState::Shared, BlockState::Locked}) {
            for (bool empty : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.name << ", state " << int(state) << (empty ? ", empty" : ", abcd"));
                CZelString s(empty ? "" : "abcd");
                CZelString other;
                if (state == BlockState::Room)
                    s.GetBuffer(64);
                else if (state == BlockState::Shared)
                    other = s;
                else if (state == BlockState::Locked)
                    s.LockBuffer();
                const char* expected = empty ? c.fromEmpty : c.fromAbcd;
                EXPECT_EQ(c.op(s), empty ? c.resultEmpty : c.resultAbcd);
                EXPECT_STREQ(s, expected);
                EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(expected)));
                // Only a shared, non-empty start leaves other holding "abcd"; otherwise other is
                // still empty.
                EXPECT_STREQ(other, state == BlockState::Shared && !empty ? "abcd" : "");
                ExpectEmptyBlockIntact();
            }
        }
    }
}

TEST(ZelString, FormatIsBoundedAndExact)
{
    CZelString s;
    FormatVia(s, "%s|%5d", static_cast<const char*>(nullptr), 7);
    // A null string argument comes out as "(null)".
    EXPECT_STREQ(s, "(null)|    7");
    s.Format("100%%");
    EXPECT_STREQ(s, "100%");

    // Outputs of 5000, 100002 and 602 characters check that Format sizes its result exactly,
    // however long the output.
    s.Format("%5000d", 1);
    EXPECT_EQ(s.GetLength(), 5000);
    EXPECT_EQ(s[4999], '1');

    std::string big(100000, 'q');
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 100002);

    s.Format("%.300f", 1e300);
    // 1e300 has 301 digits before the point; with the point and 300 decimals that makes 602
    // characters.
    EXPECT_EQ(s.GetLength(), 301 + 1 + 300);

    // Conversions a length estimate would not know.
    FormatVia(s, "%E|%lld|%hhd|%ls", 1.5, 1234567890123LL, 300, L"wide");
    // %hhd takes 300 as a char: 300 - 256 = 44.
    EXPECT_STREQ(s, "1.500000E+00|1234567890123|44|wide");
    FormatVia(s, "%0*.*f|%-*s|", 12, 3, 3.14159, 4, "a");
    EXPECT_STREQ(s, "00000003.142|a   |");
    // The %c writes a NUL, and the length follows the text up to it: 3.
    FormatVia(s, "abc%cdef", 0);  // the text ends at the NUL
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(s.GetLength(), 3);
    FormatVia(s, "%s", "");
    EXPECT_EQ(s.GetLength(), 0);

    // A shared block is left to its other owners.
    CZelString a("shared");
    CZelString b(a);
    b.Format("%d", 5);
    EXPECT_STREQ(a, "shared");
    EXPECT_STREQ(b, "5");

    // A locked block that is large enough stays locked and in place.
    CZelString locked("0123456789");
    char* buffer = locked.LockBuffer();
    // Two characters fit in the locked block of ten, so the lock and the address are kept.
    locked.Format("%d", 42);
    EXPECT_EQ(locked.c_str(), buffer);
    EXPECT_EQ(Header(locked)->refs, -1);
    EXPECT_STREQ(locked, "42");
}

// A conversion that fails leaves the text formatted before it, as printf
// leaves it in its buffer, in place of the old text; never an empty string.
TEST(ZelString, FailedFormatKeepsWhatWasFormattedBeforeIt)
{
    // In the C locale the euro sign cannot be converted, so each %ls of it fails.
    zeltest::ScopedLocale c("C");
    ASSERT_TRUE(c.Ok());
    const struct {
        const char* name;
        void (*format)(CZelString&);
        const char* expected;
    } cases[] = {
        {"lone % at the end", [](CZelString& s) { FormatVia(s, "abc%"); }, "abc"},
        {"lone % after a conversion", [](CZelString& s) { FormatVia(s, "%d-%s%", 5, "x"); }, "5-x"},
        {"unconvertible wide string", [](CZelString& s) { FormatVia(s, "x%d|%ls|%s", 7, L"a\u20acb", "t"); }, "x7|"},
        {"percent signs before it", [](CZelString& s) { FormatVia(s, "50%% %%%ls", L"\u20ac"); }, "50% %"},
        {"failing at the start", [](CZelString& s) { FormatVia(s, "%ls!", L"\u20ac"); }, ""},
        {"after many conversions",
         [](CZelString& s) { FormatVia(s, "%d%d%d%d%d%d%d-%ls%d%d", 1, 2, 3, 4, 5, 6, 7, L"\u20ac", 8, 9); },
         "1234567-"},
    };
    for (const auto& c : cases) {
        for (bool locked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (locked ? ", locked" : ""));
            CZelString s("the old text of the string");
            // The old text is longer than any expected result; with the block locked, its address
            // must stay the same through the failed format.
            const char* buffer = locked ? s.LockBuffer() : nullptr;
            c.format(s);
            EXPECT_STREQ(s, c.expected);
            EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
            if (locked) {
                EXPECT_EQ(s.c_str(), buffer);
                EXPECT_EQ(Header(s)->refs, -1);
            }
        }
    }
}

// A locked block's owner writes through the address LockBuffer gave: a
// replacement that fits stays in that block, the texts may come from it.
TEST(ZelString, ReplaceOnALockedBlockWritesInPlace)
{
    const struct {
        const char* name;
        int (*replace)(CZelString&);
        int count;
        const char* expected;
    } cases[] = {
        {"growing", [](CZelString& s) { return s.Replace("b", "xyz"); }, 2, "axyzcaxyzc"},
        {"shrinking", [](CZelString& s) { return s.Replace("bc", "-"); }, 2, "a-a-"},
        {"own text by own text", [](CZelString& s) { return s.Replace(s, s); }, 1, "abcabc"},
        {"own tail by own text", [](CZelString& s) { return s.Replace(s.c_str() + 3, s); }, 2, "abcabcabcabc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZelString s("abcabc");
        char* buffer = s.LockBuffer();
        // "abcabc" has two "b" and two "bc". In the last case the search text is the "abc" at
        // index 3 and the replacement the whole "abcabc", giving 2 hits and 12 characters.
        EXPECT_EQ(c.replace(s), c.count);
        EXPECT_EQ(s.c_str(), buffer);
        EXPECT_EQ(Header(s)->refs, -1);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
        // A write through the locker's pointer must show in the string, so the block is still the
        // string's own.
        buffer[0] = 'Z';
        EXPECT_EQ(s[0], 'Z');
    }
    // A result too large for the block needs a new one, as GetBuffer does.
    CZelString small("ab");
    small.LockBuffer();
    // "ab" becomes 11 characters, more than the locked block holds, so a new block is made for the
    // result.
    EXPECT_EQ(small.Replace("b", "0123456789"), 1);
    EXPECT_STREQ(small, "a0123456789");
}

TEST(ZelString, OemToAnsiLeavesTextAlone)
{
    char text[] = "text";
    // Handed the same buffer as source and target, zelOemToAnsi returns 0 and leaves the text as
    // it was.
    EXPECT_EQ(zelOemToAnsi(text, text), 0);
    EXPECT_STREQ(text, "text");
}

}  // namespace
