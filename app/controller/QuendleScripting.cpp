/*
 * Serves the commands that scripts send over the session bus, turning names into open documents
 * and outcomes into answers or D-Bus errors. A command that makes, reads or changes a document
 * first creates a Call, which keeps questions from the user until the command ends; it then looks
 * the document up by identifier or display name, acts, and reports failure through fail or
 * replyError. The replied_ and ambiguous_ flags pass between the lookup, the error helpers and the
 * end of the Call, so they have meaning only within one command. The listing and counting commands
 * do without a Call.
 */
#include "app/controller/QuendleScripting.h"

#include "app/controller/ApplicationController.h"
#include "app/document/BmDoc.h"
#include "app/document/BmDocPolicy.h"
#include "app/document/Migration.h"
#include "app/document/QuendleDocumentController.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/MigrationWindowController.h"
#include "framework/KxAlert.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The windows of documents, front to back: the active one, then the others as they were
// made.
std::vector<KxDocChildWindowController *> orderedDocumentWindows()
{
    std::vector<KxDocChildWindowController *> out;
    const auto take = [&out](QWidget *w) {
        auto *window = qobject_cast<KxDocChildWindow *>(w);
        if (!window || !window->isVisible() || !window->controller())
            return;
        // The active window turns up again among the top-level windows; this test keeps it at its
        // first place and lists it once.
        if (std::find(out.begin(), out.end(), window->controller()) == out.end())
            out.push_back(window->controller());
    };
    take(QApplication::activeWindow());
    for (QWidget *w : QApplication::topLevelWidgets())
        take(w);
    return out;
}

// The result is an identity to compare with and nothing more: it owns nothing and must not be
// kept. It is null for a window of another kind.
const void *documentOfWindow(KxDocChildWindowController *c)
{
    if (auto *items = qobject_cast<BmItemDocChildWindowController *>(c))
        return items->bmDoc().get();
    if (auto *m = qobject_cast<MigrationWindowController *>(c))
        return m->migration().get();
    return nullptr;
}

// The given documents in the order of their windows, once per window.
template <class Doc>
std::vector<std::shared_ptr<Doc>> orderTheseDocuments(const std::vector<std::shared_ptr<Doc>> &documents)
{
    // The walk goes over the windows, so a document without a visible window is left out of the
    // result.
    std::vector<std::shared_ptr<Doc>> out;
    for (KxDocChildWindowController *c : orderedDocumentWindows()) {
        const void *doc = documentOfWindow(c);
        for (const auto &d : documents)
            if (d.get() == doc)
                out.push_back(d);
    }
    return out;
}

const char kBookmarksKind[] = "bookmarks";
const char kMigrationKind[] = "migration";

// What a script's command may not do to the user while it runs: ask a question (it is answered
// as cancelled) or wait on one (the documents act as without a user to ask).
class ScriptPolicy : public BmDocPolicy {
public:
    bool asksUser() const override { return false; }
};

}  // namespace

// One command of a script, from its start to its answer: nobody is asked anything meanwhile,
// and a question that would have been asked ends the call in an error when the command sent
// none of its own.
class QuendleScripting::Call {
public:
    // The installed policy is saved in the initialiser list, before the body replaces it. The
    // flags are cleared because the scripting object outlives its commands, and a value left by an
    // earlier one would mislead the error helpers.
    explicit Call(QuendleScripting &scripting) : scripting_(scripting), policy_(BmDocPolicy::installed())
    {
        scripting_.replied_ = false;
        scripting_.ambiguous_ = false;
        BmDocPolicy::install(std::make_shared<ScriptPolicy>());
        KxAlert::sharedAlert().beginRefusingQuestions();
    }
    ~Call()
    {
        // Being in the destructor, this runs on each way out of a command, early returns included,
        // so the user's policy comes back after a failure too. A D-Bus call takes one reply: if
        // the command has already sent its own error, the refused questions are not reported.
        const QStringList refused = KxAlert::sharedAlert().endRefusingQuestions();
        BmDocPolicy::install(policy_);
        if (!refused.isEmpty() && !scripting_.replied_)
            scripting_.replyError(QLatin1String(kErrorPrefix) + QStringLiteral("Dialog"),
                                  QStringLiteral("The command would have asked: %1").arg(refused.join(QStringLiteral("\n\n"))));
    }
    // A copy would end the refusing of questions and restore the policy a second time.
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

private:
    QuendleScripting &scripting_;
    std::shared_ptr<const BmDocPolicy> policy_;
};

QuendleScripting::QuendleScripting(ApplicationController *app, QObject *parent) : QObject(parent), app_(app) {}

QuendleScripting::~QuendleScripting()
{
    unregister();
}

