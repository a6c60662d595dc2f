#ifndef UNITSYNTH_SELECTOR_COEFFICIENTS_H
#define UNITSYNTH_SELECTOR_COEFFICIENTS_H

#include "database/data_in_handler.h"

// The global weights of the unit selector, read from a voice's
// coefficient file: fifteen lines "key = value" in this order.
class SelectorCoefficients {
public:
    int nbpresel;              // candidates kept per target
    int phonetic_context_size; // phonemes compared on each side
    double phonet_presel;
    double f0_presel;
    double duration_presel;
    double tone_presel;
    double delta_tone_presel;
    double syl_pos_presel;
    double syl_type_presel;
    double word_type_presel;
    double spectrum_concat; // join terms: 0 switches a term off
    double ener_concat;
    double f0_concat;
    double delta_f0_concat;
    double duration_concat;

    // Reads the fifteen lines; a missing or malformed one is a fatal data
    // error. The reader stays the caller's.
    explicit SelectorCoefficients(DataInHandler& in);
};

#endif
