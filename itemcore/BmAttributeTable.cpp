/*
 * Keeps an item's attributes in one allocated block: a header, the values of the fixed slots it
 * has, then the key and value entries. Changes go through detachWithRoom first, which gives the
 * table a block of its own with the room needed before anything is written. Setting nil can leave
 * a block with nothing in it; dropIfEmpty then lets it go.
 */
#include "itemcore/BmAttributeTable.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

using platform::Value;

void BmAttributeTable::Block::destroy(Block *b)
{
    // Values and entries were built in raw memory, so they are destroyed by hand before the header
    // and the memory go.
    std::destroy(b->fixedValues(), b->fixedValues() + b->fixedCount());
    std::destroy(b->entries(), b->entries() + b->size);
    b->~Block();
    std::free(b);
}

qsizetype BmAttributeTable::indexOf(const QString &key) const
{
    if (!b_)
        return -1;
    const Entry *e = b_->entries();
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
    return i < 0 ? nullptr : &b_->entries()[i].second;
}

void BmAttributeTable::detachWithRoom(uint32_t room, size_t n)
{
    Block *old = b_.get();
    const uint32_t oldRoom = old ? old->room : 0;
    const bool own = old && !b_.isShared();
    // A shared block is copied even when it has the room, since the caller is about to write to
    // it.
    if (own && (oldRoom | room) == oldRoom && old->capacity >= n)
        return;
    const uint32_t newRoom = oldRoom | room;
    const size_t size = old ? old->size : 0;
    // With n at 0 a new block is cut to the entries there are: 2 entries in a capacity of 4 come
    // out with a capacity of 2.
    const size_t capacity = std::max(n, size);
    void *memory = std::malloc(sizeof(Block) + size_t(countOf(newRoom)) * sizeof(Value)
                               + capacity * sizeof(Entry));
    if (!memory)
        throw std::bad_alloc();
    Block *fresh = new (memory) Block{{1}, uint16_t(newRoom), 0, uint32_t(size), uint32_t(capacity)};
    Value *to = fresh->fixedValues();
    Value *from = old ? old->fixedValues() : nullptr;
    for (int slot = 0; slot < kFixedSlots; ++slot) {
        const uint32_t bit = bitOf(FixedSlot(slot));
        if (!(newRoom & bit))
            continue;
        // A slot new to the block starts as nil. The source pointer moves on only for slots the
        // old block had, which keeps both runs in slot order.
        if (!(oldRoom & bit))
            new (to++) Value();
        else if (own)
            new (to++) Value(std::move(*from++));
        else
            new (to++) Value(*from++);
    }
    if (old) {
        if (own)
            std::uninitialized_move(old->entries(), old->entries() + size, fresh->entries());
        else
            std::uninitialized_copy(old->entries(), old->entries() + size, fresh->entries());
    }
    b_.reset(fresh);
}

void BmAttributeTable::dropIfEmpty()
{
    if (b_ && b_->size == 0
        && std::all_of(b_->fixedValues(), b_->fixedValues() + b_->fixedCount(),
                       [](const Value &v) { return v.isNil(); }))
        b_.reset();
}

void BmAttributeTable::setFixed(FixedSlot slot, Value &&value)
{
    if (value.isNil() && fixed(slot).isNil())
        return;
    detachWithRoom(bitOf(slot), 0);
    // The place is the number of lower slots present. With name, url and tags in room (bits 0, 1
    // and 7), the mask for tags leaves two bits, so its value is at index 2.
    b_->fixedValues()[countOf(b_->room & (bitOf(slot) - 1))] = std::move(value);
    if (b_->fixedValues()[countOf(b_->room & (bitOf(slot) - 1))].isNil())
        dropIfEmpty();
}

void BmAttributeTable::reserve(uint32_t fixedSlots, qsizetype others)
{
    const uint32_t room = b_ ? b_->room : 0;
    if ((room | fixedSlots) != room || others > othersSize())
        detachWithRoom(fixedSlots, size_t(std::max(others, othersSize())));
}

void BmAttributeTable::setOther(const QString &key, Value &&value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        detachWithRoom(0, 0);
        Entry *e = b_->entries();
        if (!value.isNil()) {
            e[i].second = std::move(value);
            return;
        }
        // Later entries move down one to keep their order, which leaves a spent entry at the end
        // to destroy.
        std::move(e + i + 1, e + b_->size, e + i);
        std::destroy_at(e + b_->size - 1);
        --b_->size;
        dropIfEmpty();
        return;
    }
    if (value.isNil())
        return;
    // Full blocks of 0, 1, 2 and 4 entries grow to 1, 2, 4 and 7.
    const size_t size = b_ ? b_->size : 0;
    // A table grows by one entry at first (most items have one or two), then by half.
    detachWithRoom(0, b_ && b_->capacity > size ? b_->capacity : size + 1 + size / 2);
    new (b_->entries() + size) Entry(key, std::move(value));
    ++b_->size;
}
