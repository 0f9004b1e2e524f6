#pragma once

// How much room the property-list writers give their growing output.

#include <QtGlobal>

#include <algorithm>

namespace platform {

// The room for an output of `current` bytes that must now hold `needed`. It doubles while
// it is small; past 1 MB it gets far more than it needs at once (eight times, at least
// 64 MB, and no more than a gigabyte beyond what it needs, so that a very large output does
// not ask for more address space than a machine would give): room never written to costs no
// memory, while moving what was written, as growing a large block often does, costs a great
// deal.
inline qsizetype plistOutputRoom(qsizetype current, qsizetype needed)
{
    qsizetype room = std::max(needed + 4096, current * 2);
    if (room > (qsizetype(1) << 20))
        room = std::max(std::min(room * 8, room + (qsizetype(1) << 30)), qsizetype(64) << 20);
    return room;
}

}  // namespace platform
