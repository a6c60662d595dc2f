#ifndef ZEL_VCE_RANK_H
#define ZEL_VCE_RANK_H

#include <cstdint>

// Weights of a voice request (CEnumerator::FindSpeechFont): how much an
// equal field of the wanted ZELTTSINFO counts; 0 ignores the field.
struct tagVceRank {
    uint32_t nNameWeight;
    uint32_t nSpeakerWeight;
    uint32_t nLanguageWeight;
    uint32_t nGenderWeight;
    uint32_t nSynthWeight;
    uint32_t nRateWeight;
};

#endif
