#pragma once

// A view whose selected items the item actions and the Move/Copy menus work on (a document's
// outline view, the Find window).

#include "itemcore/BmItem.h"

class BmSelectionHost {
public:
    virtual ~BmSelectionHost() = default;
    // The selected items in display order.
    virtual BmItemList selectedObjects() const = 0;
};
