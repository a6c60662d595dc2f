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
// The largest weight of a lower bound summed in float, far from overflow.
const double kLargestLowerWeight = 1e30;
const float kLargestLowerWeightF = 1e30f;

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

// The target's side of the lower bounds of its units' costs (see
// lower_costs).
SelectorEngine::LowerTerms SelectorEngine::lower_terms(const TargetContext& c) const
{
    const SelectorCoefficients& k = m_Coefficients;
    const PhonemeDescription& A = *c.A;
    const PhonemeDescription& B = *c.B;
    // The lower bounds' terms: what the target's labels are compared with,
    // the context levels walked, and what each difference adds: a
    // syllable that differs (not on a pause), a ramp at its upper end (or
    // at the value every unit gets for a base of 0).
    LowerTerms l;
    l.usable = c.bounded;
    for (int i = 0; i < 2; ++i) {
        l.tone[i] = c.labels[i].tone;
        l.syllable[i] = c.labels[i].syllable;
        l.wnature[i] = c.labels[i].wnature;
        l.nucleus[i] = c.nucleus[i] < 0 ? SortedUnitKey::NO_NUCLEUS : static_cast<uint8_t>(c.nucleus[i]);
    }
    const int size = k.phonetic_context_size;
    for (int level = 0; level < 2; ++level) {
        l.backCode[level] = level < c.back.levels ? c.back.code[level] : 0;
        l.aheadCode[level] = level < c.ahead.levels ? c.ahead.code[level] : 0;
    }
    l.back[0] = size >= 1 && c.back.levels >= 1;
    l.back[1] = l.back[0] && !c.back.pause[0] && size >= 2 && c.back.levels >= 2;
    l.ahead[0] = size >= 1 && c.ahead.levels >= 1;
    l.ahead[1] = l.ahead[0] && !c.ahead.pause[0] && size >= 2 && c.ahead.levels >= 2;
    auto upper = [](const RelativeRamp& r) { return r.base == 0 ? r.constant : 1.0; };
    const double weights[] = {kLeastDistance[0] * k.phonet_presel,
                              kLeastDistance[1] * k.phonet_presel,
                              k.tone_presel,
                              k.syl_pos_presel,
                              k.syl_type_presel,
                              k.word_type_presel,
                              c.pause[0] ? 0.0 : A.cost(PhonemeDescription::prev_syllable_weight) * k.delta_tone_presel,
                              c.pause[1] ? 0.0 : B.cost(PhonemeDescription::next_syllable_weight) * k.delta_tone_presel,
                              upper(c.pitchA) * A.cost(PhonemeDescription::target_f0_weight) * k.f0_presel,
                              upper(c.pitchB) * B.cost(PhonemeDescription::target_f0_weight) * k.f0_presel,
                              upper(c.durationA) * A.cost(PhonemeDescription::duration_weight) * k.duration_presel,
                              upper(c.durationB) * B.cost(PhonemeDescription::duration_weight) * k.duration_presel};
    float* const into[] = {&l.context[0], &l.context[1], &l.toneWeight,   &l.positionWeight, &l.typeWeight,  &l.natureWeight,
                           &l.syllableWeight[0], &l.syllableWeight[1], &l.pitchWeight[0], &l.pitchWeight[1],
                           &l.durationWeight[0], &l.durationWeight[1]};
    for (size_t i = 0; i < sizeof weights / sizeof *weights; ++i) {
        // The bounds are summed in float: a weight a float cannot hold
        // leaves the target without them.
        if (!(weights[i] <= kLargestLowerWeight))
            l.usable = false;
        *into[i] = static_cast<float>(weights[i]);
    }
    // Between its ends a ramp is (difference - base low) / (base (high -
    // low)): its bound takes the low end a little high and the slope a
    // little low, so that rounding to float cannot raise it, and gives up
    // more than the cost's own rounding can take off the ramp (dividing
    // the difference by base, then taking low off, can lose the last
    // bits of a value near low).
    const RelativeRamp* ramps[] = {&c.pitchA, &c.pitchB, &c.durationA, &c.durationB};
    for (int i = 0; i < 4; ++i) {
        const RelativeRamp& r = *ramps[i];
        l.base[i] = static_cast<int>(r.base);
        l.highFrom[i] = r.base == 0 ? 0 : r.highFrom;
        l.lowEnd[i] = kLargestLowerWeightF; // no line: its bound is 0
        l.slope[i] = 0.0f;
        if (r.base != 0 && r.low < r.high) {
            const double width = static_cast<double>(r.high) - r.low;
            const double lowEnd = r.low * static_cast<double>(r.base) + 0x1p-40 * (std::fabs(r.low) + std::fabs(r.high)) * r.base;
            const double slope = 1.0 / (width * r.base);
            const float low = static_cast<float>(lowEnd);
            const float down = std::nextafter(std::nextafter(static_cast<float>(slope), 0.0f), 0.0f);
            if (std::isfinite(low) && std::isfinite(down) && down > 0.0f) {
                l.lowEnd[i] = low < lowEnd ? std::nextafter(low, kLargestLowerWeightF) : low;
                l.slope[i] = down;
            }
        }
    }
    return l;
}

