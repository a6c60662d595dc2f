// Voice records shared by threads, end to end through a private copy of
// the library: voice information asked from several threads while other
// threads open, switch and close voices. Aliases and a voice whose ini file
// is missing are read again at each use, so they are where records would
// change under a reader. Meant for the sanitizer builds as much as for the
// plain ones.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "library_fixture.h"

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::ZelTtsApi;

// How long the threads keep at it; no result depends on it.
const auto kStressTime = std::chrono::seconds(3);

class CatalogueThreads : public ::testing::Test {
protected:
    CatalogueThreads()
    {
        m_config.AddLanguage("Fake", ConfigFixture::LanguageIni("Fake", 9, 1, 1252), ZELFAKE_NLP);
        m_config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        m_config.AddVoice("Anna", {"Fake", "Fake", {{"Speaker", "Anna"}},
                                   ConfigFixture::VoiceIni({{"Language", "Fakish"}, {"SAMPLING_RATE", "16"}})});
        m_config.AddAlias("AnAlias", "[Anna]", {{"Speaker", "Alias"}});
        m_config.AddAlias("AliasOfAlias", "AnAlias");
        // Listed from its key's values; its ini file is looked for again at
        // each use.
        m_config.AddVoice("Ghost", {"Fake", "Fake", {{"Speaker", "Ghost"}, {"Info", m_dir.File("missing.ini")}}, ""});
        m_config.Write();
        m_lib.reset(new LibraryFixture(m_dir, m_config.RootKey()));
        m_synth.reset();
        m_nlp.reset();
    }

    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
    zelfake::SynthControl m_synth{ZELFAKE_SYNTH};
    zelfake::NlpControl m_nlp{ZELFAKE_NLP};
};

struct Expected {
    const char* voice;
    const char* speaker;
};

const Expected kVoices[] = {
    {"AnAlias", "Alias"},
    {"AliasOfAlias", "Alias"},
    {"Ghost", "Ghost"},
    {"Anna", "Anna"},
};

TEST_F(CatalogueThreads, VoiceInformationWhileInstancesOpenAndSwitchVoices)
{
    const ZelTtsApi& tts = m_lib->Api();
    ASSERT_EQ(tts.ZelTTS_Init(), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> rounds{0};

    auto askInformation = [&] {
        while (!stop.load()) {
            for (const Expected& e : kVoices) {
                ZELTTSINFO info;
                std::memset(&info, 0x55, sizeof info);
                if (tts.ZelTTS_GetVoiceInfo(e.voice, &info) != 0 || strcmp(info.szName, e.voice) != 0 ||
                    strcmp(info.szSpeaker, e.speaker) != 0)
                    ++failures;
                char value[64];
                unsigned long size = sizeof value;
                if (tts.PrivZelTTS_ReadData(e.voice, "Speaker", value, &size) != 0 || strcmp(value, e.speaker) != 0)
                    ++failures;
            }
            ++rounds;
        }
    };
    auto openAndClose = [&](const char* voice) {
        while (!stop.load()) {
            CEngineContainer* handle = tts.ZelTTS_Create();
            if (!handle || tts.ZelTTS_Open(handle, voice, 0) != 0)
                ++failures;
            if (handle && tts.ZelTTS_Close(handle) != 0)
                ++failures;
        }
    };
    // Voice tags make the reading thread look voices up and load them,
    // without the library's lock.
    auto switchVoices = [&] {
        std::vector<short> buffer(4096);
        while (!stop.load()) {
            CEngineContainer* handle = tts.ZelTTS_Create();
            if (!handle || tts.ZelTTS_Open(handle, "Anna", 0) != 0) {
                ++failures;
                break;
            }
            const char* text = "a \\vce=speaker=Alias\\b \\vce=speaker=Ghost\\c \\vce=voice=AliasOfAlias\\d";
            if (tts.ZelTTS_InsertText(handle, text, 0) != 0)
                ++failures;
            unsigned long got = 0;
            int rc = 0;
            while ((rc = tts.ZelTTS_ReadBuffer(handle, buffer.data(), 4096, &got)) == 0) {
            }
            if (rc != W_ZELTTS_NOMOREDATA)
                ++failures;
            if (tts.ZelTTS_Close(handle) != 0)
                ++failures;
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(askInformation);
    threads.emplace_back(askInformation);
    threads.emplace_back(openAndClose, "AnAlias");
    threads.emplace_back(openAndClose, "Ghost");
    threads.emplace_back(switchVoices);
    threads.emplace_back(switchVoices);
    std::this_thread::sleep_for(kStressTime);
    stop = true;
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(rounds.load(), 0);
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(tts.ZelTTS_Uninit(), 1);
}

} // namespace
