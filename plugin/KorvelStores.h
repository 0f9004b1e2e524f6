#pragma once

// The store classes of the plug-in, made by name.

#include "app/stores/Store.h"

StorePtr KorvelStoreWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc);
