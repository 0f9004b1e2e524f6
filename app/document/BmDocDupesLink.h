#pragma once

// BmDocDupesLink: the duplicate finder's view of a bookmarks document (its tree, settings,
// undo manager, main window, freshness state and store). Holds the document weakly; once the
// document is gone it answers no root and does nothing.

#include "app/document/DupesDocLink.h"

#include <memory>

class BmDoc;

class BmDocDupesLink : public DupesDocLink {
public:
    explicit BmDocDupesLink(std::weak_ptr<BmDoc> doc) : doc_(std::move(doc)) {}

    BmItemPtr root() const override;
    bool ignoreDupesInDifferentCollections() const override;
    KxUndoManager *undoManager() const override;
    void updateDupesWindow() override;
    void setProgress(double value, double maxValue) override;
    void incrementProgress(double by) override;
    void setProgressVerb(const QString &verbKey) override;
    void clearProgress() override;
    void tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes,
                          bool broken) override;
    void incrementMyChangeCount() override;
    std::unordered_set<BmItemPtr> *pendingAdditions() override;
    void updateViews() override;
    void beep() override;

private:
    std::weak_ptr<BmDoc> doc_;
};
