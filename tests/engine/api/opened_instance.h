// Instances opened through a private copy of the library, on voices of the
// stand-in language module and the stand-in synthesizer, for the tests of
// the instance functions end to end: the test adds voices (and anything
// else to the configuration), starts the library and opens handles, which
// are closed and the library shut down at the end.
#ifndef ZEL_TEST_OPENED_INSTANCE_H
#define ZEL_TEST_OPENED_INSTANCE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "engine/support/library_fixture.h"

namespace zeltest {

class OpenedInstance : public ::testing::Test {
protected:
    using Values = ConfigFixture::Values;

    // Voice ini values of a voice that is not a unit-selection voice.
    static Values PlainIni() { return {{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}}; }

    // The language "Fake" on the full stand-in module, with the language
    // ini file's tables (text of [PHONEME], [MOUTH], [VISEME] sections).
    explicit OpenedInstance(const std::string& tables = "")
    {
        m_config.AddLanguage("Fake", ConfigFixture::LanguageIni("Fake", 9, 1, 1252, tables), ZELFAKE_NLP);
        m_config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        m_config.AddSynthesizer("NoSpeed", ZELFAKE_SYNTH_NOSPEED);
        m_synth.reset();
        m_nlp.reset();
    }

    void AddVoice(const std::string& name, const Values& keyValues = {}, const Values& ini = PlainIni(),
                  const std::string& nlp = "Fake", const std::string& synth = "Fake")
    {
        m_config.AddVoice(name, {nlp, synth, keyValues, ConfigFixture::VoiceIni(ini)});
    }

    // Writes the configuration, loads the library copy over it and starts it.
    const ZelTtsApi& Start()
    {
        m_config.Write();
        m_lib.reset(new LibraryFixture(m_dir, m_config.RootKey()));
        EXPECT_EQ(m_lib->Api().ZelTTS_Init(), 1);
        return m_lib->Api();
    }

    const ZelTtsApi& Tts() const { return m_lib->Api(); }

    // A new handle opened on the voice; null (a failure recorded) when it
    // does not open.
    CEngineContainer* Open(const char* voice, unsigned long flags = 0)
    {
        CEngineContainer* handle = Tts().ZelTTS_Create();
        if (!handle) {
            ADD_FAILURE() << "ZelTTS_Create";
            return nullptr;
        }
        m_handles.push_back(handle);
        int rc = Tts().ZelTTS_Open(handle, voice, flags);
        if (rc != 0) {
            ADD_FAILURE() << "ZelTTS_Open " << voice << ": " << rc;
            return nullptr;
        }
        return handle;
    }

    void TearDown() override
    {
        if (!m_lib)
            return;
        for (CEngineContainer* handle : m_handles)
            EXPECT_EQ(Tts().ZelTTS_Close(handle), 0);
        Tts().ZelTTS_Uninit();
    }

    TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
    std::vector<CEngineContainer*> m_handles;
    zelfake::SynthControl m_synth{ZELFAKE_SYNTH};
    zelfake::NlpControl m_nlp{ZELFAKE_NLP};
};

} // namespace zeltest

#endif
