// The counting malloc of the bench program (see AllocationCounter.h). A program's own malloc
// takes the place of the C library's for every library it loads; these hand each call on to
// the C library's allocator under its other names, so blocks may go to either free.
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
}

namespace {
std::atomic<uint64_t> gAllocations{0};

inline void counted()
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {

void *malloc(size_t size)
{
    counted();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    counted();
    return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size)
{
    if (!block)
        counted();
    return __libc_realloc(block, size);
}

void free(void *block)
{
    __libc_free(block);
}

}  // extern "C"

namespace bench {

uint64_t allocationsSoFar()
{
    return gAllocations.load(std::memory_order_relaxed);
}

}  // namespace bench
