/*
 * Holds what bookmark stores share: a registry that makes a store from a class name, tag strings,
 * the dates that tell whether a store is in step with its server, and item properties kept outside
 * the browser's file. Those properties sit in the user defaults as one dictionary keyed by
 * persistent identifier, and a write replaces it whole. A tree sync therefore loads it once as a
 * batch, lets the per-item code work on that copy and writes it back at the end if something
 * changed. The Browfile is reached through a weak document link, so it is fetched anew for each
 * use and may be null.
 */
#include "app/stores/Store.h"

#include "app/stores/CollectionServices.h"
#include "framework/ArrayExtras.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "itemcore/BmItem.h"
#include "platform/Bundle.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

using platform::Date;
using platform::Dict;
using platform::UserDefaults;
using platform::Value;

namespace {

// The platform's distant past: the start of year 1.
constexpr double kDistantPastSince2001 = Browfile::kDistantPast;

// Calls fn on item, then walks its children from the last. With copyChildren the children
// are taken from a copy of the list (fn may change the lists of the items it is given).
template <bool copyChildren, typename Fn>
void walkItemThenChildrenFromLast(BmItem &item, const Fn &fn)
{
    // fn runs before the node type is read, so a type that fn has just set decides whether the
    // children are visited.
    fn(item);
    if (item.nodeType() > BmItem::kMaxContainerType)
        return;
    std::optional<BmItemList> copy;
    if constexpr (copyChildren)
        copy = item.children();
    // Without the copy this refers to the item's live list, so fn must not add or remove children
    // during the walk.
    const BmItemList &children = copy ? *copy : item.children();
    // A root with children A and B is visited as root, B, A. Null entries are skipped.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it)
            walkItemThenChildrenFromLast<copyChildren>(**it, fn);
}

std::map<QString, Store::Factory> &storeClasses()
{
    // Built on first use, so a class can register from a static initialiser in another file
    // whatever the order of initialisation.
    static std::map<QString, Store::Factory> classes;
    return classes;
}

// An empty path or a missing file gives the distant past, which loses against any real date when
// the latest one is sought. Milliseconds become fractional seconds: 1500 ms is 1.5.
Date modificationDateOfPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Date{kDistantPastSince2001};
    return Date::fromUnix(double(info.lastModified().toMSecsSinceEpoch()) / 1000.0);
}

}  // namespace

// Until the application installs a real check this answers false, and initializeOptionalDebugDump
// returns without asking.
std::function<bool()> Store::currentEventHasCommandAndShift = []() { return false; };

Store::Store(const std::weak_ptr<StoreDocLink> &doc) : bmDoc_(doc)
{
    auto &center = platform::NotificationCenter::defaultCenter();
    storeSyncedToken_ = center.addObserver(
        this, [this](const platform::Notification &) { markStoreSyncedWithServer(); },
        QString::fromLatin1(kStoreSyncedWithServer), this);
    serverSyncedToken_ = center.addObserver(
        this, [this](const platform::Notification &) { markServerSyncedWithStore(); },
        QString::fromLatin1(kServerSyncedWithStore), this);
}

Store::~Store()
{
    // Handlers capture this store: they must go with it.
    auto &center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(storeSyncedToken_);
    center.removeObserver(serverSyncedToken_);
}

StorePtr Store::storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc)
{
    return make<Store>(doc);
}

void Store::registerStoreClass(const QString &className, Factory factory)
{
    // Registering a name a second time replaces the earlier factory.
    storeClasses()[className] = std::move(factory);
}

StorePtr Store::storeWithClassName(const QString &className, const std::weak_ptr<StoreDocLink> &doc)
{
    const auto it = storeClasses().find(className);
    // An unknown name and an empty factory both give a null store; calling an empty std::function
    // would throw.
    if (it == storeClasses().end() || !it->second)
        return {};
    return it->second(doc);
}

bool Store::hasStoreClass(const QString &className)
{
    return storeClasses().count(className) > 0;
}

