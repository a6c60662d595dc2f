#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "database/data_raw_in_file.h"
#include "select/selector_engine.h"
#include "synth_test_support.h"
#include "test_voice.h"
#include "unit_database_builder.h"

namespace {

using zeltest::Framed;
using zeltest::SelectionWeights;
using zeltest::TargetRecord;
using zeltest::UnitRecord;

enum : unsigned char { PAUSE = 0, A = 1, B = 2, C = 3 };

// Phonemes "_", "a" (tonal), "b" and "c" (same class1, other class2) and
// two recordings of "_ a b a _" with other pitches and tones:
//   record  1 _   2 a   3 b   4 a   5 (boundary _)    f0 100, tone 0
//   record  6 _   7 a   8 b   9 a  10 (boundary _)    f0 200, tone 1 on "a"
// Pause 1 is 3000 samples long on its left, pause 6 1500; unit 4 runs
// 2500 samples into the final pause, unit 9 1500.
zeltest::UnitDatabaseBuilder two_recordings()
{
    zeltest::UnitDatabaseBuilder b;
    b.AddPhoneme("_", 0, 0);
    b.AddPhoneme("a", 1, 1);
    b.AddPhoneme("b", 2, 2);
    b.AddPhoneme("c", 2, 3);
    for (unsigned char code : {A, B})
        b.Phoneme(code).costs[PhonemeDescription::target_f0_weight] = 1.0f;
    for (unsigned char code : {PAUSE, A, B, C})
        b.Phoneme(code).costs[PhonemeDescription::join_f0_weight] = 1.0f;
    b.AddRecording({UnitRecord(PAUSE, 3000, 800, 0, 0, 0, UNIT_SYLTYPE_PAUSE), UnitRecord(A, 800, 600, 100, 0, 2),
                     UnitRecord(B, 600, 800, 100, 0, 3), UnitRecord(A, 800, 2500, 100, 0, 2)},
                    UnitRecord(PAUSE, 0, 0, 0, 0, 0, UNIT_SYLTYPE_PAUSE));
    b.AddRecording({UnitRecord(PAUSE, 1500, 800, 0, 0, 0, UNIT_SYLTYPE_PAUSE), UnitRecord(A, 800, 600, 200, 1, 2),
                     UnitRecord(B, 600, 800, 200, 0, 3), UnitRecord(A, 800, 1500, 200, 1, 2)},
                    UnitRecord(PAUSE, 0, 0, 0, 0, 0, UNIT_SYLTYPE_PAUSE));
    return b;
}

SelectorEngine make_engine(const SelectorDatabase& db, const SelectionWeights& weights)
{
    zeltest::MemoryDataIn in(weights.Text());
    return SelectorEngine(&db, in);
}

UnitPhonological pause_target(uint16_t lenleft = 1000)
{
    return TargetRecord(PAUSE, lenleft, 800, 0, 0, 0, UNIT_SYLTYPE_PAUSE);
}

// The framed sentence "_ a b a _" with the pitches of its three vowels
// and consonant.
std::vector<UnitPhonological> sentence_pitches(unsigned a1, unsigned b, unsigned a2)
{
    return Framed({pause_target(), TargetRecord(A, 800, 600, a1, 0, 2), TargetRecord(B, 600, 800, b, 0, 3),
                   TargetRecord(A, 800, 1000, a2, 0, 2)},
                  pause_target());
}

// Runs a selection on frame's targets; returns the trace.
std::vector<unsigned> select(const SelectorEngine& engine, std::vector<UnitPhonological>& frame, int n)
{
    testing::internal::CaptureStdout();
    try {
        engine.unit_selection(frame[1], n, true, nullptr);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::istringstream trace(testing::internal::GetCapturedStdout());
    std::vector<unsigned> records;
    for (unsigned r; trace >> r;)
        records.push_back(r);
    return records;
}

SelectionWeights with(std::function<void(SelectionWeights&)> change)
{
    SelectionWeights w = SelectionWeights::None();
    change(w);
    return w;
}

struct SelectionCase {
    const char* name;
    SelectionWeights weights;
    std::vector<UnitPhonological> frame;
    std::vector<unsigned> chosen;  // record numbers in path order; empty when the selection fails
    const char* fatal;             // the fatal error's message, or null
    const char* notfound;          // "notfound.log" afterwards
    std::function<void(zeltest::UnitDatabaseBuilder&)> voice = nullptr; // changes to the phonemes
    std::function<void(SelectorDatabase&)> tweak = nullptr;               // changes to the built database
    int lenleft0 = -1;             // the first target's written halves, when checked
    int lenright0 = -1;
};

TEST(SelectorEngineSelection, EdgeCases)
{
    const SelectionWeights pitch = with([](SelectionWeights& w) { w.f0_presel = 1.0; });
    const SelectionWeights pitchAndJoins = with([](SelectionWeights& w) {
        w.f0_presel = 1.0;
        w.f0_concat = 10.0;
    });
    SelectionWeights pitchAndJoinsOne = pitchAndJoins;
    pitchAndJoinsOne.nbpresel = 1;
    const SelectionWeights huge = with([](SelectionWeights& w) { w.f0_presel = 1e308; });
    auto pitchBound = [](unsigned char code) {
        return [code](zeltest::UnitDatabaseBuilder& b) {
            b.Phoneme(code).costs[PhonemeDescription::target_f0_high] = 0.01f;
            b.Phoneme(code).costs[PhonemeDescription::target_f0_weight] = 10.0f;
        };
    };
    const std::vector<UnitPhonological> pauseA200 = Framed({pause_target()}, TargetRecord(A, 800, 0, 200));
    const std::vector<UnitPhonological> pauseA100 = Framed({pause_target()}, TargetRecord(A, 800, 0, 100));

    const SelectionCase cases[] = {
        {"one target: the cheapest unit, a pause of 1500 kept whole", pitch, pauseA200, {6}, nullptr, "", nullptr, nullptr, 1500, 800},
        {"a pause longer than 125 ms cut from the front", pitch, pauseA100, {1}, nullptr, "", nullptr, nullptr, 2000, 800},
        {"a right half running into a pause cut at its end", pitch,
         Framed({TargetRecord(A, 800, 1000, 100, 0, 2)}, pause_target()), {4}, nullptr, "", nullptr, nullptr, 800, 2000},
        {"a right half of 1500 into a pause kept", pitch, Framed({TargetRecord(A, 800, 1000, 200, 1, 2)}, pause_target()),
         {9}, nullptr, "", nullptr, nullptr, 800, 1500},
        {"target costs alone: each target's cheapest", pitch, sentence_pitches(200, 200, 110), {6, 7, 3, 4}, nullptr, ""},
        {"join costs keep the recorded sequence", pitchAndJoins, sentence_pitches(200, 200, 110), {6, 7, 8, 9}, nullptr, ""},
        {"nbpresel 1: the path of each target's cheapest", pitchAndJoinsOne, sentence_pitches(200, 200, 110), {6, 7, 3, 4},
         nullptr, ""},
        {"equal totals keep the earlier listed candidates", SelectionWeights::None(), sentence_pitches(100, 100, 100),
         {1, 2, 3, 4}, nullptr, ""},
        {"a tie goes to the tone-matched unit", SelectionWeights::None(),
         Framed({TargetRecord(A, 800, 600, 100, 1)}, TargetRecord(B, 600, 0)), {7}, nullptr, ""},
        {"without a tone match a tie goes to the earlier sorted unit", SelectionWeights::None(),
         Framed({TargetRecord(A, 800, 600, 100, 5)}, TargetRecord(B, 600, 0)), {2}, nullptr, ""},
        {"a missing diphone is logged and fails the sentence", SelectionWeights::None(),
         Framed({pause_target(), TargetRecord(A, 800, 600)}, TargetRecord(C, 600, 0)), {}, "TODO!!\n", "a c\n"},
        {"every unit of the first target infinitely dear", huge,
         Framed({pause_target(), TargetRecord(A, 800, 600, 150)}, TargetRecord(B, 600, 0)), {}, "NO CANDIDATE FOR UNIT 0", "",
         pitchBound(A)},
        {"the first diphone's run empty", SelectionWeights::None(),
         Framed({pause_target(), TargetRecord(A, 800, 600)}, TargetRecord(B, 600, 0)), {}, "NO CANDIDATE FOR UNIT 0", "",
         nullptr, [](SelectorDatabase& db) {
             SortedUnitInterval& run = db.alphabet.interval_cell(PAUSE, A);
             run.end = run.begin;
         }},
        {"no listed unit for the second target", huge,
         Framed({pause_target(), TargetRecord(A, 800, 600, 100)}, TargetRecord(B, 600, 0, 150)), {},
         "NO BEST PATH BETWEEN UNITS 0 AND 1", "", pitchBound(B)},
    };

    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::WorkDir work;
        zeltest::UnitDatabaseBuilder builder = two_recordings();
        if (c.voice)
            c.voice(builder);
        SelectorDatabase db = builder.Build();
        if (c.tweak)
            c.tweak(db);
        SelectorEngine engine = make_engine(db, c.weights);
        std::vector<UnitPhonological> frame = c.frame;
        const std::vector<UnitPhonological> before = frame;
        int n = static_cast<int>(frame.size()) - 2;

        if (c.fatal) {
            std::string message = zeltest::FatalMessage([&] { select(engine, frame, n); });
            EXPECT_EQ(message, c.fatal);
            EXPECT_EQ(std::memcmp(frame.data(), before.data(), frame.size() * sizeof frame[0]), 0) << "targets written";
        } else {
            EXPECT_EQ(select(engine, frame, n), c.chosen);
            for (size_t j = 0; j < c.chosen.size() && j + 1 < frame.size(); ++j) {
                // A cut keeps the part next to the unit's middle.
                const UnitAcoustic& unit = db.units[c.chosen[j]];
                const UnitPhonological& t = frame[j + 1];
                EXPECT_LE(t.lenleft, unit.lenleft);
                EXPECT_LE(t.lenright, unit.lenright);
                EXPECT_EQ(t.start - unit.start, unit.lenleft - t.lenleft);
                EXPECT_EQ(t.code, before[j + 1].code); // the labels stay the caller's
                EXPECT_EQ(t.f0, before[j + 1].f0);
            }
            if (c.lenleft0 >= 0) {
                EXPECT_EQ(frame[1].lenleft, c.lenleft0);
                EXPECT_EQ(frame[1].lenright, c.lenright0);
            }
            EXPECT_EQ(std::memcmp(&frame.back(), &before.back(), sizeof frame[0]), 0);
        }
        EXPECT_EQ(zeltest::TempDir::Read(work.File("notfound.log")), c.notfound);
    }
}

TEST(SelectorEngineSelection, TraceOffPrintsNothingAndWritesTheSame)
{
    SelectorDatabase db = two_recordings().Build();
    SelectorEngine engine = make_engine(db, SelectionWeights());
    std::vector<UnitPhonological> traced = sentence_pitches(200, 200, 110);
    std::vector<UnitPhonological> quiet = traced;
    select(engine, traced, 4);
    testing::internal::CaptureStdout();
    engine.unit_selection(quiet[1], 4, false, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::memcmp(quiet.data(), traced.data(), quiet.size() * sizeof quiet[0]), 0);
}

// Nothing before the first target's frame record or after the last one is
// read (ASan sees the exact allocations), and nothing is read at all for
// fewer than one target.
TEST(SelectorEngineSelection, FewerThanOneTargetTouchesNothing)
{
    SelectorDatabase db = two_recordings().Build();
    SelectorEngine engine = make_engine(db, SelectionWeights());
    std::unique_ptr<UnitPhonological> lone(new UnitPhonological(TargetRecord(A, 800, 600)));
    const UnitPhonological copy = *lone;
    for (int n : {0, -1, -2147483647 - 1}) {
        testing::internal::CaptureStdout();
        engine.unit_selection(*lone, n, true, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(std::memcmp(lone.get(), &copy, sizeof copy), 0);
    }
}

// A record after the framed array (the caller's own next data) is never
// taken for the following syllable of the last target.
TEST(SelectorEngineSelection, RecordAfterTheFrameDoesNotChangeTheResult)
{
    zeltest::UnitDatabaseBuilder builder = two_recordings();
    builder.Phoneme(B).costs[PhonemeDescription::next_syllable_weight] = 1.0f;
    SelectorDatabase db = builder.Build();
    db.units[9].sylpos = 0; // unit 7's diphone has no next syllable, unit 2's has
    SelectorEngine engine = make_engine(db, with([](SelectionWeights& w) { w.delta_tone_presel = 1.0; }));

    std::vector<UnitPhonological> exact = Framed({pause_target(), TargetRecord(A, 800, 600)}, TargetRecord(B, 600, 0));
    std::unique_ptr<UnitPhonological[]> tight(new UnitPhonological[exact.size()]);
    std::copy(exact.begin(), exact.end(), tight.get());
    std::vector<UnitPhonological> followed = exact;
    followed.push_back(TargetRecord(B, 600, 800, 100, 3, 2)); // a syllable nucleus of another tone

    std::vector<UnitPhonological> copy(tight.get(), tight.get() + exact.size());
    EXPECT_EQ(select(engine, copy, 2), (std::vector<unsigned>{1, 7}));
    engine.unit_selection(tight[1], 2, false, nullptr);
    EXPECT_EQ(select(engine, followed, 2), (std::vector<unsigned>{1, 7}));
    EXPECT_EQ(std::memcmp(followed.data(), tight.get(), exact.size() * sizeof exact[0]), 0);
}

TEST(SelectorEngineSelection, MissingDiphonesAppendOneLineEach)
{
    zeltest::WorkDir work;
    work.Write("notfound.log", "x y\n");
    SelectorDatabase db = two_recordings().Build();
    SelectorEngine engine = make_engine(db, SelectionWeights());
    std::vector<UnitPhonological> ac = Framed({pause_target(), TargetRecord(A, 800, 600)}, TargetRecord(C, 600, 0));
    std::vector<UnitPhonological> c_ = Framed({TargetRecord(C, 800, 600)}, pause_target());
    EXPECT_EQ(zeltest::FatalMessage([&] { engine.unit_selection(ac[1], 2, false, nullptr); }), "TODO!!\n");
    EXPECT_EQ(zeltest::FatalMessage([&] { engine.unit_selection(c_[1], 1, false, nullptr); }), "TODO!!\n");
    EXPECT_EQ(zeltest::FatalMessage([&] { engine.unit_selection(ac[1], 2, false, nullptr); }), "TODO!!\n");
    EXPECT_EQ(zeltest::TempDir::Read(work.File("notfound.log")), "x y\na c\nc _\na c\n");
    EXPECT_NE(work.QxLog().find("FATAL ERROR IN FILE:../src/selector_engine LINE:"), std::string::npos);
}

TEST(SelectorEngineSelection, MissingDiphoneFailsEvenWhenTheLogCannotBeOpened)
{
    zeltest::WorkDir work;
    ASSERT_EQ(mkdir(work.File("notfound.log").c_str(), 0700), 0);
    SelectorDatabase db = two_recordings().Build();
    SelectorEngine engine = make_engine(db, SelectionWeights());
    std::vector<UnitPhonological> ac = Framed({TargetRecord(A, 800, 600)}, TargetRecord(C, 600, 0));
    EXPECT_EQ(zeltest::FatalMessage([&] { engine.unit_selection(ac[1], 1, false, nullptr); }), "TODO!!\n");
}

TEST(SelectorEngineSelection, NbpreselBelowOneIsRefused)
{
    zeltest::WorkDir work;
    SelectorDatabase db = two_recordings().Build();
    for (int nbpresel : {0, -3}) {
        SelectionWeights w;
        w.nbpresel = nbpresel;
        EXPECT_EQ(zeltest::FatalMessage([&] { make_engine(db, w); }),
                  "Wrong nbpresel " + std::to_string(nbpresel) + ": at least 1 candidate per target is needed");
    }
    zeltest::MemoryDataIn in(SelectionWeights().Text());
    EXPECT_EQ(zeltest::FatalMessage([&] { SelectorEngine(nullptr, in); }), "No unit database to select from");
}

// Single terms of the target and join costs on hand-made records.
TEST(SelectorEngineCosts, TermsByHand)
{
    zeltest::UnitDatabaseBuilder builder = two_recordings();
    // record 11 _  12 c  13 a  14 b  (15 boundary): an "a-b" whose left
    // neighbour is "c"
    builder.AddRecording({UnitRecord(PAUSE, 900, 700, 0, 0, 0, UNIT_SYLTYPE_PAUSE), UnitRecord(C, 700, 800),
                           UnitRecord(A, 800, 600, 100, 0, 2), UnitRecord(B, 600, 900)},
                          UnitRecord(PAUSE, 0, 0, 0, 0, 0, UNIT_SYLTYPE_PAUSE));
    builder.Phoneme(A).costs[PhonemeDescription::duration_weight] = 0.75f;
    SelectorDatabase db = builder.Build();

    // "_ b a b _": the "a-b" target has "b" on its left.
    std::vector<UnitPhonological> frame = Framed({pause_target(), TargetRecord(B, 600, 800), TargetRecord(A, 800, 600, 100, 0, 2),
                                                  TargetRecord(B, 600, 900)},
                                                 pause_target());
    const TargetFrame range(frame.data(), frame.size());
    const UnitPhonological& ab = frame[3];
    for (int size : {0, 1}) {
        SelectionWeights w = SelectionWeights::None();
        w.phonetic_context_size = size;
        SelectorEngine engine = make_engine(db, w);
        for (unsigned record : {2u, 7u, 13u})
            EXPECT_EQ(engine.distanceSelectPhonetic(range, ab, db.units[record]), 0.0) << size << " " << record;
    }
    SelectorEngine two = make_engine(db, SelectionWeights::None());
    EXPECT_EQ(two.distanceSelectPhonetic(range, ab, db.units[13]), 0.5 * 0.75); // "c" for "b": same class1 only
    EXPECT_EQ(two.distanceSelectPhonetic(range, ab, db.units[2]), 0.5);         // "_" for "b": no class in common
    EXPECT_EQ(two.distanceSelectPhonetic(ab, db.units[13]), 0.5 * 0.75);        // a lone target: the record before it is all
    std::vector<UnitPhonological> alone = Framed({ab}, frame[4]);
    EXPECT_EQ(two.distanceSelectPhonetic(alone[1], db.units[13]), 0.0);

    // A target lenleft of 0 makes every unit pay the whole left duration
    // term; a target pitch of 0 the whole pitch term.
    SelectorEngine durations = make_engine(db, with([](SelectionWeights& w) { w.duration_presel = 2.0; }));
    UnitPhonological& target = frame[3];
    target.lenleft = 0;
    for (unsigned record : {2u, 7u, 13u})
        EXPECT_EQ(durations.target_cost(range, target, db.units[record]), 0.75 * 2.0) << record;
    SelectorEngine pitches = make_engine(db, with([](SelectionWeights& w) { w.f0_presel = 3.0; }));
    frame[2].f0 = 0;
    EXPECT_EQ(pitches.target_cost(range, frame[2], db.units[3]), 3.0); // 100 for 0
    db.units[3].f0 = 0;
    EXPECT_EQ(pitches.target_cost(range, frame[2], db.units[3]), 3.0); // 0 for 0

    // Units recorded in sequence join for nothing, whatever the weights.
    SelectorEngine all = make_engine(db, SelectionWeights());
    EXPECT_EQ(all.join_cost(db.units[2], db.units[3]), 0.0);
    EXPECT_GT(all.join_cost(db.units[2], db.units[8]), 0.0);
    EXPECT_EQ(make_engine(db, with([](SelectionWeights& w) { w.f0_concat = 2.0; })).join_cost(db.units[7], db.units[14]),
              0.5 * 2.0); // pitch 200 at the joint for 100
}

// The join's next-syllable term: whether a syllable is missing is decided
// by the syllables alone (exactly one missing costs the weight, both
// nothing); two syllables compare the pitch of the records after them,
// and where such a record is a boundary that side has no pitch: one
// pitchless side costs the weight, two nothing. A boundary's code (here
// of no phoneme) is never looked up. One pair at a time and a whole list
// alike.
TEST(SelectorEngineCosts, NextSyllableIsMissingOnlyWithoutASyllable)
{
    zeltest::WorkDir work;
    zeltest::UnitDatabaseBuilder builder;
    builder.AddPhoneme("_", 0, 0);
    builder.AddPhoneme("a", 1, 1);
    builder.AddPhoneme("b", 2, 2);
    for (unsigned char code : {A, B}) {
        builder.Phoneme(code).costs[PhonemeDescription::join_f0_weight] = 1.0f;
        builder.Phoneme(code).costs[PhonemeDescription::next_syllable_weight] = 0.25f;
    }
    const UnitAcoustic pause = UnitRecord(PAUSE, 900, 700, 0, 0, 0, UNIT_SYLTYPE_PAUSE);
    const UnitAcoustic nucleus = UnitRecord(B, 800, 600, 120, 0, 2);
    const UnitAcoustic end = UnitRecord(PAUSE, 0, 0);
    enum Side { NONE, PITCHLESS, PITCHED };
    // p, an "a": its next syllable none, before a boundary of no phoneme,
    // or before a "b" of pitch 100.
    const uint32_t p[] = {
        builder.AddRecording({pause, UnitRecord(A, 700, 800), UnitRecord(B, 800, 600)}, end) + 1,
        builder.AddRecording({pause, UnitRecord(A, 700, 800), nucleus}, UnitRecord(UNIT_NO_PHONEME, 0, 0)) + 1,
        builder.AddRecording({pause, UnitRecord(A, 700, 800), nucleus, UnitRecord(B, 600, 800, 100)}, end) + 1,
    };
    // q, an "a" after a "b": the next syllable of that "b" none, q itself
    // before a boundary, or q before a "b" of pitch 150.
    const uint32_t q[] = {
        builder.AddRecording({pause, UnitRecord(B, 700, 800), UnitRecord(A, 800, 600), UnitRecord(B, 600, 800)}, end) + 2,
        builder.AddRecording({pause, UnitRecord(B, 700, 800), UnitRecord(A, 800, 600, 100, 0, 2)}, end) + 2,
        builder.AddRecording({pause, UnitRecord(B, 700, 800), UnitRecord(A, 800, 600, 100, 0, 2), UnitRecord(B, 600, 800, 150)},
                             end) +
            2,
    };
    const double w = 0.25;
    const double expected[3][3] = {
        // q: NONE  PITCHLESS  PITCHED
        {0.0, w, w},        // p: NONE
        {w, 0.0, w},        // p: PITCHLESS
        {w, w, 0.5 * w},    // p: PITCHED (150 for 100, bounds 0 and 1)
    };
    SelectorDatabase db = builder.Build();
    SelectorEngine engine = make_engine(db, with([](SelectionWeights& w) { w.delta_f0_concat = 1.0; }));
    for (int left : {NONE, PITCHLESS, PITCHED}) {
        std::vector<const UnitAcoustic*> list;
        for (int right : {NONE, PITCHLESS, PITCHED}) {
            EXPECT_EQ(engine.join_cost(db.units[p[left]], db.units[q[right]]), expected[left][right]) << left << " " << right;
            list.push_back(&db.units[q[right]]);
        }
        const std::vector<double> costs = engine.join_costs(db.units[p[left]], list);
        for (int right : {NONE, PITCHLESS, PITCHED})
            EXPECT_EQ(costs[static_cast<size_t>(right)], expected[left][right]) << left << " " << right << " in a list";
    }
    EXPECT_EQ(work.QxLog(), "");
}

struct Listed {
    const UnitAcoustic* unit;
    double cost;
};

// What preselection must list for a target: the run's units evaluated
// tone-matched first, then the others, each in index order; ordered by
// target cost, the earlier evaluated first among equals; cut to nbpresel.
std::vector<Listed> expected_list(const SelectorEngine& engine, const TargetFrame& range, const UnitPhonological& target,
                                  size_t nbpresel)
{
    const SelectorDatabase& db = *engine.database();
    const SortedUnitInterval& run = db.alphabet.get_interval(target.code, (&target)[1].code);
    std::vector<Listed> list;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t k = run.begin; k < run.end; ++k) {
            const UnitAcoustic& u = db.units[db.sorted[k]];
            if ((u.tone == target.tone) == (pass == 0))
                list.push_back({&u, engine.target_cost(range, target, u)});
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) { return a.cost < b.cost; });
    if (list.size() > nbpresel)
        list.resize(nbpresel);
    return list;
}

