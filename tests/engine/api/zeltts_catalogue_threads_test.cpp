// Voice records shared by threads, end to end through a private copy of
// the library: voice information asked from several threads while other
// threads open, switch and close voices. Aliases and a voice whose ini file
// is missing are read again at each use, so they are where records would
// change under a reader. Meant for the sanitizer builds as much as for the
// plain ones.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/config_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "engine/support/library_fixture.h"
#include "support/wait_until.h"

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::ZelTtsApi;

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

// What the threads found wrong, the first few with their place.
class Failures {
public:
    void Add(const std::string& what)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_count++ < 10)
            m_first += what + "\n";
    }
    int Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count;
    }
    std::string First()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_first;
    }

private:
    std::mutex m_lock;
    int m_count = 0;
    std::string m_first;
};

TEST_F(CatalogueThreads, VoiceInformationWhileInstancesOpenAndSwitchVoices)
{
    const ZelTtsApi& tts = m_lib->Api();
    ASSERT_EQ(tts.ZelTTS_Init(), 1);
    Failures failures;
    // Every thread starts its rounds once all are ready, so that they
    // overlap however slowly each one started.
    const int kThreads = 6;
    std::atomic<int> ready{0};
    auto startTogether = [&ready] {
        ++ready;
        zeltest::WaitUntil([&ready] { return ready.load() == kThreads; });
    };

    auto askInformation = [&] {
        startTogether();
        for (int round = 0; round < 1000; ++round) {
            for (const Expected& e : kVoices) {
                ZELTTSINFO info;
                std::memset(&info, 0x55, sizeof info);
                const int rc = tts.ZelTTS_GetVoiceInfo(e.voice, &info);
                if (rc != 0 || strcmp(info.szName, e.voice) != 0 || strcmp(info.szSpeaker, e.speaker) != 0)
                    failures.Add(std::string("ZelTTS_GetVoiceInfo ") + e.voice + ": " + std::to_string(rc));
                char value[64];
                unsigned long size = sizeof value;
                const int read = tts.PrivZelTTS_ReadData(e.voice, "Speaker", value, &size);
                if (read != 0 || strcmp(value, e.speaker) != 0)
                    failures.Add(std::string("PrivZelTTS_ReadData ") + e.voice + ": " + std::to_string(read));
            }
        }
    };
    auto openAndClose = [&](const char* voice) {
        startTogether();
        for (int round = 0; round < 200; ++round) {
            CEngineContainer* handle = tts.ZelTTS_Create();
            const int rc = handle ? tts.ZelTTS_Open(handle, voice, 0) : 0;
            if (!handle || rc != 0)
                failures.Add(std::string("ZelTTS_Open ") + voice + ": " + std::to_string(rc));
            if (handle && tts.ZelTTS_Close(handle) != 0)
                failures.Add(std::string("ZelTTS_Close ") + voice);
        }
    };
    // Voice tags make the reading thread look voices up and load them,
    // without the library's lock.
    auto switchVoices = [&] {
        startTogether();
        std::vector<short> buffer(4096);
        for (int round = 0; round < 100; ++round) {
            CEngineContainer* handle = tts.ZelTTS_Create();
            if (!handle || tts.ZelTTS_Open(handle, "Anna", 0) != 0) {
                failures.Add("ZelTTS_Open Anna for switching");
                if (handle)
                    tts.ZelTTS_Close(handle);
                return;
            }
            const char* text = "a \\vce=speaker=Alias\\b \\vce=speaker=Ghost\\c \\vce=voice=AliasOfAlias\\d";
            if (tts.ZelTTS_InsertText(handle, text, 0) != 0)
                failures.Add("ZelTTS_InsertText");
            unsigned long got = 0;
            int rc = 0;
            while ((rc = tts.ZelTTS_ReadBuffer(handle, buffer.data(), 4096, &got)) == 0) {
            }
            if (rc != W_ZELTTS_NOMOREDATA)
                failures.Add("ZelTTS_ReadBuffer: " + std::to_string(rc));
            if (tts.ZelTTS_Close(handle) != 0)
                failures.Add("ZelTTS_Close after switching");
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(askInformation);
    threads.emplace_back(askInformation);
    threads.emplace_back(openAndClose, "AnAlias");
    threads.emplace_back(openAndClose, "Ghost");
    threads.emplace_back(switchVoices);
    threads.emplace_back(switchVoices);
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(failures.Count(), 0) << failures.First();
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(tts.ZelTTS_Uninit(), 1);
}

} // namespace
