// The scripting interface driven as a user's script would, with gdbus on the private session
// bus the test run starts: the document and collection lists, making both kinds of document,
// the migrate command with each of its errors, save (with a save error's number) and close.

#include "AppControllerTestEnv.h"

#include "app/controller/QuendleScripting.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Migration.h"
#include "app/windows/MainWindowController.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTimer>

namespace {

struct Reply {
    int exitCode = -1;
    QString out, err;
};

class ScriptingTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        if (!QDBusConnection::sessionBus().isConnected()) {
            if (qEnvironmentVariableIsSet("QUENDLE_TEST_SESSION"))
                FAIL() << "no session bus in the test session";
            GTEST_SKIP() << "no session bus";
        }
        setNotFirstRun();
        MainWindowController::installAsMainWindowMaker();
        launch();
        ASSERT_TRUE(controller->publishScriptingInterface());
    }
    void TearDown() override
    {
        for (const auto &m : std::vector(QuendleDocumentController::sharedDocumentController().migrationDocuments()))
            m->close();
        for (const auto &doc : std::vector(openDocs()))
            doc->close();
        QCoreApplication::processEvents();
        BmWindowServices::mainWindowMaker() = nullptr;
        AppControllerTestEnv::TearDown();
    }

    // Calls a method with gdbus while this process's event loop answers it.
    Reply call(const QString &method, const QStringList &args = {})
    {
        QProcess gdbus;
        QEventLoop loop;
        QObject::connect(&gdbus, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&gdbus, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                         QStringLiteral("--dest"), QStringLiteral("org.quendle.Quendle"),
                                                         QStringLiteral("--object-path"), QStringLiteral("/org/quendle/Quendle"),
                                                         QStringLiteral("--method"),
                                                         QStringLiteral("org.quendle.Quendle.") + method}
                                                 + args);
        loop.exec();
        Reply r;
        r.exitCode = gdbus.state() == QProcess::NotRunning ? gdbus.exitCode() : -1;
        r.out = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
        r.err = QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
        return r;
    }
    // The method's answer; a failure is a test failure.
    QString ok(const QString &method, const QStringList &args = {})
    {
        const Reply r = call(method, args);
        EXPECT_EQ(r.exitCode, 0) << method.toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
    // The error name and text of a call that must fail.
    QString error(const QString &method, const QStringList &args = {})
    {
        const Reply r = call(method, args);
        EXPECT_NE(r.exitCode, 0) << method.toStdString() << " answered " << r.out.toStdString();
        return r.err;
    }
};

}  // namespace