// Integral costs, so that equal totals are frequent and exact: every ramp
// a step, every weight 0, 1 or 2.
void make_coarse(SelectorDatabase& db, SelectionWeights& w, zeltest::Lcg& rng)
{
    for (PhonemeDescription& p : db.alphabet.phonemes) {
        for (float& cost : p.costs)
            cost = static_cast<float>(rng.Below(3));
        for (auto bounds : {std::make_pair(PhonemeDescription::target_f0_low, PhonemeDescription::target_f0_high),
                            std::make_pair(PhonemeDescription::join_f0_low, PhonemeDescription::join_f0_high),
                            std::make_pair(PhonemeDescription::duration_low, PhonemeDescription::duration_high),
                            std::make_pair(PhonemeDescription::energy_low, PhonemeDescription::energy_high),
                            std::make_pair(PhonemeDescription::spectrum_low, PhonemeDescription::spectrum_high)})
            p.costs[bounds.first] = p.costs[bounds.second] = static_cast<float>(0.05 + rng.Unit() * 0.5);
    }
    double* reals[] = {&w.f0_presel,      &w.duration_presel, &w.tone_presel,     &w.delta_tone_presel, &w.syl_pos_presel,
                       &w.syl_type_presel, &w.word_type_presel, &w.spectrum_concat, &w.ener_concat,       &w.f0_concat,
                       &w.delta_f0_concat, &w.duration_concat};
    for (double* r : reals)
        *r = rng.Below(3);
    w.phonet_presel = 0.0; // thirds and tenths are not exact
}

