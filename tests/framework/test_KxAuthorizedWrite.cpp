// The privileged write: the plain write first, then the helper through pkexec, and the helper's
// own refusal of every path but the system crontab's.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxAuthorizedWrite.h"
#include "framework/KxLocalizedString.h"
#include "framework/authorizedtool/AuthorizedToolRequest.h"
#include "platform/Bundle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets its own temporary directory and a scripted alert back end. The fake launcher
// writes its records into that directory, so whether the "arguments" file exists tells a test if
// the helper route was taken at all.
class KxAuthorizedWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backEnd = std::make_unique<KxAlertScriptedBackEnd>();
        // The raw pointer is taken before ownership moves to the shared alert. It lets the tests
        // read the transcript and is valid until TearDown puts in another back end.
        alerts_ = backEnd.get();
        KxAlert::sharedAlert().setBackEnd(std::move(backEnd));
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        // The launcher and helper overrides live outside the fixture, so they are cleared here;
        // otherwise the next test would start with a script from a directory that is gone.
        KxSetAuthorizedToolForTesting(QString(), QString());
        KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
    }

    QString path(const QString &name) const { return dir_.filePath(name); }
    // A path no one, not even the super-user, can write: below a plain file.
    QString unwritable()
    {
        // Because "file" is a plain file, opening anything below it fails with "not a directory".
        // That is no matter of permissions, so the plain write fails even when the tests run as
        // root.
        testsupport::writeFile(path(QStringLiteral("file")), "x");
        return path(QStringLiteral("file/crontab"));
    }
    // A launcher standing in for pkexec: it notes its arguments and what it read, and answers
    // the status it is given.
    QString fakeLauncher(int status)
    {
        const QString script = path(QStringLiteral("pkexec"));
        // The script writes one argument per line, then copies standard input to the end before it
        // exits. The two paths are filled in by one arg() call and the status by the next, which
        // takes the remaining %3.
        testsupport::writeFile(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\ncat > '%2'\nexit %3\n")
                                           .arg(path(QStringLiteral("arguments")), path(QStringLiteral("input")))
                                           .arg(status)
                                           .toUtf8());
        // The script is started as a program of its own, so it needs the execute bit for its
        // owner.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    // The tree's helper, run directly (without privileges): its exit status.
    static int runTool(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        QProcess tool;
        tool.start(KxAuthorizedToolPath(), arguments);
        tool.write(input);
        // Closing the channel gives the helper its end of input; a helper that reads to the end
        // would otherwise wait until the timeout.
        tool.closeWriteChannel();
        // A crash or a run over ten seconds gives -1, which no exit status (0 to 255) can equal,
        // so it can't pass for an expected refusal.
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit)
            return -1;
        return tool.exitCode();
    }

    QTemporaryDir dir_;
    // Not owned: the shared alert holds the back end.
    KxAlertScriptedBackEnd *alerts_ = nullptr;
};

}  // namespace

TEST_F(KxAuthorizedWriteTest, TheCommandLineRunsThisTreesHelperThroughPkexec)
{
    const QString tool = KxAuthorizedToolPath();
    // The helper is found relative to the shared resources. With resources in /p/share/quendle,
    // the two steps up give /p/libexec/quendle/KxAuthorizedTool.
    EXPECT_EQ(tool, QDir::cleanPath(platform::Bundle::sharedResourcesPath() + QStringLiteral("/../../libexec/quendle/KxAuthorizedTool")));
    EXPECT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    // The helper's own path comes first because the list is handed to pkexec, which takes the
    // program to run as its first argument.
    EXPECT_EQ(KxAuthorizedToolArguments(QStringLiteral("/etc/crontab")),
              (QStringList{tool, QStringLiteral("WriteFile"), QStringLiteral("/etc/crontab")}));
    // Just the file name is compared, since the directory pkexec is installed in differs between
    // systems.
    EXPECT_EQ(QFileInfo(KxAuthorizedToolLauncherPath()).fileName(), QStringLiteral("pkexec"))
        << "pkexec is not installed (the policykit-1 package)";
}

TEST_F(KxAuthorizedWriteTest, AWritableFileIsWrittenWithoutTheHelper)
{
    // This launcher would report success, so a true result alone doesn't show which route was
    // taken. The missing "arguments" file below does.
    KxSetAuthorizedToolForTesting(fakeLauncher(0), KxAuthorizedToolPath());
    EXPECT_TRUE(KxAuthorizedWriteDataToFile("data", path(QStringLiteral("direct"))));
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("direct"))), QByteArray("data"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("arguments"))));
    EXPECT_TRUE(alerts_->transcript().isEmpty());
}

