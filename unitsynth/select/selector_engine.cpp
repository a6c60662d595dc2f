// The selector's search: per target the preselection of the cheapest units
// of its diphone, then the dynamic programme over the joins.

#include "select/selector_engine.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "base/error_function.h"
#include "base/prefetch.h"

namespace {

const char kSource[] = "../src/selector_engine";
const double kInfinity = std::numeric_limits<double>::infinity();
// A bound in steps times a step taken down this much is no more than the
// cost it bounds, whatever the rounding of that product; and a cost times
// (1 + kStepUp) in steps, rounded down, no less than any bound of a unit
// that costs no more.
const double kStepDown = 1.0 - 0x1p-20;
const double kStepUp = 0x1p-20;
// The places of the next target's run fetched ahead.
const size_t kPrefetchedPlaces = 256;

[[noreturn]] void out_of_memory()
{
    error_function(ERROR_KIND_MEMORY, kSource, __LINE__, "Can't allocate memory");
}

// Where std::upper_bound puts value in a short list ascending by key, of
// entries and value not a number: the entries not above it, counted
// without a branch (a binary search's turns cannot be predicted).
template <class Entry, class Value, class Key>
size_t place_after(const Entry* first, size_t count, Value value, Key key)
{
    size_t place = 0;
    for (size_t i = 0; i < count; ++i)
        place += !(value < key(first[i]));
    return place;
}

} // namespace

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
//
// For a bounded target on an indexed database whose run holds more units
// than the list, the units that cannot be listed are skipped, which
// changes nothing: the list then always ends as the cheapest units of the
// run, the earlier evaluated first among equals, and leaving out units
// that are not among them does not change which are. A first pass finds a
// lower bound of every unit's cost from its key, in whole steps
// (bound_lanes.h), and evaluates a list's worth of units of least bound:
// the last listed cost can be no more than the largest of theirs. A unit
// whose bound is above that, or once the list is full no less than its
// last cost, is not evaluated: the units left are found among the bounds
// many at a time, and only their places in the index are read.
void SelectorEngine::preselect(const TargetContext& target, unsigned begin, unsigned end, CandidateList& list,
                               Scratch& scratch) const
{
    const SelectorDatabase& db = *m_lpDatabase;
    unsigned lo = begin, hi = begin;
    db.get_sorted_tone_interval(target.t->tone, begin, end, lo, hi);
    // With the index the keys are read in order and no record is touched
    // (index_units checked its entries); without it each unit's key is
    // made from the records.
    const bool indexed = db.keys.size() == db.sorted.size();
    const size_t length = end - begin;
    // The run's positions in the order of evaluation.
    auto in_order = [&](auto&& visit) {
        for (unsigned position = lo; position < hi; ++position)
            visit(position);
        for (unsigned position = begin; position < lo; ++position)
            visit(position);
        for (unsigned position = hi; position < end; ++position)
            visit(position);
    };
    auto unit_at = [&](unsigned position) {
        uint32_t record = db.sorted[position];
        bool isUnit = record + 1 < db.units.size() &&
                      (indexed ? db.keys.lenleft[position] != 0 || db.keys.lenright[position] != 0 : !db.units[record].is_boundary());
        if (!isUnit)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Wrong sorted entry %u at %u", static_cast<unsigned>(record),
                           position);
        return &db.units[record];
    };
    Candidate* slots = list.slots;
    double bound = DBL_MAX;
    auto offer = [&](const UnitAcoustic* unit, double cost) {
        if (!(cost < DBL_MAX))
            return; // pruned, infinite or not a number
        size_t place = place_after(slots, list.count, cost, [](const Candidate& e) { return e.cost; });
        if (place >= list.capacity)
            return;
        if (list.count < list.capacity)
            ++list.count;
        else
            bound = slots[list.count - 1].cost; // the entry that falls off
        std::move_backward(slots + place, slots + list.count - 1, slots + list.count);
        slots[place] = Candidate{unit, nullptr, cost};
    };

    auto every_unit = [&]() {
        in_order([&](unsigned position) {
            const UnitAcoustic* unit = unit_at(position);
            offer(unit, evaluate(target, indexed ? db.keys[position] : db.unit_key(db.sorted[position]), unit, bound));
        });
    };
    if (!indexed || !target.bounded || length <= list.capacity)
        return every_unit();
    try {
        scratch.bounds.resize(length);
        scratch.places.resize(length);
        scratch.leastPlaces.resize(list.capacity);
        scratch.leastBounds.resize(list.capacity);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    uint16_t* bounds = scratch.bounds.data();
    uint32_t* places = scratch.places.data();
    // Found with the bounds: a list's worth of units of least bound.
    LeastBounds least{scratch.leastPlaces.data(), scratch.leastBounds.data(), list.capacity, 0};
    const double step = run_bounds(target, begin, length, bounds, least);
    if (!(step > 0.0))
        return every_unit();

    // A bound in steps, as a cost no more than the unit's own (with room
    // for a product's rounding).
    const double stepLow = step * kStepDown;

    for (size_t e = 0; e < least.count; ++e)
        prefetch_bytes(db.sorted.data() + begin + least.places[e], sizeof(uint32_t));
    // The last listed cost is no more than the largest cost of those.
    std::vector<std::pair<uint32_t, double>>& known = scratch.known;
    known.clear();
    double limit = -kInfinity;
    for (size_t e = 0; e < least.count; ++e) {
        const unsigned position = begin + least.places[e];
        const double cost = evaluate(target, db.keys[position], unit_at(position), DBL_MAX);
        known.emplace_back(least.places[e], cost);
        limit = !(cost < DBL_MAX) ? kInfinity : cost > limit ? cost : limit;
    }
    std::sort(known.begin(), known.end());
    // The bounds no unit above the limit can have: a bound above this many
    // steps is more than the limit (with room for the cost's rounding).
    const double limitSteps = limit * (1.0 + kStepUp) / step;
    const uint16_t within = limitSteps < 65535.0 ? static_cast<uint16_t>(limitSteps) : 0xFFFF;
    // The units that pass are evaluated in order; their places in the
    // index (not read before) are fetched first, all at once.
    auto visit = [&](unsigned from, unsigned to) {
        const size_t found = bounds_up_to(bounds + (from - begin), to - from, within, places);
        for (size_t f = 0; f < found; ++f)
            prefetch_bytes(db.sorted.data() + from + places[f], sizeof(uint32_t));
        for (size_t f = 0; f < found; ++f) {
            const uint32_t i = static_cast<uint32_t>(from - begin + places[f]);
            if (list.count == list.capacity && bounds[i] * stepLow >= slots[list.count - 1].cost)
                continue;
            const unsigned position = begin + i;
            const auto ahead = std::lower_bound(known.begin(), known.end(), std::make_pair(i, -kInfinity));
            const UnitAcoustic* unit = unit_at(position);
            offer(unit, ahead != known.end() && ahead->first == i ? ahead->second : evaluate(target, db.keys[position], unit, bound));
        }
    };
    visit(lo, hi);
    visit(begin, lo);
    visit(hi, end);
}

