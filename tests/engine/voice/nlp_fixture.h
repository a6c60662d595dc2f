// A voice bound to a stand-in language module, for the tests of the
// language and dictionary bindings: a configuration document in the test's
// directory with the language "Fake" (its module path as default value) and
// the voice "Anna", the records naming their keys, and the module's control
// functions (script, journal, live objects).
#ifndef ZEL_TEST_NLP_FIXTURE_H
#define ZEL_TEST_NLP_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/support/config_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "voice/nlp.h"
#include "catalogue/nlp_info.h"
#include "catalogue/speech_font_info.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace zeltest {

class NlpFixture : public ::testing::Test {
protected:
    // Writes the document with the module at modulePath and names the
    // records' keys; the voice's user key is "Users\Anna".
    void Configure(const char* modulePath = ZELFAKE_NLP)
    {
        m_config.AddLanguage("Fake", "", modulePath);
        m_config.AddVoice("Anna", {"Fake", "Unit", {}, ""});
        m_config.Write();
        NameVoice(m_voice, "Anna");
        m_language.SetName(Key("Languages\\Fake"));
        m_voice.m_lpNlpInfo = &m_language;
    }

    CZelString Key(const std::string& path) const { return CZelString((m_config.RootKey() + path).c_str()); }

    void NameVoice(CSpeechFontInfo& voice, const std::string& name)
    {
        voice.m_keyGlobal.SetName(Key("SpeechFonts\\" + name));
        voice.m_keyUser.SetName(Key("Users\\" + name));
    }

    // A binding loaded for the voice (asserting success).
    std::unique_ptr<CNlp> LoadNlp()
    {
        std::unique_ptr<CNlp> nlp(new CNlp());
        bool loaded = nlp->Load(&m_voice);
        EXPECT_TRUE(loaded) << "Load: " << nlp->GetLastError();
        return loaded ? std::move(nlp) : nullptr;
    }

    // An 8-bit chunk ready for the module, as the text queue hands it over.
    static std::unique_ptr<CText> MakeChunk(const char* text, uint16_t chunkFlags = CText::CHUNK_WHOLE,
                                            uint32_t offset = 0, unsigned long flags = ZELTTS_TXT_TAGS)
    {
        std::unique_ptr<CText> chunk(new CText(-1));
        EXPECT_TRUE(chunk->CreateText(text, flags));
        EXPECT_TRUE(chunk->FinalConvert());
        chunk->m_wChunkFlags = chunkFlags;
        chunk->m_dwOffset = offset;
        chunk->m_dwState = CText::STATE_INSERTED;
        return chunk;
    }

    bool JournalHas(const std::string& line) const
    {
        return m_control->journal().find(line) != std::string::npos;
    }
    size_t JournalCount(const std::string& text) const
    {
        std::string journal = m_control->journal();
        size_t n = 0;
        for (size_t at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1))
            ++n;
        return n;
    }

    // The control of another variant's library (each has its own state).
    void UseVariant(const char* modulePath) { m_control.reset(new zelfake::NlpControl(modulePath)); }

    void SetUp() override { m_control->reset(); }

    TempDir m_dir;
    ConfigFixture m_config{m_dir};
    CNlpInfo m_language{"Fake"};
    CSpeechFontInfo m_voice{"Anna"};
    std::unique_ptr<zelfake::NlpControl> m_control{new zelfake::NlpControl(ZELFAKE_NLP)};
};

} // namespace zeltest

#endif
