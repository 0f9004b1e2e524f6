#pragma once

// A place in a tree: a parent item and an index among its children; the target of drops,
// pastes and moves.

#include "itemcore/BmItem.h"

class QObject;

class BmLocation {
public:
    BmLocation() = default;
    BmLocation(BmItemPtr parent, int index) : parent_(std::move(parent)), index_(index) {}
    static BmLocation initWithParent(BmItemPtr parent, int index) { return BmLocation(std::move(parent), index); }

    const BmItemPtr &parent() const { return parent_; }
    void setParent(BmItemPtr parent) { parent_ = std::move(parent); }
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

    // Makes the location one that an insertion can use: a parent that is not a container
    // gives way to its own parent, just after it; the index is brought into 0...count
    // (BmItem::kAppendIndex and anything past the end append). The outline view, when
    // given, is not consulted: the tree alone decides.
    void retargetIfNeededCheckOutlineView(QObject *outlineView = nullptr);

private:
    BmItemPtr parent_;
    int index_ = 0;
};
