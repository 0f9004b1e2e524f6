/*
 * Finds pairs of bookmarks that mark the same site in a document's tree and carries out the choice
 * made for each pair. A search takes a snapshot on the main thread, may run on a worker, and
 * returns to the main thread, where its pairs are checked against the tree as it is by then. The
 * window's actions share the pair list and one current index, which
 * getFirstActiveDuplicateBookmarkPair sets. Removed subtrees are only noted, and filtered out when
 * the list is next read. Undo actions and queued calls hold a weak token, so they do nothing once
 * the finder is gone.
 */
#include "app/document/Dupes.h"
#include "app/document/BmDocPolicy.h"

#include "app/document/BmDocDupesLink.h"
#include "app/document/BmTreeEdits.h"
#include "app/document/DeferredCalls.h"
#include "app/document/DupesDocLink.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <unordered_set>

using platform::Value;

namespace {

// Runs fn on the main thread later, unless the finder is gone by then.
void onMainThread(const std::weak_ptr<char> &alive, std::function<void()> fn)
{
    performOnMainThread(
        [alive, fn = std::move(fn)]() {
            // Tested when the call runs, not when it is queued, because the finder can go in
            // between.
            if (!alive.expired())
                fn();
        },
        false);
}

bool isInTree(const BmItem &item, const BmItem *root)
{
    return root && item.rootItem() == root;
}

}  // namespace

// Returned by reference, so another launcher can be put in place of the thread pool.
Dupes::WorkerLauncher &Dupes::workerLauncher()
{
    static WorkerLauncher launcher = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    return launcher;
}

Dupes::Dupes(std::weak_ptr<DupesDocLink> doc)
    : doc_(std::move(doc)), alive_(std::make_shared<char>())
{
    // The handler captures a bare this, so the destructor must take the observer out again.
    platform::NotificationCenter::defaultCenter().addObserver(
        this,
        [this](const platform::Notification &) {
            if (auto d = this->doc())
                d->updateViews();
        },
        QString::fromLatin1(kUpdateViewsWhenIdle), this);
}

Dupes::Dupes(const std::shared_ptr<BmDoc> &doc)
    : Dupes(std::weak_ptr<DupesDocLink>())
{
    // doc_ holds the link only weakly; ownLink_ keeps it alive as long as the finder.
    ownLink_ = std::make_shared<BmDocDupesLink>(doc);
    doc_ = ownLink_;
}

Dupes::~Dupes()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---------------------------------------------------------------- the pair list

const std::vector<DupedBookmarkPairPtr> &Dupes::dupedBookmarkPairs()
{
    // Filtering waits until the list is read, so several removals cost one pass, and a removal
    // undone before then costs none.
    if (!prunedItems_.empty())
        removeAllBookmarksDescendingFromPrunedItems();
    return pairs_;
}

// Takes effect at once and registers no undo, unlike the removal of a subtree.
void Dupes::removeAllDupedBookmarkPairsReferencingBookmark(const BmItemPtr &bookmark)
{
    if (!bookmark)
        return;
    std::erase_if(pairs_, [&](const DupedBookmarkPairPtr &p) { return p->b1() == bookmark || p->b2() == bookmark; });
}

void Dupes::removeAllBookmarksDescendingFromPrunedItems()
{
    // These pointers are only compared, never followed, so it does not matter that clearing
    // prunedItems_ may release the last reference to an item.
    std::unordered_set<const BmItem *> gone;
    for (const BmItemPtr &item : prunedItems_)
        for (const BmItemPtr &b : item->extractBookmarksOnly())
            gone.insert(b.get());
    prunedItems_.clear();
    if (gone.empty())
        return;
    std::erase_if(pairs_, [&](const DupedBookmarkPairPtr &p) {
        return gone.count(p->b1().get()) != 0 || gone.count(p->b2().get()) != 0;
    });
}

void Dupes::clear()
{
    pairs_.clear();
}

