#include "app/document/QuendleDocumentController.h"

#include "app/document/BmDoc.h"
#include "framework/KxUndoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"

#include <algorithm>

QuendleDocumentController &QuendleDocumentController::sharedDocumentController()
{
    static QuendleDocumentController controller;
    return controller;
}

void QuendleDocumentController::addDocument(const std::shared_ptr<BmDoc> &doc)
{
    if (!doc)
        return;
    if (std::find(bookmarksDocuments_.begin(), bookmarksDocuments_.end(), doc) == bookmarksDocuments_.end())
        bookmarksDocuments_.push_back(doc);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(kArrayOfOpenBmDocsDidChange), this);
}

void QuendleDocumentController::removeDocument(const BmDoc *doc)
{
    const auto it = std::find_if(bookmarksDocuments_.begin(), bookmarksDocuments_.end(),
                                 [doc](const std::shared_ptr<BmDoc> &d) { return d.get() == doc; });
    if (it == bookmarksDocuments_.end())
        return;
    if (KxUndoManager *undo = (*it)->undoManager())
        undo->removeAllActions();
    // Keep the document alive to the end of this call: it may be removing itself.
    const std::shared_ptr<BmDoc> keep = *it;
    bookmarksDocuments_.erase(it);
    platform::Notification note;
    note.name = QString::fromLatin1(kArrayOfOpenBmDocsDidChange);
    note.object = this;
    platform::NotificationQueue::defaultQueue().enqueueNotification(note,
                                                                    platform::NotificationQueue::PostingStyle::WhenIdle);
}

std::shared_ptr<BmDoc> QuendleDocumentController::documentWithIdentifier(const QString &identifier) const
{
    for (const auto &doc : bookmarksDocuments_)
        if (doc->identifier() == identifier)
            return doc;
    return {};
}

void QuendleDocumentController::saveAllBookmarksDocuments()
{
    const auto docs = bookmarksDocuments_;
    for (const auto &doc : docs)
        if (doc->isDocumentEdited())
            doc->saveDocument();
}

bool QuendleDocumentController::canSaveAll() const
{
    return std::any_of(bookmarksDocuments_.begin(), bookmarksDocuments_.end(),
                       [](const std::shared_ptr<BmDoc> &d) { return d->isDocumentEdited(); });
}

int QuendleDocumentController::classOfDocument(const void *doc) const
{
    if (!doc)
        return kClassNone;
    for (const auto &d : bookmarksDocuments_)
        if (d.get() == doc)
            return kClassBookmarks;
    return kClassNone;
}

std::shared_ptr<BmDoc> QuendleDocumentController::currentBookmarksDocument() const
{
    return currentDocumentOfQuendleClass ? currentDocumentOfQuendleClass(kClassBookmarks) : std::shared_ptr<BmDoc>();
}

bool QuendleDocumentController::reportAvailable() const
{
    const auto doc = currentBookmarksDocument();
    return doc && doc->reportAvailable();
}
