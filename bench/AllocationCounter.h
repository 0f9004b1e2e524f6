#pragma once

// How many blocks the process has asked the C library's allocator for since it started: every
// malloc, calloc and realloc of a new block, whoever calls it (operator new, Qt's containers,
// the C library itself). The count is kept by this bench program's own malloc, which hands
// each request on to the C library's; nothing else changes.

#include <cstdint>

namespace bench {

uint64_t allocationsSoFar();

}  // namespace bench