// On tiny random databases with non-negative weights, against brute force:
// the lists hold the nbpresel cheapest units of each run; with nbpresel
// at least the longest run the chosen path has the least total of all
// paths (summed in the programme's backward order, so exactly); and among
// equal totals the earlier listed candidates win.
TEST(SelectorEngineOracle, DynamicProgrammeFindsTheExhaustiveMinimum)
{
    zeltest::WorkDir work;
    int checked = 0, complete = 0;
    for (uint64_t seed = 1; seed <= 240; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        zeltest::RandomVoiceOptions options;
        options.phonemes = 3 + rng.Below(2);
        options.units = 30 + rng.Below(40);
        SelectorDatabase db = zeltest::RandomDatabase(options, rng);
        size_t n = 1 + rng.Below(5);
        std::vector<UnitPhonological> frame = zeltest::RandomSentence(db, n, rng);
        if (frame.empty())
            continue;
        const TargetFrame range(frame.data(), frame.size());

        SelectionWeights w;
        if (seed % 2) {
            double* reals[] = {&w.phonet_presel,   &w.f0_presel,       &w.duration_presel,  &w.tone_presel,
                               &w.delta_tone_presel, &w.syl_pos_presel,  &w.syl_type_presel,  &w.word_type_presel,
                               &w.spectrum_concat, &w.ener_concat,     &w.f0_concat,        &w.delta_f0_concat,
                               &w.duration_concat};
            for (double* r : reals)
                *r = rng.Below(4) == 0 ? 0.0 : rng.Unit() * 2.0;
        } else {
            make_coarse(db, w, rng);
        }
        w.phonetic_context_size = static_cast<int>(rng.Below(4));
        size_t longest = 0;
        for (size_t j = 0; j < n; ++j) {
            const SortedUnitInterval& run = db.alphabet.get_interval(frame[j + 1].code, frame[j + 2].code);
            longest = std::max<size_t>(longest, run.end - run.begin);
        }
        w.nbpresel = static_cast<int>(1 + rng.Below(static_cast<unsigned>(longest) + 2));
        // Without the database's index, then with it.
        for (int indexed = 0; indexed < 2; ++indexed) {
            SCOPED_TRACE(indexed ? "indexed" : "not indexed");
            if (indexed)
                db.index_units();
            SelectorEngine engine = make_engine(db, w);
            std::vector<std::vector<Listed>> lists(n);
            size_t paths = 1;
            for (size_t j = 0; j < n; ++j) {
                lists[j] = expected_list(engine, range, frame[j + 1], static_cast<size_t>(w.nbpresel));
                paths *= lists[j].size();
                // The lists the programme starts from are these very lists.
                std::vector<Candidate> listed = engine.preselection(range, frame[j + 1]);
                ASSERT_EQ(listed.size(), lists[j].size()) << "target " << j;
                for (size_t k = 0; k < listed.size(); ++k) {
                    EXPECT_EQ(listed[k].unit, lists[j][k].unit) << "target " << j << " place " << k;
                    EXPECT_EQ(listed[k].cost, lists[j][k].cost) << "target " << j << " place " << k;
                }
            }
            if (paths > 20000)
                continue;

            auto join = [&](size_t j, size_t k, size_t q) { return engine.join_cost(*lists[j][k].unit, *lists[j + 1][q].unit); };
            auto total = [&](const std::vector<size_t>& choice) {
                double sum = lists[n - 1][choice[n - 1]].cost;
                for (size_t j = n - 1; j-- > 0;)
                    sum = lists[j][choice[j]].cost + (join(j, choice[j], choice[j + 1]) + sum);
                return sum;
            };
            double best = DBL_MAX;
            std::vector<size_t> choice(n, 0);
            for (;;) {
                best = std::min(best, total(choice));
                size_t j = 0;
                while (j < n && ++choice[j] == lists[j].size())
                    choice[j++] = 0;
                if (j == n)
                    break;
            }

            // The path that the tie rule gives: the first listed of the
            // cheapest, from the start on.
            std::vector<std::vector<double>> rest(n);
            for (size_t j = n; j-- > 0;) {
                for (size_t k = 0; k < lists[j].size(); ++k) {
                    double least = DBL_MAX;
                    for (size_t q = 0; j + 1 < n && q < lists[j + 1].size(); ++q)
                        least = std::min(least, join(j, k, q) + rest[j + 1][q]);
                    rest[j].push_back(j + 1 < n ? lists[j][k].cost + least : lists[j][k].cost);
                }
            }
            std::vector<unsigned> expected;
            for (size_t j = 0, k = 0; j < n; ++j) {
                size_t pick = 0;
                for (size_t q = 1; q < lists[j].size(); ++q) {
                    double a = j == 0 ? rest[0][q] : join(j - 1, k, q) + rest[j][q];
                    double b = j == 0 ? rest[0][pick] : join(j - 1, k, pick) + rest[j][pick];
                    if (a < b)
                        pick = q;
                }
                k = pick;
                expected.push_back(static_cast<unsigned>(lists[j][k].unit - db.units.data()));
            }

            std::vector<UnitPhonological> selected = frame;
            std::vector<unsigned> path = select(engine, selected, static_cast<int>(n));
            EXPECT_EQ(path, expected);
            ASSERT_EQ(path.size(), n);
            for (size_t j = 0; j < n; ++j) {
                const UnitAcoustic* unit = &db.units[path[j]];
                auto at = std::find_if(lists[j].begin(), lists[j].end(), [unit](const Listed& l) { return l.unit == unit; });
                ASSERT_NE(at, lists[j].end()) << "target " << j << " got a unit it did not list";
                choice[j] = static_cast<size_t>(at - lists[j].begin());
                if (unit->syltype != UNIT_SYLTYPE_PAUSE) {
                    EXPECT_EQ(selected[j + 1].start, unit->start);
                }
            }
            EXPECT_EQ(total(choice), best);
            checked += !indexed;
            if (!indexed && static_cast<size_t>(w.nbpresel) >= longest)
                ++complete;
        }
    }
    EXPECT_GT(checked, 150);
    EXPECT_GT(complete, 60);
}

