#ifndef UNITSYNTH_UNIT_PHONOLOGICAL_H
#define UNITSYNTH_UNIT_PHONOLOGICAL_H

#include <cstdint>
#include <cstdio>

class SelectorDatabase;

// Phoneme code of boundary records: no phoneme.
const unsigned char UNIT_NO_PHONEME = 255;
// Syllable type of a pause.
const unsigned UNIT_SYLTYPE_PAUSE = 5;
// The syllable position (sylpos) of a syllable nucleus.
const unsigned UNIT_SYLPOS_NUCLEUS = 2;
// Bytes of the record's phonological part in a database file.
const unsigned UNIT_PHONOLOGICAL_FILE_SIZE = 16;

// The phonological part of a unit: a selection target of the synthesizer,
// and the first 16 bytes of every database record. A record with both
// half lengths 0 is a boundary between recordings (or sentences).
struct UnitPhonological {
    int32_t start;      // first sample, -1 in a target not yet selected
    uint16_t lenleft;   // samples from the middle of this phoneme to its end
    uint16_t lenright;  // samples of the first half of the next phoneme
    uint8_t sylpos : 2; // syllable position, 0 to 3
    uint8_t wnature : 6;
    uint8_t reserved9;
    uint16_t f0 : 9;    // Hz
    uint16_t tone : 7;
    uint8_t code;       // phoneme code, UNIT_NO_PHONEME on boundaries
    uint8_t syltype : 3;
    uint8_t reserved13 : 5;
    uint16_t reserved14;

    bool is_boundary() const { return lenleft == 0 && lenright == 0; }

    // Reads one target line of a ".unit" file: "name syltype sylpos tone
    // wnature f0 duration_ms". Half the duration goes to this record's
    // lenleft and to previous's lenright (the record before it in its array).
    void init_from_text_file(FILE* file, const SelectorDatabase& database, UnitPhonological& previous);

    // The 16 bytes of a database file, little-endian; reserved bytes are
    // written as zero and ignored when read.
    void encode_phonological(unsigned char* bytes) const;
    void decode_phonological(const unsigned char* bytes);
};

static_assert(sizeof(UnitPhonological) == 16, "a target record is 16 bytes");

#endif
