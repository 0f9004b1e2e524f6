#pragma once

// KxAppCoreDataStack: the plug-in's own persistent cache, shared by the process: the store file
// E.sql in the folder E of the user's application data folder, E being the main application's
// executable name, with the model of the plug-in's entities (the Delicious cache's "Webmark").
// Each user of the stack works in a context of its own on that file.

#include "plugin/ManagedObjectContext.h"

#include <QString>

#include <memory>
#include <mutex>

class KxAppCoreDataStack {
public:
    static KxAppCoreDataStack &sharedStack();
    // The store file; empty when there is no application data folder.
    static QString storeURL();
    // Whether the file at storeURL is a store that can be read.
    static bool storeIsReadable();
    static std::vector<platform::EntityDescription> managedObjectModel();

    // A new context on the store file, made with the model's tables when missing; null when
    // the store cannot be had (its error presented to the user once per run).
    std::unique_ptr<platform::ManagedObjectContext> newManagedObjectContext();

    // Tests: forget the outcome of the first addition.
    static void resetForTesting();

private:
    KxAppCoreDataStack() = default;
    bool storeTried_ = false;
    bool storeAdded_ = false;
    QString path_;
};