TEST_F(KxAuthorizedWriteTest, AFileThatNeedsRightsGoesToTheHelperAndItsAnswerDecides)
{
    struct Case {
        int status;
        bool written;
        // An alert is expected when pkexec could not run the helper. When the helper ran and
        // failed, the function returns false without one.
        bool alert;
    };
    // 0 written; 126 and 127: pkexec ran nothing (dismissed, no agent); 5: the helper failed.
    for (const Case c : {Case{0, true, false}, Case{126, false, true}, Case{127, false, true},
                         Case{authorizedtool::kWriteFailed, false, false}}) {
        // Cleared in each round, so that the size checked below counts this case's alerts alone.
        alerts_->clearTranscript();
        const QString target = unwritable();
        KxSetAuthorizedToolForTesting(fakeLauncher(c.status), KxAuthorizedToolPath());
        EXPECT_EQ(KxAuthorizedWriteDataToFile("new crontab\n", target), c.written) << c.status;
        // The launcher received three arguments: the helper, the request word and the target. The
        // data is not among them; it travels on standard input, as the next check shows.
        EXPECT_EQ(testsupport::readFile(path(QStringLiteral("arguments"))),
                  (KxAuthorizedToolPath() + QStringLiteral("\nWriteFile\n") + target + QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(testsupport::readFile(path(QStringLiteral("input"))), QByteArray("new crontab\n"));
        // This has to stop the test on a mismatch, because at(0) below needs an entry.
        ASSERT_EQ(alerts_->transcript().size(), c.alert ? 1 : 0) << c.status;
        if (c.alert) {
            const QString alert = alerts_->transcript().at(0);
            EXPECT_TRUE(alert.contains(KxLocalizedString(QStringLiteral("couldNotWriteFile")) + QStringLiteral("\n\n")
                                       + KxLocalizedString(QStringLiteral("Failed"))
                                       + QStringLiteral(": KxAuthorizedWriteDataToFile")))
                << alert.toStdString();
            EXPECT_TRUE(alert.contains(target)) << alert.toStdString();
            EXPECT_TRUE(alert.contains(KxLocalizedString(QStringLiteral("notAuthorized")))) << alert.toStdString();
        }
    }
}

TEST_F(KxAuthorizedWriteTest, WithoutPkexecOrHelperTheUserIsToldWhatIsMissing)
{
    const QString target = unwritable();
    // First the launcher is missing while the helper is in place; the second half turns this
    // round.
    KxSetAuthorizedToolForTesting(QStringLiteral(""), KxAuthorizedToolPath());
    EXPECT_FALSE(KxAuthorizedWriteDataToFile("data", target));
    ASSERT_EQ(alerts_->transcript().size(), 1);
    EXPECT_TRUE(alerts_->transcript().at(0).contains(KxLocalizedString(QStringLiteral("installPkexec"))));

    alerts_->clearTranscript();
    const QString missing = path(QStringLiteral("no/KxAuthorizedTool"));
    KxSetAuthorizedToolForTesting(fakeLauncher(0), missing);
    EXPECT_FALSE(KxAuthorizedWriteDataToFile("data", target));
    ASSERT_EQ(alerts_->transcript().size(), 1);
    EXPECT_TRUE(alerts_->transcript().at(0).contains(missing));
    // The missing helper is noticed before anything is launched: the fake launcher would have left
    // this file and answered 0, which would have looked like a successful write.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("arguments"))));
}

TEST_F(KxAuthorizedWriteTest, TheHelperRefusesEveryOtherPathAndRequest)
{
    const QString other = path(QStringLiteral("other"));
    testsupport::writeFile(other, "kept");
    // Never the exact system crontab's path: run as the super-user, the helper would write it.
    struct Case {
        QStringList arguments;
        int status;
    };
    // "/etc//crontab" and "/etc/../etc/crontab" lead to the same file as the plain path and are
    // still refused, so the match is on the exact text. An empty path counts as a refused path,
    // while a wrong request word or a wrong number of arguments is a bad request even with the
    // right path.
    for (const Case &c : {Case{{QStringLiteral("WriteFile"), other}, authorizedtool::kPathRefused},
                          Case{{QStringLiteral("WriteFile"), QStringLiteral("/etc//crontab")}, authorizedtool::kPathRefused},
                          Case{{QStringLiteral("WriteFile"), QStringLiteral("/etc/../etc/crontab")}, authorizedtool::kPathRefused},
                          Case{{QStringLiteral("WriteFile"), QStringLiteral("/etc/crontab/")}, authorizedtool::kPathRefused},
                          Case{{QStringLiteral("WriteFile"), QStringLiteral("etc/crontab")}, authorizedtool::kPathRefused},
                          Case{{QStringLiteral("WriteFile"), QString()}, authorizedtool::kPathRefused},
                          Case{{}, authorizedtool::kBadRequest},
                          Case{{QStringLiteral("ReadFile"), QStringLiteral("/etc/crontab")}, authorizedtool::kBadRequest},
                          Case{{QStringLiteral("WriteFile"), QStringLiteral("/etc/crontab"), other}, authorizedtool::kBadRequest}}) {
        EXPECT_EQ(runTool(c.arguments, "* * * * * root evil\n"), c.status) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
    // The refusals must also leave the file untouched, not merely report a status.
    EXPECT_EQ(testsupport::readFile(other), QByteArray("kept"));
}

TEST_F(KxAuthorizedWriteTest, TheHelperReplacesItsFileKeepingItsModeAndRefusesTooMuchData)
{
    // The request runs inside the test process, with this path passed as the one allowed, so the
    // write can be tried without privileges and away from the system crontab.
    const std::string allowed = path(QStringLiteral("crontab")).toStdString();
    testsupport::writeFile(QString::fromStdString(allowed), "old\n");
    // Set explicitly, as the mode given at creation depends on the umask. A replacement file made
    // with default rights would most likely differ from 0640 and be noticed.
    ASSERT_EQ(::chmod(allowed.c_str(), 0640), 0);
    const auto run = [&](const QByteArray &data) {
        const QString input = path(QStringLiteral("data"));
        testsupport::writeFile(input, data);
        // The open file plays the part of the helper's standard input. A pipe could block here
        // once full, since the same thread would have to write and read it.
        const int fd = ::open(input.toLocal8Bit().constData(), O_RDONLY);
        const int status = authorizedtool::runRequest({"WriteFile", allowed}, fd, allowed);
        ::close(fd);
        return status;
    };
    EXPECT_EQ(run("17 * * * * root /usr/sbin/hourly\n"), authorizedtool::kWritten);
    EXPECT_EQ(testsupport::readFile(QString::fromStdString(allowed)), QByteArray("17 * * * * root /usr/sbin/hourly\n"));
    struct stat st {};
    ASSERT_EQ(::stat(allowed.c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // One byte over the limit is enough for a refusal. The data is not cut to fit: the contents
    // from the first run are still there afterwards.
    EXPECT_EQ(run(QByteArray(authorizedtool::kMaxDataSize + 1, 'x')), authorizedtool::kDataUnreadable);
    EXPECT_EQ(testsupport::readFile(QString::fromStdString(allowed)), QByteArray("17 * * * * root /usr/sbin/hourly\n"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("crontab.*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(KxAuthorizedWriteTest, ThePrivilegedRunWritesTheSystemCrontabAsItWas)
{
    // The real run: pkexec asks polkit, whose agent asks an administrator. Where polkit runs with
    // an agent, QUENDLE_TEST_POLKIT=1 runs it; it writes the system crontab's own bytes back.
    const QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected() || !system.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.PolicyKit1")))
        GTEST_SKIP() << "no polkit on the system bus here, so no authentication agent: the privileged run is not tried";
    if (!qEnvironmentVariableIsSet("QUENDLE_TEST_POLKIT"))
        GTEST_SKIP() << "the privileged run asks an administrator through the polkit agent: set QUENDLE_TEST_POLKIT=1 to try it";
    const QString crontab = QString::fromLatin1(authorizedtool::kSystemCrontabPath);
    const QByteArray before = testsupport::readFile(crontab);
    // An unreadable crontab could come back as empty bytes, and writing those back would wipe the
    // real file, so the test stops here first.
    ASSERT_FALSE(before.isEmpty());
    const QStringList arguments = KxAuthorizedToolArguments(crontab);
    QProcess pkexec;
    pkexec.start(KxAuthorizedToolLauncherPath(), arguments);
    pkexec.write(before);
    pkexec.closeWriteChannel();
    // Two minutes, because a person has to answer the agent's prompt.
    ASSERT_TRUE(pkexec.waitForFinished(120000));
    EXPECT_EQ(pkexec.exitCode(), 0) << pkexec.readAllStandardError().toStdString();
    EXPECT_EQ(testsupport::readFile(crontab), before);
}
