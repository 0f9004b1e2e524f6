#pragma once

// BmDoc: the document of one bookmark collection. Its Browfile says which collection it is,
// its Store reads and writes the collection's format, and its root BmItem holds the tree. The
// document owns these and its companions (the freshness state UIManager, the duplicate finder,
// the link verifier, the main window when there are windows); they hold the document weakly.
//
// BmDoc.cpp: set-up, ownership, accessors, change count and lists for the windows.
// BmDocLoader: the load with its read-back test and repair. BmDocTree.cpp: the tree's
// installation and its bytes. BmDocSaver: the save. BmDocFiles.cpp: the files' states as read
// or written.
// BrowserControl: quitting and launching the collection's browser. BmDocCommands.cpp: sort
// and the other document commands. BmDocStandalone.cpp: opening a bookmark file the user names
// as a standalone collection, revert and rename.
//
// Everything runs on the main thread. No QtWidgets here: windows, the application controller
// and the store plug-in are reached through BmWindowServices, BmAppControllerServices and
// BmPlugInServices.

#include "app/document/BrowserControl.h"
#include "app/stores/Browfile.h"
#include "app/stores/Store.h"
#include "app/stores/StoreDocLink.h"
#include "framework/KxError.h"
#include "itemcore/BmDocLink.h"
#include "itemcore/BmItem.h"
#include "platform/FileIO.h"
#include "platform/NotificationCenter.h"

#include <QHash>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {
class CollectionLock;
}

class BmDataSource;
class BmDocLoader;
class BmDocSaver;
class BmDocWindow;
class BmMainWindow;
class Broker;
class Dupes;
class KxUndoManager;
class UIManager;

class BmDoc : public StoreDocLink, public BmDocLink, public std::enable_shared_from_this<BmDoc> {
public:
    // Load results.
    enum : int {
        kLoadOK = 0,
        kLoadedDespiteFetchbackFailure = 2,
        kLoadBrowserStillRunning = 3,
        kLoadBrowserTooOld = 160,
        kLoadSystemTooOld = 170,
        kLoadFetchbackFailed = 185,
        // Another process (the watcher's job, another Quendle) holds the collection.
        kLoadCollectionBusy = 190,
        kLoadNotRecognized = 210,
        kLoadNoData = 231,
    };
    // Save results.
    enum : int {
        // A script named a path the document may not be saved to.
        kSaveRefusedPath = 246,
        kSaveBrowserRunning = 3,
        kSaveConflictCancelled = 8,
        // Without a user (the watcher), or while the save was written (anyone): the file
        // changed since it was read; and, without a user, a service that drops duplicates is
        // not saved.
        kSaveFileChangedSinceRead = 120,
        kSaveNeedsUserToDropDupes = 125,
        kSaveNoTree = 130,
        kSaveNoPlace = 140,
        // The service gave no persistent identifiers for some items after the upload.
        kSaveNoIdentifiersBack = 229,
        kSaveNoOutputData = 230,
        kSaveCannotCreateFolder = 240,
        // Another process holds the collection's lock (a Save As to a file it works on).
        kSaveCollectionBusy = 242,
        kSaveWriteFailed = 244,
        kSaveTooDeep = 245,  // folders nested deeper than the readers accept
    };
    // How the last read-back test of a load ended.
    enum class FetchbackOutcome { NotRun, Identical, EqualAfterParsing, Failed };

    static constexpr const char *kSaveErrorDomain = "saveClose:contextInfo:";
    static constexpr const char *kDocumentWillClose = "KxDocumentWillClose";

    // A new document set up for the collection, not yet loaded; null without a record.
    static std::shared_ptr<BmDoc> bmDocWithBrowfile(const BrowfilePtr &browfile);
    ~BmDoc() override;
    BmDoc(const BmDoc &) = delete;
    BmDoc &operator=(const BmDoc &) = delete;

    void setUpWithBrowfile(const BrowfilePtr &browfile);

