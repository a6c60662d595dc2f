/*
 * Exercises CSentence: building it from a module's sentence record, which deep-copies every
 * phoneme and then adjusts leading and trailing silence and applies rate and output tags. It also
 * covers the static helpers that allocate, copy and delete phoneme arrays on their own. Inputs
 * come from ModuleSentence, and ReachedFrom and Snapshot confirm that a copy keeps no pointer into
 * the module's memory and leaves it unchanged. The remaining tests cover word durations, the
 * phoneme and pitch cursors, state bits, and the completion a sentence signals when destroyed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/text/module_sentence.h"
#include "text/sentence.h"

using zeltest::ModulePhoneme;
using zeltest::ModuleSentence;

namespace {

// Passed as leading or trailing silence, it leaves the module's first and last durations as given
// (see AdaptSilenceTable).
const unsigned long kKeep = SENTENCE_KEEP_SILENCE;

ModulePhoneme Pho(const char* name, uint32_t duration, uint32_t flags = 0, std::vector<const char*> tags = {})
{
    ModulePhoneme p;
    p.name = name;
    p.duration = duration;
    p.flags = flags;
    p.tags = std::move(tags);
    return p;
}

// Reads exactly dwTagCount entries as strings, so it relies on a copy holding no null entries,
// which CopyPhonemeTable checks.
std::vector<std::string> Tags(const tagTTSPhoneme& p)
{
    std::vector<std::string> tags;
    for (uint32_t i = 0; i < p.dwTagCount; ++i)
        tags.push_back(p.lpTags[i]);
    return tags;
}

}  // namespace

// The record sits at offset zero of CSentence, so a CSentence pointer can be handed on wherever a
// tagTTSSentence is expected.
TEST(Sentence, HeaderIsTheRecordAtOffsetZero)
{
    CSentence sentence;
    EXPECT_EQ(static_cast<void*>(static_cast<tagTTSSentence*>(&sentence)), static_cast<void*>(&sentence));
    EXPECT_EQ(sentence.dwSize, sizeof(tagTTSSentence));
    EXPECT_EQ(sentence.dwPhonemeCount, 0u);
    EXPECT_EQ(sentence.lpPhonemes, nullptr);
    EXPECT_EQ(sentence.GetState(), 0u);
    EXPECT_EQ(sentence.GetRefs(), 0);
}

TEST(Sentence, DeepCopyOfAModuleRecord)
{
    ModulePhoneme first = Pho("_", 100, TTSNLP_PHO_EVENT_TEXTBEGIN);
    ModulePhoneme word = Pho("h", 40, TTSNLP_PHO_EVENT_WORD | TTSNLP_PHO_EVENT_TAG, {"mrk=3", "vol=100"});
    word.wordPos = 4;
    word.wordLen = 5;
    word.pitch = {{0, 120}, {50, 130}, {100, 110}};
    word.withInfo = true;
    word.infoText = "noun";
    ModulePhoneme last = Pho("_", 0, TTSNLP_PHO_EVENT_TEXTEND);
    last.withInfo = true;
    // Byte offset 17 and length 9 are the sentence's span; together with the module's dwDuration
    // and dwReserved they must come through unchanged.
    ModuleSentence module({first, word, Pho("a", 60), last}, 17, 9);
    const std::string before = module.Snapshot();

    CSentence sentence(module.Record(), kKeep, kKeep);

    EXPECT_EQ(sentence.m_nEmpty, 0);
    EXPECT_EQ(sentence.dwSize, sizeof(tagTTSSentence));
    EXPECT_EQ(sentence.dwDuration, 1234u);
    EXPECT_EQ(sentence.GetByteOffset(), 17u);
    EXPECT_EQ(sentence.GetByteLength(), 9u);
    EXPECT_EQ(sentence.dwReserved, 0x5EEDu);
    ASSERT_EQ(sentence.dwPhonemeCount, 4u);
    EXPECT_STREQ(sentence.GetSentence(), "_ h a _ ");
    EXPECT_FALSE(module.ReachedFrom(sentence.lpPhonemes, 4));
    EXPECT_EQ(module.Snapshot(), before) << "the module's records are not changed";

    const tagTTSPhoneme& h = sentence.lpPhonemes[1];
    EXPECT_EQ(h.dwSize, sizeof(tagTTSPhoneme));
    EXPECT_STREQ(h.lpName, "h");
    EXPECT_EQ(h.dwOffset, 1001u);
    EXPECT_EQ(h.wWordPos, 4);
    EXPECT_EQ(h.wWordLen, 5);
    ASSERT_EQ(h.dwPitchCount, 3u);
    EXPECT_EQ(h.lpPitch[1].nPosition, 50);
    EXPECT_EQ(h.lpPitch[1].wFrequency, 130);
    EXPECT_EQ(Tags(h), (std::vector<std::string>{"mrk=3", "vol=100"}));
    ASSERT_NE(h.lpInfo, nullptr);
    EXPECT_EQ(h.lpInfo->wWordNature, 0x25);
    EXPECT_EQ(h.lpInfo->dwSyllableType, 5u);
    EXPECT_STREQ(h.lpInfo->lpText, "noun");
    // ModuleSentence sets 0xA0000000 + 16 * 1 + w for phoneme 1, so all nine reserved words are
    // copied as they are.
    for (int w = 0; w < 9; ++w)
        EXPECT_EQ(h.dwReserved[w], 0xA0000010u + w);
    // The last phoneme has an information record with a null text; the copy keeps both the record
    // and the null.
    ASSERT_NE(sentence.lpPhonemes[3].lpInfo, nullptr);
    EXPECT_EQ(sentence.lpPhonemes[3].lpInfo->lpText, nullptr);
    // The 0 duration is raised to 10 in the copy only, while the module's record still holds 0.
    EXPECT_EQ(sentence.lpPhonemes[3].dwDuration, 10u) << "a duration of 0 becomes 10";
    EXPECT_EQ(module.Phoneme(3).dwDuration, 0u);
}

// A null record, one built from no phonemes, and one whose count is 0 while its array is not null
// all give m_nEmpty of -1. The silence arguments of 100 then have nothing to change.
TEST(Sentence, MissingOrPhonemeLessRecordGivesAnEmptySentence)
{
    ModuleSentence none({});
    ModuleSentence one({Pho("a", 5)});
    tagTTSSentence zeroCount = *one.Record();
    zeroCount.dwPhonemeCount = 0;
    const tagTTSSentence* records[] = {nullptr, none.Record(), &zeroCount};
    for (const tagTTSSentence* record : records) {
        CSentence sentence(record, 100, 100);
        EXPECT_EQ(sentence.m_nEmpty, -1);
        EXPECT_EQ(sentence.dwSize, sizeof(tagTTSSentence));
        EXPECT_EQ(sentence.dwPhonemeCount, 0u);
        EXPECT_EQ(sentence.lpPhonemes, nullptr);
        EXPECT_STREQ(sentence.GetSentence(), "");
        EXPECT_EQ(sentence.GetPhoneme(0), nullptr);
    }
}

// One module phoneme, copied alone: what each part of the copy becomes.
TEST(Sentence, CopyPhonemeTable)
{
    struct Case {
        const char* what;
        ModulePhoneme in;
        uint32_t pitchCountOverride;  // UINT32_MAX: as built
        bool nullPitchArray;
        bool nullTagArray;
        const char* name;
        uint32_t duration;
        uint32_t pitchCount;
        std::vector<std::string> tags;
    };
    ModulePhoneme withPitch = Pho("e", 30);
    withPitch.pitch = {{10, 200}, {90, 180}};
    // A duration of 0 becomes 10, and a null name becomes an empty string. A pitch count of 0 or a
    // null pitch array gives no pitch at all. Null tag strings are dropped while the rest keep
    // their order, and when no tag is left lpTags is null.
    const std::vector<Case> cases = {
        {"plain", Pho("a", 25), UINT32_MAX, false, false, "a", 25, 0, {}},
        {"duration 0", Pho("a", 0), UINT32_MAX, false, false, "a", 10, 0, {}},
        {"null name", Pho(nullptr, 5), UINT32_MAX, false, false, "", 5, 0, {}},
        {"pitch", withPitch, UINT32_MAX, false, false, "e", 30, 2, {}},
        {"pitch count 0", withPitch, 0, false, false, "e", 30, 0, {}},
        {"null pitch array", withPitch, UINT32_MAX, true, false, "e", 30, 0, {}},
        {"tags", Pho("t", 5, 0, {"a=1", "b"}), UINT32_MAX, false, false, "t", 5, 0, {"a=1", "b"}},
        {"null tag strings", Pho("t", 5, 0, {nullptr, "x", nullptr, "y"}), UINT32_MAX, false, false, "t", 5, 0,
         {"x", "y"}},
        {"only null tags", Pho("t", 5, 0, {nullptr, nullptr}), UINT32_MAX, false, false, "t", 5, 0, {}},
        {"null tag array", Pho("t", 5, 0, {"a", "b"}), UINT32_MAX, false, true, "t", 5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleSentence module({c.in});
        tagTTSPhoneme& src = module.Phoneme(0);
        if (c.pitchCountOverride != UINT32_MAX)
            src.dwPitchCount = c.pitchCountOverride;
        if (c.nullPitchArray)
            src.lpPitch = nullptr;
        if (c.nullTagArray)
            src.lpTags = nullptr;
        // Whatever links the module left, the copy's are its own.
        src.lpNext = &src;
        src.lpPrev = &src;

        tagTTSPhoneme* copy = CSentence::AllocPhoneme(1);
        ASSERT_EQ(CSentence::CopyPhoneme(copy, &src, 1), 1);
        EXPECT_STREQ(copy->lpName, c.name);
        EXPECT_EQ(copy->dwDuration, c.duration);
        EXPECT_EQ(copy->dwPitchCount, c.pitchCount);
        EXPECT_EQ(copy->lpPitch == nullptr, c.pitchCount == 0);
        EXPECT_EQ(Tags(*copy), c.tags);
        EXPECT_EQ(copy->lpTags == nullptr, c.tags.empty());
        EXPECT_EQ(copy->lpNext, nullptr);
        EXPECT_EQ(copy->lpPrev, nullptr);
        EXPECT_FALSE(module.ReachedFrom(copy, 1));
        EXPECT_EQ(CSentence::DeletePhoneme(copy, 1), 1);
    }
}

TEST(Sentence, CopyPhonemeRelinksIntoTheCopy)
{
    ModuleSentence module({Pho("a", 1), Pho("b", 2), Pho("c", 3)});
    // Links that point anywhere but the module's neighbours.
    module.Phoneme(0).lpNext = &module.Phoneme(2);
    module.Phoneme(1).lpPrev = nullptr;
    module.Phoneme(2).lpNext = &module.Phoneme(0);
    tagTTSPhoneme* copy = CSentence::AllocPhoneme(3);
    ASSERT_EQ(CSentence::CopyPhoneme(copy, &module.Phoneme(0), 3), 1);
    // Copied links follow the copy's array order, not the scrambled source links: the first has no
    // previous and the last no next.
    EXPECT_EQ(copy[0].lpPrev, nullptr);
    EXPECT_EQ(copy[0].lpNext, &copy[1]);
    EXPECT_EQ(copy[1].lpPrev, &copy[0]);
    EXPECT_EQ(copy[1].lpNext, &copy[2]);
    EXPECT_EQ(copy[2].lpPrev, &copy[1]);
    EXPECT_EQ(copy[2].lpNext, nullptr);
    CSentence::DeletePhoneme(copy, 3);

    // A phoneme copied alone out of a sentence, as for a phoneme message.
    CSentence sentence(module.Record(), kKeep, kKeep);
    tagTTSPhoneme* single = CSentence::AllocPhoneme(1);
    ASSERT_EQ(CSentence::CopyPhoneme(single, sentence.GetPhoneme(1), 1), 1);
    // The sentence's phoneme 1 has both neighbours, yet a copy made alone gets neither.
    EXPECT_EQ(single->lpNext, nullptr);
    EXPECT_EQ(single->lpPrev, nullptr);
    EXPECT_NE(single->lpName, sentence.GetPhoName(1));
    EXPECT_EQ(CSentence::DeletePhoneme(single, 1), 1);
}

TEST(Sentence, CopyAndDeleteRefuseMissingArguments)
{
    ModuleSentence module({Pho("a", 1)});
    tagTTSPhoneme* copy = CSentence::AllocPhoneme(1);
    // Null arrays and a count of 0 are refused with 0, and AllocPhoneme(0) gives null.
    EXPECT_EQ(CSentence::CopyPhoneme(nullptr, &module.Phoneme(0), 1), 0);
    EXPECT_EQ(CSentence::CopyPhoneme(copy, nullptr, 1), 0);
    EXPECT_EQ(CSentence::CopyPhoneme(copy, &module.Phoneme(0), 0), 0);
    EXPECT_EQ(CSentence::DeletePhoneme(nullptr, 1), 0);
    EXPECT_EQ(CSentence::DeletePhoneme(copy, 0), 0);
    EXPECT_EQ(CSentence::AllocPhoneme(0), nullptr);
    EXPECT_EQ(CSentence::DeletePhoneme(copy, 1), 1);
    long count = 2;
    // CopyTag with no tags resets the given count to 0, here from 2.
    EXPECT_EQ(CSentence::CopyTag(nullptr, count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CSentence::CopyPitch(nullptr, 3), nullptr);
    EXPECT_EQ(CSentence::CopyPhonemeInfo(nullptr), nullptr);
}

TEST(Sentence, AdaptSilenceTable)
{
    struct Case {
        unsigned long leading, trailing;
        uint32_t firstDuration, lastDuration;
        bool firstPause, lastPause;
    };
    // kKeep leaves a duration as the module gave it. Any other value replaces the duration and
    // sets the pause flag, 0 included: leading 200 turns the first 80 into 200 and marks it. The
    // middle phoneme keeps its duration and flags.
    const Case cases[] = {
        {kKeep, kKeep, 80, 90, false, false},
        {kKeep, 300, 80, 300, false, true},
        {200, kKeep, 200, 90, true, false},
        {0, 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leading << "/" << c.trailing);
        ModuleSentence module({Pho("_", 80), Pho("a", 40), Pho("_", 90)});
        CSentence sentence(module.Record(), c.leading, c.trailing);
        EXPECT_EQ(sentence.GetPhoDuration(0), c.firstDuration);
        EXPECT_EQ(sentence.GetPhoDuration(2), c.lastDuration);
        EXPECT_EQ(sentence.GetPhoDuration(1), 40u);
        EXPECT_EQ((sentence.lpPhonemes[0].dwFlags & TTSNLP_PHO_EVENT_PAUSE) != 0, c.firstPause);
        EXPECT_EQ((sentence.lpPhonemes[2].dwFlags & TTSNLP_PHO_EVENT_PAUSE) != 0, c.lastPause);
        EXPECT_EQ(sentence.lpPhonemes[1].dwFlags, 0u);
    }

    ModuleSentence one({Pho("_", 80)});
    // With one phoneme, leading 5 and trailing 7 both apply to it, and the trailing value is the
    // one that remains.
    CSentence single(one.Record(), 5, 7);
    EXPECT_EQ(single.GetPhoDuration(0), 7u) << "one phoneme is first and last";

    CSentence empty;
    empty.AdaptSilence(5, 7);
    EXPECT_EQ(empty.dwPhonemeCount, 0u);
}

TEST(Sentence, PostProcessRateTags)
{
    struct Case {
        std::vector<const char*> tags;
        int32_t rate;
    };
    const int32_t kModuleRate = 33;
    // spd=N sets the rate to N, and rspd=N sets it to N * 180 / 100 truncated: 33 gives 59.4, so
    // 59. rst gives -1. Names match without regard to case or surrounding blanks. A value that is
    // not a number, an empty value, or any other name leaves the module's 33.
    const Case cases[] = {
        {{"spd=120"}, 120},
        {{"  SPD=150\t"}, 150},
        {{"rspd=80"}, 144},
        {{"RSPD=50"}, 90},
        {{"rspd=33"}, 59},
        {{"rst"}, -1},
        {{"RST "}, -1},
        {{"spd=fast"}, kModuleRate},
        {{"xspd=10"}, kModuleRate},
        {{"rspd="}, kModuleRate},
        // Held to the speeds an application may set, 30 to 300 percent.
        {{"spd=54"}, 54},
        {{"spd=540"}, 540},
        {{"spd=53"}, 54},
        {{"spd=1"}, 54},
        {{"spd=0"}, 54},
        {{"spd=541"}, 540},
        {{"spd=99999999999"}, 540},
        {{"rspd=30"}, 54},
        {{"rspd=300"}, 540},
        {{"rspd=1"}, 54},
        {{"rspd=2000000000"}, 540},
        // A negative number changes nothing.
        {{"spd=-5"}, kModuleRate},
        {{"spd=-1"}, kModuleRate},
        {{"rspd=-50"}, kModuleRate},
        {{"spd=-99999999999"}, kModuleRate},
        {{"mrk=4", "vol=3"}, kModuleRate},
        {{"rstx"}, kModuleRate},
        {{"spd=100", nullptr, "rst"}, -1},
        {{"rst", "spd=200"}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tags.size() << " tags, first " << (c.tags[0] ? c.tags[0] : "null"));
        ModuleSentence module({Pho("_", 1), Pho("a", 1, 0, c.tags), Pho("_", 1)});
        // ModuleSentence always writes nRate 0, so the module's rate is set afterwards; phoneme 0
        // has no tags and keeps 0.
        module.Phoneme(1).nRate = kModuleRate;
        CSentence sentence(module.Record(), kKeep, kKeep);
        // Tags apply in order, so the last rate tag wins and a null tag is skipped. Results are
        // clamped to 54..540, which are 30 and 300 percent of 180, after rspd scaling and on
        // overflow: rspd=1 gives 54.
        EXPECT_EQ(sentence.lpPhonemes[1].nRate, c.rate);
        EXPECT_EQ(sentence.lpPhonemes[0].nRate, 0);
    }
}

TEST(Sentence, PostProcessOutputTags)
{
    struct Case {
        int tagged;  // index of the phoneme with the tag
        const char* tag;
        const char* names;
    };
    // out=1 turns the phoneme before the tagged one into a pause, and out=0 the one after.
    // Matching ignores case and blanks. With no phoneme on that side (out=1 on the first, out=0 on
    // the last), or any value but 0 or 1, the names stay as they are.
    const Case cases[] = {
        {1, "out=1", "_ b c c "},
        {1, "out=0", "a b _ c "},
        {2, " OUT=0 ", "a b c _ "},
        {0, "out=1", "a b c c "},
        {3, "out=0", "a b c c "},
        {1, "out=2", "a b c c "},
        {1, "out=", "a b c c "},
        {1, "out=on", "a b c c "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << " on " << c.tagged);
        std::vector<ModulePhoneme> phonemes = {Pho("a", 1), Pho("b", 1), Pho("c", 1), Pho("c", 1)};
        phonemes[c.tagged].tags = {c.tag};
        ModuleSentence module(phonemes);
        CSentence sentence(module.Record(), kKeep, kKeep);
        EXPECT_STREQ(sentence.GetSentence(), c.names);
        EXPECT_FALSE(module.ReachedFrom(sentence.lpPhonemes, 4));
    }
}

TEST(Sentence, WordDuration)
{
    // From phoneme 1, 10 + 20 + 30 = 60 stops at the silence at index 4. From 5, 5 + 6 = 11 stops
    // at the word starting at 7. From 7, the silence at 8 leaves 7.
    ModuleSentence module({Pho("_", 100), Pho("h", 10, TTSNLP_PHO_EVENT_WORD), Pho("e", 20), Pho("l", 30),
                           Pho("_", 40), Pho("o", 5, TTSNLP_PHO_EVENT_WORD), Pho("k", 6),
                           Pho("n", 7, TTSNLP_PHO_EVENT_WORD), Pho("_", 8, TTSNLP_PHO_EVENT_WORD)});
    CSentence sentence(module.Record(), kKeep, kKeep);
    EXPECT_EQ(CSentence::GetWordDuration(sentence.GetPhoneme(1)), 60u) << "up to the silence";
    EXPECT_EQ(CSentence::GetWordDuration(sentence.GetPhoneme(5)), 11u) << "up to the next word";
    EXPECT_EQ(CSentence::GetWordDuration(sentence.GetPhoneme(7)), 7u) << "a word before a silence";
    EXPECT_EQ(CSentence::GetWordDuration(sentence.GetPhoneme(2)), 0u) << "no word starts here";
    EXPECT_EQ(CSentence::GetWordDuration(sentence.GetPhoneme(8)), 0u) << "a silence is no word";
    EXPECT_EQ(CSentence::GetWordDuration(nullptr), 0u);

    ModuleSentence tail({Pho("w", 3, TTSNLP_PHO_EVENT_WORD), Pho(nullptr, 4)});
    CSentence toEnd(tail.Record(), kKeep, kKeep);
    // 3 + 4 = 7: the run goes to the end, and the null name, copied as an empty string, does not
    // stop it.
    EXPECT_EQ(CSentence::GetWordDuration(toEnd.GetPhoneme(0)), 7u) << "to the end; a null name is no silence";
}

TEST(Sentence, PhonemeAndPitchCursors)
{
    ModulePhoneme pitched = Pho("b", 2, TTSNLP_PHO_EVENT_WORD);
    pitched.pitch = {{0, 100}, {100, 90}};
    pitched.wordPos = 3;
    pitched.wordLen = 4;
    ModuleSentence module({Pho("a", 1), pitched});
    CSentence sentence(module.Record(), kKeep, kKeep);

    int cur = 99;
    tagTTSPhoneme* p = nullptr;
    // GetFirstPho returns phoneme 0 and leaves cur on the next index, 1, whatever cur held before.
    ASSERT_EQ(sentence.GetFirstPho(cur, p), 1);
    EXPECT_EQ(p, sentence.GetPhoneme(0));
    EXPECT_EQ(cur, 1);
    ASSERT_EQ(sentence.GetNextPho(cur, p), 1);
    EXPECT_EQ(p, sentence.GetPhoneme(1));
    // Past the last phoneme, cur becomes -1 and p null; once cur is -1, later calls return 0
    // without touching p.
    EXPECT_EQ(sentence.GetNextPho(cur, p), 0);
    EXPECT_EQ(cur, -1);
    EXPECT_EQ(p, nullptr);
    tagTTSPhoneme marker;
    p = &marker;
    EXPECT_EQ(sentence.GetNextPho(cur, p), 0);
    EXPECT_EQ(p, &marker) << "past the end nothing changes";

    tagTTSPitch* pitch = nullptr;
    // The pitch cursors follow the same pattern over one phoneme's pitch points, selected by
    // phoneme index.
    ASSERT_EQ(sentence.GetFirstPitch(1, cur, pitch), 1);
    EXPECT_EQ(pitch->wFrequency, 100);
    ASSERT_EQ(sentence.GetNextPitch(1, cur, pitch), 1);
    EXPECT_EQ(pitch->wFrequency, 90);
    EXPECT_EQ(sentence.GetNextPitch(1, cur, pitch), 0);
    EXPECT_EQ(cur, -1);
    EXPECT_EQ(pitch, nullptr);
    // Phoneme 0 has no pitch points and index 2 is past the end; both fail, leaving cur at -1.
    EXPECT_EQ(sentence.GetFirstPitch(0, cur, pitch), 0) << "no pitch points";
    EXPECT_EQ(sentence.GetFirstPitch(2, cur, pitch), 0);
    EXPECT_EQ(cur, -1);

    unsigned long flags = 77;
    // For phoneme 0 it writes 0 and returns 0; for index -1 it returns 0 and leaves flags alone.
    EXPECT_EQ(sentence.GetPhoEvent(0, flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(sentence.GetPhoEvent(1, flags), 1);
    EXPECT_EQ(flags, TTSNLP_PHO_EVENT_WORD);
    flags = 77;
    EXPECT_EQ(sentence.GetPhoEvent(-1, flags), 0);
    EXPECT_EQ(flags, 77u);

    unsigned long pos = 0, len = 0;
    // Phoneme 0 yields no word; phoneme 1 gives the wordPos and wordLen the module set, 3 and 4.
    EXPECT_EQ(sentence.GetWord(0, pos, len), 0);
    ASSERT_EQ(sentence.GetWord(1, pos, len), 1);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(len, 4u);

    EXPECT_STREQ(sentence.GetPhoName(1), "b");
    EXPECT_EQ(sentence.GetPhoName(2), nullptr);
    EXPECT_EQ(sentence.GetPhoDuration(2), 0u);
    EXPECT_EQ(sentence.GetPhoOffset(1), 1001u);
    EXPECT_EQ(sentence.GetNumPitch(1), 2u);
    EXPECT_EQ(sentence.GetNumPitch(-1), 0u);
}

TEST(Sentence, StateBitsAreNeverLost)
{
    CSentence sentence;
    // FinishSynthesis swaps SYNTHESIZING for SYNTHESIZED and keeps PLAYING; SetDone leaves DONE
    // alone, and later calls do not clear it.
    sentence.AddState(SENTENCE_SYNTHESIZING);
    sentence.AddState(SENTENCE_PLAYING);
    sentence.FinishSynthesis();
    EXPECT_EQ(sentence.GetState(), SENTENCE_PLAYING | SENTENCE_SYNTHESIZED);
    sentence.SetDone();
    EXPECT_EQ(sentence.GetState(), SENTENCE_DONE);
    sentence.FinishSynthesis();
    sentence.AddState(SENTENCE_SYNTHESIZING);
    EXPECT_TRUE(sentence.IsDone()) << "done stays done";
}

TEST(Sentence, DeletingASentenceCompletesWhatItHolds)
{
    // The shared pointer keeps the completion alive after the sentence is gone, and destroying the
    // sentence completes it with result 0.
    auto done = std::make_shared<CZelCompletion>();
    {
        ModuleSentence module({Pho("a", 1)});
        CSentence sentence(module.Record(), kKeep, kKeep);
        sentence.m_lpSignal = done;
    }
    EXPECT_TRUE(done->IsComplete());
    EXPECT_EQ(done->GetResult(), 0);
}
