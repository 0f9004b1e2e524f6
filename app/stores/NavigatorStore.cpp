/*
 * Registers the store's factory under its class name during static initialisation.
 */
#include "app/stores/NavigatorStore.h"

namespace {

const bool registered =
    (Store::registerStoreClass(QStringLiteral("NavigatorStore"), NavigatorStore::storeWithBmDoc), true);

}  // namespace
