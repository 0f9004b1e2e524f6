/*
 * Turns requests to inspect a collection into delayed jobs and runs them one after another on the
 * event loop. startUp() installs the document policy and may hand off and ask to quit; otherwise
 * applicationDidFinishLaunching() queues the login jobs and turns watching on. Requests pass
 * through tryJobs() into lockoutTimers_, which is both the queue and the bar against a second job
 * for the same collection. A timer then leads to unlockAndDo(), runJob() and, once the queue is
 * empty, finishJobs(). While quendleIsRunning_ is set, which includes the wait for a main
 * application just started, a job that comes due does not sort.
 */
#include "watcher/AppController.h"

#include "app/document/BmDocPolicy.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"
#include "framework/KxQueuedSpeechSynthesizer.h"
#include "framework/KxSound.h"
#include "platform/UserDefaults.h"
#include "watcher/DirWatcher.h"
#include "watcher/JobDocument.h"
#include "watcher/OtherAppWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

using platform::UserDefaults;
using platform::Value;

namespace {

// The bundle identifier doubles as the name of the settings domain, so one string serves the
// one-shot keys, the hand-off list and the watcher of other applications.
QString quendleDomain()
{
    return QString::fromLatin1(AppController::kQuendleBundleIdentifier);
}

// A null entry matches nothing. Comparing identifiers rather than pointers makes two objects for
// one collection count as the same.
bool sameIdentifier(const BrowfilePtr &a, const Browfile &b)
{
    return a && a->identifier() == b.identifier();
}

// The debug mode's log file, kept for the life of the process.
std::unique_ptr<QFile> &debugLogFile()
{
    // gLogFileHandle keeps only a raw pointer to this file, so the owner has to be something that
    // lasts as long as logging does.
    static std::unique_ptr<QFile> file;
    return file;
}

}  // namespace

AppController::Environment AppController::Environment::standard(double timeScale)
{
    // quendleIsRunning stays unset here, which makes quendleRunsNow() ask the OtherAppWatcher.
    Environment env;
    env.clock = std::make_shared<EventLoopJobClock>(timeScale);
    env.makeDocument = [](const BrowfilePtr &b) { return BmDocJobDocument::make(b); };
    env.applicationIsRunning = [](const QString &bundleIdentifier) {
        return KxPIDOfThisUsersRunningAppWithBundleIdentifier(bundleIdentifier) != 0;
    };
    env.playSound = [](const QString &name) { return KxSound::play(name); };
    env.launchQuendle = [] {
        // The main application lies beside the watcher: bin/Quendle for libexec/quendle/Vigilor.
        const QString quendle = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                + QStringLiteral("/../../bin/") + QLatin1String(kQuendleExecutableName));
        // From /usr/libexec/quendle the cleaned path is /usr/bin/Quendle. The true of
        // startDetached() becomes status 0; it tells that the process was started, not that it has
        // appeared in the session, which awaitLaunchedQuendle() waits for.
        return QProcess::startDetached(quendle, {}) ? 0 : 1;
    };
    // The exit is posted to the event loop, so the code after the call still runs; that is why
    // terminateRequested_ is checked after a call that may have asked to quit.
    env.terminate = [] { QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); }); };
    return env;
}

AppController::AppController(Environment environment) : env_(std::move(environment))
{
    // Without watchers both pointers stay null, and the rest of the class tests them before use.
    if (!env_.makeWatchers)
        return;
    dirWatcher_ = std::make_unique<DirWatcher>(
        [this](const BrowfilePtr &b) { tryJobs({b}, kFolderChangeDelay); }, &AppController::announce);
    // A watcher that could not be set up is dropped, so that a non-null dirWatcher_ means a
    // working one.
    if (!dirWatcher_->isValid())
        dirWatcher_.reset();
    OtherAppWatcher::Delegate delegate;
    delegate.handleQuendleLaunch = [this] { handleQuendleLaunch(); };
    delegate.handleQuendleQuit = [this] { handleQuendleQuit(); };
    delegate.tryJobs = [this](const BrowfileList &list, double delay) { tryJobs(list, delay); };
    delegate.announce = &AppController::announce;
    otherAppWatcher_ = std::make_unique<OtherAppWatcher>(std::move(delegate), quendleDomain());
}

