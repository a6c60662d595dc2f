// 16-bit texts and text files are taken whole or refused: the conversion
// to the language module's 8-bit form in the process's LC_CTYPE locale,
// and the refusals of CText::CreateText with the log line that says why.

#include <locale.h>

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "logging/zellog.h"
#include "support/qlog_journal.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "text/text.h"
#include "engine/support/text_support.h"
#include "engine/support/text_whole_support.h"

using zeltest::ScopedLocale;
using zeltest::Units;
using zeltest::WideBytes;

namespace {

constexpr uint32_t kWhole = CText::kConvertible;

struct ConvertCase {
    const char* what;
    const char* locale;
    std::u16string units;
    uint32_t failed;    // kWhole, or the first unit that does not convert
    std::string bytes;  // the form when whole
};

const ConvertCase kConvertCases[] = {
    {"ASCII in C", "C", u"Hello 42.", kWhole, "Hello 42."},
    {"accent in C", "C", u"Caf\u00e9 world 42.", 3, ""},
    {"Chinese first in C", "C", u"\u4e2d ab", 0, ""},
    {"surrogate pair in C", "C", u"ab\U0001F600", 2, ""},
    {"accent in UTF-8", "C.UTF-8", u"Caf\u00e9 world 42.", kWhole, "Caf\xc3\xa9 world 42."},
    {"Chinese first in UTF-8", "C.UTF-8", u"\u4e2d ab", kWhole, "\xe4\xb8\xad ab"},
    {"surrogate pair in UTF-8", "C.UTF-8", u"a\U0001F600b", kWhole, "a\xf0\x9f\x98\x80" "b"},
    {"three bytes a unit", "C.UTF-8", u"\u20ac\u20ac", kWhole, "\xe2\x82\xac\xe2\x82\xac"},
    {"high surrogate alone before a letter", "C.UTF-8", u"ab\xD800" "cd", 2, ""},
    {"high surrogate alone at the end", "C.UTF-8", u"ab\xDBFF", 2, ""},
    {"low surrogate alone", "C.UTF-8", u"a\xDC00\xD800", 1, ""},
    {"pair reversed", "C.UTF-8", u"\xDE00\xD83D", 0, ""},
    {"0 unit in the middle ends the units", "C", u"ab" + std::u16string(1, 0) + u"\u00e9", kWhole, "ab"},
    {"empty", "C", u"", kWhole, ""},
};

}  // namespace

TEST(TextConvert, ConvertUnitsIsWholeOrNothing)
{
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok()) << "no locale " << c.locale;
        const uint32_t count = static_cast<uint32_t>(c.units.size());
        uint32_t failed = 12345;
        CZelString form = CText::ConvertUnits(c.units.data(), count, &failed);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(std::string(form.c_str(), form.GetLength()), c.bytes);
        EXPECT_EQ(CText::FindUnconvertible(c.units.data(), count), c.failed);
    }
}

// A pair split by the count is two lone halves: the first one fails.
TEST(TextConvert, CountThatSplitsAPair)
{
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok());
    const std::u16string units = u"a\U0001F600";
    uint32_t failed = kWhole;
    EXPECT_STREQ(CText::ConvertUnits(units.data(), 2, &failed), "");
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(CText::FindUnconvertible(units.data(), 3), kWhole);
}

// The process's locale counts, not a thread's own: the caller's thread
// and the engine thread must come to the same verdict.
TEST(TextConvert, ProcessLocaleNotTheThreadsOwn)
{
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    ASSERT_NE(utf8, nullptr);
    ScopedLocale process("C");
    const std::u16string units = u"Caf\u00e9";
    uint32_t onThread = 0;
    std::thread([&] {
        locale_t previous = uselocale(utf8);
        onThread = CText::FindUnconvertible(units.data(), 4);
        uselocale(previous);
    }).join();
    freelocale(utf8);
    EXPECT_EQ(onThread, 3u);
}

class TextRefusal : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_journal.reset(new zeltest::QlogJournal(m_dir, ZELFAKE_QLOG));
        m_log.reset(new CLogQVTDyn("Test"));
    }
    void TearDown() override
    {
        m_log.reset();
        m_journal.reset();
    }

    bool ErrorHolds(const std::string& text) const { return zeltest::ErrorLogged(m_journal->Read(), text); }

    zeltest::TempDir m_dir;
    std::unique_ptr<zeltest::QlogJournal> m_journal;
    std::unique_ptr<CLogQVTDyn> m_log;
};

