#pragma once

// NavigatorStore: the Navigator collection's bookmarks.html; everything is NetscapeStore's, the class
// exists so that the store named after the browser is found.

#include "app/stores/NetscapeStore.h"

class NavigatorStore : public NetscapeStore {
public:
    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<NavigatorStore>(doc); }
    QString className() const override { return QStringLiteral("NavigatorStore"); }

protected:
    using NetscapeStore::NetscapeStore;
    friend class Store;
};
