#ifndef ZEL_FUZZ_AUDIO_READS_H
#define ZEL_FUZZ_AUDIO_READS_H

// Reads of an audio source of the plug-in at the positions a fuzz target
// chooses, each with a few counts up to the largest read a unit takes.
// A read that reports more samples than asked for, or writes past them,
// stops the run.

#include <cstddef>
#include <vector>

#include "sources/audio_in_handler.h"

namespace zelfuzz {

const unsigned kMaxAudioRead = 4096;

template <size_t N>
void ReadAt(AudioInHandler& audio, const unsigned (&starts)[N])
{
    // One sample more than the largest count: a sentinel behind each read.
    std::vector<short> buffer(kMaxAudioRead + 1);
    for (unsigned start : starts) {
        for (unsigned count : {1u, 3u, kMaxAudioRead}) {
            buffer[count] = 0x5A5A;
            unsigned got = audio.get_samples_linear16(buffer.data(), start, count);
            if (got > count || buffer[count] != 0x5A5A)
                __builtin_trap();
        }
    }
}

} // namespace zelfuzz

#endif
