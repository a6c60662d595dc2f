// Pull reading on an instance: texts inserted, sentences made and their
// samples read on the caller's thread, with codecs, phoneme tags and
// failures of the language module.

#include <gtest/gtest.h>

#include <memory>

#include "codec/codec.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "voice/speech_font.h"
#include "text/text.h"

namespace {

using zeltest::EngineFixture;
using zeltest::Expect;
using zeltest::ExpectedText;
using zeltest::PhonemeNames;

// What a run of read steps gave.
struct Pulled {
    // Every sample handed back across the run, in order; a step contributes only its first got
    // samples.
    std::vector<short> samples;
    // One entry per step that made a sentence, as PhonemeNames renders it, so it can be compared
    // with ExpectedText::sentences.
    std::vector<std::string> sentences;  // made, in order
    // One entry per step that brought a phoneme event; the first phoneme of a sentence arrives on
    // a step of its own with no samples.
    std::vector<std::string> phonemes;   // events, in order
    // The got of every step that returned 0, including the zero counts of sentence steps and lone
    // phoneme steps.
    std::vector<unsigned long> gots;
    // The first nonzero return code; the tests expect 3, which ends the texts.
    int last = 0;
};

class EnginePull : public EngineFixture {
protected:
    // ReadEx steps of count samples until one returns something else than 0.
    static Pulled PullSteps(CEngine& engine, unsigned int count = 4096, int maxSteps = 10000)
    {
        Pulled r;
        std::vector<short> buffer(count);
        for (int step = 0; step < maxSteps; ++step) {
            // Preset to a value ReadEx would never leave there, so a step that does not write got
            // fails the checks below.
            unsigned long got = 0xDEAD;
            // Both out pointers start non-null, so the sentence and phoneme checks below hold only
            // if ReadEx writes them on every step, null when it has nothing to give.
            tagTTSPhoneme* phoneme = reinterpret_cast<tagTTSPhoneme*>(1);
            tagTTSSentence* sentence = reinterpret_cast<tagTTSSentence*>(1);
            r.last = engine.ReadEx(buffer.data(), count, &got, &phoneme, &sentence);
            // Any nonzero code ends the run, and the step that ends it must hand back no samples.
            if (r.last != 0) {
                EXPECT_EQ(got, 0u);
                return r;
            }
            // With count 100000 the cap of 4096 samples per step keeps got well below count; this
            // only checks the upper bound.
            EXPECT_LE(got, count);
            r.gots.push_back(got);
            // Whatever lies past got in the buffer is stale from earlier steps and is ignored.
            r.samples.insert(r.samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
            if (phoneme)
                r.phonemes.push_back(phoneme->lpName);
            if (sentence) {
                // A step makes a sentence or reads: never both.
                EXPECT_EQ(got, 0u);
                EXPECT_EQ(phoneme, nullptr);
                // The sentence step hands back no samples and no phoneme; those come on the
                // following steps.
                r.sentences.push_back(PhonemeNames(sentence));
            }
        }
        // maxSteps bounds the loop, so an engine that never reports the end fails here instead of
        // hanging the test.
        ADD_FAILURE() << "no end after " << maxSteps << " steps";
        return r;
    }

    // The encoded bytes of whole Read calls of count samples until 3.
    static std::vector<unsigned char> ReadAll(CEngine& engine, unsigned int count, double bytesPerSample)
    {
        std::vector<unsigned char> out;
        for (int call = 0; call < 1000; ++call) {
            // Sized for count samples at the codec's rate plus slack, and filled with 0xEE; for
            // ADPCM at 1000 samples that is 500 + 8 = 508 bytes.
            std::vector<unsigned char> buffer(static_cast<size_t>(count * bytesPerSample) + 8, 0xEE);
            unsigned long got = 0;
            int rc = engine.Read(buffer.data(), count, &got);
            // Keeps got * bytesPerSample bytes; for ADPCM, 1000 samples are 500 bytes.
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got * bytesPerSample));
            // Only the final call may return 3, and it may be partial; its bytes were already kept
            // above.
            if (rc == 3)
                return out;
            // Every call before the end must fill the whole count, so the pieces join with no
            // gaps.
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(got, count);
        }
        ADD_FAILURE() << "Read never ended";
        return out;
    }

    // The sentence list of an expectation alone, without its samples.
    static std::vector<std::string> Names(const ExpectedText& e) { return e.sentences; }
};

