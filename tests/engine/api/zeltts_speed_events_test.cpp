// Where the events of each sentence fall at every speed: the time-scaling
// stage of the unit-selection plug-in carries samples of one sentence
// over into the next, and a sentence's events must still be where its own
// audio is. Each sentence, synthesized alone, is found in the whole
// output, and its events are checked against where it was found.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/config_fixture.h"
#include "engine/support/user_messages.h"
#include "engine/api/zeltts_fixture.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/working_directory.h"

namespace {

using zeltest::UserMessages;
using zeltest::UserMsg;
using zeltest::ZelTtsFixture;

const char* const kSentences[] = {
    "The boats come home as the light fails.", "Each engine has its own note.",
    "The whole town knows 42 of them.",        "And 7 more by 1999.",
    "Gulls follow the last one in.",           "Then the harbour is still.",
};

// Positions in samples (16-bit PCM: 2 bytes each).
struct Heard {
    std::vector<short> samples;
    std::vector<uint32_t> sentences;            // where each begins
    std::vector<std::vector<uint32_t>> words;   // each sentence's words
};

class ZelTtsSpeedEvents : public ZelTtsFixture {
protected:
    // The demo voice (trailing silence in ms, the voice's own when empty).
    const zeltest::ZelTtsApi& StartDemo(const std::string& trailing = "")
    {
        EXPECT_TRUE(zeltest::RunProgram({ZEL_MAKE_TEST_VOICE, "-o", m_dir.Path(), "-n", "demo", "-p",
                                         "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,0,1,2,3,4,5,6,7,8,9",
                                         "-r", "16000"}));
        zeltest::ConfigFixture::Values values{{"Base", m_dir.File("demo.nuul")},
                                              {"Coeff", m_dir.File("demo.coef")},
                                              {"Database", m_dir.File("demo.wav")},
                                              {"Freq", "16000"}};
        if (!trailing.empty())
            values.push_back({"TrailingSilence", trailing});
        AddVoice("Demo", "Unit", values);
        return Start("Demo");
    }

    Heard Write(const zeltest::ZelTtsApi& tts, const std::string& text)
    {
        UserMessages messages;
        EXPECT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&messages)),
                  E_ZELTTS_NOERROR);
        const std::string file = m_dir.File("out.raw");
        EXPECT_EQ(tts.ZelTTS_Write(m_handle, text.c_str(), file.c_str(), ZELTTS_FMT_RAW), E_ZELTTS_NOERROR);
        EXPECT_TRUE(messages.WaitFor(ZELTTSMSG_END));
        Heard heard;
        heard.samples = zeltest::FileSamples(file, 0);
        for (const UserMsg& m : messages.Take()) {
            if (m.id == ZELTTSMSG_SENTENCE) {
                heard.sentences.push_back(m.info.dwPosition / 2);
                heard.words.emplace_back();
            } else if (m.id == ZELTTSMSG_WORD && !heard.words.empty()) {
                heard.words.back().push_back(m.info.dwPosition / 2);
            }
        }
        return heard;
    }

    // The same pulled step by step: where each sentence and each word's
    // first phoneme is handed out.
    Heard Pull(const zeltest::ZelTtsApi& tts, const std::string& text)
    {
        // Nothing of the text before (its last samples stay with the voice
        // after the end of pull reading).
        EXPECT_EQ(tts.ZelTTS_Reset(m_handle), E_ZELTTS_NOERROR);
        EXPECT_EQ(tts.ZelTTS_InsertText(m_handle, text.c_str(), 0), E_ZELTTS_NOERROR);
        Heard heard;
        std::vector<short> buffer(4096);
        for (;;) {
            unsigned long got = 0;
            tagTTSPhoneme* phoneme = nullptr;
            tagTTSSentence* sentence = nullptr;
            const int rc = tts.PrivZelTTS_ReadEx(m_handle, buffer.data(), 4096, &got, &phoneme, &sentence);
            heard.samples.insert(heard.samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
            const uint32_t at = static_cast<uint32_t>(heard.samples.size());
            if (sentence) {
                heard.sentences.push_back(at);
                heard.words.emplace_back();
            }
            if (phoneme && (phoneme->dwFlags & TTSNLP_PHO_EVENT_WORD) && !heard.words.empty())
                heard.words.back().push_back(at);
            if (rc != E_ZELTTS_NOERROR) {
                EXPECT_EQ(rc, W_ZELTTS_NOMOREDATA);
                break;
            }
        }
        return heard;
    }
};