bool QuendleScripting::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        KxLog(0, "Scripting: no session bus (%@)", bus.lastError().message());
        return false;
    }
    // The object goes on the bus before the name is claimed, so that a client that sees the name
    // finds the object behind it. ExportAdaptors puts the desktop interface on the same path.
    if (!bus.registerObject(QLatin1String(kObjectPath), this,
                           QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors)) {
        KxLog(0, "Scripting: cannot register %@", QLatin1String(kObjectPath));
        return false;
    }
    // When another process owns the name, the object is taken off again, so that a failed
    // registration leaves nothing on the bus.
    if (!bus.registerService(QLatin1String(kService))) {
        KxLog(0, "Scripting: the name %@ is taken (%@)", QLatin1String(kService), bus.lastError().message());
        bus.unregisterObject(QLatin1String(kObjectPath));
        return false;
    }
    registered_ = true;
    return true;
}

void QuendleScripting::unregister()
{
    // The destructor calls this as well; the flag makes a second call, or one after a failed
    // registration, do nothing.
    if (!registered_)
        return;
    registered_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(kService));
    bus.unregisterObject(QLatin1String(kObjectPath));
}

void QuendleScripting::replyError(const QString &name, const QString &text)
{
    // Marked even when the method was called directly and not over the bus, where there is no
    // message to answer. Once an error reply is sent, Qt does not send the slot's return value, so
    // the empty values that commands return after it do not reach the script.
    replied_ = true;
    if (calledFromDBus())
        sendErrorReply(name, text);
}

void QuendleScripting::fail(int number, const QString &text)
{
    // A part of a D-Bus error name may not begin with a digit, hence the letter: number 1003 ends
    // the name in "E1003".
    replyError(QLatin1String(kErrorPrefix) + QLatin1Char('E') + QString::number(number), text);
    KxLog(1, "Script command failed with error %@: %@", QString::number(number), text);
}

void QuendleScripting::failNoSuchDocument(const QString &name)
{
    // The flag is the result of the latest lookup, so this has to be called before another lookup
    // is made.
    if (ambiguous_)
        replyError(QLatin1String(kErrorPrefix) + QStringLiteral("AmbiguousName"),
                   QStringLiteral("More than one open document is named \u201C%1\u201D: name it by its identifier.").arg(name));
    else
        replyError(QLatin1String(kErrorPrefix) + QStringLiteral("NoSuchDocument"),
                   QStringLiteral("No open document is named \u201C%1\u201D.").arg(name));
}

QString QuendleScripting::identifierOf(const std::shared_ptr<void> &document, const char *kind)
{
    // The list holds weak pointers, so it does not keep closed documents alive; their entries are
    // cleared here at each use. Both kinds share one counter: after "migration-4" the next new
    // bookmarks document becomes "bookmarks-5".
    identified_.erase(std::remove_if(identified_.begin(), identified_.end(),
                                     [](const Identified &i) { return i.document.expired(); }),
                      identified_.end());
    for (const Identified &i : identified_)
        if (i.document.lock() == document)
            return i.identifier;
    // A number is never given twice in a run: a closed document's identifier names nothing.
    const QString identifier = QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(nextIdentifier_++);
    identified_.push_back({document, identifier});
    return identifier;
}

// An identifier wins over display names and ends the search at once, with the ambiguous flag still
// false. A display name counts only when a single document of the kind has it: two documents
// called "Firefox" give null and set the flag.
template <class Doc>
std::shared_ptr<Doc> QuendleScripting::documentNamed(const std::vector<std::shared_ptr<Doc>> &documents,
                                                     const QString &name, const char *kind)
{
    ambiguous_ = false;
    std::shared_ptr<Doc> byName;
    int named = 0;
    for (const auto &doc : documents) {
        if (identifierOf(doc, kind) == name)
            return doc;
        if (doc->displayName() == name) {
            byName = doc;
            ++named;
        }
    }
    ambiguous_ = named > 1;
    return named == 1 ? byName : nullptr;
}

std::shared_ptr<BmDoc> QuendleScripting::bookmarksDocumentNamed(const QString &name)
{
    return documentNamed(QuendleDocumentController::sharedDocumentController().bookmarksDocuments(), name,
                         kBookmarksKind);
}

std::shared_ptr<Migration> QuendleScripting::migrationNamed(const QString &name)
{
    // The lookup below clears the flag, so the outcome of a bookmarks lookup made just before is
    // kept and joined to it. In Save, a name shared by two bookmarks documents and no migration is
    // thus reported as ambiguous and not as unknown.
    const bool ambiguousBookmarks = ambiguous_;
    const auto m = documentNamed(QuendleDocumentController::sharedDocumentController().migrationDocuments(), name,
                                 kMigrationKind);
    ambiguous_ = ambiguous_ || ambiguousBookmarks;
    return m;
}