TEST_F(EnginePull, StepsMakeSentencesThenReadTheirSamplesAndPhonemes)
{
    auto engine = Open();
    // The period splits this text into two sentences, and Expect gives them lower-cased: "ab" and
    // "7c"; the second Insert queues a third text, "d".
    ASSERT_EQ(engine->Insert("Ab. 7c", 0), 0);
    ASSERT_EQ(engine->Insert("d", 0), 0);
    Pulled r = PullSteps(*engine);
    ExpectedText e = Expect({"ab", "7c", "d"});
    EXPECT_EQ(r.last, 3);
    EXPECT_EQ(r.sentences, e.sentences);
    // Every sentence is framed by a "_" phoneme before and after its letters, so three sentences
    // give 11 events.
    EXPECT_EQ(r.phonemes, (std::vector<std::string>{"_", "a", "b", "_", "_", "7", "c", "_", "_", "d", "_"}));
    EXPECT_EQ(r.samples, e.samples);
    // The first step brings the sentence, the next its first phoneme
    // alone, then one phoneme's samples per step.
    ASSERT_GE(r.gots.size(), 3u);
    EXPECT_EQ(r.gots[0], 0u);
    EXPECT_EQ(r.gots[1], 0u);
    // 800 samples: the 50 ms leading silence at 16 samples per millisecond, the same rate as the 8
    // samples per millisecond of the 8000 Hz voice in VoiceTagsSwitchTheVoiceMidText.
    EXPECT_EQ(r.gots[2], 50u * 16);
    // Everything was handed back and nothing is left waiting.
    EXPECT_EQ(CEngineProbe::m_sentences(*engine).GetCount(), 0);
    EXPECT_TRUE(CEngineProbe::m_texts(*engine).IsEmpty());
    // Every text the language module created has been released.
    EXPECT_EQ(m_nlp.live("text"), 0);
    // Once the texts are done, a further ReadEx returns 3 again, and null phoneme and sentence
    // pointers are accepted.
    EXPECT_EQ(engine->ReadEx(std::vector<short>(16).data(), 16, std::vector<unsigned long>(1).data(), nullptr,
                             nullptr),
              3);
}

TEST_F(EnginePull, SmallStepsAndTheCap)
{
    auto engine = Open();
    ExpectedText e = Expect({"abc"});
    // One sample per step, an odd count, and a count far above the cap; all three must give the
    // same samples.
    for (unsigned int count : {1u, 333u, 100000u}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(engine->Insert("abc", 0), 0);
        // A count of 1 needs about one step per sample, hence the larger step bound.
        Pulled r = PullSteps(*engine, count, 100000);
        EXPECT_EQ(r.samples, e.samples);
        // 100000 was asked for, but no step hands back more than 4096 samples.
        for (unsigned long got : r.gots)
            EXPECT_LE(got, 4096u);
    }
}

