/*
 * Keeps the open bookmarks documents and migrations in two vectors of shared pointers, so a listed
 * object lives at least until it is removed. Opening a path first looks for an open document of
 * the same file, then settles the type from the name or the leading bytes, then lets a new
 * document load itself. The other queries walk the same vectors, comparing by address or
 * identifier. At the end, a small adapter lets collection records reach these documents; it must
 * be installed before records can use it.
 */
#include "app/document/QuendleDocumentController.h"

#include "app/document/BmDoc.h"
#include "app/document/Migration.h"
#include "app/document/StandaloneFormat.h"
#include "app/document/UIManager.h"
#include "app/stores/BrowfileDocuments.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QuendleDocumentController &QuendleDocumentController::sharedDocumentController()
{
    // Built on the first call and shared from then on; the private constructor leaves this as the
    // way to obtain the controller.
    static QuendleDocumentController controller;
    return controller;
}

void QuendleDocumentController::addDocument(const std::shared_ptr<BmDoc> &doc)
{
    if (!doc)
        return;
    // Compared by pointer, so adding a listed document again keeps its place. The notification
    // below sits outside this test and goes out for such a repeat too.
    if (std::find(bookmarksDocuments_.begin(), bookmarksDocuments_.end(), doc) == bookmarksDocuments_.end())
        bookmarksDocuments_.push_back(doc);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(kArrayOfOpenBmDocsDidChange), this);
}

void QuendleDocumentController::removeDocument(const BmDoc *doc)
{
    // The caller passes a bare address, as a document removing itself would, and it is matched
    // against the owning pointers. An unknown address returns below before the undo history is
    // touched.
    const auto it = std::find_if(bookmarksDocuments_.begin(), bookmarksDocuments_.end(),
                                 [doc](const std::shared_ptr<BmDoc> &d) { return d.get() == doc; });
    if (it == bookmarksDocuments_.end())
        return;
    // Done while the list still owns the document, because the undo manager is reached through it.
    // A document without one skips this step.
    if (KxUndoManager *undo = (*it)->undoManager())
        undo->removeAllActions();
    // Keep the document alive to the end of this call: it may be removing itself.
    const std::shared_ptr<BmDoc> keep = *it;
    // The iterator is invalid after this line, so the pointer had to be copied first. Without that
    // copy, erasing the last reference would destroy the document here.
    bookmarksDocuments_.erase(it);
    platform::Notification note;
    note.name = QString::fromLatin1(kArrayOfOpenBmDocsDidChange);
    note.object = this;
    // Queued for idle time, so observers don't run in the middle of the closing. The note's object
    // is the controller, which outlives the wait, and not the document that is leaving.
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        note, platform::NotificationQueue::PostingStyle::WhenIdle);
}

void QuendleDocumentController::addMigration(const std::shared_ptr<Migration> &migration)
{
    // Null and already listed migrations are passed over silently. Unlike the documents' list,
    // this one posts no notification when it changes.
    if (migration && std::find(migrationDocuments_.begin(), migrationDocuments_.end(), migration) == migrationDocuments_.end())
        migrationDocuments_.push_back(migration);
}

void QuendleDocumentController::removeMigration(const Migration *migration)
{
    std::erase_if(migrationDocuments_, [migration](const std::shared_ptr<Migration> &m) { return m.get() == migration; });
}

std::vector<std::shared_ptr<Browfile>> QuendleDocumentController::allBrowfilesKnown()
{
    BrowfileList known = Browfile::allBrowfilesBuiltinLogTo(nullptr);
    // A document without a record is skipped, so this loop never adds a null entry. Those of this
    // home are left out because the built-in list above already covers them.
    for (const std::shared_ptr<BmDoc> &doc : sharedDocumentController().bookmarksDocuments())
        if (doc->browfile() && doc->storeMedia() != Browfile::kStoreMediaThisHome)
            known.push_back(doc->browfile());
    return known;
}

std::shared_ptr<BmDoc> QuendleDocumentController::documentWithIdentifier(const QString &identifier) const
{
    // Walks in joining order, so the first document wins if two should have the same identifier.
    for (const auto &doc : bookmarksDocuments_)
        if (doc->identifier() == identifier)
            return doc;
    return {};
}

QString QuendleDocumentController::typeForContentsOfFile(const QString &path)
{
    const QFileInfo info(path);
    // Tested before the suffix: a folder called "Old.plist" counts as HTML, not as a property
    // list.
    if (info.isDir())
        return QLatin1String(StandaloneFormat::kTypeHtml);
    // Only the part after the last dot counts, in lower case: "My.Bookmarks.HTM" gives "htm" and
    // so HTML.
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QLatin1String(StandaloneFormat::kTypeHtml);
    if (suffix == QLatin1String("plist"))
        return QLatin1String(StandaloneFormat::kTypePropertyList);
    if (suffix == QLatin1String("adr"))
        return QLatin1String(StandaloneFormat::kTypeOperaBookmarks);
    // A database is one whatever its name ("Shiira.sql" as Shiira names it, or a copy).
    QFile file(path);
    // Reached only when no known suffix matched, so a database named "x.html" is still taken as
    // HTML. Just the header's length is read; a shorter or unreadable file fails the comparison
    // and falls through to the plain document type.
    if (file.open(QIODevice::ReadOnly) &&
        file.read(sizeof StandaloneFormat::kSQLiteHeader) == QByteArrayView(StandaloneFormat::kSQLiteHeader, sizeof StandaloneFormat::kSQLiteHeader))
        return QLatin1String(StandaloneFormat::kTypeShiiraDatabase);
    return QLatin1String(StandaloneFormat::kTypeDocument);
}

