#pragma once

// What the Copy To and Move To folder menus ask of the window they belong to (the outline
// view, the Find window): the items to copy or move.

#include "itemcore/BmItem.h"

class KxHierarchicalMenuHost {
public:
    virtual ~KxHierarchicalMenuHost() = default;
    virtual BmItemList selectedObjects() const = 0;
};
