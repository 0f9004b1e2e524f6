/*
 * Exercises process lookup, signalling and watching against real child processes. The lookup tests
 * start a sleeping child, take its pid from QProcess and check that the scanner reports the same
 * process, then end it through the scanner or leave that to the helper's destructor. The watcher
 * test relies on its spies' wait() to run the Qt event loop, and matches reports by pid and name
 * because unrelated processes come and go meanwhile.
 */
#include <gtest/gtest.h>
#include "support/SleepCopy.h"

#include "platform/ProcessScanner.h"
#include "platform/ProcessWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

using namespace platform;

namespace {

// A copy of sleep under a name of its own, longer than the kernel's 15-character short
// name, so that no other process of this user goes by it. It lives beside the test
// executable, where running programs is certainly allowed.
class Sleeper {
public:
    explicit Sleeper(const QString &name = QStringLiteral("quendle-sleeper-%1"))
    {
        // With pid 4242 the default name becomes "quendle-sleeper-4242", whose first 15 characters
        // are "quendle-sleeper".
        name_ = name.arg(QCoreApplication::applicationPid());
        path_ = dir_.path() + QLatin1Char('/') + name_;
        ok_ = testsupport::copySleepTo(path_);
        // Resolved only after the copy, since canonicalFilePath() is empty for a file that does
        // not exist. Symlinks must be gone for the path to equal the scanner's executablePath.
        path_ = QFileInfo(path_).canonicalFilePath();
    }
    bool start()
    {
        process_.start(path_, {QStringLiteral("30")});
        return ok_ && process_.waitForStarted();
    }
    ~Sleeper()
    {
        // The child is ended and reaped here, before the members go; dir_ is declared first and so
        // removed last, after process_.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    pid_t pid() const { return pid_t(process_.processId()); }
    const QString &name() const { return name_; }
    const QString &path() const { return path_; }
    QProcess &process() { return process_; }

private:
    QTemporaryDir dir_{QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper-XXXXXX")};
    QString name_;
    QString path_;
    bool ok_ = false;
    QProcess process_;
};

}  // namespace

TEST(ProcessScanner, FindsAChildByNameAndPathAndQuitsIt)
{
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.start());
    const pid_t pid = sleeper.pid();

    const ProcessInfo info = ProcessScanner::processInfo(pid);
    ASSERT_TRUE(info.isValid());
    EXPECT_EQ(info.uid, getuid());
    EXPECT_EQ(info.name, sleeper.name());
    EXPECT_EQ(info.shortName, sleeper.name().left(15));
    EXPECT_EQ(info.executablePath, sleeper.path());
    EXPECT_LT(std::abs(info.startTime.toUnix() - Date::now().toUnix()), 600.0);

    bool listed = false;
    for (const ProcessInfo &p : ProcessScanner::processes())
        listed = listed || (p.pid == pid && p.uid == getuid());
    EXPECT_TRUE(listed);

    EXPECT_EQ(ProcessScanner::findByName(sleeper.name()).pid, pid);
    EXPECT_EQ(ProcessScanner::findByName(sleeper.name().left(15)).pid, pid);  // the kernel's short name
    EXPECT_EQ(ProcessScanner::findByExecutablePath(sleeper.path()).pid, pid);
    EXPECT_EQ(ProcessScanner::find(sleeper.name(), sleeper.path()).pid, pid);
    // Both criteria must hold: the right path under a wrong name finds nothing.
    EXPECT_FALSE(ProcessScanner::find(QStringLiteral("Vigilor"), sleeper.path()).isValid());
    // One extra character leaves the first 15 unchanged, so this fails if long names are compared
    // by their short form alone.
    EXPECT_FALSE(ProcessScanner::findByName(sleeper.name() + QStringLiteral("x")).isValid());

