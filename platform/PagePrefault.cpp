#include "platform/PagePrefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// The helpers take the range in steps of one huge page.
constexpr uintptr_t kStep = 2 * 1024 * 1024;
// Beyond about four threads faulting pages in at once, they only get in each other's way.
constexpr size_t kMostHelpers = 4;

}  // namespace

PagePrefault::PagePrefault(void *start, size_t bytes, size_t window)
{
#ifdef MADV_POPULATE_WRITE
    if (!start || bytes < kMinimumBytes)
        return;
    const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(pageSize - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(start) + bytes;
    if (window) {
        window_ = window;
        reach_.store(from + window, std::memory_order_relaxed);
    }
    // Steps follow the huge pages, the first and last cut to the range.
    next_.store(from & ~(kStep - 1), std::memory_order_relaxed);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::clamp<size_t>(cores / 2, 1, kMostHelpers);
    for (size_t i = 0; i < helpers; ++i) {
        threads_.emplace_back([this, from, to] {
            started_.wait(false, std::memory_order_acquire);
            while (!stop_.load(std::memory_order_relaxed)) {
                const uintptr_t step = next_.fetch_add(kStep, std::memory_order_relaxed);
                if (step >= to)
                    return;
                for (uintptr_t r = reach_.load(std::memory_order_acquire); r <= step;
                     r = reach_.load(std::memory_order_acquire)) {
                    if (stop_.load(std::memory_order_relaxed))
                        return;
                    reach_.wait(r, std::memory_order_acquire);
                }
                const uintptr_t begin = std::max(from, step);
                const uintptr_t end = std::min(to, step + kStep);
                if (madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0 &&
                    errno != EAGAIN && errno != EINTR)
                    return;  // an older kernel, or the range went back to the system
            }
        });
    }
    // The helpers begin once all are there: making a thread changes the process's memory map,
    // which waits for any helper already in the middle of a page.
    started_.store(true, std::memory_order_release);
    started_.notify_all();
#else
    (void)start;
    (void)bytes;
    (void)window;
#endif
}

PagePrefault::~PagePrefault()
{
    stop_.store(true, std::memory_order_relaxed);
    started_.store(true, std::memory_order_release);
    started_.notify_all();
    reach_.store(UINTPTR_MAX, std::memory_order_release);
    reach_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

}  // namespace platform
