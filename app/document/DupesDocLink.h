#pragma once

// What the duplicate finder asks of the document that owns it. The document implements it
// (reaching its main window, its Duplicates window, its freshness state and its store); tests
// implement it with stand-ins. Main thread only.

#include "itemcore/BmItem.h"

#include <QString>

#include <unordered_set>

class KxUndoManager;

class DupesDocLink {
public:
    virtual ~DupesDocLink() = default;

    virtual BmItemPtr root() const = 0;
    // The collection's "ignoreDupesInDifferentCollections" setting.
    virtual bool ignoreDupesInDifferentCollections() const { return false; }
    // The document's undo manager, and the one of its Duplicates window.
    virtual KxUndoManager *undoManager() const { return nullptr; }
    virtual KxUndoManager *dupesWindowUndoManager() const { return undoManager(); }
    virtual void updateDupesWindow() {}
    // The main window's progress field.
    virtual void setProgress(double value, double maxValue) { (void)value, (void)maxValue; }
    virtual void incrementProgress(double by) { (void)by; }
    virtual void setProgressVerb(const QString &verbKey) { (void)verbKey; }
    virtual void clearProgress() {}
    // The freshness state's tellTreeModifiedNames:urls:addsOrMoves:deletions:allowedDupes:broken:.
    virtual void tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes,
                                  bool broken)
    {
        (void)names, (void)urls, (void)addsOrMoves, (void)deletions, (void)allowedDupes, (void)broken;
    }
    virtual void incrementMyChangeCount() {}
    // The store's items waiting to be uploaded; null when the store keeps none.
    virtual std::unordered_set<BmItemPtr> *pendingAdditions() { return nullptr; }
    virtual void updateViews() {}
    virtual void beep() {}
};