    // ---- Accessors
    const StorePtr &store() const { return store_; }
    void setStore(StorePtr store) { store_ = std::move(store); }
    QString storeClass() const override;
    bool isOmniWeb() const { return isOmniWeb_; }
    void setIsOmniWeb(bool v) { isOmniWeb_ = v; }
    const std::shared_ptr<UIManager> &uiManager() const { return uiManager_; }
    void setUIManager(std::shared_ptr<UIManager> m) { uiManager_ = std::move(m); }
    BrowfilePtr browfile() const override { return browfile_; }
    void setBrowfile(const BrowfilePtr &browfile);
    BmItemPtr root() const override { return root_; }
    void setRoot(const BmItemPtr &root) { root_ = root; }
    bool isDeletingDupes() const override { return isDeletingDupes_; }
    FetchbackOutcome lastFetchbackOutcome() const { return fetchbackOutcome_; }
    void set_4_2_14_firefoxRepairYES() override;
    QSet<QString> &itemKeysToClearFromUserDefaults() { return itemKeysToClear_; }
    void addItemKeyToClearFromUserDefaults(const QString &identifier) override { itemKeysToClear_.insert(identifier); }

    // Children made on first use.
    std::shared_ptr<Dupes> dupes();
    bool hasDupes() const { return dupes_ != nullptr; }
    std::shared_ptr<Broker> broker();
    // The main window; null when there are no windows.
    std::shared_ptr<BmMainWindow> mainWindowController();
    // The main window when it has been made; null otherwise (nothing is made).
    std::shared_ptr<BmMainWindow> existingMainWindow() const { return mainWindow_; }
    void showWindow();
    // The child windows, made on first use; null when there are no windows.
    std::shared_ptr<BmDocWindow> dupesController();
    std::shared_ptr<BmDocWindow> fixManualController();
    std::shared_ptr<BmDocWindow> verifyReportController();

    // The settings of the collection's child windows.
    platform::Value frameAutosaveStringForWindowKey(const QString &key) const;
    void rememberFrameString(const platform::Value &frame, const QString &key);

    // ---- Change count
    void incrementMyChangeCount();
    void clearMyChangeCount()
    {
        myChangeCount_ = 0;
        countedThisPass_ = false;
    }
    int myChangeCount() const { return myChangeCount_; }
    // Edited while the changes since the last load or save do not cancel out: an Undo step takes
    // back what its change counted, a Redo step counts it again.
    bool isDocumentEdited() const { return myChangeCount_ != 0 || makeDirtyForRevert_; }

    // ---- Forwarders to the collection record
    QString displayName() const override;
    QString representedFilename() const;
    QString fileName() const;
    unsigned maximumNodeTypeAllowedAtRoot() const;
    int minIndexForInsertionIntoRoot() const;
    bool hasNastyBrowser() const;
    int storeMedia() const;
    int quendleFileType() const;
    QString browservName() const;
    QString browservDisplayName() const;
    QString profileName() const;
    QString identifier() const;
    QString browserBundleIdentifier() const;
    // The installed browser's executable; empty when it is not installed on this machine.
    QString browserBundle() const;
    QString lastComponentOfFileName() const { return displayName(); }
    QString description() const;

    // ---- Tree access and lists for the windows
    BmItemPtr rootChildOfNodeType(uint32_t nodeType) const;
    BmItemPtr bookmarksBar() const { return rootChildOfNodeType(BmItem::Bar); }
    BmItemPtr bookmarksMenu() const { return rootChildOfNodeType(BmItem::Menu); }
    BmItemPtr bookmarksShared() const { return rootChildOfNodeType(BmItem::Shared); }
    QHash<QString, int> countedTags() const;
    BmItemList allBookmarksOnlySortedBy(const QString &sortKey, const QString &text, const QStringList &tags,
                                        int logic) const;
    QString descriptionForKeyPath(const QString &keyPath, const QString &displayKey) const;

    // ---- Views
    void updateViews();
    void endEditing();
    // The outlines that follow the tree's structure row by row (a data source adds itself
    // while it lives). A change made on another thread only marks them stale.
    void addTreeFollower(BmDataSource *follower);
    void removeTreeFollower(BmDataSource *follower);
    void treeWillInsertChild(BmItem &parent, int index) override;
    void treeDidInsertChild(BmItem &parent, int index) override;
    void treeWillRemoveChild(BmItem &parent, int index) override;
    void treeDidRemoveChild(BmItem &parent, int index) override;
    void treeDidReplaceChildren(BmItem &parent) override;
    void treeWillChangeTags(BmItem &bookmark) override;
    void treeDidChangeTags(BmItem &bookmark) override;

