#include "select/selector_engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "base/error_function.h"

namespace {

const char kSource[] = "../src/selector_engine";
const double kInfinity = std::numeric_limits<double>::infinity();

typedef UnitRange<UnitAcoustic> DatabaseRange;

[[noreturn]] void out_of_memory()
{
    error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory");
}

// Tolerance ramp: nothing up to low, the full weight from high on (and for
// a difference that is not a number), linear in between.
double ramp(double d, float low, float high)
{
    if (!(d < high))
        return 1.0;
    if (d <= low)
        return 0.0;
    return (d - low) / (static_cast<double>(high) - low);
}

double difference(double a, double b)
{
    return std::fabs(a - b);
}

// A zero divisor makes the difference infinitely large, so the ramp gives
// the full weight.
double relative(double diff, double base)
{
    return base == 0.0 ? kInfinity : diff / base;
}

// Exactly one of two syllables missing, or two of different tones.
template <class A, class B>
bool tones_differ(const A* a, const B* b)
{
    if (!a || !b)
        return (a == nullptr) != (b == nullptr);
    return a->tone != b->tone;
}

// The record after a syllable found by a walk; a boundary there means the
// syllable counts as missing (a boundary is not a phoneme of the alphabet).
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

} // namespace

// The nuclei the syllable walks find from every record of a frame, found
// once per sentence: a walk from each target would go to the sentence's
// end when it has no nucleus, for every target.
struct SelectorEngine::FrameSyllables {
    std::vector<const UnitPhonological*> prev;
    std::vector<const UnitPhonological*> next;

    explicit FrameSyllables(const TargetFrame& frame) : prev(frame.size()), next(frame.size())
    {
        frame.get_syllables(prev.data(), next.data());
    }
};

struct SelectorEngine::TargetContext {
    TargetFrame frame;
    const UnitPhonological* t;  // the target
    const UnitPhonological* t1; // the record after it
    const PhonemeDescription* A;
    const PhonemeDescription* B;
    const UnitPhonological* prevSyllable; // of t
    const UnitPhonological* nextSyllable; // of t1
};

// A target's slots in the working table; count of them are listed, in
// ascending cost.
struct SelectorEngine::CandidateList {
    size_t offset;
    size_t capacity;
    size_t count;
    Candidate* slots;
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
}

SelectorEngine::TargetContext SelectorEngine::make_context(const TargetFrame& frame, const UnitPhonological* target,
                                                          const FrameSyllables* syllables) const
{
    const UnitPhonological* after = frame.after(target);
    if (!after)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "A target needs the record after it in its frame");
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    const size_t at = static_cast<size_t>(target - frame.begin());
    return TargetContext{frame,
                         target,
                         after,
                         &alphabet.get_phoneme(target->code),
                         &alphabet.get_phoneme(after->code),
                         syllables ? syllables->prev[at] : frame.get_prev_syllable(target),
                         syllables ? syllables->next[at + 1] : frame.get_next_syllable(after)};
}

