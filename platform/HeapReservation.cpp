#include "platform/HeapReservation.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr size_t kMinimumBytes = PagePrefault::kMinimumBytes;
constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
// The allocator's own defaults, given back when no hold is left.
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kDefaultMmapMax = 65536;
// While memory is held, blocks up to this size come from the heap too: a large block freed
// (a file's bytes) is then there for the next ones, its pages already made. The writers'
// outputs ask for more room than that at once and stay mappings of their own, given back as
// soon as they are freed: in the heap, their room would keep later blocks from the holes
// they leave.
constexpr int kHeldMmapThreshold = 64 << 20;

std::mutex policyMutex;
int liveHolds = 0;
bool holding = false;

void holdFreedMemory()
{
    if (holding)
        return;
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, kHeldMmapThreshold);
    holding = true;
}

void restoreIfIdle()
{
    const std::lock_guard<std::mutex> lock(policyMutex);
    if (liveHolds > 0 || !holding)
        return;
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    holding = false;
    malloc_trim(0);
}

}  // namespace

HeapHold::HeapHold()
{
    const std::lock_guard<std::mutex> lock(policyMutex);
    ++liveHolds;
    holdFreedMemory();
}

HeapHold::~HeapHold()
{
    {
        const std::lock_guard<std::mutex> lock(policyMutex);
        if (--liveHolds > 0)
            return;
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &restoreIfIdle, Qt::QueuedConnection);
    else
        restoreIfIdle();
}

HeapReservation::HeapReservation(size_t bytes)
{
    // Never more than a quarter of the machine's memory: the pages are made resident.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        bytes = std::min(bytes, size_t(pages) / 4 * size_t(pageSize));
    if (bytes < kMinimumBytes)
        return;
    hold_.emplace();
    // Growing the heap by one block and freeing it leaves the range at the heap's top (or in
    // free memory it already had), where the next allocations are carved from, lowest first.
    // The block is taken from the heap although it is large; only its first page is touched.
    uintptr_t from = 0, to = 0;
    {
        const std::lock_guard<std::mutex> lock(policyMutex);
        mallopt(M_MMAP_MAX, 0);
        void *block = std::malloc(bytes);
        mallopt(M_MMAP_MAX, kDefaultMmapMax);
        if (!block)
            return;
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        std::free(block);
        from = (start + kHugePage - 1) & ~(kHugePage - 1);
        to = (start + bytes) & ~(kHugePage - 1);
    }
    if (from >= to)
        return;
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    prefault_.emplace(reinterpret_cast<void *>(from), to - from);
}

HeapReservation::~HeapReservation()
{
    prefault_.reset();
}

}  // namespace platform
