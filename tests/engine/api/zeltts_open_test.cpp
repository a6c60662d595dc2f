// ZelTTS_Open and ZelTTS_Close end to end, through a private copy of the
// library: voices on the stand-in language module with the stand-in
// synthesizer and with the real unit-selection plug-in.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/support/config_fixture.h"
#include "engine/support/unit_voice.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "engine/support/library_fixture.h"
#include "unitsynth/ogg_bytes.h"
#include "unitsynth/riff_bytes.h"

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::ZelTtsApi;

class ZelTtsOpen : public ::testing::Test {
protected:
    ZelTtsOpen()
    {
        m_config.AddLanguage("Fake", ConfigFixture::LanguageIni("Fake", 9, 1, 1252), ZELFAKE_NLP);
        m_config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
        // The path does not exist, so any voice on "Missing" fails to load; the failure tests rely
        // on this.
        m_config.AddSynthesizer("Missing", "/nonexistent/synth.so");
        m_config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
        // Both controls are reset before any library is loaded, so the live counts and the journal
        // the tests check start with this test.
        m_synth.reset();
        m_nlp.reset();
    }

    void AddVoice(const std::string& name, const std::string& synth, const ConfigFixture::Values& values = {})
    {
        // The voice ini is the same for every voice; values adds voice keys such as DefDict,
        // Secondary or Database on top of it.
        m_config.AddVoice(name, {"Fake", synth, values, ConfigFixture::VoiceIni({{"SYNTH", "1"}, {"SAMPLING_RATE", "16"}})});
    }

    // Loads the library copy over the written configuration and starts it.
    const ZelTtsApi& Start()
    {
        // The configuration must be on disk before the library copy is loaded over its root key.
        // EXPECT_EQ rather than ASSERT_EQ is used because gtest's fatal assertions only work in
        // functions returning void.
        m_config.Write();
        m_lib.reset(new LibraryFixture(m_dir, m_config.RootKey()));
        EXPECT_EQ(m_lib->Api().ZelTTS_Init(), 1);
        return m_lib->Api();
    }

    void TearDown() override
    {
        // m_lib stays null when a test stops before Start, and then there is no library to
        // uninitialize.
        if (m_lib)
            m_lib->Api().ZelTTS_Uninit();
    }

    // Returns the voice name of the handle's instance, or "error" and the return code when the
    // query fails; "error -10" is how the tests see a handle that holds no instance.
    std::string InstanceVoice(const ZelTtsApi& tts, CEngineContainer* handle)
    {
        ZELTTSINFO info{};
        int rc = tts.ZelTTS_GetInstanceInfo(handle, &info);
        return rc == 0 ? info.szName : "error " + std::to_string(rc);
    }

    // Declaration order matters here: members are built in this order, and m_config is built from
    // m_dir.
    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
    zelfake::SynthControl m_synth{ZELFAKE_SYNTH};
    zelfake::NlpControl m_nlp{ZELFAKE_NLP};
};

TEST_F(ZelTtsOpen, OpenReopenAndCloseWithTheStandIns)
{
    m_dir.Write("anna.dic", "mama\tm a m a\n");
    AddVoice("Anna", "Fake", {{"DefDict", m_dir.File("anna.dic")}});
    AddVoice("Bert", "Fake");
    const ZelTtsApi& tts = Start();
    CEngineContainer* handle = tts.ZelTTS_Create();
    ASSERT_NE(handle, nullptr);

    // The voice is registered as "Anna" and opened as "anna", so the name is matched without its
    // case, while the info reports the registered spelling.
    ASSERT_EQ(tts.ZelTTS_Open(handle, "anna", ZELTTS_OPEN_DEFDICT), 0);
    EXPECT_EQ(InstanceVoice(tts, handle), "Anna");
    EXPECT_EQ(m_synth.live(), 1);
    EXPECT_EQ(m_nlp.live("handle"), 1);
    EXPECT_NE(m_nlp.journal().find("TTSDICT_load h1 " + m_dir.File("anna.dic")), std::string::npos);

    // A new open replaces the instance and its voice.
    ASSERT_EQ(tts.ZelTTS_Open(handle, "Bert", 0), 0);
    EXPECT_EQ(InstanceVoice(tts, handle), "Bert");
    // Both counts stay at one, so the Anna instance was freed when Bert's replaced it.
    EXPECT_EQ(m_synth.live(), 1);
    EXPECT_EQ(m_nlp.live("handle"), 1);

    // Close frees the synthesizer, the language handle and the loaded dictionary, so all three
    // counts fall to zero.
    EXPECT_EQ(tts.ZelTTS_Close(handle), 0);
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(m_nlp.live("handle"), 0);
    EXPECT_EQ(m_nlp.live("dict"), 0);
}

