#pragma once

// The plug-in object of Korvel.so: Quendle's plug-in loader finds it and asks it for stores.

#include "app/document/BmPlugInServices.h"

#include <QObject>

class KorvelPlugIn : public QObject, public BmPlugInInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BmPlugInInterface_iid)
    Q_INTERFACES(BmPlugInInterface)

public:
    StorePtr storeWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc) override;
};
