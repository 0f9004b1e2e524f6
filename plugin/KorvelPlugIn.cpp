/*
 * Passes the host's request for a store on to KorvelStoreWithClassName.
 */
#include "plugin/KorvelPlugIn.h"

#include "plugin/KorvelStores.h"

StorePtr KorvelPlugIn::storeWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc)
{
    return KorvelStoreWithClassName(className, doc);
}
