// What one PrivZelTTS_ReadEx call hands back, on a table of texts and
// counts: the next sentence alone, or one read of the synthesizer (its
// samples, and the phoneme that starts where they end), or the end of the
// texts. Each phoneme's samples are those of the calls after the one that
// handed it out.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/support/unit_voice.h"
#include "engine/api/zeltts_fixture.h"
#include "support/working_directory.h"

namespace {

using zeltest::Expect;
using zeltest::PhonemeNames;
using zeltest::ZelTtsFixture;

// One call, as it came back, with what its records held while they were
// valid.
struct Step {
    int rc;
    unsigned long got;
    bool phonemeSet, sentenceSet;  // *phoneme, *sentence were written
    bool hasPhoneme, hasSentence;
    std::string sentenceNames;  // the phoneme names of a sentence handed out
    uint32_t sentencePhonemes;  // and its phoneme count
    long phonemeIndex;          // where the phoneme lies in the current sentence, -1 outside
    std::string phonemeName;
    uint32_t phonemeMs;  // its duration
    std::vector<short> samples;
};

class ZelTtsReadEx : public ZelTtsFixture {
protected:
    // The calls of count samples until one answers something else than 0.
    std::vector<Step> ReadSteps(const zeltest::ZelTtsApi& tts, unsigned int count)
    {
        std::vector<Step> steps;
        tagTTSSentence* current = nullptr;
        tagTTSPhoneme* const unset = reinterpret_cast<tagTTSPhoneme*>(&steps);
        tagTTSSentence* const unsetSentence = reinterpret_cast<tagTTSSentence*>(&steps);
        for (int call = 0; call < 100000; ++call) {
            std::vector<short> buffer(count);
            Step step{};
            step.got = 0xDEADul;
            step.phonemeIndex = -1;
            tagTTSPhoneme* phoneme = unset;
            tagTTSSentence* sentence = unsetSentence;
            step.rc = tts.PrivZelTTS_ReadEx(m_handle, buffer.data(), count, &step.got, &phoneme, &sentence);
            step.phonemeSet = phoneme != unset;
            step.sentenceSet = sentence != unsetSentence;
            step.hasPhoneme = step.phonemeSet && phoneme;
            step.hasSentence = step.sentenceSet && sentence;
            if (step.hasSentence) {
                current = sentence;
                step.sentenceNames = PhonemeNames(sentence);
                step.sentencePhonemes = sentence->dwPhonemeCount;
            }
            if (step.hasPhoneme) {
                step.phonemeName = phoneme->lpName;
                step.phonemeMs = phoneme->dwDuration;
                if (current && phoneme >= current->lpPhonemes &&
                    phoneme < current->lpPhonemes + current->dwPhonemeCount)
                    step.phonemeIndex = static_cast<long>(phoneme - current->lpPhonemes);
            }
            if (step.got <= count)
                step.samples.assign(buffer.begin(), buffer.begin() + static_cast<long>(step.got));
            steps.push_back(step);
            if (step.rc != 0)
                return steps;
        }
        ADD_FAILURE() << "no end of the texts";
        return steps;
    }

