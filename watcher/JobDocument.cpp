/*
 * Runs a job's steps on a real BmDoc, turning its results into the codes, counts and booleans a
 * job reads.
 */
#include "watcher/JobDocument.h"

#include "app/document/BmDoc.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"
#include "framework/KxUndoManager.h"

// load() passes BmDoc's code on unchanged, so a caller's test against kCollectionBusy holds only
// while both numbers are equal.
static_assert(JobDocument::kCollectionBusy == BmDoc::kLoadCollectionBusy);

std::shared_ptr<JobDocument> BmDocJobDocument::make(const BrowfilePtr &browfile)
{
    std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(browfile);
    if (!doc || !doc->store())
        return {};
    return std::make_shared<BmDocJobDocument>(std::move(doc));
}

bool BmDocJobDocument::sortingIsStale()
{
    // Without a UI manager nothing can vouch for the order, so the collection counts as unsorted.
    return !doc_->uiManager() || doc_->uiManager()->sortingIsStale();
}

int BmDocJobDocument::load()
{
    return doc_->loadBookmarksFile();
}

void BmDocJobDocument::sort()
{
    doc_->sort();
}

bool BmDocJobDocument::save()
{
    // Both the returned code and the document's stored error must be clear; otherwise the change
    // count stays as it was.
    const int code = doc_->saveClose(false);
    if (code != 0 || doc_->lastSaveError())
        return false;
    doc_->clearMyChangeCount();
    return true;
}

int BmDocJobDocument::findDuplicatePairs()
{
    doc_->analyzeQueued(false, false, true, {});
    return doc_->nDupes();
}

void BmDocJobDocument::release()
{
    if (KxUndoManager *undo = doc_->undoManager())
        undo->removeAllActionsWithTarget(doc_.get());
    doc_->clearDupes();
    doc_->setTreeWithRoot(nullptr, false);
    doc_->close();
}
