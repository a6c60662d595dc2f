// Texts longer than a language module should hold as one sentence go to it
// in pieces: cut after a full stop, else between words, else within a word
// at the limit, never inside a character or a tag where it can be helped.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "engine/support/user_messages.h"
#include "support/scoped_locale.h"
#include "text/text.h"
#include "text/text_pieces.h"
#include "engine/support/text_support.h"

using zeltest::Chars;
using zeltest::MakeText;
using zeltest::Processed;
using zeltest::RunPrepro;
using zeltest::Units;

namespace {

// The most a piece may hold. The checks below take it as inclusive: a text of exactly kLimit bytes
// passes whole.
const uint32_t kLimit = ZELTTS_SENTENCE_LIMIT;

// Repeats part until the string reaches length, then cuts it to exactly that length, so the text
// may end partway through a repetition. For example, Repeat("ab cd. ", 10) gives "ab cd. ab ": one
// whole copy of 7 bytes, then 3 bytes of the next.
std::string Repeat(const std::string& part, size_t length)
{
    std::string text;
    while (text.size() < length)
        text += part;
    text.resize(length);
    return text;
}

}  // namespace

// Each case is run through CTextPieces, and the pieces are compared with the text cut at the given
// ends. In "not inside a character", the two bytes of the é sit at kLimit-1 and kLimit, so a cut
// at kLimit would split it. The first piece therefore ends at kLimit-1 and the second holds the
// remaining 4 bytes, which gives kLimit+3. In "not inside a tag", the 7-byte tag starts at
// kLimit-3 and runs past the limit, so the cut falls just before it.
TEST(CTextPieces, CutsWhereTheTableSays)
{
    // Has no blank and no stop, so only the within-a-word rule can apply, and the cut falls at
    // exactly kLimit.
    const std::string word(kLimit + 10, 'a');
    const struct Case {
        const char* what;
        std::string text;
        unsigned long flags;
        // Exclusive end offsets into text, in ascending order. The next piece starts where this
        // one ends, so the pieces must cover the text with no gap and no overlap.
        std::vector<size_t> ends;  // of each piece; none: whole
    } cases[] = {
        {"within the limit", std::string(kLimit, 'a'), 0, {}},
        {"after the last full stop", Repeat("ab cd. ", kLimit + 3), 0, {kLimit - 3, kLimit + 3}},
        {"a stop without a blank is no end", Repeat("ab cd.", kLimit + 3), 0, {kLimit - 6, kLimit + 3}},
        {"between words", Repeat("abc ", 2 * kLimit + 1), 0, {kLimit - 1, 2 * kLimit - 5, 2 * kLimit + 1}},
        {"within a word at the limit", word, 0, {kLimit, kLimit + 10}},
        {"bytes that are no UTF-8 at the limit", std::string(kLimit + 10, '\x9e'), 0, {kLimit, kLimit + 10}},
        {"not inside a character", std::string(kLimit - 1, 'a') + "\xc3\xa9" + "bc", 0, {kLimit - 1, kLimit + 3}},
        {"not inside a tag", std::string(kLimit - 3, 'a') + "\\mrk=1\\bc", ZELTTS_TXT_TAGS, {kLimit - 3, kLimit + 6}},
        {"a tag's blank is no word boundary", std::string(kLimit - 5, 'a') + "\\x y\\bcdefg", ZELTTS_TXT_TAGS,
         {kLimit, kLimit + 6}},
        {"tags off: a backslash is text", std::string(kLimit - 5, 'a') + "\\x y\\bcdefg", 0,
         {kLimit - 3, kLimit + 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = MakeText(c.text.c_str(), c.flags);
        // Marked as a whole text, as the engine test further down expects its pieces to carry the
        // first and last flags.
        text->m_wChunkFlags = CText::CHUNK_WHOLE;
        CTextPieces pieces;
        Processed result = RunPrepro(pieces, text.get());
        // An empty ends list means the text within the limit must come back unchanged, not as a
        // single piece.
        if (c.ends.empty()) {
            EXPECT_TRUE(result.whole);
            continue;
        }
        // Stops this case when the count differs, so the loop below never indexes past the pieces
        // that exist.
        ASSERT_EQ(result.chunks.size(), c.ends.size());
        size_t start = 0;
        for (size_t i = 0; i < c.ends.size(); ++i) {
            SCOPED_TRACE(i);
            // Each piece must hold exactly the bytes from the previous end up to its own end. Its
            // m_dwOffset must be that start in the whole text, and its length must not exceed
            // kLimit.
            EXPECT_EQ(Chars(*result.chunks[i]), c.text.substr(start, c.ends[i] - start));
            EXPECT_EQ(result.chunks[i]->m_dwOffset, start);
            EXPECT_LE(c.ends[i] - start, kLimit);
            start = c.ends[i];
        }
    }
}

// There are kLimit-1 units of 'a', then the two units of U+1F600, which occupy units kLimit-1 and
// kLimit. A cut at kLimit would split the pair, so the first piece ends at kLimit-1.
TEST(CTextPieces, SixteenBitTextsKeepTheirPairs)
{
    zeltest::ScopedLocale locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    // A surrogate pair across the limit goes whole into the next piece.
    std::u16string text(kLimit - 1, u'a');
    text += u"\U0001F600bc";
    auto t = MakeText(text.c_str(), ZELTTS_TXT_UNICODE);
    CTextPieces pieces;
    Processed result = RunPrepro(pieces, t.get());
    ASSERT_EQ(result.chunks.size(), 2u);
    EXPECT_EQ(Units(*result.chunks[0]), text.substr(0, kLimit - 1));
    EXPECT_EQ(Units(*result.chunks[1]), text.substr(kLimit - 1));
    // Offsets of 16-bit texts count bytes, two for each unit, so a piece starting at unit kLimit-1
    // has offset 2*(kLimit-1).
    EXPECT_EQ(result.chunks[1]->m_dwOffset, 2 * (kLimit - 1));
}

TEST(CTextPieces, EndsOfTheTextKeepItsMarksAndCompletion)
{
    // A text three times the limit, made of words only, must come out as 4 pieces cut between
    // words.
    auto text = MakeText(Repeat("abc ", 3 * kLimit).c_str(), 0);
    text->m_wChunkFlags = CText::CHUNK_WHOLE;
    text->m_dwLeadingSilence = 300;
    text->m_dwTrailingSilence = 400;
    auto completion = std::make_shared<CZelCompletion>();
    text->m_lpSignal = completion;
    CTextPieces pieces;
    Processed result = RunPrepro(pieces, text.get());
    ASSERT_EQ(result.chunks.size(), 4u);
    for (size_t i = 0; i < result.chunks.size(); ++i) {
        SCOPED_TRACE(i);
        const CText& piece = *result.chunks[i];
        // Only the first piece carries CHUNK_FIRST and only the last carries CHUNK_LAST; the
        // pieces in between carry neither flag.
        EXPECT_EQ(piece.m_wChunkFlags, (i == 0 ? CText::CHUNK_FIRST : 0) | (i == 3 ? CText::CHUNK_LAST : 0));
        EXPECT_EQ(piece.m_dwLeadingSilence, 300u);
        EXPECT_EQ(piece.m_dwTrailingSilence, 400u);
        // Only the last piece holds the completion, so the request ends when the final piece does.
        EXPECT_EQ(piece.m_lpSignal, i == 3 ? completion : nullptr);
    }
    // Destroying the text and the first three pieces leaves the request open. Only destroying the
    // last piece completes it.
    text.reset();
    result.chunks.erase(result.chunks.begin(), result.chunks.begin() + 3);
    EXPECT_FALSE(completion->IsComplete());
    result.chunks.clear();
    EXPECT_TRUE(completion->IsComplete());
}

namespace {

using zeltest::EngineFixture;
using zeltest::UserMessages;
using zeltest::UserMsg;

// The engine fixture supplies Open, which gives a ready engine, and m_dir, which holds the output
// file.
class TextPieces : public EngineFixture {};

}  // namespace

// Through the engine: sentences within the limit stay whole, a longer one
// is spoken as pieces, and the messages count from the text's start.
TEST_F(TextPieces, LongSentencesAreSpokenInPieces)
{
    auto engine = Open();
    ASSERT_TRUE(engine);
    UserMessages messages;
    // CEngineProbe sets the engine's callback fields directly. The engine then calls
    // UserMessages::Callback with &messages as its instance, and only for sentence, text-begin and
    // text-end messages.
    CEngineProbe::m_lpCallback(*engine) = reinterpret_cast<void*>(&UserMessages::Callback);
    CEngineProbe::m_dwCallbackType(*engine) = ZELTTS_CB_FUNCTION;
    CEngineProbe::m_dwCbInstance(*engine) = reinterpret_cast<unsigned long>(&messages);
    CEngineProbe::m_dwMsgMask(*engine) = ZELTTS_MSGMASK_SENTENCE | ZELTTS_MSGMASK_TEXTBEGIN | ZELTTS_MSGMASK_TEXTEND;
    // Short sentences, then one of 2.5 times the limit.
    std::string stops;
    // Copies of "ab cd. " are added until they pass kLimit+100 bytes. Together they exceed the
    // limit, but each sentence "ab cd." is only 6 bytes.
    while (stops.size() < kLimit + 100)
        stops += "ab cd. ";
    // The long sentence is 2.5 limits of words, closed by "x.", so it must be spoken as three
    // pieces (checked at the end of this test).
    const std::string text = stops + Repeat("abc ", kLimit * 5 / 2) + "x.";
    ASSERT_EQ(engine->Write(text.c_str(), m_dir.File("out.raw").c_str(), ZELTTS_FMT_RAW), E_ZELTTS_NOERROR);
    // Waits for the end message so that the messages taken below are complete.
    ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_END));
    std::vector<std::pair<uint32_t, uint32_t>> sentences;
    size_t begins = 0, ends = 0;
    for (const UserMsg& m : messages.Take()) {
        begins += m.id == ZELTTSMSG_TEXTBEGIN;
        ends += m.id == ZELTTSMSG_TEXTEND;
        if (m.id == ZELTTSMSG_SENTENCE)
            sentences.emplace_back(m.info.dwOffset, m.info.dwLength);
    }
    EXPECT_EQ(begins, 1u);
    EXPECT_EQ(ends, 1u);
    // Every short sentence whole, where it stands in the text.
    const size_t shortOnes = (stops.size() + 1) / 7;
    // stops.size() is a multiple of 7, so adding 1 does not change the quotient. For example, with
    // 21 bytes, (21+1)/7 = 3 sentences, at offsets 0, 7 and 14, each 6 bytes long.
    ASSERT_GT(sentences.size(), shortOnes + 2);
    for (size_t i = 0; i < shortOnes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sentences[i], std::make_pair(static_cast<uint32_t>(7 * i), 6u));
    }
    // The long one in pieces within the limit, together covering it.
    uint32_t covered = sentences[shortOnes].first;
    for (size_t i = shortOnes; i < sentences.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(sentences[i].second, kLimit);
        EXPECT_GE(sentences[i].first, covered);
        covered = sentences[i].first + sentences[i].second;
    }
    EXPECT_EQ(covered, text.size());
    EXPECT_EQ(sentences.size(), shortOnes + 3);
}
