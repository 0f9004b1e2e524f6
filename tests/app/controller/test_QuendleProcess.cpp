// The application as a user starts it: `Quendle FILE` as a process of its own, on Qt's offscreen
// platform, in a home of its own, opens the file in its main window. Qt's painting log tells
// when a window named MainWindow is drawn.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

TEST(QuendleProcess, StartedWithAFileItOpensItsMainWindow)
{
    const QString executable = qEnvironmentVariable("QUENDLE_BUILD_DIR") + QStringLiteral("/bin/Quendle");
    ASSERT_TRUE(QFileInfo(executable).isExecutable()) << executable.toStdString();
    const QString fixture =
        testsupport::realworldFixturesDir() + QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
    ASSERT_REALWORLD_FIXTURE(fixture);

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = root.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(name), dir);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    const QString file = root.filePath(QStringLiteral("Bookmarks.plist"));
    ASSERT_TRUE(testsupport::writeFile(file, testsupport::readFile(fixture)));

    QProcess quendle;
    quendle.setProcessEnvironment(env);
    quendle.setProcessChannelMode(QProcess::SeparateChannels);
    quendle.start(executable, {file});
    ASSERT_TRUE(quendle.waitForStarted(30000));
    // Qt logs each window it draws: "Syncing QRegion(...) of KxDocChildWindow(0x..., name="MainWindow")".
    const QRegularExpression mainWindowDrawn(
        QStringLiteral("Syncing QRegion\\([^\n]*\\) of KxDocChildWindow\\(0x[0-9a-f]+, name=\"MainWindow\"\\)"));
    QByteArray log;
    const bool drawn = testsupport::waitUntil([&] {
        log += quendle.readAllStandardError();
        return QString::fromUtf8(log).contains(mainWindowDrawn);
    }, 60000);
    const bool stillRunning = quendle.state() == QProcess::Running;
    quendle.kill();
    quendle.waitForFinished(30000);
    EXPECT_TRUE(stillRunning) << "exit code " << quendle.exitCode();
    EXPECT_TRUE(drawn) << log.right(4000).toStdString();
}
