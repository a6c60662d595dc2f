#ifndef UNITSYNTH_SELECTOR_ENGINE_H
#define UNITSYNTH_SELECTOR_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "database/data_in_handler.h"
#include "database/selector_coefficients.h"
#include "database/selector_database.h"
#include "database/unit_range.h"
#include "select/bound_lanes.h"
#include "select/join_lanes.h"

// One preselection slot: a unit for one target, the chosen candidate of the
// following target, and the cost (the target cost after preselection; with
// the cheapest continuation to the end of the sentence added by the
// dynamic programme).
struct Candidate {
    const UnitAcoustic* unit; // null marks the end of a list
    Candidate* next;          // null in the last target's candidates
    double cost;
};

#if defined(__i386__)
static_assert(sizeof(Candidate) == 16, "a candidate is 16 bytes on i386");
#endif

// A caller's target array: the record before the first target, the
// targets, and the record after the last target. No walk leaves it.
typedef UnitRange<UnitPhonological> TargetFrame;

// Chooses one unit of a voice database per target of a sentence: per
// target, preselection keeps the nbpresel units of lowest target cost;
// a backward dynamic programme over the join costs then links one
// candidate per target into the cheapest path. Read-only once built:
// several threads may select at once on one shared database.
//
// The costs are computed in one fixed order of floating-point operations,
// whatever shortcut finds them: selection never depends on which path a
// cost took. A preselection reads the database's unit keys (its index)
// rather than the records; on a long run it skips the units whose lower
// bound shows they cannot be listed, and the programme computes the joins
// of a unit to a whole list at once, without a branch per pair. Those
// shortcuts hold only when no weight is negative: with a negative weight
// every unit is computed whole, as without the index, and the joins one
// by one, in the list's order.
class SelectorEngine {
public:
    // Reads the coefficients (their fatal errors pass through). The
    // database is not owned and must outlive the engine; an nbpresel
    // below 1 is a fatal data error.
    SelectorEngine(const SelectorDatabase* database, DataInHandler& coefficients);

    // Selects for the n targets starting at first_target and writes each
    // chosen unit's start and half lengths into its target. The caller
    // frames the targets: the record before the first has lenleft 0, the
    // record after the last carries the sentence's last phoneme with
    // lenright 0; both are read, nothing beyond them. n below 1 does
    // nothing. trace prints the chosen record numbers to standard output.
    // reserved is not read. Failures are fatal data errors.
    void unit_selection(UnitPhonological& first_target, int n, bool trace, const char* reserved) const;

    // The candidates preselection keeps for a target of frame (the record
    // after the target must lie in the frame): the units of its diphone's
    // run of lowest target cost in ascending cost, at most nbpresel, the
    // earlier evaluated first among equal costs (units of the target's
    // tone first, then the others, each in the order of the sorted index);
    // their next is null. What unit_selection starts its programme from.
    std::vector<Candidate> preselection(const TargetFrame& frame, const UnitPhonological& target) const;

    // Phonetic context distance of a unit to a target. The two-argument
    // form takes the target as a sentence of one target: the records just
    // before and just after it are its whole frame.
    double distanceSelectPhonetic(const UnitPhonological& target, const UnitAcoustic& unit) const;
    double distanceSelectPhonetic(const TargetFrame& frame, const UnitPhonological& target, const UnitAcoustic& unit) const;

    // The full target cost of a database unit for a target of frame (the
    // record after the target must lie in the frame), and the join cost
    // from one database unit to another; fatal for records outside the
    // frame or the database.
    double target_cost(const TargetFrame& frame, const UnitPhonological& target, const UnitAcoustic& unit) const;
    double join_cost(const UnitAcoustic& left, const UnitAcoustic& right) const;
    // The join costs from left to each unit of right, as the path search
    // finds those of a list: the same values as join_cost's, bit for bit.
    std::vector<double> join_costs(const UnitAcoustic& left, const std::vector<const UnitAcoustic*>& right) const;

    // The lower bounds of the target costs of the units of a target's run
    // (in the order of the sorted index) that a preselection compares, as
    // costs: each no more than its unit's target cost. Empty where the
    // preselection evaluates every unit of the run (no index, a negative
    // weight, a weight too large, none above 0).
    std::vector<double> lower_bounds(const TargetFrame& frame, const UnitPhonological& target) const;

    const SelectorCoefficients& coefficients() const { return m_Coefficients; }
    const SelectorDatabase* database() const { return m_lpDatabase; }

private:
    // The nuclei the syllable walks find from every record of a frame,
    // found once per sentence: a walk from each target would go to the
    // sentence's end when it has no nucleus, for every target.
    struct FrameSyllables {
        std::vector<const UnitPhonological*> prev;
        std::vector<const UnitPhonological*> next;

        explicit FrameSyllables(const TargetFrame& frame);
    };

    // The target's side of a context walk as far as a unit key reaches:
    // the records met from the target backward, or from the record after
    // it forward.
    struct ContextSide {
        static const int kLevels = SORTED_UNIT_KEY_CONTEXT + 1;

        int levels;                     // records met, at most kLevels
        unsigned char code[kLevels];
        const PhonemeDescription* phoneme[kLevels]; // null for a code outside the alphabet
        bool pause[kLevels];
        const UnitPhonological* deeper; // the record met after them, or null
    };

    // A ramp of the relative difference between a unit's whole number and
    // the target's (base), whose ends are found without dividing.
    struct RelativeRamp {
        unsigned base;
        float low, high;
        int highFrom, lowUpTo; // whole differences from which it is 1, up to which 0 (-1: none)
        double constant;       // for a base of 0, every value's ramp