// Opens of one handle on two threads at once take turns: each succeeds,
// the handle ends with the instance of one of them, and every other
// instance is freed.
TEST_F(ZelTtsOpen, OpensOfOneHandleOnTwoThreadsAtOnce)
{
    AddVoice("Anna", "Fake");
    AddVoice("Bert", "Fake");
    const ZelTtsApi& tts = Start();
    CEngineContainer* handle = tts.ZelTTS_Create();
    ASSERT_NE(handle, nullptr);
    // Atomic because both threads may count a failure at the same time.
    std::atomic<int> failures{0};
    auto opener = [&](const char* voice) {
        for (int i = 0; i < 100; ++i) {
            if (tts.ZelTTS_Open(handle, voice, 0) != 0)
                ++failures;
        }
    };
    // Each thread opens its voice 100 times, so the two threads' opens interleave on the one
    // handle.
    std::thread first(opener, "Anna"), second(opener, "Bert");
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string voice = InstanceVoice(tts, handle);
    EXPECT_TRUE(voice == "Anna" || voice == "Bert") << voice;
    // After 200 opens only one synthesizer and one language handle are live, so every replaced
    // instance was freed.
    EXPECT_EQ(m_synth.live(), 1);
    EXPECT_EQ(m_nlp.live("handle"), 1);
    EXPECT_EQ(tts.ZelTTS_Close(handle), 0);
    EXPECT_EQ(m_synth.live(), 0);
}

TEST_F(ZelTtsOpen, SecondaryVoiceThatFailsIsOnlyLogged)
{
    // Anna names Broken as its secondary voice, and Broken sits on the synthesizer path that does
    // not exist.
    AddVoice("Anna", "Fake", {{"Secondary", "Broken"}});
    AddVoice("Broken", "Missing");
    const ZelTtsApi& tts = Start();
    CEngineContainer* handle = tts.ZelTTS_Create();
    ASSERT_EQ(tts.ZelTTS_Open(handle, "Anna", 0), 0);
    EXPECT_EQ(InstanceVoice(tts, handle), "Anna");
    // Only the Fake synthesizer is live: the failed secondary leaves nothing behind, and the
    // primary stays open.
    EXPECT_EQ(m_synth.live(), 1);
    EXPECT_EQ(tts.ZelTTS_Close(handle), 0);
}

TEST_F(ZelTtsOpen, VoiceThatDoesNotLoadLeavesTheHandleUnopened)
{
    AddVoice("Anna", "Fake");
    AddVoice("Broken", "Missing");
    const ZelTtsApi& tts = Start();
    CEngineContainer* handle = tts.ZelTTS_Create();
    ASSERT_EQ(tts.ZelTTS_Open(handle, "Anna", 0), 0);
    // A failed open drops the instance that was there.
    EXPECT_EQ(tts.ZelTTS_Open(handle, "Broken", 0), E_ZELTTS_INVALIDARG);
    // After the failed open the handle holds no instance at all, not the earlier Anna one.
    EXPECT_EQ(InstanceVoice(tts, handle), "error -10");
    EXPECT_EQ(m_synth.live(), 0);
    ASSERT_EQ(m_synth.script("fail TTSSYN_init -8"), 0);
    EXPECT_EQ(tts.ZelTTS_Open(handle, "Anna", 0), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(m_synth.live(), 0);
    EXPECT_EQ(m_nlp.live("handle"), 0);
    // Closing a handle that holds no instance still succeeds.
    EXPECT_EQ(tts.ZelTTS_Close(handle), 0);
}

TEST_F(ZelTtsOpen, UnitSelectionVoice)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Qx", "Unit", voice.KeyValues());
    // The ".missing" suffix points the voice at audio that is not there, so this voice fails to
    // open where Qx succeeds.
    AddVoice("NoAudio", "Unit", voice.KeyValues(".missing"));
    const ZelTtsApi& tts = Start();
    CEngineContainer* first = tts.ZelTTS_Create();
    CEngineContainer* second = tts.ZelTTS_Create();
    ASSERT_EQ(tts.ZelTTS_Open(first, "Qx", 0), 0);
    EXPECT_EQ(tts.ZelTTS_Open(second, "NoAudio", 0), E_ZELTTS_INVALIDARG);
    // Two instances share the voice's database.
    ASSERT_EQ(tts.ZelTTS_Open(second, "Qx", 0), 0);
    EXPECT_EQ(InstanceVoice(tts, first), "Qx");
    EXPECT_EQ(InstanceVoice(tts, second), "Qx");
    EXPECT_EQ(tts.ZelTTS_Close(first), 0);
    EXPECT_EQ(tts.ZelTTS_Close(second), 0);
    // Once both instances are closed, no language handle stays live.
    EXPECT_EQ(m_nlp.live("handle"), 0);
}

