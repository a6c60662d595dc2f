// The letter-reading language module (examples/letters) through its
// interface: it reads texts exactly as the tests' stand-in does without a
// script or dictionary, its instances work on their own threads at once,
// it refuses handles it did not make and keeps no dictionaries.

#include "fakes/fake_nlp_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using zeltest::NlpApi;
using zeltest::NlpSession;
using zeltest::PhonemeNames;

// The codes the module returns: the first from dictionary calls, the second for handles and
// objects it did not make.
const int kNoDictionary = -21;
const int kBadArgument = -10;

class LettersModule : public ::testing::Test {
protected:
    // Declared before api, which is built from it, because members are initialised in declaration
    // order.
    zelfake::Module module{ZEL_LETTERS_MODULE};
    NlpApi api{module};
};

// Every sentence of a text, as text: each record field but the reserved
// words, each phoneme with its pitch, prosody and tags.
std::string ReadAloud(const NlpApi& api, const char* text, unsigned long flags, uint32_t speed)
{
    // Opens a fresh instance for each text, sets the speed before the text is given, and reads
    // sentences while Extract answers MORE or LAST. Failures come back as the strings "no session"
    // and "no text", so comparing two modules also compares how they fail. A text that yields no
    // sentence reads as an empty string.
    NlpSession session(api);
    if (!session.ok())
        return "no session";
    structTTSNlpOptionEx options{};
    options.dwSize = sizeof options;
    options.dwSpeed = speed;
    // The result is not checked; a refused option would show up as different durations in the
    // output.
    api.TTSNLP_setOptionEx(session.h(), options);
    if (session.SetText(text, flags) != 0)
        return "no text";
    std::string out;
    for (int rc = session.Extract(); rc == TTSNLP_EXTRACT_MORE || rc == TTSNLP_EXTRACT_LAST; rc = session.Extract()) {
        tagTTSSentence* s = nullptr;
        out += "E" + std::to_string(rc) + " P" + std::to_string(session.Phonetize(&s));
        // Without a sentence only the two codes are kept and no newline is added, so the next
        // sentence continues on the same line.
        if (!s)
            continue;
        out += " [" + std::to_string(s->dwDuration) + " " + std::to_string(s->dwByteOffset) + "+" +
               std::to_string(s->dwByteLength) + "]";
        for (uint32_t i = 0; i < s->dwPhonemeCount; ++i) {
            const tagTTSPhoneme& p = s->lpPhonemes[i];
            out += " " + std::string(p.lpName) + "/" + std::to_string(p.dwDuration) + "/" + std::to_string(p.dwFlags) +
                   "/" + std::to_string(p.dwOffset) + "/" + std::to_string(p.wWordPos) + "," +
                   std::to_string(p.wWordLen) + "/" + std::to_string(p.nRate);
            for (uint32_t k = 0; k < p.dwPitchCount; ++k)
                out += "/p" + std::to_string(p.lpPitch[k].nPosition) + "@" + std::to_string(p.lpPitch[k].wFrequency);
            if (p.lpInfo)
                out += "/i" + std::to_string(p.lpInfo->wWordNature) + (p.lpInfo->lpText ? p.lpInfo->lpText : "");
            for (uint32_t k = 0; k < p.dwTagCount; ++k)
                out += "/t" + std::string(p.lpTags[k]);
        }
        out += "\n";
        // Released only after every field has been copied into out, because the sentence's arrays
        // and strings belong to the module.
        session.Release(s);
    }
    return out;
}

TEST_F(LettersModule, ReadsTextsAsTheStandInDoes)
{
    zelfake::NlpControl standIn(ZELFAKE_NLP);
    standIn.reset();
    NlpApi standInApi(standIn.module());
    const struct {
        const char* text;
        unsigned long flags;
        uint32_t speed;
    } cases[] = {
        {"Hello from ZelTTS. This is the demo voice, counting 1 2 3.", 0, 100},
        {"  Say hi.  Big  cat", 0, 150},
        {"\\mrk=3\\Ab \\spd=150\\cd.\\vol=50\\", 0, 100},
        {"\\mrk=3\\Ab cd.", TTSNLP_TEXT_TAGSOFF, 100},
        {"Spell ME 42.", TTSNLP_TEXT_LETTER, 50},
        {"... ! no end \\unclosed", 0, 0},
        {"", 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string read = ReadAloud(api, c.text, c.flags, c.speed);
        EXPECT_EQ(read, ReadAloud(standInApi, c.text, c.flags, c.speed));
        // The output is empty exactly when the text holds no ASCII letter or digit. Among these
        // cases only the empty text qualifies; the one with only punctuation and a tag still has
        // letters.
        EXPECT_EQ(read.empty(), std::strpbrk(c.text, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == nullptr);
    }
}

TEST_F(LettersModule, InstancesReadOnTheirOwnThreadsAtOnce)
{
    const int kThreads = 8;
    const int kRounds = 50;
    std::vector<std::string> expected(kThreads), failures(kThreads);
    // The expected readings are made on this thread before any worker starts, so the workers only
    // read them.
    for (int t = 0; t < kThreads; ++t)
        expected[t] = ReadAloud(api, ("Thread " + std::to_string(t) + " speaks. Again and again.").c_str(), 0, 100);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::string text = "Thread " + std::to_string(t) + " speaks. Again and again.";
            // Each thread writes only its own failures entry and stops at its first mismatch; join
            // comes before the entries are read.
            for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
                std::string read = ReadAloud(api, text.c_str(), 0, 100);
                if (read != expected[t])
                    failures[t] = read;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], "") << "thread " << t;
}

