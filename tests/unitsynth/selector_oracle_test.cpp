// The selector against a reference written here: the target and join costs
// summed term by term over the records, walking them for every context and
// syllable, and the candidate lists and paths found by brute force. Every
// cost must be the reference's to the last bit, every candidate list the
// reference's unit for unit, on databases with and without their index.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "select/bound_lanes.h"
#include "select/selector_engine.h"
#include "synth_test_support.h"
#include "unit_database_builder.h"

namespace {

using zeltest::SelectionWeights;

// ---- The reference costs: the selector's formulas, read off the records.

double ramp(double d, float low, float high)
{
    if (!(d < high))
        return 1.0;
    if (d <= low)
        return 0.0;
    return (d - low) / (static_cast<double>(high) - low);
}

// The ramp of value's difference from base, relative to base.
double relative_ramp(double value, double base, float low, float high)
{
    double diff = std::fabs(value - base);
    return ramp(base == 0.0 ? std::numeric_limits<double>::infinity() : diff / base, low, high);
}

template <class A, class B>
bool tones_differ(const A* a, const B* b)
{
    if (!a || !b)
        return (a == nullptr) != (b == nullptr);
    return a->tone != b->tone;
}

class Reference {
public:
    Reference(const SelectorDatabase& db, const SelectionWeights& w) : m_Db(db), m_W(w) {}

    template <bool Forward>
    double side(const TargetFrame& frame, const UnitPhonological* t, const UnitAcoustic* u) const
    {
        const UnitRange<UnitAcoustic> units = m_Db.unit_range();
        for (int k = 0; k < m_W.phonetic_context_size; ++k) {
            if (!t || !u)
                return 0.0;
            if (t->code != u->code) {
                const PhonemeDescription& a = m_Db.alphabet.get_phoneme(t->code);
                const PhonemeDescription& b = m_Db.alphabet.get_phoneme(u->code);
                double distance = 1.0 / (k + 1);
                if (a.class1 == b.class1)
                    distance *= 0.75;
                if (a.class2 == b.class2)
                    distance *= 0.9;
                return distance;
            }
            if (t->syltype == UNIT_SYLTYPE_PAUSE)
                return 0.0;
            t = Forward ? frame.next(t) : frame.previous(t);
            u = Forward ? units.next(u) : units.previous(u);
        }
        return 0.0;
    }

    double context(const TargetFrame& frame, const UnitPhonological* t, const UnitAcoustic* u) const
    {
        return side<false>(frame, t, u) + side<true>(frame, frame.next(t), m_Db.unit_range().next(u));
    }

    // Infinite when the partial cost (context, tones, positions) exceeds
    // bound.
    double target(const TargetFrame& frame, const UnitPhonological* t, const UnitAcoustic* u, double bound = DBL_MAX) const
    {
        const PhoneticAlphabet& alphabet = m_Db.alphabet;
        const UnitRange<UnitAcoustic> units = m_Db.unit_range();
        const UnitPhonological* t1 = frame.after(t);
        const UnitAcoustic* u1 = u + 1;
        const PhonemeDescription& A = alphabet.get_phoneme(t->code);
        const PhonemeDescription& B = alphabet.get_phoneme(t1->code);
        auto tonal = [&alphabet](unsigned char code) { return code < alphabet.phonemes.size() && alphabet.phonemes[code].class2 == 1; };
        int tones = (tonal(u->code) && u->tone != t->tone) + (tonal(u1->code) && u1->tone != t1->tone);
        int positions = (u->sylpos != t->sylpos) + (u1->sylpos != t1->sylpos);
        double partial = context(frame, t, u) * m_W.phonet_presel + tones * m_W.tone_presel + positions * m_W.syl_pos_presel;
        if (partial > bound)
            return std::numeric_limits<double>::infinity();
        double syllables = 0.0;
        if (t->syltype != UNIT_SYLTYPE_PAUSE && tones_differ(frame.get_prev_syllable(t), units.get_prev_syllable(u)))
            syllables += A.cost(PhonemeDescription::prev_syllable_weight);
        if (t1->syltype != UNIT_SYLTYPE_PAUSE && tones_differ(frame.get_next_syllable(t1), units.get_next_syllable(u1)))
            syllables += B.cost(PhonemeDescription::next_syllable_weight);
        int types = (u->syltype != t->syltype) + (u1->syltype != t1->syltype);
        int natures = (u->wnature != t->wnature) + (u1->wnature != t1->wnature);
        double pitch = relative_ramp(u->f0, t->f0, A.cost(PhonemeDescription::target_f0_low), A.cost(PhonemeDescription::target_f0_high)) *
                           A.cost(PhonemeDescription::target_f0_weight) +
                       relative_ramp(u1->f0, t1->f0, B.cost(PhonemeDescription::target_f0_low), B.cost(PhonemeDescription::target_f0_high)) *
                           B.cost(PhonemeDescription::target_f0_weight);
        double durations = relative_ramp(u->lenleft, t->lenleft, A.cost(PhonemeDescription::duration_low),
                                         A.cost(PhonemeDescription::duration_high)) *
                               A.cost(PhonemeDescription::duration_weight) +
                           relative_ramp(u->lenright, t->lenright, B.cost(PhonemeDescription::duration_low),
                                         B.cost(PhonemeDescription::duration_high)) *
                               B.cost(PhonemeDescription::duration_weight);
        return partial + syllables * m_W.delta_tone_presel + types * m_W.syl_type_presel + natures * m_W.word_type_presel +
               pitch * m_W.f0_presel + durations * m_W.duration_presel;
    }

