/*
 * Checks the AlrArEn preprocessor, which cuts a text into chunks where its script changes between
 * Latin and Arabic, and gives each chunk the matching speaker and language. CheckCase runs each
 * case from Cases through CreatePrepro and RunPrepro, once as 8-bit code page bytes and once as
 * 16-bit units. It then compares each chunk's characters, offset, silences, flags, completion,
 * encoding and tag setting with the case's runs. Further tests check the per-character class
 * tables, the fields a chunk takes from its text, the chunks of a file text, and how CreatePrepro
 * reads a preprocessor name.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "text/text.h"
#include "text/text_arabic_latin.h"
#include "engine/support/text_support.h"
#include "text/text_vce.h"

using zeltest::Chars;
using zeltest::MakeText;
using zeltest::Processed;
using zeltest::RunPrepro;
using zeltest::Units;

namespace {

// Script values as the preprocessor reports them; the class tables below use the same values, next
// to the kinds 0, 1 and 2.
constexpr int kLatin = CTextAlrArEn::SCRIPT_LATIN;
constexpr int kArabic = CTextAlrArEn::SCRIPT_ARABIC;
constexpr uint32_t kUnset = CText::kNotSet;

// Silences of the text the tables cut.
constexpr uint32_t kLead = 50;
// A cut inside the text gets other silences: the cases expect 500 after a full stop and 5
// elsewhere.
constexpr uint32_t kTrail = 60;

// One expected chunk: characters [start, end) of the case's text, its script, and the silences the
// cut should give it.
struct Run {
    int start;  // character index in the text
    int end;
    int script;
    uint32_t leading, trailing;
};

// A table row run both 8-bit and wide; Arabic letters are swapped in by Arabic() so one row serves
// both encodings.
struct ScriptCase {
    const char* what;
    std::u16string text;  // 8-bit cases: each unit is one byte
    bool tags;
    int wholeScript;        // the script asked for a text that passes whole
    std::vector<Run> runs;  // empty: the text passes whole
};

// Each chunk's voice request follows its script: speaker and language at weight 1000, with the
// speed left unset.
void ExpectScript(const CText& t, int script)
{
    if (script == kLatin) {
        EXPECT_STREQ(t.m_info.szSpeaker, "lomen");
        EXPECT_STREQ(t.m_info.szLanguage, "USEnglish");
    } else {
        EXPECT_STREQ(t.m_info.szSpeaker, "tivra");
        EXPECT_STREQ(t.m_info.szLanguage, "Arabic");
    }
    EXPECT_EQ(t.m_rank.nSpeakerWeight, 1000u);
    EXPECT_EQ(t.m_rank.nLanguageWeight, 1000u);
    EXPECT_EQ(t.m_dwSpeed, kUnset);
}

// Cuts the case's text, 8-bit or wide, lying at byte offset base in its
// whole text, and checks the pieces.
void CheckCase(const ScriptCase& c, bool wide, uint32_t base)
{
    // Names the case and its encoding in every failure, since each row runs twice.
    SCOPED_TRACE(testing::Message() << c.what << (wide ? " (wide)" : " (8-bit)"));
    std::string narrow;
    for (char16_t u : c.text)
        narrow += static_cast<char>(u);
    // With tags off a backslash does not start a tag, which moves the cut in the tag cases.
    const unsigned long tags = c.tags ? ZELTTS_TXT_TAGS : 0ul;
    // A 16-bit text is taken only where the locale converts it whole.
    zeltest::ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok()) << "no C.UTF-8 locale";
    // The 8-bit form drops each unit's high byte, so 8-bit cases hold only values below 256.
    auto text = wide ? MakeText(c.text.c_str(), ZELTTS_TXT_UNICODE | tags) : MakeText(narrow.c_str(), tags);
    text->m_dwOffset = base;
    // Marked as a whole text so the first chunk gets CHUNK_FIRST and the last CHUNK_LAST.
    text->m_wChunkFlags = CText::CHUNK_WHOLE;
    text->m_dwLeadingSilence = kLead;
    text->m_dwTrailingSilence = kTrail;
    auto completion = std::make_shared<CZelCompletion>();
    text->m_lpSignal = completion;

    std::unique_ptr<CTextPrepro> prepro(CreatePrepro("AlrArEn"));
    Processed result = RunPrepro(*prepro, text.get());
    // A text in one script is not cut: the text itself stays, keeps its completion and is given
    // the case's wholeScript.
    if (c.runs.empty()) {
        ASSERT_TRUE(result.whole);
        ExpectScript(*text, c.wholeScript);
        EXPECT_EQ(text->m_lpSignal, completion);
        return;
    }
    ASSERT_EQ(result.chunks.size(), c.runs.size());
    const uint32_t width = wide ? 2 : 1;
    for (size_t i = 0; i < c.runs.size(); ++i) {
        SCOPED_TRACE(i);
        const Run& run = c.runs[i];
        const CText& chunk = *result.chunks[i];
        if (wide)
            EXPECT_EQ(Units(chunk), c.text.substr(run.start, run.end - run.start));
        else
            EXPECT_EQ(Chars(chunk), narrow.substr(run.start, run.end - run.start));
        // Offsets are in bytes from the start of the whole text; e.g. the wide case 3 at base 10
        // puts its Latin chunk at 10 + 2 * 4 = 18.
        EXPECT_EQ(chunk.m_dwOffset, base + width * run.start);
        ExpectScript(chunk, run.script);
        EXPECT_EQ(chunk.m_dwLeadingSilence, run.leading);
        EXPECT_EQ(chunk.m_dwTrailingSilence, run.trailing);
        bool first = i == 0;
        bool last = i + 1 == c.runs.size();
        EXPECT_EQ(chunk.m_wChunkFlags, (first ? CText::CHUNK_FIRST : 0) | (last ? CText::CHUNK_LAST : 0));
        // Only the last chunk carries the caller's completion, and the text gives it up, so the
        // request ends once, with the text's last chunk.
        EXPECT_EQ(chunk.m_lpSignal, last ? completion : nullptr);
        EXPECT_EQ(chunk.m_dwEncoding, wide ? 2u : 1u);
        // Each chunk keeps the text's tag setting, as the inverted flag m_bTagsOff.
        EXPECT_EQ(chunk.m_bTagsOff, c.tags ? 0u : 1u);
    }
    EXPECT_EQ(text->m_lpSignal, nullptr);
}

// Arabic letters: code page 1256 bytes, and the matching units.
const char16_t kAlef8 = 0xC7, kLam8 = 0xE1, kSeen8 = 0xD3;
// The same three letters as 16-bit units in the Arabic block, which the wide class table maps to
// the Arabic script.
const char16_t kAlefW = 0x627, kLamW = 0x644, kSeenW = 0x633;

// Builds a case text in either encoding from one ASCII pattern, leaving every other character as
// it is.
std::u16string Arabic(bool wide, const std::u16string& pattern)
{
    // 'a', 'l', 's' in the pattern stand for the three letters.
    std::u16string out;
    for (char16_t c : pattern) {
        if (c == u'a')
            out += wide ? kAlefW : kAlef8;
        else if (c == u'l')
            out += wide ? kLamW : kLam8;
        else if (c == u's')
            out += wide ? kSeenW : kSeen8;
        else
            out += c;
    }
    return out;
}

// Index 2 ("digits first") and 3 are reused at a nonzero base by the tests below. Digits and
// punctuation take the script of the run they lean to: "123 " joins the Arabic run, and in "al 12
// s" the digits do not split the Arabic.
std::vector<ScriptCase> Cases(bool wide)
{
    // Upper-case ASCII stays Latin; a, l, s become Arabic letters.
    return {
        {"Latin only, starting with a letter", u"Hello World", true, kLatin, {}},
        {"Arabic only", Arabic(wide, u"als a"), true, kArabic, {}},
        {"digits first", u"123 Hello", true, 0,
         {{0, 4, kArabic, kLead, 500}, {4, 9, kLatin, 5, kTrail}}},
        {"Arabic, full stop, space, Latin", Arabic(wide, u"al. HI"), true, 0,
         {{0, 4, kArabic, kLead, 500}, {4, 6, kLatin, 5, kTrail}}},
        {"a tag before the Latin run goes with it", Arabic(wide, u"al \\VCE=X\\HI"), true, 0,
         {{0, 3, kArabic, kLead, 5}, {3, 12, kLatin, 5, kTrail}}},
        {"with tags off a backslash is nothing", Arabic(wide, u"al \\VCE=X\\HI"), false, 0,
         {{0, 4, kArabic, kLead, 5}, {4, 12, kLatin, 5, kTrail}}},
        {"Latin, Arabic, Latin", Arabic(wide, u"HI als THERE"), true, 0,
         {{0, 3, kLatin, kLead, 5}, {3, 7, kArabic, 5, 5}, {7, 12, kLatin, 5, kTrail}}},
        {"Arabic between digits stays one run", Arabic(wide, u"al 12 s"), true, kArabic, {}},
    };
}

}  // namespace

TEST(CTextAlrArEn, ScriptDetection8Bit)
{
    // Case 2 at base 7: its Latin chunk starts at character 4, so its offset must be 7 + 1 * 4 =
    // 11.
    for (const ScriptCase& c : Cases(false))
        CheckCase(c, false, 0);
    // A chunk lying inside its whole text keeps counting from the text's start.
    CheckCase(Cases(false)[2], false, 7);
}

TEST(CTextAlrArEn, ScriptDetectionWide)
{
    for (const ScriptCase& c : Cases(true))
        CheckCase(c, true, 0);
    // The accented case shows that a unit in 224-255 counts as Latin in the wide table.
    CheckCase(Cases(true)[3], true, 10);
    // Latin letters of the 224-255 range.
    CheckCase({"accented Latin", u"\u00e9t\u00e9 \u0627", true, 0,
               {{0, 4, kLatin, kLead, 5}, {4, 5, kArabic, 5, kTrail}}},
              true, 0);
}

// The two DetectCurrent overloads use different tables: 200 is Arabic as a code page byte but kind
// 0 as a unit. Units 0x600 to 0x6FF are Arabic, and units past them are kind 0.
TEST(CTextAlrArEn, ClassTables)
{
    struct Narrow {
        unsigned char c;
        int kind;
    } narrow[] = {
        {0, 1}, {32, 1}, {33, 0}, {'0', 0}, {64, 0}, {'A', kLatin}, {'Z', kLatin}, {91, 0}, {92, 2},
        {'a', kLatin}, {'z', kLatin}, {123, 0}, {126, 0}, {127, kArabic}, {200, kArabic}, {224, kLatin},
        {225, kArabic}, {226, kLatin}, {230, kArabic}, {231, kLatin}, {235, kLatin}, {236, kArabic},
        {238, kLatin}, {239, kLatin}, {244, kLatin}, {249, kLatin}, {251, kLatin}, {252, kLatin},
        {253, kArabic}, {255, kArabic},
    };
    for (const Narrow& n : narrow)
        EXPECT_EQ(CTextAlrArEn::DetectCurrent(n.c), n.kind) << int(n.c);
    struct Wide {
        unsigned short u;
        int kind;
    } wide[] = {
        {0, 1}, {32, 1}, {92, 2}, {'A', kLatin}, {'z', kLatin}, {200, 0}, {223, 0}, {224, kLatin},
        {255, kLatin}, {256, 0}, {0x5FF, 0}, {0x600, kArabic}, {0x6FF, kArabic}, {0x700, 0}, {0x4E2D, 0},
    };
    for (const Wide& w : wide)
        EXPECT_EQ(CTextAlrArEn::DetectCurrent(w.u), w.kind) << w.u;
}

// The text is not marked CHUNK_WHOLE, so it stands for a middle chunk and none of its pieces gets
// CHUNK_FIRST or CHUNK_LAST.
TEST(CTextAlrArEn, ChunksTakeWhatTheyLackFromTheText)
{
    std::unique_ptr<CTextPrepro> prepro(CreatePrepro("AlrArEn"));
    // A middle chunk of a tagged text that asks for a voice by name.
    const char text8[] = {'H', 'i', ' ', char(0xC7), char(0xE1), 0};
    auto text = MakeText(text8, ZELTTS_TXT_TAGS);
    text->m_dwReadingMode = 2;
    strcpy(text->m_info.szName, "anna");
    text->m_rank.nNameWeight = 10000;
    // "Hi " is Latin and the two following bytes are Arabic, so the cut gives two chunks, each
    // copying the name, its weight and the reading mode.
    Processed result = RunPrepro(*prepro, text.get());
    ASSERT_EQ(result.chunks.size(), 2u);
    for (const auto& chunk : result.chunks) {
        EXPECT_STREQ(chunk->m_info.szName, "anna");
        EXPECT_EQ(chunk->m_rank.nNameWeight, 10000u);
        EXPECT_EQ(chunk->m_dwReadingMode, 2u);
        // Neither first nor last of the whole text: no flags.
        EXPECT_EQ(chunk->m_wChunkFlags, 0);
        // Silences not set by the cut come from the text: the module's.
    }
    // Only the silences at the cut are set; the outer ones stay as the text had them, here
    // kNotSet.
    EXPECT_EQ(result.chunks[0]->m_dwLeadingSilence, kUnset);
    EXPECT_EQ(result.chunks[1]->m_dwTrailingSilence, kUnset);
}

TEST(CTextAlrArEn, ChunksOfAFileTextAreNoPaths)
{
    zeltest::TempDir dir;
    const std::string bytes = "Hello \xC7\xE1";
    std::string path = dir.Write("mixed.txt", bytes);
    auto text = MakeText(path.c_str(), ZELTTS_TXT_FILE | ZELTTS_TXT_TAGS);
    text->m_wChunkFlags = CText::CHUNK_WHOLE;
    std::unique_ptr<CTextPrepro> prepro(CreatePrepro("AlrArEn"));
    Processed result = RunPrepro(*prepro, text.get());
    ASSERT_EQ(result.chunks.size(), 2u);
    EXPECT_EQ(Chars(*result.chunks[0]), "Hello ");
    EXPECT_EQ(Chars(*result.chunks[1]), "\xC7\xE1");
    // The file is read into the chunks, so a chunk's data is its text, and the file flag must not
    // make it read as a path.
    EXPECT_EQ(result.chunks[1]->m_dwModuleFlags & ZELTTS_TXT_FILE, 0u);
}

// Names match in any case and with spaces around them. "(arabic,latin)" names both voices and a
// single name sets only the Latin voice. AlrArFr gives French with Pardo, yet both report the name
// AlrArEn. "Vce" yields a CTextVce with an empty name.
TEST(CTextAlrArEn, CreatePreproTable)
{
    struct Case {
        const char* description;
        bool vce;
        const char* arabic;  // null: no preprocessor
        const char* latin;
        const char* language;
    } cases[] = {
        {"AlrArEn", false, "tivra", "lomen", "USEnglish"},
        {"alrarfr", false, "tivra", "Pardo", "French"},
        {"  AlrArEn(nour,john)  ", false, "nour", "john", "USEnglish"},
        {"ALRARFR( (nour,marie) )", false, "nour", "marie", "French"},
        {"AlrArEn(john)", false, "", "john", "USEnglish"},
        {"Vce", true, "", "", ""},
        {" vce ", true, "", "", ""},
        {"AlrArEn (nour,john)", false, nullptr, nullptr, nullptr},  // the name is not trimmed again
        {"Other", false, nullptr, nullptr, nullptr},
        {"", false, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::unique_ptr<CTextPrepro> prepro(CreatePrepro(c.description));
        if (c.vce) {
            EXPECT_NE(dynamic_cast<CTextVce*>(prepro.get()), nullptr);
            EXPECT_STREQ(prepro->GetName(), "");
            continue;
        }
        if (!c.arabic) {
            EXPECT_EQ(prepro, nullptr);
            continue;
        }
        // Each row that is neither Vce nor refused must yield a CTextAlrArEn.
        auto* alr = dynamic_cast<CTextAlrArEn*>(prepro.get());
        ASSERT_NE(alr, nullptr);
        EXPECT_STREQ(alr->GetName(), "AlrArEn");
        EXPECT_STREQ(alr->GetArabicVoice(), c.arabic);
        EXPECT_STREQ(alr->GetLatinVoice(), c.latin);
        EXPECT_STREQ(alr->GetLatinLanguage(), c.language);
    }
}
