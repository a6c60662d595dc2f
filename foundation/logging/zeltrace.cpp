/*
 * Defines the hook with an empty body that ignores its format and arguments.
 */
#include "logging/zeltrace.h"

void ZelOnTraceDummy(const char*, ...) {}
