#include <gtest/gtest.h>

#include "platform/HeapReservation.h"

#include <QCoreApplication>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using platform::HeapReservation;

namespace {

// Blocks of every size the readers use, filled with a pattern of their own.
struct Blocks {
    std::vector<std::unique_ptr<uint32_t[]>> blocks;
    std::vector<size_t> counts;

    void fill(size_t total)
    {
        size_t made = 0;
        for (size_t i = blocks.size(); made < total; ++i) {
            const size_t count = 4 + (i * 7919) % 3000;
            auto block = std::make_unique<uint32_t[]>(count);
            for (size_t k = 0; k < count; ++k)
                block[k] = uint32_t(i * 2654435761u + k);
            made += count * sizeof(uint32_t);
            blocks.push_back(std::move(block));
            counts.push_back(count);
        }
    }
    size_t damaged() const
    {
        size_t bad = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            for (size_t k = 0; k < counts[i]; ++k) {
                if (blocks[i][k] != uint32_t(i * 2654435761u + k)) {
                    ++bad;
                    break;
                }
            }
        }
        return bad;
    }
};

}  // namespace

TEST(HeapReservation, WorkDoneWhilePagesAreMadeReadyKeepsWhatItWrote)
{
    Blocks blocks;
    {
        const HeapReservation reservation(96u << 20);
        // Written at once, while the helper thread is still at work in the same range.
        blocks.fill(80u << 20);
    }
    EXPECT_EQ(blocks.damaged(), 0u);
}

TEST(HeapReservation, NestedReservationsAndSmallOnes)
{
    const HeapReservation small(4096);
    EXPECT_FALSE(small.active());
    Blocks blocks;
    {
        const HeapReservation outer(32u << 20);
        {
            const HeapReservation inner(32u << 20);
            blocks.fill(16u << 20);
        }
        blocks.fill(16u << 20);
    }
    EXPECT_EQ(blocks.damaged(), 0u);
}

TEST(HeapReservation, FreedMemoryGoesBackOnceTheEventLoopIsIdle)
{
    {
        const HeapReservation reservation(64u << 20);
        Blocks blocks;
        blocks.fill(48u << 20);
    }
    // Held while work may follow...
    const size_t held = mallinfo2().arena;
    EXPECT_GE(held, size_t(48u << 20));
    // ...and given back when the event loop has run.
    QCoreApplication::processEvents();
    EXPECT_LT(mallinfo2().arena, held - (32u << 20));
}

TEST(HeapReservation, AHoldKeepsALargeBlockFreedForTheNextOne)
{
    {
        const platform::HeapHold hold;
        const size_t mapped = mallinfo2().hblkhd;
        auto *first = static_cast<char *>(std::malloc(48u << 20));
        ASSERT_NE(first, nullptr);
        std::fill(first, first + (48u << 20), 'a');
        EXPECT_EQ(mallinfo2().hblkhd, mapped);  // from the heap, not a mapping of its own
        std::free(first);
        const size_t held = mallinfo2().arena;
        EXPECT_GE(held, size_t(48u << 20));
        // The next large block is made of the memory the first one left.
        void *second = std::malloc(40u << 20);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(mallinfo2().arena, held);
        std::free(second);
    }
    QCoreApplication::processEvents();
}
