#pragma once

// Store: the reader and writer of one collection's bookmark format, owned by the collection's
// document. The base keeps what every format shares: the file properties (what a file holds
// beyond the item tree, so that the file can be written back as read), the password of a web
// service, the error of the last get or put, the completion of an asynchronous put, the sets
// of pending server changes, the item side store "itemProps" of the user defaults, the two
// server-sync dates, a walk over an item tree and the tag string conversions.
//
// Concrete stores derive from it and register their class name ("SafariStore", ...) so that
// a document can make its store from the collection's browser name.

#include "app/stores/StoreDocLink.h"
#include "framework/KxError.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <QSet>
#include <unordered_set>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class BmItem;
class Store;
using BmItemPtr = std::shared_ptr<BmItem>;
using BmItemList = std::vector<BmItemPtr>;
using StorePtr = std::shared_ptr<Store>;

// What a save asks of the side-store walk: items that got no persistent identifier are
// collected in failedItems; tryHard is passed on to the identifier maker.
struct StoreFailureInfo {
    BmItemList failedItems;
    bool tryHard = false;
};

// The completion of an asynchronous put: called with the document's flag that something was
// written (didWriteSomething, which putDidSomething(true) sets before the call).
struct StorePutCompletion {
    std::function<void(bool didWriteSomething)> invoke;
    bool didWriteSomething = false;
};

class Store {
public:
    static constexpr const char *kStoreSyncedWithServer = "StoreSyncedWithServer";
    static constexpr const char *kServerSyncedWithStore = "ServerSyncedWithStore";
    static constexpr const char *kItemPropsKey = "itemProps";
    // Entry keys of "itemProps".
    static constexpr const char *kPropBSN = "BSN";
    static constexpr const char *kPropFalseAlarm = "FA";
    static constexpr const char *kPropAllowedDupe = "AD";
    static constexpr const char *kPropSorted = "S";
    static constexpr const char *kPropSafariSeparator = "SS";
    static constexpr const char *kPropSafariComments = "SC";
    static constexpr const char *kPropSafariShortcut = "SK";

    using Factory = std::function<StorePtr(const std::weak_ptr<StoreDocLink> &doc)>;

