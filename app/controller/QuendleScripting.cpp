#include "app/controller/QuendleScripting.h"

#include "app/controller/ApplicationController.h"
#include "app/document/BmDoc.h"
#include "app/document/Migration.h"
#include "app/document/QuendleDocumentController.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/MigrationWindowController.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>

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
        if (std::find(out.begin(), out.end(), window->controller()) == out.end())
            out.push_back(window->controller());
    };
    take(QApplication::activeWindow());
    for (QWidget *w : QApplication::topLevelWidgets())
        take(w);
    return out;
}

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
    std::vector<std::shared_ptr<Doc>> out;
    for (KxDocChildWindowController *c : orderedDocumentWindows()) {
        const void *doc = documentOfWindow(c);
        for (const auto &d : documents)
            if (d.get() == doc)
                out.push_back(d);
    }
    return out;
}

}  // namespace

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
    if (!bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        KxLog(0, "Scripting: cannot register %@", QLatin1String(kObjectPath));
        return false;
    }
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
    if (!registered_)
        return;
    registered_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(kService));
    bus.unregisterObject(QLatin1String(kObjectPath));
}

void QuendleScripting::fail(int number, const QString &text)
{
    if (calledFromDBus())
        sendErrorReply(QLatin1String(kErrorPrefix) + QLatin1Char('E') + QString::number(number), text);
    KxLog(1, "Script command failed with error %@: %@", QString::number(number), text);
}

void QuendleScripting::failNoSuchDocument(const QString &name)
{
    if (calledFromDBus())
        sendErrorReply(QLatin1String(kErrorPrefix) + QStringLiteral("NoSuchDocument"),
                       QStringLiteral("No open document is named \u201C%1\u201D.").arg(name));
}

std::shared_ptr<BmDoc> QuendleScripting::bookmarksDocumentNamed(const QString &name) const
{
    for (const auto &doc : QuendleDocumentController::sharedDocumentController().bookmarksDocuments())
        if (doc->displayName() == name)
            return doc;
    return {};
}

std::shared_ptr<Migration> QuendleScripting::migrationNamed(const QString &name) const
{
    for (const auto &m : QuendleDocumentController::sharedDocumentController().migrationDocuments())
        if (m->displayName() == name)
            return m;
    return {};
}

QStringList QuendleScripting::BookmarksDocuments()
{
    QStringList names;
    for (const auto &doc : orderTheseDocuments(QuendleDocumentController::sharedDocumentController().bookmarksDocuments()))
        names << doc->displayName();
    return names;
}

QStringList QuendleScripting::MigrationDocuments()
{
    QStringList names;
    for (const auto &m : orderTheseDocuments(QuendleDocumentController::sharedDocumentController().migrationDocuments()))
        names << m->displayName();
    return names;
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
    int n = 0;
    for (KxDocChildWindowController *c : orderedDocumentWindows())
        n += documentOfWindow(c) != nullptr;
    return n;
}

QString QuendleScripting::Make(const QString &objectClass)
{
    if (objectClass == QLatin1String("MiDo") || objectClass == QLatin1String("docu")) {
        const std::shared_ptr<Migration> m = app_->newMigrationDocument();
        if (!m) {
            fail(Migration::kErrorNotAvailable, QStringLiteral("A migration needs two collections."));
            return {};
        }
        return m->displayName();
    }
    if (objectClass == QLatin1String("BmDo")) {
        // The new document is the answer: no document is made that has no collection.
        const std::shared_ptr<BmDoc> doc = app_->newBookmarksDocument(QStringLiteral("Firefox"));
        if (!doc) {
            fail(Migration::kErrorNotAvailable, QStringLiteral("Bookmarks are not available for %1.").arg(QStringLiteral("Firefox")));
            return {};
        }
        return doc->displayName();
    }
    app_->playSound(QString());
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No document class \u201C%1\u201D.").arg(objectClass));
    return {};
}

QString QuendleScripting::Source(const QString &migration)
{
    if (const auto m = migrationNamed(migration))
        return m->scriptSource();
    failNoSuchDocument(migration);
    return {};
}

QString QuendleScripting::Destination(const QString &migration)
{
    if (const auto m = migrationNamed(migration))
        return m->scriptDestination();
    failNoSuchDocument(migration);
    return {};
}

void QuendleScripting::SetSource(const QString &migration, const QString &collection)
{
    const auto m = migrationNamed(migration);
    if (!m)
        return failNoSuchDocument(migration);
    QString text;
    if (const int error = m->setScriptSource(collection, &text))
        fail(error, text);
}

void QuendleScripting::SetDestination(const QString &migration, const QString &collection)
{
    const auto m = migrationNamed(migration);
    if (!m)
        return failNoSuchDocument(migration);
    QString text;
    if (const int error = m->setScriptDestination(collection, &text))
        fail(error, text);
}

void QuendleScripting::SetOption(const QString &migration, const QString &key, bool value)
{
    const auto m = migrationNamed(migration);
    if (!m)
        return failNoSuchDocument(migration);
    if (!Migration::allBoolKeys().contains(key)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No option \u201C%1\u201D.").arg(key));
        return;
    }
    m->setBoolValue(key, value);
}

QVariantMap QuendleScripting::Migrate(const QString &migration)
{
    const auto m = migrationNamed(migration);
    if (!m) {
        failNoSuchDocument(migration);
        return {};
    }
    QString text;
    const int error = m->handleMigrateScriptCommand(&text);
    QVariantMap statistics;
    const platform::Dict &result = m->resultStatistics();
    for (const QString &key : result.keys())
        statistics.insert(key, int(result.value(key).toInt()));
    if (error)
        fail(error, text);
    return statistics;
}

void QuendleScripting::Save(const QString &document, const QString &path)
{
    if (const auto m = migrationNamed(document)) {
        if (path.isEmpty() && m->filePath().isEmpty()) {
            if (calledFromDBus())
                sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("The migration has no file: give a path."));
            return;
        }
        QString error;
        if (!m->writeToFile(path.isEmpty() ? m->filePath() : path, &error))
            fail(1000 + BmDoc::kSaveWriteFailed, QStringLiteral("Could not save file."));
        return;
    }
    const auto doc = bookmarksDocumentNamed(document);
    if (!doc)
        return failNoSuchDocument(document);
    if (doc->saveClose(false) != 0 && doc->lastSaveError())
        fail(doc->lastSaveError()->code() + 1000, QStringLiteral("Could not save file."));
}

void QuendleScripting::Close(const QString &document, int saving)
{
    if (const auto m = migrationNamed(document)) {
        if (saving == 0 && m->isDocumentEdited() && !m->saveDocument())
            return fail(1000 + BmDoc::kSaveWriteFailed, QStringLiteral("Could not save file."));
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
