#pragma once

// Dupes: the duplicate finder of one document. It lists the pairs of bookmarks that point to
// the same site, which the Duplicates window walks (skip a pair, delete or allow one of its
// bookmarks, delete one of every remaining pair).
//
// The search reads a snapshot of the tree (each bookmark's normalised address, allowed mark
// and collection) taken on the main thread; threaded, it runs on a worker and hands its pairs
// back to the main thread with a queued call. The main thread then keeps only the pairs whose
// bookmarks are both still in the tree and still point to the same site, since the user may
// have edited the tree meanwhile. Everything except the search itself runs on the main
// thread.
//
// Removals from the tree reach the finder as pruned items; the pairs under them are dropped
// the next time the pair list is read, so an undo before then leaves the pairs untouched.

#include "app/document/DupedBookmarkPair.h"
#include "app/document/DuplicateSearch.h"
#include "itemcore/BmItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BmDoc;
class DupesDocLink;

class Dupes {
public:
    static constexpr const char *kUpdateViewsWhenIdle = "QuendleDupesUpdateViewsWhenIdle";

    explicit Dupes(std::weak_ptr<DupesDocLink> doc);
    // The finder of a bookmarks document (held weakly).
    explicit Dupes(const std::shared_ptr<BmDoc> &doc);
    ~Dupes();
    Dupes(const Dupes &) = delete;
    Dupes &operator=(const Dupes &) = delete;

    // ---- The pair list
    // The pairs in the order the search found them, after pruning the removed items.
    const std::vector<DupedBookmarkPairPtr> &dupedBookmarkPairs();
    BmItemList &prunedItems() { return prunedItems_; }
    void removeAllDupedBookmarkPairsReferencingBookmark(const BmItemPtr &bookmark);
    void removeAllBookmarksDescendingFromPrunedItems();
    void clear();
    // The number of active pairs.
    int nDupedBookmarkPairs();

    // ---- The current pair (the one the Duplicates window shows)
    // Makes the first active pair current and hands out its bookmarks; false with both null
    // (and no current pair) when none is active, or when an output is missing.
    bool getFirstActiveDuplicateBookmarkPair(BmItemPtr *b1, BmItemPtr *b2);
    BmItemPtr currentDupedPairBookmark1() const;
    BmItemPtr currentDupedPairBookmark2() const;
    size_t iCurrPair() const { return iCurrPair_; }

    // ---- What the Duplicates window does
    void skipCurrentPair();
    void unSkipDupedPair(const DupedBookmarkPairPtr &pair);
    // which: 1 the earlier bookmark, anything else the later one.
    void deleteOneOfCurrentDupePair(int which);
    void markAllowedOneOfCurrentDupePair(int which);
    // Keeps the richer bookmark of every active pair (with the tags of both) and removes the
    // others in one undoable removal; answers how many it removed. The views are refreshed
    // once, when the event loop is next idle.
    int deleteOneOfEachRemainingDupePair();

    // ---- Removals from the tree
    void removeAllBookmarksDescendingFromBmItem(const BmItemPtr &item);
    void repruneItem(const BmItemPtr &item);
    void unpruneItem(const BmItemPtr &item);

    // ---- The search
    // Empties the list and searches the document's bookmarks; threaded on a worker, else to
    // its end before returning. done runs on the main thread once the pairs are in the list.
    void doAnalyzeExceptAllowed(bool exceptAllowed, std::function<void()> done, bool threaded);
    // The alert shown when the search stopped at too many pairs.
    void analyzeAbortTooMany();
    // Idle: no analysis queued or running. setBusy marks an analysis as queued.
    bool isIdle() const { return !busy_; }
    void setBusy() { busy_ = true; }

    // Starts a threaded search's work on a worker; by default the global thread pool. Tests
    // replace it to run the worker at a moment of their choosing.
    using WorkerLauncher = std::function<void(std::function<void()> work)>;
    static WorkerLauncher &workerLauncher();

private:
    void finishAnalysis(uint64_t generation, const DuplicateSearch::Result &result, const std::function<void()> &done);
    size_t firstActivePairFrom(size_t start) const;
    DupedBookmarkPair *currentPair() const;
    std::shared_ptr<DupesDocLink> doc() const { return doc_.lock(); }

    std::shared_ptr<DupesDocLink> ownLink_;  // the link to a bookmarks document, when made from one
    std::weak_ptr<DupesDocLink> doc_;
    std::vector<DupedBookmarkPairPtr> pairs_;
    BmItemList prunedItems_;
    BmItemList searchedBookmarks_;  // the bookmarks of the running search, by snapshot position
    size_t iCurrPair_ = 0;
    uint64_t generation_ = 0;
    bool busy_ = false;
    std::shared_ptr<char> alive_;  // queued calls and undo actions check it before using this
};