// Counts active pairs only: of 5 pairs with one skipped and one holding a deleted bookmark, the
// result is 3.
int Dupes::nDupedBookmarkPairs()
{
    const auto &pairs = dupedBookmarkPairs();
    return int(std::count_if(pairs.begin(), pairs.end(), [](const DupedBookmarkPairPtr &p) { return p->isActive(); }));
}

// ---------------------------------------------------------------- the current pair

size_t Dupes::firstActivePairFrom(size_t start) const
{
    size_t i = start;
    while (i < pairs_.size() && !pairs_[i]->isActive())
        ++i;
    // Equal to pairs_.size() when no active pair is left; callers test for that before indexing.
    return i;
}

bool Dupes::getFirstActiveDuplicateBookmarkPair(BmItemPtr *b1, BmItemPtr *b2)
{
    if (!b1 || !b2) {
        KxLog(1, "getFirstActiveDuplicateBookmarkPairToB1:toB2:toURLRef got a NULL pointer to return data in!");
        return false;
    }
    // Called for its filtering alone. It has to come before the index is chosen, since erasing
    // pairs shifts the ones behind them.
    dupedBookmarkPairs();
    iCurrPair_ = firstActivePairFrom(0);
    if (iCurrPair_ < pairs_.size()) {
        *b1 = pairs_[iCurrPair_]->b1();
        *b2 = pairs_[iCurrPair_]->b2();
        return true;
    }
    // With no active pair the index stays past the end, so currentPair() gives null and both
    // outputs are emptied.
    b1->reset();
    b2->reset();
    return false;
}

// The bounds check also covers a list that was cleared or shortened after the index was set. The
// pointer is good only until pairs_ changes.
DupedBookmarkPair *Dupes::currentPair() const
{
    return iCurrPair_ < pairs_.size() ? pairs_[iCurrPair_].get() : nullptr;
}

BmItemPtr Dupes::currentDupedPairBookmark1() const
{
    const DupedBookmarkPair *p = currentPair();
    return p ? p->b1() : nullptr;
}

BmItemPtr Dupes::currentDupedPairBookmark2() const
{
    const DupedBookmarkPair *p = currentPair();
    return p ? p->b2() : nullptr;
}

// ---------------------------------------------------------------- the Duplicates window's actions

void Dupes::skipCurrentPair()
{
    if (iCurrPair_ >= pairs_.size())
        return;
    // A copy of the shared pointer, so the undo action still has its pair after a new search has
    // emptied the list.
    const DupedBookmarkPairPtr pair = pairs_[iCurrPair_];
    auto d = doc();
    if (KxUndoManager *um = d ? d->dupesWindowUndoManager() : nullptr) {
        std::weak_ptr<char> alive = alive_;
        um->registerUndoWithTarget(this, [this, alive, pair]() {
            if (!alive.expired())
                unSkipDupedPair(pair);
        });
        const QString url = pair->url();
        // A URL of 40 characters is shown as its first 25 and an ellipsis.
        const QString shown = (url.size() >= 26 ? url.left(25) : url) + QChar(0x2026);
        um->setActionName(QStringLiteral("%1 (%2)").arg(KxLocalizedString(QStringLiteral("skip")), shown));
    }
    // The index does not move here; the next search for the first active pair passes over this
    // one.
    pair->setSkipped();
}

void Dupes::unSkipDupedPair(const DupedBookmarkPairPtr &pair)
{
    if (!pair)
        return;
    pair->setUnskipped();
    if (auto d = doc())
        d->updateDupesWindow();
}

void Dupes::deleteOneOfCurrentDupePair(int which)
{
    const DupedBookmarkPair *p = currentPair();
    // A which of 1 takes the earlier bookmark, any other value the later one.
    const BmItemPtr chosen = p ? (which == 1 ? p->b1() : p->b2()) : nullptr;
    auto d = doc();
    if (!chosen) {
        if (d)
            d->beep();
        return;
    }
    const auto &edit = BmTreeEdits::parentingAction();
    if (!edit) {
        KxLog(0, "Duplicate finder: no tree edits installed; bookmark not deleted");
        return;
    }
    // The removal goes through the installed tree edit; the pair list is not touched here.
    edit(BmTreeEdits::kRemove, {chosen}, {}, {});
}

