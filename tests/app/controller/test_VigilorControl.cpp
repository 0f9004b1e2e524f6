// The main application's control of the watcher: the requirement from the collections' watch
// settings, the login item and the running watcher brought in line with it, the status alert,
// and a watcher of another version. The watcher is the one present in this session (a holder
// of its name stands in for it), whatever else of the same name runs.
#include "app/controller/ApplicationController.h"
#include "app/controller/VigilorSystemControl.h"
#include "app/controller/QuendleInitialize.h"
#include "support/AlertWindowAnswers.h"
#include "support/OwnSession.h"
#include "support/TestHolderProcess.h"

#include "../document/DocumentTestEnv.h"
#include "framework/KxLoginItems.h"
#include "platform/ProcessScanner.h"

#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const auto *const kOwnSession = testsupport::enterOwnSession();
const QString kVigilorId = QStringLiteral("org.quendle.Vigilor");

class VigilorControlTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        ours = installWatcher(QStringLiteral("ours"), QStringLiteral("5.0.0"));
        QuendleSetVigilorExecutablePathForTesting(ours);
        saved = VigilorSystemControl::services();
        auto &s = VigilorSystemControl::services();
        s.launch = [this](const QString &path) {
            launches << path;
            if (!launchWorks)
                return false;
            watcher = start(path, false);
            return true;
        };
        s.sleep = [this](int ms) {
            ++sleeps;
            QThread::msleep(ulong(ms));
        };
        s.quit = [this](pid_t pid) {
            quits << pid;
            QuendleQuitVigilor(pid, 2000);
        };
        // Processes that go by our names, and are nothing of ours.
        testsupport::PrivateSession &session = *testsupport::OwnSessionEnvironment::current();
        ASSERT_TRUE(session.startDecoy(QStringLiteral("Vigilor")));
        ASSERT_TRUE(session.startDecoy(QStringLiteral("Quendle")));
    }
    void TearDown() override
    {
        VigilorSystemControl::services() = saved;
        for (auto *p : {watcher.get(), other.get()})
            if (p)
                testsupport::stopTestHolder(*p, true);
        // Each case's watchers are gone before the next one looks.
        EXPECT_TRUE(QTest::qWaitFor([] { return !VigilorSystemControl::isRunning(); }, 5000));
        QuendleSetVigilorExecutablePathForTesting(QString());
        DocumentTestEnv::TearDown();
    }
    // A watcher of an install tree of its own with the given version.
    QString installWatcher(const QString &folder, const QString &version)
    {
        const QString tree = root + QLatin1Char('/') + folder;
        const QString path = tree + QStringLiteral("/libexec/quendle/Vigilor");
        EXPECT_TRUE(testsupport::copyTestHolderTo(path));
        write(tree + QStringLiteral("/share/quendle/Vigilor/Info.plist"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIdentifier</key><string>org.quendle.Vigilor</string>"
                             "<key>CFBundleShortVersionString</key><string>%1</string></dict></plist>\n")
                  .arg(version)
                  .toUtf8());
        return path;
    }
    // Starts the watcher at path in this session (or, with otherHome, on another home's
    // settings); with wait, until the application sees it.
    std::unique_ptr<QProcess> start(const QString &path, bool wait = true, bool otherHome = false,
                                    bool ignoreQuit = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (otherHome)
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/other-home/.config"));
        QString answer;
        std::unique_ptr<QProcess> p;
        if (ignoreQuit)
            p = testsupport::startTestHolder({QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec \"$0\" --presence \"$1\""),
                                              path, kVigilorId},
                                             env, &answer, QStringLiteral("/bin/sh"));
        else
            p = testsupport::startTestHolder({QStringLiteral("--presence"), kVigilorId}, env, &answer, path);
        EXPECT_EQ(answer, QStringLiteral("ready"));
        if (wait) {
            EXPECT_TRUE(QTest::qWaitFor([] { return VigilorSystemControl::isRunning(); }, 10000));
        }
        return p;
    }
    void settings(const BrowfilePtr &b, const QStringList &on)
    {
        for (const char *key : {"watchLogin", "watchFile", "watchQuit"})
            b->setPrefBool(on.contains(QLatin1String(key)), QLatin1String(key));
    }
    bool runningSettles(bool running)
    {
        return QTest::qWaitFor([&] { return VigilorSystemControl::isRunning() == running; }, 10000);
    }
    BrowfilePtr safari() const { return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), {}); }
    BrowfilePtr camino() const { return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Camino"), {}); }

    QString ours;
    VigilorSystemControl::Services saved;
    std::unique_ptr<QProcess> watcher, other;
    QStringList launches;
    QList<pid_t> quits;
    int sleeps = 0;
    bool launchWorks = true;
};

TEST_F(VigilorControlTest, RequirementLevels)
{
    struct Case {
        QStringList safari, camino;
        int level;
    };
    const Case cases[] = {
        {{}, {}, 0},
        {{QStringLiteral("watchLogin")}, {}, 1},
        {{QStringLiteral("watchLogin")}, {QStringLiteral("watchQuit")}, 2},
        {{QStringLiteral("watchFile")}, {}, 2},
    };
    for (const Case &c : cases) {
        settings(safari(), c.safari);
        settings(camino(), c.camino);
        EXPECT_EQ(VigilorSystemControl::requirement(), c.level) << c.safari.join(',').toStdString();
    }
}

