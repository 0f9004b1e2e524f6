/*
 * Hands out contexts on one store file through a single shared object. The first call of
 * newManagedObjectContext fixes the path and decides the rest of the run: if it fails, later calls
 * return null without trying again.
 */
#include "plugin/KxAppCoreDataStack.h"

#include "framework/KxAlert.h"
#include "framework/KxFileUtilities.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"
#include "plugin/WebmarkMO.h"

#include <QFileInfo>

namespace {
std::mutex gStackLock;
std::unique_ptr<KxAppCoreDataStack> &sharedHolder()
{
    static std::unique_ptr<KxAppCoreDataStack> stack;
    return stack;
}
}  // namespace

KxAppCoreDataStack &KxAppCoreDataStack::sharedStack()
{
    std::lock_guard<std::mutex> lock(gStackLock);
    if (!sharedHolder())
        sharedHolder().reset(new KxAppCoreDataStack());
    return *sharedHolder();
}

// Destroys the shared object, so references obtained from sharedStack before this call must not be
// used afterwards.
void KxAppCoreDataStack::resetForTesting()
{
    std::lock_guard<std::mutex> lock(gStackLock);
    sharedHolder().reset();
}

// The executable name serves as both folder and file name; without one, "Quendle" gives
// "Quendle/Quendle.sql" inside the application data folder.
QString KxAppCoreDataStack::storeURL()
{
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    const platform::Value executable =
        bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")) : platform::Value();
    const QString name = executable.isString() && !executable.toString().isEmpty() ? executable.toString()
                                                                                   : QStringLiteral("Quendle");
    const QString folder = KxThisUsersApplicationSupportFolder(name);
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + name + QStringLiteral(".sql");
}

bool KxAppCoreDataStack::storeIsReadable()
{
    return platform::ManagedObjectContext::storeIsReadable(storeURL());
}

std::vector<platform::EntityDescription> KxAppCoreDataStack::managedObjectModel()
{
    return {WebmarkMO::entityDescription()};
}

std::unique_ptr<platform::ManagedObjectContext> KxAppCoreDataStack::newManagedObjectContext()
{
    if (storeTried_ && !storeAdded_)
        return {};
    if (!storeTried_)
        path_ = storeURL();
    KxError error;
    auto context = platform::ManagedObjectContext::open(path_, managedObjectModel(),
                                                        platform::ManagedObjectContext::Open::CreateIfMissing, &error);
    // Just the first failure is shown to the user. If the first opening succeeded, a later failure
    // is logged and the next call tries again.
    if (!storeTried_) {
        storeTried_ = true;
        storeAdded_ = context != nullptr;
        if (!context)
            KxAlert::presentError(error);
    } else if (!context) {
        KxLog(0, "Could not open %@: %@", path_, error.localizedDescription());
    }
    return context;
}