QStringList QuendleScripting::BookmarksDocuments()
{
    // The identifier comes first and holds no tab, so a script can split at the first tab even
    // when the display name contains one.
    QStringList out;
    for (const auto &doc : orderTheseDocuments(QuendleDocumentController::sharedDocumentController().bookmarksDocuments()))
        out << identifierOf(doc, kBookmarksKind) + QLatin1Char('\t') + doc->displayName();
    return out;
}

QStringList QuendleScripting::MigrationDocuments()
{
    QStringList out;
    for (const auto &m : orderTheseDocuments(QuendleDocumentController::sharedDocumentController().migrationDocuments()))
        out << identifierOf(m, kMigrationKind) + QLatin1Char('\t') + m->displayName();
    return out;
}

QStringList QuendleScripting::Collections()
{
    QStringList out;
    for (const BrowfilePtr &b : ApplicationController::allBrowfilesKnown())
        out << b->identifier() + QLatin1Char('\t') + b->displayName();
    return out;
}

int QuendleScripting::CountOfMigrations()
{
    // Windows are counted, those of bookmarks documents as well as those of migrations.
    int n = 0;
    for (KxDocChildWindowController *c : orderedDocumentWindows())
        n += documentOfWindow(c) != nullptr;
    return n;
}

QString QuendleScripting::Make(const QString &objectClass)
{
    const Call call(*this);
    // Both class codes make a migration. The answer is the identifier, which still names this
    // document when another has the same display name.
    if (objectClass == QLatin1String("MiDo") || objectClass == QLatin1String("docu")) {
        const std::shared_ptr<Migration> m = app_->newMigrationDocument();
        if (!m) {
            fail(Migration::kErrorNotAvailable, QStringLiteral("A migration needs two collections."));
            return {};
        }
        return identifierOf(m, kMigrationKind);
    }
    if (objectClass == QLatin1String("BmDo")) {
        // The new document is the answer: no document is made that has no collection.
        const std::shared_ptr<BmDoc> doc = app_->newBookmarksDocument(QStringLiteral("Firefox"));
        if (!doc) {
            fail(Migration::kErrorNotAvailable, QStringLiteral("Bookmarks are not available for %1.").arg(QStringLiteral("Firefox")));
            return {};
        }
        return identifierOf(doc, kBookmarksKind);
    }
    app_->playSound(QString());
    replyError(QDBusError::errorString(QDBusError::InvalidArgs),
               QStringLiteral("No document class \u201C%1\u201D.").arg(objectClass));
    return {};
}

QString QuendleScripting::Source(const QString &migration)
{
    // The Call has to be a named object made first: it then lives until the answer has been
    // computed, and a question refused on the way still turns the answer into an error. A
    // temporary would end at once.
    const Call call(*this);
    if (const auto m = migrationNamed(migration))
        return m->scriptSource();
    failNoSuchDocument(migration);
    return {};
}

QString QuendleScripting::Destination(const QString &migration)
{
    const Call call(*this);
    if (const auto m = migrationNamed(migration))
        return m->scriptDestination();
    failNoSuchDocument(migration);
    return {};
}

void QuendleScripting::SetSource(const QString &migration, const QString &collection)
{
    const Call call(*this);
    const auto m = migrationNamed(migration);
    if (!m)
        return failNoSuchDocument(migration);
    // Zero means success; any other number goes to the script as the error's number, with the text
    // filled in by the migration.
    QString text;
    if (const int error = m->setScriptSource(collection, &text))
        fail(error, text);
}

void QuendleScripting::SetDestination(const QString &migration, const QString &collection)
{
    const Call call(*this);
    const auto m = migrationNamed(migration);
    if (!m)
        return failNoSuchDocument(migration);
    QString text;
    if (const int error = m->setScriptDestination(collection, &text))
        fail(error, text);
}

void QuendleScripting::SetOption(const QString &migration, const QString &key, bool value)
{
    const Call call(*this);
    const auto m = migrationNamed(migration);
    if (!m)
        return failNoSuchDocument(migration);
    // The key is checked against the known options first, so a misspelt one gives an error instead
    // of being stored.
    if (!Migration::allBoolKeys().contains(key))
        return replyError(QDBusError::errorString(QDBusError::InvalidArgs),
                          QStringLiteral("No option \u201C%1\u201D.").arg(key));
    m->setBoolValue(key, value);
}

