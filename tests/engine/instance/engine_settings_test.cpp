// The instance's settings seen from inside: the codec and its volume, the
// speed kept for the next texts, the main voice as the only one changed,
// the log records of refusals, and settings changed while another thread
// synthesises with the same voice and codec or reads the language module's
// options back.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "instance/engine.h"
#include "engine/support/engine_probe.h"
#include "engine/support/speech_font_fixture.h"
#include "voice/nlp_abstract.h"
#include "voice/setting_ranges.h"
#include "voice/speech_font.h"
#include "dsp/vocal_tract.h"

namespace {

using zeltest::SpeechFontFixture;

// Opens instances directly on the fixture's catalogue and log, with a "Loud" equalizer preset in
// the configuration.
class EngineSettings : public SpeechFontFixture {
protected:
    // The voice ini values used by most of these tests.
    static Values PlainIni() { return {{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}}; }

    // A named preset of four gains, so SetFilter by name has something to find.
    EngineSettings() { m_config.SetValue("Modules\\ZelTTS\\Equalizer", "Loud", "10;20;30;40"); }

    // An instance opened on the voice (asserted by the caller).
    std::unique_ptr<CEngine> Opened(const char* voice)
    {
        std::unique_ptr<CEngine> engine(new CEngine(nullptr, &Catalogue()));
        engine->SetLog(m_log.get());
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // returns a value; callers assert on what they get.
        EXPECT_EQ(engine->Init(voice, 0), 0);
        return engine;
    }
};

TEST_F(EngineSettings, CodecIsReplacedOnlyWhenItsTypeChanges)
{
    // The voice's volume ratio of 80 becomes the volume of every codec the instance creates.
    AddVoice("Anna", "Fake", {{"VOLUMERATIO", "80"}}, PlainIni());
    auto engine = Opened("Anna");
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
    Codec* adpcm = CEngineProbe::m_lpCodec(*engine);
    ASSERT_NE(adpcm, nullptr);
    EXPECT_EQ(adpcm->GetType(), CodecType::CoderAdpcm);
    EXPECT_EQ(adpcm->GetVolume(), 80u);
    EXPECT_TRUE(Logged("Info", "Codec ADPCM"));
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
    // Asking for the type already in use keeps the same codec object, not a new one.
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine), adpcm);

    // 2 is not a codec value: it is refused and logged, and both the codec and the recorded type
    // stay as they were.
    EXPECT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, 2), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Bad Codec Type : 2"));
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine), adpcm);
    EXPECT_EQ(CEngineProbe::m_dwCodecType(*engine), CodecType::CoderAdpcm);

    // What the sound card does to any codec: 16-bit PCM with the voice's
    // volume ratio.
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ALAW), 0);
    // The ratio is set on the A-law codec; the PCM codec that replaces it must carry 120 over.
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_VOLUMERATIO, 120), 0);
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetVolume(), 120u);
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16), 0);
    EXPECT_EQ(CEngineProbe::m_dwCodecType(*engine), CodecType::CoderPCM);
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetType(), CodecType::CoderPCM);
    EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetVolume(), 120u);
    EXPECT_TRUE(Logged("Info", "Codec PCM"));
}

TEST_F(EngineSettings, SpeedIsKeptForTheNextTexts)
{
    AddVoice("Anna", "Fake", {}, PlainIni());
    AddVoice("Qx");
    auto engine = Opened("Anna");
    // 0 means no speed has been set on the instance yet.
    EXPECT_EQ(CEngineProbe::m_dwSpeed(*engine).load(), 0u);
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_SPEED, 30), 0);
    // 30 and 300 are the bounds: 29 and 301 are refused, and the stored speed stays at 30.
    EXPECT_EQ(engine->SetSettings(ZELTTS_PARAM_SPEED, 29), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine->SetSettings(ZELTTS_PARAM_SPEED, 301), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(CEngineProbe::m_dwSpeed(*engine).load(), 30u);
    // A speed out of range is logged as Info, not Error.
    EXPECT_TRUE(Logged("Info", "Speed Out of Range : 301"));

    // A unit-selection voice takes the speed at its next sentence.
    auto qx = Opened("Qx");
    ASSERT_EQ(qx->SetSettings(ZELTTS_PARAM_SPEED, 150), 0);
    EXPECT_EQ(CEngineProbe::m_dwSpeed(*qx).load(), 150u);
    EXPECT_TRUE(qx->GetMainVoice()->IsSpeedPending());
    EXPECT_EQ(qx->GetMainVoice()->GetPendingSpeed(), 150u);
}