// Lower bounds of the target costs of the units at positions [begin,
// begin + n) of the index, from their keys alone, for a bounded target: the
// context distance counts only its first two levels, each with the least
// weight two differing phonemes can have there, and a ramp between its
// ends counts 0. The terms are summed in float, in another order than the
// cost's, so each bound is lowered by a margin far above the rounding
// error of either sum (some units in the last place of a float over a
// dozen non-negative terms). The loop reads the key's columns only, with
// no branch, so that the compiler can compare many units at a time.
void SelectorEngine::lower_costs(const LowerTerms& l, size_t begin, size_t n, float* __restrict__ lower) const
{
    // (lower shares no memory with the columns: the compiler need not
    // check that before it compares several units at once.)
    const SortedUnitKeys& keys = m_lpDatabase->keys;
    const uint8_t* code0 = keys.code[0].data() + begin;
    const uint8_t* code1 = keys.code[1].data() + begin;
    const uint8_t* tone0 = keys.tone[0].data() + begin;
    const uint8_t* tone1 = keys.tone[1].data() + begin;
    const uint8_t* syllable0 = keys.syllable[0].data() + begin;
    const uint8_t* syllable1 = keys.syllable[1].data() + begin;
    const uint8_t* wnature0 = keys.wnature[0].data() + begin;
    const uint8_t* wnature1 = keys.wnature[1].data() + begin;
    const uint8_t* nucleus0 = keys.nucleusTone[0].data() + begin;
    const uint8_t* nucleus1 = keys.nucleusTone[1].data() + begin;
    const uint8_t* before = keys.before[0].data() + begin;
    const uint8_t* after = keys.after[0].data() + begin;
    const uint8_t* reach = keys.reach.data() + begin;
    const uint8_t* tonal = keys.tonal.data() + begin;
    const uint16_t* f00 = keys.f0[0].data() + begin;
    const uint16_t* f01 = keys.f0[1].data() + begin;
    const uint16_t* lenleft = keys.lenleft.data() + begin;
    const uint16_t* lenright = keys.lenright.data() + begin;
    // Flags as whole numbers and bitwise operators: no branch in the loop.
    auto bit = [](int value, int mask) { return (value & mask) / mask; };
    // A ramp's bound: 1 from its upper end on, else its line from the low
    // end, held between 0 and 1.
    auto ramp_floor = [](int value, int base, int from, float lowEnd, float slope) {
        const int diff = std::max(value - base, base - value);
        const float line = (static_cast<float>(diff) - lowEnd) * slope;
        return std::max(std::min(std::max(line, 0.0f), 1.0f), static_cast<float>(diff >= from));
    };
    // The target's side in locals, which the stores into lower cannot change.
    const int back0 = l.back[0], back1 = l.back[1], ahead0 = l.ahead[0], ahead1 = l.ahead[1];
    const int toneA = l.tone[0], toneB = l.tone[1], syllableA = l.syllable[0], syllableB = l.syllable[1];
    const int wnatureA = l.wnature[0], wnatureB = l.wnature[1], nucleusA = l.nucleus[0], nucleusB = l.nucleus[1];
    const int backCode0 = l.backCode[0], backCode1 = l.backCode[1], aheadCode0 = l.aheadCode[0], aheadCode1 = l.aheadCode[1];
    const int base0 = l.base[0], base1 = l.base[1], base2 = l.base[2], base3 = l.base[3];
    const int from0 = l.highFrom[0], from1 = l.highFrom[1], from2 = l.highFrom[2], from3 = l.highFrom[3];
    const float low0 = l.lowEnd[0], low1 = l.lowEnd[1], low2 = l.lowEnd[2], low3 = l.lowEnd[3];
    const float slope0 = l.slope[0], slope1 = l.slope[1], slope2 = l.slope[2], slope3 = l.slope[3];
    const float context0 = l.context[0], context1 = l.context[1], toneWeight = l.toneWeight, positionWeight = l.positionWeight;
    const float typeWeight = l.typeWeight, natureWeight = l.natureWeight, syllableWeight0 = l.syllableWeight[0];
    const float syllableWeight1 = l.syllableWeight[1], pitchWeight0 = l.pitchWeight[0], pitchWeight1 = l.pitchWeight[1];
    const float durationWeight0 = l.durationWeight[0], durationWeight1 = l.durationWeight[1];
    for (size_t i = 0; i < n; ++i) {
        const int r = reach[i];
        const int t = tonal[i];
        const int tones = ((tone0[i] != toneA) & bit(t, SortedUnitKey::TONAL_UNIT)) + ((tone1[i] != toneB) & bit(t, SortedUnitKey::TONAL_NEXT));
        const int syllable = syllable0[i] ^ syllableA, syllableNext = syllable1[i] ^ syllableB;
        const int positions = ((syllable & SortedUnitKey::Labels::SYLPOS) != 0) + ((syllableNext & SortedUnitKey::Labels::SYLPOS) != 0);
        const int types = ((syllable & SortedUnitKey::Labels::SYLTYPE) != 0) + ((syllableNext & SortedUnitKey::Labels::SYLTYPE) != 0);
        const int natures = (wnature0[i] != wnatureA) + (wnature1[i] != wnatureB);
        const int syllables0 = nucleus0[i] != nucleusA;
        const int syllables1 = nucleus1[i] != nucleusB;
        // The context: backward from the unit, forward from the record
        // after it when that one is reached.
        const int sameBack = code0[i] == backCode0;
        const int differsBack0 = back0 & (sameBack ^ 1);
        const int differsBack1 = back1 & sameBack & bit(r, SortedUnitKey::REACH_BEFORE) & (before[i] != backCode1);
        const int reachedAhead = ahead0 & bit(r, SortedUnitKey::REACH_NEXT);
        const int sameAhead = code1[i] == aheadCode0;
        const int differsAhead0 = reachedAhead & (sameAhead ^ 1);
        const int differsAhead1 =
            reachedAhead & ahead1 & sameAhead & bit(r, SortedUnitKey::REACH_AFTER) & (after[i] != aheadCode1);
        const float sum = static_cast<float>(differsBack0 + differsAhead0) * context0 +
                          static_cast<float>(differsBack1 + differsAhead1) * context1 + static_cast<float>(tones) * toneWeight +
                          static_cast<float>(positions) * positionWeight + static_cast<float>(types) * typeWeight +
                          static_cast<float>(natures) * natureWeight + static_cast<float>(syllables0) * syllableWeight0 +
                          static_cast<float>(syllables1) * syllableWeight1 +
                          ramp_floor(f00[i], base0, from0, low0, slope0) * pitchWeight0 +
                          ramp_floor(f01[i], base1, from1, low1, slope1) * pitchWeight1 +
                          ramp_floor(lenleft[i], base2, from2, low2, slope2) * durationWeight0 +
                          ramp_floor(lenright[i], base3, from3, low3, slope3) * durationWeight1;
        lower[i] = sum * (1.0f - 0x1p-16f) - 0x1p-120f;
    }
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