// Where alone's audio lies in whole: all of it from its first sample that
// is not silence (the voice's signals are periodic: a short stretch is
// found in many places) up to its last samples (in whole, samples of the
// sentence before may take their place), found once in whole; -1 when
// not exactly once.
long Find(const std::vector<short>& whole, const std::vector<short>& alone)
{
    const size_t kEnd = 2000;  // more than is ever carried over
    size_t first = 0;
    while (first < alone.size() && alone[first] == 0)
        ++first;
    if (first + kEnd >= alone.size())
        return -1;
    const size_t kWindow = alone.size() - first - kEnd;
    const auto begin = alone.begin() + static_cast<long>(first);
    const std::boyer_moore_horspool_searcher<std::vector<short>::const_iterator> searcher(
        begin, begin + static_cast<long>(kWindow));
    const auto at = std::search(whole.begin(), whole.end(), searcher);
    if (at == whole.end() || std::search(at + 1, whole.end(), searcher) != whole.end())
        return -1;
    return static_cast<long>(at - whole.begin()) - static_cast<long>(first);
}

TEST_F(ZelTtsSpeedEvents, EachSentenceIsWhereItsEventsSayAtEverySpeed)
{
    zeltest::WorkingDirectory cwd(m_dir);
    const zeltest::ZelTtsApi& tts = StartDemo();
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&UserMessages::Callback), ZELTTS_CB_FUNCTION),
              E_ZELTTS_NOERROR);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_SENTENCE | ZELTTS_MSGMASK_WORD),
              E_ZELTTS_NOERROR);
    std::string text;
    for (const char* sentence : kSentences)
        text += std::string(sentence) + " ";
    const size_t count = sizeof kSentences / sizeof kSentences[0];
    for (bool pull : {false, true})
    for (unsigned long speed : {100ul, 60ul, 150ul, 200ul, 300ul}) {
        SCOPED_TRACE(std::string(pull ? "pulled" : "written") + " at speed " + std::to_string(speed));
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_SPEED, speed), E_ZELTTS_NOERROR);
        auto make = [&](const std::string& what) { return pull ? Pull(tts, what) : Write(tts, what); };
        const Heard whole = make(text);
        ASSERT_EQ(whole.sentences.size(), count);
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(kSentences[i]);
            const Heard alone = make(kSentences[i]);
            ASSERT_EQ(alone.sentences, std::vector<uint32_t>{0});
            const long at = Find(whole.samples, alone.samples);
            ASSERT_GE(at, 0) << "the sentence is not found once in the whole output";
            EXPECT_EQ(whole.sentences[i], static_cast<uint32_t>(at));
            std::vector<uint32_t> words = whole.words[i];
            for (uint32_t& word : words)
                word -= static_cast<uint32_t>(at);
            EXPECT_EQ(words, alone.words[0]);
        }
    }
}

