#ifndef ZEL_TEST_HEAP_BYTES_H
#define ZEL_TEST_HEAP_BYTES_H

// The bytes the process holds from the heap now, so that a test can show
// that blocks were given back without a leak checker: the sanitizer builds
// count through their own allocator, the plain ones ask the C library.
// Compare two counts taken on one thread while no other thread allocates.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEL_TEST_SANITIZER_HEAP 1
#endif
#endif

#ifdef ZEL_TEST_SANITIZER_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace zeltest {

inline size_t HeapBytesInUse()
{
#ifdef ZEL_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace zeltest

#endif