// Voice audio of a format the plug-in does not read leaves the handle
// unopened, and the plug-in says why in its report file.
TEST_F(ZelTtsOpen, UnitSelectionVoiceWithAnUnknownAudioFormat)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    // The two format tags are the WAVE extensible and MPEG tags.
    const struct {
        const char* name;
        uint16_t tag;
    } cases[] = {{"Extensible", 0xFFFE}, {"Mpeg", 0x55}};
    for (const auto& c : cases) {
        ConfigFixture::Values values = voice.KeyValues();
        for (auto& value : values) {
            // Only the Database entry is swapped for a RIFF file with one fmt chunk and an empty
            // data chunk, so these voices differ from Qx in their audio alone.
            if (value.first == "Database")
                value.second = m_dir.Write(std::string(c.name) + ".wav",
                                           zeltest::Riff(zeltest::FmtChunk(c.tag, 1, 16000, 2) + zeltest::Chunk("data", "")));
        }
        AddVoice(c.name, "Unit", values);
    }
    // Qx opens on the same handle after the failures, which shows the handle is still usable.
    AddVoice("Qx", "Unit", voice.KeyValues());
    const ZelTtsApi& tts = Start();
    CEngineContainer* handle = tts.ZelTTS_Create();
    for (const auto& c : cases) {
        EXPECT_EQ(tts.ZelTTS_Open(handle, c.name, 0), E_ZELTTS_INVALIDARG) << c.name;
        EXPECT_EQ(InstanceVoice(tts, handle), "error -10") << c.name;
        // The plug-in writes its report to qx.log whichever voice failed. The tag appears there in
        // decimal, for example 0xFFFE as 65534 and 0x55 as 85.
        EXPECT_NE(zeltest::TempDir::Read(m_dir.File("qx.log")).find("UNKNOWN RIFF TYPE " + std::to_string(c.tag)), std::string::npos)
            << c.name;
    }
    ASSERT_EQ(tts.ZelTTS_Open(handle, "Qx", 0), 0);
    EXPECT_EQ(tts.ZelTTS_Close(handle), 0);
}

// Ogg Vorbis voice audio whose codebooks build no decoder, in any of its
// three forms, leaves the handle unopened, and the plug-in's report names
// the file; nothing ever reads it.
TEST_F(ZelTtsOpen, UnitSelectionVoiceWhoseOggAudioBuildsNoDecoder)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    std::string stream = zeltest::TempDir::Read(voice.File(".ogg"));
    // Stops the test if the helper found no codebook to break in the voice's stream.
    ASSERT_TRUE(zeltest::BreakFirstCodebook(stream));
    std::string scrambled = stream; // each byte XORed with the low byte of its offset
    // For example, the byte at offset 257 is XORed with 1, and the one at offset 3 with 3.
    for (size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ static_cast<char>(i & 0xFF));
    const char* const forms[] = {"ogg", "vco", "vcm"};
    for (const char* form : forms) {
        ConfigFixture::Values values = voice.KeyValues();
        for (auto& value : values) {
            // The ogg file gets the plain broken stream and the vco and vcm files get the
            // scrambled bytes. form is a const char*, so it is compared through std::string;
            // comparing the pointers would not compare the text.
            if (value.first == "Database")
                value.second = m_dir.Write(std::string("undecodable.") + form, form == std::string("ogg") ? stream : scrambled);
        }
        AddVoice(std::string("Undecodable-") + form, "Unit", values);
    }
    // The control voice also uses .ogg audio, so an intact stream of that kind opens on the handle
    // afterwards.
    AddVoice("Qx", "Unit", voice.KeyValues(".ogg"));
    const ZelTtsApi& tts = Start();
    CEngineContainer* handle = tts.ZelTTS_Create();
    for (const char* form : forms) {
        std::string name = std::string("Undecodable-") + form;
        EXPECT_EQ(tts.ZelTTS_Open(handle, name.c_str(), 0), E_ZELTTS_INVALIDARG) << name;
        EXPECT_EQ(InstanceVoice(tts, handle), "error -10") << name;
        // The report names each undecodable file with its extension, followed by "does not
        // decode".
        EXPECT_NE(zeltest::TempDir::Read(m_dir.File("qx.log")).find(std::string("undecodable.") + form + " does not decode"),
                  std::string::npos)
            << name;
    }
    ASSERT_EQ(tts.ZelTTS_Open(handle, "Qx", 0), 0);
    EXPECT_EQ(tts.ZelTTS_Close(handle), 0);
}

} // namespace
