#include "app/document/SortByOneKey.h"

BmItemOrdering sortDescriptorsByOneKey(const QString &key)
{
    return [key](const BmItemPtr &a, const BmItemPtr &b) {
        const QString ta = a ? a->valueForKey(key).toString().toCaseFolded() : QString();
        const QString tb = b ? b->valueForKey(key).toString().toCaseFolded() : QString();
        return QString::localeAwareCompare(ta, tb) < 0;
    };
}
