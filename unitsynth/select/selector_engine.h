#ifndef UNITSYNTH_SELECTOR_ENGINE_H
#define UNITSYNTH_SELECTOR_ENGINE_H

#include <cstddef>

#include "database/data_in_handler.h"
#include "database/selector_coefficients.h"
#include "database/selector_database.h"
#include "database/unit_range.h"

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

    const SelectorCoefficients& coefficients() const { return m_Coefficients; }
    const SelectorDatabase* database() const { return m_lpDatabase; }

private:
    struct FrameSyllables;
    struct TargetContext;
    struct CandidateList;

    // The target's context; its syllable nuclei taken from syllables when
    // given, else found by walking the frame.
    TargetContext make_context(const TargetFrame& frame, const UnitPhonological* target,
                               const FrameSyllables* syllables = nullptr) const;
    double context_distance(const TargetFrame& frame, const UnitPhonological* target, const UnitAcoustic* unit) const;
    template <bool Forward>
    double side_distance(const TargetFrame& frame, const UnitPhonological* t, const UnitAcoustic* u) const;
    double evaluate(const TargetContext& target, const UnitAcoustic* unit, double bound) const;
    double join(const UnitAcoustic* p, const UnitAcoustic* q) const;
    const SortedUnitInterval& diphone_interval(const UnitPhonological* target, const UnitPhonological* after) const;
    void preselect(const TargetContext& target, unsigned begin, unsigned end, CandidateList& list) const;
    void link(CandidateList* lists, size_t n) const;
    void write_path(UnitPhonological* targets, const CandidateList& first, size_t n, bool trace) const;

    SelectorCoefficients m_Coefficients;
    const SelectorDatabase* m_lpDatabase;
};

#endif
