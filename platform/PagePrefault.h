#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace platform {

// Has a few helper threads fault in the pages of a range of fresh memory, from its start, while
// the calling thread goes on writing into it. The first touch of a page costs far more than the
// work done in it on many machines (on a virtual machine, memory that has lain unused for a
// while must first be backed by the host), and several threads get through that several times
// faster than the one thread that would otherwise meet each page in turn.
//
// Nothing is ever written into the range: pages already there are left as they are, so the
// caller may write anywhere in it at any time. The range must stay mapped while the object
// lives; the destructor stops the helpers after the page each is on. Ranges below a few
// megabytes, or kernels that cannot fault pages in without writing them, get no helpers.
//
// For a range the caller fills from its start, such as a growing output whose end is not
// known, `window` keeps the helpers at most that many bytes past the position last given to
// reach(), so that no more is made ready than the caller is about to use.
class PagePrefault {
public:
    PagePrefault(void *start, size_t bytes, size_t window = 0);
    ~PagePrefault();
    PagePrefault(const PagePrefault &) = delete;
    PagePrefault &operator=(const PagePrefault &) = delete;

    // The caller has come to position (only for a range with a window).
    void reach(const void *position)
    {
        const uintptr_t wanted = reinterpret_cast<uintptr_t>(position) + window_;
        if (window_ && wanted > reach_.load(std::memory_order_relaxed)) {
            reach_.store(wanted, std::memory_order_release);
            reach_.notify_all();
        }
    }

    // Whether helpers were started.
    bool active() const { return !threads_.empty(); }

    // Ranges smaller than this get no helpers.
    static constexpr size_t kMinimumBytes = 4 * 1024 * 1024;

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    std::atomic<uintptr_t> next_{0};  // the start of the next step to fault in
    std::atomic<uintptr_t> reach_{UINTPTR_MAX};  // the helpers stay below this
    size_t window_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace platform
