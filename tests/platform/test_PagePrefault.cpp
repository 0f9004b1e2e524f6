#include <gtest/gtest.h>

#include "platform/PagePrefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using platform::PagePrefault;

namespace {

// Whether every page of [start, start + bytes) is in memory.
bool resident(const char *start, size_t bytes)
{
    const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(pageSize - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(start) + bytes;
    std::vector<unsigned char> pages((to - from + pageSize - 1) / pageSize);
    if (mincore(reinterpret_cast<void *>(from), to - from, pages.data()) != 0)
        return false;
    for (unsigned char p : pages)
        if (!(p & 1))
            return false;
    return true;
}

}  // namespace

TEST(PagePrefault, WritesStayAndARangeOffTheHugePageBoundsIsCoveredToItsEnd)
{
    // A fresh mapping, entered and left off the 2 MB boundaries.
    const size_t mapped = 24u << 20;
    void *map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *start = static_cast<char *>(map) + 3 * 4096 + 17;
    const size_t bytes = (17u << 20) + 5000;
    bool allResident = false;
    {
        const PagePrefault prefault(start, bytes);
        if (!prefault.active())
            GTEST_SKIP() << "this kernel cannot fault pages in without writing them";
        // Written here and there at once, while the helpers are at work in the same range;
        // the pages between are made ready by the helpers alone.
        for (size_t i = 0; i < bytes; i += 65557)
            start[i] = char(i % 251);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(allResident = resident(start, bytes)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(allResident);
    size_t wrong = 0;
    for (size_t i = 0; i < bytes; i += 65557)
        wrong += start[i] != char(i % 251);
    EXPECT_EQ(wrong, 0u);
    munmap(map, mapped);

    const char small[64] = {};
    EXPECT_FALSE(PagePrefault(const_cast<char *>(small), sizeof small).active());
}

TEST(PagePrefault, AWindowKeepsTheHelpersNearTheWriter)
{
    const size_t bytes = 64u << 20;
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *start = static_cast<char *>(map);
    madvise(start, bytes, MADV_NOHUGEPAGE);  // page by page, so that residence shows the helpers' reach
    {
        PagePrefault prefault(start, bytes, 4u << 20);
        if (!prefault.active())
            GTEST_SKIP() << "this kernel cannot fault pages in without writing them";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Nothing far beyond the window (a step of 2 MB may start just inside it).
        EXPECT_FALSE(resident(start + (8u << 20), 4096));
        EXPECT_FALSE(resident(start + bytes - 4096, 4096));
        prefault.reach(start + bytes);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool all = false;
        while (!(all = resident(start, bytes)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(all);
    }
    munmap(map, bytes);
}