    virtual ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Making. storeWithBmDoc is each class's own; storeWithClassName makes the registered class
    // of that name (null when none is registered).
    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc);
    static void registerStoreClass(const QString &className, Factory factory);
    static StorePtr storeWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc);
    static bool hasStoreClass(const QString &className);

    virtual QString className() const { return QStringLiteral("Store"); }
    QString description() const;
    // The deepest nesting of folders a file of the store holds and its reader takes again; a
    // deeper tree is not written.
    virtual int deepestFolderNesting() const;

    // Tags. The delimiter is the class's (empty stands for ",").
    virtual QString tagDelimiter() const { return {}; }
    platform::StringSet tagSetFromString(const QString &string) const;
    QString tagStringFromSet(const platform::StringSet &tags) const;
    static platform::StringSet tagSetFromString(const QString &string, const QString &delimiter);
    static QString tagStringFromSet(const platform::StringSet &tags, const QString &delimiter);

    // The base cannot convert: it logs and answers null.
    static BmItemPtr bmItemFromStoreItem(const platform::Value &storeItem);
    platform::Value storeItemFromBmItem(const BmItem &item) const;

    // Accessors.
    const platform::Value &fileProperties() const { return fileProperties_; }
    platform::Dict &mutableFileProperties() { return fileProperties_.mutableDict(); }
    void setFileProperties(const platform::Value &properties) { fileProperties_ = properties; }
    virtual platform::Value filePropertiesBar() const { return {}; }
    virtual platform::Value filePropertiesMenu() const { return {}; }
    virtual platform::Value filePropertiesShared() const { return {}; }
    QString serverPassword() const { return serverPassword_; }
    void setServerPassword(const QString &password) { serverPassword_ = password; }
    const std::optional<KxError> &error() const { return error_; }
    void setError(std::optional<KxError> error) { error_ = std::move(error); }
    const std::optional<StorePutCompletion> &putDoneInvocation() const { return putDoneInvocation_; }
    void setPutDoneInvocation(std::optional<StorePutCompletion> completion)
    {
        putDoneInvocation_ = std::move(completion);
    }
    QString dumpPath() const { return dumpPath_; }
    void setDumpPath(const QString &path) { dumpPath_ = path; }

    void setBmDoc_Weakly(const std::weak_ptr<StoreDocLink> &doc) { bmDoc_ = doc; }
    std::shared_ptr<StoreDocLink> bmDoc() const { return bmDoc_.lock(); }
    BrowfilePtr browfile() const;
    QString filePath() const;
    QString filePathBar() const;
    QString filePathMenu() const;
    QString filePathShared() const;
    // Where a debug copy of the file at path goes: BookmarksQuendle.plist for Bookmarks.plist,
    // in the collection's folder.
    QString filePathTempDebugForPath(const QString &path) const;

    std::unordered_set<BmItemPtr> &pendingDeletions() { return pendingDeletions_; }
    std::unordered_set<BmItemPtr> &pendingAdditions() { return pendingAdditions_; }

    // The browser's default file properties (resource "fPD_<browser>.plist"); nil when the
    // resource is missing or unreadable.
    void setFilePropertiesToBrowsersDefaults();

    // The "itemProps" side store, one item at a time. Between beginItemPropsBatch and
    // endItemPropsBatch the store works on one copy read at the beginning and written (with
    // the keys to clear removed) at the end; outside a batch each call reads and writes the
    // user default itself.
    void syncFromUserDefaultsQuendlePropertiesOfItem(BmItem &item, const platform::Value &unusedObject = {});
    void syncToUserDefaultsQuendlePropertiesOfItem(BmItem &item, StoreFailureInfo &failureInfo);
    void beginItemPropsBatch();
    // Writes the batch back when anything changed; true when there was nothing to write or
    // the write succeeded.
    bool endItemPropsBatch();
    // A whole tree (the root included): "itemProps" read once, and for the save written once.
    void syncFromUserDefaultsQuendlePropertiesOfTree(BmItem &root);
    bool syncToUserDefaultsQuendlePropertiesOfTree(BmItem &root, StoreFailureInfo &failureInfo);

    // Server sync.
    virtual platform::Date lastModifiedAtServer() const;
    virtual void refreshTruthLastModifiedAtServer();
    void markServerSyncedWithStore();
    void markStoreSyncedWithServer();
    bool isSyncedToTruth();

    // Web services and databases.
    // Reads a database collection into the document (the Shiira store); the load result: 0
    // when a tree was installed. The base has no database: 231, no data.
    virtual int fetch() { return 231; }
    virtual void get();
    virtual void put();
    // Opens the service's own page of the collection in the web browser (services only).
    virtual void viewOnline() {}
    // Prepares an item about to be added to the collection (services that need it).
    virtual void tweakForStoreBmItem(BmItem &item) { (void)item; }
    // Drops the local cache of a web service's collection, so that the next read fetches it
    // anew (a revert); nothing for stores without one.
    virtual void trashCache() {}
    void putThenInvoke(StorePutCompletion completion);
    void putDidSomething(bool didSomething);
    // Offers, in the shared alert, the diagnostic dump of downloaded data into a folder on the
    // desktop when the current event holds Command and Shift; sets dumpPath when accepted.
    void initializeOptionalDebugDump();
    // Whether the current event holds Command and Shift; the application sets it, a faceless
    // process never answers yes.
    static std::function<bool()> currentEventHasCommandAndShift;

    // Sends fn(item, object) for the item, then, for a container, recursively for its children
    // from the last to the first.
    void recursivelyPerformSelector(const std::function<void(Store &, BmItem &, const platform::Value &)> &fn,
                                    BmItem &root, const platform::Value &object = {});

protected:
    explicit Store(const std::weak_ptr<StoreDocLink> &doc);  // initWithBmDoc
    // The whole "itemProps" user default, read and stored back (and the defaults synchronised).
    virtual platform::Dict readItemProps() const;
    virtual bool writeItemProps(platform::Dict props);

    template <typename T>
    static std::shared_ptr<T> make(const std::weak_ptr<StoreDocLink> &doc)
    {
        return std::shared_ptr<T>(new T(doc));
    }

private:
    void removeItemPropsKey(const QString &identifier);
    // Whether the collection is Safari's (some side properties are only its own).
    bool isSafari() const;
    // What syncToUserDefaultsQuendlePropertiesOfItem keeps of an item (nothing for most); it
    // only reads the item.
    platform::Dict sidePropertiesOf(const BmItem &item, bool safari) const;
    // Keeps entry for item, or, where it is empty, clears what was kept under the identifier
    // the item holds (stored, as found in it).
    void syncSideProperties(BmItem &item, platform::Dict &&entry, const QString *stored,
                            StoreFailureInfo &failureInfo);

    std::weak_ptr<StoreDocLink> bmDoc_;
    QString serverPassword_;
    platform::Value fileProperties_;
    std::optional<KxError> error_;
    std::optional<StorePutCompletion> putDoneInvocation_;
    std::unordered_set<BmItemPtr> pendingAdditions_;
    std::unordered_set<BmItemPtr> pendingDeletions_;
    QString dumpPath_;
    platform::ObserverToken storeSyncedToken_;
    platform::ObserverToken serverSyncedToken_;
    // The batch copy of "itemProps" and what the batch changed.
    std::optional<platform::Dict> itemPropsBatch_;
    QList<QString> batchKeysToClear_;  // in walk order, repeats and all
    bool batchChanged_ = false;
};
