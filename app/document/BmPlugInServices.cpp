/*
 * Locates the plug-in library from the executable's folder, loads it through Qt and installs a
 * store maker that forwards requests to the plug-in's root object. Stores can be made from it once
 * loadPlugIn has returned true.
 */
#include "app/document/BmPlugInServices.h"

#include "framework/KxLog.h"

#include <QDir>
#include <QPluginLoader>

QString BmPlugInServices::plugInPath(const QString &executableFolder)
{
    // For "/opt/bin" this gives "/opt/lib/quendle/Korvel.so".
    return QDir::cleanPath(executableFolder + QStringLiteral("/../lib/quendle/Korvel.so"));
}

bool BmPlugInServices::loadPlugIn(const QString &path)
{
    // The loader stays for the life of the process, and so does the library.
    static QPluginLoader *loader = nullptr;
    if (!loader)
        loader = new QPluginLoader();
    loader->setFileName(path);
    QObject *instance = loader->instance();
    auto *plugIn = qobject_cast<BmPlugInInterface *>(instance);
    // Covers both a library that did not load and one whose root object lacks the interface.
    if (!plugIn) {
        KxLog(0, "Could not load the plug-in %@: %@", path, loader->errorString());
        return false;
    }
    storeMaker() = [plugIn](const QString &className, const QString &bundleName, const std::weak_ptr<StoreDocLink> &doc) {
        if (bundleName != QLatin1String("Korvel"))
            return StorePtr();
        return plugIn->storeWithClassName(className, doc);
    };
    KxLog(5, "Loaded the plug-in %@", path);
    return true;
}