QString Store::description() const
{
    const auto doc = bmDoc();
    const QString name = doc ? doc->displayName() : QStringLiteral("(null)");
    return QStringLiteral("Store for %1, class = %2").arg(name, className());
}

platform::StringSet Store::tagSetFromString(const QString &string) const
{
    return tagSetFromString(string, tagDelimiter());
}

QString Store::tagStringFromSet(const platform::StringSet &tags) const
{
    return tagStringFromSet(tags, tagDelimiter());
}

// Pieces are trimmed, and empty or repeated ones vanish: "a, b,,a" with a comma gives the set of a
// and b. An empty delimiter means a comma.
platform::StringSet Store::tagSetFromString(const QString &string, const QString &delimiter)
{
    const QString d = delimiter.isEmpty() ? QStringLiteral(",") : delimiter;
    platform::StringSet tags;
    for (const QString &tag : KxArrayByTrimmingWhitespaceFromStringsAndRemovingEmptyStrings(string.split(d)))
        if (!tag.isEmpty())
            tags.insert(tag);
    return tags;
}

QString Store::tagStringFromSet(const platform::StringSet &tags, const QString &delimiter)
{
    // The space after the delimiter is for reading only; tagSetFromString trims it off again. Tags
    // a and b become "a, b".
    const QString joint = (delimiter.isEmpty() ? QStringLiteral(",") : delimiter) + QLatin1Char(' ');
    QString out;
    bool first = true;
    for (const QString &tag : tags) {
        if (!first)
            out += joint;
        out += tag;
        first = false;
    }
    return out;
}

// Fallback for a store class that brings no converter of its own: it logs and returns null, so
// callers must expect a null item.
BmItemPtr Store::bmItemFromStoreItem(const Value &)
{
    KxLog(0, "Error 458-6589.  No override of bmItemFromStoreItem: for class %@", "Store");
    KxLog(0, "Cannot convert a store item of class %@ to a bookmark", "Store");
    return {};
}

Value Store::storeItemFromBmItem(const BmItem &) const
{
    KxLog(0, "Forgot to override storeItemFromBmItem?");
    return {};
}

// Null once the document is gone. The path getters below turn that into an empty string.
BrowfilePtr Store::browfile() const
{
    const auto doc = bmDoc();
    return doc ? doc->browfile() : BrowfilePtr();
}

QString Store::filePath() const
{
    const BrowfilePtr b = browfile();
    return b ? b->filePath() : QString();
}

QString Store::filePathBar() const
{
    const BrowfilePtr b = browfile();
    return b ? b->filePathBar() : QString();
}

QString Store::filePathMenu() const
{
    const BrowfilePtr b = browfile();
    return b ? b->filePathMenu() : QString();
}

QString Store::filePathShared() const
{
    const BrowfilePtr b = browfile();
    return b ? b->filePathShared() : QString();
}

// Puts the application name between the first two dot-separated pieces of the file name, so
// "Bookmarks.plist" becomes "Bookmarks", the application name, then ".plist". Pieces after the
// second are dropped. Without a parent folder the bare name is returned.
QString Store::filePathTempDebugForPath(const QString &path) const
{
    const QString last = path.section(QLatin1Char('/'), -1);
    const QStringList pieces = last.split(QLatin1Char('.'));
    QString name = pieces.value(0) + CollectionServices::applicationName();
    if (pieces.size() > 1)
        name += QLatin1Char('.') + pieces.value(1);
    const BrowfilePtr b = browfile();
    const QString parent = b ? b->filePathParent() : QString();
    return parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
}

void Store::setFilePropertiesToBrowsersDefaults()
{
    // Cleared first, so each early return below leaves nil properties and not those of an earlier
    // call.
    fileProperties_ = Value();
    const BrowfilePtr b = browfile();
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    if (!b || !bundle)
        return;
    const QString path = bundle->pathForResource(QStringLiteral("fPD_") + b->browservName(), QStringLiteral("plist"));
    QByteArray data;
    if (path.isEmpty() || !platform::FileIO::readAll(path, &data)) {
        KxLog(0, "No default file properties for %@", b->browservName());
        return;
    }
    Value plist = platform::PropertyList::read(data);
    // A resource whose root is not a dictionary is ignored, as the file properties are expected to
    // be one.
    if (plist.isDict())
        fileProperties_ = std::move(plist);
}