    EXPECT_TRUE(ProcessScanner::quit(pid));
    ASSERT_TRUE(sleeper.process().waitForFinished(30000));
    // QProcess reports CrashExit for a child ended by a signal, which tells quit() apart from
    // sleep simply running out its 30 seconds.
    EXPECT_EQ(sleeper.process().exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(ProcessScanner::find(sleeper.name(), sleeper.path()).isValid());
}

TEST(ProcessScanner, ReadsANameWithParenthesesAndSpaces)
{
    // The kernel's stat line puts the short name in parentheses: "pid (name) state ...".
    Sleeper sleeper(QStringLiteral("z) S 1 (%1"));
    // A parser stopping at the first ")" would read the name as "z" and take "S 1" for the state
    // and parent, shifting the later fields; the start time check below would notice that too.
    ASSERT_TRUE(sleeper.start());
    const ProcessInfo info = ProcessScanner::processInfo(sleeper.pid());
    EXPECT_EQ(info.name, sleeper.name());
    EXPECT_EQ(info.shortName, sleeper.name().left(15));
    EXPECT_LT(std::abs(info.startTime.toUnix() - Date::now().toUnix()), 600.0);
    EXPECT_EQ(ProcessScanner::find(sleeper.name(), sleeper.path()).pid, sleeper.pid());
}

TEST(ProcessScanner, ForceQuitKillsAPlainSleep)
{
    QProcess sleep;
    sleep.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleep.waitForStarted());
    const pid_t pid = pid_t(sleep.processId());
    const ProcessInfo info = ProcessScanner::processInfo(pid);
    EXPECT_EQ(info.name, QStringLiteral("sleep"));
    EXPECT_EQ(info.executablePath,
              QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath());
    EXPECT_TRUE(ProcessScanner::forceQuit(pid));
    ASSERT_TRUE(sleep.waitForFinished(30000));
    EXPECT_EQ(sleep.exitStatus(), QProcess::CrashExit);
}

TEST(ProcessScanner, RefusesPidsThatAreNotOneOfOurProcesses)
{
    // To kill(2), 0 means the caller's own process group, -1 every process it may signal and -2
    // process group 2, so passing these through could end the test run itself.
    for (pid_t pid : {0, -1, -2}) {
        EXPECT_FALSE(ProcessScanner::quit(pid)) << pid;
        EXPECT_FALSE(ProcessScanner::forceQuit(pid)) << pid;
        EXPECT_FALSE(ProcessScanner::processInfo(pid).isValid()) << pid;
    }
    EXPECT_FALSE(ProcessScanner::quit(0x7fffffff));  // no such process
    EXPECT_FALSE(ProcessScanner::isRunning(0x7fffffff));

    // Another user's process, when there is one to try (never when running as that user).
    const ProcessInfo init = ProcessScanner::processInfo(1);
    if (init.isValid() && init.uid != getuid()) {
        EXPECT_FALSE(ProcessScanner::quit(1));
        EXPECT_TRUE(ProcessScanner::isRunning(1));
    }
}

TEST(ProcessWatcher, ReportsLaunchAndTermination)
{
    ProcessWatcher watcher;
    QSignalSpy launched(&watcher, &ProcessWatcher::launched);
    QSignalSpy terminated(&watcher, &ProcessWatcher::terminated);
    // The spies are connected before this call so that a launch reported during start() would be
    // counted.
    watcher.start(20);
    EXPECT_EQ(launched.count(), 0);  // what runs already is the baseline

    Sleeper sleeper;
    ASSERT_TRUE(sleeper.start());
    const pid_t pid = sleeper.pid();
    auto seen = [pid](QSignalSpy &spy, const QString &name) {
        for (const QList<QVariant> &args : spy) {
            const auto info = args.at(0).value<ProcessInfo>();
            if (info.pid == pid && info.name == name)
                return true;
        }
        return false;
    };
    // Looks before waiting, so a report that is already recorded ends the loop; each wait returns
    // at the next signal or after 100 ms.
    for (int i = 0; i < 500 && !seen(launched, sleeper.name()); ++i)
        launched.wait(100);
    EXPECT_TRUE(seen(launched, sleeper.name()));

    ASSERT_TRUE(ProcessScanner::quit(pid));
    ASSERT_TRUE(sleeper.process().waitForFinished(30000));
    for (int i = 0; i < 500 && !seen(terminated, sleeper.name()); ++i)
        terminated.wait(100);
    // The process is already reaped, yet the report must still carry its name.
    EXPECT_TRUE(seen(terminated, sleeper.name()));
}
