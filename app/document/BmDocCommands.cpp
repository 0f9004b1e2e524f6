// The document's commands: the undoable sort and replacement, and the thin commands that hand
// work to the duplicate finder, the link verifier and the windows.

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Broker.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"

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
        const std::weak_ptr<BmDoc> weak = weak_from_this();
        undo->registerUndoWithTarget(this, [weak, oldRoot, actionName] {
            if (const auto doc = weak.lock())
                doc->undoSortByRestoringOldTreeRoot(oldRoot, actionName);
        });
        undo->setActionName(actionName);
    }
    copy->setBmDoc_Weakly(std::static_pointer_cast<BmDocLink>(shared_from_this()));
    setRoot(copy);
    copy->sortTree(sortSettings());
    uiManager_->tellSortedAll();
    incrementMyChangeCount();
    setTreeWithRoot(copy, false);
    if (mainWindow_)
        mainWindow_->showResultsSort();
}

void BmDoc::undoSortByRestoringOldTreeRoot(const BmItemPtr &oldRoot, const QString &actionName)
{
    uiManager_->tellUnsorted();
    setTreeWithRoot(oldRoot, false);
    if (KxUndoManager *undo = undoManager()) {
        const std::weak_ptr<BmDoc> weak = weak_from_this();
        undo->registerUndoWithTarget(this, [weak] {
            if (const auto doc = weak.lock())
                doc->sort();
        });
        undo->setActionName(actionName);
    }
}

void BmDoc::deleteBookmarks(const BmItemList &remove, const BmItemList &add)
{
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
    for (const BmItemPtr &item : remove)
        item->moveToQuendleParent(static_cast<BmItem *>(nullptr));
    if (root_)
        for (const BmItemPtr &item : add)
            item->moveToQuendleParent(root_);
    uiManager_->tellTreeModified(false, false, true, true, false, false);
    incrementMyChangeCount();
}

void BmDoc::analyzeQueued(bool queued, bool threaded, bool exceptAllowed, std::function<void()> done)
{
    const std::shared_ptr<Dupes> finder = dupes();
    auto run = [finder, exceptAllowed, done, threaded] {
        finder->doAnalyzeExceptAllowed(exceptAllowed, done, threaded);
    };
    if (queued && mainWindowController())
        mainWindow_->queueInvocation(run, QStringLiteral("analyzing"));
    else
        finder->doAnalyzeExceptAllowed(queued ? exceptAllowed : true, done, threaded);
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

void BmDoc::verify()
{
    broker()->verifyAll();
}

void BmDoc::fixDupes()
{
    KxLog(0, "The duplicates window is not available");
    if (mainWindow_)
        mainWindow_->clearProgress();
}

void BmDoc::showReport()
{
    KxLog(0, "The verification report window is not available");
    if (mainWindow_)
        mainWindow_->clearProgress();
}

void BmDoc::fixManual()
{
    if (broker()->statisticsFromTree().totalManual() > 0)
        KxLog(0, "The fix-by-hand window is not available");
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
