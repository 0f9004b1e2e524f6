#pragma once

// SafariStore: Safari's Bookmarks.plist. The root's "Children" holds the proxy collections
// (history and the like, kept whole in the file properties), the bar ("BookmarksBar"), the
// menu ("BookmarksMenu") and further root folders and bookmarks. Safari has no separators: a
// separator is written as a bookmark with an empty address and a line of box-drawing
// characters as title, and comes back a separator through the side store's "SS".
//
// Keys of an entry that the item tree does not model ("Sync", "ShouldOmitFromUI", Reading
// List data, ...) are kept on the item under kExtraKeysAttribute and written back with it.

#include "app/stores/PlistTypeStore.h"

class SafariStore : public PlistTypeStore {
public:
    static constexpr const char *kExtraKeysAttribute = "safariExtraKeys";

    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<SafariStore>(doc); }
    QString className() const override { return QStringLiteral("SafariStore"); }

    // One file entry (or a dropped pasteboard entry) as a new item; null for a proxy or an
    // entry of another type.
    static BmItemPtr bmItemFromStoreItem(const platform::Value &storeItem);
    // One item as a file entry; nil for a node type Safari cannot hold.
    static platform::Value storeItemForSafariStore(const BmItem &item, const PlistTypeStore &store);

    ItemToStoreConverter reformatQuendleToStore() const override { return storeItemForSafariStore; }

protected:
    using PlistTypeStore::PlistTypeStore;
    friend class Store;

    RootRole roleOfRootEntry(const platform::Value &entry, bool haveBar, bool haveMenu) const override;
    EntryCheck checkStoreItem(const platform::Value &entry, bool atRoot, QString *why) const override;
    EntryCheck readStoreItem(const platform::Value &entry, bool atRoot, BmItemPtr *item,
                             QString *why) const override;
    StoreItemConverter storeItemConverter() const override { return bmItemFromStoreItem; }

private:
    // One entry checked and, with item, converted: a bookmark or folder is converted even when
    // some of its keys have the wrong type (those are left out).
    static EntryCheck readEntry(const platform::Value &entry, BmItemPtr *item, QString *why);
};