double SelectorEngine::run_bounds(const TargetContext& target, unsigned begin, size_t n, uint16_t* bounds,
                                  LeastBounds& least) const
{
    BoundTerms terms;
    const double step = bound_terms(target, terms);
    if (!(step > 0.0))
        return 0.0;
    const SortedUnitKeys& keys = m_lpDatabase->keys;
    // A run of one diphone (as every run of a compiled voice is) reads no
    // codes: they are its first unit's.
    const size_t last = begin + n - 1;
    terms.uniform = n > 0 && keys.byDiphone && keys.code[0][begin] == keys.code[0][last] && keys.code[1][begin] == keys.code[1][last];
    if (terms.uniform) {
        terms.uniformCodes[0] = keys.code[0][begin];
        terms.uniformCodes[1] = keys.code[1][begin];
        terms.uniformTonal = keys.tonal[begin];
    }
    const BoundColumns columns{{keys.code[0].data() + begin, keys.code[1].data() + begin},
                               {keys.tone[0].data() + begin, keys.tone[1].data() + begin},
                               {keys.syllable[0].data() + begin, keys.syllable[1].data() + begin},
                               {keys.wnature[0].data() + begin, keys.wnature[1].data() + begin},
                               {keys.nucleusTone[0].data() + begin, keys.nucleusTone[1].data() + begin},
                               keys.before[0].data() + begin,
                               keys.after[0].data() + begin,
                               keys.reach.data() + begin,
                               keys.tonal.data() + begin,
                               {keys.f0[0].data() + begin, keys.f0[1].data() + begin},
                               keys.lenleft.data() + begin,
                               keys.lenright.data() + begin};
    bound_row(terms, columns, n, bounds, least);
    return step;
}

