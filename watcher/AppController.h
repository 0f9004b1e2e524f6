#pragma once

// AppController: the watcher's application delegate. It starts up (the hand-off to a newer
// main application, the debug mode, login jobs or none), turns the changes its two watchers
// report into jobs after a delay, runs each job (read, sort, write back, look for duplicates)
// unless the browser or the main application runs or the collection is already sorted, hands
// the collections with duplicates to the main application at the end of a batch, and quits
// when nothing is left to watch and no job waits.
//
// Requests for a collection are dropped while a job for it waits (one job per burst of
// changes), and once after the watcher's own save of it in a watched folder (the change that
// save made). Collections are told apart by identifier.
//
// What it reaches outside (timers, documents, processes, sounds, starting the main
// application, quitting) comes through the Environment, which tests fill with fakes. Main
// thread only.

#include "app/stores/Browfile.h"
#include "framework/KxAppController.h"
#include "framework/JobClock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DirWatcher;
class JobDocument;
class OtherAppWatcher;

class AppController : public KxAppController {
public:
    static constexpr const char *kQuendleBundleIdentifier = "org.quendle.Quendle";
    static constexpr const char *kVigilorBundleIdentifier = "org.quendle.Vigilor";
    // The main application's executable, beside the watcher's folder (bin/ for libexec/quendle/).
    static constexpr const char *kQuendleExecutableName = "Quendle";
    static constexpr const char *kLaunchedByQuendleKey = "QuendleLaunchedVigilor";
    static constexpr const char *kWriteLogFileKey = "VigilorWriteLogFile";
    static constexpr const char *kBrowfilesWithDupesKey = "fromVigilor_browfilesWithDupes";
    // Delays of the requests, in seconds.
    static constexpr double kLoginDelay = 1.0;
    static constexpr double kQuitDelay = 1.0;
    static constexpr double kFolderChangeDelay = 180.0;
    // A job whose collection another process holds is tried again this much later, at most
    // kBusyRetries times; after that the next request starts a new one.
    // After the hand-off starts the main application, the watcher waits this long for it to
    // appear in the session before it takes the start for failed and goes on.
    static constexpr double kLaunchedQuendleWait = 300.0;
    static constexpr double kBusyRetryDelay = 180.0;
    static constexpr int kBusyRetries = 3;

    struct Environment {
        std::shared_ptr<JobClock> clock;
        // A fresh, unloaded document of the collection; null when there is none.
        std::function<std::shared_ptr<JobDocument>(const BrowfilePtr &)> makeDocument;
        // Whether an application with that bundle identifier runs for this user.
        std::function<bool(const QString &bundleIdentifier)> applicationIsRunning;
        // Whether the main application runs in this session; unset, the watcher of other
        // applications answers (from the main application's presence in the session).
        std::function<bool()> quendleIsRunning;
        // Plays a named sound; false when it is not found.
        std::function<bool(const QString &name)> playSound;
        // Starts the main application; the exit status of the start (0 when started).
        std::function<int()> launchQuendle;
        // Asks the application to quit.
        std::function<void()> terminate;
        // Whether the inotify and /proc watchers are made (tests of the jobs alone go without).
        bool makeWatchers = true;

        // The watcher's own: documents under the headless policy, this user's processes,
        // the event loop's clock (scaled), the main application beside the watcher.
        static Environment standard(double timeScale = 1.0);
    };

    explicit AppController(Environment environment);
    ~AppController() override;

    // Start-up: the debug mode when asked, the launch banner, and the hand-off to the main
    // application when its recorded version is older in its major or minor number (or none
    // is recorded): false then, and the application has been asked to quit.
    bool startUp();
    // The launch decision: login jobs unless the main application started the watcher, quit
    // when idle, and watching on unless the main application runs.
    void applicationDidFinishLaunching() override;

    // ---- Jobs
    void tryJobs(const BrowfileList &browfiles, double delay);
    bool browfileIsNotLockedOut(const Browfile &browfile);
    void doJob(const BrowfilePtr &browfile);
    void finishJobs();
    void terminateIfNothingToWatchAndNothingInQueue();
    bool readPrefsAndUpdateWatchLists();
    void handleQuendleLaunch();
    void handleQuendleQuit();
    // The hand-off: the collections with duplicates go into the main application's settings,
    // which is then started.
    void runGUIToShowDupes();

    // ---- State
    BrowfileList pendingJobs() const;
    const BrowfileList &lockoutsForSorting() const { return lockoutsForSorting_; }
    const QStringList &browfilesWithDupes() const { return browfilesWithDupes_; }
    bool doBark() const { return doBark_; }
    bool quendleIsRunning() const { return quendleIsRunning_; }
    DirWatcher *dirWatcher() const { return dirWatcher_.get(); }
    OtherAppWatcher *otherAppWatcher() const { return otherAppWatcher_.get(); }

    // Says the pieces, joined by spaces, through the speech queue when there is one; always
    // logs them.
    static void announce(const QStringList &pieces);

private:
    struct PendingJob {
        JobClock::TimerId timer = 0;
        BrowfilePtr browfile;
        int busyRetries = 0;  // times the collection was found held by another process
    };
    void scheduleJob(const BrowfilePtr &browfile, double delay, int busyRetries);
    // Runs the job; false when another process held the collection.
    bool runJob(const BrowfilePtr &browfile);
    void unlockAndDo(JobClock::TimerId timer);
    bool quendleRunsNow() const;
    // The hand-off started the main application: the watcher is suspended as while it runs,
    // until it has come and gone (or failed to come).
    void awaitLaunchedQuendle();
    void stopAwaitingLaunchedQuendle();
    void startDebugModeIfAsked();
    void terminate(const char *why);
    // Removes a one-shot key from whichever domain holds it (own or the main application's);
    // answers whether it was there.
    static bool takeOneShotKey(const QString &key);

    Environment env_;
    std::unique_ptr<DirWatcher> dirWatcher_;
    std::unique_ptr<OtherAppWatcher> otherAppWatcher_;
    std::vector<PendingJob> lockoutTimers_;
    BrowfileList lockoutsForSorting_;
    QStringList browfilesWithDupes_;
    bool doBark_ = false;
    bool quendleIsRunning_ = false;
    bool terminateRequested_ = false;
    JobClock::TimerId launchWait_ = 0;
};