TEST_F(EnginePull, ReadFillsWholeCountsAndEndsWithThree)
{
    auto engine = Open();
    ExpectedText e = Expect({"abcdefghij", "klmnopqrst"});
    // More than 20000 samples, so at least two full 10000-sample calls happen before the partial
    // last one.
    ASSERT_GT(e.samples.size(), 20000u);
    ASSERT_EQ(engine->Insert("abcdefghij. klmnopqrst", 0), 0);
    std::vector<short> all;
    for (;;) {
        // Filled with 0x7777, so samples the engine did not write would show up in the comparison
        // if got were too large.
        std::vector<short> buffer(10000, 0x7777);
        unsigned long got = 0;
        int rc = engine->Read(buffer.data(), 10000, &got);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (rc == 3) {
            // The call that ends the texts is the one that comes up short.
            EXPECT_LT(got, 10000u);
            break;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(got, 10000u);
    }
    EXPECT_EQ(all, e.samples);
    // Preset to 99 to prove that Read writes 0 once the texts are done.
    unsigned long got = 99;
    short one[4];
    EXPECT_EQ(engine->Read(one, 4, &got), 3);
    EXPECT_EQ(got, 0u);
}

TEST_F(EnginePull, BadArguments)
{
    auto engine = Open();
    short buffer[8];
    unsigned long got = 0;
    // A null buffer, a null got pointer and a zero count are each refused, and the zero count is
    // logged.
    EXPECT_EQ(engine->Read(nullptr, 8, &got), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine->Read(buffer, 8, nullptr), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine->Read(buffer, 0, &got), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Read:Argument 0"));
    EXPECT_EQ(engine->ReadEx(nullptr, 8, &got, nullptr, nullptr), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine->ReadEx(buffer, 0, &got, nullptr, nullptr), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(engine->Insert(nullptr, 0), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Insert:No text"));
    // Flags 0x7F are refused when the text container is created, not when they are checked up
    // front.
    EXPECT_EQ(engine->Insert("abc", 0x7F), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Insert:Creating Text container"));
    // ZELTTS_TXT_FILE treats the text as a path, and a path that does not exist is refused.
    EXPECT_EQ(engine->Insert(m_dir.File("missing.txt").c_str(), ZELTTS_TXT_FILE), E_ZELTTS_INVALIDARG);
}

TEST_F(EnginePull, CodecsEncodeWhatIsRead)
{
    const struct {
        CodecType type;
        double bytesPerSample;
    } cases[] = {
        {CodecType::Coder8Lin, 1}, {CodecType::CoderALaw, 1}, {CodecType::CoderMULaw, 1}, {CodecType::CoderAdpcm, 0.5},
    };
    ExpectedText e = Expect({"abc", "de"});
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto engine = Open();
        // The instance's own codec is deleted before the probe swaps in one of the tested type,
        // and the type field is set to match it.
        delete CEngineProbe::m_lpCodec(*engine);
        CEngineProbe::m_lpCodec(*engine) = CreateCodec(c.type);
        CEngineProbe::m_dwCodecType(*engine) = c.type;
        // A second codec of the same type encodes all the expected samples in one Process call;
        // encoding them piecewise through the engine must give exactly the same bytes.
        std::unique_ptr<Codec> reference(CreateCodec(c.type));
        std::vector<short> samples = e.samples;
        ASSERT_EQ(reference->Process(samples.data(), static_cast<unsigned>(samples.size())), 0);
        std::vector<unsigned char> expected(reference->GetOutputBuffer(),
                                            reference->GetOutputBuffer() + reference->GetOutputBytes());

        // Two sentences, so the encoded stream has to continue across a sentence boundary as well
        // as across calls.
        ASSERT_EQ(engine->Insert("abc. de", 0), 0);
        // 1000 samples a call: the steps' pieces land one after another.
        std::vector<unsigned char> got = ReadAll(*engine, 1000, c.bytesPerSample);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(EnginePull, VolumeAndOutputTags)
{
    // The tag rides on the next phoneme, whose event comes with the
    // samples leading up to it: "vol=" takes effect on those samples,
    // "out=" from the step after.
    auto scaled = [](std::vector<short> s, size_t from, size_t to, int percent) {
        // Integer scaling truncates toward zero, which is what the expectation needs to match
        // sample for sample.
        for (size_t i = from; i < to; ++i)
            s[i] = static_cast<short>(s[i] * percent / 100);
        return s;
    };
    auto without = [](std::vector<short> s, size_t from, size_t to) {
        // Drops the samples in [from, to), which is how the expectation models stretches read
        // while output is off.
        s.erase(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to));
        return s;
    };
    // 800 samples of leading silence, then 1280 samples (80 ms) per letter: b = 2080, c = 3360,
    // and end = 3360 + 2560 + 640 = 6560, the last 640 being the closing silence.
    const size_t a = 50 * 16, b = a + 1280, c = b + 1280, end = c + 2 * 1280 + 640;
    std::vector<short> plain = Expect({"abcd"}).samples;
    ASSERT_EQ(plain.size(), end);
    const struct {
        const char* text;
        std::vector<short> samples;
        uint32_t volume;
    } cases[] = {
        {"\\vol=32768\\ab cd", scaled(plain, a, end, 50), 50},
        {"ab \\vol=65535\\cd", plain, 100},
        {"ab \\vol=65536\\cd", scaled(plain, b, end, 0), 0},
        {"\\OUT=0\\ab \\out=1\\cd", without(plain, a, c), 100},
        {"\\out=0\\ab \\xrstx\\cd", without(plain, a, c), 100},
        {"\\ out=0 \\abcd", without(plain, a, end), 100},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.text);
        auto engine = Open();
        ASSERT_EQ(engine->Insert(t.text, ZELTTS_TXT_TAGS), 0);
        Pulled r = PullSteps(*engine);
        EXPECT_EQ(r.last, 3);
        EXPECT_EQ(r.samples, t.samples);
        EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetVolume(), t.volume);
        // The end of the texts turns the output on again.
        EXPECT_TRUE(CEngineProbe::m_bOutputOn(*engine));
    }
}

TEST_F(EnginePull, ParsePhonemeRatesAndTags)
{
    auto engine = Open();
    const struct {
        int32_t rate;
        const char* tag;
        uint32_t speedBefore, speed;
        bool outBefore, out;
        // Columns: rate, tag, text speed before and after, output flag before and after, and codec
        // volume after.
        unsigned long volume;
    } cases[] = {
        {180, nullptr, 0, 100, true, true, 100},     {90, nullptr, 0, 50, true, true, 100},
        {0, nullptr, 70, 70, true, true, 100},       {-1, nullptr, 70, 100, true, true, 100},
        // Rates beyond the speeds an application may set are held to them;
        // other negative rates mean nothing.
        {1, nullptr, 0, 30, true, true, 100},        {100000, nullptr, 0, 300, true, true, 100},
        {-5, nullptr, 70, 70, true, true, 100},      {INT32_MIN, nullptr, 70, 70, true, true, 100},
        {0, "  OUT=0  ", 0, 0, true, false, 100},    {0, "out=7", 0, 0, false, true, 100},
        {0, "xRSTx", 0, 0, false, true, 100},        {0, "vol=65535", 0, 0, true, true, 100},
        {0, "VOL=32768", 0, 0, true, true, 50},      {0, "vol=65536", 0, 0, true, true, 0},
        {0, "mrk=3", 0, 0, false, false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag ? c.tag : std::to_string(c.rate));
        // One instance is shared by every case, so the codec volume, both speeds and the output
        // flag are reset each time.
        CEngineProbe::m_lpCodec(*engine)->SetVolume(100);
        CEngineProbe::m_dwSpeed(*engine) = 0;
        CEngineProbe::m_dwTextSpeed(*engine) = c.speedBefore;
        CEngineProbe::m_bOutputOn(*engine) = c.outBefore;
        tagTTSPhoneme p{};
        p.dwSize = sizeof p;
        p.nRate = c.rate;
        // lpTags is an array of char*, so the const tag is cast for the one-element array.
        char* tags[1] = {const_cast<char*>(c.tag)};
        if (c.tag) {
            p.lpTags = tags;
            p.dwTagCount = 1;
        }
        CEngineProbe::ParsePhoneme(*engine, &p);
        // For the rest of the text only: the instance's speed stays.
        EXPECT_EQ(CEngineProbe::m_dwTextSpeed(*engine), c.speed);
        EXPECT_EQ(CEngineProbe::m_dwSpeed(*engine).load(), 0u);
        EXPECT_EQ(CEngineProbe::m_bOutputOn(*engine), c.out);
        EXPECT_EQ(CEngineProbe::m_lpCodec(*engine)->GetVolume(), c.volume);
    }
}

// A speed tag holds for the rest of its text, on every voice and through
// the chunks the preprocessors cut (which take the text's speed); the next
// text starts at the instance's own speed again.
TEST_F(EnginePull, SpeedTagsEndWithTheirText)
{
    // One voice without a text preprocessor and one with "AlrArEn", so both the plain path and the
    // preprocessor's chunks are covered.
    const char* const textpros[] = {"", "AlrArEn"};
    for (const char* textpro : textpros)
        AddVoice(std::string("Anna") + textpro, "Fake", {{"Textpro", textpro}},
                 {{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}});
    for (const char* textpro : textpros) {
        SCOPED_TRACE(textpro);
        auto engine = Open(std::string("Anna") + textpro);
        ASSERT_TRUE(engine);
        ASSERT_EQ(engine->Insert("abab", ZELTTS_TXT_TAGS), 0);
        // Length of the untagged text at the instance's own speed, the baseline for the other two
        // reads.
        const size_t normal = PullSteps(*engine).samples.size();
        ASSERT_EQ(engine->Insert("\\spd=90\\ab. abab", ZELTTS_TXT_TAGS), 0);
        const size_t tagged = PullSteps(*engine).samples.size();
        // The tagged text has six letters to the baseline's four and is spoken slower, so it must
        // be more than half as long again.
        EXPECT_GT(tagged, normal * 3 / 2);
        ASSERT_EQ(engine->Insert("abab", ZELTTS_TXT_TAGS), 0);
        // The same text as the baseline, read right after, is exactly as long, so the speed tag
        // ended with its text.
        EXPECT_EQ(PullSteps(*engine).samples.size(), normal);
        // The instance's own speed, 0 when never set, is untouched by the tag.
        EXPECT_EQ(CEngineProbe::m_dwSpeed(*engine).load(), 0u);
    }
}

TEST_F(EnginePull, LanguageModuleFailuresEndOnlyTheirChunk)
{
    // Each failure loses what the module could not give; the texts after
    // it are still read, and every completion fires once.
    const struct {
        const char* script;
        std::vector<std::string> sentences;
    } cases[] = {
        {"extract 0 -5", {"ab", "gh"}},
        {"fail TTSNLP_createText -3 1", {"gh"}},
        {"phonetize -4", {"cd", "ef", "gh"}},
        {"extract 1", {"gh"}},
        {"phonetize null", {"cd", "ef", "gh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto engine = Open();
        // The script makes the fake language module fail at one point; the expected sentences are
        // what survives each failure.
        ASSERT_EQ(m_nlp.script(c.script), 0);
        ASSERT_EQ(engine->Insert("ab. cd. ef", 0), 0);
        // The completion is attached to the first text, the tail after one Insert, so it checks
        // that a text whose chunk failed still completes.
        auto done = std::make_shared<CZelCompletion>();
        static_cast<CText*>(CEngineProbe::m_texts(*engine).GetTail())->m_lpSignal = done;
        ASSERT_EQ(engine->Insert("gh", 0), 0);
        Pulled r = PullSteps(*engine);
        EXPECT_EQ(r.last, 3);
        EXPECT_EQ(r.sentences, Expect(c.sentences).sentences);
        EXPECT_EQ(r.samples, Expect(c.sentences).samples);
        EXPECT_TRUE(done->IsComplete());
        EXPECT_EQ(m_nlp.live("text"), 0);
        // Clears the script and counters so that the next case starts with a module that works.
        m_nlp.reset();
    }
}

TEST_F(EnginePull, ResetDropsTextsAndSentencesAndCompletesThem)
{
    auto engine = Open();
    ASSERT_EQ(engine->Insert("ab. cd", 0), 0);
    auto first = std::make_shared<CZelCompletion>();
    static_cast<CText*>(CEngineProbe::m_texts(*engine).GetTail())->m_lpSignal = first;
    ASSERT_EQ(engine->Insert("ef", 0), 0);
    auto second = std::make_shared<CZelCompletion>();
    static_cast<CText*>(CEngineProbe::m_texts(*engine).GetTail())->m_lpSignal = second;
    // Into the first text's first sentence.
    std::vector<short> buffer(4096);
    unsigned long got = 0;
    // Four steps: a sentence, its first phoneme alone, then two steps of samples, so Reset
    // interrupts a sentence partway through.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(engine->ReadEx(buffer.data(), 4096, &got, nullptr, nullptr), 0);
    // Reset completes both texts' signals, even the one never started, and empties both queues.
    EXPECT_EQ(engine->Reset(), 0);
    EXPECT_TRUE(first->IsComplete());
    EXPECT_TRUE(second->IsComplete());
    EXPECT_EQ(CEngineProbe::m_sentences(*engine).GetCount(), 0);
    EXPECT_TRUE(CEngineProbe::m_texts(*engine).IsEmpty());
    EXPECT_EQ(engine->GetState(), static_cast<uint32_t>(ENGINE_READY));
    // After Reset there is nothing left to read, so Read reports the end at once.
    EXPECT_EQ(engine->Read(buffer.data(), 16, &got), 3);

    // The instance reads again from scratch.
    ASSERT_EQ(engine->Insert("xy", 0), 0);
    // The fresh text reads exactly as it would on a new instance: nothing left from before the
    // Reset.
    Pulled r = PullSteps(*engine);
    EXPECT_EQ(r.samples, Expect({"xy"}).samples);
}

TEST_F(EnginePull, VoiceTagsSwitchTheVoiceMidText)
{
    AddVoice("Anna");
    // Bert runs at 8000 Hz, so the part Bert speaks has 8 samples per millisecond instead of 16.
    AddVoice("Bert", "Fake", {{"Freq", "8000"}});
    auto engine = Open("Anna");
    ASSERT_EQ(engine->Insert("ab \\vce=voice=Bert\\cd", ZELTTS_TXT_TAGS), 0);
    Pulled r = PullSteps(*engine);
    EXPECT_EQ(r.last, 3);
    ASSERT_EQ(r.sentences.size(), 2u);
    // The tag loaded Bert as a second voice on the instance.
    EXPECT_EQ(engine->GetNumVoices(), 2);
    // The second chunk comes from Bert's plug-in instance at 8000 Hz.
    std::vector<short> anna = Expect({"ab"}).samples;
    ASSERT_GT(r.samples.size(), anna.size());
    // Everything up to the tag is exactly what Anna gives for "ab" on its own.
    EXPECT_EQ(std::vector<short>(r.samples.begin(), r.samples.begin() + static_cast<long>(anna.size())), anna);
    // A later chunk opens with the configured leading silence too (50 ms
    // by default), and keeps the module's closing one.
    EXPECT_EQ(r.samples.size() - anna.size(), (50 + 160 + ZELFAKE_NLP_SILENCE_MS) * 8u);
    // The voice chosen by the tag stays the main voice once the text is read.
    EXPECT_STREQ(engine->GetMainVoiceName(), "Bert");
}

} // namespace