TEST_F(ScriptingTest, ListMakeMigrateSaveAndClose)
{
    const QString collections = ok(QStringLiteral("Collections"));
    EXPECT_TRUE(collections.contains(QStringLiteral("'Safari\\t"))) << collections.toStdString();
    EXPECT_TRUE(collections.contains(QStringLiteral("'Firefox.default\\t"))) << collections.toStdString();
    EXPECT_EQ(ok(QStringLiteral("MigrationDocuments")), QStringLiteral("(@as [],)"));

    // make: a migration document, and a bookmarks document that is the Firefox one it opens.
    const QString made = ok(QStringLiteral("Make"), {QStringLiteral("MiDo")});
    ASSERT_EQ(QuendleDocumentController::sharedDocumentController().migrationDocuments().size(), 1u);
    const auto m = QuendleDocumentController::sharedDocumentController().migrationDocuments().front();
    EXPECT_EQ(made, QStringLiteral("('migration-1',)"));
    EXPECT_EQ(ok(QStringLiteral("MigrationDocuments")), QStringLiteral("(['migration-1\\t%1'],)").arg(m->displayName()));
    const QString name = m->displayName();

    const size_t before = openDocs().size();
    const QString bookmarks = ok(QStringLiteral("Make"), {QStringLiteral("BmDo")});
    ASSERT_EQ(openDocs().size(), before + 1);
    const auto newDoc = openDocs().back();
    EXPECT_EQ(newDoc->browservName(), QStringLiteral("Firefox"));
    EXPECT_EQ(bookmarks, QStringLiteral("('bookmarks-2',)"));
    EXPECT_TRUE(ok(QStringLiteral("BookmarksDocuments")).contains(QStringLiteral("bookmarks-2\\t") + newDoc->displayName()));
    EXPECT_EQ(ok(QStringLiteral("CountOfMigrations")), QStringLiteral("(2,)"));
    EXPECT_TRUE(error(QStringLiteral("Make"), {QStringLiteral("Xyzw")}).contains(QStringLiteral("InvalidArgs")));

    // 1257: a collection that is not here; 1258: the same collection on both sides.
    EXPECT_TRUE(error(QStringLiteral("SetSource"), {name, QStringLiteral("Nowhere")})
                    .contains(QStringLiteral("org.quendle.Quendle.Error.E1257: Bookmarks are not available for Nowhere.")));
    ok(QStringLiteral("SetSource"), {name, QStringLiteral("Safari")});
    ok(QStringLiteral("SetDestination"), {name, QStringLiteral("Safari")});
    EXPECT_TRUE(error(QStringLiteral("Migrate"), {name})
                    .contains(QStringLiteral("org.quendle.Quendle.Error.E1258: Source and destination must be different.")));

    // 8: the source cannot be read.
    ok(QStringLiteral("SetDestination"), {name, QStringLiteral("Firefox")});
    EXPECT_EQ(ok(QStringLiteral("Destination"), {name}), QStringLiteral("('Firefox',)"));
    EXPECT_EQ(m->identifierDestination(), QStringLiteral("Firefox.default"));
    const QByteArray safari = testsupport::readFile(safariPath);
    write(safariPath, "not a property list");
    EXPECT_TRUE(error(QStringLiteral("Migrate"), {name})
                    .contains(QStringLiteral("org.quendle.Quendle.Error.E8: Could not migrate.")));

    // A one-way merge: the statistics.
    write(safariPath, safari);
    ok(QStringLiteral("SetOption"), {name, QStringLiteral("Bilateral"), QStringLiteral("false")});
    ok(QStringLiteral("SetOption"), {name, QStringLiteral("Merge"), QStringLiteral("true")});
    const QString statistics = ok(QStringLiteral("Migrate"), {name});
    EXPECT_TRUE(statistics.contains(QStringLiteral("'nCopied2': <0>"))) << statistics.toStdString();
    const auto firefox = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(
        QStringLiteral("Firefox.default"));
    ASSERT_TRUE(firefox);
    const int copied = int(firefox->root()->extractBookmarksOnly().size()) - 2;
    EXPECT_GT(copied, 0);
    EXPECT_TRUE(statistics.contains(QStringLiteral("'nCopied1': <%1>").arg(copied))) << statistics.toStdString();

    // save: the migration to a file; the untitled bookmarks document has no place (140).
    const QString path = root + QStringLiteral("/script.quendlemigration");
    ok(QStringLiteral("Save"), {name, path});
    EXPECT_TRUE(testsupport::readFile(path).startsWith("bplist00"));
    EXPECT_TRUE(error(QStringLiteral("Save"), {newDoc->displayName(), QString()})
                    .contains(QStringLiteral("org.quendle.Quendle.Error.E1140: Could not save file.")));
    EXPECT_TRUE(error(QStringLiteral("Save"), {QStringLiteral("No Such Document"), QString()})
                    .contains(QStringLiteral("NoSuchDocument")));

    // close, without saving.
    ok(QStringLiteral("Close"), {QStringLiteral("script"), QStringLiteral("1")});
    EXPECT_TRUE(QuendleDocumentController::sharedDocumentController().migrationDocuments().empty());
    ok(QStringLiteral("Close"), {newDoc->displayName(), QStringLiteral("1")});
    EXPECT_EQ(std::count(openDocs().begin(), openDocs().end(), newDoc), 0);
}

