#include "itemcore/BmAttributeTable.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

using platform::Value;

BmAttributeTable::BmAttributeTable(const BmAttributeTable &other) noexcept : b_(other.b_)
{
    if (b_)
        b_->ref.fetch_add(1, std::memory_order_relaxed);
}

BmAttributeTable &BmAttributeTable::operator=(const BmAttributeTable &other) noexcept
{
    if (other.b_)
        other.b_->ref.fetch_add(1, std::memory_order_relaxed);
    release(std::exchange(b_, other.b_));
    return *this;
}

BmAttributeTable &BmAttributeTable::operator=(BmAttributeTable &&other) noexcept
{
    if (this != &other)
        release(std::exchange(b_, std::exchange(other.b_, nullptr)));
    return *this;
}

void BmAttributeTable::release(Block *b)
{
    if (!b || b->ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::destroy(entries(b), entries(b) + b->size);
    b->~Block();
    std::free(b);
}

qsizetype BmAttributeTable::indexOf(const QString &key) const
{
    if (!b_)
        return -1;
    const Entry *e = entries(b_);
    const qsizetype n = qsizetype(b_->size);
    for (qsizetype i = 0; i < n; ++i)
        if (e[i].first.constData() == key.constData() && e[i].first.size() == key.size())
            return i;
    for (qsizetype i = 0; i < n; ++i)
        if (e[i].first == key)
            return i;
    return -1;
}

const Value *BmAttributeTable::findOther(const QString &key) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &entries(b_)[i].second;
}

void BmAttributeTable::detachWithRoom(size_t n)
{
    if (b_ && b_->ref.load(std::memory_order_acquire) == 1 && b_->capacity >= n)
        return;
    const size_t size = b_ ? b_->size : 0;
    const size_t capacity = std::max(n, size);
    void *memory = std::malloc(sizeof(Block) + capacity * sizeof(Entry));
    if (!memory)
        throw std::bad_alloc();
    Block *fresh = new (memory) Block{{1}, uint32_t(size), uint32_t(capacity), 0, {}};
    if (b_) {
        const bool own = b_->ref.load(std::memory_order_acquire) == 1;
        for (int slot = 0; slot < kFixedSlots; ++slot)
            fresh->fixed[slot] = own ? std::move(b_->fixed[slot]) : b_->fixed[slot];
        if (own)
            std::uninitialized_move(entries(b_), entries(b_) + size, entries(fresh));
        else
            std::uninitialized_copy(entries(b_), entries(b_) + size, entries(fresh));
    }
    release(std::exchange(b_, fresh));
}

void BmAttributeTable::dropIfEmpty()
{
    if (b_ && b_->size == 0
        && std::all_of(std::begin(b_->fixed), std::end(b_->fixed), [](const Value &v) { return v.isNil(); }))
        release(std::exchange(b_, nullptr));
}

void BmAttributeTable::setFixed(FixedSlot slot, Value &&value)
{
    if (value.isNil() && fixed(slot).isNil())
        return;
    detachWithRoom(0);
    b_->fixed[slot] = std::move(value);
    dropIfEmpty();
}

void BmAttributeTable::reserveOthers(qsizetype n)
{
    if (n > othersSize())
        detachWithRoom(size_t(n));
}

void BmAttributeTable::setOther(const QString &key, Value &&value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        detachWithRoom(0);
        Entry *e = entries(b_);
        if (!value.isNil()) {
            e[i].second = std::move(value);
            return;
        }
        std::move(e + i + 1, e + b_->size, e + i);
        std::destroy_at(e + b_->size - 1);
        --b_->size;
        dropIfEmpty();
        return;
    }
    if (value.isNil())
        return;
    const size_t size = b_ ? b_->size : 0;
    // A table grows by one entry at first (most items have one or two), then by half.
    detachWithRoom(b_ && b_->capacity > size ? b_->capacity : size + 1 + size / 2);
    new (entries(b_) + size) Entry(key, std::move(value));
    ++b_->size;
}