        void set(unsigned targetValue, float lowBound, float highBound);
        // The ramp's value when it lies at an end, else -1.
        double at_end(unsigned value) const;
        double exact(unsigned value) const;
    };

    struct TargetContext {
        TargetFrame frame;
        const UnitPhonological* t;  // the target
        const UnitPhonological* t1; // the record after it
        const PhonemeDescription* A;
        const PhonemeDescription* B;
        const UnitPhonological* prevSyllable; // of t
        const UnitPhonological* nextSyllable; // of t1
        ContextSide back;
        ContextSide ahead;
        RelativeRamp pitchA, pitchB, durationA, durationB;
        SortedUnitKey::Labels labels[2]; // of t and t1
        bool pause[2];                   // t and t1 are pauses
        int nucleus[2];                  // tones of prevSyllable and nextSyllable, -1 for none
        double syllables[2][2];          // the syllables' term as [previous differs][next differs]
        bool bounded; // no weight of this target's cost is negative
    };

    // A target's slots in the working table; count of them are listed, in
    // ascending cost.
    struct CandidateList {
        size_t offset;
        size_t capacity;
        size_t count;
        Candidate* slots;
    };

    // Working memory of a preselection, kept for the targets of a sentence.
    struct Scratch {
        std::vector<uint16_t> bounds;                  // of the run's units, by place in the run
        std::vector<uint32_t> places;                  // places whose bound passes a limit
        std::vector<uint32_t> leastPlaces;             // places of the least bounds
        std::vector<uint16_t> leastBounds;
        std::vector<std::pair<uint32_t, double>> known;   // costs evaluated ahead, by place
    };

    // What a join reads around a unit besides its own record and the one
    // after it, found once per candidate instead of once per pair of
    // candidates: its phoneme, and the syllables the walks find (null
    // phonemes for codes outside the alphabet, which the join looks up).
    // A next syllable's pitch is that of the record after it, none where
    // that record is a boundary.
    struct JoinEnds {
        const UnitAcoustic* unit;
        const PhonemeDescription* phoneme;
        bool bounded; // no join weight of the unit's phoneme is negative
        // On the left of a join (p): p's next syllable and the record after
        // it, and the previous syllable of the record after p.
        const UnitAcoustic* nextSyllable;
        const UnitAcoustic* nextFollower;
        const PhonemeDescription* nextFollowerPhoneme;
        const UnitAcoustic* followerPrevSyllable;
        const PhonemeDescription* followerPrevSyllablePhoneme;
        // On the right (q): whether q has a record before it, that one's
        // next syllable and the record after it, and q's previous syllable.
        bool hasBefore;
        const UnitAcoustic* beforeSyllable;
        const UnitAcoustic* beforeFollower;
        const UnitAcoustic* prevSyllable;
    };

    // Target costs (selector_costs.cpp). The target's context; its
    // syllable nuclei taken from syllables when given, else found by
    // walking the frame.
    TargetContext make_context(const TargetFrame& frame, const UnitPhonological* target,
                               const FrameSyllables* syllables = nullptr) const;
    double code_distance(int k, unsigned char target, const PhonemeDescription* targetPhoneme, unsigned char unit) const;
    template <bool Forward, class Walk>
    double side_distance(const TargetFrame& frame, const UnitPhonological* t, Walk u, int first) const;
    template <bool Forward>
    double side_distance(const TargetFrame& frame, const ContextSide& t, const SortedUnitKey& key, const UnitAcoustic* unit) const;
    double context_distance(const TargetFrame& frame, const UnitPhonological* target, const UnitAcoustic* unit) const;
    struct TargetTerms;
    TargetTerms label_terms(const TargetContext& target, const SortedUnitKey& key) const;
    double bound_terms(const TargetContext& target, BoundTerms& terms) const;
    double evaluate(const TargetContext& target, const SortedUnitKey& key, const UnitAcoustic* unit, double bound) const;

    // Join costs (selector_joins.cpp).
    JoinEnds join_ends(const UnitAcoustic* unit) const;
    double join_total(const JoinEnds& left, const JoinEnds& right, double then, double cutoff) const;
    // The values the joins of join_lanes.h read, for a unit on the left of
    // its joins, and for the candidates of a list (with their costs as
    // then) on the right; false where those joins are left to join_total:
    // a phoneme the join would look up (and refuse), or a weight below 0
    // on the right, where the path search's order decides.
    bool join_left(const JoinEnds& ends, JoinLeft& left) const;
    bool join_right(const CandidateList& list, const JoinEnds* ends, JoinRight& right) const;

    // Selection (selector_engine.cpp).
    const SortedUnitInterval& diphone_interval(const UnitPhonological* target, const UnitPhonological* after) const;
    // The bounds of the units at positions [begin, begin + n) of the index
    // for target, and the places of the least of them, in steps of the
    // size returned (0: no bounds, none written).
    double run_bounds(const TargetContext& target, unsigned begin, size_t n, uint16_t* bounds, LeastBounds& least) const;
    void preselect(const TargetContext& target, unsigned begin, unsigned end, CandidateList& list, Scratch& scratch) const;
    // Fills ends with the join ends of the table's slots, in its order.
    void link(CandidateList* lists, JoinEnds* ends, size_t n) const;
    void write_path(UnitPhonological* targets, const CandidateList& first, size_t n, bool trace) const;

    SelectorCoefficients m_Coefficients;
    const SelectorDatabase* m_lpDatabase;
    bool m_bTargetWeightsBounded; // no weight of the coefficients' target terms is negative
    bool m_bJoinWeightsBounded;   // nor of their join terms
};

#endif
