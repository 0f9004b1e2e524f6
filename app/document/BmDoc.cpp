/*
 * Keeps one bookmark collection open: it ties a browfile to a store, a tree of items and the
 * windows that show them, and hands loading and saving to helper objects. bmDocWithBrowfile first
 * makes the object and then runs its set-up, which needs shared pointers to the document. Changes
 * to the tree arrive as calls before and after the change; they keep the cached tag counts right
 * and go on to the following models. Those counts are kept for the main thread, and a change made
 * on another thread marks them stale. Closing announces itself first, so that pending edits end,
 * and then lets go of the collection's lock.
 */
#include "app/document/BmDoc.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDataSource.h"
#include "app/document/BmDocLoader.h"
#include "app/document/BmDocSaver.h"
#include "app/document/BmDocPolicy.h"
#include "app/document/BmPlugInServices.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Broker.h"
#include "app/document/Dupes.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/SortByOneKey.h"
#include "app/document/UIManager.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/GoogleStore.h"
#include "framework/KxAlert.h"
#include "framework/KxAppController.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/CollectionLock.h"
#include "platform/UserDefaults.h"

#include <QTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

using platform::Dict;
using platform::Value;

namespace {

// The process's own undo manager, for processes without an application controller.
KxUndoManager &processUndoManager()
{
    // Allocated once and not deleted, so the manager stays valid even for code that runs while the
    // process tears down its static objects.
    static KxUndoManager *manager = new KxUndoManager();
    return *manager;
}

// Whether a bookmark's tags hold any (or all) of the wanted tags, letter case aside. Texts
// equal but for case have the same length (case is folded one unit at a time), so most
// pairs are told apart without comparing their characters.
class TagMatcher {
public:
    // Keeps a reference to the wanted list, which must outlive the matcher. The flags in found_
    // run parallel to that list and are allocated once for a whole series of bookmarks.
    TagMatcher(const QStringList &wanted, bool any) : wanted_(wanted), any_(any), found_(wanted.size()) {}
    bool matches(const platform::StringSet &tags)
    {
        // The matcher is reused from bookmark to bookmark, so marks left by the last one would
        // count as found here.
        std::fill(found_.begin(), found_.end(), char(0));
        qsizetype count = 0;
        for (const QString &t : tags) {
            for (qsizetype i = 0; i < wanted_.size(); ++i) {
                const QString &w = wanted_.at(i);
                if (found_[i] || t.size() != w.size() || t.compare(w, Qt::CaseInsensitive) != 0)
                    continue;
                if (any_)
                    return true;
                // The inner loop goes on after a match, so one tag can satisfy two wanted texts
                // that differ in case. Wanted "News" and "news" against the single tag "NEWS":
                // both flags are set, the count reaches 2 and the answer is yes. The flags keep a
                // second tag "news" from counting the same wanted text twice.
                found_[i] = 1;
                if (++count == wanted_.size())
                    return true;
            }
        }
        // An empty wanted list ends here too, in either mode; allBookmarksOnlySortedBy therefore
        // does not consult the matcher when no tags are given.
        return false;
    }

private:
    const QStringList &wanted_;
    const bool any_;
    std::vector<char> found_;
};

}  // namespace

// Every observer is registered under this pointer, so the destructor can drop them all with one
// call. The lambdas capture the bare pointer and must not outlive the document.
BmDoc::BmDoc() : saver_(std::make_unique<BmDocSaver>(*this))
{
    // The document's own "KxDocumentWillClose" commits pending edits of its windows.
    willCloseToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const platform::Notification &) { endEditing(); }, QString::fromLatin1(kDocumentWillClose), this);
    // One Undo or Redo step counts as one change however many edits it replays: -1 for an
    // Undo, +1 for a Redo.
    const std::pair<const char *, int> steps[] = {{KxUndoManager::WillUndoChangeNotification, -1},
                                                  {KxUndoManager::WillRedoChangeNotification, 1},
                                                  {KxUndoManager::DidUndoChangeNotification, 0},
                                                  {KxUndoManager::DidRedoChangeNotification, 0}};
    for (const auto &[name, step] : steps)
        platform::NotificationCenter::defaultCenter().addObserver(
            this,
            [this, step = step](const platform::Notification &) {
                // The step stays non-zero from the "will" to the "did" notification. The document
                // only notes it here; its count moves when incrementMyChangeCount is called in
                // between. Clearing the flag at both ends lets the next step count again.
                undoStep_ = step;
                countedInUndoStep_ = false;
            },
            QString::fromLatin1(name));
}

