#include "app/document/SortByOneKey.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

BmItemOrdering sortDescriptorsByOneKey(const QString &key)
{
    return [key](const BmItemPtr &a, const BmItemPtr &b) {
        const QString ta = a ? a->valueForKey(key).toString().toCaseFolded() : QString();
        const QString tb = b ? b->valueForKey(key).toString().toCaseFolded() : QString();
        return QString::localeAwareCompare(ta, tb) < 0;
    };
}

void sortItemsByOneKey(BmItemList &items, const QString &key)
{
    // localeAwareCompare orders as the default collator does; its sort keys compare alike.
    // A text's key depends on the text and the language alone, and the flat list sorts the
    // same names again at every search: the keys made are kept (within a bound).
    thread_local QHash<QString, QCollatorSortKey> known;
    thread_local QString knownLanguage;
    const QCollator collator;
    const QString language = collator.locale().name();
    if (language != knownLanguage || known.size() > 250000) {
        known.clear();
        knownLanguage = language;
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(items.size());
    for (const BmItemPtr &item : items) {
        const QString text = item ? item->valueForKey(key).toString() : QString();
        auto it = known.constFind(text);
        if (it == known.cend())
            it = known.insert(text, collator.sortKey(text.toCaseFolded()));
        keys.push_back(it.value());
    }
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    BmItemList sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}
