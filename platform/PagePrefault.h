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
class PagePrefault {
public:
    PagePrefault(void *start, size_t bytes);
    ~PagePrefault();
    PagePrefault(const PagePrefault &) = delete;
    PagePrefault &operator=(const PagePrefault &) = delete;

    // Whether helpers were started.
    bool active() const { return !threads_.empty(); }

    // Ranges smaller than this get no helpers.
    static constexpr size_t kMinimumBytes = 4 * 1024 * 1024;

private:
    std::atomic<bool> stop_{false};
    std::atomic<uintptr_t> next_{0};  // the start of the next step to fault in
    std::vector<std::thread> threads_;
};

}  // namespace platform
