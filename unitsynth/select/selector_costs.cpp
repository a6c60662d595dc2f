// The selector's target cost of a unit for a target (context distance,
// prosody, durations); the join costs are in selector_joins.cpp.
//
// Every cost is the same sum of the same terms in the same order, however
// it was reached: from a unit's key or from the records, with a ramp's end
// found by a comparison or its middle by a division. The shortcuts that
// give up on a unit or a join early compare a lower bound of what remains
// to be added with the cost to beat; they are taken only when no weight is
// negative, since a floating-point sum or product of non-negative terms
// never shrinks when one of its terms grows.

#include "select/selector_engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/error_function.h"
#include "select/selector_terms.h"

using namespace selector_terms;

namespace {

// The least weight two differing phonemes can have at the first levels of
// a context walk: both classes shared.
const double kLeastDistance[] = {1.0 / 1 * 0.75 * 0.9, 1.0 / 2 * 0.75 * 0.9};
// The steps the largest bound of a target makes: its sum in 16 bits.
const double kBoundSteps = 65000.0;
// A bound's weights are rounded down by this much more than to a whole
// step: the cost they bound is summed in doubles, whose rounding takes far
// less off it.
const double kBoundMargin = 0x1p-30;
// The largest sum of weights bounds are made for, far from overflow.
const double kLargestBoundWeight = 1e300;
// A ramp line's slope, in steps per unit of distance, in 16 bits.
const double kLargestBoundSlope = 65535.0;

// alphabet.get_phoneme(code), inline where the code is in the table.
const PhonemeDescription& phoneme_of(const PhoneticAlphabet& alphabet, unsigned char code)
{
    return code < alphabet.phonemes.size() ? alphabet.phonemes[code] : alphabet.get_phoneme(code);
}

// The records a context walk meets on a unit's side, read from the records.
template <bool Forward>
class RecordWalk {
public:
    RecordWalk(const DatabaseRange& units, const UnitAcoustic* first) : m_Units(units), m_lpRecord(first) {}
    bool reached() const { return m_lpRecord != nullptr; }
    unsigned char code() const { return m_lpRecord->code; }
    void step() { m_lpRecord = Forward ? m_Units.next(m_lpRecord) : m_Units.previous(m_lpRecord); }

private:
    DatabaseRange m_Units;
    const UnitAcoustic* m_lpRecord;
};

// The target's side of a context walk, from first on, up to the levels a
// unit key holds.
template <bool Forward, class Side>
void walk_side(Side& side, const PhoneticAlphabet& alphabet, const TargetFrame& frame, const UnitPhonological* first)
{
    side.levels = 0;
    for (side.deeper = first; side.deeper && side.levels < Side::kLevels; ++side.levels) {
        const unsigned char code = side.deeper->code;
        side.code[side.levels] = code;
        side.phoneme[side.levels] = code < alphabet.phonemes.size() ? &alphabet.phonemes[code] : nullptr;
        side.pause[side.levels] = side.deeper->syltype == UNIT_SYLTYPE_PAUSE;
        side.deeper = Forward ? frame.next(side.deeper) : frame.previous(side.deeper);
    }
}

} // namespace

// The weighted sum of a target cost's terms, in its one order: the
// context distance, tones and syllable positions make the partial sum,
// then come the syllables' tones, syllable types, word natures, pitch and
// durations.
struct SelectorEngine::TargetTerms {
    int tones, positions, types, natures;
    double syllables;
    double pitch[2], duration[2]; // ramps of the target and of the record after it

    double partial(const SelectorCoefficients& k, double context) const
    {
        return context * k.phonet_presel + tones * k.tone_presel + positions * k.syl_pos_presel;
    }

    double sum(const SelectorCoefficients& k, double partial, const PhonemeDescription& A, const PhonemeDescription& B) const
    {
        double pitches = pitch[0] * A.cost(PhonemeDescription::target_f0_weight) +
                         pitch[1] * B.cost(PhonemeDescription::target_f0_weight);
        double durations = duration[0] * A.cost(PhonemeDescription::duration_weight) +
                           duration[1] * B.cost(PhonemeDescription::duration_weight);
        return partial + syllables * k.delta_tone_presel + types * k.syl_type_presel + natures * k.word_type_presel +
               pitches * k.f0_presel + durations * k.duration_presel;
    }
};

