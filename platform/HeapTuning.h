#pragma once

// A process that builds large item trees makes hundreds of thousands of small allocations;
// on a system with transparent huge pages left to madvise, each 4 KiB page of that heap
// costs its own page fault. preferHugePagesForHeap() lets the heap grow in large steps backed
// by huge pages (as glibc's malloc tunable glibc.malloc.hugetlb=1 would). Call it once, early
// in main(); it changes nothing but how memory is obtained, and does nothing where the system
// does not offer huge pages.

namespace platform {

void preferHugePagesForHeap();

}  // namespace platform
