#ifndef UNITSYNTH_PREFETCH_H
#define UNITSYNTH_PREFETCH_H

#include <cstddef>

// Asks the processor to bring the bytes [first, first + bytes) into its
// cache ahead of their use, without waiting for them: a hint, which never
// faults. For data that a later step reads at places no hardware
// prefetcher can guess (a diphone's run of the index, a candidate's
// records).
inline void prefetch_bytes(const void* first, size_t bytes)
{
    const size_t kCacheLine = 64;
    const char* p = static_cast<const char*>(first);
    for (size_t at = 0; at < bytes; at += kCacheLine)
        __builtin_prefetch(p + at);
    // The last line, where first does not start a line.
    if (bytes != 0)
        __builtin_prefetch(p + bytes - 1);
}

#endif
