#pragma once

// A pointer to one block of memory shared by its copies: the block starts with its reference
// count (a member `std::atomic<int> ref`), and the last holder to let it go calls the block's
// own `static void destroy(Block *)`, which ends what it holds and frees it. Copies cost one
// increment; a holder that means to write makes the block its own first (see isShared).

#include <atomic>
#include <utility>

namespace platform {

template <typename Block>
class SharedBlockPtr {
public:
    SharedBlockPtr() = default;
    // Takes over a fresh block, its count already 1.
    explicit SharedBlockPtr(Block *fresh) noexcept : b_(fresh) {}
    SharedBlockPtr(const SharedBlockPtr &other) noexcept : b_(other.b_) { retain(b_); }
    SharedBlockPtr(SharedBlockPtr &&other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    SharedBlockPtr &operator=(const SharedBlockPtr &other) noexcept
    {
        retain(other.b_);  // first, in case both hold the same block
        release(std::exchange(b_, other.b_));
        return *this;
    }
    SharedBlockPtr &operator=(SharedBlockPtr &&other) noexcept
    {
        if (this != &other)
            release(std::exchange(b_, std::exchange(other.b_, nullptr)));
        return *this;
    }
    ~SharedBlockPtr() { release(b_); }

    Block *get() const { return b_; }
    Block *operator->() const { return b_; }
    explicit operator bool() const { return b_ != nullptr; }
    // Whether another holder shares the block (then it must not be written through this one).
    bool isShared() const { return b_ && b_->ref.load(std::memory_order_acquire) != 1; }
    // Lets the block go and holds fresh (a fresh block, its count 1, or none) in its place.
    void reset(Block *fresh = nullptr) noexcept { release(std::exchange(b_, fresh)); }

private:
    static void retain(Block *b)
    {
        if (b)
            b->ref.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Block *b)
    {
        if (b && b->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Block::destroy(b);
    }

    Block *b_ = nullptr;
};

}  // namespace platform
