/*
 * Tests for building a text from memory or a file in each encoding, and for the refusals. They
 * also cover cutting chunks out of a text, copying a parent's record into a chunk, converting to
 * the 8-bit form a module reads, and the completion a text carries. Every test builds its own
 * CText, through the helpers or the CText(-1) constructor, and reads it back through Chars and
 * Units. These helpers return the data as 8-bit characters or as 16-bit units. Tests that convert
 * 16-bit text first set a C.UTF-8 locale.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "text/text.h"
#include "engine/support/text_support.h"

using zeltest::Chars;
using zeltest::MakeText;
using zeltest::Units;

namespace {

// Little-endian bytes of 16-bit units, as a wide text file holds them on
// this machine.
std::string UnitBytes(const std::u16string& units)
{
    // For each unit the low byte comes first, then the high byte. For example, U+0627 gives the
    // bytes 0x27 and 0x06.
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

}  // namespace

// The sizes include the terminator. "hello" gives 5+1 = 6, the three-unit wide text gives 3*2+2 =
// 8, and an empty text still has 1 byte. Refused flags and a null text give false and size 0, but
// flag 0x8 still leaves encoding 3, as the table records.
TEST(CText, TypesFromMemory)
{
    static const char16_t kWide[] = u"abc";
    struct Case {
        unsigned long flags;
        const void* text;
        bool ok;
        uint32_t encoding;
        uint32_t size;
    } cases[] = {
        {ZELTTS_TXT_ANSI, "hello", true, 1, 6},
        {ZELTTS_TXT_OEM, "hello", true, 5, 6},
        {ZELTTS_TXT_BYTES, "hello", true, 6, 6},
        {ZELTTS_TXT_UNICODE, kWide, true, 2, 8},
        {ZELTTS_TXT_ANSI, "", true, 1, 1},
        {0x8, "hello", false, 3, 0},
        {0x6, "hello", false, 0, 0},   // OEM and wide together
        {0x20, "hello", false, 0, 0},
        {ZELTTS_TXT_ANSI, nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        CText t(-1);
        EXPECT_EQ(t.CreateText(c.text, c.flags), c.ok);
        EXPECT_EQ(t.m_dwEncoding, c.encoding);
        EXPECT_EQ(t.m_dwDataSize, c.size);
    }
    auto wide = MakeText(kWide, ZELTTS_TXT_UNICODE);
    EXPECT_EQ(Units(*wide), u"abc");
    // The unit after the last character is a zero terminator.
    EXPECT_EQ(wide->GetUnits()[3], 0);
}

TEST(CText, TagsAndModuleFlags)
{
    const unsigned long kWordMode = 4;
    auto tagged = MakeText("a", ZELTTS_TXT_TAGS);
    // With tags on, m_bTagsOff is 0 and the module flags are just the tags bit.
    EXPECT_EQ(tagged->m_bTagsOff, 0u);
    EXPECT_EQ(tagged->m_dwModuleFlags, ZELTTS_TXT_TAGS);
    tagged->m_dwReadingMode = kWordMode;
    // FinalConvert rebuilds the module flags from the reading mode, so the tags bit no longer
    // appears in them.
    EXPECT_TRUE(tagged->FinalConvert());
    EXPECT_EQ(tagged->m_dwModuleFlags, kWordMode);

    auto plain = MakeText("a", ZELTTS_TXT_OEM);
    EXPECT_EQ(plain->m_bTagsOff, 1u);
    plain->m_dwReadingMode = kWordMode;
    plain->FinalConvert();
    // For a text with tags off, the flags end as 1 | kWordMode, and the OEM encoding (5) reads 1
    // after conversion.
    EXPECT_EQ(plain->m_dwModuleFlags, 1u | kWordMode);
    EXPECT_EQ(plain->m_dwEncoding, 1u);
}

// The expected sizes are the file's bytes plus a terminator. "h\x82llo" gives 5+1 = 6, three bytes
// give 4, and five wide units give 10+2 = 12.
TEST(CText, FilesInEachEncoding)
{
    // The 16-bit file is taken in a locale that converts it.
    zeltest::ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok()) << "no C.UTF-8 locale";
    zeltest::TempDir dir;
    const std::u16string wide = u"s\u00e9l\u0627m";
    struct Case {
        unsigned long type;
        std::string bytes;
        uint32_t encoding;
        uint32_t size;
    } cases[] = {
        {ZELTTS_TXT_ANSI, "hello", 1, 6},
        {ZELTTS_TXT_OEM, "h\x82llo", 5, 6},
        {ZELTTS_TXT_BYTES, "\x01\x02\xff", 6, 4},
        {ZELTTS_TXT_UNICODE, UnitBytes(wide), 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        std::string path = dir.Write("text.txt", c.bytes);
        CText t(-1);
        ASSERT_TRUE(t.CreateText(path.c_str(), ZELTTS_TXT_FILE | ZELTTS_TXT_TAGS | c.type));
        EXPECT_EQ(t.m_dwEncoding, c.encoding);
        EXPECT_EQ(t.m_dwDataSize, c.size);
        // The data hold the file's bytes unchanged, even for the wide file, whose raw
        // little-endian unit bytes are compared.
        EXPECT_EQ(std::string(t.m_lpData, c.bytes.size()), c.bytes);
        // The file bit is not kept: chunks made again from these flags
        // must take characters from memory.
        EXPECT_EQ(t.m_dwModuleFlags, ZELTTS_TXT_TAGS | c.type);
        if (c.type == ZELTTS_TXT_UNICODE)
            EXPECT_EQ(Units(t), wide);
        else
            EXPECT_EQ(Chars(t), c.bytes);
    }
}

// Each refusal returns false and leaves no data allocated. The cases are a file that does not
// exist, an empty file read as 8-bit or as wide, a directory, a refused type and an unknown type.
TEST(CText, FilesRefused)
{
    zeltest::TempDir dir;
    std::string empty = dir.Write("empty.txt", "");
    std::string good = dir.Write("good.txt", "hello");
    struct Case {
        const char* what;
        std::string path;
        unsigned long type;
    } cases[] = {
        {"missing file", dir.File("missing.txt"), ZELTTS_TXT_ANSI},
        {"empty 8-bit file", empty, ZELTTS_TXT_ANSI},
        {"empty wide file", empty, ZELTTS_TXT_UNICODE},
        {"directory", dir.Path(), ZELTTS_TXT_ANSI},
        {"refused type", good, 0x8},
        {"unknown type", good, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CText t(-1);
        EXPECT_FALSE(t.CreateText(c.path.c_str(), ZELTTS_TXT_FILE | c.type));
        EXPECT_EQ(t.m_lpData, nullptr);
    }
    CText t(-1);
    // CreateFromFile refuses a null path.
    EXPECT_FALSE(t.CreateFromFile(nullptr, ZELTTS_TXT_ANSI));
}

// A file whose size and terminator do not fit the 32-bit data size is
// refused before anything is allocated or read (on 32-bit systems the file
// does not even open). The files are sparse: nothing is written.
TEST(CText, FilesTooLargeRefused)
{
    // Adding the terminator overflows 32 bits. 0xFFFFFFFF bytes plus 1 and 0xFFFFFFFE bytes plus 2
    // both come to 2^32.
    zeltest::TempDir dir;
    struct Case {
        off64_t size;
        unsigned long type;
    } cases[] = {
        {off64_t(0xFFFFFFFFll), ZELTTS_TXT_ANSI},
        {off64_t(0xFFFFFFFEll), ZELTTS_TXT_UNICODE},
    };
    for (const Case& c : cases) {
        std::string path = dir.Write("huge.txt", "");
        // The test is skipped where the file system cannot grow an empty file to that size without
        // writing it.
        if (truncate64(path.c_str(), c.size) != 0)
            GTEST_SKIP() << "cannot make a sparse file";
        CText t(-1);
        EXPECT_FALSE(t.CreateText(path.c_str(), ZELTTS_TXT_FILE | c.type));
        EXPECT_EQ(t.m_lpData, nullptr);
    }
}

// Ranges are half-open [start, end) in characters or units, clamped to the text. The size includes
// the terminator. For example, narrow [4,10) gives "456789", size 6+1 = 7, offset 4. Wide [1,3)
// gives "bc", size 2*2+2 = 6, offset 1*2 = 2 bytes. When the end falls before the start, the chunk
// is empty and keeps the start as its offset. A range past the end gets the clamped length: 12 for
// narrow text, 6 units = 12 bytes for wide.
TEST(CText, ChunkRangesAndOffsets)
{
    auto narrow = MakeText("0123456789AB", 0);
    auto wide = MakeText(u"abcdef", ZELTTS_TXT_UNICODE);
    struct Case {
        const CText* parent;
        int start, end;
        const char* chars;      // 8-bit parent
        const char16_t* units;  // wide parent
        uint32_t size;
        uint32_t offset;
    } cases[] = {
        {narrow.get(), 4, 10, "456789", nullptr, 7, 4},
        {narrow.get(), 0, 12, "0123456789AB", nullptr, 13, 0},
        {narrow.get(), -3, 2, "01", nullptr, 3, 0},    // start clamped
        {narrow.get(), 9, 100, "9AB", nullptr, 4, 9},  // end clamped
        {narrow.get(), 6, 2, "", nullptr, 1, 6},       // end before start
        {narrow.get(), 20, 30, "", nullptr, 1, 12},    // past the end
        {wide.get(), 1, 3, nullptr, u"bc", 6, 2},      // offsets in bytes
        {wide.get(), 4, 99, nullptr, u"ef", 6, 8},
        {wide.get(), -1, 1, nullptr, u"a", 4, 0},
        {wide.get(), 7, 9, nullptr, u"", 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << ")");
        CText chunk(c.parent, c.start, c.end);
        EXPECT_EQ(chunk.m_dwDataSize, c.size);
        EXPECT_EQ(chunk.m_dwOffset, c.offset);
        if (c.chars)
            EXPECT_EQ(Chars(chunk), c.chars);
        else
            EXPECT_EQ(Units(chunk), c.units);
        // Terminated.
        EXPECT_EQ(chunk.m_lpData[chunk.m_dwDataSize - 1], 0);
    }

    // A chunk of a chunk counts from the start of the whole text.
    CText part(wide.get(), 2, 6);
    // part starts at unit 2 ("cdef", offset 4 bytes), so inner's unit 1 lies at byte 4 + 1*2 = 6
    // of the whole text.
    CText inner(&part, 1, 3);
    EXPECT_EQ(Units(inner), u"de");
    EXPECT_EQ(inner.m_dwOffset, 6u);
}

// A chunk copies every request field of its parent and the part of the text it asks for. It gets
// no converted text, and no completion, which stays with the parent.
TEST(CText, ChunkCopiesRecordButNotCompletion)
{
    auto parent = MakeText("hello world", ZELTTS_TXT_TAGS);
    parent->m_dwState = 2;
    parent->m_wChunkFlags = 3;
    parent->m_dwSerial = 7;
    parent->m_dwLeadingSilence = 100;
    parent->m_dwTrailingSilence = 200;
    parent->m_dwSpeed = 150;
    parent->m_rank.nSpeakerWeight = 10;
    strcpy(parent->m_info.szSpeaker, "anna");
    parent->m_lpSignal = std::make_shared<CZelCompletion>();

    CText chunk(parent.get(), 6, 11);
    EXPECT_EQ(Chars(chunk), "world");
    EXPECT_EQ(chunk.m_dwState, 2u);
    EXPECT_EQ(chunk.m_wChunkFlags, 3);
    EXPECT_EQ(chunk.m_dwSerial, 7u);
    EXPECT_EQ(chunk.m_dwLeadingSilence, 100u);
    EXPECT_EQ(chunk.m_dwTrailingSilence, 200u);
    EXPECT_EQ(chunk.m_dwSpeed, 150u);
    EXPECT_EQ(chunk.m_bTagsOff, 0u);
    EXPECT_EQ(chunk.m_dwModuleFlags, parent->m_dwModuleFlags);
    EXPECT_STREQ(chunk.m_info.szSpeaker, "anna");
    EXPECT_EQ(chunk.m_rank.nSpeakerWeight, 10u);
    EXPECT_TRUE(chunk.m_strText.IsEmpty());
    EXPECT_EQ(chunk.m_lpSignal, nullptr);
    EXPECT_NE(parent->m_lpSignal, nullptr);
}

// For each 8-bit type, m_strText holds the data's bytes unchanged and the encoding reads 1
// afterwards. A second conversion gives the same string.
TEST(CText, FinalConvertNarrow)
{
    struct Case {
        unsigned long type;
        const char* text;
    } cases[] = {
        {ZELTTS_TXT_ANSI, "Hello \\vce=x\\ world"},
        {ZELTTS_TXT_OEM, "caf\x82"},
        {ZELTTS_TXT_BYTES, "\x01\xfe"},
    };
    for (const Case& c : cases) {
        auto t = MakeText(c.text, c.type);
        EXPECT_TRUE(t->FinalConvert());
        EXPECT_STREQ(t->m_strText, c.text);
        EXPECT_EQ(t->m_dwEncoding, 1u);
        // Converting again gives the same form.
        t->FinalConvert();
        EXPECT_STREQ(t->m_strText, c.text);
    }
    // A text never filled (a refused one) hands the module an empty text,
    // never a stale or null one.
    CText unfilled(-1);
    // A text never filled still converts successfully, to an empty string of length 0.
    EXPECT_TRUE(unfilled.FinalConvert());
    EXPECT_STREQ(unfilled.m_strText, "");
    EXPECT_EQ(unfilled.GetLength(), 0u);
}

// Under C.UTF-8, 16-bit units become UTF-8 in m_strText. A surrogate pair becomes one 4-byte
// sequence, while m_lpData keeps the original units.
TEST(CText, FinalConvertWideKeepsEveryCharacter)
{
    zeltest::ScopedLocale locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    struct Case {
        const char16_t* units;
        const char* bytes;
    } cases[] = {
        {u"plain", "plain"},
        // Three bytes for each unit: more than two bytes a unit.
        {u"\u20ac\u20ac\u20ac\u20ac", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
        {u"\u0645\u0631 ok", "\xd9\x85\xd8\xb1 ok"},
        // A surrogate pair is one character.
        {u"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
    };
    for (const Case& c : cases) {
        auto t = MakeText(c.units, ZELTTS_TXT_UNICODE);
        EXPECT_TRUE(t->FinalConvert());
        EXPECT_STREQ(t->m_strText, c.bytes);
        EXPECT_EQ(t->m_dwEncoding, 1u);
        // The data keep their units.
        EXPECT_EQ(Units(*t), c.units);
        t->FinalConvert();
        EXPECT_STREQ(t->m_strText, c.bytes);
    }
}

// The parent's m_rank is given as name 1, then 2, language 3, gender 4 and synth 5, with rate 0.
// The checks below read these weights back.
TEST(CText, CopyFromParent)
{
    auto parent = MakeText("text", ZELTTS_TXT_TAGS);
    parent->m_dwLeadingSilence = 10;
    parent->m_dwTrailingSilence = 20;
    parent->m_dwReadingMode = 2;
    strcpy(parent->m_info.szName, "anna");
    strcpy(parent->m_info.szSpeaker, "speaker");
    strcpy(parent->m_info.szLanguage, "french");
    parent->m_info.dwGender = 2;
    parent->m_info.dwSynth = 1;
    parent->m_rank = {1, 2, 3, 4, 5, 0};
    auto completion = std::make_shared<CZelCompletion>();
    parent->m_lpSignal = completion;

    // A chunk that asks for a speaker and has its own trailing silence.
    auto chunk = MakeText("t", 0);
    chunk->m_dwTrailingSilence = 5;
    strcpy(chunk->m_info.szSpeaker, "own");
    chunk->m_rank.nSpeakerWeight = 1000;
    chunk->m_wChunkFlags = CText::CHUNK_LAST;
    // Values the chunk set itself, such as the trailing silence 5 and the speaker "own" with
    // weight 1000, are kept. Its unset leading silence and every other request field, with its
    // weight, come from the parent.
    chunk->CopyFromParent(parent.get());

    EXPECT_EQ(chunk->m_dwLeadingSilence, 10u);
    EXPECT_EQ(chunk->m_dwTrailingSilence, 5u);
    EXPECT_EQ(chunk->m_bTagsOff, 0u);
    EXPECT_EQ(chunk->m_dwReadingMode, 2u);
    EXPECT_EQ(chunk->m_dwModuleFlags, parent->m_dwModuleFlags);
    EXPECT_STREQ(chunk->m_info.szSpeaker, "own");
    EXPECT_EQ(chunk->m_rank.nSpeakerWeight, 1000u);
    EXPECT_STREQ(chunk->m_info.szName, "anna");
    EXPECT_EQ(chunk->m_rank.nNameWeight, 1u);
    EXPECT_STREQ(chunk->m_info.szLanguage, "french");
    EXPECT_EQ(chunk->m_rank.nLanguageWeight, 3u);
    EXPECT_EQ(chunk->m_info.dwGender, 2u);
    EXPECT_EQ(chunk->m_rank.nGenderWeight, 4u);
    EXPECT_EQ(chunk->m_info.dwSynth, 1u);
    EXPECT_EQ(chunk->m_rank.nSynthWeight, 5u);
    // The last chunk takes the completion over; the parent no longer holds it.
    EXPECT_EQ(chunk->m_lpSignal, completion);
    EXPECT_EQ(parent->m_lpSignal, nullptr);

    // A chunk that is not the last takes no completion.
    auto other = MakeText("u", 0);
    auto second = std::make_shared<CZelCompletion>();
    parent->m_lpSignal = second;
    // other has no CHUNK_LAST, so the parent keeps the second completion.
    other->CopyFromParent(parent.get());
    EXPECT_EQ(other->m_lpSignal, nullptr);
    EXPECT_EQ(parent->m_lpSignal, second);
}

TEST(CText, CompletionEndsWithTheText)
{
    // Destroying a text that still holds a completion completes it with result 0. After that,
    // Complete returns false and the stored result stays as it was.
    auto completion = std::make_shared<CZelCompletion>();
    {
        auto t = MakeText("a", 0);
        t->m_lpSignal = completion;
    }
    EXPECT_TRUE(completion->IsComplete());
    EXPECT_EQ(completion->GetResult(), 0);
    EXPECT_FALSE(completion->Complete(9));

    auto t = MakeText("a", 0);
    auto explicitly = std::make_shared<CZelCompletion>();
    t->m_lpSignal = explicitly;
    // Complete records the given result, releases the text's hold on the signal, and succeeds only
    // once.
    EXPECT_TRUE(t->Complete(E_ZELTTS_FAILED));
    EXPECT_EQ(explicitly->GetResult(), E_ZELTTS_FAILED);
    EXPECT_EQ(t->m_lpSignal, nullptr);
    EXPECT_FALSE(t->Complete(0));
}