TEST_F(EngineSettings, OnlyTheMainVoiceChanges)
{
    // Anna names Bert as its secondary voice, so the instance loads two voices.
    AddVoice("Anna", "Fake", {{"Secondary", "Bert"}}, PlainIni());
    AddVoice("Bert", "Fake", {{"Pitch", "90"}}, PlainIni());
    auto engine = Opened("Anna");
    ASSERT_EQ(engine->GetNumVoices(), 2);
    CSpeechFont* anna = engine->GetMainVoice();
    CSpeechFont* bert = engine->GetSpeechFont(Info("Bert"));
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_PITCH, 200), 0);
    ASSERT_EQ(engine->SetSettings(ZELTTS_PARAM_VOCALTRACT, 150), 0);
    EXPECT_EQ(anna->GetOptions().dwPitch, 200u);
    EXPECT_EQ(anna->GetVocalTract()->GetRatio(), 150);
    // Bert keeps its own pitch of 90 and the default vocal tract ratio of 100.
    EXPECT_EQ(bert->GetOptions().dwPitch, 90u);
    EXPECT_EQ(bert->GetVocalTract()->GetRatio(), 100);

    // Settings follow the main voice when another one takes the head.
    engine->SetMainVoice(bert);
    unsigned long pitch = 0;
    ASSERT_EQ(engine->GetSettings(ZELTTS_PARAM_PITCH, &pitch), 0);
    EXPECT_EQ(pitch, 90u);
}

TEST_F(EngineSettings, BeforeInitOnlyTheInstancesOwnValues)
{
    AddVoice("Anna", "Fake", {}, PlainIni());
    CEngine engine(nullptr, &Catalogue());
    engine.SetLog(m_log.get());
    // ZelTTS_Open gives the handle before the voice is loaded.
    EXPECT_EQ(engine.SetSettings(ZELTTS_PARAM_CBINSTANCE, 0x1234), 0);
    EXPECT_EQ(CEngineProbe::m_dwCbInstance(engine).load(), 0x1234ul);
    unsigned long value = 0;
    EXPECT_EQ(engine.GetSettings(ZELTTS_PARAM_CBINSTANCE, &value), 0);
    EXPECT_EQ(value, 0x1234ul);
    EXPECT_EQ(engine.SetSettings(ZELTTS_PARAM_PITCH, 100), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine.GetSettings(ZELTTS_PARAM_PITCH, &value), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine.SetFilter(true, "Loud"), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine.DictGetNumLoaded(), E_ZELTTS_INVALIDARG);
    // With no voice there is nothing to phonetize with, so the result is null.
    EXPECT_EQ(engine.PhonetizeWord("word"), nullptr);
}

