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
#include <QProcess>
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
    EXPECT_EQ(made, QStringLiteral("('%1',)").arg(m->displayName()));
    EXPECT_EQ(ok(QStringLiteral("MigrationDocuments")), QStringLiteral("(['%1'],)").arg(m->displayName()));
    const QString name = m->displayName();

    const size_t before = openDocs().size();
    const QString bookmarks = ok(QStringLiteral("Make"), {QStringLiteral("BmDo")});
    ASSERT_EQ(openDocs().size(), before + 1);
    const auto newDoc = openDocs().back();
    EXPECT_EQ(newDoc->browservName(), QStringLiteral("Firefox"));
    EXPECT_EQ(bookmarks, QStringLiteral("('%1',)").arg(newDoc->displayName()));
    EXPECT_TRUE(ok(QStringLiteral("BookmarksDocuments")).contains(newDoc->displayName()));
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