    // One side of the syllable pitch: syllables a and b, each with the
    // record whose pitch is compared (a next syllable's is the record
    // after it). Exactly one syllable missing costs the weight, both
    // nothing; of two syllables, a pitch record that is a boundary has no
    // pitch: one such costs the weight, two nothing; else the ramp of the
    // two pitches, measured at a's pitch record's phoneme.
    double syllable_pitch(const UnitAcoustic* a, const UnitAcoustic* aPitch, const UnitAcoustic* b, const UnitAcoustic* bPitch,
                          float weight) const
    {
        if (!a || !b)
            return a || b ? weight : 0.0;
        auto pitchless = [](const UnitAcoustic* r) { return !r || r->is_boundary(); };
        if (pitchless(aPitch) || pitchless(bPitch))
            return pitchless(aPitch) && pitchless(bPitch) ? 0.0 : weight;
        const PhonemeDescription& at = m_Db.alphabet.get_phoneme(aPitch->code);
        return relative_ramp(bPitch->f0, aPitch->f0, at.cost(PhonemeDescription::join_f0_low),
                             at.cost(PhonemeDescription::join_f0_high)) *
               weight;
    }

    double join(const UnitAcoustic* p, const UnitAcoustic* q) const
    {
        const UnitAcoustic* p1 = p + 1;
        if (q == p1)
            return 0.0;
        const UnitRange<UnitAcoustic> units = m_Db.unit_range();
        const PhonemeDescription& Q = m_Db.alphabet.get_phoneme(q->code);
        double cost = 0.0;
        if (m_W.f0_concat != 0.0)
            cost += relative_ramp(q->f0, p1->f0, Q.cost(PhonemeDescription::join_f0_low), Q.cost(PhonemeDescription::join_f0_high)) *
                    Q.cost(PhonemeDescription::join_f0_weight) * m_W.f0_concat;
        if (m_W.delta_f0_concat != 0.0) {
            const UnitAcoustic* before = units.previous(q);
            double next = 0.0;
            if (before) {
                const UnitAcoustic* nsP = units.get_next_syllable(p);
                const UnitAcoustic* nsQ = units.get_next_syllable(before);
                next = syllable_pitch(nsP, units.after(nsP), nsQ, units.after(nsQ), Q.cost(PhonemeDescription::next_syllable_weight));
            }
            const UnitAcoustic* psP = units.get_prev_syllable(p1);
            const UnitAcoustic* psQ = units.get_prev_syllable(q);
            double previous = p1->lenright == 0 ? 0.0 : syllable_pitch(psP, psP, psQ, psQ, Q.cost(PhonemeDescription::prev_syllable_weight));
            cost += (next + previous) * Q.cost(PhonemeDescription::join_f0_weight) * m_W.delta_f0_concat;
        }
        if (m_W.duration_concat != 0.0)
            cost += relative_ramp(q->lenleft, p->lenright, Q.cost(PhonemeDescription::duration_low),
                                  Q.cost(PhonemeDescription::duration_high)) *
                    Q.cost(PhonemeDescription::duration_weight) * m_W.duration_concat;
        if (m_W.ener_concat != 0.0)
            cost += ramp(std::fabs(static_cast<double>(p1->energy) - q->energy), Q.cost(PhonemeDescription::energy_low),
                         Q.cost(PhonemeDescription::energy_high)) *
                    Q.cost(PhonemeDescription::energy_weight) * m_W.ener_concat;
        if (m_W.spectrum_concat != 0.0) {
            unsigned count = std::min<unsigned>(m_Db.nb_cep, UNIT_MAX_CEPSTRUM);
            double distance = std::numeric_limits<double>::infinity();
            if (count) {
                double sum = 0.0;
                for (unsigned k = 0; k < count; ++k) {
                    double d = static_cast<double>(p1->cepstrum[k]) - q->cepstrum[k];
                    sum += d * d;
                }
                distance = std::sqrt(sum / count);
            }
            cost += ramp(distance, Q.cost(PhonemeDescription::spectrum_low), Q.cost(PhonemeDescription::spectrum_high)) *
                    Q.cost(PhonemeDescription::spectrum_weight) * m_W.spectrum_concat;
        }
        return cost;
    }

