#pragma once

// What the bookmarks document asks of the store plug-in: a store of a class that lives in the
// plug-in bundle. Loading the plug-in (lib/quendle/Korvel.so) installs its maker; without it
// such stores cannot be made.

#include "app/stores/Store.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The plug-in's side: the root object of the plug-in library implements it.
class BmPlugInInterface {
public:
    virtual ~BmPlugInInterface() = default;
    // The store of the class named className for the document; null for a class the plug-in
    // does not have.
    virtual StorePtr storeWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc) = 0;
};

#define BmPlugInInterface_iid "org.quendle.Korvel.BmPlugInInterface/1.0"
Q_DECLARE_INTERFACE(BmPlugInInterface, BmPlugInInterface_iid)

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

    // The plug-in bundle's library beside the executable: <prefix>/lib/quendle/Korvel.so.
    static QString plugInPath(const QString &executableFolder);
    // Loads the plug-in library at path and installs its store maker for the bundle "Korvel".
    // False (logged) when it cannot be loaded or is no plug-in of ours.
    static bool loadPlugIn(const QString &path);
};