std::shared_ptr<BmDoc> QuendleDocumentController::openDocumentWithContentsOfFile(const QString &path,
                                                                                 const QString &typeName)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Resolves symbolic links and "..", so two spellings of one file compare equal. Qt answers an
    // empty string for a path that doesn't exist, hence the isEmpty test in the loop: without it,
    // a missing file would match an open document whose own file is gone.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    for (const auto &doc : bookmarksDocuments_) {
        const BrowfilePtr record = doc->browfile();
        if (!canonical.isEmpty() && record && record->storeMedia() == Browfile::kStoreMediaStandalone &&
            QFileInfo(record->definingFilePath()).canonicalFilePath() == canonical) {
            doc->showWindow();
            return doc;
        }
    }
    if (!QFileInfo::exists(absolute)) {
        // What the platform says of a file that is not there.
        KxLog(0, "Cannot open %@: no such file", absolute);
        KxAlert::runModalDialogTitle(KxLocalizedString(QStringLiteral("couldNotReadBookmarks")), absolute);
        return {};
    }
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocForOpening();
    // A type given by the caller wins and the file isn't examined for one.
    const QString type = typeName.isEmpty() ? typeForContentsOfFile(absolute) : typeName;
    // The new document isn't added to the list here; joining belongs to a successful load. On
    // failure this function drops its own reference and answers null.
    return doc->loadFileWrapperRepresentation(absolute, type) ? doc : std::shared_ptr<BmDoc>();
}

QStringList QuendleDocumentController::openPanelTypes()
{
    // Netscape-style HTML and OmniWeb's files, property lists, Opera's hotlists, Shiira's
    // database.
    return {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("plist"), QStringLiteral("adr"),
            QStringLiteral("sql")};
}

bool QuendleDocumentController::shouldShowFilename(const QString &path) const
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    return allowedExtensions_.contains(info.suffix());
}

void QuendleDocumentController::saveAllBookmarksDocuments()
{
    // Works on a copy: should a save change the list, the loop's iterators stay valid, and the
    // copied pointers keep each document alive until the loop ends.
    const auto docs = bookmarksDocuments_;
    for (const auto &doc : docs)
        if (doc->isDocumentEdited())
            doc->saveDocument();
}

bool QuendleDocumentController::canSaveAll() const
{
    // One edited document is enough, and an empty list gives false.
    return std::any_of(bookmarksDocuments_.begin(), bookmarksDocuments_.end(),
                       [](const std::shared_ptr<BmDoc> &d) { return d->isDocumentEdited(); });
}

int QuendleDocumentController::classOfDocument(const void *doc) const
{
    if (!doc)
        return kClassNone;
    // Only addresses are compared and nothing is read through the pointer. It must be the address
    // of the BmDoc or Migration object itself, since a base class pointer turned into void* can
    // differ from it.
    for (const auto &d : bookmarksDocuments_)
        if (d.get() == doc)
            return kClassBookmarks;
    for (const auto &m : migrationDocuments_)
        if (m.get() == doc)
            return kClassMigration;
    return kClassNone;
}

std::shared_ptr<BmDoc> QuendleDocumentController::currentBookmarksDocument() const
{
    // The windows layer may not have set the function, and calling an empty std::function throws.
    return currentDocumentOfQuendleClass ? currentDocumentOfQuendleClass(kClassBookmarks) : std::shared_ptr<BmDoc>();
}

bool QuendleDocumentController::reportAvailable() const
{
    const auto doc = currentBookmarksDocument();
    return doc && doc->reportAvailable();
}

namespace {

// The open documents, as the collection records reach them.
class OpenDocuments : public BrowfileDocuments {
public:
    std::shared_ptr<BmDoc> openDocumentFor(const Browfile &browfile) const override
    {
        // Looked up by identifier and not by the record's address, so another record object with
        // the same identifier finds the same document.
        return QuendleDocumentController::sharedDocumentController().documentWithIdentifier(browfile.identifier());
    }
    void sortingRulesChanged(BmDoc &doc) const override
    {
        // A document can be without a UI manager, and then there is nothing to tell.
        if (doc.uiManager())
            doc.uiManager()->tellRulesChangedSorting(true, false, false);
    }
    void displayHierarchyChanged(BmDoc &doc, bool) const override { doc.updateViews(); }
    // The document's own name where its record has no file to name it after (a new
    // standalone document): the record's display name is built from this one.
    QString displayName(const BmDoc &) const override { return QStringLiteral("Untitled"); }
    QUrl fileURL(const BmDoc &doc) const override
    {
        return doc.documentFilePath().isEmpty() ? QUrl() : QUrl::fromLocalFile(doc.documentFilePath());
    }
};

}  // namespace

void QuendleDocumentController::installForCollectionRecords()
{
    // Static because only its address is handed over and must stay valid after this call. It holds
    // no state: its lookups ask the controller each time.
    static const OpenDocuments documents;
    Browfile::setDocuments(&documents);
}