    // What preselection lists for a target: the run's units are evaluated
    // tone-matched first, then the others, each in index order, and kept
    // in ascending cost, the earlier first among equals, cut to nbpresel;
    // once the list is full, a unit whose partial cost exceeds the cost of
    // the last entry that fell off is not evaluated further. With no
    // negative weight that is simply the nbpresel cheapest units.
    std::vector<Candidate> candidates(const TargetFrame& frame, const UnitPhonological* t) const
    {
        const SortedUnitInterval& run = m_Db.alphabet.get_interval(t->code, frame.after(t)->code);
        const size_t capacity = std::min<size_t>(static_cast<size_t>(m_W.nbpresel), run.end - run.begin);
        std::vector<Candidate> list;
        double bound = DBL_MAX;
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t k = run.begin; k < run.end; ++k) {
                const UnitAcoustic* u = &m_Db.units[m_Db.sorted[k]];
                if ((u->tone == t->tone) != (pass == 0))
                    continue;
                double cost = target(frame, t, u, bound);
                if (!(cost < DBL_MAX))
                    continue;
                auto place = std::upper_bound(list.begin(), list.end(), cost, [](double c, const Candidate& e) { return c < e.cost; });
                if (static_cast<size_t>(place - list.begin()) >= capacity)
                    continue;
                list.insert(place, Candidate{u, nullptr, cost});
                if (list.size() > capacity) {
                    bound = list.back().cost;
                    list.pop_back();
                }
            }
        }
        return list;
    }

private:
    const SelectorDatabase& m_Db;
    const SelectionWeights& m_W;
};

SelectorEngine make_engine(const SelectorDatabase& db, const SelectionWeights& weights)
{
    zeltest::MemoryDataIn in(weights.Text());
    return SelectorEngine(&db, in);
}

// Random weights: some 0, some negative when negatives is set (the
// selector then computes every unit and join whole), a context of 0 to 6
// phonemes (beyond what a unit key holds).
SelectionWeights random_weights(zeltest::Lcg& rng, bool negatives)
{
    SelectionWeights w;
    double* reals[] = {&w.phonet_presel,   &w.f0_presel,       &w.duration_presel,  &w.tone_presel,
                       &w.delta_tone_presel, &w.syl_pos_presel,  &w.syl_type_presel,  &w.word_type_presel,
                       &w.spectrum_concat, &w.ener_concat,     &w.f0_concat,        &w.delta_f0_concat,
                       &w.duration_concat};
    for (double* r : reals)
        *r = rng.Below(4) == 0 ? 0.0 : rng.Unit() * 2.0 - (negatives && rng.Below(3) == 0 ? 1.5 : 0.0);
    w.phonetic_context_size = static_cast<int>(rng.Below(7));
    w.nbpresel = static_cast<int>(1 + rng.Below(12));
    return w;
}

// A random database whose runs are long (few phonemes, many units), or
// short; some phoneme costs negative when negatives is set.
SelectorDatabase random_voice(zeltest::Lcg& rng, bool negatives)
{
    zeltest::RandomVoiceOptions options;
    options.phonemes = 3 + rng.Below(4);
    options.units = 50 + rng.Below(rng.Below(2) ? 1500 : 200);
    options.recording = 4 + rng.Below(30);
    options.tones = 1 + rng.Below(4);
    options.nbCep = rng.Below(6);
    SelectorDatabase db = zeltest::RandomDatabase(options, rng);
    if (negatives) {
        for (PhonemeDescription& p : db.alphabet.phonemes) {
            if (rng.Below(3) == 0)
                p.costs[rng.Below(PhonemeDescription::COST_COUNT)] = -static_cast<float>(rng.Unit());
        }
    }
    return db;
}

// Whole costs, so that equal costs are common and exact: every weight 0,
// 1 or 2, every ramp a step.
void make_whole(SelectorDatabase& db, SelectionWeights& w, zeltest::Lcg& rng)
{
    for (double* r : {&w.phonet_presel, &w.tone_presel, &w.delta_tone_presel, &w.syl_pos_presel, &w.syl_type_presel,
                      &w.word_type_presel, &w.f0_presel, &w.duration_presel})
        *r = rng.Below(3);
    w.phonet_presel = 0.0;
    for (PhonemeDescription& p : db.alphabet.phonemes) {
        for (float& cost : p.costs)
            cost = static_cast<float>(rng.Below(3));
        p.costs[PhonemeDescription::target_f0_low] = p.costs[PhonemeDescription::target_f0_high] = 0.25f;
        p.costs[PhonemeDescription::duration_low] = p.costs[PhonemeDescription::duration_high] = 0.25f;
    }
}

void expect_same_lists(const std::vector<Candidate>& made, const std::vector<Candidate>& expected)
{
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].unit, expected[i].unit) << "place " << i;
        EXPECT_EQ(made[i].cost, expected[i].cost) << "place " << i;
        EXPECT_EQ(made[i].next, nullptr);
    }
}