    // ---- The item model's questions
    BmSortSettings sortSettings() const override;
    void makeSurePersistentIDGetFromGoogleIfNeededOrCacheForItem(BmItem &item, bool tryHard) override;
    void tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes,
                          bool broken) override;
    void storeProgressIndeterminate(const QString &verbKey) override;
    void storeProgressDeterminate(double maxValue, double value, std::function<void()> cancel) override;
    void storeProgressStep(double value, const QString &verb) override;
    void storeProgressClear() override;

    // ---- Loading (BmDocLoader)
    int loadBookmarksFile();
    void setTreeWithRoot(const BmItemPtr &root, bool rebuild, const BmItemPtr &bar = {}, const BmItemPtr &menu = {},
                         const BmItemPtr &shared = {}) override;
    void setEmptyTree();
    // What a read-back report of the load under way carries (see BmDocLoader).
    QList<QByteArray> fetchbackBlobs();

    // ---- Standalone files and revert (BmDocStandalone.cpp)
    static constexpr int kOpenNoRecord = 410;
    // A document for a file to open: loadFileWrapperRepresentation sets it up.
    static std::shared_ptr<BmDoc> bmDocForOpening();
    // Opens a file, or a folder of OmniWeb's files, as a standalone collection: sniffs its
    // format, makes the collection record, loads it, shows the window (result 2 or less) and
    // notes a recent document (result 0 or less). True only when the load gave exactly 0.
    bool loadFileWrapperRepresentation(const QString &path, const QString &typeName);
    // The same once the file's contents are read; the path is documentFilePath.
    bool loadDataRepresentation(const QByteArray &data, const QString &typeName);
    // The result of the last open's load (kOpenNoRecord without a record; -1 before any, or
    // when the file was not recognised or not read).
    int lastOpenResult() const { return lastOpenResult_; }
    // The file or folder this document was opened from; empty for a document of a collection.
    const QString &documentFilePath() const { return documentFilePath_; }
    // Revert to Saved: asks the user, then reverts (revertToContentsOfURL).
    void revertDocumentToSaved();
    bool revertToContentsOfURL(const QString &path, const QString &typeName);
    bool revertToSavedFromFile(const QString &path, const QString &typeName);
    // The document's file takes a new last path component (not for this user's own browser
    // files); OmniWeb's folder is renamed and each of its files keeps its own name.
    void setLastComponentOfFileName(const QString &name);

    // ---- Saving (BmDocSaver)
    BmDocSaver &saver() { return *saver_; }
    void saveDocument();
    void saveDocumentAs();
    int saveToPath(const QString &path);
    int saveClose(bool close);
    bool writeBookmarksFile(bool close);
    const std::optional<KxError> &lastSaveError() const;
    bool isSaving() const;
    // The file's state when it was last read or written, for the changed-since check.
    bool fileChangedSinceReadOrWrite() const;

    // ---- One writer per collection, across processes
    // The key of the collection's lock: its file (or folder), else its identifier.
    QString collectionLockKey() const;
    // Holds the collection's lock from the load to the close (a Save As to another file takes
    // that file's). When another process holds it, waits up to kCollectionLockWaitMs, then
    // says who holds it (an alert, or a log line where nobody is asked) and answers false.
    bool holdCollectionLock();
    bool holdsCollectionLock() const;
    static constexpr int kCollectionLockWaitMs = 3000;

    // ---- Browser
    // The collection's browser as a running program.
    BrowserControl browser() const;

    // ---- Commands
    void sort();
    void undoSortByRestoringOldTreeRoot(const BmItemPtr &oldRoot, const QString &actionName);
    void deleteBookmarks(const BmItemList &remove, const BmItemList &add);
    void deleteFromTreeBookmarks(const BmItemList &remove, const BmItemList &add);
    // The user's Analyze: a queued, threaded search that skips allowed pairs and tells the user.
    void analyze();
    void analyzeQueued(bool queued, bool threaded, bool exceptAllowed, std::function<void()> done);
    void analyzeDoneShowUser();
    int nDupes() const;
    QString messageYouGotDupes() const;
    void clearDupes();
    void clearBroker();
    void brokerFixAuto();
    bool reportAvailable() const { return broker_ != nullptr; }
    void verify();
    void fixDupes();
    void showReport();
    void fixManual();
    void falseAlarms();
    void setDisplayHierarchy(bool on);
    // The same from a segmented control: on for segment 1.
    void setDisplayHierarchyFromSelectedSegment(int segment) { setDisplayHierarchy(segment == 1); }
    // The service's own page of the collection, in the web browser.
    void viewOnline();
    // The information text of the collection (contents, files, format) and the alert that
    // shows it.
    QString documentInfoText() const;
    void documentInfo();

    // The application's one undo manager (the process's own when there is no application).
    KxUndoManager *undoManager() const;

    // Closes the document: "KxDocumentWillClose" goes to its children and it leaves the
    // document controller.
    void close();
    // From the start of close() on: its windows drop what they have not written yet.
    bool isClosing() const { return closing_; }
    void revert();

