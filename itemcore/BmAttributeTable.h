#pragma once

// The attributes of an item, in one block with its reference count: what nearly every item
// has (the name, the url, the persistent identifier) in places of their own, the rest as keys
// with their values in the order they were first set (a reader sets them in the order of its
// file, so that order is kept). Copies share the block (the copy of a tree made for undo costs
// no attributes); the first change through a copy gives it its own (copy on write). A table
// without attributes holds no block.
//
// Items have few other attributes, so a key is found by a walk over the keys, comparing first
// where the characters lie (the keys of one program share their text).

#include "platform/Value.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>

class BmAttributeTable {
public:
    using Entry = std::pair<QString, platform::Value>;
    enum FixedSlot { kName, kUrl, kPersistentIdentifier, kFixedSlots };

    BmAttributeTable() = default;
    BmAttributeTable(const BmAttributeTable &other) noexcept;
    BmAttributeTable(BmAttributeTable &&other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    BmAttributeTable &operator=(const BmAttributeTable &other) noexcept;
    BmAttributeTable &operator=(BmAttributeTable &&other) noexcept;
    ~BmAttributeTable() { release(b_); }

    // No attribute at all.
    bool isEmpty() const { return !b_; }

    // The value in a place of its own, nil when absent; setting nil clears it.
    const platform::Value &fixed(FixedSlot slot) const { return b_ ? b_->fixed[slot] : platform::Value::nil(); }
    void setFixed(FixedSlot slot, platform::Value &&value);

    // The other attributes: their count, the value of key (null when absent), and setting key
    // to value (a new key goes last, a key set before keeps its place; nil removes the key, the
    // others keeping their order).
    qsizetype othersSize() const { return b_ ? qsizetype(b_->size) : 0; }
    const platform::Value *findOther(const QString &key) const;
    void setOther(const QString &key, platform::Value &&value);
    // Room for n other attributes.
    void reserveOthers(qsizetype n);

    // The other attributes in the order set.
    const Entry *begin() const { return b_ ? entries(b_) : nullptr; }
    const Entry *end() const { return b_ ? entries(b_) + b_->size : nullptr; }

private:
    struct Block {
        std::atomic<int> ref;
        uint32_t size;
        uint32_t capacity;
        uint32_t unused;  // keeps what follows 8-aligned
        platform::Value fixed[kFixedSlots];
    };
    static Entry *entries(Block *b) { return reinterpret_cast<Entry *>(b + 1); }
    static const Entry *entries(const Block *b) { return reinterpret_cast<const Entry *>(b + 1); }
    qsizetype indexOf(const QString &key) const;
    // Makes the block this table's own with room for at least n other attributes.
    void detachWithRoom(size_t n);
    // Lets the block go once it holds nothing.
    void dropIfEmpty();
    static void release(Block *b);

    Block *b_ = nullptr;
};