// Every target and join cost, to the last bit, on random voices with and
// without their index, for every context size up to beyond a unit key's;
// joins one by one and to a whole list.
TEST(SelectorOracle, CostsAreTheReferenceSums)
{
    zeltest::WorkDir work;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        const bool negatives = seed % 3 == 0;
        SelectorDatabase db = random_voice(rng, negatives);
        const SelectionWeights w = random_weights(rng, negatives);
        std::vector<UnitPhonological> frame = zeltest::RandomSentence(db, 1 + rng.Below(8), rng);
        if (frame.empty())
            continue;
        const TargetFrame range(frame.data(), frame.size());
        const Reference reference(db, w);
        for (bool indexed : {false, true}) {
            if (indexed)
                db.index_units();
            SelectorEngine engine = make_engine(db, w);
            for (size_t j = 1; j + 1 < frame.size(); ++j) {
                const SortedUnitInterval& run = db.alphabet.get_interval(frame[j].code, frame[j + 1].code);
                for (uint32_t k = run.begin; k < run.end; ++k) {
                    const UnitAcoustic& u = db.units[db.sorted[k]];
                    ASSERT_EQ(engine.target_cost(range, frame[j], u), reference.target(range, &frame[j], &u)) << "unit " << db.sorted[k];
                    ASSERT_EQ(engine.distanceSelectPhonetic(range, frame[j], u), reference.context(range, &frame[j], &u));
                }
            }
            for (int pair = 0; pair < 200; ++pair) {
                const UnitAcoustic& p = db.units[db.sorted[rng.Below(db.nb_sorted)]];
                const UnitAcoustic& q = db.units[db.sorted[rng.Below(db.nb_sorted)]];
                ASSERT_EQ(engine.join_cost(p, q), reference.join(&p, &q));
            }
            // The joins to a whole list, as the path search computes them
            // (many at a time): lists of odd and even length, with the unit
            // recorded after the left one among them.
            for (int draw = 0; draw < 40; ++draw) {
                const UnitAcoustic& p = db.units[db.sorted[rng.Below(db.nb_sorted)]];
                std::vector<const UnitAcoustic*> list(1 + rng.Below(13));
                for (const UnitAcoustic*& q : list)
                    q = &db.units[db.sorted[rng.Below(db.nb_sorted)]];
                const UnitAcoustic* p1 = &p + 1;
                if (!p1->is_boundary() && p1 + 1 < db.units.data() + db.units.size())
                    list[rng.Below(static_cast<unsigned>(list.size()))] = p1;
                const std::vector<double> costs = engine.join_costs(p, list);
                ASSERT_EQ(costs.size(), list.size());
                for (size_t b = 0; b < list.size(); ++b) {
                    const double expected = reference.join(&p, list[b]);
                    ASSERT_EQ(std::signbit(costs[b]), std::signbit(expected)) << "list place " << b;
                    ASSERT_EQ(costs[b], expected) << "list place " << b;
                }
            }
        }
    }
}

// Ramps exactly at their ends and just beside them: the selector finds the
// ends without dividing, and must land on the same side as the division.
TEST(SelectorOracle, RampEndsAreExact)
{
    zeltest::UnitDatabaseBuilder b;
    b.AddPhoneme("_", 0, 0);
    b.AddPhoneme("a", 1, 1);
    const unsigned char A = 1;
    std::vector<UnitAcoustic> records;
    for (unsigned f0 = 1; f0 < 512; f0 += 1)
        records.push_back(zeltest::UnitRecord(A, static_cast<uint16_t>(f0 * 7), 100, f0));
    b.AddRecording(records, zeltest::UnitRecord(A, 0, 0));
    SelectionWeights w = SelectionWeights::None();
    w.f0_presel = 1.0;
    w.duration_presel = 1.0;
    for (auto bounds : {std::make_pair(0.0f, 0.5f), std::make_pair(0.25f, 1.0f), std::make_pair(0.1f, 0.3f),
                        std::make_pair(0.5f, 0.5f), std::make_pair(0.6f, 0.2f), std::make_pair(-1.0f, 0.0f),
                        std::make_pair(0.0f, 2.0f), std::make_pair(1.0f / 3, 2.0f / 3)}) {
        SCOPED_TRACE(bounds.second);
        b.Phoneme(A).costs[PhonemeDescription::target_f0_weight] = 1.0f;
        b.Phoneme(A).costs[PhonemeDescription::target_f0_low] = bounds.first;
        b.Phoneme(A).costs[PhonemeDescription::target_f0_high] = bounds.second;
        b.Phoneme(A).costs[PhonemeDescription::duration_weight] = 1.0f;
        b.Phoneme(A).costs[PhonemeDescription::duration_low] = bounds.first;
        b.Phoneme(A).costs[PhonemeDescription::duration_high] = bounds.second;
        SelectorDatabase db = b.Build();
        db.index_units();
        const Reference reference(db, w);
        SelectorEngine engine = make_engine(db, w);
        for (unsigned base : {0u, 1u, 2u, 3u, 7u, 100u, 120u, 300u, 511u}) {
            std::vector<UnitPhonological> frame =
                zeltest::Framed({zeltest::TargetRecord(A, static_cast<uint16_t>(base * 7), 0, base)}, zeltest::TargetRecord(A, 100, 0));
            const TargetFrame range(frame.data(), frame.size());
            for (uint32_t k = 0; k < db.nb_sorted; ++k) {
                const UnitAcoustic& u = db.units[db.sorted[k]];
                ASSERT_EQ(engine.target_cost(range, frame[1], u), reference.target(range, &frame[1], &u)) << base << " " << u.f0;
            }
            expect_same_lists(engine.preselection(range, frame[1]), reference.candidates(range, &frame[1]));
        }
    }
}