// With a closing silence of 1 ms, shorter than what the voice carries over, the
// events of a sentence's last phoneme are due after its last read, past
// the end of the output for the last one: they still come, all of them,
// in order, before the end.
TEST_F(ZelTtsSpeedEvents, EventsDuePastTheEndStillCome)
{
    zeltest::WorkingDirectory cwd(m_dir);
    const zeltest::ZelTtsApi& tts = StartDemo("1");
    UserMessages messages;
    ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&UserMessages::Callback), ZELTTS_CB_FUNCTION),
              E_ZELTTS_NOERROR);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&messages)),
              E_ZELTTS_NOERROR);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_MSGMASK,
                                     ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME),
              E_ZELTTS_NOERROR);
    std::string text;
    for (const char* sentence : kSentences)
        text += std::string(sentence) + " ";
    std::vector<std::string> plain;
    for (unsigned long speed : {100ul, 60ul, 150ul, 200ul, 300ul}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_SPEED, speed), E_ZELTTS_NOERROR);
        ASSERT_EQ(tts.ZelTTS_Write(m_handle, text.c_str(), m_dir.File("out.raw").c_str(), ZELTTS_FMT_RAW),
                  E_ZELTTS_NOERROR);
        ASSERT_TRUE(messages.WaitFor(ZELTTSMSG_END));
        // What came and in which order, the same at every speed.
        std::vector<std::string> got;
        for (const UserMsg& m : messages.Take())
            got.push_back(std::to_string(m.id) + " " + m.names + " " + std::to_string(m.info.dwOffset));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), std::to_string(ZELTTSMSG_END) + "  " + std::to_string(0));
        if (plain.empty())
            plain = got;
        EXPECT_EQ(got, plain);
    }
}

// A reset while events are held back: none of them comes after it, and
// every phoneme handed out afterwards is one of the sentence handed out
// with it.
TEST_F(ZelTtsSpeedEvents, ResetDropsWhatWasHeldBack)
{
    zeltest::WorkingDirectory cwd(m_dir);
    const zeltest::ZelTtsApi& tts = StartDemo();
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_SPEED, 300), E_ZELTTS_NOERROR);
    const std::string text = std::string(kSentences[0]) + " " + kSentences[1];
    std::vector<short> buffer(4096);
    auto step = [&](unsigned int count, tagTTSPhoneme** phoneme, tagTTSSentence** sentence) {
        unsigned long got = 0;
        return tts.PrivZelTTS_ReadEx(m_handle, buffer.data(), count, &got, phoneme, sentence);
    };
    // Every point of the text, in reads of 1000 samples.
    for (int cut = 0;; ++cut) {
        SCOPED_TRACE("reset after step " + std::to_string(cut));
        ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, text.c_str(), 0), E_ZELTTS_NOERROR);
        int rc = E_ZELTTS_NOERROR;
        for (int i = 0; i < cut && rc == E_ZELTTS_NOERROR; ++i) {
            tagTTSPhoneme* phoneme = nullptr;
            tagTTSSentence* sentence = nullptr;
            rc = step(1000, &phoneme, &sentence);
        }
        const bool ended = rc != E_ZELTTS_NOERROR;
        ASSERT_EQ(tts.ZelTTS_Reset(m_handle), E_ZELTTS_NOERROR);
        ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "xyz.", 0), E_ZELTTS_NOERROR);
        const tagTTSSentence* current = nullptr;
        size_t phonemes = 0, count = 0;
        for (;;) {
            tagTTSPhoneme* phoneme = nullptr;
            tagTTSSentence* sentence = nullptr;
            rc = step(500, &phoneme, &sentence);
            if (sentence) {
                current = sentence;
                count = sentence->dwPhonemeCount;
            }
            if (phoneme) {
                ASSERT_NE(current, nullptr) << "a phoneme before its sentence";
                ASSERT_GE(phoneme, current->lpPhonemes);
                ASSERT_LT(phoneme, current->lpPhonemes + current->dwPhonemeCount) << "a phoneme of another sentence";
                ++phonemes;
            }
            if (rc != E_ZELTTS_NOERROR)
                break;
        }
        // The sentence is gone with the end of the texts: its count was
        // taken before.
        ASSERT_EQ(rc, W_ZELTTS_NOMOREDATA);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(phonemes, count);
        if (ended)
            break;
    }
}

}  // namespace
