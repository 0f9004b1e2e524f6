#pragma once

// PlistTypeStore: the base of the stores whose collection is one property-list file (Safari's
// Bookmarks.plist, Camino's bookmarks.plist). It parses the file, keeps in the file properties
// what the item tree cannot hold (the root's other keys, where the bar, the menu and Safari's
// proxy collections stood, the bar's and menu's titles, the file's format), and writes the
// document's tree back, either exactly as read (for the read-back test) or in the layout of a
// real save. Both directions walk the tree node by node; the subclasses convert entries.
//
// Every value read from the file is type-checked before the tree is built: a file whose root,
// "Children" or an entry's known key has the wrong type is refused with kResultBadData; an
// element the format would not read anyway (a non-dictionary among Safari's entries) is
// skipped.

#include "app/stores/Store.h"
#include "itemcore/BmItem.h"
#include "platform/PropertyList.h"

#include <QByteArray>

#include <vector>

class PlistTypeStore : public Store {
public:
    static constexpr int kResultBadData = 210;
    static constexpr int kPositionNone = 2147483647;

    // File-property keys.
    static constexpr const char *kPlistFormat = "plistFormat";
    static constexpr const char *kPlistDoctype = "plistDoctype";
    // Binary files: what the layout of the file read said beyond its values (the order of its
    // dictionaries' keys), for writing it back the same.
    static constexpr const char *kPlistBinaryLayout = "plistBinaryLayout";
    static constexpr const char *kRootAttributes = "rootAttributes";
    static constexpr const char *kPositionBar = "positionBar";
    static constexpr const char *kNameBarInFile = "nameBarInFile";
    static constexpr const char *kPositionMenu = "positionMenu";
    static constexpr const char *kNameMenuInFile = "nameMenuInFile";
    static constexpr const char *kPositionsProxies = "positionsProxies";
    static constexpr const char *kProxyCollections = "proxyCollections";
    // Set when the root had no "Children": an empty tree is then written without it.
    static constexpr const char *kRootChildrenAbsent = "rootChildrenAbsent";
    static constexpr const char *kChildren = "Children";
    // kChildren as a string.
    static const QString &childrenKey();

    using StoreItemConverter = BmItemPtr (*)(const platform::Value &storeItem);
    using ItemToStoreConverter = platform::Value (*)(const BmItem &item, const PlistTypeStore &store);

    QString className() const override { return QStringLiteral("PlistTypeStore"); }
    // Each folder is two levels of the property list (its dictionary and its children's
    // array), below the root's two and above a bookmark's two.
    int deepestFolderNesting() const override { return (platform::PropertyList::kMaxDepth - 4) / 2; }

    // The item conversion of the writer; the base logs and answers null.
    virtual ItemToStoreConverter reformatQuendleToStore() const;
    // The file of the document's tree; empty when there is no tree or it cannot be written.
    QByteArray storeDataFromTreeRestoringAsRead(bool restoringAsRead);
    // The same file handed to sink in pieces as it is made, straight from the items (so that
    // neither it nor a tree of values for it ever lies whole in memory); false when there is no
    // tree or the sink refused a piece (all but the last logged). A binary file lies whole in
    // memory before it goes, unless patch is given: the references filled in after their piece
    // went are then written through it.
    bool writeStoreDataFromTree(bool restoringAsRead, const platform::PlistPieceSink &sink,
                                const platform::PlistPatchSink &patch = {});
    // Whether the file written as read would hold exactly bytes: it is made piece by piece,
    // each compared as it comes, and stops at the first difference.
    bool writesBackIdentically(const QByteArray &bytes);
    // Whether read (the values read from the file) equals what the file written as read would
    // hold, compared item by item as each entry is made: no output is written or read again,
    // and the entries never lie whole in memory.
    bool storeTreeRestoringAsReadEquals(const platform::Value &read);
    // Whether the property list in bytes (which did not come back byte for byte) holds in value
    // what the file written as read would hold. An XML file is compared as it is read, a few
    // entries at a time, so that neither its values nor the items' entries lie whole in memory;
    // another is read whole, then compared as above.
    bool readBackEqualsInValue(const QByteArray &bytes);
    // Builds the document's tree from a parsed root; 0, or kResultBadData for a malformed one.
    virtual int setTreeFromStoreTree(const platform::Value &root);
    // The same for a parsed root that nobody else holds: the reader takes it apart as it
    // goes, so the file's values and the new items are not held in full at the same time.
    virtual int takeStoreTree(platform::Value &&root) { return readStoreTree(root, true); }
    // Parses data and records its format (and DOCTYPE); nil, logged, when the data is no
    // property list. The result holds nothing of data.
    platform::Value parsePlistData(const QByteArray &data);
    // Parses data and builds the tree: 0, or kResultBadData when the data is no property list
    // or holds values of the wrong type.
    int setTreeFromPlistData(const QByteArray &data);