// Backward over the target boundaries: each candidate of target i - 1
// learns its cheapest continuation through target i (the first listed
// among equals).
void SelectorEngine::link(CandidateList* lists, JoinEnds* ends, size_t n) const
{
    // A list's join ends are found just before its first joins, while the
    // records they read are still in cache for those joins.
    auto find_ends = [this, ends](const CandidateList& list) {
        for (size_t s = 0; s < list.count; ++s)
            ends[list.offset + s] = join_ends(list.slots[s].unit);
    };
    JoinRight columns;
    std::vector<double> totals;
    try {
        size_t longest = 0;
        for (size_t i = 0; i < n; ++i)
            longest = std::max(longest, lists[i].count);
        columns.values.reserve(longest * JoinRight::kColumns);
        totals.resize(longest);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    // The records the join ends of the next list to the left read are
    // fetched while a list's joins are computed: each candidate's record
    // and the walks around it lie anywhere in the database, and the ends
    // waited on memory one candidate after another.
    const UnitRange<UnitAcoustic> units = m_lpDatabase->unit_range();
    auto prefetch_records = [&units](const CandidateList& list) {
        const size_t kAround = 2; // records on either side most walks reach
        for (size_t s = 0; s < list.count; ++s) {
            const UnitAcoustic* unit = list.slots[s].unit;
            const size_t at = static_cast<size_t>(unit - units.begin());
            const size_t first = at > kAround ? at - kAround : 0;
            const size_t last = std::min(at + 1 + kAround, units.size() - 1);
            prefetch_bytes(units.begin() + first, (last - first + 1) * sizeof(UnitAcoustic));
        }
    };
    if (n >= 2)
        prefetch_records(lists[n - 2]);
    find_ends(lists[n - 1]);
    for (size_t i = n - 1; i >= 1; --i) {
        CandidateList& left = lists[i - 1];
        CandidateList& right = lists[i];
        if (i >= 2)
            prefetch_records(lists[i - 2]);
        find_ends(left);
        // With no join below 0 the cheapest continuation is the first
        // of least total among all: every total is computed, many at a
        // time. Otherwise a candidate whose own cost is no less than the
        // best so far is passed over, and a join that reaches it given up.
        const bool lanes = join_right(right, ends + right.offset, columns);
        for (size_t a = 0; a < left.count; ++a) {
            Candidate* p = left.slots + a;
            double best = DBL_MAX;
            Candidate* choice = nullptr;
            JoinLeft from;
            if (lanes && join_left(ends[left.offset + a], from)) {
                join_row(from, columns, m_Coefficients, m_lpDatabase->nb_cep, totals.data());
                for (size_t b = 0; b < right.count; ++b) {
                    if (totals[b] < best) {
                        best = totals[b];
                        choice = right.slots + b;
                    }
                }
            } else {
                for (size_t b = 0; b < right.count; ++b) {
                    Candidate* q = right.slots + b;
                    if (!(q->cost < best))
                        continue;
                    double total = join_total(ends[left.offset + a], ends[right.offset + b], q->cost, best);
                    if (total < best) {
                        best = total;
                        choice = q;
                    }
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

namespace {

// The positions [begin, end) of a diphone's run held inside the index, and
// the slots its list may fill.
struct RunSlots {
    unsigned begin, end;
    size_t capacity;

    RunSlots(const SortedUnitInterval& run, size_t indexSize, size_t nbpresel)
    {
        end = run.end < indexSize ? run.end : static_cast<unsigned>(indexSize);
        begin = run.begin < end ? run.begin : end;
        // A list never holds more than its diphone's run.
        size_t length = end - begin;
        capacity = length < nbpresel ? length : nbpresel;
    }
};

} // namespace

std::vector<double> SelectorEngine::lower_bounds(const TargetFrame& frame, const UnitPhonological& target) const
{
    if (!frame.contains(&target))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "The target lies outside its frame");
    const SelectorDatabase& db = *m_lpDatabase;
    TargetContext context = make_context(frame, &target);
    RunSlots run(diphone_interval(context.t, context.t1), db.sorted.size(), 1);
    if (db.keys.size() != db.sorted.size() || !context.bounded)
        return std::vector<double>();
    std::vector<uint16_t> bounds(run.end - run.begin);
    uint32_t leastPlace;
    uint16_t leastBound;
    LeastBounds least{&leastPlace, &leastBound, 1, 0};
    const double step = run_bounds(context, run.begin, bounds.size(), bounds.data(), least);
    if (!(step > 0.0))
        return std::vector<double>();
    std::vector<double> costs(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i)
        costs[i] = bounds[i] * (step * kStepDown);
    return costs;
}

std::vector<Candidate> SelectorEngine::preselection(const TargetFrame& frame, const UnitPhonological& target) const
{
    if (!frame.contains(&target))
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "The target lies outside its frame");
    TargetContext context = make_context(frame, &target);
    RunSlots run(diphone_interval(context.t, context.t1), m_lpDatabase->sorted.size(),
                 static_cast<size_t>(m_Coefficients.nbpresel));
    std::vector<Candidate> slots(run.capacity);
    CandidateList list{0, run.capacity, 0, slots.data()};
    Scratch scratch;
    preselect(context, run.begin, run.end, list, scratch);
    slots.resize(list.count);
    return slots;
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
    std::vector<RunSlots> runs;
    std::vector<uint32_t> order;
    std::unique_ptr<FrameSyllables> syllables;
    Scratch scratch;
    try {
        lists.resize(count);
        runs.reserve(count);
        order.resize(count);
        syllables.reset(new FrameSyllables(frame));
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    // Every target's run and slots, in the sentence's order (a missing
    // diphone is reported at the first).
    size_t slots = 0;
    bool longRuns = false;
    for (size_t j = 0; j < count; ++j) {
        runs.push_back(RunSlots(diphone_interval(targets + j, targets + j + 1), db.sorted.size(), nbpresel));
        lists[j] = CandidateList{slots, runs[j].capacity, 0, nullptr};
        slots += runs[j].capacity;
        longRuns = longRuns || runs[j].end - runs[j].begin > runs[j].capacity;
    }
    try {
        table.resize(slots);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::length_error&) {
        out_of_memory();
    }
    for (CandidateList& list : lists)
        list.slots = table.data() + list.offset;
    // The targets of one diphone are preselected one after another where
    // runs are long: a long run is then read from memory once a sentence,
    // from the cache for the others. The lists do not depend on their
    // order.
    for (size_t j = 0; j < count; ++j)
        order[j] = static_cast<uint32_t>(j);
    auto by_run = [&runs](uint32_t a, uint32_t b) {
        if (runs[a].begin != runs[b].begin)
            return runs[a].begin < runs[b].begin;
        return runs[a].end != runs[b].end ? runs[a].end < runs[b].end : a < b;
    };
    if (longRuns)
        std::sort(order.begin(), order.end(), by_run);
    // The index of the next run is fetched while a target is preselected:
    // a run lies anywhere in the index. Only its first places: a long
    // run's keys are then read in order, which the processor fetches ahead
    // by itself, and its places in the index only where a unit is
    // evaluated (fetched then); a burst of fetches for a whole long run
    // would hold the processor up.
    auto prefetch_run = [&db](const RunSlots& run) {
        if (db.keys.size() != db.sorted.size())
            return; // not indexed
        const size_t n = std::min<size_t>(run.end - run.begin, kPrefetchedPlaces);
        prefetch_bytes(db.sorted.data() + run.begin, n * sizeof(uint32_t));
        db.keys.prefetch(run.begin, n);
    };
    prefetch_run(runs[order[0]]);
    for (size_t k = 0; k < count; ++k) {
        const size_t j = order[k];
        if (k + 1 < count && runs[order[k + 1]].begin != runs[j].begin)
            prefetch_run(runs[order[k + 1]]);
        TargetContext context = make_context(frame, targets + j, syllables.get());
        preselect(context, runs[j].begin, runs[j].end, lists[j], scratch);
    }
    std::vector<JoinEnds> ends;
    try {
        ends.resize(table.size());
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    link(lists.data(), ends.data(), count);
    write_path(targets, lists[0], count, trace);
}