SelectorEngine::SelectorEngine(const SelectorDatabase* database, DataInHandler& coefficients)
    : m_Coefficients(coefficients), m_lpDatabase(database)
{
    if (!database)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "No unit database to select from");
    // Without one slot per target no list can hold a unit.
    if (m_Coefficients.nbpresel < 1)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong nbpresel %i: at least 1 candidate per target is needed",
                       m_Coefficients.nbpresel);
    const SelectorCoefficients& k = m_Coefficients;
    m_bTargetWeightsBounded = !is_negative(k.phonet_presel) && !is_negative(k.f0_presel) && !is_negative(k.duration_presel) &&
                              !is_negative(k.tone_presel) && !is_negative(k.delta_tone_presel) &&
                              !is_negative(k.syl_pos_presel) && !is_negative(k.syl_type_presel) &&
                              !is_negative(k.word_type_presel);
    m_bJoinWeightsBounded = !is_negative(k.spectrum_concat) && !is_negative(k.ener_concat) && !is_negative(k.f0_concat) &&
                            !is_negative(k.delta_f0_concat) && !is_negative(k.duration_concat);
}

SelectorEngine::FrameSyllables::FrameSyllables(const TargetFrame& frame) : prev(frame.size()), next(frame.size())
{
    frame.get_syllables(prev.data(), next.data());
}

void SelectorEngine::RelativeRamp::set(unsigned targetValue, float lowBound, float highBound)
{
    base = targetValue;
    low = lowBound;
    high = highBound;
    if (base == 0) {
        // No division: every unit's ramp is that of an infinite difference.
        constant = exact(0);
        return;
    }
    // The whole differences that reach each end, from the exact products
    // relative_ramp compares with (differences run from 0 to 65535).
    const double highEnd = high * static_cast<double>(base);
    highFrom = highEnd <= 0.0 ? 0 : highEnd <= 65536.0 ? static_cast<int>(std::ceil(highEnd)) : 65537;
    const double lowEnd = low < high ? low * static_cast<double>(base) : -1.0;
    lowUpTo = lowEnd < 0.0 ? -1 : lowEnd < 65536.0 ? static_cast<int>(std::floor(lowEnd)) : 65536;
}

inline double SelectorEngine::RelativeRamp::at_end(unsigned value) const
{
    if (base == 0)
        return constant;
    const int diff = value > base ? static_cast<int>(value - base) : static_cast<int>(base - value);
    return diff >= highFrom ? 1.0 : diff <= lowUpTo ? 0.0 : -1.0;
}

inline double SelectorEngine::RelativeRamp::exact(unsigned value) const
{
    return ramp(relative(difference(value, base), base), low, high);
}