void Dupes::markAllowedOneOfCurrentDupePair(int which)
{
    const DupedBookmarkPair *p = currentPair();
    if (!p)
        return;
    const BmItemPtr chosen = which == 1 ? p->b1() : p->b2();
    if (!chosen)
        return;
    const auto &change = BmTreeEdits::changeObjectProperty();
    if (!change) {
        KxLog(0, "Duplicate finder: no tree edits installed; duplicate not allowed");
        return;
    }
    change(QStringLiteral("alloweddupe"), {chosen}, {Value(true)});
    // Any disposition other than zero makes every pair with this bookmark inactive, not just the
    // current one.
    chosen->setDisposition(Value(int64_t(2)));
    if (auto d = doc()) {
        // Reports changed names and changed allowed duplicates; the other kinds of change are
        // passed as false.
        d->tellTreeModified(true, false, false, false, true, false);
        d->incrementMyChangeCount();
    }
}

int Dupes::deleteOneOfEachRemainingDupePair()
{
    const auto &remove = BmTreeEdits::parentingAction();
    const auto &change = BmTreeEdits::changeObjectProperty();
    // Both edits are checked before any bookmark is marked, so a missing one leaves everything as
    // it was.
    if (!remove || !change) {
        KxLog(0, "Duplicate finder: no tree edits installed; duplicates not deleted");
        return 0;
    }
    auto d = doc();
    const auto &pairs = dupedBookmarkPairs();
    if (d) {
        d->setProgress(0, double(pairs.size()));
        d->setProgressVerb(QStringLiteral("deletingDuplicates"));
    }

    // Pairs only ever turn inactive here, so the scan for the next active pair goes on from
    // the current one instead of starting over.
    BmItemList toGo;
    BmItemList kept;  // in the order first kept
    QHash<const BmItem *, platform::StringSet> newTags;
    // The tags gathered so far for a bookmark, or its own when it has not been kept yet. A
    // bookmark kept in several pairs thus collects the tags of all it replaces.
    auto tagsOf = [&](const BmItemPtr &b) {
        auto it = newTags.constFind(b.get());
        return it != newTags.constEnd() ? *it : b->tags();
    };
    int counter = 0;
    for (iCurrPair_ = firstActivePairFrom(0); iCurrPair_ < pairs_.size();
         iCurrPair_ = firstActivePairFrom(iCurrPair_ + 1)) {
        const BmItemPtr b1 = pairs_[iCurrPair_]->b1();
        const BmItemPtr b2 = pairs_[iCurrPair_]->b2();
        // The later bookmark stays only when it has more info; otherwise the earlier one does.
        const bool keepB2 = b2->hasMoreInfoThan(*b1);
        const BmItemPtr &keep = keepB2 ? b2 : b1;
        const BmItemPtr &go = keepB2 ? b1 : b2;
        toGo.push_back(go);
        // Marking it now makes its other pairs inactive, so it cannot be listed for removal twice.
        // With A, B and C alike and the pairs in the order A-C, B-C, A-B, dropping C for A passes
        // over B-C; A-B then drops B or A.
        go->setDisposition(Value(int64_t(1)));
        platform::StringSet tags = tagsOf(b2);
        tags.unite(tagsOf(b1));
        if (!newTags.contains(keep.get()))
            kept.push_back(keep);
        // Replaces the earlier entry for this bookmark. If A takes the tags of C and then loses to
        // B, B receives the tags of all three.
        newTags.insert(keep.get(), tags);
        if (d)
            d->setProgress(counter, double(pairs.size()));
        ++counter;
    }

    // The tags of the bookmarks that stay, in one undoable change; then one removal.
    BmItemList changed;
    std::vector<Value> values;
    for (const BmItemPtr &b : kept) {
        const platform::StringSet &tags = newTags[b.get()];
        // A bookmark kept in one pair may have been given up in a later one; it needs no new tags,
        // and neither does one whose tags are unchanged.
        if (b->disposition().toInt() == 1 || tags == b->tags())
            continue;
        changed.push_back(b);
        values.emplace_back(tags);
    }
    if (!changed.empty())
        change(QStringLiteral("tags"), changed, values);
    if (!toGo.empty())
        remove(BmTreeEdits::kRemove, toGo, {}, {});

    // Bookmarks that are going must not stay among the items waiting to be uploaded.
    if (d) {
        if (auto *pending = d->pendingAdditions())
            for (const BmItemPtr &b : toGo)
                pending->erase(b);
    }
    // Posted through the queue with this finder as sender; the observer set up in the constructor
    // answers by updating the views.
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        platform::Notification{QString::fromLatin1(kUpdateViewsWhenIdle), this, std::nullopt});
    return int(toGo.size());
}

