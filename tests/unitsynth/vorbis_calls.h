#ifndef UNITSYNTH_TEST_VORBIS_CALLS_H
#define UNITSYNTH_TEST_VORBIS_CALLS_H

// Watches the calls a program makes into libvorbisfile: the program's own
// ov_open_callbacks, ov_clear, ov_pcm_seek and ov_read stand in front of
// the library's, count what they are asked, and hand the calls on. Every
// decoder opened must be cleared exactly once; a test can make the next
// seek or read of a decoder report an error.

#include <cstddef>

namespace zeltest {

struct VorbisCallCounts {
    int opens = 0;        // ov_open_callbacks that opened a stream
    int failedOpens = 0;  // ... that did not (the library cleared those itself)
    int clears = 0;       // ov_clear of an open decoder
    int strayClears = 0;  // ov_clear of one that was not open
    int seeks = 0;
    int reads = 0;
    size_t open = 0;      // decoders open now, whenever they were opened
};

// What was called since the last reset.
VorbisCallCounts VorbisCalls();
// Counts calls from zero again and forgets errors waiting to be reported;
// the decoders open stay known.
void ResetVorbisCalls();
// The next ov_pcm_seek, or the next ov_read, returns error instead of
// calling the library.
void FailNextVorbisSeek(int error);
void FailNextVorbisRead(long error);

} // namespace zeltest

#endif