SelectorEngine::TargetContext SelectorEngine::make_context(const TargetFrame& frame, const UnitPhonological* target,
                                                          const FrameSyllables* syllables) const
{
    const UnitPhonological* after = frame.after(target);
    if (!after)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "A target needs the record after it in its frame");
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    const size_t at = static_cast<size_t>(target - frame.begin());
    TargetContext c{frame, target, after, &alphabet.get_phoneme(target->code), &alphabet.get_phoneme(after->code),
                    syllables ? syllables->prev[at] : frame.get_prev_syllable(target),
                    syllables ? syllables->next[at + 1] : frame.get_next_syllable(after),
                    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, false};
    walk_side<false>(c.back, alphabet, frame, target);
    walk_side<true>(c.ahead, alphabet, frame, frame.next(target));
    const PhonemeDescription& A = *c.A;
    const PhonemeDescription& B = *c.B;
    c.pitchA.set(target->f0, A.cost(PhonemeDescription::target_f0_low), A.cost(PhonemeDescription::target_f0_high));
    c.pitchB.set(after->f0, B.cost(PhonemeDescription::target_f0_low), B.cost(PhonemeDescription::target_f0_high));
    c.durationA.set(target->lenleft, A.cost(PhonemeDescription::duration_low), A.cost(PhonemeDescription::duration_high));
    c.durationB.set(target->lenright, B.cost(PhonemeDescription::duration_low), B.cost(PhonemeDescription::duration_high));
    c.labels[0] = SortedUnitKey::Labels::of(*target);
    c.labels[1] = SortedUnitKey::Labels::of(*after);
    c.pause[0] = target->syltype == UNIT_SYLTYPE_PAUSE;
    c.pause[1] = after->syltype == UNIT_SYLTYPE_PAUSE;
    c.nucleus[0] = c.prevSyllable ? static_cast<int>(c.prevSyllable->tone) : -1;
    c.nucleus[1] = c.nextSyllable ? static_cast<int>(c.nextSyllable->tone) : -1;
    // The syllables' term as a unit adds it up: the previous syllable's
    // weight, then the next one's.
    for (int previous = 0; previous < 2; ++previous) {
        for (int next = 0; next < 2; ++next) {
            double sum = 0.0;
            if (previous)
                sum += A.cost(PhonemeDescription::prev_syllable_weight);
            if (next)
                sum += B.cost(PhonemeDescription::next_syllable_weight);
            c.syllables[previous][next] = sum;
        }
    }
    c.bounded = m_bTargetWeightsBounded && !is_negative(A.cost(PhonemeDescription::target_f0_weight)) &&
                !is_negative(A.cost(PhonemeDescription::duration_weight)) &&
                !is_negative(A.cost(PhonemeDescription::prev_syllable_weight)) &&
                !is_negative(B.cost(PhonemeDescription::target_f0_weight)) &&
                !is_negative(B.cost(PhonemeDescription::duration_weight)) &&
                !is_negative(B.cost(PhonemeDescription::next_syllable_weight));

    return c;
}

// Weighs a pair of phonemes that differ k steps into a context walk: the
// further out, the less; less again for each class the two share. The
// target's description is looked up when not given.
double SelectorEngine::code_distance(int k, unsigned char target, const PhonemeDescription* targetPhoneme,
                                     unsigned char unit) const
{
    static const double kNear[] = {1.0 / 1, 1.0 / 2, 1.0 / 3, 1.0 / 4};
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    const PhonemeDescription& a = targetPhoneme ? *targetPhoneme : alphabet.get_phoneme(target);
    const PhonemeDescription& b = phoneme_of(alphabet, unit);
    double distance = k < 4 ? kNear[k] : 1.0 / (k + 1);
    if (a.class1 == b.class1)
        distance *= 0.75;
    if (a.class2 == b.class2)
        distance *= 0.9;
    return distance;
}

// Walks the target's side and the unit's side in step from level first up
// to the context size, and weighs the first pair of phonemes that differ.
template <bool Forward, class Walk>
double SelectorEngine::side_distance(const TargetFrame& frame, const UnitPhonological* t, Walk u, int first) const
{
    for (int k = first; k < m_Coefficients.phonetic_context_size; ++k) {
        if (!t || !u.reached())
            return 0.0;
        const unsigned char code = u.code();
        if (t->code != code)
            return code_distance(k, t->code, nullptr, code);
        if (t->syltype == UNIT_SYLTYPE_PAUSE)
            return 0.0;
        t = Forward ? frame.next(t) : frame.previous(t);
        u.step();
    }
    return 0.0;
}