AppController::~AppController()
{
    // The callbacks of the clock capture this, and the clock is shared and may outlive the
    // controller, so each timer still running is cancelled here.
    stopAwaitingLaunchedQuendle();
    for (const PendingJob &job : lockoutTimers_)
        env_.clock->cancelTimer(job.timer);
}

// The speaker takes three parts: the first piece, the second, and whatever follows joined into
// one. An empty list is ignored, and without a speaker the text is only logged.
void AppController::announce(const QStringList &pieces)
{
    if (pieces.isEmpty())
        return;
    KxLog(5, "Announce: %@", pieces.join(QLatin1Char(' ')));
    if (KxQueuedSpeechSynthesizer *speaker = KxQueuedSpeechSynthesizer::sharedSpeaker())
        speaker->speak(pieces.value(0), pieces.size() > 1 ? pieces.at(1) : QString(),
                       pieces.size() > 2 ? QStringList(pieces.mid(2)).join(QLatin1Char(' ')) : QString());
}

bool AppController::takeOneShotKey(const QString &key)
{
    // The main application writes these keys into its own domain; a key set by hand may sit in
    // the watcher's. Either way it goes from where it was, so that it is used once.
    bool found = false;
    const QString own = UserDefaults::standard().domain();
    for (const QString &domain : {own, quendleDomain()}) {
        if (UserDefaults::objectForKeyInDomain(key, domain).isNil())
            continue;
        // The search goes on after a hit: a key present in both domains is removed from both, or
        // the second copy would act at the next launch.
        found = true;
        UserDefaults::removeObjectInDomain(key, domain);
        if (!UserDefaults::synchronizeDomain(domain))
            KxLog(0, "Could not remove %@ from %@", key, domain);
    }
    return found;
}

void AppController::startDebugModeIfAsked()
{
    if (!takeOneShotKey(QString::fromLatin1(kWriteLogFileKey))) {
        KxLog(5, "Vigilor is logging to the console, not to a file.");
        return;
    }
    gLogging = 5;
    QString path;
    std::unique_ptr<QFile> file = KxOpenPrivateLogFile(QStringLiteral("Vigilor.txt"), &path);
    KxLog(0, "Vigilor will write further logs to %@", path);
    if (file) {
        // The file moves to its lasting owner before the raw handle is published; the message with
        // the path above still goes to the previous log target.
        debugLogFile() = std::move(file);
        gLogFileHandle = debugLogFile().get();
    } else {
        KxLog(0, "Could not open %@; logging to the console", path);
    }
    KxQueuedSpeechSynthesizer::createSharedSpeaker();
    announce({QStringLiteral("Vigilor will speak.")});
}

bool AppController::startUp()
{
    BmDocPolicy::install(std::make_shared<BmDocHeadlessPolicy>());
    gLaunchDateTime = platform::Date::now();
    startDebugModeIfAsked();
    KxLog(5, "****************************\n********  Vigilor launched at %@\n****************************",
          Value(*gLaunchDateTime));
    if (gUpgradeState >= 2) {
        // No job has run yet, so the list handed over is empty and the call serves to start the
        // main application. It comes before terminate(), since the start must be made before this
        // process leaves.
        runGUIToShowDupes();
        KxLog(0, "Vigilor is quitting since it is down-rev from Quendle.");
        terminate("hand-off");
        return false;
    }
    return true;
}

void AppController::applicationDidFinishLaunching()
{
    KxLog(5, "Vigilor launched");
    if (takeOneShotKey(QString::fromLatin1(kLaunchedByQuendleKey))) {
        KxLog(5, "Quendle launched Vigilor: no login jobs");
    } else {
        KxLog(5, "Vigilor was launched at login");
        BrowfileList loginJobs;
        for (const BrowfilePtr &b : Browfile::allBuiltinBrowfilesReferencedInUserDefaults())
            if (b->canVigilor() && b->prefBoolForKey(QStringLiteral("watchLogin")))
                loginJobs.push_back(b);
        if (loginJobs.empty())
            KxLog(5, "No login jobs to do.");
        else
            tryJobs(loginJobs, kLoginDelay);
    }
    // Called after the login jobs are queued, so that they count as work and keep the process
    // alive. It also fills the watch lists, which must be in place before watching is switched on
    // below.
    terminateIfNothingToWatchAndNothingInQueue();
    if (terminateRequested_)
        return;
    if (otherAppWatcher_)
        otherAppWatcher_->start();
    // Asked after the watcher of other applications has started, as the answer may come from it.
    // If the main application runs, watching stays off until handleQuendleQuit() turns it on.
    quendleIsRunning_ = quendleRunsNow();
    if (!quendleIsRunning_) {
        if (dirWatcher_)
            dirWatcher_->setWatching(true);
        if (otherAppWatcher_)
            otherAppWatcher_->setWatchingBrowfiles(true);
    }
}

