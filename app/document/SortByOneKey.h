#pragma once

// The order of items on one attribute, as the flat bookmark list sorts: ascending, comparing
// the attribute's texts as the user's language does and ignoring case.

#include "itemcore/BmItem.h"

#include <QString>

#include <functional>

using BmItemOrdering = std::function<bool(const BmItemPtr &, const BmItemPtr &)>;

// YES when the first item goes before the second; use with a stable sort.
BmItemOrdering sortDescriptorsByOneKey(const QString &key);

// Sorts items stably in that same order, reading and folding each item's text once (for
// long lists: the ordering above reads both texts again at every comparison).
void sortItemsByOneKey(BmItemList &items, const QString &key);