// The same walk with the target's side found once per target and the
// unit's side read from its key; from the records only beyond what the
// key holds. Backward the unit's side starts on the unit, forward on the
// record after it, so level k is unit - k or unit + 1 + k.
template <bool Forward>
double SelectorEngine::side_distance(const TargetFrame& frame, const ContextSide& t, const SortedUnitKey& key,
                                     const UnitAcoustic* unit) const
{
    const int size = m_Coefficients.phonetic_context_size;
    for (int k = 0; k < size; ++k) {
        if (k == ContextSide::kLevels) {
            const DatabaseRange units = m_lpDatabase->unit_range();
            const UnitAcoustic* last = Forward ? unit + k : unit - (k - 1);
            return side_distance<Forward>(frame, t.deeper,
                                          RecordWalk<Forward>(units, Forward ? units.next(last) : units.previous(last)), k);
        }
        const bool reached = k == 0 ? !Forward || (key.reach & SortedUnitKey::REACH_NEXT)
                                    : (key.reach & ((Forward ? SortedUnitKey::REACH_AFTER : SortedUnitKey::REACH_BEFORE) << (k - 1)));
        if (k >= t.levels || !reached)
            return 0.0;
        const unsigned char code = k == 0 ? (Forward ? key.next.code : key.unit.code) : (Forward ? key.after : key.before)[k - 1];
        if (t.code[k] != code)
            return code_distance(k, t.code[k], t.phoneme[k], code);
        if (t.pause[k])
            return 0.0;
    }
    return 0.0;
}

double SelectorEngine::context_distance(const TargetFrame& frame, const UnitPhonological* target, const UnitAcoustic* unit) const
{
    const DatabaseRange units = m_lpDatabase->unit_range();
    return side_distance<false>(frame, target, RecordWalk<false>(units, unit), 0) +
           side_distance<true>(frame, frame.next(target), RecordWalk<true>(units, units.next(unit)), 0);
}

double SelectorEngine::distanceSelectPhonetic(const TargetFrame& frame, const UnitPhonological& target, const UnitAcoustic& unit) const
{
    if (!frame.contains(&target))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "The target lies outside its frame");
    return context_distance(frame, &target, &unit);
}

double SelectorEngine::distanceSelectPhonetic(const UnitPhonological& target, const UnitAcoustic& unit) const
{
    return distanceSelectPhonetic(TargetFrame(&target - 1, 3), target, unit);
}

// The terms of a unit's target cost that its key's labels give: all but
// the context distance, each ramp at one of its ends, or -1 between them.
SelectorEngine::TargetTerms SelectorEngine::label_terms(const TargetContext& c, const SortedUnitKey& key) const
{
    typedef SortedUnitKey::Labels Labels;
    const std::vector<PhonemeDescription>& phonemes = m_lpDatabase->alphabet.phonemes;
    const Labels& u = key.unit;
    const Labels& u1 = key.next;
    const Labels& t = c.labels[0];
    const Labels& t1 = c.labels[1];

    auto tonal = [&phonemes](unsigned char code) { return code < phonemes.size() && phonemes[code].class2 == 1; };
    const uint8_t syllable = u.syllable ^ t.syllable, syllable1 = u1.syllable ^ t1.syllable;
    // The tone of a syllable nucleus, -1 for none: two differ when exactly
    // one is missing or both have different tones.
    const int nucleus = key.reach & SortedUnitKey::REACH_PREV_NUCLEUS ? key.nucleusTone[0] : -1;
    const int nucleus1 = key.reach & SortedUnitKey::REACH_NEXT_NUCLEUS ? key.nucleusTone[1] : -1;
    TargetTerms terms;
    terms.tones = (u.tone != t.tone && tonal(u.code)) + (u1.tone != t1.tone && tonal(u1.code));
    terms.positions = ((syllable & Labels::SYLPOS) != 0) + ((syllable1 & Labels::SYLPOS) != 0);
    terms.syllables = c.syllables[!c.pause[0] && nucleus != c.nucleus[0]][!c.pause[1] && nucleus1 != c.nucleus[1]];
    terms.types = ((syllable & Labels::SYLTYPE) != 0) + ((syllable1 & Labels::SYLTYPE) != 0);
    terms.natures = (u.wnature != t.wnature) + (u1.wnature != t1.wnature);
    terms.pitch[0] = c.pitchA.at_end(u.f0);
    terms.pitch[1] = c.pitchB.at_end(u1.f0);
    terms.duration[0] = c.durationA.at_end(key.lenleft);
    terms.duration[1] = c.durationB.at_end(key.lenright);
    return terms;
}