// --- "itemProps" -------------------------------------------------------------------------

Dict Store::readItemProps() const
{
    return UserDefaults::standard().dictionaryForKey(QString::fromLatin1(kItemPropsKey));
}

// Replaces the whole stored dictionary, so callers must pass every entry they want to keep, not
// just the changed one. It succeeds when both setting and synchronizing do.
bool Store::writeItemProps(Dict props)
{
    auto &defaults = UserDefaults::standard();
    if (!defaults.setObject(Value(std::move(props)), QString::fromLatin1(kItemPropsKey)) || !defaults.synchronize()) {
        KxLog(0, "Could not store the item side properties (%@)", className());
        return false;
    }
    return true;
}

void Store::syncFromUserDefaultsQuendlePropertiesOfItem(BmItem &item, const Value &)
{
    const QString identifier = item.persistentidentifier();
    if (identifier.isEmpty())
        return;
    // Within a batch the entry comes from the copy in memory, which spares a read of the whole
    // dictionary per item and sees changes not yet written.
    Value entry;
    if (itemPropsBatch_)
        entry = itemPropsBatch_->value(identifier);
    else
        entry = readItemProps().value(identifier);
    if (!entry.isDict())
        return;
    // For this key, the allowed duplicate and the separator, presence alone counts, whatever the
    // value. That fits sidePropertiesOf, which leaves the key out instead of storing false.
    if (!entry[kPropFalseAlarm].isNil())
        item.setFalsealarm(Value(true));
    if (!entry[kPropAllowedDupe].isNil())
        item.setAlloweddupe(Value(true));
    if (!entry[kPropSorted].isNil())
        item.setSorted(entry[kPropSorted]);
    // The file holds a separator as an ordinary bookmark, so both its name and its node type have
    // to be replaced here.
    if (!entry[kPropSafariSeparator].isNil()) {
        item.setName(Value(KxLocalizedString(QStringLiteral("001_Camino_separator"))));
        item.setNodeType(BmItem::Separator);
    }
    if (entry[kPropSafariComments].isString())
        item.setComments(entry[kPropSafariComments]);
    if (entry[kPropSafariShortcut].isString())
        item.setShortcut(entry[kPropSafariShortcut]);
}

bool Store::isSafari() const
{
    const BrowfilePtr b = browfile();
    return b && b->browservName() == QLatin1String("Safari");
}

// Collects what has to be stored for the item. An empty result means there is nothing to keep, and
// syncSideProperties then clears an old entry. Separators, comments and shortcuts are added for
// Safari alone.
Dict Store::sidePropertiesOf(const BmItem &item, bool safari) const
{
    Dict entry;
    const Value sorted = item.sortedKeyIfForced();
    if (!sorted.isNil())
        entry.insert(QString::fromLatin1(kPropSorted), sorted);
    if (item.falsealarm().toBool())
        entry.insert(QString::fromLatin1(kPropFalseAlarm), Value(true));
    if (item.alloweddupe().toBool())
        entry.insert(QString::fromLatin1(kPropAllowedDupe), Value(true));
    if (safari) {
        if (item.isSeparator())
            entry.insert(QString::fromLatin1(kPropSafariSeparator), Value(true));
        if (item.comments().isString() && !item.comments().toString().isEmpty())
            entry.insert(QString::fromLatin1(kPropSafariComments), item.comments());
        if (item.shortcut().isString() && !item.shortcut().toString().isEmpty())
            entry.insert(QString::fromLatin1(kPropSafariShortcut), item.shortcut());
    }
    return entry;
}

void Store::syncToUserDefaultsQuendlePropertiesOfItem(BmItem &item, StoreFailureInfo &failureInfo)
{
    // The identifier is passed as it stands, possibly null, and none is created here: an item
    // without properties should not gain one.
    syncSideProperties(item, sidePropertiesOf(item, isSafari()),
                       item.objectForKey(BmItem::kPersistentIdentifier).stringIf(), failureInfo);
}

