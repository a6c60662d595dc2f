#ifndef UNITSYNTH_UNIT_ACOUSTIC_H
#define UNITSYNTH_UNIT_ACOUSTIC_H

#include <cstdio>

#include "database/unit_phonological.h"

const unsigned UNIT_MAX_CEPSTRUM = 10;
// Bytes of a record in a database file.
const unsigned UNIT_ACOUSTIC_FILE_SIZE = 60;

// One recorded phoneme of a voice database: its phonological part, then
// the acoustic description of the join at its start.
struct UnitAcoustic : UnitPhonological {
    float energy;
    float cepstrum[UNIT_MAX_CEPSTRUM]; // the first nb_cep are meaningful

    // Rescales start and the two halves to another sampling rate (ratio =
    // new rate / old rate). Halves stay above 0 unless both were 0.
    void apply_freq_ratio(double ratio);

    // Reads entry entryNumber of a "NUUT1.0" file; true for a unit, false
    // for a boundary.
    bool init_from_text_file(FILE* file, const SelectorDatabase& database, int entryNumber);

    void encode(unsigned char* bytes) const;
    void decode(const unsigned char* bytes);
};

static_assert(sizeof(UnitAcoustic) == 60, "a database record is 60 bytes");

#endif
