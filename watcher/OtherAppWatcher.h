#pragma once

// OtherAppWatcher: follows the launches and quits of the main application and of the browsers.
// The main application is followed through its presence in this desktop session (its name on
// the session bus, platform::SessionPresence), never by process name: a program of the same
// name, or a Quendle of another home, is no launch. Browsers are other programs: they are read
// from /proc once a second, among this user's processes of this session, and known by the
// executable of the collection table's browsers; a browser of several processes launches with
// its first and quits with its last.
//
// It tells the watcher when the main application launches or quits (acted on always), and
// asks for a job, 1.0 s later, for every collection in its list whose browser quits (only
// while watching is on). Main thread only.

#include "app/stores/Browfile.h"
#include "platform/ProcessWatcher.h"
#include "platform/SessionPresence.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class OtherAppWatcher : public QObject {
public:
    struct Delegate {
        std::function<void()> handleQuendleLaunch;
        std::function<void()> handleQuendleQuit;
        std::function<void(const BrowfileList &, double delay)> tryJobs;
        std::function<void(const QStringList &pieces)> announce;
    };

    // mainBundleIdentifier: the main application's.
    OtherAppWatcher(Delegate delegate, QString mainBundleIdentifier);

    // Starts following the main application and reading /proc (what runs now launches
    // nothing).
    void start(int intervalMs = 1000);
    // Whether the main application runs in this session, as last told.
    bool mainApplicationIsRunning() const { return mainApp_ && mainApp_->isPresent(); }
    platform::ProcessWatcher &processWatcher() { return processes_; }

    const BrowfileList &browfilesToWatchQuit() const { return browfiles_; }
    // The applications already running are taken as running, without a launch.
    void setBrowfilesToWatchQuit(const BrowfileList &browfiles);
    void setWatchingBrowfiles(bool watching);

    // An application with that bundle identifier launched / quit.
    void handleAppLaunch(const QString &bundleIdentifier);
    void handleAppTerminate(const QString &bundleIdentifier);

private:
    // The bundle identifier of the application a process runs; empty when none we know.
    QString bundleIdentifierOf(const platform::ProcessInfo &process) const;
    void processLaunched(const platform::ProcessInfo &process);
    void processTerminated(const platform::ProcessInfo &process);
    // Counts the applications running now, telling nothing.
    void takeRunningApplications();
    void announceApp(const QString &bundleIdentifier, const QString &what);

    Delegate delegate_;
    QString mainBundleIdentifier_;
    std::unique_ptr<platform::SessionPresence> mainApp_;
    BrowfileList browfiles_;
    bool watching_ = false;
    platform::ProcessWatcher processes_;
    // Processes seen running, per application, and the application of each process.
    std::map<QString, int> running_;
    std::map<std::pair<pid_t, quint64>, QString> appOfProcess_;
};