// The candidate lists of whole random sentences, long runs included, with
// ties (integral costs) and negative weights, with and without the index.
TEST(SelectorOracle, PreselectionListsTheReferenceCandidates)
{
    zeltest::WorkDir work;
    int longRuns = 0;
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        const bool negatives = seed % 4 == 0;
        SelectorDatabase db = random_voice(rng, negatives);
        SelectionWeights w = random_weights(rng, negatives);
        if (seed % 5 == 1)
            make_whole(db, w, rng);
        std::vector<UnitPhonological> frame = zeltest::RandomSentence(db, 1 + rng.Below(12), rng);
        if (frame.empty())
            continue;
        const TargetFrame range(frame.data(), frame.size());
        const Reference reference(db, w);
        for (bool indexed : {false, true}) {
            SCOPED_TRACE(indexed ? "indexed" : "not indexed");
            if (indexed)
                db.index_units();
            SelectorEngine engine = make_engine(db, w);
            for (size_t j = 1; j + 1 < frame.size(); ++j) {
                std::vector<Candidate> expected = reference.candidates(range, &frame[j]);
                const SortedUnitInterval& run = db.alphabet.get_interval(frame[j].code, frame[j + 1].code);
                longRuns += run.end - run.begin > 4u * static_cast<unsigned>(w.nbpresel);
                expect_same_lists(engine.preselection(range, frame[j]), expected);
            }
        }
    }
    EXPECT_GT(longRuns, 200);
}

// The bounds a preselection compares are never above a unit's cost, on
// random voices with long runs, on costs of whole numbers (equal to their
// bounds where every term lies at a ramp's end) and on ramps whose every
// distance is met; and they bound: almost every unit's bound is most of
// its cost.
TEST(SelectorOracle, BoundsAreNoMoreThanTheCosts)
{
    zeltest::WorkDir work;
    size_t units = 0, tight = 0;
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        zeltest::Lcg rng(seed);
        SelectorDatabase db = random_voice(rng, false);
        SelectionWeights w = random_weights(rng, false);
        if (seed % 3 == 0)
            make_whole(db, w, rng);
        if (seed % 3 == 1) {
            // Ramps of every width, tiny ones included, and bounds out of order.
            for (PhonemeDescription& p : db.alphabet.phonemes) {
                for (auto bounds : {std::make_pair(PhonemeDescription::target_f0_low, PhonemeDescription::target_f0_high),
                                    std::make_pair(PhonemeDescription::duration_low, PhonemeDescription::duration_high)}) {
                    p.costs[bounds.first] = static_cast<float>(rng.Below(4) == 0 ? 0.0 : rng.Unit() * 0.5);
                    p.costs[bounds.second] = p.costs[bounds.first] +
                                             static_cast<float>(rng.Below(4) == 0 ? -0.1 : rng.Below(3) == 0 ? 1e-6 : rng.Unit() * 3.0);
                }
            }
        }
        db.index_units();
        std::vector<UnitPhonological> frame = zeltest::RandomSentence(db, 1 + rng.Below(10), rng);
        if (frame.empty())
            continue;
        const TargetFrame range(frame.data(), frame.size());
        const Reference reference(db, w);
        SelectorEngine engine = make_engine(db, w);
        for (size_t j = 1; j + 1 < frame.size(); ++j) {
            const std::vector<double> bounds = engine.lower_bounds(range, frame[j]);
            const SortedUnitInterval& run = db.alphabet.get_interval(frame[j].code, frame[j + 1].code);
            if (bounds.empty())
                continue;
            ASSERT_EQ(bounds.size(), run.end - run.begin);
            for (uint32_t k = run.begin; k < run.end; ++k) {
                const UnitAcoustic& u = db.units[db.sorted[k]];
                const double cost = reference.target(range, &frame[j], &u);
                ASSERT_LE(bounds[k - run.begin], cost) << "unit " << db.sorted[k];
                ++units;
                tight += bounds[k - run.begin] >= 0.75 * cost;
            }
        }
    }
    EXPECT_GT(units, 5000u);
    EXPECT_GT(tight, units / 10 * 9);
}

