#pragma once

// FirefoxStore: the Firefox collection's bookmarks.html; everything is NetscapeStore's, the class
// exists so that the store named after the browser is found.

#include "app/stores/NetscapeStore.h"

class FirefoxStore : public NetscapeStore {
public:
    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<FirefoxStore>(doc); }
    QString className() const override { return QStringLiteral("FirefoxStore"); }

protected:
    using NetscapeStore::NetscapeStore;
    friend class Store;
};
