#pragma once

// QuendleDocumentController: the application's list of open bookmarks documents, in the order
// they joined. A document joins when its load succeeds and leaves when it closes; leaving
// empties the application's undo manager, so no undo step can refer to a closed document.
// "QuendleArrayOfOpenBmDocsDidChange" (object: the controller) is posted at once when a
// document joins and when idle after one leaves.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class BmDoc;
class Browfile;
class Migration;

class QuendleDocumentController {
public:
    static constexpr const char *kArrayOfOpenBmDocsDidChange = "QuendleArrayOfOpenBmDocsDidChange";
    enum : int { kClassNone = 0, kClassBookmarks = 1, kClassMigration = 2 };

    static QuendleDocumentController &sharedDocumentController();

    const std::vector<std::shared_ptr<BmDoc>> &bookmarksDocuments() const { return bookmarksDocuments_; }
    void addDocument(const std::shared_ptr<BmDoc> &doc);
    // The open migration documents, in the order they joined.
    const std::vector<std::shared_ptr<Migration>> &migrationDocuments() const { return migrationDocuments_; }
    void addMigration(const std::shared_ptr<Migration> &migration);
    void removeMigration(const Migration *migration);
    // The collections the application knows: the built-in ones, then those of open documents
    // that are not of this home.
    static std::vector<std::shared_ptr<Browfile>> allBrowfilesKnown();
    void removeDocument(const BmDoc *doc);
    // The open document of the collection with this identifier; null when none.
    std::shared_ptr<BmDoc> documentWithIdentifier(const QString &identifier) const;
    // Opens a file or folder the user names (on the command line, with the Open command) as
    // a standalone collection (BmDoc::loadFileWrapperRepresentation); typeName empty: the
    // type its name gives (typeForContentsOfFile). An open document of the same file is shown
    // instead. Answers the document when the open succeeded; one loaded although its
    // read-back test failed stays open with its window, but the open counts as failed (null).
    std::shared_ptr<BmDoc> openDocumentWithContentsOfFile(const QString &path, const QString &typeName = {});
    // The document type of a file by its name: "HTML Document" for .html, .htm and folders,
    // "Property List" for .plist, "Opera Bookmarks" for .adr, "Shiira Database" for a file
    // of any other name that is an SQLite database, else "Document".
    static QString typeForContentsOfFile(const QString &path);
    // The open panel's filter: the file-name extensions it shows (the types of its last run;
    // empty before the first), and whether it shows a path: a folder always, a file when its
    // extension is one of them (exactly; a file without one only when "" is among them).
    static QStringList openPanelTypes();
    const QStringList &allowedExtensions() const { return allowedExtensions_; }
    void setAllowedExtensions(const QStringList &extensions) { allowedExtensions_ = extensions; }
    bool shouldShowFilename(const QString &path) const;
    // Every bookmarks document with unsaved changes gets a save.
    void saveAllBookmarksDocuments();
    bool canSaveAll() const;
    int classOfDocument(const void *doc) const;
    // The document of the key or frontmost window of a class in the mask; the windows layer
    // answers it, without windows there is none.
    std::function<std::shared_ptr<BmDoc>(int mask)> currentDocumentOfQuendleClass;
    std::shared_ptr<BmDoc> currentBookmarksDocument() const;
    bool reportAvailable() const;

    // Hands the open documents to the collection records (Browfile::setDocuments); the
    // application calls it at start-up.
    static void installForCollectionRecords();

    // For tests: forgets every document.
    void removeAllForTesting()
    {
        bookmarksDocuments_.clear();
        migrationDocuments_.clear();
    }

private:
    QuendleDocumentController() = default;
    std::vector<std::shared_ptr<BmDoc>> bookmarksDocuments_;
    std::vector<std::shared_ptr<Migration>> migrationDocuments_;
    QStringList allowedExtensions_;
};