// On voices and sentences of a real size (long candidate lists, hundreds
// of targets), the programme's path is the one the pair-by-pair search
// takes: each candidate's continuation the first listed of least total,
// joins summed by join_cost, candidates no cheaper than the best so far
// passed over. Coarse voices make equal totals frequent; a negative
// weight makes the joins one by one; list lengths odd and even.
TEST(SelectorEngineOracle, LongSentencesTakeThePairByPairPath)
{
    zeltest::WorkDir work;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        zeltest::RandomVoiceOptions options;
        options.phonemes = 8;
        options.units = 12000;
        options.recording = 60;
        options.tones = 4;
        options.nbCep = seed % 4 == 3 ? 0 : 10;
        SelectorDatabase db = zeltest::RandomDatabase(options, rng);
        db.index_units();
        SelectionWeights w;
        if (seed % 4 == 1)
            make_coarse(db, w, rng);
        if (seed % 4 == 2)
            w.delta_f0_concat = 0.0;
        if (seed == 8)
            w.ener_concat = -0.5;
        w.nbpresel = static_cast<int>(7 + rng.Below(20));
        const size_t n = 250;
        std::vector<UnitPhonological> frame = zeltest::RandomSentence(db, n, rng);
        ASSERT_FALSE(frame.empty());
        const TargetFrame range(frame.data(), frame.size());
        SelectorEngine engine = make_engine(db, w);

        std::vector<std::vector<Candidate>> lists(n);
        for (size_t j = 0; j < n; ++j)
            lists[j] = engine.preselection(range, frame[j + 1]);
        std::vector<std::vector<size_t>> next(n);
        for (size_t j = n - 1; j-- > 0;) {
            for (Candidate& p : lists[j]) {
                double best = DBL_MAX;
                size_t choice = SIZE_MAX;
                for (size_t b = 0; b < lists[j + 1].size(); ++b) {
                    const Candidate& q = lists[j + 1][b];
                    if (!(q.cost < best))
                        continue;
                    const double total = engine.join_cost(*p.unit, *q.unit) + q.cost;
                    if (total < best) {
                        best = total;
                        choice = b;
                    }
                }
                ASSERT_NE(choice, SIZE_MAX);
                p.cost += best;
                next[j].push_back(choice);
            }
        }
        std::vector<unsigned> expected;
        size_t k = 0;
        for (size_t c = 1; c < lists[0].size(); ++c) {
            if (lists[0][c].cost < lists[0][k].cost)
                k = c;
        }
        for (size_t j = 0; j < n; k = j + 1 < n ? next[j][k] : 0, ++j)
            expected.push_back(static_cast<unsigned>(lists[j][k].unit - db.units.data()));

        std::vector<UnitPhonological> selected = frame;
        EXPECT_EQ(select(engine, selected, static_cast<int>(n)), expected);
    }
}