// Each row: the settings, whether the watcher runs and is a login item before; what the
// decision does to the login item and the watcher. The decoys named Vigilor and Quendle run
// throughout and count for nothing.
TEST_F(VigilorControlTest, StartAndStopTable)
{
    struct Case {
        const char *name;
        QStringList on;
        bool running, loginItem, launchWorks;
        int loginOutcome, launchOutcome;
        bool runningAfter;
    };
    const Case cases[] = {
        {"level 2, stopped", {QStringLiteral("watchFile")}, false, false, true, kKxLoginItemAdded, 4, true},
        {"level 2, running and listed", {QStringLiteral("watchQuit")}, true, true, true, kKxLoginItemNothingToDo, 0, true},
        {"level 1, running", {QStringLiteral("watchLogin")}, true, true, true, kKxLoginItemNothingToDo, 5, false},
        {"level 0, running and listed", {}, true, true, true, kKxLoginItemRemoved, 5, false},
        {"level 2, the start fails", {QStringLiteral("watchFile")}, false, true, false, kKxLoginItemNothingToDo, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings(safari(), c.on);
        if (c.running && !VigilorSystemControl::isRunning())
            watcher = start(ours);
        if (!c.running && watcher) {
            testsupport::stopTestHolder(*watcher, true);
            watcher.reset();
            ASSERT_TRUE(runningSettles(false));
        }
        KxAddDeleteUserLoginItem(ours, false, c.loginItem);
        launchWorks = c.launchWorks;
        launches.clear();
        const auto d = VigilorSystemControl::enableDisableAsNeeded(std::nullopt);
        EXPECT_EQ(d.loginItem, c.loginOutcome);
        EXPECT_EQ(d.launch, c.launchOutcome);
        EXPECT_TRUE(runningSettles(c.runningAfter));
        if (c.launchOutcome == 4) {
            EXPECT_EQ(launches, QStringList{ours});
            EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("QuendleLaunchedVigilor")));
        }
        if (c.launchOutcome == 5) {
            EXPECT_EQ(quits.size(), 1);
        }
        quits.clear();
    }
    // A setting's change never shows the status alert.
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();
    // Nothing of the same name was touched.
    for (qint64 pid : testsupport::OwnSessionEnvironment::current()->decoyPids())
        EXPECT_NE(pid, 0);
}

TEST_F(VigilorControlTest, TheLaunchsCheckShowsWhatChanged)
{
    settings(safari(), {QStringLiteral("watchFile")});
    VigilorSystemControl::enableDisableAsNeeded(platform::Dict{});
    ASSERT_EQ(backEnd().transcript().size(), 1);
    // (The tests see the texts' keys, filled.)
    EXPECT_TRUE(transcript().contains(QStringLiteral("appVigilorLaunched"))) << transcript().toStdString();
    EXPECT_TRUE(transcript().contains(QStringLiteral("appVigilorAddedToYourloginItems")));
    // Nothing changed: nothing to show.
    VigilorSystemControl::enableDisableAsNeeded(platform::Dict{});
    EXPECT_EQ(backEnd().transcript().size(), 1);
}

TEST_F(VigilorControlTest, AWatcherOfAnotherHomeIsNeitherSeenNorStopped)
{
    // The watcher of another home's settings, in this very session.
    other = start(ours, false, true);
    settings(safari(), {});
    const auto d = VigilorSystemControl::enableDisableAsNeeded(std::nullopt);
    EXPECT_EQ(d.launch, 0);
    EXPECT_FALSE(VigilorSystemControl::isRunning());
    VigilorSystemControl::quit();
    EXPECT_TRUE(quits.isEmpty());
    EXPECT_EQ(other->state(), QProcess::Running);
}

TEST_F(VigilorControlTest, AWatcherOfAnotherVersionIsStoppedAndOneThatWillNotQuitKilled)
{
    // Same version: left running.
    watcher = start(ours);
    VigilorSystemControl::quitIfOldVersionRunning();
    EXPECT_TRUE(quits.isEmpty());
    testsupport::stopTestHolder(*watcher, true);
    watcher.reset();
    ASSERT_TRUE(runningSettles(false));

    const QString old = installWatcher(QStringLiteral("old"), QStringLiteral("4.9"));
    // It does not quit when asked: it is killed after the grace period.
    other = start(old, true, false, true);
    // This installation's own version cannot be read: nothing to compare, nothing stopped.
    QuendleSetVigilorExecutablePathForTesting(root + QStringLiteral("/nowhere/Vigilor"));
    VigilorSystemControl::quitIfOldVersionRunning();
    EXPECT_TRUE(quits.isEmpty());
    QuendleSetVigilorExecutablePathForTesting(ours);
    VigilorSystemControl::quitIfOldVersionRunning();
    EXPECT_EQ(quits, QList<pid_t>{pid_t(other->processId())});
    EXPECT_TRUE(other->waitForFinished(5000));
    EXPECT_EQ(other->exitStatus(), QProcess::CrashExit);
}

}  // namespace

// The same report in the alert's real window: its text and its one button show, and Return
// answers it.
TEST_F(VigilorControlTest, TheLaunchsCheckShowsItsTextAndButtonInTheWindow)
{
    settings(safari(), {QStringLiteral("watchFile")});
    testsupport::AlertWindowAnswers answers;
    VigilorSystemControl::enableDisableAsNeeded(platform::Dict{});
    EXPECT_EQ(answers.unanswerable, 0) << "the report showed no button to answer it";
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown.front().buttons, QStringList{QStringLiteral("ok")});
    EXPECT_TRUE(answers.shown.front().text.contains(QStringLiteral("appVigilorLaunched")))
        << answers.shown.front().text.toStdString();
    EXPECT_FALSE(answers.shown.front().progressBar);
}
