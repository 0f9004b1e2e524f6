// The main application's control of the watcher: the requirement from the collections' watch
// settings, the login item and the running watcher brought in line with it, the status alert,
// and a watcher of another version.
#include "app/controller/ApplicationController.h"
#include "app/controller/QuendleInitialize.h"
#include "support/SleepCopy.h"

#include "../document/DocumentTestEnv.h"
#include "framework/KxLoginItems.h"
#include "platform/ProcessScanner.h"

#include <QProcess>
#include <QTest>

#include <memory>

namespace {

class VigilorControlTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        ours = installWatcher(QStringLiteral("ours"), QStringLiteral("5.0.0"));
        QuendleSetVigilorExecutablePathForTesting(ours);
        saved = ApplicationController::vigilorServices();
        auto &s = ApplicationController::vigilorServices();
        s.launch = [this](const QString &path) {
            launches << path;
            if (!launchWorks)
                return false;
            watcher = start(path);
            return true;
        };
        s.sleep = [this](int) { ++sleeps; };
        s.quit = [this](const QString &path) {
            quits << path;
            QuendleQuitVigilorForUpgrade(path, 2000);
        };
    }
    void TearDown() override
    {
        ApplicationController::vigilorServices() = saved;
        for (auto *p : {watcher.get(), other.get()})
            if (p) {
                p->kill();
                p->waitForFinished();
            }
        QuendleSetVigilorExecutablePathForTesting(QString());
        DocumentTestEnv::TearDown();
    }
    // A watcher of an install tree of its own (a copy of sleep) with the given version.
    QString installWatcher(const QString &folder, const QString &version)
    {
        const QString tree = root + QLatin1Char('/') + folder;
        const QString path = tree + QStringLiteral("/libexec/quendle/Vigilor");
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(testsupport::copySleepTo(path));
        write(tree + QStringLiteral("/share/quendle/Vigilor/Info.plist"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIdentifier</key><string>org.quendle.Vigilor</string>"
                             "<key>CFBundleShortVersionString</key><string>%1</string></dict></plist>\n")
                  .arg(version)
                  .toUtf8());
        return path;
    }
    std::unique_ptr<QProcess> start(const QString &path)
    {
        auto p = std::make_unique<QProcess>();
        p->start(path, {QStringLiteral("60")});
        EXPECT_TRUE(p->waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return platform::ProcessScanner::find(QStringLiteral("Vigilor"), path).pid == pid_t(p->processId()); },
            10000));
        return p;
    }
    void settings(const BrowfilePtr &b, const QStringList &on)
    {
        for (const char *key : {"watchLogin", "watchFile", "watchQuit"})
            b->setPrefBool(on.contains(QLatin1String(key)), QLatin1String(key));
    }
    BrowfilePtr safari() const { return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), {}); }
    BrowfilePtr camino() const { return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Camino"), {}); }

    QString ours;
    ApplicationController::VigilorServices saved;
    std::unique_ptr<QProcess> watcher, other;
    QStringList launches, quits;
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
        EXPECT_EQ(ApplicationController::vigilorRequirement(), c.level) << c.safari.join(',').toStdString();
    }
}

// Each row: the settings, whether the watcher runs and is a login item before; what the
// decision does to the login item and the watcher.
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
        if (c.running && !ApplicationController::vigilorIsRunning())
            watcher = start(ours);
        if (!c.running && watcher) {
            watcher->kill();
            watcher->waitForFinished();
            watcher.reset();
        }
        KxAddDeleteUserLoginItem(ours, false, c.loginItem);
        launchWorks = c.launchWorks;
        launches.clear();
        const auto d = ApplicationController::enableDisableVigilorAsNeeded(std::nullopt);
        EXPECT_EQ(d.loginItem, c.loginOutcome);
        EXPECT_EQ(d.launch, c.launchOutcome);
        EXPECT_EQ(ApplicationController::vigilorIsRunning(), c.runningAfter);
        if (c.launchOutcome == 4) {
            EXPECT_EQ(launches, QStringList{ours});
            EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("QuendleLaunchedVigilor")));
        }
    }
    // A setting's change never shows the status alert.
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();
}

TEST_F(VigilorControlTest, TheLaunchsCheckShowsWhatChanged)
{
    settings(safari(), {QStringLiteral("watchFile")});
    ApplicationController::enableDisableVigilorAsNeeded(platform::Dict{});
    ASSERT_EQ(backEnd().transcript().size(), 1);
    // (The tests see the texts' keys, filled.)
    EXPECT_TRUE(transcript().contains(QStringLiteral("appVigilorLaunched"))) << transcript().toStdString();
    EXPECT_TRUE(transcript().contains(QStringLiteral("appVigilorAddedToYourloginItems")));
    // Nothing changed: nothing to show.
    ApplicationController::enableDisableVigilorAsNeeded(platform::Dict{});
    EXPECT_EQ(backEnd().transcript().size(), 1);
}

TEST_F(VigilorControlTest, AWatcherOfAnotherVersionIsStoppedByItsOwnExecutable)
{
    // Same version: left running.
    watcher = start(ours);
    ApplicationController::quitVigilorIfOldVersionRunning();
    EXPECT_TRUE(quits.isEmpty());
    watcher->kill();
    watcher->waitForFinished();
    watcher.reset();

    const QString old = installWatcher(QStringLiteral("old"), QStringLiteral("4.9"));
    other = start(old);
    // This installation's own version cannot be read: nothing to compare, nothing stopped.
    QuendleSetVigilorExecutablePathForTesting(root + QStringLiteral("/nowhere/Vigilor"));
    ApplicationController::quitVigilorIfOldVersionRunning();
    EXPECT_TRUE(quits.isEmpty());
    QuendleSetVigilorExecutablePathForTesting(ours);
    ApplicationController::quitVigilorIfOldVersionRunning();
    EXPECT_EQ(quits, QStringList{old});
    EXPECT_TRUE(other->waitForFinished(5000));
}

}  // namespace
