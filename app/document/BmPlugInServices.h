#pragma once

// What the bookmarks document asks of the store plug-in: a store of a class that lives in the
// plug-in bundle. The plug-in installs its maker when it is loaded; without it such stores
// cannot be made.

#include "app/stores/Store.h"

#include <QString>

#include <functional>
#include <memory>

class BmPlugInServices {
public:
    // Makes the store class named className of the bundle bundleName for the document; null
    // when the bundle or the class is not there.
    using StoreMaker = std::function<StorePtr(const QString &className, const QString &bundleName,
                                              const std::weak_ptr<StoreDocLink> &doc)>;

    static StoreMaker &storeMaker()
    {
        static StoreMaker maker;
        return maker;
    }
};
