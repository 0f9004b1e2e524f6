/*
 * Turns a store class name into a store for the given document; names must match exactly, and
 * others give null.
 */
#include "plugin/KorvelStores.h"

#include "plugin/DeliciousStore.h"
#include "plugin/ShiiraStore.h"

StorePtr KorvelStoreWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc)
{
    if (className == QLatin1String("ShiiraStore"))
        return ShiiraStore::storeWithBmDoc(doc);
    if (className == QLatin1String("DeliciousStore"))
        return DeliciousStore::storeWithBmDoc(doc);
    return {};
}
