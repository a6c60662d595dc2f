// A voice's synthesis through the stand-in plug-in: sentences in, samples
// and phoneme events out, through the vocal-tract transform and the
// equalizer, within the caller's capacity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/support/speech_font_fixture.h"
#include "dsp/equalizer.h"
#include "dsp/vocal_tract.h"

namespace {

using zeltest::MakeSentence;
using zeltest::ReadSentence;
using zeltest::SpeechFontFixture;
using zeltest::TestPho;
using zeltest::VoiceReading;

// At the stand-in's 16000 Hz: 640, 1280, 800 and 640 samples.
const std::vector<TestPho> kPhonemes = {{"_", 40, {}}, {"a", 80, {}}, {"m", 50, {}}, {"_", 40, {}}};

// The stand-in's samples for kPhonemes.
std::vector<short> Pattern()
{
    // Each phoneme becomes one block of a single repeated value, chosen by its index and name; the
    // block has 16 samples per millisecond of duration.
    std::vector<short> samples;
    for (size_t i = 0; i < kPhonemes.size(); ++i)
        samples.insert(samples.end(), kPhonemes[i].duration * 16, zelfake_synth_sample(i, kPhonemes[i].name));
    return samples;
}

// Gives the read tests a loaded voice and helpers that write sentences and read them partly or to
// the end.
class SpeechFontRead : public SpeechFontFixture {
protected:
    // A sentence written to the voice.
    static std::unique_ptr<CSentence> Written(CSpeechFont& voice, const std::vector<TestPho>& phonemes = kPhonemes)
    {
        // The sentence is returned so that it outlives the voice's hold on it; the voice takes one
        // reference.
        auto sentence = MakeSentence(phonemes);
        EXPECT_EQ(voice.Write(sentence.get()), 0);
        return sentence;
    }
    // Reads calls times, whatever they give.
    static void ReadCalls(CSpeechFont& voice, unsigned long capacity, int calls)
    {
        // The samples and events are thrown away; only each call's result of 0 is checked, leaving
        // the sentence part read.
        std::vector<short> buffer(capacity);
        for (int i = 0; i < calls; ++i) {
            unsigned long got = 0;
            tagTTSPhoneme* event = nullptr;
            ASSERT_EQ(voice.Read(buffer.data(), capacity, got, &event), 0);
        }
    }

    // Registers and loads a voice named Anna with the given key values and plug-in; empty if
    // loading fails.
    std::unique_ptr<CSpeechFont> Voice(const Values& keyValues = {}, const std::string& synth = "Fake")
    {
        AddVoice("Anna", synth, keyValues);
        return LoadVoice("Anna");
    }
};

TEST_F(SpeechFontRead, SamplesEventsAndTheEndOfTheSentence)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    // Capacities from plenty down to one sample, which forces one Read per sample.
    for (unsigned long capacity : {4096ul, 100ul, 1ul}) {
        SCOPED_TRACE(capacity);
        auto sentence = Written(*voice);
        EXPECT_TRUE(voice->IsProducing());
        // While the sentence is being produced, the voice holds exactly one reference; reading to
        // the end drops it.
        EXPECT_EQ(sentence->GetRefs(), 1);

        VoiceReading r = ReadSentence(*voice, capacity);
        // r.last is the result that ended the sentence, 3.
        EXPECT_EQ(r.last, 3);
        EXPECT_EQ(r.samples, Pattern());
        EXPECT_EQ(r.events, (std::vector<std::string>{"_", "a", "m", "_"}));
        // The offsets add up the earlier blocks: 0, then 640, then 640 + 1280 = 1920, then 1920 +
        // 800 = 2720.
        EXPECT_EQ(r.eventAt, (std::vector<size_t>{0, 640, 1920, 2720}));
        // The first call brings the first phoneme alone, the last one the end alone.
        EXPECT_EQ(r.gots.front(), 0u);
        EXPECT_EQ(r.gots.back(), 0u);
        EXPECT_FALSE(voice->IsProducing());
        EXPECT_EQ(sentence->GetRefs(), 0);
    }
}

TEST_F(SpeechFontRead, EndReportedWithoutAnotherCallToThePlugin)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    auto sentence = Written(*voice);
    VoiceReading r = ReadSentence(*voice, 4096);
    ASSERT_EQ(r.last, 3);
    // Each Read made exactly one readBuffer call, the call that reported the end included.
    EXPECT_EQ(Count(m_synth.journal(), "TTSSYN_readBuffer"), r.gots.size());
    // Without a sentence the plug-in has nothing: the end again.
    unsigned long got = 1;
    // Once the end has been reported, Read returns 3 again and sets got from 1 to 0 with no event.
    short buffer[8];
    tagTTSPhoneme* event = nullptr;
    EXPECT_EQ(voice->Read(buffer, 8, got, &event), 3);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(event, nullptr);
}