// Stores a non-empty entry under the item's identifier, or clears the old one when entry is empty.
// The stored argument matters just for clearing and may be null otherwise. Inside a batch both
// happen in memory and wait for endItemPropsBatch; outside it they go to the document or the user
// defaults.
void Store::syncSideProperties(BmItem &item, Dict &&entry, const QString *stored, StoreFailureInfo &failureInfo)
{
    if (entry.isEmpty()) {
        // Most items have nothing stored, and a batch only clears what it holds when the item
        // is met.
        if (!stored || stored->isEmpty())
            return;
        if (itemPropsBatch_) {
            if (itemPropsBatch_->contains(*stored))
                batchKeysToClear_.append(*stored);
            return;
        }
        // stored points into the item's own data; the copy stays valid whatever the calls below do
        // to the item.
        const QString identifier = *stored;
        // A living document collects the keys to clear; without one the key is removed from the
        // user defaults at once.
        if (const auto doc = bmDoc()) {
            doc->addItemKeyToClearFromUserDefaults(identifier);
        } else {
            removeItemPropsKey(identifier);
        }
        return;
    }

    const BrowfilePtr b = browfile();
    // Reached just for items that have something to store, so an identifier is created where a key
    // is really needed.
    const QString identifier = item.persistentIdentifierCreateIfNoneTryHard(failureInfo.tryHard);
    KxLog(5, "Side properties for item %@", identifier);
    // Without an identifier there is no key to store under. The item is reported through
    // failureInfo, and a tree sync goes on with the next one.
    if (identifier.isEmpty()) {
        failureInfo.failedItems.push_back(item.shared_from_this());
        return;
    }
    // Added after the test for an empty entry; put in earlier, it would make every entry look
    // worth storing.
    entry.insert(QString::fromLatin1(kPropBSN), Value(b ? b->identifier() : QString()));
    if (itemPropsBatch_) {
        Value newEntry(std::move(entry));
        // An equal entry leaves batchChanged_ alone, so syncing an unchanged tree ends without a
        // write.
        if (itemPropsBatch_->value(identifier) != newEntry) {
            itemPropsBatch_->insert(identifier, std::move(newEntry));
            batchChanged_ = true;
        }
        return;
    }
    // Outside a batch each item costs a read and a write of the whole dictionary, which is why
    // trees are synced in a batch.
    Dict props = readItemProps();
    props.insert(identifier, Value(std::move(entry)));
    writeItemProps(std::move(props));
}

void Store::removeItemPropsKey(const QString &identifier)
{
    Dict props = readItemProps();
    // When the key was not there, nothing has changed and the write is skipped.
    if (props.remove(identifier))
        writeItemProps(std::move(props));
}

// Takes a copy of the stored dictionary that the per-item methods use until the batch ends.
// Beginning again while a batch is open discards its pending changes.
void Store::beginItemPropsBatch()
{
    itemPropsBatch_ = readItemProps();
    batchKeysToClear_.clear();
    batchChanged_ = false;
}

bool Store::endItemPropsBatch()
{
    if (!itemPropsBatch_)
        return true;
    // The batch is closed before the write, so a failed write does not leave later calls working
    // on an old copy.
    Dict props = std::move(*itemPropsBatch_);
    itemPropsBatch_.reset();
    if (!props.isEmpty()) {
        for (const QString &key : std::as_const(batchKeysToClear_))
            batchChanged_ = props.remove(key) || batchChanged_;
    }
    batchKeysToClear_.clear();
    // Nothing to write counts as success.
    if (!batchChanged_)
        return true;
    batchChanged_ = false;
    return writeItemProps(std::move(props));
}

