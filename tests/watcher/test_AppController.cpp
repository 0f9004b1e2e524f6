// The watcher's jobs: delays and lockouts, the gates that cancel a job before it reads, the
// end of a batch and the hand-off, and the launch decision. Time is the fake clock's.
#include "WatcherTestEnv.h"

#include "platform/UserDefaults.h"
#include "watcher/DirWatcher.h"

#include <QDir>

using platform::UserDefaults;
using platform::Value;

namespace {

class AppControllerTest : public WatcherTestEnv {};

TEST_F(AppControllerTest, ABurstOfFolderChangesGivesOneJobAtItsDelayAndOnlyLongDelaysAreAnnounced)
{
    testsupport::LogCapture log;
    AppController &app = makeController();
    const BrowfilePtr b = safari();
    // Ten changes within a minute: the first arms the job, the rest are dropped while it waits.
    for (int i = 0; i < 10; ++i) {
        app.tryJobs({b}, AppController::kFolderChangeDelay);
        clock->advance(6);
    }
    EXPECT_EQ(app.pendingJobs().size(), 1u);
    clock->advance(179 - clock->now);
    EXPECT_TRUE(calls.isEmpty());
    clock->advance(2);
    EXPECT_EQ(callsOf(QStringLiteral("load")), QStringList{QStringLiteral("Safari load @180")});
    EXPECT_EQ(log.text().count(QStringLiteral("Announce: Will inspect Safari in 180 seconds.")), 1);

    // A login or quit request (1.0 s) is not announced.
    app.tryJobs({b}, AppController::kQuitDelay);
    clock->advance(1);
    EXPECT_EQ(callsOf(QStringLiteral("load")).size(), 2);
    EXPECT_EQ(log.text().count(QStringLiteral("Will inspect")), 1);
}

TEST_F(AppControllerTest, TheWatchersOwnSaveIsDroppedOnceThenAChangeArmsAJobAgain)
{
    QDir().mkpath(QFileInfo(safari()->filePath()).absolutePath());
    safari()->setPrefBool(true, QStringLiteral("watchFile"));
    testsupport::LogCapture log;
    AppController &app = makeController(true);
    ASSERT_TRUE(app.dirWatcher());
    ASSERT_TRUE(app.readPrefsAndUpdateWatchLists());
    ASSERT_TRUE(app.dirWatcher()->isWatchingBrowfile(*safari()));

    app.tryJobs({safari()}, 1.0);
    clock->advance(1);
    ASSERT_EQ(app.lockoutsForSorting().size(), 1u);  // saved in a watched folder

    app.tryJobs({safari()}, AppController::kFolderChangeDelay);  // the change the save made
    EXPECT_TRUE(log.contains(QStringLiteral("Announce: Safari ree armed")));
    EXPECT_TRUE(app.pendingJobs().empty());
    EXPECT_TRUE(app.lockoutsForSorting().empty());

    app.tryJobs({safari()}, AppController::kFolderChangeDelay);  // a change of the browser's
    EXPECT_EQ(app.pendingJobs().size(), 1u);
    clock->advance(180);
    EXPECT_EQ(callsOf(QStringLiteral("save")).size(), 2);
}

// The watcher's own save is awaited only in a folder it watches: after a save of a file it
// does not watch, the next job (the browser quitting again) runs.
TEST_F(AppControllerTest, ASaveOfAFileNotWatchedArmsNoLockout)
{
    safari()->setPrefBool(true, QStringLiteral("watchQuit"));
    AppController &app = makeController(true);
    ASSERT_TRUE(app.dirWatcher());
    app.readPrefsAndUpdateWatchLists();
    ASSERT_FALSE(app.dirWatcher()->isWatchingBrowfile(*safari()));
    app.tryJobs({safari()}, AppController::kQuitDelay);
    clock->advance(1);
    EXPECT_EQ(callsOf(QStringLiteral("save")).size(), 1);
    EXPECT_TRUE(app.lockoutsForSorting().empty());
    app.tryJobs({safari()}, AppController::kQuitDelay);
    clock->advance(1);
    EXPECT_EQ(callsOf(QStringLiteral("save")).size(), 2);
}

TEST_F(AppControllerTest, ASaveThatWroteNothingIsNotAnnouncedAndArmsNoLockout)
{
    QDir().mkpath(QFileInfo(safari()->filePath()).absolutePath());
    safari()->setPrefBool(true, QStringLiteral("watchFile"));
    plans[safari()->identifier()].saves = false;
    testsupport::LogCapture log;
    AppController &app = makeController(true);
    app.readPrefsAndUpdateWatchLists();
    app.tryJobs({safari()}, 1.0);
    clock->advance(1);
    EXPECT_EQ(callsOf(QStringLiteral("save")).size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Announce: Saved")));
    EXPECT_TRUE(app.lockoutsForSorting().empty());
}

TEST_F(AppControllerTest, EachCancelGateEndsTheJobBeforeAnythingIsRead)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *announcement;
    };
    const Case cases[] = {
        {"browser running", [this] { runningApps << QStringLiteral("org.mozilla.camino"); },
         "Announce: Camino  is running. Sorting cancelled."},
        {"already sorted", [this] { plans[camino()->identifier()].stale = false; },
         "Announce: Already sorted.  Cancelling."},
        {"Quendle running", [this] { quendleRunning = true; },
         "Announce: Cancelled sorting because Quendle is running."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        plans.clear();
        runningApps.clear();
        quendleRunning = false;
        c.arrange();
        testsupport::LogCapture log;
        AppController &app = makeController();
        if (quendleRunning)
            app.handleQuendleLaunch();
        app.tryJobs({camino()}, 1.0);
        clock->advance(1);
        EXPECT_TRUE(log.contains(QLatin1String(c.announcement))) << log.text().toStdString();
        EXPECT_TRUE(callsOf(QStringLiteral("load")).isEmpty());
        EXPECT_TRUE(callsOf(QStringLiteral("save")).isEmpty());
        EXPECT_EQ(callsOf(QStringLiteral("release")).size(), 1);  // the document goes all the same
    }
}

TEST_F(AppControllerTest, OneBatchBarksOnceAndHandsOverEveryCollectionWithDuplicatesAfterItsLastJob)
{
    for (const BrowfilePtr &b : {safari(), camino()}) {
        b->setPrefBool(true, QStringLiteral("showDupesIfAny"));
        plans[b->identifier()].duplicatePairs = 3;
    }
    camino()->setPrefBool(true, QStringLiteral("barkAfterSort"));
    AppController &app = makeController();
    app.tryJobs({safari()}, 1.0);
    app.tryJobs({camino()}, 2.0);
    clock->advance(1);
    EXPECT_EQ(quendleLaunches, 0);  // a job still waits: the batch goes on
    clock->advance(1);
    EXPECT_EQ(quendleLaunches, 1);
    EXPECT_EQ(handedOver(), (QStringList{safari()->identifier(), camino()->identifier()}));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("QuendleBark")});
    EXPECT_TRUE(app.browfilesWithDupes().isEmpty());
    EXPECT_FALSE(app.doBark());
}

