#include "itemcore/BmLocation.h"

void BmLocation::retargetIfNeededCheckOutlineView(QObject *)
{
    // A drop "on" a bookmark or separator means just after it, in its container.
    while (parent_ && !parent_->isContainer()) {
        BmItemPtr up = parent_->parentPtr();
        index_ = parent_->index() + 1;
        parent_ = up;
    }
    if (!parent_)
        return;
    const int count = parent_->numberOfChildren();
    if (index_ < 0)
        index_ = 0;
    else if (index_ > count)
        index_ = count;
}