void Store::syncFromUserDefaultsQuendlePropertiesOfTree(BmItem &root)
{
    // A batch opened by the caller is used and left open; one opened here is closed here.
    const bool ownBatch = !itemPropsBatch_;
    if (ownBatch)
        beginItemPropsBatch();
    // Without any stored properties no item has any to take: the tree is not walked.
    if (!itemPropsBatch_->isEmpty())
        recursivelyPerformSelector(
            [](Store &s, BmItem &item, const Value &o) { s.syncFromUserDefaultsQuendlePropertiesOfItem(item, o); },
            root);
    if (ownBatch) {
        itemPropsBatch_.reset();  // a read changes nothing
        batchKeysToClear_.clear();
        batchChanged_ = false;
    }
}

bool Store::syncToUserDefaultsQuendlePropertiesOfTree(BmItem &root, StoreFailureInfo &failureInfo)
{
    const bool ownBatch = !itemPropsBatch_;
    if (ownBatch)
        beginItemPropsBatch();
    // The items in the order of recursivelyPerformSelector (an item, then its children from
    // the last), gathered before any is synced.
    std::vector<BmItem *> items;
    walkItemThenChildrenFromLast<false>(root, [&items](BmItem &item) { items.push_back(&item); });
    // Looked up once for the whole tree, as the answer is the same for each item.
    const bool safari = isSafari();
    for (BmItem *item : items) {
        Dict entry = sidePropertiesOf(*item, safari);
        // The old identifier is needed just to clear an entry. An item with neither properties nor
        // an identifier is passed over.
        const QString *stored =
            entry.isEmpty() ? item->objectForKey(BmItem::kPersistentIdentifier).stringIf() : nullptr;
        if (!entry.isEmpty() || stored)
            syncSideProperties(*item, std::move(entry), stored, failureInfo);
    }
    // With the caller's batch nothing is written yet, so true says nothing about the write; its
    // result comes from the caller's endItemPropsBatch.
    return ownBatch ? endItemPropsBatch() : true;
}

// --- Server sync ---------------------------------------------------------------------------

Date Store::lastModifiedAtServer() const
{
    // The oldest date there is, so a comparison with it does not make the server look changed.
    return Date{kDistantPastSince2001};
}

void Store::refreshTruthLastModifiedAtServer()
{
    const BrowfilePtr b = browfile();
    // For a browser that is not an installed application there is no local file date to take, and
    // the recorded date stays as it is.
    if (!b || !b->isAnInstallableApp())
        return;
    Date latest;
    if (!b->filePath().isEmpty()) {
        latest = modificationDateOfPath(b->filePath());
    } else {
        latest = Date{kDistantPastSince2001};
        // With several files the newest decides: bar at 100, menu missing and shared at 250 give
        // 250.
        for (const QString &path : {b->filePathBar(), b->filePathMenu(), b->filePathShared()})
            latest.seconds = std::max(latest.seconds, modificationDateOfPath(path).seconds);
    }
    b->setLastModifiedAtServer(Value(latest));
}

void Store::markStoreSyncedWithServer()
{
    const BrowfilePtr b = browfile();
    if (!b)
        return;
    Date date = Date::now();
    const Value modified = b->lastModifiedAtServer();
    // Takes the later of now and the server's date, so the store counts as synced even when that
    // date is ahead of the clock. With now 100 and modified 105, synced becomes 105, and
    // isSyncedToTruth finds 105 not greater than 105.
    if (modified.isDate() && modified.toDate().seconds > date.seconds)
        date = modified.toDate();
    b->setLastSyncedWithServer(Value(date));
}

void Store::markServerSyncedWithStore()
{
    const BrowfilePtr b = browfile();
    if (!b)
        return;
    Date date = Date::now();
    const Value synced = b->lastSyncedWithServer();
    // The mirror case takes the earlier date, so that the store's own upload does not look like a
    // change at the server. With now 100 and synced 90, modified becomes 90, which is not later
    // than the sync.
    if (synced.isDate() && synced.toDate().seconds < date.seconds)
        date = synced.toDate();
    b->setLastModifiedAtServer(Value(date));
}