TEST_F(EngineSettings, RefusalsAreLogged)
{
    AddVoice("Anna", "Fake", {}, PlainIni());
    AddVoice("Qx");
    auto engine = Opened("Anna");
    auto qx = Opened("Qx");
    const struct {
        CEngine* engine;
        ZelTtsParam param;
        unsigned long value;
        const char* kind;
        // Columns: instance, parameter, value, log kind and expected log text; every row must be
        // refused.
        const char* text;
    } cases[] = {
        {engine.get(), ZELTTS_PARAM_SAMPLINGRATE, 8000, "Info", "Set SamplingRate"},
        {engine.get(), ZELTTS_PARAM_PITCH, 29, "Error", "Pitch Out of Range : 29"},
        {qx.get(), ZELTTS_PARAM_PITCH, 100, "Info", "Set Pitch for QX..."},
        {qx.get(), ZELTTS_PARAM_PITCHMAX, 100, "Error", "Set Max Pitch for QX..."},
        {qx.get(), ZELTTS_PARAM_PITCHMIN, 100, "Error", "Set Min Pitch for QX..."},
        {engine.get(), ZELTTS_PARAM_VOLUMERATIO, 151, "Error", "Out of Range for Volume Ratio 151"},
        {engine.get(), ZELTTS_PARAM_LEADINGSILENCE, 0, "Error", "Out of Range for Leading Silence 0"},
        {engine.get(), ZELTTS_PARAM_TRAILINGSILENCE, 10001, "Error", "Out of Range for Trailing Silence 10001"},
        {engine.get(), ZELTTS_PARAM_READINGMODE, 0, "Error", "Bad Reading Mode 0"},
        {engine.get(), ZELTTS_PARAM_PAUSESEMICOLON, 6, "Error", "Pause Semicolon Out of Range 6"},
        {engine.get(), ZELTTS_PARAM_FILTERVALUE3, 201, "Error", "Equalizer FILTERVALUE3 Out of Range 201"},
        {engine.get(), 14, 1, "Error", "SetSettings : Bad Settings 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.engine->SetSettings(c.param, c.value), E_ZELTTS_INVALIDARG);
        EXPECT_TRUE(Logged(c.kind, c.text)) << Journal();
    }
    unsigned long value = 0;
    // 30 is not a known parameter for GetSettings either.
    EXPECT_EQ(engine->GetSettings(30, &value), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "GetSettings : Bad Settings 30"));
    EXPECT_EQ(engine->SetCallback(nullptr, 3), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Bad CallbackType 3"));
    // ZELTTS_CB_FUNCTION with a null pointer is refused, while ZELTTS_CB_NONE with null is
    // accepted in the threaded test below.
    EXPECT_EQ(engine->SetCallback(nullptr, ZELTTS_CB_FUNCTION), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "NULL Callback Pointer"));
    EXPECT_EQ(engine->SetFilter(true, ""), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "No Filter Preset"));
    EXPECT_EQ(engine->SetFilter(true, "Nope"), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Bad Filter Preset 1;Nope"));
    // A name of ZELTTS_MAX_PRESET_NAME characters, one more than allowed, is written into the
    // configuration, and SetFilter must still refuse it by name.
    const std::string longName(ZELTTS_MAX_PRESET_NAME, 'L');
    m_config.SetValue("Modules\\ZelTTS\\Equalizer", longName.c_str(), "1;2;3;4");
    EXPECT_EQ(engine->SetFilter(true, longName.c_str()), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Filter Preset " + longName + ": a name longer than " +
                                    std::to_string(ZELTTS_MAX_PRESET_NAME - 1) + " characters is unknown"))
        << Journal();
}

TEST_F(EngineSettings, PresetTakenSwitchedOff)
{
    AddVoice("Anna", "Fake", {}, PlainIni());
    auto engine = Opened("Anna");
    ASSERT_EQ(engine->SetFilter(true, "Loud"), 0);
    // Off with the preset's gains is no failure.
    EXPECT_EQ(engine->SetFilter(false, "10;20;30;0"), 0);
    bool on = true;
    CZelString preset;
    EXPECT_EQ(engine->GetFilter(on, preset), 0);
    EXPECT_FALSE(on);
    EXPECT_STREQ(preset, "10;20;30;0");
    EXPECT_EQ(engine->SetFilter(false, "Loud"), 0);
    EXPECT_EQ(engine->GetFilter(on, preset), 0);
    EXPECT_STREQ(preset, "Loud");
    // A name that is not in the configuration is refused even when switching off.
    EXPECT_EQ(engine->SetFilter(false, "Nope"), E_ZELTTS_INVALIDARG);
}

