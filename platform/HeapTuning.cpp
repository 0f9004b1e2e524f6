#include "platform/HeapTuning.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

void preferHugePagesForHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr size_t kStep = size_t(256) << 20;  // heap growth (address space, not memory)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Grow in one large step, and keep what was grown rather than giving it back at a free.
    mallopt(M_TOP_PAD, int(kStep));
    mallopt(M_TRIM_THRESHOLD, int(kStep * 2));
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    // Blocks below the size malloc maps on its own, until the heap has grown.
    void *blocks[8] = {};
    for (void *&block : blocks) {
        block = std::malloc(100 * 1024);
        if (reinterpret_cast<uintptr_t>(sbrk(0)) != before)
            break;
    }
    const auto start = (before + kHuge - 1) & ~(kHuge - 1);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    for (void *block : blocks)
        std::free(block);
#endif
}

}  // namespace platform
