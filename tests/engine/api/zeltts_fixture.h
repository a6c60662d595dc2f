// End-to-end tests through a private copy of the library: voices on the
// stand-in language module with the stand-in synthesizer or the real
// unit-selection plug-in, one opened handle.
#ifndef ZEL_TEST_ZELTTS_FIXTURE_H
#define ZEL_TEST_ZELTTS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/support/config_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "engine/support/library_fixture.h"

namespace zeltest {

class ZelTtsFixture : public ::testing::Test {
protected:
    ZelTtsFixture()
    {
        m_config.AddLanguage("Fake", ConfigFixture::LanguageIni("Fake", 9, 1, 1252), ZELFAKE_NLP);
        m_config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        m_config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
        m_synth.reset();
        m_nlp.reset();
    }

    void AddVoice(const std::string& name, const std::string& synth = "Fake", const ConfigFixture::Values& values = {})
    {
        m_config.AddVoice(name, {"Fake", synth, values,
                                 ConfigFixture::VoiceIni({{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}})});
    }

    // Loads the library copy over the written configuration, starts it
    // and opens a handle on voice.
    const ZelTtsApi& Start(const std::string& voice = "Anna")
    {
        m_config.Write();
        m_lib.reset(new LibraryFixture(m_dir, m_config.RootKey()));
        const ZelTtsApi& tts = m_lib->Api();
        EXPECT_EQ(tts.ZelTTS_Init(), 1);
        m_handle = tts.ZelTTS_Create();
        EXPECT_NE(m_handle, nullptr);
        EXPECT_EQ(tts.ZelTTS_Open(m_handle, voice.c_str(), 0), 0);
        return tts;
    }

    // The sound card plays into the test's own ALSA null device.
    void UseNullSoundCard() { zeltest::UseNullSoundCard(m_dir); }

    void TearDown() override
    {
        if (m_lib) {
            if (m_handle)
                m_lib->Api().ZelTTS_Close(m_handle);
            m_lib->Api().ZelTTS_Uninit();
        }
    }

    TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
    CEngineContainer* m_handle = nullptr;
    zelfake::SynthControl m_synth{ZELFAKE_SYNTH};
    zelfake::NlpControl m_nlp{ZELFAKE_NLP};
};

} // namespace zeltest

#endif