// Settings from the application's thread while another thread does what
// the synthesis step does with the main voice, its options and the codec.
TEST_F(EngineSettings, SettingsWhileAnotherThreadSynthesises)
{
    AddVoice("Anna", "Fake", {}, PlainIni());
    auto engine = Opened("Anna");
    CSpeechFont* voice = engine->GetMainVoice();
    std::atomic<bool> stop(false);
    std::atomic<int> rounds(0);
    std::thread synthesis([&] {
        std::vector<short> samples(256);
        std::vector<unsigned char> out(1024);
        // The thread keeps going until stopped and for at least three rounds, so it does real work
        // even if the setting loop ends first.
        while (!stop.load() || rounds.load() < 3) {
            auto sentence = zeltest::MakeSentence({{"_", 5, {}}, {"a", 20, {}}, {"b", 20, {"equ=on"}}, {"_", 5, {}}});
            voice->Write(sentence.get());
            zeltest::ReadSentence(*voice, 256);
            {
                // The codec lock is held while the codec is used, because
                // SetSettings(ZELTTS_PARAM_CODEC) can replace the codec object from the other
                // thread.
                CZelLockGuard hold(CEngineProbe::m_codecLock(*engine));
                CEngineProbe::m_lpCodec(*engine)->Process(samples.data(), static_cast<unsigned>(samples.size()));
                memcpy(out.data(), CEngineProbe::m_lpCodec(*engine)->GetOutputBuffer(), CEngineProbe::m_lpCodec(*engine)->GetOutputBytes());
            }
            // What choosing the voice of a text does.
            voice->UseSpeed(voice->TakeModuleOptions().dwSpeed);
            void* callback = nullptr;
            unsigned long type = 0;
            engine->GetCallback(&callback, &type);
            ++rounds;
        }
    });
    // A static function pointer from a lambda without captures, so its address stays valid for
    // SetCallback across all rounds.
    static long (*const kCallback)(void*, unsigned long, void*, unsigned long) =
        [](void*, unsigned long, void*, unsigned long) -> long { return 0; };
    const struct {
        ZelTtsParam param;
        unsigned long value;
    } settings[] = {
        {ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM}, {ZELTTS_PARAM_VOLUMERATIO, 50},
        {ZELTTS_PARAM_PITCH, 140},                {ZELTTS_PARAM_SPEED, 120},
        {ZELTTS_PARAM_PITCHMAX, 200},             {ZELTTS_PARAM_PAUSECOMMA, 2},
        {ZELTTS_PARAM_EQUALIZER, 1},              {ZELTTS_PARAM_FILTERVALUE2, 150},
        {ZELTTS_PARAM_VOCALTRACT, 130},           {ZELTTS_PARAM_CODEC, ZELTTS_CODEC_MULAW},
        {ZELTTS_PARAM_VOLUME, 70},                {ZELTTS_PARAM_MSGMASK, 0xFF},
        {ZELTTS_PARAM_LEADINGSILENCE, 10},        {ZELTTS_PARAM_READINGMODE, ZELTTS_READ_LETTER},
        {ZELTTS_PARAM_CODEC, ZELTTS_CODEC_PCM16},
    };
    for (int round = 0; round < 40; ++round) {
        for (const auto& s : settings) {
            // Each set is read back at once, so reads and writes of every parameter race with the
            // synthesis thread.
            EXPECT_EQ(engine->SetSettings(s.param, s.value), 0);
            unsigned long value = 0;
            EXPECT_EQ(engine->GetSettings(s.param, &value), 0);
        }
        EXPECT_EQ(engine->SetFilter(true, "Loud"), 0);
        engine->FilterOff();
        EXPECT_EQ(engine->SetCallback(reinterpret_cast<void*>(kCallback), ZELTTS_CB_FUNCTION), 0);
        EXPECT_EQ(engine->SetCallback(nullptr, ZELTTS_CB_NONE), 0);
    }
    stop = true;
    synthesis.join();
    // The synthesis thread ran at least the three rounds its loop guarantees.
    EXPECT_GE(rounds.load(), 3);
}

// The synthesizing thread reads the language module's options back for
// every text chunk (to learn the voice's own speed), while the application
// sets options: neither may undo the other's, in the voice or the module.
TEST_F(EngineSettings, OptionsSetWhileTheModulesAreReadBackAreKept)
{
    AddVoice("Anna", "Fake", {}, PlainIni());
    auto engine = Opened("Anna");
    CSpeechFont* voice = engine->GetMainVoice();
    std::atomic<bool> stop(false);
    std::thread chooser([&] {
        // Reads the module's options back as fast as it can, as happens for every text chunk.
        while (!stop.load())
            voice->TakeModuleOptions();
    });
    // Every pause value in turn, many times over.
    constexpr unsigned long kRounds = 2000;
    int lost = 0;
    for (unsigned long round = 0; round < kRounds; ++round) {
        // Cycles through every pause value from 0 to kPause.max, so any stale value read back
        // differs from the one just set.
        const unsigned long comma = round % (zelsetting::kPause.max + 1);
        EXPECT_EQ(engine->SetSettings(ZELTTS_PARAM_PAUSECOMMA, comma), E_ZELTTS_NOERROR);
        unsigned long value = 0;
        EXPECT_EQ(engine->GetSettings(ZELTTS_PARAM_PAUSECOMMA, &value), E_ZELTTS_NOERROR);
        const structTTSNlpOptionEx module = voice->GetModuleOptions();
        // A round counts as lost if either the instance's reported value or the module's options
        // lag behind what was just set.
        if (value != comma || module.dwPauseComma != comma)
            ++lost;
    }
    stop = true;
    chooser.join();
    EXPECT_EQ(lost, 0);
}

} // namespace