// ---- The whole-list joins at every lane width the machine has.

uint64_t bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// A pitch, a duration, a ramp end: few values, so that bases of 0, ties
// with the ramps' ends and both sides of them all come up.
double pick(zeltest::Lcg& rng, std::initializer_list<double> values)
{
    return values.begin()[rng.Below(static_cast<unsigned>(values.size()))];
}

double random_f0(zeltest::Lcg& rng)
{
    return pick(rng, {0.0, 100.0, 110.0, 125.0, 150.0, 200.0, 300.0});
}

float random_bound(zeltest::Lcg& rng)
{
    return static_cast<float>(pick(rng, {0.0, 0.1, 0.25, 0.5, 1.0, 1.0 / 3, -0.5, 20.0}));
}

// Found or not; a found one with its pitch or without.
JoinLeft::Syllable random_syllable(zeltest::Lcg& rng)
{
    const bool found = rng.Below(4) != 0;
    const bool pitched = found && rng.Below(3) != 0;
    return JoinLeft::Syllable{found, pitched, random_f0(rng), random_bound(rng), random_bound(rng)};
}

// The join from p to the candidate b of right plus its then, term by term
// from the values the lanes read, with the reference's ramps.
double reference_row_join(const JoinLeft& p, JoinRight& right, size_t b, const SelectionWeights& w, unsigned nbCep)
{
    auto at = [&right, b](int c) { return right.at(c, b); };
    auto cost = [&at](int c) { return static_cast<float>(at(c)); };
    auto set = [&at](int c) { return std::isnan(at(c)); };
    auto pitch = [](const JoinLeft::Syllable& a, bool found, bool pitched, double f0, double weight) {
        if (!a.found || !found)
            return a.found || found ? weight : 0.0;
        if (!a.pitched || !pitched)
            return a.pitched || pitched ? weight : 0.0;
        return relative_ramp(f0, a.f0, static_cast<float>(a.low), static_cast<float>(a.high)) * weight;
    };
    if (at(JoinRight::record) == p.follower)
        return 0.0 + at(JoinRight::then);
    double total = 0.0;
    if (w.f0_concat != 0.0)
        total += relative_ramp(at(JoinRight::f0), p.f0, cost(JoinRight::f0Low), cost(JoinRight::f0High)) * at(JoinRight::f0Weight) *
                 w.f0_concat;
    if (w.delta_f0_concat != 0.0) {
        const double next = set(JoinRight::hasBefore) ? pitch(p.nextSyllable, set(JoinRight::beforeSyllable),
                                                              set(JoinRight::beforeFollower), at(JoinRight::beforeFollowerF0),
                                                              at(JoinRight::nextWeight))
                                                      : 0.0;
        const double previous = p.followerEnds ? 0.0
                                               : pitch(p.followerPrevSyllable, set(JoinRight::prevSyllable),
                                                       set(JoinRight::prevSyllable), at(JoinRight::prevSyllableF0),
                                                       at(JoinRight::prevWeight));
        total += (next + previous) * at(JoinRight::f0Weight) * w.delta_f0_concat;
    }
    if (w.duration_concat != 0.0)
        total += relative_ramp(at(JoinRight::lenleft), p.lenright, cost(JoinRight::durationLow), cost(JoinRight::durationHigh)) *
                 at(JoinRight::durationWeight) * w.duration_concat;
    if (w.ener_concat != 0.0)
        total += ramp(std::fabs(p.energy - at(JoinRight::energy)), cost(JoinRight::energyLow), cost(JoinRight::energyHigh)) *
                 at(JoinRight::energyWeight) * w.ener_concat;
    if (w.spectrum_concat != 0.0) {
        const unsigned count = std::min(nbCep, UNIT_MAX_CEPSTRUM);
        double distance = std::numeric_limits<double>::infinity();
        if (count) {
            double sum = 0.0;
            for (unsigned k = 0; k < count; ++k) {
                const double d = p.cepstrum[k] - at(JoinRight::cepstrum + static_cast<int>(k));
                sum += d * d;
            }
            distance = std::sqrt(sum / count);
        }
        total += ramp(distance, cost(JoinRight::spectrumLow), cost(JoinRight::spectrumHigh)) * at(JoinRight::spectrumWeight) *
                 w.spectrum_concat;
    }
    return total + at(JoinRight::then);
}

