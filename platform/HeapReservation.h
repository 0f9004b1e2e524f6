#pragma once

#include "platform/PagePrefault.h"

#include <cstddef>
#include <optional>

namespace platform {

// Gets fresh memory ready for one large piece of work, such as reading a big file into a tree
// of values. The first touch of a page costs far more than the work done in it on many
// machines (virtual machines above all), so a reservation grows the heap by about `bytes` at
// once, asks for transparent huge pages there, and has helper threads fault the pages in, in
// order (PagePrefault), while the work runs on the calling thread and carves its allocations
// out of the same range.
//
// While any reservation lives, memory the work frees stays in the heap for the next step (the
// allocator does not trim it). When the last one ends, that stays so until the event loop is
// idle, so that steps run one after the other in one event (a load, its read-back test) reuse
// what the earlier ones freed; then the allocator trims again and gives back what is free. In
// a program without a QCoreApplication this happens as soon as the last reservation ends.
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
    bool counted_ = false;
    std::optional<PagePrefault> prefault_;
};

}  // namespace platform