// ---- Jobs

void AppController::tryJobs(const BrowfileList &browfiles, double delay)
{
    for (const BrowfilePtr &b : browfiles) {
        // The lockout test is not a plain query: it can use up a lockout, so it should be asked
        // once per request.
        if (!b || !browfileIsNotLockedOut(*b))
            continue;
        // Only long waits are announced: a folder change waits 180 s and is told, while login and
        // quit jobs wait 1 s and start silently.
        if (delay > 5.0)
            announce({QStringLiteral("Will inspect"), b->browservName(),
                      QStringLiteral("in %1 seconds.").arg(int(delay))});
        scheduleJob(b, delay, 0);
    }
}

void AppController::scheduleJob(const BrowfilePtr &browfile, double delay, int busyRetries)
{
    PendingJob job;
    job.browfile = browfile;
    job.busyRetries = busyRetries;
    // The identifier is known only once the timer is made: the call looks it up.
    auto id = std::make_shared<JobClock::TimerId>(0);
    // The clock must not call back before startTimer() returns: the shared id would still be 0 and
    // the job not yet in the list, so unlockAndDo() would find nothing and the job would stay
    // queued.
    job.timer = env_.clock->startTimer(delay, [this, id] { unlockAndDo(*id); });
    *id = job.timer;
    lockoutTimers_.push_back(std::move(job));
}

// A waiting job is checked first and refuses the request without touching lockoutsForSorting_, so
// the lockout left by a save is kept for a later request.
bool AppController::browfileIsNotLockedOut(const Browfile &browfile)
{
    for (const PendingJob &job : lockoutTimers_)
        if (sameIdentifier(job.browfile, browfile))
            return false;
    const auto own = std::find_if(lockoutsForSorting_.begin(), lockoutsForSorting_.end(),
                                  [&](const BrowfilePtr &b) { return sameIdentifier(b, browfile); });
    // This lockout works once. After a save in a watched folder, the first request for that
    // collection is refused and erases the entry; the next one is scheduled.
    if (own != lockoutsForSorting_.end()) {
        announce({browfile.browservName(), QStringLiteral("ree armed")});
        lockoutsForSorting_.erase(own);
        return false;
    }
    return true;
}

void AppController::unlockAndDo(JobClock::TimerId timer)
{
    const auto it = std::find_if(lockoutTimers_.begin(), lockoutTimers_.end(),
                                 [&](const PendingJob &job) { return job.timer == timer; });
    if (it == lockoutTimers_.end())
        return;
    const BrowfilePtr browfile = it->browfile;
    const int busyRetries = it->busyRetries;
    // The job leaves the queue before it runs, so the test for an empty queue below sees just the
    // other jobs, and a retry can be queued anew. Its fields are copied first because erasing ends
    // the entry.
    lockoutTimers_.erase(it);
    if (!runJob(browfile)) {
        // Another process works on the collection: the job waits for it, a while later.
        if (busyRetries < kBusyRetries) {
            KxLog(3, "%@ is in use by another process; trying again in %i s", browfile->identifier(),
                  int(kBusyRetryDelay));
            // Goes straight to scheduleJob(), past the lockout test. With kBusyRetries at 3 the
            // counts 0, 1 and 2 lead to another try and 3 gives up: four attempts, 180 s apart.
            scheduleJob(browfile, kBusyRetryDelay, busyRetries + 1);
        } else {
            KxLog(0, "%@ stayed in use by another process; leaving it to the next change", browfile->identifier());
        }
    }
    // A job put back for a retry keeps the queue filled, so the end of the batch waits for it too.
    if (lockoutTimers_.empty())
        finishJobs();
    terminateIfNothingToWatchAndNothingInQueue();
}

// Runs the job at once, without a timer or a lockout test. A busy collection is not tried again
// from here.
void AppController::doJob(const BrowfilePtr &b)
{
    runJob(b);
    if (lockoutTimers_.empty())
        finishJobs();
}