// Every lane width this build and processor have (one double, SSE2, AVX)
// gives each join of a list the reference's bits, on lists of every
// length against a block of lanes, and writes nothing past the list.
TEST(SelectorOracle, EveryLaneWidthJoinsAListAsTheReference)
{
    const double kUntouched = -12345.0;
    unsigned widths = 0;
    for (size_t width : {1, 2, 4}) {
        SCOPED_TRACE(width);
        zeltest::Lcg rng(width);
        for (int draw = 0; draw < 400; ++draw) {
            SCOPED_TRACE(draw);
            SelectionWeights w = random_weights(rng, true);
            const unsigned nbCep = rng.Below(UNIT_MAX_CEPSTRUM + 3);
            zeltest::MemoryDataIn in(w.Text());
            const SelectorCoefficients k(in);
            JoinLeft p;
            p.follower = rng.Below(6);
            p.f0 = random_f0(rng);
            p.lenright = pick(rng, {0.0, 400.0, 600.0, 800.0});
            p.energy = pick(rng, {0.0, 50.0, 60.5, 70.0});
            p.followerEnds = rng.Below(3) == 0;
            p.nextSyllable = random_syllable(rng);
            p.followerPrevSyllable = random_syllable(rng);
            for (double& c : p.cepstrum)
                c = static_cast<float>(rng.Unit() * 4.0 - 2.0);
            JoinRight right;
            right.resize(1 + rng.Below(13));
            for (size_t b = 0; b < right.count; ++b) {
                right.at(JoinRight::record, b) = rng.Below(6);
                right.at(JoinRight::then, b) = rng.Below(4) == 0 ? -0.0 : rng.Unit() * 3.0;
                right.at(JoinRight::f0, b) = random_f0(rng);
                right.at(JoinRight::lenleft, b) = pick(rng, {0.0, 400.0, 500.0, 900.0});
                right.at(JoinRight::energy, b) = pick(rng, {0.0, 50.0, 60.0, 80.0});
                for (int flag : {JoinRight::hasBefore, JoinRight::beforeSyllable, JoinRight::prevSyllable})
                    right.at(flag, b) = JoinRight::flag(rng.Below(2) != 0);
                // A syllable's pitch only where it was found.
                right.at(JoinRight::beforeFollower, b) =
                    JoinRight::flag(!std::isnan(right.at(JoinRight::beforeSyllable, b)) ? false : rng.Below(3) != 0);
                right.at(JoinRight::beforeFollowerF0, b) = random_f0(rng);
                right.at(JoinRight::prevSyllableF0, b) = random_f0(rng);
                for (int c = JoinRight::f0Low; c < JoinRight::cepstrum; ++c)
                    right.at(c, b) = random_bound(rng);
                for (int c = JoinRight::cepstrum; c < JoinRight::kColumns; ++c)
                    right.at(c, b) = static_cast<float>(rng.Unit() * 4.0 - 2.0);
            }
            right.pad();
            std::vector<double> totals(right.count + JoinRight::kBlock, kUntouched);
            if (!join_row_lanes(width, p, right, k, nbCep, totals.data()))
                break;
            widths += draw == 0;
            for (size_t b = 0; b < right.count; ++b)
                ASSERT_EQ(bits(totals[b]), bits(reference_row_join(p, right, b, w, nbCep))) << "list place " << b << " of " << right.count;
            for (size_t b = right.count; b < totals.size(); ++b)
                ASSERT_EQ(totals[b], kUntouched) << "past the list, place " << b;
        }
    }
    EXPECT_GE(widths, 1u);
#if defined(__SSE2__)
    EXPECT_GE(widths, 2u);
#endif
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx")) {
        EXPECT_EQ(widths, 3u);
    }
#endif
}

// ---- The preselection's bounds at every lane width the machine has.

