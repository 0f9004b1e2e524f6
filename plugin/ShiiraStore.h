#pragma once

// ShiiraStore: the store of Shiira's bookmarks, kept by Shiira in its object-graph database
// (an SQLite file of Shiira's model, ZBOOKMARK). A read turns Shiira's tree under its "Root"
// into the document's tree; a write gives the objects read the values of their items, makes
// objects for new items and deletes those of items gone, leaving what Shiira keeps beyond
// the store's values (icons, rows of types the store does not know) as it was.
// Every item carries as its persistent identifier the URI of its Shiira object.

#include "app/stores/Store.h"
#include "plugin/ManagedObjectContext.h"
#include "plugin/SRBookmark.h"

#include <QHash>

#include <memory>
#include <vector>

class ShiiraStore : public Store {
public:
    static constexpr int kErrorRoots = 710;
    static constexpr int kErrorUnknownSave = 320;
    static constexpr const char *kUnknownSaveDomain = "NSManagedObjectContextUnknownSave";

    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<ShiiraStore>(doc); }
    QString className() const override { return QStringLiteral("ShiiraStore"); }
    ~ShiiraStore() override;

    static constexpr int kResultCorrupt = 232;

    // 0 when a tree was installed in the document, 231 when no Shiira root could be had, 232
    // (the corrupt-file result, its error presented) when the parent links run in a circle or
    // nest folders deeper than any reader accepts.
    int fetch() override;
    void put() override;

    // Shiira's root: the first of the database's, else a new one in the context (which reaches
    // the file only with a write). Null without a database.
    SRBookmarkPtr rootBookmark();
    // Writes the item (at position index among its siblings) and its subtree under the parent.
    void storeTree(const BmItemPtr &item, int index, const SRBookmarkPtr &shiiraParent);
    // The database, opened on first use; null (its error presented once) when it cannot be.
    platform::ManagedObjectContext *managedObjectContext();

    struct StoredObject {
        BmItemPtr item;
        SRBookmarkPtr bookmark;
    };
    const std::vector<StoredObject> &storedObjects() const { return storedObjects_; }

protected:
    using Store::Store;
    friend class Store;

private:
    std::vector<SRBookmarkPtr> fetchRoots(KxError *error);
    static bool treeIsSound(const SRBookmarkPtr &shiiraRoot, QString *why);

    std::unique_ptr<platform::ManagedObjectContext> context_;
    bool openTried_ = false;
    std::vector<StoredObject> storedObjects_;
    // During a write: the objects read under Shiira's root that no item has taken yet, by
    // identifier.
    QHash<QString, SRBookmarkPtr> readObjects_;
};