QVariantMap QuendleScripting::Migrate(const QString &migration)
{
    const Call call(*this);
    const auto m = migrationNamed(migration);
    if (!m) {
        failNoSuchDocument(migration);
        return {};
    }
    QString text;
    const int error = m->handleMigrateScriptCommand(&text);
    QVariantMap statistics;
    // Read after the command has run, so that the numbers are those it left. They are narrowed to
    // int, which D-Bus carries as a 32-bit number. After an error the script receives the error
    // and not this map.
    const platform::Dict &result = m->resultStatistics();
    for (const QString &key : result.keys())
        statistics.insert(key, int(result.value(key).toInt()));
    if (error)
        fail(error, text);
    return statistics;
}

void QuendleScripting::Save(const QString &document, const QString &path)
{
    const Call call(*this);
    const auto doc = bookmarksDocumentNamed(document);
    // Migrations are searched only when no bookmarks document matches, so a name that both kinds
    // share means the bookmarks document here.
    const auto m = doc ? nullptr : migrationNamed(document);
    if (!doc && !m)
        return failNoSuchDocument(document);
    if (m) {
        if (path.isEmpty() && m->filePath().isEmpty())
            return replyError(QDBusError::errorString(QDBusError::InvalidArgs),
                              QStringLiteral("The migration has no file: give a path."));
        // As a bookmarks document: its own file, or a new file of its kind at an absolute path.
        const QFileInfo target(path.isEmpty() ? m->filePath() : path);
        // Absolute forms are compared, so giving the document's own path in full counts as its own
        // file and may overwrite it; any other existing file is refused below.
        const bool own = !m->filePath().isEmpty() && target.absoluteFilePath() == QFileInfo(m->filePath()).absoluteFilePath();
        // The first reason that applies is the one told. A relative path would be taken from this
        // process's working folder, not the script's. isSymLink is asked beside exists because
        // exists follows a link and is false when its target is missing, and a write could then
        // create that target somewhere else.
        QString refusal;
        if (!QDir::isAbsolutePath(target.filePath()))
            refusal = QStringLiteral("The path must be absolute.");
        else if (!own && (target.exists() || target.isSymLink()))
            refusal = QStringLiteral("A file is already there: a script saves only to a new file or to the document's own.");
        else if (target.suffix() != QLatin1String(Migration::kFileExtension))
            refusal = QStringLiteral("The file name must end in .%1.").arg(QLatin1String(Migration::kFileExtension));
        // The save codes of BmDoc are sent with 1000 added, here as for bookmarks documents
        // further down, so a script meets one numbering for both kinds.
        if (!refusal.isEmpty())
            return fail(1000 + BmDoc::kSaveRefusedPath, refusal);
        QString error;
        if (!m->writeToFile(target.absoluteFilePath(), &error))
            fail(1000 + BmDoc::kSaveWriteFailed, QStringLiteral("Could not save file."));
        return;
    }
    const int result = path.isEmpty() ? doc->saveClose(false) : doc->saveToPath(path);
    // A result other than zero without a recorded error sends nothing here; if a question was
    // refused, the end of the Call reports it. A refused path is explained in its own words, while
    // other failures get the general text.
    if (result != 0 && doc->lastSaveError()) {
        const KxError &error = *doc->lastSaveError();
        fail(error.code() + 1000, error.code() == BmDoc::kSaveRefusedPath ? error.localizedDescription()
                                                                          : QStringLiteral("Could not save file."));
    }
}

// The number chooses what happens to changes: 0 saves them, 1 drops them and 2 goes the way that
// may ask the user. Any other number leaves the document open and gives no error. Migrations are
// searched first, the reverse of Save.
void QuendleScripting::Close(const QString &document, int saving)
{
    const Call call(*this);
    if (const auto m = migrationNamed(document)) {
        // An unedited migration is closed without being saved. When a save fails, the error is
        // sent and the document stays open, so its changes are not lost.
        if (saving == 0 && m->isDocumentEdited() && !m->saveDocument())
            return fail(1000 + BmDoc::kSaveWriteFailed, QStringLiteral("Could not save file."));
        // A question asked while the Call lasts is answered as cancelled; the document then stays
        // open, and the script learns of the question from the Call's error.
        if (saving == 2 && !m->askToSaveBeforeClosing())
            return;
        if (saving >= 0 && saving <= 2)
            m->close();
        return;
    }
    const auto doc = bookmarksDocumentNamed(document);
    if (!doc)
        return failNoSuchDocument(document);
    doc->endEditing();
    switch (saving) {
    case 0:
        // A save that went through closes the document.
        if (doc->saveClose(true) != 0 && doc->lastSaveError())
            fail(doc->lastSaveError()->code() + 1000, QStringLiteral("Could not save file."));
        break;
    case 1:
        doc->close();
        break;
    case 2:
        app_->closeBmDoc(doc);
        break;
    default:
        break;
    }
}
