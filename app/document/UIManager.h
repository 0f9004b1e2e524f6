#pragma once

// UIManager: the freshness state of one bookmarks document. It stamps when the tree was last
// sorted, analysed for duplicates and verified, and when edits or rule changes spoiled those
// results; it answers whether sorting or analysis is stale, and posts the store-sync
// notifications when the tree equals its file or server copy. Times are seconds since
// 1 January 2001 UTC; 0 means never.

#include "framework/KxDocChildObject.h"

#include <memory>

class BmDoc;

class UIManager : public KxDocChildObject {
public:
    explicit UIManager(const std::shared_ptr<BmDoc> &doc);  // initWithDoc

    std::shared_ptr<BmDoc> bmDoc() const;

    // Events.
    void tellCreatedTreeFromDisk();
    void tellSortedAll();
    void tellUnsorted();
    void tellAnalyzed();
    void tellVerifyStarted();
    void tellVerified();
    void tellSearchFilterChanged();
    void tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes, bool broken);
    void tellRulesChangedSorting(bool sorting, bool analyzing, bool autoFixing);
    void tellSavedTreeToTruth();

    // Queries.
    bool sortingIsStale();
    bool analysisIsStale() const;
    double tFlatViewAffected() const { return tFlatViewAffected_; }
    bool verificationDone() const { return tTreeVerified_ > 0; }
    bool canVerify() const { return !verifyInProgress_; }
    bool verifyInProgress() const { return verifyInProgress_; }
    bool canFixBroken() const { return verificationDone(); }
    bool canFixBrokenManual() const;
    int sortStatus();

    double tTreeSorted() const { return tTreeSorted_; }
    double tTreeUnsorted() const { return tTreeUnsorted_; }
    double tTreeAnalyzed() const { return tTreeAnalyzed_; }
    double tTreeUnanalyzed() const { return tTreeUnanalyzed_; }
    double tTreeVerified() const { return tTreeVerified_; }

    // The clock the stamps come from (seconds since 2001); replaceable for tests.
    static double now();
    static inline double (*clock)() = nullptr;

private:
    double tTreeSorted_ = 0;
    double tTreeAnalyzed_ = 0;
    double tTreeVerified_ = 0;
    double tTreeUnsorted_ = 0;
    double tTreeUnanalyzed_ = 0;
    double tFlatViewAffected_ = 0;
    bool verifyInProgress_ = false;
};
