#pragma once

#include "platform/PagePrefault.h"

#include <cstddef>
#include <optional>

namespace platform {

// Keeps the memory that a piece of work frees in the heap for its next steps while it lives:
// the allocator neither gives freed memory back to the system nor takes large blocks (up to
// 64 MB) from it directly, so that a large block freed (a file's bytes) is there, its pages
// already made, for what comes next. When the last hold ends, that stays so until the event
// loop is idle, so that steps run one after the other in one event share it; then the
// allocator gives back what is free. In a program without a QCoreApplication this happens as
// soon as the last hold ends.
class HeapHold {
public:
    HeapHold();
    ~HeapHold();
    HeapHold(const HeapHold &) = delete;
    HeapHold &operator=(const HeapHold &) = delete;
};

// Gets fresh memory ready for one large piece of work, such as reading a big file into a tree
// of values. The first touch of a page costs far more than the work done in it on many
// machines (virtual machines above all), so a reservation grows the heap by about `bytes` at
// once, asks for transparent huge pages there, and has helper threads fault the pages in, in
// order (PagePrefault), while the work runs on the calling thread and carves its allocations
// out of the same range.
//
// A reservation holds the heap (HeapHold) while it lives.
//
// Reservations below a few megabytes do nothing. Nothing is ever written into the reserved
// memory: the helpers only ask the kernel for the pages.
class HeapReservation {
public:
    explicit HeapReservation(size_t bytes);
    ~HeapReservation();
    HeapReservation(const HeapReservation &) = delete;
    HeapReservation &operator=(const HeapReservation &) = delete;

    // Whether pages are being faulted in (false where the reservation did nothing).
    bool active() const { return prefault_ && prefault_->active(); }

private:
    std::optional<HeapHold> hold_;
    std::optional<PagePrefault> prefault_;
};

}  // namespace platform
