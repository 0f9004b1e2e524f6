#include <gtest/gtest.h>
#include "support/SleepCopy.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "framework/KxProcesses.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "platform/PropertyList.h"
#include "platform/UserAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using platform::Dict;
using platform::Value;

namespace {

// An install tree beside the test executable (where running programs is allowed):
// bin/<name> is a copy of sleep, share/quendle/<name>/Info.plist its bundle information.
class FakeApp {
public:
    FakeApp(const QString &identifier, const QString &shortVersion)
    {
        name_ = QStringLiteral("quendle-fakeapp-%1").arg(QCoreApplication::applicationPid());
        QDir root(tree_.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("share/quendle/") + name_);
        path_ = root.filePath(QStringLiteral("bin/") + name_);
        ok_ = testsupport::copySleepTo(path_);
        const Dict info{{"CFBundleExecutable", name_},
                        {"CFBundleIdentifier", identifier},
                        {"CFBundleShortVersionString", shortVersion}};
        QFile plist(root.filePath(QStringLiteral("share/quendle/%1/Info.plist").arg(name_)));
        ok_ = ok_ && plist.open(QIODevice::WriteOnly) && plist.write(platform::PropertyList::writeXml(Value(info))) > 0;
        plist.close();
        path_ = QFileInfo(path_).canonicalFilePath();
    }
    ~FakeApp()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool start()
    {
        process_.start(path_, {QStringLiteral("60")});
        return ok_ && process_.waitForStarted();
    }
    pid_t pid() const { return pid_t(process_.processId()); }
    const QString &name() const { return name_; }
    const QString &path() const { return path_; }
    QProcess &process() { return process_; }

private:
    QTemporaryDir tree_{QCoreApplication::applicationDirPath() + QStringLiteral("/fakeapp-XXXXXX")};
    QString name_;
    QString path_;
    bool ok_ = false;
    QProcess process_;
};

}  // namespace

TEST(KxProcesses, FindsARunningApplicationByExactBundleIdentifierAndName)
{
    FakeApp app(QStringLiteral("org.example.FakeApp"), QStringLiteral("4.5.6"));
    ASSERT_TRUE(app.start());
    const pid_t pid = app.pid();

    EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(QStringLiteral("org.example.FakeApp")), pid);
    for (const char *other : {"org.example.fakeapp", "ORG.EXAMPLE.FAKEAPP", "org.example.FakeAp", ""})
        EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(QString::fromLatin1(other)), 0) << other;

    // Applications without a bundle of ours, through the executables the application names:
    // a process is taken by its executable file, never by its name alone.
    QStringList executables{QStringLiteral("no-such-browser"), app.name()};
    KxSetExecutableNamesForBundleIdentifierLookup([&](const QString &identifier) {
        return identifier == QLatin1String("org.example.Browser") ? executables : QStringList();
    });
    EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(QStringLiteral("org.example.Browser")), 0);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QFileInfo(app.path()).path()) + ':' + savedPath);
    EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(QStringLiteral("org.example.Browser")), pid);
    qputenv("PATH", savedPath);
    executables = QStringList{app.path()};
    const KxProcessSerialNumber found =
        KxProcessOfThisUsersRunningAppWithBundleIdentifier(QStringLiteral("org.example.Browser"));
    EXPECT_EQ(pid_t(found.lowLongOfPSN), pid);
    EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(QStringLiteral("org.example.browser")), 0);
    KxSetExecutableNamesForBundleIdentifierLookup({});

    // A signal goes only to the very process found: the same pid with another start time
    // (a process that took the pid over) is left alone.
    const KxProcessSerialNumber impostor{found.highLongOfPSN + 1, found.lowLongOfPSN};
    EXPECT_FALSE(KxQuitOtherApp(impostor));
    EXPECT_FALSE(KxForceQuitOtherApp(impostor));
    EXPECT_EQ(app.process().state(), QProcess::Running);

    const KxProcessSerialNumber psn = KxProcessSerialNumberForProcessIDNumber(pid);
    ASSERT_FALSE(psn.isNone());
    EXPECT_EQ(KxGetProcessName(psn), app.name());
    EXPECT_EQ(KxGetProcessBundleShortVersionString(psn), QStringLiteral("4.5.6"));
    EXPECT_EQ(KxPIDOfThisUsersProcessNamed(app.name()), pid);
    EXPECT_EQ(KxPIDOfRunningExecutableNamed(app.name()), pid);

    bool listed = false;
    for (const Value &record : KxRunningExecutablesUsersAndPIDs()) {
        if (record["pidString"].toString() == QString::number(pid)) {
            listed = true;
            EXPECT_EQ(record["user"].toString(), platform::UserAccount::currentUserName());
            EXPECT_EQ(record["command"].toString(), app.name());
        }
    }
    EXPECT_TRUE(listed);

    // Quit asks with SIGTERM; the serial number then names nothing, even if the pid returns.
    EXPECT_TRUE(KxQuitOtherAppWithPID(pid));
    ASSERT_TRUE(app.process().waitForFinished(30000));
    EXPECT_EQ(app.process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(app.process().exitCode(), SIGTERM);
    EXPECT_TRUE(KxGetProcessName(psn).isNull());
    EXPECT_TRUE(KxGetProcessBundleShortVersionString(psn).isNull());
    EXPECT_EQ(KxPIDOfThisUsersProcessNamed(app.name()), 0);
    EXPECT_FALSE(KxQuitOtherAppWithPID(pid));
}