TEST_F(SpeechFontRead, VocalTractTransformsWithinTheCapacity)
{
    // One ratio raises and one lowers. A capacity of 37 splits the transform's output across
    // uneven reads.
    AddVoice("High", "Fake", {{"VocalTract", "150"}});
    AddVoice("Low", "Fake", {{"VocalTract", "60"}});
    for (const char* name : {"High", "Low"}) {
        auto voice = LoadVoice(name);
        ASSERT_TRUE(voice);
        for (unsigned long capacity : {4096ul, 37ul}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(capacity));
            auto sentence = Written(*voice);
            VoiceReading r = ReadSentence(*voice, capacity);
            ASSERT_EQ(r.last, 3);
            // The transform keeps the duration, to the sample.
            const std::vector<short> pattern = Pattern();
            ASSERT_EQ(r.samples.size(), pattern.size());
            // The samples differ from the plug-in's, compared over the same length.
            EXPECT_NE(r.samples, std::vector<short>(pattern.begin(), pattern.begin() + r.samples.size()));
            EXPECT_EQ(r.events, (std::vector<std::string>{"_", "a", "m", "_"}));
            EXPECT_EQ(r.gots.back(), 0u);
            // Nothing stays inside the transform after the end has been reported.
            EXPECT_EQ(voice->GetVocalTract()->GetHeld(), 0);
            EXPECT_EQ(sentence->GetRefs(), 0);
        }
    }
}

TEST_F(SpeechFontRead, SamplesHeldByTheTransformFollowInSmallReads)
{
    AddVoice("Low", "Fake", {{"VocalTract", "60"}});
    auto voice = LoadVoice("Low");
    ASSERT_TRUE(voice);
    auto sentence = Written(*voice);
    // Large reads up to the last phoneme's samples.
    std::vector<short> buffer(4096);
    unsigned long got = 0;
    tagTTSPhoneme* event = nullptr;
    size_t events = 0;
    // Stops once all four events are seen; the last phoneme's samples are not all read yet.
    while (events < kPhonemes.size()) {
        ASSERT_EQ(voice->Read(buffer.data(), 4096, got, &event), 0);
        events += event != nullptr;
    }
    // One more large read. At ratio 60, more than 8 samples are left held inside the transform.
    ASSERT_EQ(voice->Read(buffer.data(), 4096, got, &event), 0);
    const long held = voice->GetVocalTract()->GetHeld();
    ASSERT_GT(held, 8);

    // The plug-in has ended the sentence; the transform's samples come
    // out 8 at a time before the end is reported.
    VoiceReading r = zeltest::ReadSentence(*voice, 8);
    EXPECT_EQ(r.last, 3);
    // Exactly the held samples come out, neither more nor fewer, over more than two reads.
    EXPECT_EQ(static_cast<long>(r.samples.size()), held);
    EXPECT_GT(r.gots.size(), 2u);
    EXPECT_EQ(r.gots.back(), 0u);
    EXPECT_EQ(voice->GetVocalTract()->GetHeld(), 0);
    EXPECT_FALSE(voice->IsProducing());
}

