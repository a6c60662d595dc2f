#ifndef ZEL_RESULT_H
#define ZEL_RESULT_H

// Results of the foundation's functions that answer a position, a count,
// a descriptor or a value, or nothing of the kind. The values are the C
// library's -1, which the callers test as such.
enum ZelResult : int {
    ZEL_NOT_FOUND = -1,  // a search or lookup found nothing
    ZEL_FAILED = -1,     // the call failed (errno says why where it is set)
    ZEL_UNKNOWN = -1,    // a value this system does not have
};

#endif
