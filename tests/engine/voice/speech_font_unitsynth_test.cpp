// A voice on the real unit-selection plug-in with a generated test voice:
// loading, samples and events, the transform, the equalizer and their tags.

#include <gtest/gtest.h>

#include <cstdlib>

#include <zeltts/ttssyn.h>

#include "engine/support/speech_font_fixture.h"
#include "engine/support/unit_voice.h"
#include "support/non_regular_files.h"
#include "support/watchdog.h"
#include "dsp/vocal_tract.h"

namespace {

using zeltest::MakeSentence;
using zeltest::ReadSentence;
using zeltest::SpeechFontFixture;
using zeltest::TestPho;
using zeltest::UnitVoice;
using zeltest::VoiceReading;

const std::vector<TestPho> kPhonemes = {{"_", 60, {}}, {"a", 100, {}}, {"m", 80, {}},
                                        {"a", 100, {}}, {"s", 90, {}}, {"_", 60, {}}};
const std::vector<std::string> kNames = {"_", "a", "m", "a", "s", "_"};
const size_t kSamples = (60 + 100 + 80 + 100 + 90 + 60) * 16;

class SpeechFontUnitsynth : public SpeechFontFixture {
protected:
    void SetUp() override
    {
        SpeechFontFixture::SetUp();
        ASSERT_TRUE(m_voice.Made());
        m_config.AddSynthesizer("Unit", ZEL_UNITSYNTH_PLUGIN);
    }

    void AddUnitVoice(const std::string& name, Values values = {}, const std::string& audio = ".wav")
    {
        Values key = m_voice.KeyValues(audio);
        key.insert(key.end(), values.begin(), values.end());
        AddVoice(name, "Unit", key);
    }

    static bool Voiced(const std::vector<short>& samples)
    {
        for (short s : samples)
            if (std::abs(s) > 1000)
                return true;
        return false;
    }

    zeltest::WorkingDirectory m_cwd{m_dir};
    UnitVoice m_voice{m_dir};
};

TEST_F(SpeechFontUnitsynth, SentenceReadToItsEndWithinTheCapacity)
{
    AddUnitVoice("Qx");
    auto voice = LoadVoice("Qx");
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->GetSamplingRate(), 16000u);
    for (unsigned long capacity : {4096ul, 333ul}) {
        SCOPED_TRACE(capacity);
        auto sentence = MakeSentence(kPhonemes);
        ASSERT_EQ(voice->Write(sentence.get()), 0);
        VoiceReading r = ReadSentence(*voice, capacity);
        ASSERT_EQ(r.last, 3);
        EXPECT_EQ(r.events, kNames);
        // The plug-in ends the sentence with its last samples: they come
        // with result 0, the end alone after them. The plug-in fits the
        // durations to its units and writes them back.
        EXPECT_EQ(r.samples.size(), sentence->dwDuration * 16u);
        EXPECT_GT(r.samples.size(), kSamples * 9 / 10);
        EXPECT_EQ(r.gots.back(), 0u);
        EXPECT_GT(r.gots[r.gots.size() - 2], 0u);
        EXPECT_TRUE(Voiced(r.samples));
        EXPECT_EQ(sentence->GetRefs(), 0);
    }
}

TEST_F(SpeechFontUnitsynth, TransformEqualizerAndTheirTags)
{
    AddUnitVoice("Plain");
    AddUnitVoice("Shaped", {{"VocalTract", "120"}, {"Equalizer", "1;60;0;-30;0"}});
    auto plain = LoadVoice("Plain");
    auto shaped = LoadVoice("Shaped");
    ASSERT_TRUE(plain && shaped);
    EXPECT_EQ(shaped->GetVocalTract()->GetRatio(), 120);
    EXPECT_TRUE(shaped->GetUseFilter());

    auto first = MakeSentence(kPhonemes);
    ASSERT_EQ(plain->Write(first.get()), 0);
    VoiceReading reference = ReadSentence(*plain, 500);
    auto second = MakeSentence(kPhonemes);
    ASSERT_EQ(shaped->Write(second.get()), 0);
    VoiceReading r = ReadSentence(*shaped, 500);
    ASSERT_EQ(r.last, 3);
    EXPECT_EQ(r.events, kNames);
    EXPECT_NE(r.samples, reference.samples);
    EXPECT_EQ(shaped->GetVocalTract()->GetHeld(), 0);

    // Tags on the phonemes change both as the phonemes are read.
    auto tagged = MakeSentence({{"_", 60, {}}, {"a", 100, {"vct=80"}}, {"m", 80, {"EQU=OFF"}}, {"_", 60, {}}});
    ASSERT_EQ(shaped->Write(tagged.get()), 0);
    r = ReadSentence(*shaped, 500);
    ASSERT_EQ(r.last, 3);
    EXPECT_EQ(shaped->GetVocalTract()->GetRatio(), 80);
    EXPECT_FALSE(shaped->GetUseFilter());
}