    // Checks the form every call has, and the order of sentences and
    // phonemes: a sentence comes alone; the call after it gives no samples
    // and the sentence's first phoneme; each phoneme is the next one of
    // the sentence's own array, and every phoneme of a sentence is handed
    // out before the next sentence. A phoneme's samples, those of the calls
    // after it up to the next phoneme or sentence, last its duration (the
    // voices speak 16000 samples a second) unless timed is false.
    void CheckSteps(const std::vector<Step>& steps, unsigned int count, bool timed = true)
    {
        ASSERT_FALSE(steps.empty());
        const Step& last = steps.back();
        EXPECT_EQ(last.rc, W_ZELTTS_NOMOREDATA);
        EXPECT_EQ(last.got, 0u);
        EXPECT_FALSE(last.hasPhoneme);
        EXPECT_FALSE(last.hasSentence);
        long phonemes = -1;  // of the current sentence; -1 before the first
        long next = 0;       // index of the phoneme the sentence hands out next
        bool afterSentence = false;
        const Step* owner = nullptr;  // the phoneme whose samples come now
        unsigned long owned = 0;
        auto endOwner = [&](size_t i) {
            if (owner && timed) {
                EXPECT_EQ(owned, 16ul * owner->phonemeMs)
                    << "samples of phoneme " << owner->phonemeIndex << " \"" << owner->phonemeName
                    << "\" up to call " << i;
            }
            owner = nullptr;
            owned = 0;
        };
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE("call " + std::to_string(i));
            owned += s.rc == 0 ? s.got : 0;
            if (s.hasPhoneme || s.hasSentence || i + 1 == steps.size())
                endOwner(i);
            if (s.hasPhoneme)
                owner = &s;
            if (i + 1 == steps.size())
                break;
            ASSERT_EQ(s.rc, 0);
            ASSERT_TRUE(s.phonemeSet) << "*phoneme not set";
            ASSERT_TRUE(s.sentenceSet) << "*sentence not set";
            EXPECT_LE(s.got, std::min(count, 4096u));
            if (s.hasSentence) {
                EXPECT_EQ(s.got, 0u);
                EXPECT_FALSE(s.hasPhoneme);
                if (phonemes >= 0) {
                    EXPECT_EQ(next, phonemes) << "phonemes left out";
                }
                phonemes = static_cast<long>(s.sentencePhonemes);
                next = 0;
                afterSentence = true;
                continue;
            }
            ASSERT_GE(phonemes, 0) << "samples or a phoneme before the first sentence";
            if (afterSentence) {
                EXPECT_EQ(s.got, 0u) << "the first read of a sentence gives no samples";
                EXPECT_EQ(s.phonemeIndex, 0) << "the first read of a sentence gives its first phoneme";
            }
            afterSentence = false;
            if (s.hasPhoneme) {
                EXPECT_EQ(s.phonemeIndex, next) << "phonemes out of order";
                ++next;
            }
        }
        if (phonemes >= 0) {
            EXPECT_EQ(next, phonemes) << "phonemes left out";
        }
    }
};

struct TextCase {
    const char* text;
    unsigned long flags;
    std::vector<std::string> sentences;  // letters of each, as Expect takes them
};

const TextCase kTexts[] = {
    {"ab", 0, {"ab"}},
    {"ab. c", 0, {"ab", "c"}},
    {"Hello. 42. ok", 0, {"hello", "42", "ok"}},
    {"a \\mrk=1\\ b", ZELTTS_TXT_TAGS, {"ab"}},
};

// On the stand-in plug-in every sample of a phoneme has a value of its
// own, so the samples of each call show which phoneme they belong to: the
// one handed out last.
TEST_F(ZelTtsReadEx, EachCallMakesASentenceOrReadsSamplesUpToTheNextPhoneme)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    for (const TextCase& t : kTexts) {
        for (unsigned int count : {1u, 300u, 1280u, 4096u, 5000u}) {
            SCOPED_TRACE(std::string(t.text) + ", count " + std::to_string(count));
            ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, t.text, t.flags), 0);
            const std::vector<Step> steps = ReadSteps(tts, count);
            CheckSteps(steps, count);
            std::vector<std::string> sentences;
            std::vector<short> all;
            long phoneme = -1;  // index of the phoneme handed out last
            std::string name;
            for (const Step& s : steps) {
                if (s.hasSentence) {
                    phoneme = -1;
                    sentences.push_back(s.sentenceNames);
                }
                for (short sample : s.samples) {
                    ASSERT_GE(phoneme, 0) << "samples before the sentence's first phoneme";
                    ASSERT_EQ(sample, zelfake_synth_sample(static_cast<unsigned long>(phoneme), name.c_str()))
                        << "a sample of another phoneme than " << name << " (" << phoneme << ")";
                }
                all.insert(all.end(), s.samples.begin(), s.samples.end());
                // After the samples: they belong to the phoneme before.
                if (s.hasPhoneme) {
                    phoneme = s.phonemeIndex;
                    name = s.phonemeName;
                }
            }
            EXPECT_EQ(sentences, Expect(t.sentences).sentences);
            EXPECT_EQ(all, Expect(t.sentences).samples);
        }
    }
}