BmDoc::~BmDoc()
{
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

// Returns null without a browfile, and for one whose store lives in a bundle when the policy does
// not open plug-in stores; callers must expect both.
std::shared_ptr<BmDoc> BmDoc::bmDocWithBrowfile(const BrowfilePtr &browfile)
{
    if (!browfile)
        return {};
    if (!browfile->nameOfBundleContainingCode().isEmpty() && !BmDocPolicy::current().opensPlugInStores()) {
        KxLog(0, "Skipping %@: its store is in %@, which is not loaded here", browfile->identifier(),
              browfile->nameOfBundleContainingCode());
        return {};
    }
    // Set-up is a second stage because shared_from_this works only once a shared pointer owns the
    // object, which is not yet so inside the constructor.
    std::shared_ptr<BmDoc> doc(new BmDoc());
    doc->setUpWithBrowfile(browfile);
    return doc;
}

void BmDoc::setUpWithBrowfile(const BrowfilePtr &browfile)
{
    // A browservName of "Google" gives "GoogleStore", and "OmniWeb" gives "OmniWebStore", the name
    // tested further down.
    const QString className = browfile->browservName() + QStringLiteral("Store");
    StorePtr store;
    // The document holds the store, so the store gets a weak link back; an owning one would keep
    // the pair alive for good.
    const std::weak_ptr<StoreDocLink> link = std::static_pointer_cast<StoreDocLink>(shared_from_this());
    if (!browfile->nameOfBundleContainingCode().isEmpty()) {
        if (BmPlugInServices::storeMaker())
            store = BmPlugInServices::storeMaker()(className, browfile->nameOfBundleContainingCode(), link);
        else
            KxLog(0, "Could not get path for bundle %@", browfile->nameOfBundleContainingCode());
    } else {
        store = Store::storeWithClassName(className, link);
    }
    // A missing store is logged but does not stop the set-up: the document exists with a null
    // store_, which is why code here checks store_ before using it.
    if (!store)
        KxLog(0, "Could not create store for %@", browfile->longDescription());
    setStore(store);
    dateRef1970Not2001_ = browfile->dateRef1970Not2001();
    browfile->setBmDoc_Weakly(shared_from_this());
    setBrowfile(browfile);
    setRoot({});
    isOmniWeb_ = className == QLatin1String("OmniWebStore");
    if (store)
        store->setFileProperties(Value(Dict{}));
    uiManager_ = std::make_shared<UIManager>(shared_from_this());
    clearMyChangeCount();
}

void BmDoc::setBrowfile(const BrowfilePtr &browfile)
{
    browfile_ = browfile;
}

int BmDoc::loadBookmarksFile()
{
    // The load may close the document: it lives until the load has ended.
    const std::shared_ptr<BmDoc> keep = shared_from_this();
    BmDocLoader loader(*this);
    // The loader lives on the stack, and loader_ points to it only while it runs, so that
    // noteFirefoxRepair and fetchbackBlobs reach the load in progress. The previous pointer is put
    // back afterwards, so a load nested in another leaves the outer one reachable.
    BmDocLoader *const outer = std::exchange(loader_, &loader);
    const int result = loader.load();
    loader_ = outer;
    return result;
}

void BmDoc::set_4_2_14_firefoxRepairYES()
{
    // Outside a load there is nothing to note it in, and the call does nothing.
    if (loader_)
        loader_->noteFirefoxRepair();
}

QList<QByteArray> BmDoc::fetchbackBlobs()
{
    // During a load the running loader answers, with whatever it has gathered; otherwise a
    // temporary one is made for this single question.
    return loader_ ? loader_->fetchbackBlobs() : BmDocLoader(*this).fetchbackBlobs();
}

// The saver is made in the constructor, so this and the forwarders below use it without a null
// check.
void BmDoc::saveDocument()
{
    saver_->saveDocument();
}

void BmDoc::saveDocumentAs()
{
    saver_->saveDocumentAs();
}

int BmDoc::saveToPath(const QString &path)
{
    return saver_->saveToPath(path);
}

int BmDoc::saveClose(bool close)
{
    return saver_->saveClose(close);
}

bool BmDoc::writeBookmarksFile(bool close)
{
    return saver_->writeBookmarksFile(close);
}

const std::optional<KxError> &BmDoc::lastSaveError() const
{
    return saver_->lastSaveError();
}

bool BmDoc::isSaving() const
{
    return saver_->isSaving();
}

QString BmDoc::storeClass() const
{
    return store_ ? store_->className() : QString();
}

std::shared_ptr<Dupes> BmDoc::dupes()
{
    if (!dupes_)
        dupes_ = std::make_shared<Dupes>(self());
    return dupes_;
}

std::shared_ptr<Broker> BmDoc::broker()
{
    if (!broker_)
        broker_ = std::make_shared<Broker>(self());
    return broker_;
}

std::shared_ptr<BmMainWindow> BmDoc::mainWindowController()
{
    // Stays null in a process that installed no window maker. Most methods here read mainWindow_
    // directly instead, so that refreshing or reporting progress does not create a window as a
    // side effect.
    if (!mainWindow_ && BmWindowServices::mainWindowMaker())
        mainWindow_ = BmWindowServices::mainWindowMaker()(*this);
    return mainWindow_;
}

void BmDoc::showWindow()
{
    if (const auto w = mainWindowController())
        w->showWindow();
}

Value BmDoc::frameAutosaveStringForWindowKey(const QString &key) const
{
    return browfile_ ? browfile_->prefObjectForKey(key) : Value();
}

void BmDoc::rememberFrameString(const Value &frame, const QString &key)
{
    if (browfile_)
        browfile_->setPrefObject(frame, key);
}

// Three edits in one pass of the event loop take the count from 0 to 1. Undoing them replays three
// edits with undoStep_ at -1: the first takes the count to 0 and the others find
// countedInUndoStep_ already set. Redo brings it back to 1 in the same way.
void BmDoc::incrementMyChangeCount()
{
    // Set on every call, even when the count below stays put: a second edit in the same pass is
    // still a change.
    dirtiedWhileSaving_ = true;
    if (undoStep_ != 0) {
        if (!std::exchange(countedInUndoStep_, true))
            myChangeCount_ += undoStep_;
    } else if (!std::exchange(countedThisPass_, true)) {
        // What one pass of the event loop changes is one step of Undo: it counts once.
        ++myChangeCount_;
        // A zero timer fires when control returns to the event loop, which ends the pass. The
        // document may be gone by then, hence the weak pointer.
        QTimer::singleShot(0, [weak = weak_from_this()] {
            if (const auto doc = weak.lock())
                doc->countedThisPass_ = false;
        });
    }
    if (mainWindow_)
        mainWindow_->setDocumentEdited(isDocumentEdited());
}

// ---- Forwarders ------------------------------------------------------------------------------

QString BmDoc::displayName() const
{
    // Without a browfile the forwarders in this section answer with an empty string, 0 or false,
    // except quendleFileType, which answers -1.
    return browfile_ ? browfile_->displayName() : QString();
}

QString BmDoc::representedFilename() const
{
    return browfile_ ? browfile_->representedFilename() : QString();
}

QString BmDoc::fileName() const
{
    return browfile_ ? browfile_->fileName() : QString();
}

unsigned BmDoc::maximumNodeTypeAllowedAtRoot() const
{
    return browfile_ ? browfile_->maximumNodeTypeAllowedAtRoot() : 0;
}

int BmDoc::minIndexForInsertionIntoRoot() const
{
    return browfile_ ? browfile_->minIndexForInsertionIntoRoot() : 0;
}

bool BmDoc::hasNastyBrowser() const
{
    return browfile_ && browfile_->hasNastyBrowser();
}

int BmDoc::storeMedia() const
{
    return browfile_ ? browfile_->storeMedia() : 0;
}

int BmDoc::quendleFileType() const
{
    return browfile_ ? browfile_->quendleFileType() : -1;
}

QString BmDoc::browservName() const
{
    return browfile_ ? browfile_->browservName() : QString();
}

QString BmDoc::browservDisplayName() const
{
    return browfile_ ? browfile_->browservDisplayName() : QString();
}

QString BmDoc::profileName() const
{
    return browfile_ ? browfile_->profileName() : QString();
}

QString BmDoc::identifier() const
{
    return browfile_ ? browfile_->identifier() : QString();
}

QString BmDoc::browserBundleIdentifier() const
{
    return browfile_ ? browfile_->browserBundleIdentifier() : QString();
}

QString BmDoc::browserBundle() const
{
    return browser().executable();
}

BrowserControl BmDoc::browser() const
{
    // Built anew at each call from the current browfile, so nothing needs refreshing when the
    // browfile is replaced.
    return BrowserControl(browserBundleIdentifier(), browservName());
}

QString BmDoc::description() const
{
    return QStringLiteral("BmDoc for %1").arg(identifier());
}

// ---- Tree and lists ----------------------------------------------------------------------------

BmItemPtr BmDoc::rootChildOfNodeType(uint32_t nodeType) const
{
    return root_ ? root_->firstChildOfNodeType(nodeType) : BmItemPtr();
}

namespace {

// Without an application object the answer is no, and countedTags then counts afresh on each call
// and stores nothing.
bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

QHash<QString, int> BmDoc::countedTags() const
{
    if (!root_)
        return {};
    // Counted once, then kept up to date by the changes of the tree (adjustTagCounts).
    const bool stale = tagCountsStale_.exchange(false);
    // The root is compared through a weak pointer, so counts of a tree that was freed cannot pass
    // for those of a new root at the same address.
    if (!isMainThread() || stale || !tagCountsValid_ || tagCountsRoot_.lock() != root_) {
        QHash<QString, int> counts;
        root_->visitTree([&counts](BmItem &item) {
            // Tags are told apart by exact spelling here, unlike in TagMatcher: "News" and "news"
            // get separate entries. Two bookmarks tagged {a, b} and {b} give a 1 and b 2.
            if (item.nodeType() == BmItem::Bookmark)
                for (const QString &tag : item.objectForKey(BmItem::kTags).set())
                    ++counts[tag];
        });
        // The cached members belong to the main thread, so another thread gets its own count and
        // leaves them untouched.
        if (!isMainThread())
            return counts;
        tagCounts_ = std::move(counts);
        tagCountsValid_ = true;
        tagCountsRoot_ = root_;
    }
    return tagCounts_;
}

// Adds or takes away the tags of every bookmark in a subtree. The subtree must be attached to the
// tree at the time of the call, since its root is compared with the document's: so it runs after
// an insertion but before a removal.
void BmDoc::adjustTagCounts(const BmItem &subtree, int sign)
{
    if (!tagCountsValid_)
        return;
    if (!isMainThread()) {
        tagCountsStale_ = true;
        return;
    }
    // A subtree outside the current tree, or counts that belong to another root, cannot be
    // corrected by adding and subtracting. The counts are given up, and countedTags goes through
    // the whole tree when next asked.
    if (!root_ || subtree.rootItem() != root_.get() || tagCountsRoot_.lock() != root_) {
        tagCountsValid_ = false;
        return;
    }
    // An explicit stack replaces recursion, so deeply nested folders do not use up the call stack.
    // The order of the visits does not matter to the sums.
    std::vector<const BmItem *> pending{&subtree};
    while (!pending.empty()) {
        const BmItem *item = pending.back();
        pending.pop_back();
        if (item->nodeType() == BmItem::Bookmark) {
            for (const QString &tag : item->objectForKey(BmItem::kTags).set()) {
                auto it = tagCounts_.find(tag);
                if (it == tagCounts_.end())
                    it = tagCounts_.insert(tag, 0);
                *it += sign;
                // A tag that no bookmark carries any more must leave the table, or callers would
                // still list it with a count of 0. Taking one from a count of 1 erases the entry.
                if (*it <= 0)
                    tagCounts_.erase(it);
            }
        }
        for (const BmItemPtr &child : item->children())
            pending.push_back(child.get());
    }
}

// Text and tag conditions must both hold when both are given; the text may be in the name or the
// URL. An empty sort key leaves the order in which the tree was extracted.
BmItemList BmDoc::allBookmarksOnlySortedBy(const QString &sortKey, const QString &text, const QStringList &tags,
                                           int logic) const
{
    if (!root_)
        return {};
    BmItemList all = root_->extractBookmarksOnly();
    const bool byText = !text.isEmpty();
    // Logic 2 with no tags means no tag filtering, so all bookmarks pass; asking the matcher would
    // reject every one.
    const bool byTags = logic > 0 && !tags.isEmpty();
    TagMatcher matcher(tags, logic == 1);
    BmItemList kept;
    if (!byText && !byTags) {
        kept = std::move(all);
    } else {
        for (const BmItemPtr &b : all) {
            if (byText && !b->name().contains(text, Qt::CaseInsensitive)
                && !b->url().contains(text, Qt::CaseInsensitive))
                continue;
            if (byTags && !matcher.matches(b->objectForKey(BmItem::kTags).set()))
                continue;
            kept.push_back(b);
        }
    }
    if (!sortKey.isEmpty()) {
        sortItemsByOneKey(kept, sortKey);
    }
    return kept;
}

QString BmDoc::descriptionForKeyPath(const QString &keyPath, const QString &displayKey) const
{
    QString value;
    if (keyPath == QLatin1String("store.filePath") && store_)
        value = store_->filePath();
    else if (keyPath == QLatin1String("store.filePathBar") && store_)
        value = store_->filePathBar();
    else if (keyPath == QLatin1String("store.filePathMenu") && store_)
        value = store_->filePathMenu();
    else if (keyPath == QLatin1String("store.filePathShared") && store_)
        value = store_->filePathShared();
    else if (keyPath == QLatin1String("browservName"))
        value = browservName();
    else if (keyPath == QLatin1String("displayName"))
        value = displayName();
    // An unknown key path, a missing store and an empty value all end here, so the caller gets an
    // empty string and not a label with nothing after it.
    if (value.isEmpty())
        return {};
    // Both texts are filled in by one arg call, so a "%2" inside the display key is not taken for
    // a place marker. Key "Browser" and value "Google" give "Browser: Google".
    return QStringLiteral("%1: %2").arg(displayKey, value);
}

// ---- Views ---------------------------------------------------------------------------------------

void BmDoc::updateViews()
{
    for (const auto &w : {fixManualWindow_, dupesWindow_, verifyReportWindow_})
        if (w)
            w->updateWindow();
    if (BmAppControllerServices *app = BmAppControllerServices::installed()) {
        app->updateInspectorFields();
        app->updateSearchResultsLockScroll(true);
    }
    if (mainWindow_)
        mainWindow_->updateWindow();
}

void BmDoc::addTreeFollower(BmDataSource *follower)
{
    const std::lock_guard<std::mutex> lock(treeFollowersMutex_);
    // The pointer is not owned: a follower must remove itself before it is destroyed. Adding it
    // twice would tell it of each change twice, while removal erases all its entries.
    treeFollowers_.push_back(follower);
}

void BmDoc::removeTreeFollower(BmDataSource *follower)
{
    const std::lock_guard<std::mutex> lock(treeFollowersMutex_);
    std::erase(treeFollowers_, follower);
}

void BmDoc::tellTreeFollowers(const std::function<void(BmDataSource &)> &fn)
{
    // The list is copied under the lock and the followers are called outside it, so one that adds
    // or removes a follower during the call does not deadlock on the mutex.
    std::vector<BmDataSource *> followers;
    {
        const std::lock_guard<std::mutex> lock(treeFollowersMutex_);
        followers = treeFollowers_;
    }
    for (BmDataSource *follower : followers) {
        // A model must announce row changes on its own thread, so from another thread it only gets
        // an atomic mark that its rows are out of date.
        if (follower->thread() == QThread::currentThread())
            fn(*follower);
        else
            follower->markTreeChangedElsewhere();
    }
}

void BmDoc::treeWillInsertChild(BmItem &parent, int index)
{
    tellTreeFollowers([&](BmDataSource &f) { f.treeWillInsertChild(parent, index); });
}

void BmDoc::treeDidInsertChild(BmItem &parent, int index)
{
    // Counted after the insertion, when the child can be found at its index and its root is the
    // document's.
    if (const BmItemPtr child = parent.childAtIndex(index))
        adjustTagCounts(*child, 1);
    tellTreeFollowers([&](BmDataSource &f) { f.treeDidInsertChild(parent, index); });
}

void BmDoc::treeWillRemoveChild(BmItem &parent, int index)
{
    // Counted before the removal, while the child is still at its index and attached to the root;
    // in treeDidRemoveChild it could no longer be found that way.
    if (const BmItemPtr child = parent.childAtIndex(index))
        adjustTagCounts(*child, -1);
    tellTreeFollowers([&](BmDataSource &f) { f.treeWillRemoveChild(parent, index); });
}

void BmDoc::treeDidRemoveChild(BmItem &parent, int index)
{
    tellTreeFollowers([&](BmDataSource &f) { f.treeDidRemoveChild(parent, index); });
}

void BmDoc::treeDidReplaceChildren(BmItem &parent)
{
    // Items may have come or gone with the new list: counted again when next asked.
    if (isMainThread())
        tagCountsValid_ = false;
    else
        tagCountsStale_ = true;
    tellTreeFollowers([&](BmDataSource &f) { f.treeDidReplaceChildren(parent); });
}

// Must be paired with treeDidChangeTags around the edit. Going from {a, b} to {b, c} takes one
// from a and b here, then adds one to b and c, so b ends where it began.
void BmDoc::treeWillChangeTags(BmItem &bookmark)
{
    adjustTagCounts(bookmark, -1);
}

void BmDoc::treeDidChangeTags(BmItem &bookmark)
{
    adjustTagCounts(bookmark, 1);
}

void BmDoc::endEditing()
{
    if (BmAppControllerServices *app = BmAppControllerServices::installed()) {
        const BmItemPtr subject = app->inspectorSubject();
        // The inspector is shared by the application. It is left alone unless its subject is in
        // this document's tree, or closing one document would end an edit in another.
        if (subject && root_ && subject->rootItem() == root_.get())
            app->inspectorEndEditingAndClearSubject();
    }
    if (mainWindow_)
        mainWindow_->endEditing();
}

// ---- The item model's questions -------------------------------------------------------------------

BmSortSettings BmDoc::sortSettings() const
{
    if (!browfile_)
        return {};
    Dict entry;
    for (const char *key : {"sortBy", "sortFoldersAt", "defaultSortSetting", "sortRoot", "sortCollectionsTop",
                            "sortBar", "sortMenu", "filterIgnoredPrefixes"}) {
        const Value v = browfile_->prefObjectForKey(QString::fromLatin1(key));
        // Settings that were not set are left out of the dictionary, so that fromDict can tell
        // them from set ones. The ignored prefixes come from the user defaults, not from the
        // browfile.
        if (!v.isNil())
            entry.insert(QString::fromLatin1(key), v);
    }
    QStringList prefixes;
    for (const Value &v : platform::UserDefaults::standard().arrayForKey(QStringLiteral("ignoredPrefixes")))
        if (v.isString())
            prefixes << v.toString();
    return BmSortSettings::fromDict(entry, prefixes);
}

void BmDoc::makeSurePersistentIDGetFromGoogleIfNeededOrCacheForItem(BmItem &item, bool tryHard)
{
    if (browservName() != QLatin1String("Google"))
        return;
    // The cast gives null for a missing store or one of another class, and the call then does
    // nothing.
    if (auto *google = dynamic_cast<GoogleStore *>(store_.get()))
        google->makeSureHasPersistentIDGetFromGoogleIfNeededOrCacheItem(item, tryHard);
}

void BmDoc::tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes, bool broken)
{
    // uiManager_ is made near the end of setUpWithBrowfile, so this must not be called before
    // then.
    uiManager_->tellTreeModified(names, urls, addsOrMoves, deletions, allowedDupes, broken);
}

void BmDoc::storeProgressIndeterminate(const QString &verbKey)
{
    if (mainWindow_)
        mainWindow_->startIndeterminateProgress(verbKey);
}

void BmDoc::storeProgressDeterminate(double maxValue, double value, std::function<void()> cancel)
{
    if (!mainWindow_)
        return;
    mainWindow_->setProgressIndeterminate(false);
    mainWindow_->setProgressValue(value, maxValue);
    mainWindow_->setProgressCancelAction(std::move(cancel));
}

void BmDoc::storeProgressStep(double value, const QString &verb)
{
    if (!mainWindow_)
        return;
    mainWindow_->setProgressIndeterminate(false);
    mainWindow_->setProgressValue(value);
    mainWindow_->setProgressText(verb);
}

void BmDoc::storeProgressClear()
{
    if (mainWindow_)
        mainWindow_->clearProgress();
}

// Falls back from the application's services to the application delegate and then to the process's
// own manager, so the result is not null. Documents share the manager, which is why the
// constructor's observers only note a step and leave the counting to real edits.
KxUndoManager *BmDoc::undoManager() const
{
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        if (KxUndoManager *undo = app->undoManager())
            return undo;
    if (KxAppController *delegate = KxAppController::applicationDelegate())
        if (KxUndoManager *undo = delegate->undoManager())
            return undo;
    return &processUndoManager();
}

void BmDoc::close()
{
    // Removing the document from the controller may drop the last other reference; this one keeps
    // the object alive through the steps below.
    const std::shared_ptr<BmDoc> keep = shared_from_this();
    closing_ = true;
    QuendleDocumentController::sharedDocumentController().removeDocument(this);
    // Posted before the lock is released, since the constructor's observer ends pending edits in
    // answer to it.
    platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kDocumentWillClose), this);
    // Another process may work on the collection from now on.
    collectionLock_.reset();
}

