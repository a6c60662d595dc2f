/*
 * Tests CVarnek, the driver that takes a sentence of phonemes through WriteSentence, rewrites its
 * durations and rates from the selected units, and then hands out samples and phoneme events
 * through ReadBuffer. Each test builds its own fixture: a generated test voice, its audio files in
 * a work directory, and a configuration file whose key() is passed to Init. A driver is used in
 * the order Init, WriteSentence, then ReadBuffer until it returns 3; Reset and a new WriteSentence
 * drop the current sentence. Drivers of one voice share an entry in the global registry g_QXList,
 * whose count some tests check when they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <zeltts/ttssyn.h>

#include "sources/audio_riff.h"
#include "voice/qxlist.h"
#include "synth_reader.h"
#include "synth_test_support.h"
#include "voice/varnek.h"

namespace {

using zeltest::KeyValues;
using zeltest::PhonemeSpec;
using zeltest::ReadStep;
using zeltest::SentenceReading;
using zeltest::TestSentence;
using zeltest::VoiceKey;

// The test voice's sampling rate: 16 samples per millisecond, which is why durations are
// multiplied or divided by 16 throughout.
const int kRate = 16000;
// Cross-fade length in samples at each join (10 ms at kRate); the tests skip the first kOverlap
// output samples and allow truncation inside each fade.
const int kOverlap = 160;

class VarnekTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_Work exists before m_Files asks for its
    // directory; m_Voice is generated from the same default options, so its samples and phones
    // describe the files m_Files writes.
    VarnekTest() : m_Files(m_Work.Dir(), TestVoiceOptions()), m_Voice(synthesize_test_voice(TestVoiceOptions())) {}

    std::string key(const std::string& audio = ".wav", const std::string& file = "ZelTts.conf")
    {
        // Writes, or rewrites, a configuration holding one voice named "testvoice" whose audio is
        // the file with the given suffix; the key joins that file's path with the voice name.
        std::string conf = zeltest::WriteConfiguration(m_Work.Dir(), file, {{"testvoice", m_Files.Values(audio)}});
        return zeltest::VoiceKey(conf, "testvoice");
    }

    zeltest::ReadFunction reader(CVarnek& driver)
    {
        // The lambda holds the driver by reference, so the returned function must not be used
        // after the driver is destroyed.
        return [&driver](short* buffer, unsigned long* count, tagTTSPhoneme** event) {
            return driver.ReadBuffer(buffer, count, event);
        };
    }

    // Recorded phones in a row without a pause, and a sentence of them.
    std::vector<TestVoicePhone> phones(size_t count) { return zeltest::ContiguousPhones(m_Voice, count); }
    std::vector<PhonemeSpec> specs(const std::vector<TestVoicePhone>& p) { return zeltest::SpecsOf(m_Voice, p); }

    zeltest::WorkDir m_Work;
    zeltest::VoiceFiles m_Files;
    TestVoice m_Voice;
};

// The protocol of a sentence: the first read gives no samples and phoneme
// 0, each later one the rest of the current phoneme and the next phoneme,
// then the end twice. Each phoneme lasts its rewritten duration exactly,
// however small the reads.
TEST_F(VarnekTest, SentenceIsReadPhonemeByPhoneme)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    std::vector<PhonemeSpec> spec = specs(phones(6));
    // Pauses at both ends; with the third field true their durations are kept, as the checks on
    // phonemes 0 and 7 show.
    spec.insert(spec.begin(), {"_", 150, true, 0});
    spec.push_back({"_", 200, true, 0});

    // 100000 exceeds any phoneme, so each read takes a whole phoneme; 97 splits every phoneme over
    // many reads.
    for (unsigned long room : {100000ul, 97ul}) {
        TestSentence sentence(spec);
        ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
        EXPECT_EQ(sentence.Get()->dwDuration, sentence.SumOfDurations());
        EXPECT_EQ(sentence[0].dwDuration, 150u);
        EXPECT_EQ(sentence[7].dwDuration, 200u);

        // Reads until the end, recording each call's result, sample count and event index, and the
        // samples delivered per phoneme.
        SentenceReading reading = zeltest::ReadSentence(reader(driver), sentence, room);
        const std::vector<ReadStep>& steps = reading.steps;
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[0].result, 0);
        EXPECT_EQ(steps[0].count, 0u);
        EXPECT_EQ(steps[0].event, 0);
        // The sentence ends with two calls returning 3: the first with event -1, the last with no
        // samples.
        EXPECT_EQ(steps[steps.size() - 2].result, 3);
        EXPECT_EQ(steps[steps.size() - 2].event, -1);
        EXPECT_EQ(steps.back().result, 3);
        EXPECT_EQ(steps.back().count, 0u);
        // A phoneme of d ms must give exactly 16·d samples, e.g. the 150 ms opening pause gives
        // 2400 samples, whatever the read size.
        for (size_t i = 0; i < sentence.Size(); ++i)
            EXPECT_EQ(reading.phonemeSamples[i], sentence[i].dwDuration * 16ul) << room << " phoneme " << i;
        // Event 0 came with step 0, so the middle steps must report events 1, 2, … in order; a
        // step with a negative event continues a split phoneme.
        long expected = 1;
        for (size_t s = 1; s + 2 < steps.size(); ++s) {
            ASSERT_EQ(steps[s].result, 0);
            ASSERT_LE(steps[s].count, room);
            if (steps[s].event >= 0) {
                EXPECT_EQ(steps[s].event, expected++);
            }
        }
        // After the loop, expected equal to the size means every event from 1 to Size-1 was seen
        // exactly once.
        EXPECT_EQ(expected, static_cast<long>(sentence.Size()));
        if (room > 1000) { // one read per phoneme
            // One empty first read, one read per phoneme, and two end reads: 8 phonemes give 11
            // steps.
            EXPECT_EQ(steps.size(), sentence.Size() + 3);
        }
    }
}

// Durations come from the selected units; a rate of -1 becomes 180 and a
// rate of 90 doubles the durations from its phoneme on; pauses keep theirs.
TEST_F(VarnekTest, DurationsFollowTheUnitsAndTheRates)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    std::vector<TestVoicePhone> p = phones(7);
    TestSentence plain(specs(p));
    ASSERT_EQ(driver.WriteSentence(plain.Get()), 0);
    // Phoneme i lasts from the middle of its unit on the left to the middle
    // of its unit on the right: half its own recording each side.
    for (size_t i = 1; i + 1 < p.size(); ++i)
        EXPECT_EQ(plain[i].dwDuration, static_cast<uint32_t>(p[i].length / 16)) << i;
    // The first phoneme has no unit on its left and takes only the second half of its own
    // recording: a 333-sample unit gives 333-166=167 samples, 10 ms after division by 16.
    EXPECT_EQ(plain[0].dwDuration, static_cast<uint32_t>((p[0].length - p[0].length / 2) / 16));
    // The last phoneme takes only the first half: 166 samples, also 10 ms.
    EXPECT_EQ(plain[6].dwDuration, static_cast<uint32_t>(p[6].length / 2 / 16));

    std::vector<PhonemeSpec> spec = specs(p);
    spec[0].rate = -1;
    spec[3].rate = 90;
    // A kept duration of 77 ms must survive the doubling that rate 90 applies from phoneme 3 on.
    spec[4] = {spec[4].name, 77, true, 0};
    TestSentence rated(spec);
    ASSERT_EQ(driver.WriteSentence(rated.Get()), 0);
    EXPECT_EQ(rated[0].nRate, 180);
    EXPECT_EQ(rated[3].nRate, 90);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rated[i].dwDuration, plain[i].dwDuration) << i;
    EXPECT_EQ(rated[4].dwDuration, 77u);
    for (size_t i : {3u, 5u, 6u}) {
        // 180/90 doubles each duration; the result may exceed twice the plain one by 1 ms from
        // rounding.
        EXPECT_GE(rated[i].dwDuration, 2 * plain[i].dwDuration) << i;
        EXPECT_LE(rated[i].dwDuration, 2 * plain[i].dwDuration + 1) << i;
    }
    EXPECT_EQ(rated.Get()->dwDuration, rated.SumOfDurations());

    // A rate outside the speeds an application may set (54 to 540) is held
    // to them, and a negative rate other than -1 means nothing: a stray
    // rate can neither stretch a sentence 180 times nor cut it to nothing.
    // The record keeps the rate its phonemes were spoken at.
    const struct {
        int32_t rate;
        int32_t kept;
        double factor;  // of the durations from the rated phoneme on
    } cases[] = {{1, 54, 180.0 / 54}, {53, 54, 180.0 / 54}, {100000, 540, 1.0 / 3}, {INT32_MAX, 540, 1.0 / 3},
                 {-5, 0, 1.0},       {INT32_MIN, 0, 1.0},   {54, 54, 180.0 / 54},   {540, 540, 1.0 / 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<PhonemeSpec> odd = specs(p);
        odd[2].rate = c.rate;
        // Phoneme 5 returns to 180, so only phonemes 2 to 4 are scaled.
        odd[5].rate = 180;  // back to normal for the last phonemes
        TestSentence held(odd);
        ASSERT_EQ(driver.WriteSentence(held.Get()), 0);
        EXPECT_EQ(held[2].nRate, c.kept);
        for (size_t i : {2u, 3u, 4u}) {
            // Allows 1 ms either side of the scaled plain duration.
            EXPECT_GE(held[i].dwDuration, static_cast<uint32_t>(c.factor * plain[i].dwDuration) - 1) << i;
            EXPECT_LE(held[i].dwDuration, static_cast<uint32_t>(c.factor * plain[i].dwDuration) + 1) << i;
        }
        // The rewritten durations must also be what the reads deliver, 16 samples per millisecond.
        SentenceReading reading = zeltest::ReadSentence(reader(driver), held, 1000);
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_EQ(reading.phonemeSamples[i], held[i].dwDuration * 16ul) << i;
    }
}

// Units recorded one after the other play the recording itself: exactly,
// but for the cross-fade samples, which truncate.
TEST_F(VarnekTest, ContiguousUnitsPlayTheRecording)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    std::vector<TestVoicePhone> p = phones(8);
    TestSentence sentence(specs(p));
    ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
    SentenceReading reading = zeltest::ReadSentence(reader(driver), sentence, 333);
    const std::vector<short>& out = reading.samples;

    // The output spans from the middle of the first unit to the middle of the last, since the end
    // phonemes play only half their recordings.
    const int first = p[0].start + p[0].length / 2;
    const int last = p.back().start + p.back().length / 2;
    // Each of the 8 phonemes may lose under 1 ms (16 samples) to the division of its duration, so
    // the output is at most 128 samples short of the span.
    ASSERT_GT(out.size(), static_cast<size_t>(last - first - 16 * 8));
    ASSERT_LE(out.size(), static_cast<size_t>(last - first));
    size_t exact = 0;
    for (size_t j = kOverlap; j < out.size(); ++j) {
        short recorded = m_Voice.samples[static_cast<size_t>(first) + j];
        bool crossFade = false;
        for (size_t k = 1; k + 1 < p.size(); ++k) {
            // Join k sits at the middle of inner unit k, measured from the start of the output.
            size_t join = static_cast<size_t>(p[k].start + p[k].length / 2 - first);
            crossFade = crossFade || (j >= join && j < join + kOverlap);
        }
        // Every sample lies within 1 of the recording; only inside a cross-fade may it differ,
        // through truncation.
        ASSERT_LE(std::abs(out[j] - recorded), 1) << j;
        if (!crossFade) {
            ASSERT_EQ(out[j], recorded) << j;
        }
        exact += out[j] == recorded;
    }
    // The fades cover few samples, so over 90% must match exactly.
    EXPECT_GT(exact, out.size() * 9 / 10);
}

TEST_F(VarnekTest, EmptyAndSinglePhonemeSentences)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);

    TestSentence empty({});
    // A stale header duration must be reset to 0 by WriteSentence.
    empty.Get()->dwDuration = 55;
    ASSERT_EQ(driver.WriteSentence(empty.Get()), 0);
    EXPECT_EQ(empty.Get()->dwDuration, 0u);
    SentenceReading reading = zeltest::ReadSentence(reader(driver), empty, 1000);
    // An empty sentence has no opening event: its first read already returns the end.
    ASSERT_EQ(reading.steps.size(), 2u);
    EXPECT_EQ(reading.steps[0].result, 3);
    EXPECT_EQ(reading.steps[0].event, -1);
    EXPECT_EQ(reading.steps[0].count, 0u);

    // The one phoneme has no unit: its duration in silence.
    TestSentence one({{"a", 40, false, 0}});
    ASSERT_EQ(driver.WriteSentence(one.Get()), 0);
    EXPECT_EQ(one[0].dwDuration, 40u);
    reading = zeltest::ReadSentence(reader(driver), one, 100000);
    ASSERT_EQ(reading.steps.size(), 4u);
    EXPECT_EQ(reading.steps[0].event, 0);
    // 40 ms of silence: 640 zero samples in a single read, carrying no next event.
    EXPECT_EQ(reading.steps[1].count, 640u);
    EXPECT_EQ(reading.steps[1].event, -1);
    EXPECT_EQ(reading.steps[2].result, 3);
    EXPECT_EQ(reading.samples, std::vector<short>(640, 0));
}

// A sentence whose targets cannot be built is refused before selection;
// its reads deliver its phonemes with their own durations in silence, never
// a sample of the sentence before.
TEST_F(VarnekTest, UnbuildableSentenceReadsAsSilence)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    TestSentence good(specs(phones(6)));
    // Both an unknown name and a null name make the targets unbuildable.
    for (const char* bad : {"zz", static_cast<const char*>(nullptr)}) {
        // Two reads leave the driver in the middle of a good sentence, so any leak of its samples
        // into the refused sentence would show.
        ASSERT_EQ(driver.WriteSentence(good.Get()), 0);
        short buffer[500];
        unsigned long count = 500;
        tagTTSPhoneme* event = nullptr;
        ASSERT_EQ(driver.ReadBuffer(buffer, &count, &event), 0);
        count = 500;
        ASSERT_EQ(driver.ReadBuffer(buffer, &count, &event), 0);

        TestSentence wrong({{"a", 30, false, 0}, {bad, 50, false, 0}, {"m", 20, false, 0}});
        // The refused sentence keeps its written durations and can still be read.
        EXPECT_EQ(driver.WriteSentence(wrong.Get()), TTSSYN_E_EXCEPTION);
        EXPECT_EQ(wrong[1].dwDuration, 50u);
        SentenceReading reading = zeltest::ReadSentence(reader(driver), wrong, 100000);
        ASSERT_EQ(reading.steps.size(), 6u);
        // 30, 50 and 20 ms give 480, 800 and 320 samples: 1600 zeros in all.
        EXPECT_EQ(reading.steps[1].count, 480u);
        EXPECT_EQ(reading.steps[2].count, 800u);
        EXPECT_EQ(reading.steps[3].count, 320u);
        EXPECT_EQ(reading.steps[4].result, 3);
        EXPECT_EQ(reading.samples, std::vector<short>(1600, 0));
    }
    // The refusal is reported in the voice's log.
    EXPECT_NE(m_Work.QxLog().find("FATAL ERROR IN FILE:"), std::string::npos);
    // After two refusals the same driver still speaks a good sentence with sound.
    ASSERT_EQ(driver.WriteSentence(good.Get()), 0);
    SentenceReading reading = zeltest::ReadSentence(reader(driver), good, 4096);
    EXPECT_NE(reading.samples, std::vector<short>(reading.samples.size(), 0));
}

TEST_F(VarnekTest, SpeedSetsTheDurationFactor)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    const struct {
        int speed;
        int result;
        float ratio;
    } cases[] = {{100, 0, 1.0f}, {101, 0, 1.0f}, {99, 0, 100.0f / 99}, {50, 0, 2.0f},
                 {200, 0, 0.5f}, {0, -10, 0.5f},  {-20, -10, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(driver.SetSpeed(c.speed), c.result) << c.speed;
        EXPECT_EQ(driver.GetSpeedRatio(), c.ratio) << c.speed;
    }

    std::vector<TestVoicePhone> p = phones(6);
    TestSentence normal(specs(p));
    TestSentence slow(specs(p));
    TestSentence fast(specs(p));
    // Speed 100 gives the reference durations for the slow and fast sentences.
    ASSERT_EQ(driver.SetSpeed(100), 0);
    ASSERT_EQ(driver.WriteSentence(normal.Get()), 0);
    for (auto& s : {std::make_pair(50, &slow), std::make_pair(200, &fast)}) {
        ASSERT_EQ(driver.SetSpeed(s.first), 0);
        ASSERT_EQ(driver.WriteSentence(s.second->Get()), 0);
        SentenceReading reading = zeltest::ReadSentence(reader(driver), *s.second, 1000);
        long loud = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            // Speed 50 gives factor 2, speed 200 factor 0.5; each duration must match within 1 ms.
            double factor = 100.0 / s.first;
            EXPECT_NEAR((*s.second)[i].dwDuration, factor * normal[i].dwDuration, 1.0) << s.first << " " << i;
            EXPECT_EQ(reading.phonemeSamples[i], (*s.second)[i].dwDuration * 16ul);
        }
        for (short v : reading.samples)
            loud += std::abs(v) > 1000;
        // More than a quarter of loud samples shows that time-scaled output carries the voice, not
        // silence.
        EXPECT_GT(loud, static_cast<long>(reading.samples.size() / 4)) << s.first;
    }
}

// Rates that switch between the time-scaling stage and direct reading
// within a sentence never play a sample twice or skip a stretch: on a voice
// whose audio rises and falls by one a sample, the output never jumps far.
TEST_F(VarnekTest, SwitchingTheStageInASentenceReplaysNothing)
{
    // Overwrites the voice's .wav audio before Init, so the key written below points at the
    // triangle.
    FILE* file = std::fopen(m_Files.File(".wav").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::vector<short> triangle(m_Voice.samples.size());
    for (size_t i = 0; i < triangle.size(); ++i)
        triangle[i] = static_cast<short>(std::abs(static_cast<int>(i % 60000) - 30000) - 15000);
    ASSERT_TRUE(write_riff_header(file, RIFF_PCM16, 1, kRate, static_cast<long>(triangle.size())));
    for (short v : triangle) {
        // The 16-bit samples are written little-endian, low byte first.
        unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF)};
        ASSERT_EQ(std::fwrite(bytes, 1, 2, file), 2u);
    }
    std::fclose(file);

    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    std::vector<TestVoicePhone> p = phones(9);
    std::vector<PhonemeSpec> spec = specs(p);
    // Rates alternate between 120 and 180 every two phonemes, switching the path four times.
    spec[1].rate = 120; // slower: through the stage
    spec[3].rate = 180; // normal: direct
    spec[5].rate = 120;
    spec[7].rate = 180;
    TestSentence sentence(spec);
    ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
    SentenceReading reading = zeltest::ReadSentence(reader(driver), sentence, 250);
    const std::vector<short>& out = reading.samples;
    // The last phoneme's samples are left out of the check.
    size_t end = out.size() - reading.phonemeSamples.back();
    for (size_t j = kOverlap; j + 1 < end; ++j) {
        int jump = out[j + 1] - out[j];
        // Neighbouring recorded samples differ by 1, so a replayed or skipped stretch shows as a
        // jump of its length; 600 still leaves room for time-scaling and joins.
        ASSERT_LT(std::abs(jump), 600) << "at " << j << " of " << out.size();
    }
}

TEST_F(VarnekTest, ResetDropsTheSentence)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    TestSentence sentence(specs(phones(5)));
    ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
    short buffer[100];
    unsigned long count = 100;
    tagTTSPhoneme* event = nullptr;
    ASSERT_EQ(driver.ReadBuffer(buffer, &count, &event), 0);
    // Reset after the first read drops the sentence: the next read ends at once with no samples
    // and no event.
    ASSERT_EQ(driver.Reset(), 0);
    count = 100;
    EXPECT_EQ(driver.ReadBuffer(buffer, &count, &event), 3);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(event, nullptr);
}

// Without a voice every operation refuses and leaves its arguments alone.
TEST_F(VarnekTest, UninitialisedDriverRefusesAndChangesNothing)
{
    CVarnek driver(nullptr);
    TestSentence sentence(specs(phones(4)));
    // Kept to show that a refused WriteSentence does not rewrite durations.
    const uint32_t duration = sentence[1].dwDuration;
    EXPECT_EQ(driver.WriteSentence(sentence.Get()), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(sentence[1].dwDuration, duration);
    short buffer[4] = {1, 2, 3, 4};
    unsigned long count = 4;
    tagTTSPhoneme* event = &sentence[0];
    EXPECT_EQ(driver.ReadBuffer(buffer, &count, &event), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(event, &sentence[0]);
    EXPECT_EQ(buffer[0], 1);
    // A null buffer is refused as a bad argument even before the driver's voice is checked.
    EXPECT_EQ(driver.ReadBuffer(nullptr, &count, &event), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(driver.Reset(), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(driver.SetSpeed(50), TTSSYN_E_EXCEPTION);
    // Without a voice the speed ratio stays at its default 1.0, and GetLastError still reports 0.
    EXPECT_EQ(driver.GetSpeedRatio(), 1.0f);
    int rate = 5;
    EXPECT_EQ(driver.GetSamplingRate(&rate), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(rate, 5);
    EXPECT_EQ(driver.GetLastError(), 0);
    EXPECT_EQ(driver.Close(), 0);
}

TEST_F(VarnekTest, InitReportsWhatIsWrong)
{
    namespace fs = std::filesystem;
    // The Ogg audio copied under a .vca suffix is refused with TTSSYN_E_NOAUDIO rather than
    // TTSSYN_E_VOICE.
    fs::copy_file(m_Files.File(".ogg"), m_Files.File(".vca"));
    // 200 bytes of text as the database make the voice unreadable.
    m_Work.Write("noise.wav", std::string(200, 'x'));
    KeyValues noisy = m_Files.Values();
    noisy["Database"] = m_Work.File("noise.wav");
    std::string noisyKey = zeltest::VoiceKey(
        zeltest::WriteConfiguration(m_Work.Dir(), "noisy.xml", {{"testvoice", noisy}}), "testvoice");

    const struct {
        std::string key;
        int result;
        int lastError;
    } cases[] = {
        {VoiceKey(m_Work.File("absent.xml"), "testvoice"), TTSSYN_E_VOICE, TTSSYN_E_VOICE},
        {key(".wav", "ok.xml") + "Absent", TTSSYN_E_VOICE, TTSSYN_E_VOICE},
        {key(".vca", "vca.xml"), TTSSYN_E_NOAUDIO, TTSSYN_E_NOAUDIO},
        {noisyKey, TTSSYN_E_VOICE, TTSSYN_E_VOICE},
    };
    for (const auto& c : cases) {
        CVarnek driver(nullptr);
        EXPECT_EQ(driver.Init(c.key.c_str()), c.result) << c.key;
        EXPECT_EQ(driver.GetLastError(), c.lastError) << c.key;
        // A failed Init leaves the driver uninitialised.
        EXPECT_FALSE(driver.IsInitialised());
    }
    CVarnek driver(nullptr);
    EXPECT_EQ(driver.Init(nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(driver.GetLastError(), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(driver.Init(key().c_str()), 0);
    EXPECT_EQ(driver.GetLastError(), 0);
    int rate = 0;
    EXPECT_EQ(driver.GetSamplingRate(&rate), 0);
    EXPECT_EQ(rate, kRate);
    // A second Init on a working driver is refused and keeps the voice already loaded.
    EXPECT_EQ(driver.Init(key().c_str()), TTSSYN_E_EXCEPTION);
    EXPECT_TRUE(driver.IsInitialised());
    // The one initialised driver holds the only registry entry.
    EXPECT_EQ(g_QXList.GetCount(), 1);
}

TEST_F(VarnekTest, TargetArrayGrowsForLongSentences)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    // The target array starts with room for 500 and grows to 901 for 600 phonemes.
    EXPECT_EQ(driver.GetTargetCapacity(), 500u);
    std::vector<PhonemeSpec> spec;
    for (size_t i = 0; i < 600; ++i)
        spec.push_back({m_Voice.phonemes[1 + (i * 7 + i / 9) % (m_Voice.phonemes.size() - 1)].c_str(), 80, false, 0});
    TestSentence sentence(spec);
    ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
    EXPECT_EQ(driver.GetTargetCapacity(), 901u);
    TestSentence shorter(specs(phones(4)));
    ASSERT_EQ(driver.WriteSentence(shorter.Get()), 0);
    // A shorter sentence does not shrink the array.
    EXPECT_EQ(driver.GetTargetCapacity(), 901u);
}

TEST_F(VarnekTest, PitchIsTakenFromTheNearestPhonemeWithPoints)
{
    CVarnek driver(nullptr);
    ASSERT_EQ(driver.Init(key().c_str()), 0);
    TestSentence sentence(specs(phones(6)));
    tagTTSPitch first[] = {{0, 120}, {60, 140}};
    tagTTSPitch fourth[] = {{30, 200}};
    sentence[1].dwPitchCount = 2;
    sentence[1].lpPitch = first;
    sentence[4].dwPitchCount = 1;
    sentence[4].lpPitch = fourth;
    sentence[5].dwPitchCount = 3; // points announced but missing
    ASSERT_EQ(driver.WriteSentence(sentence.Get()), 0);
    const struct {
        unsigned long phoneme;
        long position;
        int f0;
    } cases[] = {{0, 50, 110}, {1, 0, 120}, {1, 50, 140}, {1, 90, 140}, {2, 50, 140},
                 {3, 50, 140}, {5, 50, 200}, {6, 50, 110}};
    // Phoneme 0 and index 6 get 110; phonemes 2 and 3 take 140, the last point of phoneme 1;
    // phoneme 5's announced points are ignored, so it takes 200 from phoneme 4.
    for (const auto& c : cases)
        EXPECT_EQ(driver.DetectPitch(c.phoneme, c.position), c.f0) << c.phoneme << " at " << c.position;

    // Phoneme 0 is never looked back to: phoneme 1 looks ahead.
    TestSentence ahead(specs(phones(4)));
    tagTTSPitch early[] = {{50, 300}};
    tagTTSPitch later[] = {{10, 250}, {80, 260}};
    ahead[0].dwPitchCount = 1;
    ahead[0].lpPitch = early;
    ahead[2].dwPitchCount = 2;
    ahead[2].lpPitch = later;
    ASSERT_EQ(driver.WriteSentence(ahead.Get()), 0);
    // Phoneme 1 takes 250, the first point of phoneme 2, not 300 from phoneme 0; phoneme 3 takes
    // 260, the last point of phoneme 2.
    EXPECT_EQ(driver.DetectPitch(1, 50), 250);
    EXPECT_EQ(driver.DetectPitch(3, 50), 260);
}

// Drivers of one voice on several threads share the database and produce
// what one driver alone produces.
TEST_F(VarnekTest, ConcurrentDriversMatchASingleOne)
{
    // The .vcm form of the audio is shared by every driver below.
    std::string voice = key(".vcm");
    std::vector<TestVoicePhone> p = phones(7);
    // Each call builds its own driver and speaks the sentence three times, appending all samples
    // to out.
    auto speak = [&](std::vector<short>& out) {
        CVarnek driver(nullptr);
        // On any failure out is left short, and the comparison below fails.
        if (driver.Init(voice.c_str()) != 0)
            return;
        for (int round = 0; round < 3; ++round) {
            TestSentence sentence(specs(p));
            if (driver.WriteSentence(sentence.Get()) != 0)
                return;
            SentenceReading reading = zeltest::ReadSentence(reader(driver), sentence, 512);
            out.insert(out.end(), reading.samples.begin(), reading.samples.end());
        }
    };
    std::vector<short> alone;
    speak(alone);
    ASSERT_FALSE(alone.empty());
    std::vector<std::vector<short>> outputs(4);
    std::vector<std::thread> threads;
    for (auto& out : outputs)
        threads.emplace_back(speak, std::ref(out));
    for (auto& thread : threads)
        thread.join();
    for (const auto& out : outputs)
        EXPECT_EQ(out, alone);
    // Once every driver is gone, the shared entry has been released from the registry.
    EXPECT_EQ(g_QXList.GetCount(), 0);
}

} // namespace