// The target's side of the bounds of its units' costs (bound_lanes.h), in
// steps of the size returned: each term's weight is what the least
// difference of its kind adds to the cost (the context a phoneme of both
// classes shared, a ramp its upper end, or the value every unit gets for a
// base of 0), in whole steps rounded down, and a ramp's line rises no
// faster than its cost. The weights a target can add at most make
// kBoundSteps steps, so no sum of them overflows. 0 when they cannot serve:
// none above 0, or their sum not finite.
double SelectorEngine::bound_terms(const TargetContext& c, BoundTerms& b) const
{
    const SelectorCoefficients& k = m_Coefficients;
    const PhonemeDescription& A = *c.A;
    const PhonemeDescription& B = *c.B;
    b = BoundTerms{};
    for (int i = 0; i < 2; ++i) {
        b.tone[i] = c.labels[i].tone;
        b.syllable[i] = c.labels[i].syllable;
        b.wnature[i] = c.labels[i].wnature;
        b.nucleus[i] = c.nucleus[i] < 0 ? SortedUnitKey::NO_NUCLEUS : static_cast<uint8_t>(c.nucleus[i]);
        b.backCode[i] = i < c.back.levels ? c.back.code[i] : 0;
        b.aheadCode[i] = i < c.ahead.levels ? c.ahead.code[i] : 0;
    }
    // The context levels walked: the second only past a first that is no
    // pause.
    const int size = k.phonetic_context_size;
    const bool back0 = size >= 1 && c.back.levels >= 1;
    const bool back1 = back0 && !c.back.pause[0] && size >= 2 && c.back.levels >= 2;
    const bool ahead0 = size >= 1 && c.ahead.levels >= 1;
    const bool ahead1 = ahead0 && !c.ahead.pause[0] && size >= 2 && c.ahead.levels >= 2;
    const RelativeRamp* ramps[BoundTerms::kRamps] = {&c.pitchA, &c.pitchB, &c.durationA, &c.durationB};
    const double rampCosts[BoundTerms::kRamps] = {A.cost(PhonemeDescription::target_f0_weight) * k.f0_presel,
                                                  B.cost(PhonemeDescription::target_f0_weight) * k.f0_presel,
                                                  A.cost(PhonemeDescription::duration_weight) * k.duration_presel,
                                                  B.cost(PhonemeDescription::duration_weight) * k.duration_presel};
    const struct {
        double weight;
        int times; // how often a unit can add it
        uint16_t* into;
    } terms[] = {
        {back0 ? kLeastDistance[0] * k.phonet_presel : 0.0, 1, &b.backWeight[0]},
        {ahead0 ? kLeastDistance[0] * k.phonet_presel : 0.0, 1, &b.aheadWeight[0]},
        {back1 ? kLeastDistance[1] * k.phonet_presel : 0.0, 1, &b.backWeight[1]},
        {ahead1 ? kLeastDistance[1] * k.phonet_presel : 0.0, 1, &b.aheadWeight[1]},
        {k.tone_presel, 2, &b.toneWeight},
        {k.syl_pos_presel, 2, &b.positionWeight},
        {k.syl_type_presel, 2, &b.typeWeight},
        {k.word_type_presel, 2, &b.natureWeight},
        {c.pause[0] ? 0.0 : A.cost(PhonemeDescription::prev_syllable_weight) * k.delta_tone_presel, 1, &b.nucleusWeight[0]},
        {c.pause[1] ? 0.0 : B.cost(PhonemeDescription::next_syllable_weight) * k.delta_tone_presel, 1, &b.nucleusWeight[1]},
        {(ramps[0]->base == 0 ? ramps[0]->constant : 1.0) * rampCosts[0], 1, &b.rampWeight[0]},
        {(ramps[1]->base == 0 ? ramps[1]->constant : 1.0) * rampCosts[1], 1, &b.rampWeight[1]},
        {(ramps[2]->base == 0 ? ramps[2]->constant : 1.0) * rampCosts[2], 1, &b.rampWeight[2]},
        {(ramps[3]->base == 0 ? ramps[3]->constant : 1.0) * rampCosts[3], 1, &b.rampWeight[3]},
    };
    double total = 0.0;
    for (const auto& t : terms)
        total += t.weight * t.times;
    if (!(total > 0.0) || !(total <= kLargestBoundWeight))
        return 0.0;
    const double step = total / kBoundSteps;
    // Rounded down, and a little more: the cost is summed in doubles.
    auto in_steps = [step](double weight) { return std::floor(weight / step * (1.0 - kBoundMargin)); };
    for (const auto& t : terms)
        *t.into = static_cast<uint16_t>(in_steps(t.weight));
    for (int r = 0; r < BoundTerms::kRamps; ++r) {
        const RelativeRamp& ramp = *ramps[r];
        b.base[r] = static_cast<uint16_t>(ramp.base);
        // From highFrom on, the distance reaches the upper end; with a base
        // above 0 no distance reaches 65535.
        b.from[r] = ramp.base == 0 ? 0 : static_cast<uint16_t>(std::min(ramp.highFrom, 65535));
        // The line of (distance - low base) / (base (high - low)): from a
        // whole low end no less than low base, rising at most that fast.
        const double weight = b.rampWeight[r];
        if (ramp.base == 0 || !(ramp.low < ramp.high) || weight == 0.0)
            continue;
        const double lowEnd = ramp.low * static_cast<double>(ramp.base);
        const double from = lowEnd <= 0.0 ? 0.0 : std::ceil(lowEnd);
        const double slope = weight / ((static_cast<double>(ramp.high) - ramp.low) * ramp.base) * (1.0 - kBoundMargin);
        if (!(from < b.from[r]) || !(slope < kLargestBoundSlope))
            continue;
        // The line no further than the upper end, nor than where it would
        // pass the weight.
        const double end = std::min(static_cast<double>(b.from[r]) - from, std::floor(weight / slope));
        b.lowEnd[r] = static_cast<uint16_t>(from);
        b.lineEnd[r] = static_cast<uint16_t>(end);
        b.slopeWhole[r] = static_cast<uint16_t>(std::floor(slope));
        b.slopeFraction[r] = static_cast<uint16_t>(std::floor((slope - std::floor(slope)) * 65536.0));
    }
    return step;
}

