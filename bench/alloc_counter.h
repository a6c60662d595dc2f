#ifndef ZEL_BENCH_ALLOC_COUNTER_H
#define ZEL_BENCH_ALLOC_COUNTER_H

// Counts the heap allocations of the whole process: every thread and every
// loaded library, since the executable's malloc, calloc and realloc
// (counting shells over the C library's allocator) take the place of the
// C library's for all of them. The executable must export them
// (ENABLE_EXPORTS).

namespace zelbench {

// Allocations so far (malloc, calloc, realloc of a null block).
unsigned long long AllocationCount();

}  // namespace zelbench

#endif
