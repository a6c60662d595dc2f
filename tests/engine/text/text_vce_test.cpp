#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_locale.h"
#include "text/text.h"
#include "engine/support/text_support.h"
#include "text/text_vce.h"

using zeltest::Chars;
using zeltest::MakeText;
using zeltest::Processed;
using zeltest::RunPrepro;
using zeltest::Units;

namespace {

// chars is the chunk's expected text, and is unused where AnalyseTag is tested alone. An empty
// string means that field is unrequested, and the weights go with the fields named before them.
struct Want {
    const char* chars;
    const char* speaker;
    const char* language;
    const char* name;
    uint32_t speakerWeight, languageWeight, nameWeight;
};

void ExpectRequest(const CText& chunk, const Want& want)
{
    EXPECT_STREQ(chunk.m_info.szSpeaker, want.speaker);
    EXPECT_STREQ(chunk.m_info.szLanguage, want.language);
    EXPECT_STREQ(chunk.m_info.szName, want.name);
    EXPECT_EQ(chunk.m_rank.nSpeakerWeight, want.speakerWeight);
    EXPECT_EQ(chunk.m_rank.nLanguageWeight, want.languageWeight);
    EXPECT_EQ(chunk.m_rank.nNameWeight, want.nameWeight);
    // The gender, synth and rate weights must sum to 0, because no tag here asks for them.
    EXPECT_EQ(chunk.m_rank.nGenderWeight + chunk.m_rank.nSynthWeight + chunk.m_rank.nRateWeight, 0u);
}

}  // namespace

// Names and values are lowered: Tivra becomes tivra. A speaker weighs 10000, a language 1000 and a
// voice, stored as the name, 10000. "American English" becomes usenglish. A tag with no closing
// backslash still starts a chunk but asks for nothing. A 36-character voice is cut to its first 31
// characters.
TEST(CTextVce, TagTable)
{
    struct Case {
        const char* what;
        const char* text;
        bool tags;
        std::vector<Want> chunks;  // empty: the text passes whole
    } cases[] = {
        {"tag at 0 makes no empty first chunk", "\\vce=speaker=Tivra\\hello", true,
         {{"\\vce=speaker=Tivra\\hello", "tivra", "", "", 10000, 0, 0}}},
        {"tag mid-text", "Hello \\vce=Speaker=Tivra\\world", true,
         {{"Hello ", "", "", "", 0, 0, 0}, {"\\vce=Speaker=Tivra\\world", "tivra", "", "", 10000, 0, 0}}},
        {"tags off", "Hello \\vce=speaker=tivra\\world", false, {}},
        {"no tag", "Hello world", true, {}},
        {"no closing backslash asks for nothing", "Hello \\vce=speaker=tivra world", true,
         {{"Hello ", "", "", "", 0, 0, 0}, {"\\vce=speaker=tivra world", "", "", "", 0, 0, 0}}},
        {"Language=American", "a \\VCE=Language=\"American English\"\\b", true,
         {{"a ", "", "", "", 0, 0, 0}, {"\\VCE=Language=\"American English\"\\b", "", "usenglish", "", 0, 1000, 0}}},
        {"several tags", "\\vce=voice=Lomen\\one \\vce=speaker=pardo,language=French\\two \\vce=Voice=\"Anna\"\\", true,
         {{"\\vce=voice=Lomen\\one ", "", "", "lomen", 0, 0, 10000},
          {"\\vce=speaker=pardo,language=French\\two ", "pardo", "french", "", 10000, 1000, 0},
          {"\\vce=Voice=\"Anna\"\\", "", "", "anna", 0, 0, 10000}}},
        {"keyword after a space", "x\\vce=speaker=a, language=arabic\\y", true,
         {{"x", "", "", "", 0, 0, 0}, {"\\vce=speaker=a, language=arabic\\y", "a", "arabic", "", 10000, 1000, 0}}},
        {"value cut to its field", "\\vce=voice=abcdefghijklmnopqrstuvwxyz0123456789\\x", true,
         {{"\\vce=voice=abcdefghijklmnopqrstuvwxyz0123456789\\x", "", "", "abcdefghijklmnopqrstuvwxyz01234", 0, 0,
           10000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextVce vce;
        auto text = MakeText(c.text, c.tags ? ZELTTS_TXT_TAGS : 0ul);
        Processed result = RunPrepro(vce, text.get());
        if (c.chunks.empty()) {
            EXPECT_TRUE(result.whole);
            continue;
        }
        ASSERT_EQ(result.chunks.size(), c.chunks.size());
        // Each chunk must start where the previous expected chunk ends, so offset advances by each
        // chunk's length in bytes.
        uint32_t offset = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            SCOPED_TRACE(i);
            const CText& chunk = *result.chunks[i];
            EXPECT_EQ(Chars(chunk), c.chunks[i].chars);
            EXPECT_EQ(chunk.m_dwOffset, offset);
            offset += static_cast<uint32_t>(strlen(c.chunks[i].chars));
            ExpectRequest(chunk, c.chunks[i]);
        }
    }
}

TEST(CTextVce, ChunkFlagsSilencesAndCompletion)
{
    CTextVce vce;
    auto text = MakeText("one \\vce=speaker=a\\two \\vce=speaker=b\\three", ZELTTS_TXT_TAGS);
    text->m_wChunkFlags = CText::CHUNK_WHOLE;
    text->m_dwLeadingSilence = 300;
    text->m_dwTrailingSilence = 400;
    text->m_dwSpeed = 120;
    auto completion = std::make_shared<CZelCompletion>();
    text->m_lpSignal = completion;

    Processed result = RunPrepro(vce, text.get());
    ASSERT_EQ(result.chunks.size(), 3u);
    // The first chunk is marked first and the last is marked last; the middle chunk carries
    // neither flag.
    const uint16_t flags[] = {CText::CHUNK_FIRST, 0, CText::CHUNK_LAST};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.chunks[i]->m_wChunkFlags, flags[i]);
        // The configured silences frame the sentences of every chunk.
        EXPECT_EQ(result.chunks[i]->m_dwLeadingSilence, 300u);
        EXPECT_EQ(result.chunks[i]->m_dwTrailingSilence, 400u);
        EXPECT_EQ(result.chunks[i]->m_dwSpeed, 120u);
        // The completion moves to the last chunk, and the text no longer holds it.
        EXPECT_EQ(result.chunks[i]->m_lpSignal, i == 2 ? completion : nullptr);
    }
    EXPECT_EQ(text->m_lpSignal, nullptr);

    // The text and the first chunks end without completing the request;
    // the last chunk completes it.
    text.reset();
    // Destroying the text and the first two chunks leaves the request open; only the last chunk
    // completes it.
    result.chunks[0].reset();
    result.chunks[1].reset();
    EXPECT_FALSE(completion->IsComplete());
    result.chunks[2].reset();
    EXPECT_TRUE(completion->IsComplete());
}

