// A sentence's copy keeps the parts of its phonemes (names, pitch points,
// tags, information records and their strings) in a block per kind: the
// copy is the same as a part-by-part copy, names can become pauses in
// place, and a chunk's text is held once, by the language module, once it
// has it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/text/module_sentence.h"
#include "text/sentence.h"
#include "text/text.h"

namespace {

using zeltest::ModulePhoneme;
using zeltest::ModuleSentence;

ModulePhoneme Pho(const char* name, std::vector<const char*> tags = {}, bool withInfo = false, const char* infoText = nullptr)
{
    ModulePhoneme p;
    p.name = name;
    p.tags = std::move(tags);
    p.withInfo = withInfo;
    p.infoText = infoText;
    return p;
}

// The parts of a copied record as values.
std::string Parts(const tagTTSPhoneme& p)
{
    std::string parts = std::string("name=") + (p.lpName ? p.lpName : "(null)");
    parts += " pitch=" + std::to_string(p.dwPitchCount);
    for (uint32_t i = 0; p.lpPitch && i < p.dwPitchCount; ++i)
        parts += ":" + std::to_string(p.lpPitch[i].nPosition) + "/" + std::to_string(p.lpPitch[i].wFrequency);
    parts += " tags=" + std::to_string(p.dwTagCount);
    for (uint32_t i = 0; p.lpTags && i < p.dwTagCount; ++i)
        parts += std::string(":") + p.lpTags[i];
    if (p.lpInfo)
        parts += " info=" + std::to_string(p.lpInfo->wReserved) + "," + std::to_string(p.lpInfo->wWordNature) + "/" + (p.lpInfo->lpText ? p.lpInfo->lpText : "(null)");
    return parts;
}

// Every kind of part, empty and null ones included, in one sentence.
TEST(SentencePool, CopyHoldsEveryPartOfEveryPhoneme)
{
    std::vector<ModulePhoneme> phonemes = {Pho("_"),
                                           Pho(""),
                                           Pho(nullptr),
                                           Pho("ab", {"mrk=3", nullptr, "vol=100"}),
                                           Pho("abcdefghijklmnop", {nullptr, nullptr}),
                                           Pho("e", {}, true, "word"),
                                           Pho("f", {}, true, nullptr),
                                           Pho("_")};
    phonemes[3].pitch = {{0, 100}, {50, 120}, {100, 90}};
    phonemes[5].pitch = {{50, 110}};
    ModuleSentence module(phonemes);
    const std::string before = module.Snapshot();
    tagTTSPhoneme* copy = CSentence::AllocPhoneme(static_cast<long>(phonemes.size()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(CSentence::CopyPhoneme(copy, &module.Phoneme(0), static_cast<long>(phonemes.size())), 1);
    const char* expected[] = {"name=_ pitch=0 tags=0",
                              "name= pitch=0 tags=0",
                              "name= pitch=0 tags=0",
                              "name=ab pitch=3:0/100:50/120:100/90 tags=2:mrk=3:vol=100",
                              "name=abcdefghijklmnop pitch=0 tags=0",
                              "name=e pitch=1:50/110 tags=0 info=7,37/word",
                              "name=f pitch=0 tags=0 info=7,37/(null)",
                              "name=_ pitch=0 tags=0"};
    for (size_t i = 0; i < phonemes.size(); ++i)
        EXPECT_EQ(Parts(copy[i]), expected[i]) << i;
    EXPECT_EQ(copy[4].lpTags, nullptr);
    EXPECT_FALSE(module.ReachedFrom(copy, static_cast<long>(phonemes.size())));
    EXPECT_EQ(module.Snapshot(), before);
    // A second copy into the same array releases the first (the leak
    // checker sees it).
    ASSERT_EQ(CSentence::CopyPhoneme(copy, &module.Phoneme(3), 2), 1);
    EXPECT_EQ(Parts(copy[0]), expected[3]);
    EXPECT_EQ(CSentence::DeletePhoneme(copy, static_cast<long>(phonemes.size())), 1);
}

// "out=" tags turn the neighbouring phoneme into a pause, whatever its
// name's length, the empty name included (the block gives every name room
// for a pause's; the address checker sees a write past it).
TEST(SentencePool, OutputTagsMakePausesInPlace)
{
    ModuleSentence module({Pho(""), Pho("a", {"out=1"}), Pho("x"), Pho("b", {"out=0"}), Pho(""), Pho(nullptr, {"out=1"}),
                           Pho("long name")});
    CSentence sentence(module.Record(), SENTENCE_KEEP_SILENCE, SENTENCE_KEEP_SILENCE);
    ASSERT_EQ(sentence.dwPhonemeCount, 7u);
    const char* names[] = {"_", "a", "x", "b", "_", "", "long name"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(sentence.GetPhoName(i), names[i]) << i;
    EXPECT_STREQ(sentence.GetSentence(), "_ a x b _  long name ");
    CSentence::MakePause(sentence.lpPhonemes, 6);
    EXPECT_STREQ(sentence.GetPhoName(6), "_");
}

// An 8-bit chunk gives the module its own characters, not a copy; once
// inserted, it lets them go (the module copied them).
TEST(SentencePool, EightBitTextIsItsOwnModuleForm)
{
    CText text;
    ASSERT_TRUE(text.CreateText("Hello there.", 0));
    EXPECT_TRUE(text.m_strText.IsEmpty());
    ASSERT_TRUE(text.FinalConvert());
    EXPECT_EQ(text.m_strText.c_str(), text.GetChars());
    EXPECT_STREQ(text.m_strText, "Hello there.");
    text.ReleaseText();
    EXPECT_EQ(text.GetChars(), nullptr);
    EXPECT_EQ(text.GetLength(), 0u);
    EXPECT_STREQ(text.m_strText, "");

    const std::u16string units = u"wide";
    CText wide;
    ASSERT_TRUE(wide.CreateText(units.c_str(), ZELTTS_TXT_UNICODE));
    ASSERT_TRUE(wide.FinalConvert());
    EXPECT_STREQ(wide.m_strText, "wide");
    EXPECT_NE(static_cast<const void*>(wide.m_strText.c_str()), static_cast<const void*>(wide.GetChars()));
    wide.ReleaseText();
    EXPECT_STREQ(wide.m_strText, "");
}

} // namespace