TEST_F(SpeechFontRead, TransformedSentenceEndsWithItsTail)
{
    // Ends on a sounding phoneme, without a pause to hide a lost tail.
    const std::vector<TestPho> phonemes = {{"_", 40, {}}, {"a", 80, {}}, {"m", 50, {}}};
    AddVoice("High", "Fake", {{"VocalTract", "150"}});
    AddVoice("Low", "Fake", {{"VocalTract", "60"}});
    for (const char* name : {"High", "Low"}) {
        SCOPED_TRACE(name);
        auto voice = LoadVoice(name);
        ASSERT_TRUE(voice);
        auto sentence = Written(*voice, phonemes);
        VoiceReading r = ReadSentence(*voice, 37);
        ASSERT_EQ(r.last, 3);

        // The plug-in's samples through a transform of its own, ended once.
        std::vector<short> pattern;
        // The expected output is built the way the voice should build it, from the same samples in
        // the same 37-sample blocks.
        for (size_t i = 0; i < phonemes.size(); ++i)
            pattern.insert(pattern.end(), phonemes[i].duration * 16, zelfake_synth_sample(i, phonemes[i].name));
        // A separate transform at 16000 Hz with the voice's ratio. Process takes the block, its
        // count and the capacity, and returns how many samples it gave, which can be fewer than it
        // took.
        CVocalTract tract(4096);
        ASSERT_TRUE(tract.Init(16000, voice->GetVocalTract()->GetRatio()));
        std::vector<short> expected;
        for (size_t pos = 0; pos < pattern.size(); pos += 37) {
            std::vector<short> block(pattern.begin() + static_cast<long>(pos),
                                     pattern.begin() + static_cast<long>(std::min(pos + 37, pattern.size())));
            const long got = tract.Process(block.data(), static_cast<long>(block.size()), static_cast<long>(block.size()));
            expected.insert(expected.end(), block.begin(), block.begin() + got);
        }
        std::vector<short> tail(37);
        // Calls with no input drain what the transform still holds, until it gives 0.
        for (long got; (got = tract.Process(tail.data(), 0, 37)) > 0;)
            expected.insert(expected.end(), tail.begin(), tail.begin() + got);
        EXPECT_EQ(r.samples, expected);
        // The transform keeps the length: (40 + 80 + 50) * 16 = 2720 samples.
        ASSERT_EQ(r.samples.size(), pattern.size());
        // The last phoneme sounds up to the end, not a frame short of it.
        const short m = zelfake_synth_sample(2, "m");
        // The last sample above half the m level must fall within 64 samples of the end.
        size_t lastLoud = 0;
        for (size_t i = 0; i < r.samples.size(); ++i)
            if (std::abs(r.samples[i]) > m / 2)
                lastLoud = i;
        EXPECT_GT(lastLoud, pattern.size() - 64);
    }
}

TEST_F(SpeechFontRead, EqualizerShapesTheSamples)
{
    // The same setting goes to the voice's key and to a separate equalizer, whose Init returns 1
    // for it.
    const char kSetting[] = "1;50;0;-50;100";
    auto voice = Voice({{"Equalizer", kSetting}});
    ASSERT_TRUE(voice);
    auto sentence = Written(*voice);
    VoiceReading r = ReadSentence(*voice, 333);
    ASSERT_EQ(r.last, 3);

    std::vector<short> expected = Pattern();
    CEqualizer equalizer;
    ASSERT_EQ(equalizer.Init(kSetting), 1);
    // One call over the whole pattern matches the voice's reads of 333, so the voice's output does
    // not depend on where the reads split.
    equalizer.Process(expected.data(), static_cast<long>(expected.size()));
    EXPECT_EQ(r.samples, expected);
    EXPECT_NE(r.samples, Pattern());
}

TEST_F(SpeechFontRead, VoiceTagsOfThePhonemes)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    // The rows act in turn on one voice, so each starts from the state the row before left. The
    // last row's empty "equ=" keeps the filter on at -20. vct=65636 taken as 16 bits is 65636 -
    // 65536 = 100; vct=5 comes out as 33.
    const struct {
        std::vector<const char*> tags;
        short ratio;
        bool equalizer;
        long gain0;
    } cases[] = {
        {{"vct=150"}, 150, false, 0},
        {{" VCT=70  "}, 70, false, 0},
        {{"vct=5"}, 33, false, 0},
        {{"vct=65636"}, 100, false, 0},   // taken as 16 bits
        {{"vct=", "vct"}, 100, false, 0}, // no value: not a tag of the voice
        {{"equ=on"}, 100, true, 0},
        {{"EQU= OFF  "}, 100, false, 0},
        {{"equ=10;20;30;40"}, 100, true, 10},
        {{"equ=off", "mrk=3", "spd=150", "equ=-20;0;0;0"}, 100, true, -20},
        {{"equ="}, 100, true, -20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tags.front());
        // A phoneme built by hand, whose tag list points at the row's strings.
        tagTTSPhoneme phoneme{};
        phoneme.dwSize = sizeof phoneme;
        phoneme.lpName = const_cast<char*>("a");
        phoneme.dwTagCount = static_cast<uint32_t>(c.tags.size());
        phoneme.lpTags = const_cast<char**>(c.tags.data());
        voice->ParsePhoneme(&phoneme);
        EXPECT_EQ(voice->GetVocalTract()->GetRatio(), c.ratio);
        EXPECT_EQ(voice->GetUseFilter(), c.equalizer);
        EXPECT_EQ(voice->GetFilterValue(0), c.gain0);
    }
    // A null phoneme must be accepted.
    voice->ParsePhoneme(nullptr);
}

