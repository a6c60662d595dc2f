// Voice choice while preprocessing: every chunk of a text gets a voice,
// switched by its request and kept for the rest of the text.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/config_fixture.h"
#include "catalogue/enumerator.h"
#include "text/text.h"
#include "text/text_list.h"
#include "text/text_prepro.h"

using zeltest::ConfigFixture;

namespace {

class VoiceChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252));
        m_config.AddLanguage("Arabic", ConfigFixture::LanguageIni("Arabic", 1, 1, 1256));
        m_config.AddSynthesizer("Unit", "/lib/unitsynth.so");
        // Main and Twin share a speaker; Lomen and Lomen16 differ in rate
        // only, the later one at another rate.
        AddVoice("Main", "English", "main", "USEnglish", "22");
        AddVoice("Lomen", "English", "lomen", "USEnglish", "22");
        AddVoice("Tivra", "Arabic", "tivra", "Arabic", "22");
        AddVoice("Twin", "English", "main", "USEnglish", "22");
        AddVoice("Lomen16", "English", "lomen", "USEnglish", "16");
        m_config.Write();
        m_config.UseAsRoot();
        m_main = m_catalogue.GetFontInfo("Main");
        ASSERT_NE(m_main, nullptr);
        for (const char* name : {"Vce", "AlrArEn"})
            m_prepros.emplace_back(CreatePrepro(name));
    }

    void AddVoice(const char* name, const char* nlp, const char* speaker, const char* language, const char* rate)
    {
        m_config.AddVoice(name, {nlp, "Unit", {{"Speaker", speaker}},
                                 ConfigFixture::VoiceIni({{"Language", language}, {"SAMPLING_RATE", rate}})});
    }

    // The voices chosen for the chunks of text (8-bit, tags on), with the
    // first preprocessors of the chain.
    std::vector<std::string> Choose(const char* text, size_t preprocessors)
    {
        CZelListPointer chain;
        for (size_t i = 0; i < preprocessors; ++i)
            chain.AddTail(m_prepros[i].get());
        CListText queue;
        CText* t = new CText(-1);
        EXPECT_TRUE(t->CreateText(text, ZELTTS_TXT_TAGS));
        t->m_wChunkFlags = CText::CHUNK_WHOLE;
        queue.AddTail(t);
        EXPECT_TRUE(queue.PreProcessText(&chain, m_main, &m_catalogue));
        std::vector<std::string> voices;
        for (list_item* p = queue.GetHeadPosition(); p; p = p->next) {
            const CText* chunk = static_cast<const CText*>(p->data);
            voices.push_back(chunk->m_lpInfo ? chunk->m_lpInfo->m_strFontName.c_str() : "(none)");
        }
        return voices;
    }

    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    CEnumerator m_catalogue;
    CSpeechFontInfo* m_main = nullptr;
    std::vector<std::unique_ptr<CTextPrepro>> m_prepros;
};

}  // namespace

TEST_F(VoiceChoice, TagsSwitchForTheRestOfTheText)
{
    using V = std::vector<std::string>;
    // The rate of the current voice outweighs the tag: Lomen, not the
    // later Lomen16; a chunk without a tag keeps the voice before it.
    EXPECT_EQ(Choose("one \\vce=speaker=Lomen\\two three", 1), (V{"Main", "Lomen"}));
    EXPECT_EQ(Choose("one \\vce=speaker=lomen\\two \\vce=gender=1\\three", 1), (V{"Main", "Lomen", "Lomen"}));
    // Nothing matches: the current voice stays.
    EXPECT_EQ(Choose("one \\vce=speaker=nobody\\two", 1), (V{"Main", "Main"}));
    // A request that names no voice prefers the current one to an equal,
    // later voice.
    EXPECT_EQ(Choose("\\vce=speaker=main\\one", 1), (V{"Main"}));
    // Named, the later twin is taken.
    EXPECT_EQ(Choose("one \\vce=voice=twin\\two", 1), (V{"Main", "Twin"}));
}

TEST_F(VoiceChoice, ScriptsPickTheirVoices)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Choose("Hello \xC7\xE1\xD3 World", 2), (V{"Lomen", "Tivra", "Lomen"}));
    EXPECT_EQ(Choose("\xC7\xE1 \\vce=voice=Main\\Hello", 2), (V{"Tivra", "Main"}));
}

TEST_F(VoiceChoice, WithoutCatalogueTheVoiceStays)
{
    CListText queue;
    CText* t = new CText(-1);
    ASSERT_TRUE(t->CreateText("a \\vce=speaker=lomen\\b", ZELTTS_TXT_TAGS));
    t->m_wChunkFlags = CText::CHUNK_WHOLE;
    queue.AddTail(t);
    CZelListPointer chain;
    chain.AddTail(m_prepros[0].get());
    ASSERT_TRUE(queue.PreProcessText(&chain, m_main, nullptr));
    for (list_item* p = queue.GetHeadPosition(); p; p = p->next)
        EXPECT_EQ(static_cast<CText*>(p->data)->m_lpInfo, m_main);
}
