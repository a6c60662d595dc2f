// The selector's join cost of two units: one pair at a time (join_total,
// with its cutoffs) or one unit to a whole candidate list (join_lanes.h),
// the same sum of the same terms in the same order either way.

#include "select/selector_engine.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/error_function.h"
#include "select/selector_terms.h"

using namespace selector_terms;

namespace {

// The record after a next syllable, whose pitch the join compares; none
// where it is a boundary, which ends a recording: no phoneme followed the
// syllable there (and a boundary may carry no phoneme of the alphabet).
const UnitAcoustic* syllable_follower(const DatabaseRange& units, const UnitAcoustic* syllable)
{
    const UnitAcoustic* follower = syllable ? units.after(syllable) : nullptr;
    return follower && !follower->is_boundary() ? follower : nullptr;
}

double spectral_distance(const UnitAcoustic& a, const UnitAcoustic& b, unsigned count)
{
    if (count > UNIT_MAX_CEPSTRUM)
        count = UNIT_MAX_CEPSTRUM;
    if (count == 0)
        return kInfinity;
    double sum = 0.0;
    for (unsigned k = 0; k < count; ++k) {
        double d = static_cast<double>(a.cepstrum[k]) - b.cepstrum[k];
        sum += d * d;
    }
    return std::sqrt(sum / count);
}

// One side of a join's syllable pitch: the syllable a walk found (or
// none), and the record whose pitch stands for it (the syllable itself, or
// the record after a next syllable; none where that is a boundary).
struct SyllableSide {
    const UnitAcoustic* syllable;
    const UnitAcoustic* pitch;
    const PhonemeDescription* phoneme; // of pitch, when known
};

// The syllable pitch of a join on one side. Whether a syllable is missing
// is decided by the syllables alone: exactly one of the two missing costs
// the weight, both missing nothing. Two syllables compare their pitches,
// a ramp of the difference measured at the first one's phoneme. Where one
// of the two has no pitch (its next record ends the recording) there is
// nothing to compare it with: one such side costs the weight, as a
// mismatch, and two nothing, as agreeing sides do.
double syllable_pitch(const PhoneticAlphabet& alphabet, const SyllableSide& a, const SyllableSide& b, float weight)
{
    if (a.syllable && b.syllable && a.pitch && b.pitch) {
        const PhonemeDescription& at = a.phoneme ? *a.phoneme : alphabet.get_phoneme(a.pitch->code);
        return relative_ramp(b.pitch->f0, a.pitch->f0, at.cost(PhonemeDescription::join_f0_low),
                             at.cost(PhonemeDescription::join_f0_high)) *
               weight;
    }
    const bool differ = (a.syllable != nullptr) != (b.syllable != nullptr) || (a.pitch != nullptr) != (b.pitch != nullptr);
    return differ ? weight : 0.0;
}

} // namespace


SelectorEngine::JoinEnds SelectorEngine::join_ends(const UnitAcoustic* unit) const
{
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    // A code outside the alphabet is looked up (and refused) where a join
    // reads it.
    auto phoneme = [&alphabet](const UnitAcoustic* record) {
        return record && record->code < alphabet.phonemes.size() ? &alphabet.phonemes[record->code] : nullptr;
    };
    JoinEnds ends{unit, phoneme(unit), false, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr};
    if (const PhonemeDescription* Q = ends.phoneme) {
        ends.bounded = m_bJoinWeightsBounded && !is_negative(Q->cost(PhonemeDescription::join_f0_weight)) &&
                       !is_negative(Q->cost(PhonemeDescription::next_syllable_weight)) &&
                       !is_negative(Q->cost(PhonemeDescription::prev_syllable_weight)) &&
                       !is_negative(Q->cost(PhonemeDescription::duration_weight)) &&
                       !is_negative(Q->cost(PhonemeDescription::energy_weight)) &&
                       !is_negative(Q->cost(PhonemeDescription::spectrum_weight));
    }
    // Without the syllable term the walks are not needed.
    if (m_Coefficients.delta_f0_concat == 0.0)
        return ends;
    const DatabaseRange units = m_lpDatabase->unit_range();
    const UnitAcoustic* before = units.previous(unit);
    const UnitAcoustic* nextSyllable = m_lpDatabase->next_syllable(unit);
    const UnitAcoustic* prevSyllable = m_lpDatabase->prev_syllable(unit);
    // The walks from the records on either side pass over the unit: the
    // first step back from the record after it, or forward from the record
    // before it, meets the unit when it has that half; on a nucleus they
    // stop there, else they go on as the unit's own walks.
    const bool nucleus = unit->sylpos == UNIT_SYLPOS_NUCLEUS;
    ends.nextSyllable = nextSyllable;
    ends.nextFollower = syllable_follower(units, nextSyllable);
    ends.nextFollowerPhoneme = phoneme(ends.nextFollower);
    ends.followerPrevSyllable = unit->lenleft == 0 ? nullptr : nucleus ? unit : prevSyllable;
    ends.followerPrevSyllablePhoneme = phoneme(ends.followerPrevSyllable);
    ends.hasBefore = before != nullptr;
    ends.beforeSyllable = before && unit->lenright != 0 ? (nucleus ? unit : nextSyllable) : nullptr;
    ends.beforeFollower = syllable_follower(units, ends.beforeSyllable);
    ends.prevSyllable = prevSyllable;
    return ends;
}

