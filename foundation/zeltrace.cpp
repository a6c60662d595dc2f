/*
 * Defines the trace hook as a no-op that ignores its arguments.
 */
#include "zeltrace.h"

void ZelOnTraceDummy(const char*, ...) {}
