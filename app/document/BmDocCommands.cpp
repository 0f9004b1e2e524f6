// The document's commands: the undoable sort and replacement, and the thin commands that hand
// work to the duplicate finder, the link verifier and the windows.

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Broker.h"
#include "app/document/DeferredCalls.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"

// Sorts a deep copy and leaves the old tree untouched, so undo is a matter of putting the old root
// back. The copy keeps the same IDs, so an item can still be matched by ID across both trees.
void BmDoc::sort()
{
    if (!root_)
        return;
    if (mainWindow_)
        mainWindow_->startIndeterminateProgress(QStringLiteral("sorting"));
    const BmItemPtr oldRoot = root_;
    const BmItemPtr copy = oldRoot->deepOrphanedCopySameIDs(true);
    const QString actionName =
        QStringLiteral("%1 %2").arg(KxLocalizedString(QStringLiteral("080_sort")), displayName());
    if (KxUndoManager *undo = undoManager()) {
        // The undo step holds the document weakly, so a pending undo does not keep it alive, but
        // holds the old root strongly, since the document is about to let go of it.
        const std::weak_ptr<BmDoc> weak = weak_from_this();
        undo->registerUndoWithTarget(this, [weak, oldRoot, actionName] {
            if (const auto doc = weak.lock())
                doc->undoSortByRestoringOldTreeRoot(oldRoot, actionName);
        });
        undo->setActionName(actionName);
    }
    copy->setBmDoc_Weakly(std::static_pointer_cast<BmDocLink>(shared_from_this()));
    // The copy becomes the root before it is sorted in place; setTreeWithRoot() is called below,
    // once the order is final.
    setRoot(copy);
    copy->sortTree(sortSettings());
    uiManager_->tellSortedAll();
    incrementMyChangeCount();
    setTreeWithRoot(copy, false);
    if (mainWindow_)
        mainWindow_->showResultsSort();
}

// Puts the unsorted tree back and registers sort() as the opposite step. That step makes a new
// copy and reads the sort settings again, so after a change of settings it may give another order
// than the first time.
void BmDoc::undoSortByRestoringOldTreeRoot(const BmItemPtr &oldRoot, const QString &actionName)
{
    uiManager_->tellUnsorted();
    setTreeWithRoot(oldRoot, false);
    incrementMyChangeCount();
    if (KxUndoManager *undo = undoManager()) {
        const std::weak_ptr<BmDoc> weak = weak_from_this();
        undo->registerUndoWithTarget(this, [weak] {
            if (const auto doc = weak.lock())
                doc->sort();
        });
        undo->setActionName(actionName);
    }
}

// Swaps one set of items for another, and its undo is the same call with the lists exchanged.
// Removing A and adding B registers a call that removes B and adds A, which in turn registers the
// first one again.
void BmDoc::deleteBookmarks(const BmItemList &remove, const BmItemList &add)
{
    // Added items are adapted to the store before they enter the tree. This also covers items that
    // come back through undo.
    if (store_)
        for (const BmItemPtr &item : add)
            store_->tweakForStoreBmItem(*item);
    if (KxUndoManager *undo = undoManager()) {
        const std::weak_ptr<BmDoc> weak = weak_from_this();
        undo->registerUndoWithTarget(this, [weak, remove, add] {
            if (const auto doc = weak.lock())
                doc->deleteBookmarks(add, remove);
        });
    }
    deleteFromTreeBookmarks(remove, add);
}

void BmDoc::deleteFromTreeBookmarks(const BmItemList &remove, const BmItemList &add)
{
    // Moving an item to a null parent takes it out of the tree. The null is given a type because
    // the method is also called with a shared pointer below, and a bare nullptr could match either
    // form.
    for (const BmItemPtr &item : remove)
        item->moveToQuendleParent(static_cast<BmItem *>(nullptr));
    if (root_)
        for (const BmItemPtr &item : add)
            item->moveToQuendleParent(root_);
    // The two flags that are set stand for additions or moves and for deletions. They are sent
    // even when one of the lists is empty.
    uiManager_->tellTreeModified(false, false, true, true, false, false);
    incrementMyChangeCount();
}

void BmDoc::analyze()
{
    const std::weak_ptr<BmDoc> weak = weak_from_this();
    analyzeQueued(true, true, true, [weak] {
        if (const auto doc = weak.lock())
            doc->analyzeDoneShowUser();
    });
}

// Runs the duplicate search through the main window's queue when one is wanted and a window
// exists, and calls the finder directly otherwise. The done callback goes along in both cases.
void BmDoc::analyzeQueued(bool queued, bool threaded, bool exceptAllowed, std::function<void()> done)
{
    const std::shared_ptr<Dupes> finder = dupes();
    if (queued && mainWindowController()) {
        // Busy from now on, so that Fix Duplicates stays off until this search has reported.
        finder->setBusy();
        mainWindow_->queueInvocation(
            invocationWithTarget(finder, &Dupes::doAnalyzeExceptAllowed, exceptAllowed, std::move(done), threaded),
            QStringLiteral("analyzing"));
    } else {
        // An unqueued search forces exceptAllowed to true whatever the caller passed. A queued one
        // that lands here for want of a window keeps the caller's value.
        finder->doAnalyzeExceptAllowed(queued ? exceptAllowed : true, std::move(done), threaded);
    }
}

void BmDoc::analyzeDoneShowUser()
{
    uiManager_->tellAnalyzed();
    if (mainWindow_)
        mainWindow_->setBusy(false);
}