// The join cost from p to q (units of the database, never its last
// record) plus then, or kInfinity once that sum cannot be below cutoff
// (kInfinity: no cutoff): the terms are added in their order and, when no
// weight is negative, the sum so far is compared with cutoff after each.
double SelectorEngine::join_total(const JoinEnds& left, const JoinEnds& right, double then, double cutoff) const
{
    const UnitAcoustic* p = left.unit;
    const UnitAcoustic* q = right.unit;
    const UnitAcoustic* p1 = p + 1;
    if (q == p1)
        return 0.0 + then; // recorded in sequence
    const SelectorCoefficients& k = m_Coefficients;
    const SelectorDatabase& db = *m_lpDatabase;
    const PhonemeDescription& Q = right.phoneme ? *right.phoneme : db.alphabet.get_phoneme(q->code);
    const bool cut = cutoff < kInfinity && right.bounded;
    double cost = 0.0;
    if (k.f0_concat != 0.0) {
        cost += relative_ramp(q->f0, p1->f0, Q.cost(PhonemeDescription::join_f0_low), Q.cost(PhonemeDescription::join_f0_high)) *
                Q.cost(PhonemeDescription::join_f0_weight) * k.f0_concat;
        if (cut && cost + then >= cutoff)
            return kInfinity;
    }
    if (k.delta_f0_concat != 0.0) {
        // The next syllables of p and of the record before q, pitched by
        // the records after them; the previous syllables of the record
        // after p and of q, pitched by themselves.
        const SyllableSide nextP{left.nextSyllable, left.nextFollower, left.nextFollowerPhoneme};
        const SyllableSide nextQ{right.beforeSyllable, right.beforeFollower, nullptr};
        const SyllableSide previousP{left.followerPrevSyllable, left.followerPrevSyllable, left.followerPrevSyllablePhoneme};
        const SyllableSide previousQ{right.prevSyllable, right.prevSyllable, nullptr};
        double next = right.hasBefore ? syllable_pitch(db.alphabet, nextP, nextQ, Q.cost(PhonemeDescription::next_syllable_weight))
                                      : 0.0;
        double previous = p1->lenright == 0
                              ? 0.0
                              : syllable_pitch(db.alphabet, previousP, previousQ, Q.cost(PhonemeDescription::prev_syllable_weight));
        cost += (next + previous) * Q.cost(PhonemeDescription::join_f0_weight) * k.delta_f0_concat;
        if (cut && cost + then >= cutoff)
            return kInfinity;
    }
    if (k.duration_concat != 0.0) {
        cost += relative_ramp(q->lenleft, p->lenright, Q.cost(PhonemeDescription::duration_low),
                              Q.cost(PhonemeDescription::duration_high)) *
                Q.cost(PhonemeDescription::duration_weight) * k.duration_concat;
        if (cut && cost + then >= cutoff)
            return kInfinity;
    }
    if (k.ener_concat != 0.0) {
        cost += ramp(difference(p1->energy, q->energy), Q.cost(PhonemeDescription::energy_low),
                     Q.cost(PhonemeDescription::energy_high)) *
                Q.cost(PhonemeDescription::energy_weight) * k.ener_concat;
        if (cut && cost + then >= cutoff)
            return kInfinity;
    }
    if (k.spectrum_concat != 0.0)
        cost += ramp(spectral_distance(*p1, *q, db.nb_cep), Q.cost(PhonemeDescription::spectrum_low),
                     Q.cost(PhonemeDescription::spectrum_high)) *
                Q.cost(PhonemeDescription::spectrum_weight) * k.spectrum_concat;
    return cost + then;
}

bool SelectorEngine::join_left(const JoinEnds& ends, JoinLeft& left) const
{
    auto syllable = [](const UnitAcoustic* found, const UnitAcoustic* pitch, const PhonemeDescription* phoneme,
                       JoinLeft::Syllable& s) {
        s = JoinLeft::Syllable{found != nullptr, found && pitch, 0.0, 0.0, 0.0};
        if (!s.pitched)
            return true;
        if (!phoneme)
            return false;
        s.f0 = pitch->f0;
        s.low = phoneme->cost(PhonemeDescription::join_f0_low);
        s.high = phoneme->cost(PhonemeDescription::join_f0_high);
        return true;
    };
    if (!syllable(ends.nextSyllable, ends.nextFollower, ends.nextFollowerPhoneme, left.nextSyllable) ||
        !syllable(ends.followerPrevSyllable, ends.followerPrevSyllable, ends.followerPrevSyllablePhoneme,
                  left.followerPrevSyllable))
        return false;
    const UnitAcoustic* p = ends.unit;
    const UnitAcoustic* p1 = p + 1;
    left.follower = static_cast<double>(p1 - m_lpDatabase->units.data());
    left.f0 = p1->f0;
    left.lenright = p->lenright;
    left.energy = p1->energy;
    left.followerEnds = p1->lenright == 0;
    for (unsigned c = 0; c < UNIT_MAX_CEPSTRUM; ++c)
        left.cepstrum[c] = p1->cepstrum[c];
    return true;
}