template <bool Forward>
double SelectorEngine::side_distance(const TargetFrame& frame, const UnitPhonological* t, const UnitAcoustic* u) const
{
    const DatabaseRange units = m_lpDatabase->unit_range();
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    for (int k = 0; k < m_Coefficients.phonetic_context_size; ++k) {
        if (!t || !u)
            return 0.0;
        if (t->code != u->code) {
            const PhonemeDescription& a = alphabet.get_phoneme(t->code);
            const PhonemeDescription& b = alphabet.get_phoneme(u->code);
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

double SelectorEngine::context_distance(const TargetFrame& frame, const UnitPhonological* target, const UnitAcoustic* unit) const
{
    return side_distance<false>(frame, target, unit) +
           side_distance<true>(frame, frame.next(target), m_lpDatabase->unit_range().next(unit));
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

// unit is a unit of the database, never its last record, so unit + 1 is a
// record of the database. A unit whose partial cost exceeds bound costs
// infinitely much.
double SelectorEngine::evaluate(const TargetContext& c, const UnitAcoustic* u, double bound) const
{
    const SelectorCoefficients& k = m_Coefficients;
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    const DatabaseRange units = m_lpDatabase->unit_range();
    const UnitPhonological* t = c.t;
    const UnitPhonological* t1 = c.t1;
    const UnitAcoustic* u1 = u + 1;
    const PhonemeDescription& A = *c.A;
    const PhonemeDescription& B = *c.B;

    auto tonal = [&alphabet](unsigned char code) { return code < alphabet.phonemes.size() && alphabet.phonemes[code].class2 == 1; };
    int tones = (tonal(u->code) && u->tone != t->tone) + (tonal(u1->code) && u1->tone != t1->tone);
    int positions = (u->sylpos != t->sylpos) + (u1->sylpos != t1->sylpos);
    double partial = context_distance(c.frame, t, u) * k.phonet_presel + tones * k.tone_presel + positions * k.syl_pos_presel;
    if (partial > bound)
        return kInfinity;

    double syllables = 0.0;
    if (t->syltype != UNIT_SYLTYPE_PAUSE && tones_differ(c.prevSyllable, units.get_prev_syllable(u)))
        syllables += A.cost(PhonemeDescription::prev_syllable_weight);
    if (t1->syltype != UNIT_SYLTYPE_PAUSE && tones_differ(c.nextSyllable, units.get_next_syllable(u1)))
        syllables += B.cost(PhonemeDescription::next_syllable_weight);

    int types = (u->syltype != t->syltype) + (u1->syltype != t1->syltype);
    int natures = (u->wnature != t->wnature) + (u1->wnature != t1->wnature);

    double pitch = ramp(relative(difference(u->f0, t->f0), t->f0), A.cost(PhonemeDescription::target_f0_low),
                        A.cost(PhonemeDescription::target_f0_high)) *
                       A.cost(PhonemeDescription::target_f0_weight) +
                   ramp(relative(difference(u1->f0, t1->f0), t1->f0), B.cost(PhonemeDescription::target_f0_low),
                        B.cost(PhonemeDescription::target_f0_high)) *
                       B.cost(PhonemeDescription::target_f0_weight);

    double durations = ramp(relative(difference(u->lenleft, t->lenleft), t->lenleft), A.cost(PhonemeDescription::duration_low),
                            A.cost(PhonemeDescription::duration_high)) *
                           A.cost(PhonemeDescription::duration_weight) +
                       ramp(relative(difference(u->lenright, t->lenright), t->lenright),
                            B.cost(PhonemeDescription::duration_low), B.cost(PhonemeDescription::duration_high)) *
                           B.cost(PhonemeDescription::duration_weight);

    return partial + syllables * k.delta_tone_presel + types * k.syl_type_presel + natures * k.word_type_presel +
           pitch * k.f0_presel + durations * k.duration_presel;
}

namespace {

// Is record a unit of the database that a selection may use: inside the
// array, not a boundary, not its last record.
bool is_unit_record(const SelectorDatabase& db, const UnitAcoustic* record)
{
    return db.unit_range().contains(record) && record + 1 < db.unit_range().end() && !record->is_boundary();
}

// The syllable pitch of a join on one side: exactly one of the two
// syllables missing costs the weight, both missing nothing, and two
// syllables a ramp of their pitch difference, measured at the first one's
// phoneme.
double syllable_pitch(const PhoneticAlphabet& alphabet, const UnitAcoustic* a, const UnitAcoustic* b, float weight)
{
    if (!a || !b)
        return a || b ? weight : 0.0;
    const PhonemeDescription& at = alphabet.get_phoneme(a->code);
    return ramp(relative(difference(a->f0, b->f0), a->f0), at.cost(PhonemeDescription::join_f0_low),
                at.cost(PhonemeDescription::join_f0_high)) *
           weight;
}

// Compares the records after the next syllables of p and of the record
// before q.
double next_syllable_part(const SelectorDatabase& db, const UnitAcoustic* p, const UnitAcoustic* q, const PhonemeDescription& Q)
{
    const DatabaseRange units = db.unit_range();
    const UnitAcoustic* before = units.previous(q);
    if (!before)
        return 0.0;
    return syllable_pitch(db.alphabet, syllable_follower(units, units.get_next_syllable(p)),
                          syllable_follower(units, units.get_next_syllable(before)),
                          Q.cost(PhonemeDescription::next_syllable_weight));
}

// Compares the previous syllables of the record after p and of q.
double previous_syllable_part(const SelectorDatabase& db, const UnitAcoustic* p1, const UnitAcoustic* q, const PhonemeDescription& Q)
{
    if (p1->lenright == 0)
        return 0.0;
    const DatabaseRange units = db.unit_range();
    return syllable_pitch(db.alphabet, units.get_prev_syllable(p1), units.get_prev_syllable(q),
                          Q.cost(PhonemeDescription::prev_syllable_weight));
}

} // namespace

// p and q are units of the database (never its last record).
double SelectorEngine::join(const UnitAcoustic* p, const UnitAcoustic* q) const
{
    const UnitAcoustic* p1 = p + 1;
    if (q == p1)
        return 0.0; // recorded in sequence
    const SelectorCoefficients& k = m_Coefficients;
    const SelectorDatabase& db = *m_lpDatabase;
    const PhonemeDescription& Q = db.alphabet.get_phoneme(q->code);
    double cost = 0.0;
    if (k.f0_concat != 0.0)
        cost += ramp(relative(difference(p1->f0, q->f0), p1->f0), Q.cost(PhonemeDescription::join_f0_low),
                     Q.cost(PhonemeDescription::join_f0_high)) *
                Q.cost(PhonemeDescription::join_f0_weight) * k.f0_concat;
    if (k.delta_f0_concat != 0.0)
        cost += (next_syllable_part(db, p, q, Q) + previous_syllable_part(db, p1, q, Q)) *
                Q.cost(PhonemeDescription::join_f0_weight) * k.delta_f0_concat;
    if (k.duration_concat != 0.0)
        cost += ramp(relative(difference(p->lenright, q->lenleft), p->lenright), Q.cost(PhonemeDescription::duration_low),
                     Q.cost(PhonemeDescription::duration_high)) *
                Q.cost(PhonemeDescription::duration_weight) * k.duration_concat;
    if (k.ener_concat != 0.0)
        cost += ramp(difference(p1->energy, q->energy), Q.cost(PhonemeDescription::energy_low),
                     Q.cost(PhonemeDescription::energy_high)) *
                Q.cost(PhonemeDescription::energy_weight) * k.ener_concat;
    if (k.spectrum_concat != 0.0)
        cost += ramp(spectral_distance(*p1, *q, db.nb_cep), Q.cost(PhonemeDescription::spectrum_low),
                     Q.cost(PhonemeDescription::spectrum_high)) *
                Q.cost(PhonemeDescription::spectrum_weight) * k.spectrum_concat;
    return cost;
}

double SelectorEngine::target_cost(const TargetFrame& frame, const UnitPhonological& target, const UnitAcoustic& unit) const
{
    if (!frame.contains(&target))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "The target lies outside its frame");
    if (!is_unit_record(*m_lpDatabase, &unit))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Not a unit of the database");
    return evaluate(make_context(frame, &target), &unit, DBL_MAX);
}

double SelectorEngine::join_cost(const UnitAcoustic& left, const UnitAcoustic& right) const
{
    if (!is_unit_record(*m_lpDatabase, &left) || !is_unit_record(*m_lpDatabase, &right))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Not a unit of the database");
    return join(&left, &right);
}

const SortedUnitInterval& SelectorEngine::diphone_interval(const UnitPhonological* target, const UnitPhonological* after) const
{
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    const SortedUnitInterval& run = alphabet.get_interval(target->code, after->code);
    if (run.begin != SORTED_UNIT_INTERVAL_NONE)
        return run;
    // The missing diphones of a voice accumulate across runs; a log that
    // cannot be written must not keep the sentence from failing.
    const char* first = alphabet.get_phonemeName(target->code);
    const char* second = alphabet.get_phonemeName(after->code);
    if (FILE* log = std::fopen("notfound.log", "a")) {
        std::fprintf(log, "%s %s\n", first, second);
        std::fclose(log);
    }
    error_function(ERROR_KIND_DATA, kSource, __LINE__, "TODO!!\n");
}

// Keeps the cheapest units of the diphone's run in ascending cost, the
// tone-matched ones evaluated first so that they win ties and tighten the
// bound early.
void SelectorEngine::preselect(const TargetContext& target, unsigned begin, unsigned end, CandidateList& list) const
{
    const SelectorDatabase& db = *m_lpDatabase;
    unsigned lo = begin, hi = begin;
    db.get_sorted_tone_interval(target.t->tone, begin, end, lo, hi);

    Candidate* slots = list.slots;
    double bound = DBL_MAX;
    auto consider = [&](unsigned position) {
        uint32_t record = db.sorted[position];
        const UnitAcoustic* unit = record < db.units.size() ? &db.units[record] : nullptr;
        if (!unit || !is_unit_record(db, unit))
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sorted entry %u at %u", static_cast<unsigned>(record),
                           position);
        double cost = evaluate(target, unit, bound);
        if (!(cost < DBL_MAX))
            return; // pruned, infinite or not a number
        size_t place = static_cast<size_t>(
            std::upper_bound(slots, slots + list.count, cost, [](double c, const Candidate& e) { return c < e.cost; }) - slots);
        if (place >= list.capacity)
            return;
        if (list.count < list.capacity)
            ++list.count;
        else
            bound = slots[list.count - 1].cost; // the entry that falls off
        std::move_backward(slots + place, slots + list.count - 1, slots + list.count);
        slots[place] = Candidate{unit, nullptr, cost};
    };
    for (unsigned position = lo; position < hi; ++position)
        consider(position);
    for (unsigned position = begin; position < lo; ++position)
        consider(position);
    for (unsigned position = hi; position < end; ++position)
        consider(position);
}

// Backward over the target boundaries: each candidate of target i - 1
// learns its cheapest continuation through target i.
void SelectorEngine::link(CandidateList* lists, size_t n) const
{
    for (size_t i = n - 1; i >= 1; --i) {
        CandidateList& left = lists[i - 1];
        CandidateList& right = lists[i];
        for (Candidate* p = left.slots; p < left.slots + left.count; ++p) {
            double best = DBL_MAX;
            Candidate* choice = nullptr;
            for (Candidate* q = right.slots; q < right.slots + right.count; ++q) {
                if (!(q->cost < best))
                    continue;
                double total = join(p->unit, q->unit) + q->cost;
                if (total < best) {
                    best = total;
                    choice = q;
                }
            }
            if (!choice)
                error_function(ERROR_KIND_DATA, kSource, __LINE__, "NO BEST PATH BETWEEN UNITS %i AND %i",
                               static_cast<int>(i - 1), static_cast<int>(i));
            p->cost += best;
            p->next = choice;
        }
    }
}

void SelectorEngine::write_path(UnitPhonological* targets, const CandidateList& first, size_t n, bool trace) const
{
    const SelectorDatabase& db = *m_lpDatabase;
    const Candidate* path = nullptr;
    for (const Candidate* c = first.slots; c < first.slots + first.count; ++c) {
        if (!path || c->cost < path->cost)
            path = c;
    }
    // Every unit of the first diphone pruned or of infinite cost.
    if (!path)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "NO CANDIDATE FOR UNIT 0");

    for (size_t j = 0; j < n && path; ++j, path = path->next) {
        const UnitAcoustic* unit = path->unit;
        int64_t start = unit->start;
        uint32_t lenleft = unit->lenleft;
        uint32_t lenright = unit->lenright;
        // Pauses are cut to pause_length, keeping the part next to the
        // unit's middle.
        if (unit->syltype == UNIT_SYLTYPE_PAUSE && lenleft > db.pause_length) {
            start += lenleft - db.pause_length;
            lenleft = db.pause_length;
        }
        if (unit[1].syltype == UNIT_SYLTYPE_PAUSE && lenright > db.pause_length)
            lenright = db.pause_length;
        if (start > INT32_MAX)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong start of unit %u", static_cast<unsigned>(unit - db.units.data()));
        if (trace)
            std::printf("%u\n", static_cast<unsigned>(unit - db.units.data()));
        targets[j].start = static_cast<int32_t>(start);
        targets[j].lenleft = static_cast<uint16_t>(lenleft);
        targets[j].lenright = static_cast<uint16_t>(lenright);
    }
}

void SelectorEngine::unit_selection(UnitPhonological& first_target, int n, bool trace, const char* reserved) const
{
    (void)reserved;
    if (n < 1)
        return;
    const size_t count = static_cast<size_t>(n);
    UnitPhonological* targets = &first_target;
    const TargetFrame frame(targets - 1, count + 2);
    const size_t nbpresel = static_cast<size_t>(m_Coefficients.nbpresel);
    const SelectorDatabase& db = *m_lpDatabase;

    // The working table belongs to this call; it is released on every
    // return and when a fatal error abandons the call.
    std::vector<Candidate> table;
    std::vector<CandidateList> lists;
    std::unique_ptr<FrameSyllables> syllables;
    try {
        lists.resize(count);
        syllables.reset(new FrameSyllables(frame));
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    for (size_t j = 0; j < count; ++j) {
        TargetContext context = make_context(frame, targets + j, syllables.get());
        const SortedUnitInterval& run = diphone_interval(context.t, context.t1);
        unsigned end = run.end < db.sorted.size() ? run.end : static_cast<unsigned>(db.sorted.size());
        unsigned begin = run.begin < end ? run.begin : end;
        // A list never holds more than its diphone's run.
        size_t length = end - begin;
        CandidateList& list = lists[j];
        list.offset = table.size();
        list.capacity = length < nbpresel ? length : nbpresel;
        list.count = 0;
        try {
            table.resize(list.offset + list.capacity);
        } catch (const std::bad_alloc&) {
            out_of_memory();
        } catch (const std::length_error&) {
            out_of_memory();
        }
        list.slots = table.data() + list.offset;
        preselect(context, begin, end, list);
    }
    for (CandidateList& list : lists)
        list.slots = table.data() + list.offset; // the table may have moved while it grew
    link(lists.data(), count);
    write_path(targets, lists[0], count, trace);
}