// unit is a unit of the database (never its last record) and key its key.
// A unit whose partial cost exceeds bound costs infinitely much.
double SelectorEngine::evaluate(const TargetContext& c, const SortedUnitKey& key, const UnitAcoustic* unit, double bound) const
{
    const SelectorCoefficients& k = m_Coefficients;
    TargetTerms terms = label_terms(c, key);
    double context = side_distance<false>(c.frame, c.back, key, unit) + side_distance<true>(c.frame, c.ahead, key, unit);
    double partial = terms.partial(k, context);
    if (partial > bound)
        return kInfinity;
    if (terms.pitch[0] < 0.0)
        terms.pitch[0] = c.pitchA.exact(key.unit.f0);
    if (terms.pitch[1] < 0.0)
        terms.pitch[1] = c.pitchB.exact(key.next.f0);
    if (terms.duration[0] < 0.0)
        terms.duration[0] = c.durationA.exact(key.lenleft);
    if (terms.duration[1] < 0.0)
        terms.duration[1] = c.durationB.exact(key.lenright);
    return terms.sum(k, partial, *c.A, *c.B);
}

double SelectorEngine::target_cost(const TargetFrame& frame, const UnitPhonological& target, const UnitAcoustic& unit) const
{
    if (!frame.contains(&target))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "The target lies outside its frame");
    const SelectorDatabase& db = *m_lpDatabase;
    if (!db.unit_range().contains(&unit) || &unit + 1 >= db.unit_range().end() || unit.is_boundary())
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Not a unit of the database");
    const uint32_t record = static_cast<uint32_t>(&unit - db.units.data());
    return evaluate(make_context(frame, &target), db.unit_key(record), &unit, DBL_MAX);
}