protected:
    BmDoc();

private:
    friend class BmDocLoader;
    friend class BmDocSaver;
    // Calls fn on each follower on this thread and marks the others stale.
    void tellTreeFollowers(const std::function<void(BmDataSource &)> &fn);
    std::vector<BmDataSource *> treeFollowers_;
    // Adds (sign 1) or takes away (-1) the tags of a subtree's bookmarks from the counts.
    void adjustTagCounts(const BmItem &subtree, int sign);
    // The counts of countedTags() for the tree of tagCountsRoot_, when valid; kept up to date
    // by the changes made on the main thread, dropped by any other.
    mutable QHash<QString, int> tagCounts_;
    mutable bool tagCountsValid_ = false;
    mutable std::weak_ptr<BmItem> tagCountsRoot_;
    mutable std::atomic<bool> tagCountsStale_{false};
    std::mutex treeFollowersMutex_;

    // Notes the collection's files as read in the last load (their identities taken as they
    // were read; a file not read, as it is now) or, with written, as written.
    void noteFileState(const QHash<QString, platform::FileIO::Identity> &written = {});
    std::shared_ptr<BmDoc> self() { return shared_from_this(); }

    StorePtr store_;
    BrowfilePtr browfile_;
    BmItemPtr root_;
    std::shared_ptr<UIManager> uiManager_;
    std::shared_ptr<Dupes> dupes_;
    std::shared_ptr<Broker> broker_;
    std::shared_ptr<BmMainWindow> mainWindow_;
    std::shared_ptr<BmDocWindow> dupesWindow_, fixManualWindow_, verifyReportWindow_;
    QSet<QString> itemKeysToClear_;
    // The collection's files: its one file, or OmniWeb's three.
    QStringList collectionFilePaths() const;
    // The files as the user agreed to have them written over: as they are now.
    void noteFileStateNow();
    // The collection's files as last read or written, by path (empty before either); during
    // a load, those read, as their descriptors told when the read began.
    QHash<QString, platform::FileIO::Identity> fileStates_, readIdentities_;
    // The single file of the tree, as read or as a save writes it; empty when the store has
    // no single file or cannot write.
    QByteArray storeDataRestoringAsRead(bool restoringAsRead);
    // One of OmniWeb's files (1 bar, 2 menu, 3 shared) for its collection; nullopt when the
    // tree has no such collection or it cannot be written.
    std::optional<QByteArray> omniWebDataRestoringAsRead(int fixture, bool restoringAsRead);
    FetchbackOutcome fetchbackOutcome_ = FetchbackOutcome::NotRun;
    int myChangeCount_ = 0;
    int undoStep_ = 0;                // while an Undo step runs -1, a Redo step +1
    bool countedInUndoStep_ = false;  // this Undo or Redo step has already counted its change
    bool countedThisPass_ = false;    // this pass of the event loop has already counted its change
    BmDocLoader *loader_ = nullptr;  // the load under way
    std::unique_ptr<BmDocSaver> saver_;
    bool isOmniWeb_ = false;
    bool isDeletingDupes_ = false;
    bool dirtiedWhileSaving_ = false;
    bool makeDirtyForRevert_ = false;
    bool dateRef1970Not2001_ = false;
    platform::ObserverToken willCloseToken_;
    QString documentFilePath_;
    int lastOpenResult_ = -1;
    bool closing_ = false;
    std::shared_ptr<platform::CollectionLock> collectionLock_;
};