bool SelectorEngine::join_right(const CandidateList& list, const JoinEnds* ends, JoinRight& right) const
{
    for (size_t b = 0; b < list.count; ++b) {
        if (!ends[b].phoneme || !ends[b].bounded)
            return false;
    }
    right.resize(list.count);
    static const struct {
        int column;
        PhonemeDescription::Cost cost;
    } kCosts[] = {
        {JoinRight::f0Low, PhonemeDescription::join_f0_low},
        {JoinRight::f0High, PhonemeDescription::join_f0_high},
        {JoinRight::f0Weight, PhonemeDescription::join_f0_weight},
        {JoinRight::nextWeight, PhonemeDescription::next_syllable_weight},
        {JoinRight::prevWeight, PhonemeDescription::prev_syllable_weight},
        {JoinRight::durationLow, PhonemeDescription::duration_low},
        {JoinRight::durationHigh, PhonemeDescription::duration_high},
        {JoinRight::durationWeight, PhonemeDescription::duration_weight},
        {JoinRight::energyLow, PhonemeDescription::energy_low},
        {JoinRight::energyHigh, PhonemeDescription::energy_high},
        {JoinRight::energyWeight, PhonemeDescription::energy_weight},
        {JoinRight::spectrumLow, PhonemeDescription::spectrum_low},
        {JoinRight::spectrumHigh, PhonemeDescription::spectrum_high},
        {JoinRight::spectrumWeight, PhonemeDescription::spectrum_weight},
    };
    for (size_t b = 0; b < list.count; ++b) {
        const JoinEnds& q = ends[b];
        right.at(JoinRight::record, b) = static_cast<double>(q.unit - m_lpDatabase->units.data());
        right.at(JoinRight::then, b) = list.slots[b].cost;
        right.at(JoinRight::f0, b) = q.unit->f0;
        right.at(JoinRight::lenleft, b) = q.unit->lenleft;
        right.at(JoinRight::energy, b) = q.unit->energy;
        right.at(JoinRight::hasBefore, b) = JoinRight::flag(q.hasBefore);
        right.at(JoinRight::beforeSyllable, b) = JoinRight::flag(q.beforeSyllable != nullptr);
        right.at(JoinRight::beforeFollower, b) = JoinRight::flag(q.beforeFollower != nullptr);
        right.at(JoinRight::beforeFollowerF0, b) = q.beforeFollower ? q.beforeFollower->f0 : 0.0;
        right.at(JoinRight::prevSyllable, b) = JoinRight::flag(q.prevSyllable != nullptr);
        right.at(JoinRight::prevSyllableF0, b) = q.prevSyllable ? q.prevSyllable->f0 : 0.0;
        for (const auto& c : kCosts)
            right.at(c.column, b) = q.phoneme->cost(c.cost);
        for (unsigned c = 0; c < UNIT_MAX_CEPSTRUM; ++c)
            right.at(JoinRight::cepstrum + static_cast<int>(c), b) = q.unit->cepstrum[c];
    }
    right.pad();
    return true;
}

namespace {

// Refuses what is not a unit of the database.
void check_unit(const SelectorDatabase& db, const UnitAcoustic* unit)
{
    const DatabaseRange units = db.unit_range();
    if (!units.contains(unit) || unit + 1 >= units.end() || unit->is_boundary())
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Not a unit of the database");
}

} // namespace

double SelectorEngine::join_cost(const UnitAcoustic& left, const UnitAcoustic& right) const
{
    check_unit(*m_lpDatabase, &left);
    check_unit(*m_lpDatabase, &right);
    return join_total(join_ends(&left), join_ends(&right), 0.0, kInfinity);
}

std::vector<double> SelectorEngine::join_costs(const UnitAcoustic& left, const std::vector<const UnitAcoustic*>& right) const
{
    check_unit(*m_lpDatabase, &left);
    for (const UnitAcoustic* unit : right)
        check_unit(*m_lpDatabase, unit);
    const JoinEnds from = join_ends(&left);
    std::vector<JoinEnds> ends;
    std::vector<Candidate> slots;
    std::vector<double> costs(right.size());
    for (const UnitAcoustic* unit : right) {
        ends.push_back(join_ends(unit));
        slots.push_back(Candidate{unit, nullptr, 0.0});
    }
    const CandidateList list{0, slots.size(), slots.size(), slots.data()};
    JoinRight columns;
    JoinLeft p;
    if (join_right(list, ends.data(), columns) && join_left(from, p)) {
        join_row(p, columns, m_Coefficients, m_lpDatabase->nb_cep, costs.data());
    } else {
        for (size_t b = 0; b < right.size(); ++b)
            costs[b] = join_total(from, ends[b], 0.0, kInfinity);
    }
    return costs;
}