TEST_F(SpeechFontUnitsynth, ResetThenTheNextSentence)
{
    AddUnitVoice("Qx", {{"Speed", "200"}});
    auto voice = LoadVoice("Qx");
    ASSERT_TRUE(voice);
    auto dropped = MakeSentence(kPhonemes);
    ASSERT_EQ(voice->Write(dropped.get()), 0);
    std::vector<short> buffer(256);
    unsigned long got = 0;
    tagTTSPhoneme* event = nullptr;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(voice->Read(buffer.data(), 256, got, &event), 0);
    EXPECT_EQ(voice->Reset(), 0);
    EXPECT_EQ(dropped->GetRefs(), 0);

    // The configured speed reached the plug-in at the first write and
    // holds for the next: the sounds last about half as long.
    auto next = MakeSentence(kPhonemes);
    ASSERT_EQ(voice->Write(next.get()), 0);
    VoiceReading r = ReadSentence(*voice, 4096);
    ASSERT_EQ(r.last, 3);
    EXPECT_EQ(r.events, kNames);
    EXPECT_EQ(r.samples.size(), next->dwDuration * 16u);
    EXPECT_LT(next->dwDuration, 60 + 60 + (100 + 80 + 100 + 90) * 6 / 10);
}

TEST_F(SpeechFontUnitsynth, UnusableVoiceDataKeepsThePluginsCode)
{
    AddUnitVoice("NoAudio", {}, ".missing");
    std::unique_ptr<CSpeechFont> voice = NewVoice();
    EXPECT_FALSE(voice->Load(Info("NoAudio"), 0));
    EXPECT_LT(voice->GetLastError(), 0);
    EXPECT_TRUE(Logged("Error", "TTSSYN_init " + std::to_string(voice->GetLastError()))) << Journal();
}

// Each file of the voice in turn a FIFO, a device or a directory: the
// voice does not load, at once, with the plug-in's code (no audio source
// for a streamed form, unusable data for the others), and the log names
// the file. A voice ini file that does not load is logged, naming it; the
// key answers for it.
TEST_F(SpeechFontUnitsynth, VoiceFilesThatAreNoRegularFilesAreRefusedAtOnce)
{
    using zeltest::NonRegularFiles;
    const struct {
        const char* value;
        const char* suffix;
        int code;
    } cases[] = {{"Base", ".nuul", TTSSYN_E_VOICE},      {"Coeff", ".coef", TTSSYN_E_VOICE},
                 {"Database", ".wav", TTSSYN_E_VOICE},  {"Database", ".vcm", TTSSYN_E_VOICE},
                 {"Database", ".ogg", TTSSYN_E_NOAUDIO}, {"Database", ".vco", TTSSYN_E_NOAUDIO},
                 {"Info", ".ini", 0}};
    NonRegularFiles special;
    std::vector<std::pair<std::string, std::string>> voices; // name, special file
    for (NonRegularFiles::Kind kind : NonRegularFiles::Kinds()) {
        for (const auto& c : cases) {
            std::string name = "Qx" + std::to_string(voices.size());
            std::string path = special.Make(m_dir.File(name + c.suffix), kind);
            const char* audio = std::string(c.value) == "Database" ? c.suffix : ".wav";
            AddUnitVoice(name, {}, audio);
            m_config.SetValue("SpeechFonts\\" + name, c.value, path);
            voices.emplace_back(name, path);
        }
    }
    zeltest::Watchdog watchdog(120, "loading voices whose files are no regular files");
    size_t i = 0;
    for (NonRegularFiles::Kind kind : NonRegularFiles::Kinds()) {
        for (const auto& c : cases) {
            const std::string& name = voices[i].first;
            const std::string& path = voices[i++].second;
            SCOPED_TRACE(name + ": " + c.value + " a " + NonRegularFiles::Name(kind));
            std::unique_ptr<CSpeechFont> voice = NewVoice();
            CSpeechFontInfo* info = Info(name);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(voice->Load(info, 0), c.code == 0);
            EXPECT_EQ(voice->GetLastError(), c.code);
            // The plug-in's own log names the file (its tests check it).
            if (c.code == 0)
                EXPECT_TRUE(Logged("Error", "Voice " + name + ": info file " + path + " does not load: it " +
                                                (kind == NonRegularFiles::DIRECTORY ? "is a directory"
                                                                                    : "is no regular file")));
            else
                EXPECT_TRUE(Logged("Error", "TTSSYN_init " + std::to_string(c.code)));
        }
    }
}

} // namespace
