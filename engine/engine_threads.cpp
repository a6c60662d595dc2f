// The instance's worker threads.

#include "engine.h"

void CEngine::EndThreads()
{
    // No request starts the worker threads yet, so there are none to end.
}