TEST(CTextVce, WideTextOffsetsInBytes)
{
    // Five Arabic units and a blank put the tag at unit 6, so the second chunk starts at byte 6*2
    // = 12. The speaker value is stored as UTF-8, and É keeps its case.
    CTextVce vce;
    // Arabic letters before the tag take more than one byte each in 8-bit
    // form; positions stay those of the units.
    const std::u16string whole = u"\u0645\u0631\u062d\u0628\u0627 \\vce=Speaker=\u00c9mile\\Hello";
    zeltest::ScopedLocale locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    auto text = MakeText(whole.c_str(), ZELTTS_TXT_UNICODE | ZELTTS_TXT_TAGS);
    Processed result = RunPrepro(vce, text.get());
    ASSERT_EQ(result.chunks.size(), 2u);
    EXPECT_EQ(Units(*result.chunks[0]), whole.substr(0, 6));
    EXPECT_EQ(result.chunks[0]->m_dwOffset, 0u);
    EXPECT_EQ(Units(*result.chunks[1]), whole.substr(6));
    EXPECT_EQ(result.chunks[1]->m_dwOffset, 12u);
    EXPECT_STREQ(result.chunks[1]->m_info.szSpeaker, "\xc3\x89mile");
    EXPECT_EQ(result.chunks[1]->m_rank.nSpeakerWeight, 10000u);
}

TEST(CTextVce, NewTextDropsPendingChunks)
{
    CTextVce vce;
    auto first = MakeText("a \\vce=speaker=x\\b \\vce=speaker=y\\c", ZELTTS_TXT_TAGS);
    auto completion = std::make_shared<CZelCompletion>();
    first->m_lpSignal = completion;
    // Process hands back the first chunk as a new object and keeps the others pending. The caller
    // owns the returned chunk.
    std::unique_ptr<CText> chunk(vce.Process(first.get()));
    ASSERT_NE(chunk, nullptr);
    EXPECT_NE(chunk.get(), first.get());

    // The pending chunks (the last holding the completion) go with the
    // next text, and their end completes the request.
    auto second = MakeText("plain", ZELTTS_TXT_TAGS);
    // A tagless text comes back as itself, the pending chunks are destroyed, and the one holding
    // the completion completes it.
    EXPECT_EQ(vce.Process(second.get()), second.get());
    EXPECT_EQ(vce.Process(nullptr), nullptr);
    EXPECT_TRUE(completion->IsComplete());
}

// The tag name and each keyword are matched regardless of case, and blanks are ignored. A tag
// other than vce, an unknown keyword such as gender or xspeaker, and an empty tag all ask for
// nothing. The expected zeros show that the request starts cleared: the 'z' bytes and the gender
// weight of 5 set below are gone afterwards.
TEST(CTextVce, AnalyseTagTable)
{
    struct Case {
        const char* tag;
        Want want;
    } cases[] = {
        {"vce=speaker=tivra", {"", "tivra", "", "", 10000, 0, 0}},
        {"vce=language=\"american\"", {"", "", "usenglish", "", 0, 1000, 0}},
        {"vce=language=french,speaker=\"pardo\",voice=p2", {"", "pardo", "french", "p2", 10000, 1000, 10000}},
        // Blanks before a name, around an '=' and after a value count for
        // nothing, in the tag and in each of its parts.
        {" VCE = Speaker = Tivra , language =french ,voice= p2 ", {"", "tivra", "french", "p2", 10000, 1000, 10000}},
        {"vce=gender=female", {"", "", "", "", 0, 0, 0}},
        {"vce=xspeaker=tivra", {"", "", "", "", 0, 0, 0}},
        {"mrk=speaker=tivra", {"", "", "", "", 0, 0, 0}},
        {"", {"", "", "", "", 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        CText chunk(-1);
        memset(chunk.m_info.szSpeaker, 'z', 8);  // overwritten: the tag's request replaces all
        chunk.m_rank.nGenderWeight = 5;
        CTextVce::AnalyseTag(CTextTag(c.tag), chunk.m_info, chunk.m_rank);
        ExpectRequest(chunk, c.want);
    }
}