int BmDoc::nDupes() const
{
    return dupes_ ? dupes_->nDupedBookmarkPairs() : 0;
}

// The singular wording covers every count below 2, so 0 and 1 share it and 2 is the first to use
// the plural.
QString BmDoc::messageYouGotDupes() const
{
    const int n = nDupes();
    return QStringLiteral("%1 %2 %3.")
        .arg(KxLocalizedString(QStringLiteral("youHave")))
        .arg(n)
        .arg(KxLocalizedString(n < 2 ? QStringLiteral("pairOfDuplicateBookmarks")
                                     : QStringLiteral("pairsOfDuplicateBookmarks")));
}

void BmDoc::clearDupes()
{
    if (dupes_)
        dupes_->clear();
}

void BmDoc::clearBroker()
{
    if (broker_)
        broker_->clear();
}

void BmDoc::brokerFixAuto()
{
    if (broker_)
        broker_->doFixAuto();
}

// Uses the broker() accessor where clearBroker() and brokerFixAuto() test the member and do
// nothing without one. The result is used unchecked, so broker() must not answer null.
void BmDoc::verify()
{
    broker()->verifyAll();
}

// The window is made on first use and kept. While no maker is installed the answer is null and
// nothing is stored, so a later call tries again; callers must test the result. The two
// controllers below work the same way.
std::shared_ptr<BmDocWindow> BmDoc::dupesController()
{
    if (!dupesWindow_ && BmWindowServices::dupesWindowMaker())
        dupesWindow_ = BmWindowServices::dupesWindowMaker()(*this);
    return dupesWindow_;
}

std::shared_ptr<BmDocWindow> BmDoc::fixManualController()
{
    if (!fixManualWindow_ && BmWindowServices::fixManualWindowMaker())
        fixManualWindow_ = BmWindowServices::fixManualWindowMaker()(*this);
    return fixManualWindow_;
}

std::shared_ptr<BmDocWindow> BmDoc::verifyReportController()
{
    if (!verifyReportWindow_ && BmWindowServices::verifyReportWindowMaker())
        verifyReportWindow_ = BmWindowServices::verifyReportWindowMaker()(*this);
    return verifyReportWindow_;
}

void BmDoc::fixDupes()
{
    if (const auto w = dupesController())
        w->showWindow();
    if (mainWindow_)
        mainWindow_->clearProgress();
}

void BmDoc::showReport()
{
    if (const auto w = verifyReportController())
        w->showWindow();
    if (mainWindow_)
        mainWindow_->clearProgress();
}

void BmDoc::fixManual()
{
    // The window is not even created unless the tree's statistics report at least one bookmark to
    // be handled by hand.
    if (broker()->statisticsFromTree().totalManual() > 0)
        if (const auto w = fixManualController())
            w->showWindow();
}

void BmDoc::falseAlarms()
{
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        app->findFalseAlarmsOfIdentifier(identifier());
}

void BmDoc::setDisplayHierarchy(bool on)
{
    if (browfile_)
        browfile_->setDisplayHierarchyOn(on);
}

void BmDoc::viewOnline()
{
    if (store_)
        store_->viewOnline();
}

// Builds the text from the tree statistics, the main file path, the paths of the separate
// collections and the file format. A part with no description is left out together with its label.
QString BmDoc::documentInfoText() const
{
    const QString filePathLabel = KxLocalizedString(QStringLiteral("filePath"));
    QString text;
    if (root_) {
        const QString statistics = root_->displayStatistics();
        if (!statistics.isEmpty())
            text += QStringLiteral("%1: %2\n\n").arg(KxLocalizedString(QStringLiteral("contains")), statistics);
    }
    const QString filePath = descriptionForKeyPath(QStringLiteral("store.filePath"), filePathLabel);
    if (!filePath.isEmpty())
        text += filePath + QLatin1Char('\n');
    const std::pair<BmItemPtr, const char *> collections[] = {
        {bookmarksBar(), "store.filePathBar"},
        {bookmarksMenu(), "store.filePathMenu"},
        {bookmarksShared(), "store.filePathShared"},
    };
    // A collection that is missing or has no name gets no line, since the name is what tells its
    // path from the others.
    for (const auto &[collection, keyPath] : collections) {
        if (!collection || collection->name().isEmpty())
            continue;
        const QString line = descriptionForKeyPath(
            QString::fromLatin1(keyPath), QStringLiteral("%1 (%2)").arg(filePathLabel, collection->name()));
        if (!line.isEmpty())
            text += line + QLatin1Char('\n');
    }
    // This newline sets the file format apart from the paths and is added even when no path came
    // before it.
    text += QLatin1Char('\n');
    const QString format = descriptionForKeyPath(QStringLiteral("browservName"),
                                                 KxLocalizedString(QStringLiteral("fileFormat")));
    if (!format.isEmpty())
        text += format;
    return text;
}

void BmDoc::documentInfo()
{
    KxAlert &alert = KxAlert::sharedAlert();
    // The shared alert is used by other code too, so its configuration is pushed here and popped
    // by the same id once the modal dialog ends.
    const QString id = alert.pushConfiguration(QStringLiteral("docInfo"));
    alert.removeAllSubviews();
    alert.setTitleText(displayName());
    alert.setSmallText(documentInfoText());
    alert.setMinTextFieldWidth(500.0f);
    alert.setIconStyle(0);
    alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("close")));
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.popConfiguration(id);
}