// ---------------------------------------------------------------- removals from the tree

void Dupes::removeAllBookmarksDescendingFromBmItem(const BmItemPtr &item)
{
    if (!item)
        return;
    // Only the item is kept; its bookmarks are collected when the list is next read.
    prunedItems_.push_back(item);
    auto d = doc();
    if (KxUndoManager *um = d ? d->undoManager() : nullptr) {
        std::weak_ptr<char> alive = alive_;
        um->registerUndoWithTarget(this, [this, alive, item]() {
            if (!alive.expired())
                unpruneItem(item);
        });
    }
}

void Dupes::repruneItem(const BmItemPtr &item)
{
    removeAllBookmarksDescendingFromBmItem(item);
}

// Undoes a noted removal and registers the opposite step, as repruneItem does in turn, so undo and
// redo can alternate. An item whose removal was already applied is no longer found here.
void Dupes::unpruneItem(const BmItemPtr &item)
{
    if (!item)
        return;
    auto it = std::find(prunedItems_.begin(), prunedItems_.end(), item);
    if (it != prunedItems_.end())
        prunedItems_.erase(it);
    auto d = doc();
    if (KxUndoManager *um = d ? d->undoManager() : nullptr) {
        std::weak_ptr<char> alive = alive_;
        um->registerUndoWithTarget(this, [this, alive, item]() {
            if (!alive.expired())
                repruneItem(item);
        });
    }
}

// ---------------------------------------------------------------- the search

void Dupes::doAnalyzeExceptAllowed(bool exceptAllowed, std::function<void()> done, bool threaded)
{
    auto d = doc();
    const BmItemPtr root = d ? d->root() : nullptr;
    BmItemList bookmarks = root ? root->extractBookmarksOnly() : BmItemList{};

    pairs_.clear();
    iCurrPair_ = 0;
    busy_ = true;
    // Each search gets its own number, by which finishAnalysis recognises results that a later
    // search has overtaken.
    const uint64_t generation = ++generation_;
    if (d)
        d->setProgress(0, double(bookmarks.size()));

    DuplicateSearch::Options options;
    options.exceptAllowed = exceptAllowed;
    options.ignoreDifferentCollections = d && d->ignoreDupesInDifferentCollections();
    options.unlimited = !BmDocPolicy::current().limitsDuplicatePairs();
    // Taken here on the main thread so that the worker reads plain entries and never touches a
    // bookmark.
    DuplicateSearch::Snapshot snapshot = DuplicateSearch::snapshotOfBookmarks(bookmarks, options);
    // The result names bookmarks by their position in this list, so its order must stay that of
    // the snapshot.
    searchedBookmarks_ = std::move(bookmarks);
    // The search ticks after each half: 10 bookmarks give two ticks of 5, and 5 bookmarks two
    // ticks of 2. The lower bound of 1 covers a single bookmark.
    const double step = double(std::max<size_t>(1, snapshot.size() / 2));

    // Without an application object there is no event loop to bring results back, so the search
    // runs in place.
    if (!threaded || !QCoreApplication::instance()) {
        const auto result = DuplicateSearch::findPairs(snapshot, options, [&]() {
            if (d)
                d->incrementProgress(step);
        });
        finishAnalysis(generation, result, done);
        return;
    }

    std::weak_ptr<char> alive = alive_;
    // The worker carries this along but uses it only inside calls queued for the main thread,
    // where the token is checked first.
    workerLauncher()([this, alive, generation, step, options, snapshot = std::move(snapshot),
                      done = std::move(done)]() {
        const auto tick = [&]() {
            onMainThread(alive, [this, step]() {
                if (auto d = doc())
                    d->incrementProgress(step);
            });
        };
        // Shared, so queuing the call copies a pointer and not the whole list of pairs.
        auto result = std::make_shared<DuplicateSearch::Result>(DuplicateSearch::findPairs(snapshot, options, tick));
        onMainThread(alive, [this, generation, result, done]() { finishAnalysis(generation, *result, done); });
    });
}