TEST_F(AppControllerTest, ALoadErrorEndsTheJobAndStillEndsTheBatch)
{
    safari()->setPrefBool(true, QStringLiteral("showDupesIfAny"));
    plans[safari()->identifier()].duplicatePairs = 1;
    plans[camino()->identifier()].loadResult = 185;
    testsupport::LogCapture log;
    AppController &app = makeController();
    app.tryJobs({safari()}, 1.0);
    app.tryJobs({camino()}, 2.0);
    clock->advance(2);
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping analyze due to error 185 in loading")));
    EXPECT_EQ(callsOf(QStringLiteral("sort")).size(), 1);  // Safari's only
    EXPECT_EQ(callsOf(QStringLiteral("release")).size(), 2);
    EXPECT_EQ(handedOver(), QStringList{safari()->identifier()});
}

TEST_F(AppControllerTest, TheMainApplicationLaunchingCancelsAPendingJobAndItsQuitResumesWatching)
{
    safari()->setPrefBool(true, QStringLiteral("watchQuit"));
    AppController &app = makeController();
    app.tryJobs({safari()}, AppController::kFolderChangeDelay);
    app.handleQuendleLaunch();
    clock->advance(180);
    EXPECT_TRUE(callsOf(QStringLiteral("load")).isEmpty());
    EXPECT_TRUE(app.quendleIsRunning());
    app.handleQuendleQuit();
    EXPECT_FALSE(app.quendleIsRunning());
    EXPECT_EQ(terminations, 0);  // a quit of the main application never ends the watcher
}

