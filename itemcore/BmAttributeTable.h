#pragma once

// The attributes of an item, in one block with its reference count: what most items have (the
// name, the url, the persistent identifier, the dates, the comments and the tags) in places of
// their own, without their keys, and the rest as keys with their values in the order they were
// first set (a reader sets them in the order of its file, so that order is kept). A block holds
// places only for the fixed attributes its item was given, so an item pays for what it has.
// Copies share the block (the copy of a tree made for undo costs no attributes); the first
// change through a copy gives it its own (copy on write). A table without attributes holds no
// block.
//
// Items have few other attributes, so a key is found by a walk over the keys, comparing first
// where the characters lie (the keys of one program share their text).

#include "platform/SharedBlock.h"
#include "platform/Value.h"

#include <QString>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <utility>

class BmAttributeTable {
public:
    using Entry = std::pair<QString, platform::Value>;
    enum FixedSlot {
        kName,
        kUrl,
        kPersistentIdentifier,
        kAddDate,
        kLastModifiedDate,
        kLastVisitedDate,
        kComments,
        kTags,
        kFixedSlots
    };
    static constexpr uint32_t bitOf(FixedSlot slot) { return uint32_t(1) << slot; }
    static_assert(kFixedSlots <= 8, "the places of a block are counted in a table of 256");

    // No attribute at all.
    bool isEmpty() const { return !b_; }

    // The value in a place of its own, nil when absent; setting nil clears it.
    const platform::Value &fixed(FixedSlot slot) const
    {
        const Block *b = b_.get();
        if (!b || !(b->room & bitOf(slot)))
            return platform::Value::nil();
        return b->fixedValues()[countOf(b->room & (bitOf(slot) - 1))];
    }
    void setFixed(FixedSlot slot, platform::Value &&value);

    // The other attributes: their count, the value of key (null when absent), and setting key
    // to value (a new key goes last, a key set before keeps its place; nil removes the key, the
    // others keeping their order).
    qsizetype othersSize() const { return b_ ? qsizetype(b_->size) : 0; }
    const platform::Value *findOther(const QString &key) const;
    void setOther(const QString &key, platform::Value &&value);
    // Room for the fixed attributes of fixedSlots (bitOf each) and n other attributes, so that
    // a reader that knows what an item will hold makes its block once.
    void reserve(uint32_t fixedSlots, qsizetype others);
    void reserveOthers(qsizetype n) { reserve(0, n); }

    // The other attributes in the order set.
    const Entry *begin() const { return b_ ? b_->entries() : nullptr; }
    const Entry *end() const { return b_ ? b_->entries() + b_->size : nullptr; }

private:
    // The places set in a mask of them, from a table: the build's instruction set may have no
    // instruction that counts bits, and every lookup counts.
    static int countOf(uint32_t mask)
    {
        static constexpr auto kCounts = [] {
            std::array<uint8_t, 256> counts{};
            for (int m = 0; m < 256; ++m)
                counts[size_t(m)] = uint8_t(std::popcount(unsigned(m)));
            return counts;
        }();
        return kCounts[mask & 0xFF];
    }
    struct Block {
        std::atomic<int> ref;
        uint16_t room;  // the fixed slots with a place here (bitOf each), set or nil
        uint16_t unused;
        uint32_t size;
        uint32_t capacity;
        // Then a value for each slot of room in slot order, and room for capacity entries.
        int fixedCount() const { return countOf(room); }
        platform::Value *fixedValues() { return reinterpret_cast<platform::Value *>(this + 1); }
        const platform::Value *fixedValues() const { return reinterpret_cast<const platform::Value *>(this + 1); }
        Entry *entries() { return reinterpret_cast<Entry *>(fixedValues() + fixedCount()); }
        const Entry *entries() const { return reinterpret_cast<const Entry *>(fixedValues() + fixedCount()); }
        static void destroy(Block *b);
    };
    qsizetype indexOf(const QString &key) const;
    // Makes the block this table's own with places for the fixed slots of room (besides those
    // it has) and room for at least n other attributes.
    void detachWithRoom(uint32_t room, size_t n);
    // Lets the block go once it holds nothing.
    void dropIfEmpty();

    platform::SharedBlockPtr<Block> b_;
};