QString BmDoc::collectionLockKey() const
{
    if (!browfile_)
        return {};
    // A collection defined by a file is locked by that file; one without a file is locked by its
    // identifier, under a prefix that marks it as no file key. Without a browfile the key is
    // empty, which holdCollectionLock takes as nothing to lock.
    const QString path = browfile_->definingFilePath();
    return path.isEmpty() ? QStringLiteral("collection:") + browfile_->identifier()
                          : platform::CollectionLock::keyForFile(path);
}

bool BmDoc::holdsCollectionLock() const
{
    // The key is compared too, because the browfile may have changed since the lock was taken, and
    // the lock would then be for another collection.
    return collectionLock_ && collectionLock_->key() == collectionLockKey();
}

bool BmDoc::holdCollectionLock()
{
    const QString key = collectionLockKey();
    if (key.isEmpty() || holdsCollectionLock())
        return true;
    const bool asksUser = BmDocPolicy::current().asksUser();
    platform::CollectionLock::Pause passTime;
    if (asksUser) {
        // The windows keep drawing while the document waits.
        passTime = [](int ms) {
            // A nested event loop runs until the timer quits it after the given milliseconds. User
            // input is held back, so no command can start in the middle of the wait.
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        };
    }
    platform::CollectionLock::Holder holder;
    std::shared_ptr<platform::CollectionLock> lock =
        platform::CollectionLock::acquire(key, kCollectionLockWaitMs, passTime, &holder);
    if (lock) {
        // An older lock is replaced only now that the new one is held; a failed attempt leaves
        // collectionLock_ as it was.
        collectionLock_ = std::move(lock);
        return true;
    }
    const QString who = holder.isValid() ? holder.description() : KxLocalized("anotherProgram");
    KxLog(0, "%@ is held by %@", identifier(), who);
    if (asksUser) {
        KxAlert &alert = KxAlert::sharedAlert();
        // The alert is shared and may already be in use, so its state is pushed first and popped
        // under the same id once the dialog has been answered.
        const QString id = alert.pushConfiguration(QStringLiteral("holdCollectionLock"));
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("collectionInUse"));
        alert.setSmallText(KxLocalizedString(QStringLiteral("collectionInUseBy%0%1"), "@@", displayName(), who));
        alert.setFirstButtonTitle(KxLocalized("ok"));
        alert.setSecondButtonTitle(QString());
        alert.setThirdButtonTitle(QString());
        // Shown over the load's progress, which comes back when it is answered.
        alert.display();
        alert.show();
        alert.runModalDialog();
        alert.doNotDisplayNextPop();
        alert.popConfiguration(id);
    }
    return false;
}
