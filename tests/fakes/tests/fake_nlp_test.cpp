// The stand-in language module driven through its interface: the sentence
// protocol under each script, the records it returns, ownership and the
// scripting itself.

#include "fakes/fake_nlp_api.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using zeltest::NlpApi;
using zeltest::NlpSession;
using zeltest::PhonemeNames;

class FakeNlp : public ::testing::Test {
protected:
    // reset runs before every test, so scripts and journal lines from earlier tests do not leak
    // into this one.
    void SetUp() override { control.reset(); }

    zelfake::NlpControl control{ZELFAKE_NLP};
    NlpApi api{control.module()};
};

// One call of the protocol and what it must give.
struct Step {
    // For 'E' only rc is checked. For 'P' both rc and the phoneme names are checked.
    char call;              // 'E' extract, 'P' phonetize
    int rc;
    const char* phonemes;   // phonetize: the sentence's names, "" for none
};

struct ProtocolCase {
    const char* name;
    const char* script;
    const char* text;
    std::vector<Step> steps;
};

TEST_F(FakeNlp, SentenceProtocolFollowsTheScript)
{
    // Extract returns 0 when more sentences follow, 3 for the last sentence and 1 when there is
    // none. Phonetize returns 2 when more of the same sentence follows. A scripted number sets the
    // code for the next call, and each number in the script is used by one call.
    const ProtocolCase cases[] = {
        {"more sentences, then the last, then none", "", "Ab. Cd.",
         {{'E', 0, nullptr}, {'P', 0, "_ a b _"}, {'E', 3, nullptr}, {'P', 0, "_ c d _"},
          {'E', 1, nullptr}}},
        {"a single sentence is the last", "", "Hi",
         {{'E', 3, nullptr}, {'P', 0, "_ h i _"}, {'E', 1, nullptr}}},
        {"a text without letters has no sentence", "", "  ... ! ",
         {{'E', 1, nullptr}, {'P', 0, ""}}},
        {"scripted no sentence leaves the text where it was", "extract 1", "Ab.",
         {{'E', 1, nullptr}, {'P', 0, ""}, {'E', 3, nullptr}, {'P', 0, "_ a b _"}}},
        {"scripted last sentence", "extract 3", "Ab. Cd.",
         {{'E', 3, nullptr}, {'P', 0, "_ a b _"}, {'E', 3, nullptr}, {'P', 0, "_ c d _"}}},
        {"continuation delivers the sentence word by word", "phonetize 2 2", "Ab cd ef.",
         {{'E', 3, nullptr}, {'P', 2, "_ a b _"}, {'P', 2, "_ c d _"}, {'P', 0, "_ e f _"},
          {'E', 1, nullptr}}},
        {"continuation on the last word", "phonetize 2", "Ab.",
         {{'E', 3, nullptr}, {'P', 2, "_ a b _"}, {'P', 0, ""}}},
        {"extraction failure keeps the sentence", "extract -5 7", "Ab. Cd.",
         {{'E', -5, nullptr}, {'P', 0, ""}, {'E', 7, nullptr}, {'E', 0, nullptr},
          {'P', 0, "_ a b _"}}},
        {"phonetization failure drops the sentence", "phonetize -3", "Ab. Cd.",
         {{'E', 0, nullptr}, {'P', -3, ""}, {'P', 0, ""}, {'E', 3, nullptr}, {'P', 0, "_ c d _"}}},
        {"a sentence may be null", "phonetize null", "Ab.",
         {{'E', 3, nullptr}, {'P', 0, ""}, {'P', 0, ""}}},
        {"another non-negative phonetization code", "phonetize 1", "Ab.",
         {{'E', 3, nullptr}, {'P', 1, "_ a b _"}}},
        {"a failing entry point", "fail TTSNLP_extractNextSentence -9 1", "Ab.",
         {{'E', -9, nullptr}, {'E', 3, nullptr}, {'P', 0, "_ a b _"}}},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // script returns 0 once the script is accepted. The session is opened afterwards for each
        // case.
        ASSERT_EQ(control.script(c.script), 0);
        NlpSession session(api);
        ASSERT_TRUE(session.ok());
        ASSERT_EQ(session.SetText(c.text), 0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            if (step.call == 'E') {
                EXPECT_EQ(session.Extract(), step.rc);
                continue;
            }
            tagTTSSentence* sentence = reinterpret_cast<tagTTSSentence*>(&session);
            EXPECT_EQ(session.Phonetize(&sentence), step.rc);
            EXPECT_EQ(PhonemeNames(sentence), step.phonemes);
            EXPECT_EQ(sentence == nullptr, *step.phonemes == 0);
            if (sentence) {
                EXPECT_EQ(session.Release(sentence), 0);
            }
        }
        // Every record given out in the case has been released by this point, so none are still
        // live.
        EXPECT_EQ(control.live("sentence"), 0);
    }
}