// The checks run in order and the first that applies ends the job: no document, a running browser
// that must not be disturbed, a collection already sorted, the main application at work. Just a
// busy collection gives false; the other outcomes, load errors included, count as done and are not
// retried.
bool AppController::runJob(const BrowfilePtr &b)
{
    bool busy = false;
    const QString name = b->browservName();
    announce({QStringLiteral("Inspecting"), name, QStringLiteral("bookmarks")});
    const std::shared_ptr<JobDocument> doc = env_.makeDocument ? env_.makeDocument(b) : nullptr;
    if (!doc) {
        KxLog(0, "Could not get BmDoc for browfile %@", b->identifier());
    } else if (b->hasNastyBrowser() && env_.applicationIsRunning(b->browserBundleIdentifier())) {
        announce({name, QStringLiteral(" is running. Sorting cancelled.")});
    } else if (!doc->sortingIsStale()) {
        announce({QStringLiteral("Already sorted.  Cancelling.")});
    } else if (quendleIsRunning_) {
        announce({QStringLiteral("Cancelled sorting because Quendle is running.")});
    } else {
        announce({QStringLiteral("sorting "), name});
        const int loaded = doc->load();
        // The busy code is tested before the general error test, because it leads to a retry while
        // a positive code ends the job.
        if (loaded == JobDocument::kCollectionBusy) {
            busy = true;
        } else if (loaded > 0) {
            KxLog(0, "Skipping analyze due to error %i in loading", loaded);
        } else {
            announce({QStringLiteral("Loaded"), QStringLiteral(" okay.")});
            doc->sort();
            announce({QStringLiteral("Sorted")});
            // A save that wrote nothing is no save: no announcement, and no lockout against a
            // change that never came.
            if (doc->save()) {
                announce({QStringLiteral("Saved")});
                // The lockout is set only where the folder is really watched. Elsewhere no change
                // would come to use it up, and it would swallow a later, genuine request.
                if (dirWatcher_ && dirWatcher_->isWatchingBrowfile(*b))
                    lockoutsForSorting_.push_back(b);
            }
            if (b->prefBoolForKey(QStringLiteral("showDupesIfAny"))) {
                announce({QStringLiteral("analyzing"), name});
                if (doc->findDuplicatePairs() > 0) {
                    // A collection sorted twice before the hand-off is listed once.
                    if (!browfilesWithDupes_.contains(b->identifier()))
                        browfilesWithDupes_.append(b->identifier());
                } else {
                    announce({QStringLiteral("No duplicates")});
                }
            }
            if (b->prefBoolForKey(QStringLiteral("barkAfterSort")))
                doBark_ = true;
        }
    }
    // The watcher runs for weeks: nothing of the job outlives it.
    if (doc)
        doc->release();
    return !busy;
}

// Runs once the queue is empty, so three jobs of one batch give at most one bark and one start of
// the main application.
void AppController::finishJobs()
{
    if (doBark_) {
        env_.playSound(QStringLiteral("QuendleBark"));
        doBark_ = false;
    }
    if (!browfilesWithDupes_.isEmpty()) {
        KxLog(5, "Launching GUI to show dupes found");
        runGUIToShowDupes();
    }
}

void AppController::runGUIToShowDupes()
{
    const QString domain = quendleDomain();
    platform::Array list;
    for (const QString &identifier : std::as_const(browfilesWithDupes_))
        list.push_back(Value(identifier));
    UserDefaults::setObjectInDomain(Value(std::move(list)), QString::fromLatin1(kBrowfilesWithDupesKey), domain);
    // The list has to be written out before the start below, because the new process reads it from
    // the settings.
    const bool written = UserDefaults::synchronizeDomain(domain);
    if (!written)
        KxLog(0, "Vigilor could not write to userDefaults");
    // Both lists are emptied even when writing failed, so a failed hand-off is not repeated with
    // the same entries; later jobs collect them afresh.
    browfilesWithDupes_.clear();
    lockoutsForSorting_.clear();
    if (!written)
        return;
    const int status = env_.launchQuendle();
    KxLog(status != 0 ? 0 : 5, "Task launching Quendle GUI returned %i", status);
    if (status == 0 && !terminateRequested_)
        awaitLaunchedQuendle();
}

