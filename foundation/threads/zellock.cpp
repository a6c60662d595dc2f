/*
 * Writes a message to stderr and aborts the process when the calling thread does not hold the
 * lock.
 */
#include "threads/zellock.h"

#include <cstdio>
#include <cstdlib>

void CZelLock::AssertHeld() const
{
    if (IsHeld())
        return;
    std::fprintf(stderr, "CZelLock: a lock the code needs is not held by its thread\n");
    std::abort();
}
