#pragma once

// What the item model asks of an outline view that shows a tree (the view lives with the
// windows; the model sees only this).

class BmItem;

class BmOutlineLink {
public:
    virtual ~BmOutlineLink() = default;
    virtual void expandItem(BmItem &item) = 0;
};
