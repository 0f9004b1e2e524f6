/*
 * Keeps timestamps of results (sorted, analysed, verified) and of the changes that spoil them, so
 * that staleness is a comparison of two times. The tell methods write the stamps as events happen,
 * and many of them then have the document refresh its views; the query methods compare the stamps.
 * Sorting has a second source besides the stamps: a date kept in the browfile's preferences on a
 * save, which can let a freshly loaded tree count as sorted. The document is fetched again where
 * it is needed and may be null, so stamping does not depend on it.
 */
#include "app/document/UIManager.h"

#include "app/document/BmDoc.h"
#include "app/document/Broker.h"
#include "app/document/BmWindowServices.h"
#include "app/stores/Browfile.h"
#include "app/stores/Store.h"
#include "framework/KxLog.h"
#include "platform/NotificationCenter.h"

using platform::Value;

UIManager::UIManager(const std::shared_ptr<BmDoc> &doc)
    : KxDocChildObject(doc, doc.get())
{
}

std::shared_ptr<BmDoc> UIManager::bmDoc() const
{
    // The constructor takes a BmDoc, which is what makes this unchecked downcast valid; a null
    // doc() comes out as null.
    return std::static_pointer_cast<BmDoc>(doc());
}

double UIManager::now()
{
    return clock ? clock() : platform::Date::now().seconds;
}

void UIManager::tellCreatedTreeFromDisk()
{
    const auto d = bmDoc();
    if (d && d->store()) {
        d->store()->refreshTruthLastModifiedAtServer();
        platform::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(Store::kStoreSyncedWithServer), d->store().get());
    }
    // Zero makes analysisIsStale true and verificationDone false at once. Results belonging to the
    // tree that was replaced must not vouch for the new one.
    tTreeSorted_ = tTreeAnalyzed_ = tTreeVerified_ = 0;
    if (d)
        d->clearDupes();
    tFlatViewAffected_ = now();
    if (d) {
        d->clearBroker();
        d->updateViews();
    }
}

void UIManager::tellSortedAll()
{
    tTreeSorted_ = now();
}

void UIManager::tellUnsorted()
{
    // With this stamp at zero, only the stored date can still make sortingIsStale answer false,
    // and only while tTreeUnsorted_ is zero too.
    tTreeSorted_ = 0;
}

void UIManager::tellAnalyzed()
{
    KxLog(5, "in tellAnalyzed");
    tTreeAnalyzed_ = now();
    if (const auto d = bmDoc()) {
        d->updateViews();
        if (const auto window = d->mainWindowController())
            window->showResultsAnalyze();
    }
}

void UIManager::tellVerifyStarted()
{
    verifyInProgress_ = true;
}

void UIManager::tellVerified()
{
    // Reported as a URL change, so the analysis goes stale, the flat view is stamped and the
    // broker's automatic fixes run. This happens while verifyInProgress_ is still true, so the
    // views refreshed inside still see a run in progress; the later updateViews shows the finished
    // state.
    tellTreeModified(false, true, false, false, false, false);
    const auto d = bmDoc();
    if (d)
        d->incrementMyChangeCount();
    const auto window = d ? d->mainWindowController() : nullptr;
    if (window)
        window->verifyIsDone();
    verifyInProgress_ = false;
    tTreeVerified_ = now();
    if (d)
        d->updateViews();
    if (window)
        window->showResultsVerify();
}

void UIManager::tellSearchFilterChanged()
{
    tFlatViewAffected_ = now();
}

void UIManager::tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes,
                                 bool broken)
{
    KxLog(5, "tellTreeModified");
    const auto d = bmDoc();
    int64_t sortBy = 0;
    if (d && d->browfile())
        sortBy = d->browfile()->prefIntegerForKey(QStringLiteral("sortBy"));
    // Read once, so that every stamp set by one event is equal.
    const double t = now();
    // Only a change to what the tree is sorted by spoils the sorting: with sortBy 1, a new name
    // leaves it valid while a new URL does not. Added or moved items spoil it in any case. Without
    // a browfile sortBy stays 0.
    if ((names && sortBy == 0) || (urls && (sortBy == 1 || sortBy == 2)) || addsOrMoves)
        tTreeUnsorted_ = t;
    if (urls || addsOrMoves || deletions || allowedDupes)
        tTreeUnanalyzed_ = t;
    if (names || urls || addsOrMoves || deletions)
        tFlatViewAffected_ = t;
    if (d && (urls || deletions || broken))
        d->brokerFixAuto();
    if (d)
        d->updateViews();
}