TEST_F(FakeNlp, SentenceRecordsCarryWordsOffsetsAndTextFlags)
{
    NlpSession session(api);
    ASSERT_TRUE(session.ok());
    // The text is "Say hi." (bytes 0–6), then two spaces, then "Big  cat" starting at byte 9 and
    // running 8 bytes.
    ASSERT_EQ(session.SetText("Say hi.  Big  cat"), 0);

    ASSERT_EQ(session.Extract(), 0);
    tagTTSSentence* first = nullptr;
    ASSERT_EQ(session.Phonetize(&first), 0);
    ASSERT_EQ(session.Extract(), 3);
    tagTTSSentence* second = nullptr;
    ASSERT_EQ(session.Phonetize(&second), 0);

    EXPECT_EQ(first->dwSize, sizeof(tagTTSSentence));
    EXPECT_EQ(first->dwByteOffset, 0u);
    EXPECT_EQ(first->dwByteLength, 7u);
    EXPECT_EQ(second->dwByteOffset, 9u);
    EXPECT_EQ(second->dwByteLength, 8u);
    // dwReserved numbers the records in order: 1 for the first sentence and 2 for the second.
    EXPECT_EQ(first->dwReserved, 1u);
    EXPECT_EQ(second->dwReserved, 2u);
    ASSERT_EQ(PhonemeNames(second), "_ b i g c a t _");

    struct Expected {
        uint32_t flags;
        uint16_t wordPos, wordLen;
        const char* word;
    };
    // Word positions count from the start of the sentence. "Big" is at 0, and "cat" is at 5
    // because of the two spaces. Only the first phoneme of each word carries the WORD flag and the
    // word's text.
    const Expected expected[] = {
        {TTSNLP_PHO_EVENT_PAUSE, 0, 0, nullptr},
        {TTSNLP_PHO_EVENT_WORD, 0, 3, "Big"}, {0, 0, 0, nullptr}, {0, 0, 0, nullptr},
        {TTSNLP_PHO_EVENT_WORD, 5, 3, "cat"}, {0, 0, 0, nullptr}, {0, 0, 0, nullptr},
        {TTSNLP_PHO_EVENT_PAUSE | TTSNLP_PHO_EVENT_TEXTEND, 0, 0, nullptr},
    };
    uint32_t total = 0;
    for (uint32_t i = 0; i < second->dwPhonemeCount; ++i) {
        SCOPED_TRACE(i);
        const tagTTSPhoneme& p = second->lpPhonemes[i];
        bool silence = (p.dwFlags & TTSNLP_PHO_EVENT_PAUSE) != 0;
        EXPECT_EQ(p.dwSize, sizeof(tagTTSPhoneme));
        EXPECT_EQ(p.dwFlags, expected[i].flags);
        EXPECT_EQ(p.wWordPos, expected[i].wordPos);
        EXPECT_EQ(p.wWordLen, expected[i].wordLen);
        EXPECT_EQ(p.dwDuration, silence ? ZELFAKE_NLP_SILENCE_MS : ZELFAKE_NLP_LETTER_MS);
        EXPECT_EQ(p.nRate, 0);
        // Reserved slot i is expected to hold ZELFAKE_NLP_RESERVED plus i, and slot 8 is the one
        // checked here.
        EXPECT_EQ(p.dwReserved[8], ZELFAKE_NLP_RESERVED + 8);
        // The records form a doubly linked chain over the array, with null at both ends.
        EXPECT_EQ(p.lpPrev, i ? &second->lpPhonemes[i - 1] : nullptr);
        EXPECT_EQ(p.lpNext, i + 1 < second->dwPhonemeCount ? &second->lpPhonemes[i + 1] : nullptr);
        ASSERT_NE(p.lpInfo, nullptr);
        EXPECT_STREQ(p.lpInfo->lpText, expected[i].word);
        // Each letter has exactly one pitch point, at position 50. Pauses have none.
        EXPECT_EQ(p.dwPitchCount, silence ? 0u : 1u);
        if (!silence) {
            EXPECT_EQ(p.lpPitch[0].nPosition, 50);
            EXPECT_EQ(p.lpPitch[0].wFrequency, ZELFAKE_NLP_PITCH_HZ);
        }
        total += p.dwDuration;
    }
    EXPECT_EQ(second->dwDuration, total);
    // Within the sentence "Big  cat", 'c' is at offset 5 and 'a' at offset 6.
    EXPECT_EQ(second->lpPhonemes[5].dwOffset, 6u);   // the 'a' of "cat"
    // Only the text's first phoneme starts the text.
    EXPECT_EQ(first->lpPhonemes[0].dwFlags, TTSNLP_PHO_EVENT_PAUSE | TTSNLP_PHO_EVENT_TEXTBEGIN);
    // The first sentence's closing pause carries no TEXTEND, because the text goes on.
    EXPECT_EQ(first->lpPhonemes[first->dwPhonemeCount - 1].dwFlags, TTSNLP_PHO_EVENT_PAUSE);

    EXPECT_EQ(session.Release(first), 0);
    EXPECT_EQ(session.Release(second), 0);
}