// The launch: each row is the settings the watcher finds, and what it then does.
TEST_F(AppControllerTest, LaunchDecisions)
{
    const QString quendle = QString::fromLatin1(AppController::kQuendleBundleIdentifier);
    const QString launchedKey = QString::fromLatin1(AppController::kLaunchedByQuendleKey);
    struct Case {
        const char *name;
        int upgradeState;
        bool launchedByQuendle;
        const char *settings;  // the collection's watch settings
        bool expectLoginJob;
        bool expectTerminate;
        bool expectHandOff;
    };
    const Case cases[] = {
        {"older main application", 2, false, "watchLogin", false, true, true},
        {"first run", 5, false, "watchFile", false, true, true},
        {"at login with a login job", 0, false, "watchLogin", true, false, false},
        {"started by the main application", 0, true, "watchLogin", false, true, false},
        {"started by the main application, watching", 1, true, "watchFile", false, false, false},
        {"nothing to watch", 0, false, "", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        terminations = quendleLaunches = 0;
        UserDefaults::removeObjectInDomain(QString::fromLatin1(AppController::kBrowfilesWithDupesKey), quendle);
        for (const char *key : {"watchLogin", "watchFile", "watchQuit"})
            safari()->setPrefBool(QLatin1String(key) == QLatin1String(c.settings), QLatin1String(key));
        if (c.launchedByQuendle)
            UserDefaults::setObjectInDomain(Value(true), launchedKey, quendle);
        gUpgradeState = c.upgradeState;
        testsupport::LogCapture log;
        AppController &app = makeController();
        if (app.startUp())
            app.applicationDidFinishLaunching();
        clock->advance(1);
        EXPECT_EQ(!callsOf(QStringLiteral("load")).isEmpty(), c.expectLoginJob);
        EXPECT_EQ(terminations > 0, c.expectTerminate || c.expectLoginJob);  // a login job alone ends in a quit
        EXPECT_EQ(quendleLaunches, c.expectHandOff ? 1 : 0);
        if (c.expectHandOff) {
            EXPECT_TRUE(UserDefaults::objectForKeyInDomain(QString::fromLatin1(AppController::kBrowfilesWithDupesKey),
                                                           quendle)
                            .isArray());
        }
        if (QLatin1String(c.settings).isEmpty()) {
            EXPECT_TRUE(log.contains(QStringLiteral("Terminating since nothing to watch and no pending lockouts.")));
        }
        // The one-shot key is gone from the domain it was in.
        if (c.upgradeState < 2) {
            EXPECT_TRUE(UserDefaults::objectForKeyInDomain(launchedKey, quendle).isNil());
        }
    }
}

TEST_F(AppControllerTest, AJobWhoseCollectionAnotherProcessHoldsIsTriedAgainLaterAFewTimes)
{
    testsupport::LogCapture log;
    AppController &app = makeController();
    plans[safari()->identifier()].loadResult = JobDocument::kCollectionBusy;
    app.tryJobs({safari()}, AppController::kLoginDelay);
    clock->advance(1);
    // Left for later: nothing sorted or saved, and the batch goes on.
    EXPECT_EQ(callsOf(QStringLiteral("sort")).size(), 0);
    EXPECT_EQ(app.pendingJobs().size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("in use by another process")));
    // Tried again kBusyRetries times, then left to the next change.
    clock->advance(AppController::kBusyRetryDelay * AppController::kBusyRetries);
    EXPECT_EQ(callsOf(QStringLiteral("load")).size(), 1 + AppController::kBusyRetries);
    EXPECT_TRUE(app.pendingJobs().empty());
    // Let go of: the next request does the job.
    plans[safari()->identifier()].loadResult = 0;
    app.tryJobs({safari()}, AppController::kLoginDelay);
    clock->advance(1);
    EXPECT_EQ(callsOf(QStringLiteral("save")).size(), 1);
}

TEST_F(AppControllerTest, TheQuendleTheHandOffStartedSuspendsTheJobsUntilItQuits)
{
    AppController &app = makeController();
    plans[safari()->identifier()].duplicatePairs = 1;
    safari()->setPrefBool(true, QStringLiteral("showDupesIfAny"));
    app.tryJobs({safari()}, AppController::kLoginDelay);
    clock->advance(1);
    ASSERT_EQ(quendleLaunches, 1);
    // From the start on, before Quendle shows in the session: no job reads its file.
    EXPECT_TRUE(app.quendleIsRunning());
    const int loads = int(callsOf(QStringLiteral("load")).size());
    app.tryJobs({safari()}, AppController::kQuitDelay);
    clock->advance(1);
    EXPECT_EQ(int(callsOf(QStringLiteral("load")).size()), loads);
    // Seen running, it is followed until it quits.
    quendleRunning = true;
    app.handleQuendleLaunch();
    clock->advance(AppController::kLaunchedQuendleWait * 2);
    EXPECT_TRUE(app.quendleIsRunning());
    quendleRunning = false;
    app.handleQuendleQuit();
    EXPECT_FALSE(app.quendleIsRunning());
    app.tryJobs({safari()}, AppController::kQuitDelay);
    clock->advance(1);
    EXPECT_EQ(int(callsOf(QStringLiteral("load")).size()), loads + 1);
    EXPECT_EQ(quendleLaunches, 2);  // it found the duplicate again
}

TEST_F(AppControllerTest, AQuendleThatNeverShowsUpAfterTheHandOffIsGivenUpOn)
{
    AppController &app = makeController();
    app.runGUIToShowDupes();
    EXPECT_TRUE(app.quendleIsRunning());
    clock->advance(AppController::kLaunchedQuendleWait + 1);
    EXPECT_FALSE(app.quendleIsRunning());
}

}  // namespace