// Documents a script makes are told apart by their identifiers, whatever their names; a name
// that several open documents share names none of them.
TEST_F(ScriptingTest, EachDocumentHasAnIdentifierOfItsOwn)
{
    QStringList made;
    for (int i = 0; i < 3; ++i)
        made << ok(QStringLiteral("Make"), {QStringLiteral("MiDo")}).mid(2).chopped(3);
    EXPECT_EQ(made.size(), 3);
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), 3);
    const auto &migrations = QuendleDocumentController::sharedDocumentController().migrationDocuments();
    ASSERT_EQ(migrations.size(), 3u);
    const QString sharedName = migrations.front()->displayName();
    ASSERT_EQ(migrations.back()->displayName(), sharedName);
    EXPECT_TRUE(error(QStringLiteral("Source"), {sharedName}).contains(QStringLiteral("AmbiguousName")));
    // By identifier: the second one, and only it, changes.
    ok(QStringLiteral("SetSource"), {made.at(1), QStringLiteral("Safari")});
    EXPECT_EQ(ok(QStringLiteral("Source"), {made.at(1)}), QStringLiteral("('Safari',)"));
    EXPECT_EQ(migrations.at(1)->scriptSource(), QStringLiteral("Safari"));
    EXPECT_NE(migrations.at(0)->scriptSource(), QStringLiteral("Safari"));
    // A closed document's identifier names nothing, and is not given again.
    ok(QStringLiteral("Close"), {made.at(0), QStringLiteral("1")});
    EXPECT_TRUE(error(QStringLiteral("Source"), {made.at(0)}).contains(QStringLiteral("NoSuchDocument")));
    const QString next = ok(QStringLiteral("Make"), {QStringLiteral("MiDo")});
    EXPECT_FALSE(next.contains(made.at(0))) << next.toStdString();
}

// Save writes only a new file of the document's kind at an absolute path, or the document's
// own file: anything else is an error to the script and no file changes.
TEST_F(ScriptingTest, SaveWritesOnlyANewFileOfItsKindOrItsOwn)
{
    const QString migration = ok(QStringLiteral("Make"), {QStringLiteral("MiDo")}).mid(2).chopped(3);
    const QString bookmarks = ok(QStringLiteral("Make"), {QStringLiteral("BmDo")}).mid(2).chopped(3);
    const QString text = write(root + QStringLiteral("/notes.txt"), "my notes\n");
    const QString existingHtml = write(root + QStringLiteral("/other.html"), "<html>keep me</html>\n");
    const QByteArray safari = testsupport::readFile(safariPath);
    struct Case {
        QString document, path;
    };
    const Case refused[] = {
        {migration, text},
        {migration, QStringLiteral("relative.quendlemigration")},
        {migration, root + QStringLiteral("/new.txt")},
        {bookmarks, text},
        {bookmarks, existingHtml},
        {bookmarks, safariPath},
        {bookmarks, QStringLiteral("relative.html")},
        {bookmarks, root + QStringLiteral("/new.plist")},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(error(QStringLiteral("Save"), {c.document, c.path}).contains(QStringLiteral("Error.E1246")));
        if (QFileInfo(c.path).isRelative()) {
            EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(c.path)));
        }
    }
    EXPECT_EQ(testsupport::readFile(text), QByteArray("my notes\n"));
    EXPECT_EQ(testsupport::readFile(existingHtml), QByteArray("<html>keep me</html>\n"));
    EXPECT_EQ(testsupport::readFile(safariPath), safari);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/new.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/new.plist")));

    // A new file of its kind: written, and the bookmarks document is that file's from now on.
    const QString saved = root + QStringLiteral("/saved.html");
    ok(QStringLiteral("Save"), {bookmarks, saved});
    EXPECT_TRUE(testsupport::readFile(saved).startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>"));
    const auto doc = openDocs().back();
    EXPECT_EQ(doc->browfile()->filePath(), saved);
    // Its own file again, by its path or with none.
    ok(QStringLiteral("Save"), {bookmarks, saved});
    ok(QStringLiteral("Save"), {bookmarks, QString()});
    const QString migrationFile = root + QStringLiteral("/saved.quendlemigration");
    ok(QStringLiteral("Save"), {migration, migrationFile});
    EXPECT_TRUE(testsupport::readFile(migrationFile).startsWith("bplist00"));
}

// A command that would ask the user a question answers the script with an error at once.
TEST_F(ScriptingTest, ACommandThatWouldAskAnswersAnErrorInstead)
{
    QFile::remove(safariPath);
    QFile::remove(firefoxPath);
    backEnd().clearTranscript();
    QElapsedTimer timer;
    timer.start();
    const QString answer = error(QStringLiteral("Make"), {QStringLiteral("MiDo")});
    EXPECT_TRUE(answer.contains(QStringLiteral("Error.E1257"))) << answer.toStdString();
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(transcript().isEmpty()) << "asked: " << transcript().toStdString();
    EXPECT_TRUE(QuendleDocumentController::sharedDocumentController().migrationDocuments().empty());
}
