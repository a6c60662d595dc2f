// Where the words and sentences of a text lie, as the application's
// messages tell it: in bytes of the application's own text. A 16-bit text
// is handed to the language module as 8-bit text of other lengths (1 to 4
// bytes a character, 1 or 2 units), yet its offsets count 2 bytes a unit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "engine/support/user_messages.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"

namespace {

using zeltest::EngineFixture;
using zeltest::UserMessages;
using zeltest::UserMsg;

class TextOffsets : public EngineFixture {
protected:
    std::vector<UserMsg> Write(CEngine& engine, const void* text, unsigned long flags)
    {
        UserMessages messages;
        CEngineProbe::m_lpCallback(engine) = reinterpret_cast<void*>(&UserMessages::Callback);
        CEngineProbe::m_dwCallbackType(engine) = ZELTTS_CB_FUNCTION;
        CEngineProbe::m_dwCbInstance(engine) = reinterpret_cast<unsigned long>(&messages);
        CEngineProbe::m_dwMsgMask(engine) = ZELTTS_MSGMASK_WORD | ZELTTS_MSGMASK_SENTENCE;
        EXPECT_EQ(engine.Write(static_cast<const char*>(text), m_dir.File("out.raw").c_str(), ZELTTS_FMT_RAW | flags),
                  E_ZELTTS_NOERROR);
        EXPECT_TRUE(messages.WaitFor(ZELTTSMSG_END));
        std::vector<UserMsg> placed;
        for (const UserMsg& m : messages.Take())
            if (m.id == ZELTTSMSG_WORD || m.id == ZELTTSMSG_SENTENCE)
                placed.push_back(m);
        return placed;
    }
};

struct Place {
    unsigned long id;
    uint32_t offset, length;  // bytes of the application's text
};

// The words (runs of ASCII letters and digits) and sentences (to a '.' or
// the end, without the blanks around them) of a text, as the stand-in
// language module reads it, in bytes of width per character.
std::vector<Place> Expected(const std::u16string& text, uint32_t width)
{
    auto letter = [](char16_t c) { return c < 0x80 && std::isalnum(static_cast<int>(c)); };
    auto blank = [](char16_t c) { return c == u' '; };
    std::vector<Place> places;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && blank(text[i]))
            ++i;
        if (i == text.size())
            break;
        const size_t start = i;
        while (i < text.size() && text[i] != u'.')
            ++i;
        size_t end = i < text.size() ? ++i : i;
        while (end > start && blank(text[end - 1]))
            --end;
        places.push_back({ZELTTSMSG_SENTENCE, uint32_t(start * width), uint32_t((end - start) * width)});
        for (size_t w = start; w < end;) {
            if (!letter(text[w])) {
                ++w;
                continue;
            }
            size_t e = w;
            while (e < end && letter(text[e]))
                ++e;
            places.push_back({ZELTTSMSG_WORD, uint32_t(w * width), uint32_t((e - w) * width)});
            w = e;
        }
    }
    return places;
}

TEST_F(TextOffsets, SixteenBitTextsCountTheirOwnUnits)
{
    zeltest::ScopedLocale locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    auto engine = Open();
    ASSERT_TRUE(engine);
    // 8-bit form of the characters: 1 byte (a), 2 (\u00e9), 3 (\u4f60),
    // 4 (U+1F600, a surrogate pair of units).
    const std::u16string texts[] = {
        u"ab cd. ef",
        u"\u4f60\u597d Hello.",
        u"\u00e9t\u00e9 ab. \u4f60 cd \U0001F600 ef.",
        u"\U0001F600\U0001F600 ab\u00e9cd. x\u4f60y",
        u"\u00e9\u4f60\U0001F600a \u00e9b\u00e9 c",
    };
    const std::string file = m_dir.File("text.u16");
    for (const std::u16string& text : texts) {
        const std::vector<Place> want = Expected(text, 2);
        std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        m_dir.Write("text.u16", bytes);
        const struct {
            const char* what;
            const void* text;
            unsigned long flags;
        } forms[] = {
            {"memory", text.c_str(), ZELTTS_TXT_UNICODE},
            {"file", file.c_str(), ZELTTS_TXT_UNICODE | ZELTTS_TXT_FILE},
        };
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(form.what) + " " + std::to_string(text.size()) + " units");
            const std::vector<UserMsg> got = Write(*engine, form.text, form.flags);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(got[i].id, want[i].id);
                EXPECT_EQ(got[i].info.dwOffset, want[i].offset);
                EXPECT_EQ(got[i].info.dwLength, want[i].length);
            }
        }
    }
}

// A voice tag cuts a text into chunks: the offsets of each chunk's words
// count from the start of the whole text.
TEST_F(TextOffsets, ChunksOfSixteenBitTextsCountFromTheWholeText)
{
    zeltest::ScopedLocale locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    auto engine = Open();
    ASSERT_TRUE(engine);
    const std::u16string text = u"\u4f60 ab \\vce=voice=Anna\\\u00e9 cd";
    const std::vector<UserMsg> got = Write(*engine, text.c_str(), ZELTTS_TXT_UNICODE | ZELTTS_TXT_TAGS);
    std::vector<std::pair<uint32_t, uint32_t>> words;
    for (const UserMsg& m : got)
        if (m.id == ZELTTSMSG_WORD)
            words.emplace_back(m.info.dwOffset, m.info.dwLength);
    const size_t cd = text.find(u"cd");
    EXPECT_EQ(words, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 4}, {uint32_t(2 * cd), 4}}));
}

// 8-bit texts are the module's own form: their offsets count its bytes.
TEST_F(TextOffsets, EightBitTextsCountTheirBytes)
{
    auto engine = Open();
    ASSERT_TRUE(engine);
    const std::string text = "\xc3\xa9t\xc3\xa9 ab. \xe4\xbd\xa0 cd ef.";
    std::u16string asBytes(text.begin(), text.end());
    for (char16_t& c : asBytes)
        c &= 0xFF;
    const std::vector<Place> want = Expected(asBytes, 1);
    const std::vector<UserMsg> got = Write(*engine, text.c_str(), ZELTTS_TXT_ANSI);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].info.dwOffset, want[i].offset);
        EXPECT_EQ(got[i].info.dwLength, want[i].length);
    }
}

}  // namespace