TEST_F(LettersModule, RefusesHandlesItDidNotMake)
{
    NlpSession one(api), two(api);
    ASSERT_TRUE(one.ok() && two.ok());
    ASSERT_EQ(one.SetText("Ab."), 0);
    // Another instance's text and token, a token given as a text, a
    // sentence never made, null handles.
    EXPECT_EQ(api.TTSNLP_extractNextSentence(two.h(), one.text(), two.token()), kBadArgument);
    EXPECT_EQ(api.TTSNLP_extractNextSentence(one.h(), one.token(), one.token()), kBadArgument);
    EXPECT_EQ(api.TTSNLP_destroyText(two.h(), one.text()), kBadArgument);
    EXPECT_EQ(api.TTSNLP_destroyTextToken(one.h(), one.text()), kBadArgument);
    tagTTSSentence stranger{};
    EXPECT_EQ(api.TTSNLP_destroyLPSentence(one.h(), &stranger), kBadArgument);
    // Set to a non-null value so the next check shows that the refused call cleared it.
    tagTTSSentence* sentence = reinterpret_cast<tagTTSSentence*>(&stranger);
    EXPECT_EQ(api.TTSNLP_phonetizeTextToken(nullptr, one.token(), &sentence), kBadArgument);
    EXPECT_EQ(sentence, nullptr);
    EXPECT_EQ(api.TTSNLP_close(nullptr), kBadArgument);
    // A sentence is released once.
    ASSERT_EQ(one.Extract(), TTSNLP_EXTRACT_LAST);
    ASSERT_EQ(one.Phonetize(&sentence), 0);
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(one.Release(sentence), 0);
    // The module remembers which sentences it handed out, so the second release of the same
    // pointer is refused.
    EXPECT_EQ(one.Release(sentence), kBadArgument);
}

TEST_F(LettersModule, CloseReleasesWhatTheCallerLeft)
{
    // The leak checker of the sanitizer build sees anything left.
    TTSNLP_HANDLE h = nullptr;
    // The text, token and sentence made below are never released by the caller; close alone must
    // free them and still return 0.
    ASSERT_EQ(api.TTSNLP_open(&h, "Languages\\Demo", 0, nullptr), 0);
    TTSNLP_HTEXT text = nullptr;
    TTSNLP_HTOKEN token = nullptr;
    ASSERT_EQ(api.TTSNLP_createText(h, &text, "Ab. Cd.", 0), 0);
    ASSERT_EQ(api.TTSNLP_createTextToken(h, &token), 0);
    ASSERT_EQ(api.TTSNLP_extractNextSentence(h, text, token), TTSNLP_EXTRACT_MORE);
    tagTTSSentence* sentence = nullptr;
    ASSERT_EQ(api.TTSNLP_phonetizeTextToken(h, token, &sentence), 0);
    EXPECT_EQ(api.TTSNLP_close(h), 0);
}

TEST_F(LettersModule, KeepsNoDictionaries)
{
    NlpSession session(api);
    ASSERT_TRUE(session.ok());
    // Set to a non-null address so the check below shows that the refused load cleared it.
    void* dict = &session;
    EXPECT_EQ(api.TTSDICT_load(session.h(), &dict, "words.dic"), kNoDictionary);
    EXPECT_EQ(dict, nullptr);
    EXPECT_EQ(api.TTSDICT_getNumDictLoaded(session.h()), 0);
    // This call takes no handle; the module reports a maximum of zero dictionaries.
    EXPECT_EQ(api.TTSDICT_getMaxNumDict(), 0);
    EXPECT_EQ(api.TTSDICT_unloadAllDict(session.h()), 0);
    EXPECT_EQ(api.TTSDICT_saveAllDict(session.h()), 0);
    char buffer[16];
    unsigned long len = sizeof buffer;
    EXPECT_EQ(api.TTSDICT_getWordTrans(session.h(), nullptr, "word", buffer, &len, nullptr), kNoDictionary);
    unsigned long version = 0;
    EXPECT_EQ(api.TTSNLP_getModuleVersion(session.h(), &version), 0);
    // The module reports exactly this version through an open instance.
    EXPECT_EQ(version, 0x00010000ul);
}

} // namespace