TEST(KxProcesses, KillRefusesPidsThatNameGroupsOrNothing)
{
    testsupport::LogCapture log(0);
    for (pid_t pid : {0, -1, -2, -123456})
        EXPECT_FALSE(KxKillProcess(pid)) << pid;
    EXPECT_TRUE(log.contains(QStringLiteral("KxKillProcess refuses pid -1")));
    EXPECT_FALSE(KxKillProcess(0x7fffffff));
    EXPECT_TRUE(KxProcessSerialNumberForProcessIDNumber(0).isNone());
    EXPECT_TRUE(KxProcessSerialNumberForProcessIDNumber(-1).isNone());
    EXPECT_FALSE(KxQuitOtherAppWithPID(0));

    QProcess sleep;
    sleep.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("60")});
    ASSERT_TRUE(sleep.waitForStarted());
    EXPECT_TRUE(KxKillProcess(pid_t(sleep.processId())));
    ASSERT_TRUE(sleep.waitForFinished(30000));
    EXPECT_EQ(sleep.exitCode(), SIGKILL);
}

TEST(KxProcesses, OpensAddressesOnlyWhenTheyAreAddresses)
{
    // A stand-in browser that records its arguments.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/browser-XXXXXX"));
    const QString browser = dir.filePath("recorder");
    const QString record = dir.filePath("arguments");
    QFile script(browser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
    script.close();
    ASSERT_TRUE(QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    KxSetExecutableNamesForBundleIdentifierLookup([&](const QString &identifier) {
        return identifier == QLatin1String("org.example.Recorder") ? QStringList{browser} : QStringList();
    });

    // Only web addresses are opened; anything else is refused with the exact address shown.
    auto scripted = std::make_unique<KxAlertScriptedBackEnd>();
    KxAlertScriptedBackEnd *alerts = scripted.get();
    KxAlert::sharedAlert().setBackEnd(std::move(scripted));
    const QStringList refused = {QStringLiteral("not an address"), QStringLiteral("file:///etc/passwd"),
                                 QStringLiteral("smb://server/share/x.exe"), QStringLiteral("javascript:alert(1)"),
                                 QStringLiteral("x-desktop-handler:run?cmd=1"), QStringLiteral("FILE:/bin/sh")};
    for (const QString &address : refused) {
        alerts->clearTranscript();
        EXPECT_FALSE(KxOpenURLInBrowser(address, QStringLiteral("org.example.Recorder"), true)) << address.toStdString();
        ASSERT_EQ(alerts->transcript().size(), 1) << address.toStdString();
        EXPECT_TRUE(alerts->transcript().first().contains(address)) << alerts->transcript().first().toStdString();
    }
    // Then a web address: the browser started for it is the only one that records anything
    // (one started for a refused address would have been started, and recorded, before it).
    EXPECT_TRUE(KxOpenURLInBrowser(QStringLiteral("HTTP://127.0.0.1/find?q=%s"), QStringLiteral("org.example.Recorder"),
                                   false));
    const QByteArray expected = "http://127.0.0.1/find?q=Quendle\n";  // one argument, quick search filled
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::readFile(record).endsWith(expected); }, 10000));
    EXPECT_EQ(testsupport::readFile(record), expected);
    KxSetExecutableNamesForBundleIdentifierLookup({});
}

TEST(KxProcesses, DefaultBrowserComesFromTheDesktopSettings)
{
    // Stand-ins for the desktop's tools, first on $PATH.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/desktop-XXXXXX"));
    const QString opened = dir.filePath("opened");
    auto writeTool = [&](const QString &name, const QByteArray &body) {
        QFile tool(dir.filePath(name));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n" + body);
        tool.close();
        ASSERT_TRUE(QFile::setPermissions(tool.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    writeTool("xdg-settings", "[ \"$1 $2\" = 'get default-web-browser' ] && echo firefox-esr.desktop\n");
    const QString recorder = QStringLiteral("printf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(opened);
    writeTool("xdg-open", recorder.toUtf8());
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ':' + savedPath);

    EXPECT_EQ(KxDefaultWebBrowserBundleIdentifier(), QStringLiteral("firefox-esr"));
    KxOpenURLInBrowser(QStringLiteral("https://127.0.0.1/a%20b"), QString(), true);
    for (int i = 0; i < 1000 && !QFileInfo::exists(opened); ++i)
        QTest::qWait(10);
    QFile recorded(opened);
    EXPECT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll(), "https://127.0.0.1/a%20b\n");

    writeTool("xdg-settings", "exit 3\n");
    {
        testsupport::LogCapture log(0);
        EXPECT_EQ(KxDefaultWebBrowserBundleIdentifier(), QString());
        EXPECT_TRUE(log.contains(QStringLiteral("xdg-settings returned 3")));
    }
    qputenv("PATH", savedPath);
}