    // Reader hooks (the tree transformer's reformatter and children extractor).
    static BmItemPtr reformatToQuendleFromStoreClass(const platform::Value &entry, StoreItemConverter storeClass);
    static std::vector<platform::Value> childrenWithUppercaseC(const platform::Value &entry);
    // Writer hooks.
    static const platform::Value &children(const platform::Value &entry);
    static qsizetype numberOfChildren(const platform::Value &entry);
    static void moveToNewPlistParent(platform::Value &entry, platform::Value &newParent);

protected:
    using Store::Store;

    enum class RootRole { Skip, Proxy, Bar, Menu, Ordinary };
    enum class EntryCheck { Ok, Skip, Bad };

    // How an entry of the root's "Children" is read, given whether a bar or menu was met.
    virtual RootRole roleOfRootEntry(const platform::Value &entry, bool haveBar, bool haveMenu) const = 0;
    // Whether the keys of one entry have the types the format gives them. why names the
    // problem for the log.
    virtual EntryCheck checkStoreItem(const platform::Value &entry, bool atRoot, QString *why) const = 0;
    virtual StoreItemConverter storeItemConverter() const = 0;
    // The check of one entry and, with item, its conversion (null when the entry makes no
    // item; an entry that is not Ok may be left unconverted). The default asks
    // checkStoreItem, then the store's converter; a subclass may do both in one pass.
    virtual EntryCheck readStoreItem(const platform::Value &entry, bool atRoot, BmItemPtr *item,
                                     QString *why) const;
    // The reader shared by the subclasses. With consume, root is taken apart while it is read
    // (it must be held by nobody else); without, it is left as it was.
    int readStoreTree(platform::Value &root, bool consume);

private:
    // What the file is written from: the root's own keys, and the elements of its "Children"
    // in order, each an item's entry (its children follow from the item) or a value kept whole
    // (a proxy collection); with the file's format and XML options.
    struct StoreLayout {
        struct Element {
            platform::Value entry;
            const BmItem *item = nullptr;
        };
        platform::Dict rootAttributes;
        bool writeChildren = true;
        std::vector<Element> elements;
        platform::PlistFormat format = platform::PlistFormat::Xml;
        platform::PlistXmlOptions options;
        platform::PlistBinaryLayout binaryLayout;
        ItemToStoreConverter convert = nullptr;
    };

    int readTree(platform::Value &entry, bool atRoot, int depth, bool consume, BmItemPtr *item) const;
    // What the entries of the root's "Children" make, taken in file order.
    struct RootEntries;
    // The tree and the file properties, once the whole file has been read.
    void installTree(platform::Dict &&attributes, bool rootChildrenAbsent, RootEntries &&entries);
    // Reads data (XML or binary) a list at a time, each entry made into its item as the reader
    // hands it over, so that the file's values never lie whole in memory. False, with nothing
    // changed, where the file is not read or holds what only a reading of the whole tree
    // handles (an entry refused, or kept whole with entries of its own); its logs are left to
    // that reading.
    bool readTreeAsHandedOver(const QByteArray &data, platform::PlistFormat format);
    // False, logged, without a tree.
    bool storeLayoutRestoringAsRead(bool restoringAsRead, StoreLayout *layout);
    // The entry of item (converted already) with the entries of its children, as values.
    platform::Value storeTreeOf(const BmItem &item, platform::Value entry, ItemToStoreConverter convert) const;
    // Whether read equals storeTreeOf(item, entry, convert), without making it.
    bool equalsStoreTreeOf(const platform::Value &read, const BmItem &item, platform::Value entry,
                           ItemToStoreConverter convert) const;
    // The same written straight to XML as the items are converted, one entry at a time; each
    // item's subtree is written by writeItem(item, entry, indent).
    template <typename WriteItem>
    bool writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out, WriteItem &&writeItem) const;
    bool writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out) const;
    bool writeXmlOfItem(platform::PlistXmlStream &out, const BmItem &item, platform::Value entry, int indent,
                        ItemToStoreConverter convert) const;
    // The same in the binary form: subtrees of a couple of thousand items are made into values
    // and written whole; larger ones are opened.
    bool writeBinaryOfLayout(const StoreLayout &layout, platform::PlistBinaryStream &out) const;
    struct BinaryRun;
    bool writeBinaryOfChildren(BinaryRun &run, std::vector<std::pair<platform::Value, const BmItem *>> &children) const;
    bool writeBinaryOfItem(BinaryRun &run, const BmItem &item, platform::Value entry) const;
    // A dictionary whose children (elements) go in its key's place.
    bool writeBinaryOfDict(BinaryRun &run, const platform::Dict &parent,
                           std::vector<std::pair<platform::Value, const BmItem *>> &elements) const;
};
