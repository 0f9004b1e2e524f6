/*
 * Answers questions about a list of bookmark items and derives texts and parts from it, without
 * changing the items. The tri-state answers share one loop that takes the test as a function. Null
 * entries are tolerated: they fail a test, add no address and stay in their run when the list is
 * chopped.
 */
#include "app/document/ItemListExtras.h"

#include "app/stores/Browfile.h"
#include "app/stores/StoreDocLink.h"
#include "framework/KxLocalizedString.h"
#include "itemcore/BmDocLink.h"

#include <functional>

namespace {

// 1 all, 0 none, -1 mixed, kItemListEmptyAnswer for no items.
int triState(const BmItemList &items, const std::function<bool(const BmItem &)> &test)
{
    // Without this an empty list would leave all true and be answered as 1.
    if (items.empty())
        return kItemListEmptyAnswer;
    bool any = false, all = true;
    for (const BmItemPtr &item : items) {
        const bool yes = item && test(*item);
        any |= yes;
        all &= yes;
    }
    // all is asked before any: yes and no together give any true and all false, so -1.
    return all ? 1 : any ? -1 : 0;
}

bool collectionSortsByName(const BmItem &item)
{
    // An item whose document is no StoreDocLink, or has no Browfile, counts as not sorted by name.
    const auto doc = std::dynamic_pointer_cast<StoreDocLink>(item.bmDoc());
    const BrowfilePtr browfile = doc ? doc->browfile() : nullptr;
    return browfile && browfile->sortedByName();
}

}  // namespace

QString readableName(const BmItemList &items)
{
    if (items.size() == 1 && items.front())
        return items.front()->name();
    return KxLocalizedString(QStringLiteral("items"));
}

bool allCanAcceptSortingPrefix(const BmItemList &items)
{
    for (const BmItemPtr &item : items) {
        if (!item || item->isSeparator() || item->nodeType() <= 255)
            return false;
        // The mark is read from the direct parent only; an item without a parent fails.
        const BmItem *parent = item->parent();
        if (!parent || !parent->sorted().toBool() || !collectionSortsByName(*item))
            return false;
    }
    return true;
}

int allSorted(const BmItemList &items)
{
    return triState(items, [](const BmItem &item) { return item.sorted().toBool(); });
}

int allHaveNamePrefix(const BmItemList &items, const QString &prefix)
{
    return triState(items, [&prefix](const BmItem &item) { return item.name().startsWith(prefix); });
}

QString urlsFormattedAsList(const BmItemList &items)
{
    QStringList urls;
    for (const BmItemPtr &item : items) {
        if (!item)
            continue;
        for (const BmItemPtr &bookmark : item->extractBookmarksOnly()) {
            const QString url = bookmark->url();
            if (!url.isEmpty())
                urls << url;
        }
    }
    return urls.join(QLatin1Char('\n'));
}

std::vector<ChoppedItems> chopAtSeparators(const BmItemList &items)
{
    std::vector<ChoppedItems> parts;
    for (const BmItemPtr &item : items) {
        if (item && item->isSeparator()) {
            parts.push_back(ChoppedItems{item, {}});
        } else {
            // A run opens only at the start or after a separator, so A, sep, sep, B gives four
            // parts and no empty run.
            if (parts.empty() || parts.back().isSeparator())
                parts.push_back(ChoppedItems{});
            parts.back().run.push_back(item);
        }
    }
    return parts;
}