// Selections on one shared database from several threads at once give
// what they give one after the other.
TEST(SelectorEngineConcurrency, SharedDatabaseSelectsAsSequentially)
{
    zeltest::Lcg rng(99);
    zeltest::RandomVoiceOptions options;
    options.phonemes = 6;
    options.units = 3000;
    options.recording = 30;
    const SelectorDatabase db = zeltest::RandomDatabase(options, rng);
    const SelectorEngine engine = make_engine(db, SelectionWeights());
    std::vector<std::vector<UnitPhonological>> sentences;
    while (sentences.size() < 12) {
        std::vector<UnitPhonological> s = zeltest::RandomSentence(db, 20 + rng.Below(20), rng);
        if (!s.empty())
            sentences.push_back(s);
    }
    std::vector<std::vector<UnitPhonological>> expected = sentences;
    for (std::vector<UnitPhonological>& s : expected)
        engine.unit_selection(s[1], static_cast<int>(s.size()) - 2, false, nullptr);

    const int kThreads = 4;
    std::vector<std::vector<std::vector<UnitPhonological>>> results(kThreads, sentences);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&engine, &results, i] {
            // A second engine on the same database, as a second driver has.
            const SelectorEngine own = make_engine(*engine.database(), SelectionWeights());
            for (size_t k = 0; k < results[i].size(); ++k) {
                std::vector<UnitPhonological>& s = results[i][k];
                (k % 2 ? own : engine).unit_selection(s[1], static_cast<int>(s.size()) - 2, false, nullptr);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        for (size_t k = 0; k < sentences.size(); ++k)
            EXPECT_EQ(std::memcmp(results[i][k].data(), expected[k].data(), expected[k].size() * sizeof expected[k][0]), 0)
                << "thread " << i << " sentence " << k;
    }
}

