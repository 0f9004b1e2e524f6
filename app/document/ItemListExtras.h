#pragma once

// Questions and texts about lists of bookmark items, shared by the item actions, the undoable
// edits, the clipboard and the windows: the readable name of a selection, whether the sort
// prefixes can be put on it, tri-state tests over its items, its addresses as a plain-text
// list, and the runs between its separators.

#include "itemcore/BmItem.h"

#include <QString>

#include <vector>

// The answer of the tri-state tests for an empty list.
inline constexpr int kItemListEmptyAnswer = 2147483647;

// The one item's name, else the localised "items" (also for no item at all).
QString readableName(const BmItemList &items);

// YES when every item lies in a container marked sorted, of a collection that sorts by name,
// and is neither a separator nor a collection; YES for an empty list.
bool allCanAcceptSortingPrefix(const BmItemList &items);

// 1 when every item's "sorted" is YES, 0 when every one is NO or absent, -1 when they differ;
// kItemListEmptyAnswer for an empty list.
int allSorted(const BmItemList &items);
// The same over whether each item's name begins with prefix.
int allHaveNamePrefix(const BmItemList &items, const QString &prefix);

// The addresses of the items' bookmarks (an item gives itself when a bookmark, and the
// bookmarks inside it), in tree order, one per line with no line feed after the last; empty
// when there is none. A bookmark without an address is left out.
QString urlsFormattedAsList(const BmItemList &items);

// One part of a list chopped at its separators: a separator, or a run of other items.
struct ChoppedItems {
    BmItemPtr separator;  // set for a separator part
    BmItemList run;       // the items of a run part (never empty)
    bool isSeparator() const { return separator != nullptr; }
};
// Each maximal run of non-separators and each separator in its place; no empty runs.
std::vector<ChoppedItems> chopAtSeparators(const BmItemList &items);
