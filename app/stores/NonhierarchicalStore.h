#pragma once

// NonhierarchicalStore: the base of the stores of flat, tagged web-service lists. It adds
// nothing to Store; its destruction, like every store's, ends its notification handlers.

#include "app/stores/Store.h"

class NonhierarchicalStore : public Store {
public:
    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<NonhierarchicalStore>(doc); }
    QString className() const override { return QStringLiteral("NonhierarchicalStore"); }

protected:
    using Store::Store;
    friend class Store;
};
