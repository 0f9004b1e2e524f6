/*
 * Turns process starts and ends, and the main application's presence on the session bus, into
 * launch and quit calls on the delegate. Browser processes are matched against the current
 * collection list and counted per identifier, so that only the first start and the last end count.
 * Both sources meet in handleAppLaunch and handleAppTerminate, where a browser's quit becomes jobs
 * for its collections. Suspending the watch holds back those jobs, not the counting.
 */
#include "watcher/OtherAppWatcher.h"

#include "framework/KxLog.h"
#include "framework/KxProcesses.h"

#include <QSet>

OtherAppWatcher::OtherAppWatcher(Delegate delegate, QString mainBundleIdentifier)
    : delegate_(std::move(delegate)), mainBundleIdentifier_(std::move(mainBundleIdentifier))
{
    connect(&processes_, &platform::ProcessWatcher::launched, this,
            [this](const platform::ProcessInfo &p) { processLaunched(p); });
    connect(&processes_, &platform::ProcessWatcher::terminated, this,
            [this](const platform::ProcessInfo &p) { processTerminated(p); });
}

void OtherAppWatcher::start(int intervalMs)
{
    // A repeated start keeps the existing presence object, so its signals are not connected twice.
    if (!mainApp_) {
        mainApp_ = std::make_unique<platform::SessionPresence>(mainBundleIdentifier_);
        connect(mainApp_.get(), &platform::SessionPresence::appeared, this,
                [this] { handleAppLaunch(mainBundleIdentifier_); });
        connect(mainApp_.get(), &platform::SessionPresence::disappeared, this,
                [this] { handleAppTerminate(mainBundleIdentifier_); });
    }
    processes_.start(intervalMs);
    takeRunningApplications();
}

void OtherAppWatcher::setBrowfilesToWatchQuit(const BrowfileList &browfiles)
{
    browfiles_ = browfiles;
    // Before start() the list is only stored; start() then counts the processes itself. Processes
    // counted under an earlier list keep their entries until they end.
    if (processes_.isActive())
        takeRunningApplications();
}

void OtherAppWatcher::takeRunningApplications()
{
    for (const platform::ProcessInfo &process :
         platform::ProcessScanner::processes(platform::ProcessScanner::Scope::CurrentSession)) {
        // The start time is part of the key because the system reuses process ids: a new process
        // with an old id is a different key.
        const std::pair key{process.pid, process.startTicks};
        // This runs again with every new list, and counting a known process twice would keep its
        // browser from ever reaching zero.
        if (appOfProcess_.count(key))
            continue;
        const QString id = bundleIdentifierOf(process);
        if (id.isEmpty())
            continue;
        appOfProcess_[key] = id;
        ++running_[id];
    }
}

QString OtherAppWatcher::bundleIdentifierOf(const platform::ProcessInfo &process) const
{
    // The browsers of the collections watched for their quit, each asked once.
    QSet<QString> asked;
    for (const BrowfilePtr &b : browfiles_) {
        const QString id = b->browserBundleIdentifier();
        if (id.isEmpty() || asked.contains(id))
            continue;
        asked.insert(id);
        if (KxProcessRunsAppWithBundleIdentifier(process, id))
            return id;
    }
    return QString();
}

void OtherAppWatcher::processLaunched(const platform::ProcessInfo &process)
{
    const QString id = bundleIdentifierOf(process);
    // A process already counted by takeRunningApplications is skipped here, so it is neither
    // announced nor counted again.
    if (id.isEmpty() || appOfProcess_.count({process.pid, process.startTicks}))
        return;
    appOfProcess_[{process.pid, process.startTicks}] = id;
    // For a browser of three processes the count goes 0 to 1, 2, 3, and only the step from 0 is a
    // launch.
    if (running_[id]++ == 0)
        handleAppLaunch(id);
}

void OtherAppWatcher::processTerminated(const platform::ProcessInfo &process)
{
    const auto it = appOfProcess_.find({process.pid, process.startTicks});
    if (it == appOfProcess_.end())
        return;
    // The identifier comes from the map, not from a new match, so the count goes down for the same
    // browser it went up for, even if the list has changed since. It is copied because the erase
    // destroys the entry.
    const QString id = it->second;
    appOfProcess_.erase(it);
    if (--running_[id] == 0) {
        running_.erase(id);
        handleAppTerminate(id);
    }
}

void OtherAppWatcher::announceApp(const QString &bundleIdentifier, const QString &what)
{
    // "com.apple.Safari" says "Safari"; identifiers of another shape say nothing.
    const QStringList parts = bundleIdentifier.split(QLatin1Char('.'));
    if (parts.size() == 3)
        delegate_.announce({parts.at(2), what});
}

void OtherAppWatcher::handleAppLaunch(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return;
    announceApp(bundleIdentifier, QStringLiteral("launched."));
    if (bundleIdentifier == mainBundleIdentifier_)
        delegate_.handleQuendleLaunch();
}

void OtherAppWatcher::handleAppTerminate(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return;
    announceApp(bundleIdentifier, QStringLiteral("quit."));
    // The main application's quit is passed on even while watching is suspended, and it never
    // leads to browser jobs here.
    if (bundleIdentifier == mainBundleIdentifier_) {
        delegate_.handleQuendleQuit();
        return;
    }
    if (!watching_)
        return;
    // A copy: a job's end may give the watcher a new list.
    const BrowfileList browfiles = browfiles_;
    // Each collection gets its own call: two collections of the browser that quit make two calls
    // of one collection each.
    for (const BrowfilePtr &b : browfiles)
        if (b->browserBundleIdentifier() == bundleIdentifier)
            delegate_.tryJobs({b}, 1.0);
}

void OtherAppWatcher::setWatchingBrowfiles(bool watching)
{
    KxLog(5, "setWatchingBrowfiles:%i", int(watching));
    // Quits that came while suspended are not made up for on resuming.
    watching_ = watching;
    if (watching) {
        for (const BrowfilePtr &b : browfiles_)
            delegate_.announce({QStringLiteral("Begin watch for"), b->identifier(), QStringLiteral("to quit.")});
    } else {
        delegate_.announce({QStringLiteral("Suspended watching for browser quits.")});
    }
}