// The same form on the unit-selection plug-in, whose reads end where a
// phoneme's samples end; the samples are those ZelTTS_ReadBuffer gives.
TEST_F(ZelTtsReadEx, TheUnitSelectionPlugInHandsOutTheSameSteps)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Qx", "Unit", voice.KeyValues());
    const zeltest::ZelTtsApi& tts = Start("Qx");
    for (const char* text : {"ma", "mama. sam", "sam. ma. mas"}) {
        ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, text, 0), 0);
        std::vector<short> whole(100000);
        unsigned long total = 0;
        ASSERT_EQ(tts.ZelTTS_ReadBuffer(m_handle, whole.data(), static_cast<unsigned>(whole.size()), &total),
                  W_ZELTTS_NOMOREDATA);
        whole.resize(total);
        for (unsigned int count : {1u, 300u, 4096u, 5000u}) {
            SCOPED_TRACE(std::string(text) + ", count " + std::to_string(count));
            ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, text, 0), 0);
            const std::vector<Step> steps = ReadSteps(tts, count);
            CheckSteps(steps, count);
            std::vector<short> all;
            for (const Step& s : steps)
                all.insert(all.end(), s.samples.begin(), s.samples.end());
            EXPECT_EQ(all, whole);
        }
    }
}

// Output switched off by a tag: the reads go on, each phoneme is still
// handed out, but the samples count 0 until the texts end.
TEST_F(ZelTtsReadEx, SamplesAfterAnOutputOffTagCountNothing)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "a \\out=0\\ b. c", ZELTTS_TXT_TAGS), 0);
    const std::vector<Step> steps = ReadSteps(tts, 4096);
    CheckSteps(steps, 4096, false);
    std::vector<short> all;
    std::vector<std::string> phonemes;
    for (const Step& s : steps) {
        all.insert(all.end(), s.samples.begin(), s.samples.end());
        if (s.hasPhoneme)
            phonemes.push_back(s.phonemeName);
    }
    EXPECT_EQ(phonemes, (std::vector<std::string>{"_", "a", "b", "_", "_", "c", "_"}));
    // The leading silence and "a": the samples before the tagged phoneme.
    const std::vector<short> spoken = Expect({"ab"}).samples;
    const size_t before = 16 * (50 + ZELFAKE_NLP_LETTER_MS);
    EXPECT_EQ(all, std::vector<short>(spoken.begin(), spoken.begin() + static_cast<long>(before)));
}

// With 4-bit ADPCM two samples make a byte: each call writes the bytes
// its samples complete, holding an odd one back for the next call, and
// the call that tells the end writes the last half-filled byte. Joined so,
// the calls' bytes are those of a file written with the codec.
TEST_F(ZelTtsReadEx, AdpcmBytesContinueFromCallToCall)
{
    // At 11040 Hz a letter of the stand-in lasts 883 samples, and the text
    // an odd count.
    AddVoice("Anna", "Fake", {{"Freq", "11040"}});
    const zeltest::ZelTtsApi& tts = Start();
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, ZELTTS_CODEC_ADPCM), 0);
    const char* text = "ab. c";
    const std::string file = m_dir.File("text.raw");
    ASSERT_EQ(tts.ZelTTS_Write(m_handle, text, file.c_str(), ZELTTS_FMT_RAW), 0);
    const std::string written = zeltest::TempDir::Read(file);
    const std::vector<unsigned char> whole(written.begin(), written.end());
    for (unsigned int count : {1u, 333u, 4095u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, text, 0), 0);
        std::vector<unsigned char> joined;
        unsigned long before = 0;  // samples handed out so far
        for (int call = 0; call < 100000; ++call) {
            std::vector<unsigned char> buffer((count + 1) / 2, 0xEE);
            unsigned long got = 0;
            const int rc = tts.PrivZelTTS_ReadEx(m_handle, buffer.data(), count, &got, nullptr, nullptr);
            ASSERT_TRUE(rc == 0 || rc == W_ZELTTS_NOMOREDATA) << rc;
            const size_t bytes = rc == 0 ? (before + got) / 2 - before / 2 : before % 2;
            joined.insert(joined.end(), buffer.begin(), buffer.begin() + static_cast<long>(bytes));
            before += got;
            if (rc != 0)
                break;
        }
        EXPECT_EQ(before % 2, 1u) << "an even count leaves no byte half-filled";
        EXPECT_EQ(joined, whole);
    }
}

}  // namespace