// Asks for the present state, unlike quendleIsRunning_, which is also true while a started
// application has yet to appear. With neither source there is no sign of it and the answer is
// false.
bool AppController::quendleRunsNow() const
{
    if (env_.quendleIsRunning)
        return env_.quendleIsRunning();
    return otherAppWatcher_ && otherAppWatcher_->mainApplicationIsRunning();
}

void AppController::awaitLaunchedQuendle()
{
    // Quendle works on the collections it was handed from now on, even before it shows in
    // the session: nothing is watched and no job reads a file meanwhile.
    handleQuendleLaunch();
    // An earlier wait is dropped first, so that at most one is running.
    stopAwaitingLaunchedQuendle();
    launchWait_ = env_.clock->startTimer(kLaunchedQuendleWait, [this] {
        // Cleared before anything else, as this timer has fired and handleQuendleQuit() would
        // otherwise cancel it. If the application is running by now, its own quit brings watching
        // back.
        launchWait_ = 0;
        if (quendleRunsNow())
            return;
        KxLog(0, "Quendle did not show up %i s after its start; watching again", int(kLaunchedQuendleWait));
        handleQuendleQuit();
    });
}

void AppController::stopAwaitingLaunchedQuendle()
{
    if (launchWait_ != 0)
        env_.clock->cancelTimer(launchWait_);
    launchWait_ = 0;
}

void AppController::terminate(const char *why)
{
    KxLog(5, "terminate: (%s)", why);
    terminateRequested_ = true;
    if (env_.terminate)
        env_.terminate();
}

void AppController::terminateIfNothingToWatchAndNothingInQueue()
{
    // The preferences are read first on purpose of the order: the watch lists are brought up to
    // date on each call, even when a waiting job already rules out quitting.
    if (readPrefsAndUpdateWatchLists() || !lockoutTimers_.empty())
        return;
    KxLog(0, "Terminating since nothing to watch and no pending lockouts.");
    terminate("idle");
}

bool AppController::readPrefsAndUpdateWatchLists()
{
    // Brings in what other processes, such as the main application, have written since the last
    // read.
    UserDefaults::standard().synchronize();
    const BrowfileList all = Browfile::allBuiltinBrowfilesReferencedInUserDefaults();
    KxLog(5, "%i collections in the registry", int(all.size()));
    BrowfileList fileWatch, quitWatch;
    for (const BrowfilePtr &b : all) {
        // Collections whose store the watcher does not carry (the plug-in's) are not watched.
        if (!b->canVigilor())
            continue;
        if (b->prefBoolForKey(QStringLiteral("watchFile")))
            fileWatch.push_back(b);
        if (b->prefBoolForKey(QStringLiteral("watchQuit")))
            quitWatch.push_back(b);
    }
    if (dirWatcher_)
        dirWatcher_->reviseBrowfilesToWatch(fileWatch);
    if (otherAppWatcher_)
        otherAppWatcher_->setBrowfilesToWatchQuit(quitWatch);
    // Tells whether the preferences ask for watching, not whether a watch was set up: a collection
    // whose folder is missing still keeps the process alive.
    return !fileWatch.empty() || !quitWatch.empty();
}

void AppController::handleQuendleLaunch()
{
    // awaitLaunchedQuendle() has already suspended watching, so only its timer is left to stop.
    // Its own call comes through here as well, normally with no wait running, and then takes the
    // path below.
    if (quendleIsRunning_ && launchWait_ != 0 && quendleRunsNow()) {
        // The Quendle the hand-off started has shown up: it is followed from here on.
        stopAwaitingLaunchedQuendle();
        return;
    }
    if (dirWatcher_)
        dirWatcher_->setWatching(false);
    if (otherAppWatcher_)
        otherAppWatcher_->setWatchingBrowfiles(false);
    quendleIsRunning_ = true;
}

void AppController::handleQuendleQuit()
{
    stopAwaitingLaunchedQuendle();
    // Read before watching resumes, because the main application may have changed the preferences
    // while it ran.
    readPrefsAndUpdateWatchLists();
    if (dirWatcher_)
        dirWatcher_->setWatching(true);
    if (otherAppWatcher_)
        otherAppWatcher_->setWatchingBrowfiles(true);
    quendleIsRunning_ = false;
}

BrowfileList AppController::pendingJobs() const
{
    BrowfileList out;
    for (const PendingJob &job : lockoutTimers_)
        out.push_back(job.browfile);
    return out;
}
