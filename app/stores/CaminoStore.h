#pragma once

// CaminoStore: Camino's bookmarks.plist. The root's "Children" holds folders: the first whose
// "FolderType" has bit 4 is the bar, the first other folder the menu, every further folder a
// root folder. A bookmark with "Status" 9 is a separator.
//
// A folder is an entry with "FolderType" or "Children" (hand-trimmed files leave out a
// "FolderType" of 0); such a folder is written back without "FolderType" while that would be
// 0. Keys that the item tree does not model are kept on the item under kExtraKeysAttribute
// and written back with it.

#include "app/stores/PlistTypeStore.h"

class CaminoStore : public PlistTypeStore {
public:
    static constexpr const char *kExtraKeysAttribute = "caminoExtraKeys";
    static constexpr const char *kNoFolderTypeAttribute = "caminoNoFolderType";
    static constexpr int kFolderTypeTabGroup = 1;
    static constexpr int kFolderTypeBar = 4;
    static constexpr int kFolderTypeDockMenu = 16;
    static constexpr int kStatusSeparator = 9;

    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<CaminoStore>(doc); }
    QString className() const override { return QStringLiteral("CaminoStore"); }

    static BmItemPtr bmItemFromStoreItem(const platform::Value &storeItem);
    static platform::Value storeItemForCaminoStore(const BmItem &item, const PlistTypeStore &store);

    ItemToStoreConverter reformatQuendleToStore() const override { return storeItemForCaminoStore; }

protected:
    using PlistTypeStore::PlistTypeStore;
    friend class Store;

    RootRole roleOfRootEntry(const platform::Value &entry, bool haveBar, bool haveMenu) const override;
    EntryCheck checkStoreItem(const platform::Value &entry, bool atRoot, QString *why) const override;
    StoreItemConverter storeItemConverter() const override { return bmItemFromStoreItem; }
};
