#ifndef ZEL_TRACE_H
#define ZEL_TRACE_H

// The trace hook of the lock and thread classes and of start-up: it does
// nothing, so their diagnostics cost nothing and print nothing.
void ZelOnTraceDummy(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