bool Store::isSyncedToTruth()
{
    // Must come first: the comparison below needs the present file dates, not those recorded
    // earlier.
    refreshTruthLastModifiedAtServer();
    const BrowfilePtr b = browfile();
    if (!b)
        return false;
    const Value synced = b->lastSyncedWithServer();
    // A store that has no sync date counts as not synced, while a missing modification date below
    // counts as no change. Equal dates are in step.
    if (!synced.isDate())
        return false;
    const Value modified = b->lastModifiedAtServer();
    return !(modified.isDate() && Browfile::settingSeconds(modified) > Browfile::settingSeconds(synced));
}

// --- Get and put ---------------------------------------------------------------------------

void Store::get()
{
    KxLog(0, "Internal error 458-3274");
}

void Store::put()
{
    KxLog(0, "Internal error 573-8957");
}

void Store::putThenInvoke(StorePutCompletion completion)
{
    // Stored before put() starts, because put() may report through putDidSomething before it
    // returns.
    putDoneInvocation_ = std::move(completion);
    put();
}

void Store::putDidSomething(bool didSomething)
{
    if (!putDoneInvocation_)
        return;
    // The flag stays set: after one call with true, a later call with false still passes true to
    // the completion.
    if (didSomething)
        putDoneInvocation_->didWriteSomething = true;
    // The completion may replace or drop the store's own copy: call a copy.
    const StorePutCompletion completion = *putDoneInvocation_;
    if (completion.invoke)
        completion.invoke(completion.didWriteSomething);
}

int Store::deepestFolderNesting() const
{
    return BmItem::kMaxReadDepth;
}

void Store::initializeOptionalDebugDump()
{
    if (!currentEventHasCommandAndShift || !currentEventHasCommandAndShift())
        return;
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
    const QString folder = desktop + QLatin1Char('/') + className();
    const QString readMeName = QStringLiteral("Read Me (Quendle).txt");

    KxAlert &alert = KxAlert::sharedAlert();
    // The alert is shared, so its present state is pushed here and popped at the end, whichever
    // button is chosen.
    const QString configuration = alert.pushConfiguration(QStringLiteral("GoogleStore.dumpPath"));
    alert.removeAllSubviews();
    alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("yes")));
    alert.setSecondButtonTitle(KxLocalizedString(QStringLiteral("no")));
    alert.setSmallText(QStringLiteral("You chose a command while holding Shift and Ctrl.\n\nThis is used "
                                      "for debugging, if you have an open support incident.  Would you like to write "
                                      "the following folder of downloaded data to your desktop?\n\n%1")
                           .arg(folder));
    alert.display();
    alert.runModalDialog();
    // 1 stands for the first button, "yes". Any other answer leaves dumpPath_ untouched and
    // creates nothing.
    if (alert.alertReturn() == 1) {
        alert.removeAllSubviews();
        alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("ok")));
        alert.setSmallText(QStringLiteral("After the misbehavior is complete, doubleclick the file:\n\n   %1\n\nIt "
                                          "will appear on your desktop and contain further instructions.")
                               .arg(readMeName));
        alert.display();
        alert.runModalDialog();
        dumpPath_ = folder;
        platform::FileIO::makePrivateFolder(folder);
        const QString readMe =
            QStringLiteral("To send files to Tolvane for analysis, please control-click or right-click on the "
                           "directory '%1' and then click 'Compress \"%1\"'.\n\nAttach the .zip archive which "
                           "appears to your email message.\n\nThank you for helping us to support Quendle.")
                .arg(className());
        // The read-me goes on the desktop beside the dump folder, not into it, so it is not part
        // of the folder that gets compressed.
        platform::FileIO::writeAtomically(desktop + QLatin1Char('/') + readMeName, readMe.toUtf8());
    }
    alert.popConfiguration(configuration);
}

void Store::recursivelyPerformSelector(const std::function<void(Store &, BmItem &, const Value &)> &fn, BmItem &root,
                                       const Value &object)
{
    // The operation may change the items' children.
    walkItemThenChildrenFromLast<true>(root, [&](BmItem &item) { fn(*this, item, object); });
}