void UIManager::tellRulesChangedSorting(bool sorting, bool analyzing, bool autoFixing)
{
    if (sorting)
        tTreeUnsorted_ = now();
    if (analyzing)
        tTreeUnanalyzed_ = now();
    // Passing urls as true reaches brokerFixAuto, and also stamps the tree as a URL edit would.
    if (autoFixing)
        tellTreeModified(false, true, false, false, false, false);
    if (const auto d = bmDoc())
        d->updateViews();
}

void UIManager::tellSavedTreeToTruth()
{
    const auto d = bmDoc();
    if (!d || !d->store())
        return;
    d->store()->refreshTruthLastModifiedAtServer();
    auto &center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName(QString::fromLatin1(Store::kStoreSyncedWithServer), d->store().get());
    center.postNotificationName(QString::fromLatin1(Store::kServerSyncedWithStore), d->store().get());
    // The sync date is stored only for a tree that is sorted now. sortingIsStale later compares it
    // with the modification date of the file or server copy, so a newer change made elsewhere
    // invalidates it.
    if (!sortingIsStale() && d->browfile())
        d->browfile()->setPrefObject(d->browfile()->lastSyncedWithServer(), QStringLiteral("lastSortedWereStored"));
    d->updateViews();
}

bool UIManager::sortingIsStale()
{
    const auto d = bmDoc();
    const BrowfilePtr b = d ? d->browfile() : BrowfilePtr();
    double storedSorted = 0, modified = 0;
    if (b) {
        storedSorted = Browfile::settingSeconds(b->prefObjectForKey(QStringLiteral("lastSortedWereStored")));
        if (d->store())
            d->store()->refreshTruthLastModifiedAtServer();
        modified = Browfile::settingSeconds(b->lastModifiedAtServer());
    }
    // Two ways to be fresh. With tTreeUnsorted_ at 0, a stored date of 500 covers a modification
    // at 480 but not one at 520, and only for installable browsers. Otherwise the sort must be
    // strictly later than the last spoiling change: 900 against 850 is fresh, equal stamps are
    // stale.
    const bool fresh = (tTreeUnsorted_ == 0 && storedSorted >= modified && b && b->isAnInstallableApp())
        || tTreeSorted_ > tTreeUnsorted_;
    KxLog(5,
          "sortingIsStale returns %i from data:\n  lastSortedWereStored = %f\n  lastModifiedAtServer = %f\n"
          "  tTreeSorted = %f\n  tTreeUnsorted = %f",
          int(!fresh), storedSorted, modified, tTreeSorted_, tTreeUnsorted_);
    return !fresh;
}

bool UIManager::analysisIsStale() const
{
    // Equal stamps count as fresh here, unlike in sortingIsStale.
    return tTreeAnalyzed_ == 0 || tTreeUnanalyzed_ > tTreeAnalyzed_;
}

bool UIManager::canFixBrokenManual() const
{
    if (!verificationDone())
        return false;
    const auto d = bmDoc();
    // The broker is dereferenced only after reportAvailable has answered true.
    return d && d->reportAvailable() && d->broker()->statisticsFromTree().totalManual() > 0;
}

// Answers 0 when stale, 1 for four seconds after a sort and 2 from then on. A tree that is fresh
// by its stored date alone has tTreeSorted_ at 0, so the difference is huge and gives 2.
int UIManager::sortStatus()
{
    if (sortingIsStale())
        return 0;
    return now() - tTreeSorted_ < 4.0 ? 1 : 2;
}
