/*
 * Forwards the duplicate finder's questions and notices to the bookmarks document and on to its
 * main window, UI manager or store. Each call that needs the document locks the weak pointer first
 * and then checks the part it wants, so a missing document, window or store gives null, false or
 * no action.
 */
#include "app/document/BmDocDupesLink.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/UIManager.h"

BmItemPtr BmDocDupesLink::root() const
{
    auto d = doc_.lock();
    return d ? d->root() : nullptr;
}

// A missing document or collection record counts as false, so duplicates across collections are
// then not ignored.
bool BmDocDupesLink::ignoreDupesInDifferentCollections() const
{
    auto d = doc_.lock();
    return d && d->browfile() && d->browfile()->ignoreDupesInDifferentCollections().toBool();
}

KxUndoManager *BmDocDupesLink::undoManager() const
{
    auto d = doc_.lock();
    return d ? d->undoManager() : nullptr;
}

void BmDocDupesLink::updateDupesWindow()
{
    // The Duplicates window is refreshed with the document's other views.
    updateViews();
}

void BmDocDupesLink::setProgress(double value, double maxValue)
{
    if (auto d = doc_.lock())
        if (auto w = d->mainWindowController())
            w->setProgressValue(value, maxValue);
}

void BmDocDupesLink::incrementProgress(double by)
{
    if (auto d = doc_.lock())
        if (auto w = d->mainWindowController())
            w->incrementProgressValue(by);
}

// Setting a verb also switches the progress display to its indeterminate form.
void BmDocDupesLink::setProgressVerb(const QString &verbKey)
{
    if (auto d = doc_.lock())
        if (auto w = d->mainWindowController())
            w->startIndeterminateProgress(verbKey);
}

void BmDocDupesLink::clearProgress()
{
    if (auto d = doc_.lock())
        if (auto w = d->mainWindowController())
            w->clearProgress();
}

void BmDocDupesLink::tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes,
                                      bool broken)
{
    if (auto d = doc_.lock())
        if (d->uiManager())
            d->uiManager()->tellTreeModified(names, urls, addsOrMoves, deletions, allowedDupes, broken);
}

void BmDocDupesLink::incrementMyChangeCount()
{
    if (auto d = doc_.lock())
        d->incrementMyChangeCount();
}

std::unordered_set<BmItemPtr> *BmDocDupesLink::pendingAdditions()
{
    auto d = doc_.lock();
    // The set belongs to the store, and the lock on the document ends with this call. Callers
    // should use the pointer at once and not keep it.
    return d && d->store() ? &d->store()->pendingAdditions() : nullptr;
}

void BmDocDupesLink::updateViews()
{
    if (auto d = doc_.lock())
        d->updateViews();
}

void BmDocDupesLink::beep()
{
    // Goes to the application services and not to the document, so it also works after the
    // document has closed.
    if (auto *app = BmAppControllerServices::installed())
        app->playSound(QString());
}