void Dupes::finishAnalysis(uint64_t generation, const DuplicateSearch::Result &result,
                           const std::function<void()> &done)
{
    // A later search has replaced searchedBookmarks_, so these positions would name the wrong
    // bookmarks. The busy state and progress now belong to that search, and the done call of this
    // one is not made.
    if (generation != generation_) {
        KxLog(5, "Duplicate finder: results of an earlier search dropped");
        return;
    }
    auto d = doc();
    const BmItemPtr root = d ? d->root() : nullptr;
    // The tree may have changed while the search ran: keep the pairs whose bookmarks are both
    // still in it and still point to the same site.
    pairs_.reserve(result.pairs.size());
    size_t dropped = 0;
    for (const auto &[i, c] : result.pairs) {
        const BmItemPtr &b1 = searchedBookmarks_[size_t(i)];
        const BmItemPtr &b2 = searchedBookmarks_[size_t(c)];
        if (isInTree(*b1, root.get()) && isInTree(*b2, root.get()) && b1->marksSameSiteAs(*b2))
            pairs_.push_back(std::make_shared<DupedBookmarkPair>(b1, b2));
        else
            ++dropped;
    }
    if (dropped)
        KxLog(5, "Duplicate finder: %d pairs dropped, their bookmarks changed during the search", int(dropped));
    // Lets go of the bookmarks, which this list would otherwise keep alive after their removal
    // from the tree.
    searchedBookmarks_.clear();
    if (result.tooMany)
        analyzeAbortTooMany();
    if (d)
        d->clearProgress();
    // Cleared before done runs, so that done finds the search finished.
    busy_ = false;
    if (done)
        done();
}

void Dupes::analyzeAbortTooMany()
{
    KxAlert &alert = KxAlert::sharedAlert();
    // The alert is shared, so its configuration is pushed here and popped by the same id at the
    // end; leaving out the pop would leave this message's setup behind.
    const QString id = alert.pushConfiguration(QStringLiteral("analyzeAbortTooMany"));
    alert.removeAllSubviews();
    alert.setIconStyle(1);
    alert.setSmallText(QStringLiteral("You have over %1 duplicate pairs.\n\nTo avoid taking too much of your Mac's memory "
                                      "which can cause it to slow to a crawl or choke, Quendle has stopped the "
                                      "analysis.\n\nYou may now fix what has been found so far.")
                           .arg(DuplicateSearch::kMaxPairs));
    alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("ok")));
    alert.display();
    alert.show();
    // Blocks until the user answers; finishAnalysis clears the progress and calls done only after
    // that.
    alert.runModalDialog();
    alert.doNotDisplayNextPop();
    alert.popConfiguration(id);
}