TEST_F(FakeNlp, DurationsFollowTheSpeedAndPitchOptions)
{
    const struct {
        uint32_t speed, letter, silence;
    } cases[] = {{100, 80, 40}, {200, 40, 20}, {50, 160, 80}, {300, 26, 13}, {0, 80, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        NlpSession session(api);
        structTTSNlpOptionEx options{};
        options.dwSize = sizeof options;
        options.dwSpeed = c.speed;
        options.dwPitch = 200;
        ASSERT_EQ(api.TTSNLP_setOptionEx(session.h(), options), 0);
        structTTSNlpOptionEx back{};
        ASSERT_EQ(api.TTSNLP_getOptionEx(session.h(), &back), 0);
        // getOptionEx hands back the record that was set, byte for byte.
        EXPECT_EQ(memcmp(&back, &options, sizeof options), 0);

        ASSERT_EQ(session.SetText("a"), 0);
        ASSERT_EQ(session.Extract(), 3);
        tagTTSSentence* s = nullptr;
        ASSERT_EQ(session.Phonetize(&s), 0);
        ASSERT_EQ(s->dwPhonemeCount, 3u);
        EXPECT_EQ(s->lpPhonemes[0].dwDuration, c.silence);
        EXPECT_EQ(s->lpPhonemes[1].dwDuration, c.letter);
        EXPECT_EQ(s->lpPhonemes[1].lpPitch[0].wFrequency, 200);
        // The text "a" gives pause, letter, pause, so the sentence lasts one letter plus two
        // pauses.
        EXPECT_EQ(s->dwDuration, c.letter + 2 * c.silence);
        session.Release(s);
    }
    // This is the journal line from the first case, with speed 100.
    EXPECT_NE(control.journal().find("TTSNLP_setOptionEx h1 size=48 pitch=200,0,0 speed=100"),
              std::string::npos);
}

TEST_F(FakeNlp, InTextTagsGoOntoTheNextPhoneme)
{
    struct Case {
        const char* text;
        unsigned long flags;
        const char* phonemes;
        // tags expected, as "index:tag" separated by blanks
        const char* tags;
    };
    const Case cases[] = {
        {"\\mrk=3\\Hi \\spd=150\\yo\\mrk=9\\.", 0, "_ h i y o _", "1:mrk=3 3:spd=150 5:mrk=9"},
        {"A\\mrk=1\\\\vol=50\\b", 0, "_ a b _", "2:mrk=1 2:vol=50"},
        {"A \\mrk=2", 0, "_ a _", ""},                         // unterminated: dropped
        {"A\\spd=1.5\\b. C", 0, "_ a b _", "2:spd=1.5"},       // a '.' in a tag ends nothing
        {"\\mrk=3\\Hi", TTSNLP_TEXT_TAGSOFF, "_ m r k 3 h i _", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NlpSession session(api);
        ASSERT_EQ(session.SetText(c.text, c.flags), 0);
        ASSERT_GE(session.Extract(), 0);
        tagTTSSentence* s = nullptr;
        ASSERT_EQ(session.Phonetize(&s), 0);
        EXPECT_EQ(PhonemeNames(s), c.phonemes);
        std::string tags;
        for (uint32_t i = 0; i < s->dwPhonemeCount; ++i) {
            const tagTTSPhoneme& p = s->lpPhonemes[i];
            // The TAG flag is set exactly when the phoneme carries at least one tag.
            EXPECT_EQ((p.dwFlags & TTSNLP_PHO_EVENT_TAG) != 0, p.dwTagCount != 0);
            for (uint32_t t = 0; t < p.dwTagCount; ++t)
                tags += (tags.empty() ? "" : " ") + std::to_string(i) + ":" + p.lpTags[t];
        }
        EXPECT_EQ(tags, c.tags);
        session.Release(s);
    }
}

TEST_F(FakeNlp, LetterModeMakesEveryLetterAWord)
{
    NlpSession session(api);
    ASSERT_EQ(session.SetText("ab c", TTSNLP_TEXT_LETTER), 0);
    ASSERT_EQ(session.Extract(), 3);
    tagTTSSentence* s = nullptr;
    ASSERT_EQ(session.Phonetize(&s), 0);
    ASSERT_EQ(PhonemeNames(s), "_ a b c _");
    // The letter positions are 0, 1 and 3, since a space sits at byte 2.
    const uint16_t positions[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(s->lpPhonemes[i + 1].dwFlags & TTSNLP_PHO_EVENT_WORD);
        EXPECT_EQ(s->lpPhonemes[i + 1].wWordPos, positions[i]);
        EXPECT_EQ(s->lpPhonemes[i + 1].wWordLen, 1);
    }
    session.Release(s);
}

TEST_F(FakeNlp, ContinuedPartsKeepTheirPlaceInTheText)
{
    // The script is consumed as it is used, so it is installed again before the second sentence.
    ASSERT_EQ(control.script("phonetize 2"), 0);
    NlpSession session(api);
    ASSERT_EQ(session.SetText("X. Ab  \\mrk=4\\cd."), 0);
    ASSERT_EQ(session.Extract(), 0);
    tagTTSSentence* s = nullptr;
    // "X." has only one word. It comes back whole with code 2, and the next call yields no
    // sentence.
    ASSERT_EQ(session.Phonetize(&s), 2);   // "X." has one word: delivered whole
    EXPECT_EQ(s->lpPhonemes[0].dwFlags, TTSNLP_PHO_EVENT_PAUSE | TTSNLP_PHO_EVENT_TEXTBEGIN);
    session.Release(s);
    ASSERT_EQ(session.Phonetize(&s), 0);
    EXPECT_EQ(s, nullptr);

    ASSERT_EQ(control.script("phonetize 2"), 0);
    ASSERT_EQ(session.Extract(), 3);
    ASSERT_EQ(session.Phonetize(&s), 2);
    EXPECT_EQ(PhonemeNames(s), "_ a b _");
    // The part "Ab" starts at byte 3 and is 2 bytes long. Its pauses carry neither TEXTBEGIN nor
    // TEXTEND.
    EXPECT_EQ(s->dwByteOffset, 3u);
    EXPECT_EQ(s->dwByteLength, 2u);
    EXPECT_EQ(s->lpPhonemes[0].dwFlags, TTSNLP_PHO_EVENT_PAUSE);
    EXPECT_EQ(s->lpPhonemes[3].dwFlags, TTSNLP_PHO_EVENT_PAUSE);
    session.Release(s);
    ASSERT_EQ(session.Phonetize(&s), 0);
    EXPECT_EQ(PhonemeNames(s), "_ c d _");
    // The second part starts at byte 7, with the tag, and is 10 bytes long, through the final '.'.
    // "cd" therefore sits at position 7 within the part, right after the 7-byte tag.
    EXPECT_EQ(s->dwByteOffset, 7u);
    EXPECT_EQ(s->dwByteLength, 10u);
    EXPECT_EQ(s->lpPhonemes[1].wWordPos, 7);        // after the tag
    EXPECT_STREQ(s->lpPhonemes[1].lpTags[0], "mrk=4");
    EXPECT_EQ(s->lpPhonemes[3].dwFlags, TTSNLP_PHO_EVENT_PAUSE | TTSNLP_PHO_EVENT_TEXTEND);
    session.Release(s);
}

TEST_F(FakeNlp, TheModuleCopiesTheTextItIsGiven)
{
    NlpSession session(api);
    std::unique_ptr<char[]> text(new char[16]);
    strcpy(text.get(), "Ab. Cd.");
    ASSERT_EQ(session.SetText(text.get()), 0);
    // The engine's characters may change or go once createText returned.
    memset(text.get(), 'z', 7);
    text.reset();

    std::string spoken;
    // The loop ends once Extract returns 3, the last sentence. Any code other than 0 or 3 fails
    // the test.
    for (int rc = 0; rc == 0;) {
        rc = session.Extract();
        ASSERT_TRUE(rc == 0 || rc == 3) << rc;
        tagTTSSentence* s = nullptr;
        ASSERT_EQ(session.Phonetize(&s), 0);
        spoken += PhonemeNames(s) + "|";
        session.Release(s);
    }
    EXPECT_EQ(spoken, "_ a b _|_ c d _|");
}

TEST_F(FakeNlp, ReleasedRecordsAreGoneAndForeignOnesRefused)
{
    NlpSession session(api);
    NlpSession other(api);
    ASSERT_EQ(session.SetText("Ab. Cd."), 0);
    tagTTSSentence* a = nullptr;
    tagTTSSentence* b = nullptr;
    ASSERT_EQ(session.Extract(), 0);
    ASSERT_EQ(session.Phonetize(&a), 0);
    ASSERT_EQ(session.Extract(), 3);
    ASSERT_EQ(session.Phonetize(&b), 0);
    EXPECT_EQ(control.live("sentence"), 2);

    // Records are matched to the instance that made them, so another instance is refused.
    EXPECT_EQ(api.TTSNLP_destroyLPSentence(other.h(), a), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(session.Release(a), 0);
    EXPECT_EQ(session.Release(a), ZELFAKE_NLP_E_ARG);
    tagTTSSentence copy = *b;
    // A byte copy of a live record is refused: records are identified by their address, not by
    // their contents.
    EXPECT_EQ(session.Release(&copy), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(control.live("sentence"), 1);
    EXPECT_EQ(session.Release(b), 0);
    EXPECT_EQ(control.live("sentence"), 0);

    // Texts and tokens belong to their instance.
    EXPECT_EQ(api.TTSNLP_extractNextSentence(other.h(), session.text(), other.token()),
              ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_destroyText(other.h(), session.text()), ZELFAKE_NLP_E_ARG);
    std::string journal = control.journal();
    EXPECT_NE(journal.find("TTSNLP_destroyLPSentence bad sentence"), std::string::npos);
    EXPECT_NE(journal.find("TTSNLP_extractNextSentence bad text"), std::string::npos);
}

TEST_F(FakeNlp, ClosingReportsWhatWasNotReleased)
{
    TTSNLP_HANDLE h = nullptr;
    TTSNLP_HTEXT text = nullptr;
    TTSNLP_HTOKEN token = nullptr;
    ASSERT_EQ(api.TTSNLP_open(&h, "k", 0, nullptr), 0);
    ASSERT_EQ(api.TTSNLP_createText(h, &text, "Ab.", 0), 0);
    ASSERT_EQ(api.TTSNLP_createTextToken(h, &token), 0);
    ASSERT_EQ(api.TTSNLP_extractNextSentence(h, text, token), 3);
    tagTTSSentence* s = nullptr;
    ASSERT_EQ(api.TTSNLP_phonetizeTextToken(h, token, &s), 0);
    // Only the token is destroyed. The text and the sentence are left outstanding when close is
    // called.
    ASSERT_EQ(api.TTSNLP_destroyTextToken(h, token), 0);
    EXPECT_EQ(api.TTSNLP_close(h), 0);
    // close still succeeds. It lists t1 and s1 as left over, frees the handle, and leaves those
    // objects live.
    EXPECT_NE(control.journal().find("TTSNLP_close h1 left=t1 left=s1 -> 0"), std::string::npos);
    EXPECT_EQ(control.live("handle"), 0);
    EXPECT_EQ(control.live("text"), 1);
    EXPECT_EQ(control.live("sentence"), 1);
    // After close the handle is refused, and so is a record released through it.
    EXPECT_EQ(api.TTSNLP_close(h), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_destroyLPSentence(h, s), ZELFAKE_NLP_E_ARG);
}

TEST_F(FakeNlp, AnyEntryPointCanBeMadeToFail)
{
    NlpSession session(api);
    ASSERT_EQ(session.SetText("Ab."), 0);
    void* dict = nullptr;
    structTTSNlpOptionEx options{};
    const struct {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"TTSNLP_init", [&] { return api.TTSNLP_init(session.h(), "k"); }},
        {"TTSNLP_initEx", [&] { return api.TTSNLP_initEx(session.h(), "k", "v", nullptr); }},
        {"TTSNLP_setOptionEx", [&] { return api.TTSNLP_setOptionEx(session.h(), options); }},
        {"TTSNLP_getOptionEx", [&] { return api.TTSNLP_getOptionEx(session.h(), &options); }},
        {"TTSNLP_extractNextSentence", [&] { return session.Extract(); }},
        {"TTSDICT_load", [&] { return api.TTSDICT_load(session.h(), &dict, "/nonexistent"); }},
        {"TTSDICT_getMaxNumDict", [&] { return api.TTSDICT_getMaxNumDict(); }},
        {"TTSDICT_unloadAllDict", [&] { return api.TTSDICT_unloadAllDict(session.h()); }},
        {"TTSNLP_isTarselEnable", [&] { return api.TTSNLP_isTarselEnable(session.h()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "fail NAME -9 2" makes the next two calls of NAME return -9. The third call behaves
        // normally again.
        ASSERT_EQ(control.script(std::string("fail ") + c.name + " -9 2"), 0);
        EXPECT_EQ(c.call(), -9);
        EXPECT_EQ(c.call(), -9);
        EXPECT_NE(c.call(), -9);
        EXPECT_NE(control.journal().find(std::string(c.name) + " -> -9 (scripted)"),
                  std::string::npos);
    }

    // Failing creators hand out a handle that is refused later.
    ASSERT_EQ(control.script("fail TTSNLP_open -2\nfail TTSNLP_createText -3\n"
                             "fail TTSNLP_createTextToken -4"),
              0);
    TTSNLP_HANDLE h = nullptr;
    TTSNLP_HTEXT text = nullptr;
    TTSNLP_HTOKEN token = nullptr;
    // A creator that is made to fail still writes ZELFAKE_NLP_BAD_HANDLE to its output, and that
    // value is refused by later calls.
    EXPECT_EQ(api.TTSNLP_open(&h, "k", 0, nullptr), -2);
    EXPECT_EQ(api.TTSNLP_createText(session.h(), &text, "x", 0), -3);
    EXPECT_EQ(api.TTSNLP_createTextToken(session.h(), &token), -4);
    EXPECT_EQ(h, ZELFAKE_NLP_BAD_HANDLE);
    EXPECT_EQ(text, ZELFAKE_NLP_BAD_HANDLE);
    EXPECT_EQ(token, ZELFAKE_NLP_BAD_HANDLE);
    EXPECT_EQ(api.TTSNLP_close(h), ZELFAKE_NLP_E_ARG);
    EXPECT_NE(control.journal().find("TTSNLP_close bad handle"), std::string::npos);
}

TEST_F(FakeNlp, MalformedScriptsAreRefusedWhole)
{
    // The script that was accepted first must survive the rejected ones below.
    ASSERT_EQ(control.script("extract 0"), 0);
    const struct {
        const char* script;
        int line;
    } cases[] = {
        {"bogus", 1},
        {"# fine\nextract 0 x", 2},
        {"extract", 1},
        {"phonetize 0\nfail TTSNLP_open", 2},
        {"fail TTSNLP_open -1 0", 1},
        {"fail TTSNLP_open one", 1},
    };
    // A malformed script is refused as a whole, and the returned number is the line of the first
    // error. Examples are an unknown command, an extra argument, a missing argument, a count of 0
    // and a code that is not a number.
    for (const auto& c : cases)
        EXPECT_EQ(control.script(c.script), c.line) << c.script;
    // The script before stays.
    NlpSession session(api);
    ASSERT_EQ(session.SetText("Ab. Cd."), 0);
    // The kept script "extract 0" sets the first code. The second Extract behaves normally on the
    // two-sentence text and returns 3.
    EXPECT_EQ(session.Extract(), 0);
    EXPECT_EQ(session.Extract(), 3);
}

TEST_F(FakeNlp, ScriptFileNamedInTheEnvironmentIsReadAtOpen)
{
    zeltest::TempDir dir;
    std::string good = dir.Write("good.script", "# from a file\nfail TTSNLP_init -6 1\nextract 1\n");
    std::string bad = dir.Write("bad.script", "extract zero\n");

    ASSERT_EQ(setenv("ZELFAKE_NLP_SCRIPT", good.c_str(), 1), 0);
    TTSNLP_HANDLE h = nullptr;
    // The file named in ZELFAKE_NLP_SCRIPT is read at open. Its "fail" line then makes only the
    // first init return -6.
    ASSERT_EQ(api.TTSNLP_open(&h, "k", 0, nullptr), 0);
    EXPECT_EQ(api.TTSNLP_init(h, "k"), -6);
    EXPECT_EQ(api.TTSNLP_init(h, "k"), 0);
    EXPECT_EQ(api.TTSNLP_close(h), 0);

    ASSERT_EQ(setenv("ZELFAKE_NLP_SCRIPT", bad.c_str(), 1), 0);
    // An unreadable script file makes open fail with E_FILE, and a missing file does the same.
    // Neither leaves a handle live, and the journal notes the file as unusable.
    EXPECT_EQ(api.TTSNLP_open(&h, "k", 0, nullptr), ZELFAKE_NLP_E_FILE);
    ASSERT_EQ(setenv("ZELFAKE_NLP_SCRIPT", dir.File("missing").c_str(), 1), 0);
    EXPECT_EQ(api.TTSNLP_open(&h, "k", 0, nullptr), ZELFAKE_NLP_E_FILE);
    ASSERT_EQ(unsetenv("ZELFAKE_NLP_SCRIPT"), 0);
    EXPECT_EQ(control.live("handle"), 0);
    EXPECT_NE(control.journal().find("unusable"), std::string::npos);
}

TEST_F(FakeNlp, JournalRecordsTheCallsWithTheirArguments)
{
    TTSNLP_HANDLE h = nullptr;
    ASSERT_EQ(api.TTSNLP_open(&h, "Languages\\En", 0, nullptr), 0);
    ASSERT_EQ(api.TTSNLP_initEx(h, "[c.xml]Languages\\En", "[c.xml]SpeechFonts\\Anna", nullptr), 0);
    TTSNLP_HTEXT text = nullptr;
    ASSERT_EQ(api.TTSNLP_createText(h, &text, "Hi.", TTSNLP_TEXT_WORD | TTSNLP_TEXT_TAGSOFF), 0);
    unsigned long version = 0;
    ASSERT_EQ(api.TTSNLP_getModuleVersion(h, &version), 0);
    EXPECT_EQ(version, ZELFAKE_NLP_VERSION);
    ASSERT_EQ(api.TTSNLP_destroyText(h, text), 0);
    ASSERT_EQ(api.TTSNLP_close(h), 0);
    // Handles, texts and dictionaries are numbered from 1 after reset, as h1, t1 and d1. The
    // version call is journaled without a handle.
    EXPECT_EQ(control.journal(),
              "TTSNLP_open h1 key=Languages\\En reserved=0,(null) -> 0\n"
              "TTSNLP_initEx h1 [c.xml]Languages\\En [c.xml]SpeechFonts\\Anna nolog -> 0\n"
              "TTSNLP_createText h1 t1 \"Hi.\" flags=5 -> 0\n"
              "TTSNLP_getModuleVersion -> 0\n"
              "TTSNLP_destroyText h1 t1 -> 0\n"
              "TTSNLP_close h1 -> 0\n");
}

TEST_F(FakeNlp, NullArgumentsAreRefused)
{
    NlpSession session(api);
    TTSNLP_HTEXT text = nullptr;
    EXPECT_EQ(api.TTSNLP_open(nullptr, "k", 0, nullptr), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_createText(session.h(), &text, nullptr, 0), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_createText(nullptr, &text, "x", 0), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_phonetizeTextToken(session.h(), session.token(), nullptr),
              ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_getOptionEx(session.h(), nullptr), ZELFAKE_NLP_E_ARG);
    EXPECT_EQ(api.TTSNLP_extractNextSentence(session.h(), nullptr, session.token()),
              ZELFAKE_NLP_E_ARG);
    // A createText that is refused leaves no text behind.
    EXPECT_EQ(control.live("text"), 0);
}

} // namespace

TEST_F(FakeNlp, JournalKeepsItsNewestLinesWithinALimit)
{
    NlpSession session(api);
    ASSERT_TRUE(session.ok());
    // Each text adds a line of about a kilobyte: three limits' worth.
    const std::string text(900, 'a');
    // Each 900-character text yields a journal line of about 1000 bytes, so the loop writes about
    // three limits' worth.
    const size_t texts = 3 * zelfake::kJournalLimit / 1000;
    for (size_t i = 0; i < texts; ++i)
        ASSERT_EQ(session.SetText(text.c_str()), 0);
    ASSERT_EQ(session.SetText("last words"), 0);

    std::string journal = control.journal();
    // Trimming keeps the journal within the limit. It still holds at least a quarter of the limit,
    // so the trimming does not throw everything away.
    EXPECT_LE(journal.size(), zelfake::kJournalLimit);
    EXPECT_GE(journal.size(), zelfake::kJournalLimit / 4);
    ASSERT_EQ(journal.compare(0, strlen(zelfake::kJournalDropped), zelfake::kJournalDropped), 0);
    // Whole lines only, the newest last.
    size_t lineStart = strlen(zelfake::kJournalDropped);
    // After the dropped marker the journal resumes at the start of a whole line, never partway
    // through one.
    EXPECT_EQ(journal.compare(lineStart, 7, "TTSNLP_"), 0);
    // The loop made texts t1 to t<texts>, so "last words" is t<texts+1> and its line must survive
    // as the newest.
    EXPECT_NE(journal.find("TTSNLP_createText h1 t" + std::to_string(texts + 1) + " \"last words\""),
              std::string::npos);
}
