#pragma once

// QuendleScripting: the application's scripting interface on the session bus. The service
// "org.quendle.Quendle" offers the object /org/quendle/Quendle with the interface
// "org.quendle.Quendle": the open bookmarks and migration documents (front to back, documents
// without a window left out), the known collections, the make command for the two kinds of
// document, and the save, close and migrate commands of a document.
//
// Each open document has an identifier of its own ("bookmarks-3", "migration-1") that no other
// document takes while it is open; the lists answer "identifier\tname" and the commands take the
// identifier, or a name that only one open document has.
//
// A command never waits on a question to the user: one it would have asked is answered as
// cancelled and the call fails with "org.quendle.Quendle.Error.Dialog" and the question's text,
// unless the command's own error says more.
//
// A command that fails answers a bus error named "org.quendle.Quendle.Error.EN" with the error
// number N and its text: 1257 a collection is not available, 1258 source and destination are
// the same collection, 8 the migration failed, the save error's code plus 1000 for a failed
// save; "org.quendle.Quendle.Error.NoSuchDocument" names a document that is not open, and
// "org.quendle.Quendle.Error.AmbiguousName" a name that more than one open document has.
//
// The session bus only lets the user's own processes call. Main thread only.
//
// For example (one command):
//   gdbus call --session --dest org.quendle.Quendle --object-path /org/quendle/Quendle
//     --method org.quendle.Quendle.Make MiDo

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class ApplicationController;
class BmDoc;
class Migration;

class QuendleScripting : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quendle.Quendle")

public:
    static constexpr const char *kService = "org.quendle.Quendle";
    static constexpr const char *kObjectPath = "/org/quendle/Quendle";
    static constexpr const char *kErrorPrefix = "org.quendle.Quendle.Error.";

    explicit QuendleScripting(ApplicationController *app, QObject *parent = nullptr);
    ~QuendleScripting() override;

    // Registers the object and takes the service name on the session bus; false (logged) when
    // there is no bus or another process holds the name.
    bool registerOnSessionBus();
    void unregister();

public Q_SLOTS:
    // The open bookmarks documents / migration documents, front to back, as
    // "identifier\tname".
    Q_SCRIPTABLE QStringList BookmarksDocuments();
    Q_SCRIPTABLE QStringList MigrationDocuments();
    // Every known collection as "identifier\tdisplay name".
    Q_SCRIPTABLE QStringList Collections();
    // The number of documents with a window (bookmarks and migration documents together).
    Q_SCRIPTABLE int CountOfMigrations();
    // make: "BmDo" a new empty Firefox-format bookmarks document, "MiDo" (or "docu") a new
    // migration document; answers the new document's identifier.
    Q_SCRIPTABLE QString Make(const QString &objectClass);
    // The migration's source and destination as a script names them ("Firefox" for the
    // default Firefox profile); setting a collection that is not built in is error 1257.
    Q_SCRIPTABLE QString Source(const QString &migration);
    Q_SCRIPTABLE QString Destination(const QString &migration);
    Q_SCRIPTABLE void SetSource(const QString &migration, const QString &collection);
    Q_SCRIPTABLE void SetDestination(const QString &migration, const QString &collection);
    // One of the migration's nine options, by the key of its file ("Bilateral", "Merge", ...).
    Q_SCRIPTABLE void SetOption(const QString &migration, const QString &key, bool value);
    // Runs the migration; answers its statistics (nCopied1, nDeleted1, nIgnored1, and the
    // same with 2 for the way back).
    Q_SCRIPTABLE QVariantMap Migrate(const QString &migration);
    // Saves the document: with an empty path to its own file; else to the absolute path of a
    // new file with the extension of the document's kind (a Save As), or to its own file.
    // Any other path is refused (error 1246) and nothing is written.
    Q_SCRIPTABLE void Save(const QString &document, const QString &path);
    // Closes the document; saving: 0 save first, 1 do not save, 2 ask the user.
    Q_SCRIPTABLE void Close(const QString &document, int saving);

private:
    class Call;
    // The document a script names by identifier or by a name no other open document has;
    // null (with no error sent) when no document is named so.
    std::shared_ptr<BmDoc> bookmarksDocumentNamed(const QString &name);
    std::shared_ptr<Migration> migrationNamed(const QString &name);
    QString identifierOf(const std::shared_ptr<void> &document, const char *kind);
    template <class Doc>
    std::shared_ptr<Doc> documentNamed(const std::vector<std::shared_ptr<Doc>> &documents, const QString &name,
                                       const char *kind);
    // Answers the error reply; the slot's own answer is then ignored.
    void fail(int number, const QString &text);
    // A document argument that names no open document (or, when several have that name,
    // more than one).
    void failNoSuchDocument(const QString &name);
    void replyError(const QString &name, const QString &text);

    ApplicationController *app_;
    bool registered_ = false;
    bool replied_ = false;  // an error was answered in the call under way
    bool ambiguous_ = false;  // the last document name looked up named several documents
    // The identifiers given so far, with the documents they name (weakly: a closed document's
    // identifier is not given again).
    struct Identified {
        std::weak_ptr<void> document;
        QString identifier;
    };
    std::vector<Identified> identified_;
    int nextIdentifier_ = 1;
};
