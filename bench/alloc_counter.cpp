/*
 * Replaces the process's malloc, calloc, realloc and free with shells that count allocations and
 * then forward to the C library's own entry points. Every fresh block adds one to a single relaxed
 * counter, which AllocationCount reads.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

// The one counter of the process; relaxed, since only totals are read.
std::atomic<unsigned long long> g_allocations{0};

}  // namespace

// Default visibility keeps the replacement functions exported, so loaded libraries bind to them
// too.
#define ZEL_BENCH_EXPORT __attribute__((visibility("default")))

extern "C" ZEL_BENCH_EXPORT void* malloc(size_t size) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" ZEL_BENCH_EXPORT void* calloc(size_t count, size_t size) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" ZEL_BENCH_EXPORT void* realloc(void* block, size_t size) noexcept
{
    // Only a null block counts, because realloc then acts as malloc. Resizing an existing block is
    // not a new allocation.
    if (!block)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

extern "C" ZEL_BENCH_EXPORT void free(void* block) noexcept
{
    // Frees are not counted; the counter only grows.
    __libc_free(block);
}

namespace zelbench {

unsigned long long AllocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

}  // namespace zelbench
