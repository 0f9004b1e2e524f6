/*
 * Registers FirefoxStore under its class name during static initialisation.
 */
#include "app/stores/FirefoxStore.h"

namespace {

const bool registered = (Store::registerStoreClass(QStringLiteral("FirefoxStore"), FirefoxStore::storeWithBmDoc), true);

}  // namespace