TEST_F(SpeechFontRead, TagsOfAPhonemeApplyWhenItIsRead)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    auto sentence = MakeSentence({{"_", 40, {}}, {"a", 80, {"vct=150"}}, {"_", 40, {"equ=on"}}});
    ASSERT_EQ(voice->Write(sentence.get()), 0);
    VoiceReading r = ReadSentence(*voice, 4096);
    ASSERT_EQ(r.last, 3);
    // Reading applied the vct=150 tag from "a" and the equ=on tag from the last pause.
    EXPECT_EQ(voice->GetVocalTract()->GetRatio(), 150);
    EXPECT_TRUE(voice->GetUseFilter());
}

TEST_F(SpeechFontRead, SpeedWaitsForTheNextWrite)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    // SetSpeed only stores 200 as pending; no plug-in call is made until the next write.
    EXPECT_TRUE(voice->SetSpeed(200));
    EXPECT_EQ(voice->GetPendingSpeed(), 200u);
    EXPECT_EQ(m_synth.journal().find("TTSSYN_setSpeedRatio"), std::string::npos);
    auto sentence = Written(*voice);
    std::string journal = m_synth.journal();
    size_t speed = journal.find("TTSSYN_setSpeedRatio y1 200 -> 0");
    ASSERT_NE(speed, std::string::npos) << journal;
    // The ratio reaches the plug-in before the sentence it applies to.
    EXPECT_LT(speed, journal.find("TTSSYN_writeSentence"));
    // Once only.
    ASSERT_EQ(voice->Write(sentence.get()), 0);
    // A second write sends no second ratio call.
    EXPECT_EQ(Count(m_synth.journal(), "TTSSYN_setSpeedRatio"), 1u);
    // Written twice, held once.
    EXPECT_EQ(sentence->GetRefs(), 1);
    voice.reset();
    // Writing the same sentence twice held one reference, and destroying the voice releases it.
    EXPECT_EQ(sentence->GetRefs(), 0);
}

TEST_F(SpeechFontRead, PluginWithoutSpeedRatio)
{
    // This plug-in's own control, cleared before the voice loads.
    zelfake::SynthControl control(ZELFAKE_SYNTH_NOSPEED);
    control.reset();
    auto voice = Voice({}, "NoSpeed");
    ASSERT_TRUE(voice);
    // SetSpeed is refused and nothing is left pending, so the output is the plain pattern.
    EXPECT_FALSE(voice->SetSpeed(200));
    EXPECT_FALSE(voice->IsSpeedPending());
    auto sentence = Written(*voice);
    EXPECT_EQ(ReadSentence(*voice, 4096).samples, Pattern());
}

TEST_F(SpeechFontRead, ResetDropsTheSentence)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    auto sentence = Written(*voice);
    // Five reads of 100 samples leave the sentence part way through.
    ReadCalls(*voice, 100, 5);
    ASSERT_EQ(sentence->GetRefs(), 1);
    EXPECT_EQ(voice->Reset(), 0);
    EXPECT_FALSE(voice->IsProducing());
    EXPECT_EQ(sentence->GetRefs(), 0);
    // Reset also resets the plug-in handle y1.
    EXPECT_NE(m_synth.journal().find("TTSSYN_reset y1 -> 0"), std::string::npos);

    // The next sentence starts from its beginning.
    auto next = Written(*voice);
    // The whole pattern comes out again, so nothing from the dropped sentence leaks into the next
    // one.
    EXPECT_EQ(ReadSentence(*voice, 4096).samples, Pattern());
}

TEST_F(SpeechFontRead, PluginFailurePassesThrough)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    auto sentence = Written(*voice);
    // Makes a readBuffer call return -10, and Read passes that result on unchanged.
    ASSERT_EQ(m_synth.script("fail TTSSYN_readBuffer -10 1"), 0);
    unsigned long got = 5;
    short buffer[64];
    tagTTSPhoneme* event = nullptr;
    EXPECT_EQ(voice->Read(buffer, 64, got, &event), -10);
    EXPECT_EQ(got, 64u);  // the plug-in's count, untouched by a scripted failure
    // The sentence goes on.
    VoiceReading r = ReadSentence(*voice, 4096);
    // The whole pattern still comes out after the failure.
    EXPECT_EQ(r.last, 3);
    EXPECT_EQ(r.samples, Pattern());
}

TEST_F(SpeechFontRead, DestructionMidSentenceLetsGoOfIt)
{
    auto voice = Voice();
    ASSERT_TRUE(voice);
    auto sentence = Written(*voice);
    ReadCalls(*voice, 100, 3);
    voice.reset();
    // A voice destroyed part way through a sentence drops its reference and closes its plug-in
    // handle.
    EXPECT_EQ(sentence->GetRefs(), 0);
    EXPECT_EQ(m_synth.live(), 0);
}

} // namespace