// On the generated test voice, a stretch of the second recording asked
// for with its own labels comes back as that very stretch.
TEST(SelectorEngineTestVoice, RecordedStretchIsChosenWhole)
{
    zeltest::WorkDir work;
    SelectorDatabase::their_units = nullptr;
    TestVoiceOptions options;
    options.phonemes = {"_", "a", "i", "m", "s"};
    options.repeat = 2;
    std::string error;
    ASSERT_TRUE(write_test_voice(options, work.Dir().Path(), error)) << error;
    std::string base = work.File("testvoice");
    DataRawInFile database(std::fopen((base + ".nuul").c_str(), "rb"));
    ASSERT_TRUE(database.is_open());
    SelectorDatabase db;
    db.load_binary(database);
    DataRawInFile coefficients(std::fopen((base + ".coef").c_str(), "rt"));
    SelectorEngine engine(&db, coefficients);

    // The second recording starts after the first one's boundary.
    size_t second = 1;
    while (!db.units[second].is_boundary())
        ++second;
    ++second;
    const size_t first = second + 6, count = 10;
    ASSERT_LT(first + count, db.units.size());
    std::vector<UnitPhonological> targets;
    std::vector<unsigned> stretch;
    for (size_t r = first; r < first + count; ++r) {
        UnitPhonological t = db.units[r];
        t.start = -1;
        targets.push_back(t);
        stretch.push_back(static_cast<unsigned>(r));
    }
    std::vector<UnitPhonological> frame = Framed(targets, db.units[first + count]);
    EXPECT_EQ(select(engine, frame, static_cast<int>(count)), stretch);
    for (size_t j = 0; j < count; ++j) {
        EXPECT_EQ(frame[j + 1].start, db.units[first + j].start);
        EXPECT_EQ(frame[j + 1].lenleft, db.units[first + j].lenleft);
        EXPECT_EQ(frame[j + 1].lenright, db.units[first + j].lenright);
    }
}

} // namespace
