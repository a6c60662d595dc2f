#ifndef UNITSYNTH_VORBIS_SCRAMBLE_H
#define UNITSYNTH_VORBIS_SCRAMBLE_H

// The byte scrambling of the "vco" and "vcm" voice audio files: every byte
// is XORed with the low byte of its own offset in the file. Applying it
// twice gives the original bytes back.

#include <cstddef>
#include <cstdint>

inline void vorbis_scramble(unsigned char* bytes, size_t length, uint64_t fileOffset)
{
    for (size_t i = 0; i < length; ++i)
        bytes[i] ^= static_cast<unsigned char>((fileOffset + i) & 0xFF);
}

#endif