TEST_F(TextRefusal, SixteenBitTextsThatDoNotConvertWhole)
{
    struct Case {
        const char* locale;
        std::u16string units;
        const char* logged;  // null: taken
    } cases[] = {
        {"C", u"Caf\u00e9 world 42.",
         "unit 3 (from 0), U+00E9, has no character in the LC_CTYPE locale (character set ANSI_X3.4-1968"},
        {"C", u"\u4e2d ab", "unit 0 (from 0), U+4E2D, has no character"},
        {"C.UTF-8", u"ab\xD800" "cd", "unit 2 (from 0) is 0xD800, a lone surrogate; the text is refused"},
        {"C.UTF-8", u"x\xDC01", "unit 1 (from 0) is 0xDC01, a lone surrogate"},
        {"C.UTF-8", u"Caf\u00e9 \U0001F600 \u4e2d", nullptr},
        {"C", u"plain ASCII", nullptr},
        {"C", u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged ? c.logged : "taken");
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok());
        for (bool file : {false, true}) {
            SCOPED_TRACE(file ? "file" : "memory");
            std::string path = m_dir.Write("text.txt", WideBytes(c.units));
            if (file && c.units.empty())
                continue;  // an empty file is refused for being empty
            CText t(-1);
            const void* text = file ? static_cast<const void*>(path.c_str()) : c.units.c_str();
            const unsigned long flags = ZELTTS_TXT_UNICODE | (file ? ZELTTS_TXT_FILE : 0ul);
            EXPECT_EQ(t.CreateText(text, flags, m_log.get()), c.logged == nullptr);
            if (c.logged) {
                EXPECT_EQ(t.m_lpData, nullptr);
                EXPECT_TRUE(ErrorHolds(c.logged)) << m_journal->Read();
            } else {
                EXPECT_EQ(Units(t), c.units);
            }
        }
    }
    // Without a log the verdict is the same.
    ScopedLocale locale("C");
    CText t(-1);
    EXPECT_FALSE(t.CreateText(u"Caf\u00e9", ZELTTS_TXT_UNICODE));
}

// A text file ends at its first 0: text after it would be lost, so such a
// file is refused; 0s alone after the text (a terminator) lose nothing.
TEST_F(TextRefusal, FilesWithTextAfterTheirEnd)
{
    const std::string zero(1, '\0');
    struct Case {
        unsigned long type;
        std::string bytes;
        const char* logged;  // null: taken
        std::string taken;   // 8-bit text, or bytes of the units taken
    } cases[] = {
        {ZELTTS_TXT_ANSI, "ab" + zero + "cd", "byte 2 is 0 and text follows it; the text is refused", ""},
        {ZELTTS_TXT_BYTES, zero + "x", "byte 0 is 0 and text follows it", ""},
        {ZELTTS_TXT_OEM, "abc" + zero + zero + "d", "byte 3 is 0 and text follows it", ""},
        {ZELTTS_TXT_ANSI, "abc" + zero + zero, nullptr, "abc"},
        {ZELTTS_TXT_UNICODE, WideBytes(u"ab") + zero + zero + WideBytes(u"c"),
         "unit 2 is 0 and text follows it; the text is refused", ""},
        {ZELTTS_TXT_UNICODE, WideBytes(u"ab") + "c", "its size (5 bytes) is odd, its last byte half a unit", ""},
        {ZELTTS_TXT_UNICODE, WideBytes(u"ab") + zero + zero, nullptr, WideBytes(u"ab")},
        {ZELTTS_TXT_UNICODE, WideBytes(u"ab") + zero, nullptr, WideBytes(u"ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged ? c.logged : c.taken.c_str());
        std::string path = m_dir.Write("text.txt", c.bytes);
        CText t(-1);
        EXPECT_EQ(t.CreateText(path.c_str(), ZELTTS_TXT_FILE | c.type, m_log.get()), c.logged == nullptr);
        if (c.logged) {
            EXPECT_EQ(t.m_lpData, nullptr);
            EXPECT_TRUE(ErrorHolds(c.logged)) << m_journal->Read();
            EXPECT_TRUE(ErrorHolds(path)) << "the line names the file";
        } else if (c.type == ZELTTS_TXT_UNICODE) {
            EXPECT_EQ(WideBytes(Units(t)), c.taken);
        } else {
            EXPECT_EQ(zeltest::Chars(t), c.taken);
        }
    }
}

// A chunk whose units no longer convert (the locale changed after its
// text was taken) goes to the module empty, never cut.
TEST(TextConvert, FinalConvertAfterTheLocaleChanged)
{
    std::unique_ptr<CText> t;
    {
        ScopedLocale locale("C.UTF-8");
        ASSERT_TRUE(locale.Ok());
        t = zeltest::MakeText(u"Caf\u00e9", ZELTTS_TXT_UNICODE);
        EXPECT_TRUE(t->FinalConvert());
        EXPECT_STREQ(t->m_strText, "Caf\xc3\xa9");
    }
    EXPECT_FALSE(t->FinalConvert());
    EXPECT_STREQ(t->m_strText, "");
    EXPECT_EQ(t->m_dwEncoding, 1u);
    EXPECT_EQ(Units(*t), u"Caf\u00e9");
}