// Every lane width this build and processor have (one unit, SSE2, AVX2,
// AVX-512) gives each unit the one-unit bound, on columns and terms of every kind
// (runs of one diphone bounded as such and as any)
// and runs of every length against a block of lanes, writes nothing past
// the run, keeps the places of the least bounds (of equal ones the
// first), and finds the same places at or below a limit.
TEST(SelectorOracle, EveryLaneWidthBoundsAUnitAsOneLane)
{
    const uint16_t kUntouched = 0xABCD;
    unsigned widths = 0;
    zeltest::Lcg rng(7);
    for (int draw = 0; draw < 300; ++draw) {
        SCOPED_TRACE(draw);
        const size_t n = rng.Below(140);
        // Few values, so that labels agree as often as they differ.
        auto byte = [&rng]() { return static_cast<uint8_t>(rng.Below(3) == 0 ? rng.Below(256) : rng.Below(4)); };
        auto word = [&rng]() { return static_cast<uint16_t>(rng.Below(3) == 0 ? rng.Below(65536) : rng.Below(400)); };
        std::vector<std::vector<uint8_t>> bytes(14, std::vector<uint8_t>(n));
        std::vector<std::vector<uint16_t>> words(4, std::vector<uint16_t>(n));
        for (auto& column : bytes)
            for (uint8_t& b : column)
                b = byte();
        for (auto& column : words)
            for (uint16_t& v : column)
                v = word();
        // Every other run of one diphone: its codes and tonal bits the same.
        const bool uniform = draw % 2 == 1;
        if (uniform) {
            for (int column : {0, 1, 13})
                std::fill(bytes[column].begin(), bytes[column].end(), byte());
        }
        const BoundColumns columns{{bytes[0].data(), bytes[1].data()},  {bytes[2].data(), bytes[3].data()},
                                   {bytes[4].data(), bytes[5].data()},  {bytes[6].data(), bytes[7].data()},
                                   {bytes[8].data(), bytes[9].data()},  bytes[10].data(),
                                   bytes[11].data(),                    bytes[12].data(),
                                   bytes[13].data(),                    {words[0].data(), words[1].data()},
                                   words[2].data(),                     words[3].data()};
        BoundTerms t{};
        for (uint8_t* label : {&t.tone[0], &t.tone[1], &t.syllable[0], &t.syllable[1], &t.wnature[0], &t.wnature[1],
                               &t.nucleus[0], &t.nucleus[1], &t.backCode[0], &t.backCode[1], &t.aheadCode[0], &t.aheadCode[1]})
            *label = byte();
        for (uint16_t* weight : {&t.backWeight[0], &t.backWeight[1], &t.aheadWeight[0], &t.aheadWeight[1], &t.toneWeight,
                                 &t.positionWeight, &t.typeWeight, &t.natureWeight, &t.nucleusWeight[0], &t.nucleusWeight[1]})
            *weight = static_cast<uint16_t>(rng.Below(3000));
        for (int r = 0; r < BoundTerms::kRamps; ++r) {
            t.base[r] = word();
            t.from[r] = word();
            t.rampWeight[r] = static_cast<uint16_t>(rng.Below(3000));
            t.lowEnd[r] = word();
            t.lineEnd[r] = static_cast<uint16_t>(rng.Below(200));
            t.slopeWhole[r] = static_cast<uint16_t>(rng.Below(20));
            t.slopeFraction[r] = static_cast<uint16_t>(rng.Below(65536));
        }
        // The least bounds: those of the least values of one, of equal
        // ones the first.
        const size_t capacity = 1 + rng.Below(12);
        std::vector<uint32_t> leastPlaces(capacity);
        std::vector<uint16_t> leastBounds(capacity);
        LeastBounds least{leastPlaces.data(), leastBounds.data(), capacity, 0};
        std::vector<uint16_t> one(n + 32, kUntouched);
        ASSERT_TRUE(bound_row_lanes(1, t, columns, n, one.data(), least));
        // A run of one diphone is bounded as any, its codes not read.
        if (uniform && n > 0) {
            t.uniform = true;
            t.uniformCodes[0] = bytes[0][0];
            t.uniformCodes[1] = bytes[1][0];
            t.uniformTonal = bytes[13][0];
            for (int column : {0, 1, 13})
                std::fill(bytes[column].begin(), bytes[column].end(), static_cast<uint8_t>(~bytes[column][0]));
        }
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&one](uint32_t a, uint32_t b) { return one[a] < one[b]; });
        order.resize(std::min(n, capacity));
        ASSERT_EQ(std::vector<uint32_t>(leastPlaces.begin(), leastPlaces.begin() + static_cast<ptrdiff_t>(least.count)), order);
        const uint16_t limit = static_cast<uint16_t>(rng.Below(4) == 0 ? 65535 : rng.Below(20000));
        std::vector<uint32_t> expectedPlaces(n + 1);
        size_t expectedCount = 0;
        ASSERT_TRUE(bounds_up_to_lanes(1, one.data(), n, limit, expectedPlaces.data(), &expectedCount));
        expectedPlaces.resize(expectedCount);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(one[i] <= limit, std::find(expectedPlaces.begin(), expectedPlaces.end(), i) != expectedPlaces.end());
        for (size_t width : {1, 8, 16, 32}) {
            SCOPED_TRACE(width);
            std::vector<uint16_t> lanes(n + 32, kUntouched);
            std::vector<uint32_t> places(capacity);
            std::vector<uint16_t> bounds(capacity);
            LeastBounds wide{places.data(), bounds.data(), capacity, 0};
            if (!bound_row_lanes(width, t, columns, n, lanes.data(), wide))
                continue;
            widths |= static_cast<unsigned>(width);
            for (size_t i = 0; i < n + 32; ++i)
                ASSERT_EQ(lanes[i], one[i]) << "place " << i << " of " << n;
            ASSERT_EQ(wide.count, least.count);
            ASSERT_EQ(places, leastPlaces);
            std::vector<uint32_t> within(n + 1);
            size_t count = 0;
            ASSERT_TRUE(bounds_up_to_lanes(width, one.data(), n, limit, within.data(), &count));
            within.resize(count);
            ASSERT_EQ(within, expectedPlaces);
        }
    }
#if defined(__SSE2__)
    EXPECT_TRUE(widths & 8);
#endif
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(widths & 16);
    }
    if (__builtin_cpu_supports("avx512bw")) {
        EXPECT_TRUE(widths & 32);
    }
#endif
}

} // namespace
