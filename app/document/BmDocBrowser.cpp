// Quitting and launching the collection's browser, with the blocking waits that let it settle.
// The browser's processes are found through /proc by its executables (name and path); a
// browser that is not installed on this machine is not running.

#include "app/document/BmDoc.h"
#include "app/stores/CollectionServices.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

// Waits while the event loop keeps running (timers and queued calls go on).
void pause(double seconds)
{
    // A wait of zero or less returns at once without entering the event loop, so no queued calls
    // are delivered either.
    if (seconds <= 0)
        return;
    QEventLoop loop;
    // The seconds are cut to whole milliseconds: 0.25 becomes 250, and 0.0004 becomes 0, which
    // still enters the loop until the timer fires.
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock keeps the timeouts right when the system time is changed during a wait.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

BmDoc::BrowserWaits &BmDoc::browserWaits()
{
    // One set of waits serves the whole process. It is handed out by reference, and each quit or
    // launch copies it at its start, so a change affects the next run and not one under way.
    static BrowserWaits waits;
    return waits;
}

bool BmDoc::browserIsRunning() const
{
    const QString bundleIdentifier = browserBundleIdentifier();
    if (bundleIdentifier.isEmpty())
        return false;
    return KxPIDOfThisUsersRunningAppWithBundleIdentifier(bundleIdentifier) != 0;
}

// Returns -1 when the document has no browser identifier, 0 once no process is found, and 3 when
// the user cancels while the browser still runs. The quit is requested again in each round until
// one of these happens.
int BmDoc::quitBrowserAndWaitToStabilize()
{
    auto start = std::chrono::steady_clock::now();
    const QString bundleIdentifier = browserBundleIdentifier();
    if (bundleIdentifier.isEmpty())
        return -1;
    const BrowserWaits waits = browserWaits();
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("quitBrowserWait"));
    alert.removeAllSubviews();
    alert.setIconStyle(2);
    alert.setShowsProgressBar(true);
    alert.setProgressBarShouldAnimate(true);
    alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", browservName()));
    alert.setSmallTextAlignment(2);
    alert.display();
    alert.show();
    bool stillRunning = false;
    for (;;) {
        // The process is named by its pid and start time; each signal checks again that it
        // is still that process (also after the question below has kept the user a while).
        const KxProcessSerialNumber process = KxProcessOfThisUsersRunningAppWithBundleIdentifier(bundleIdentifier);
        if (process.isNone()) {
            stillRunning = false;
            break;
        }
        stillRunning = true;
        KxLog(4, "Trying to quit browser %@", bundleIdentifier);
        // The request runs on its own thread so that this one can keep its event loop and progress
        // bar going. The process is captured by value because the loop variable is gone before a
        // detached thread need finish.
        std::thread([process] { KxQuitOtherApp(process); }).detach();
        pause(waits.step);
        const double elapsed = secondsSince(start);
        if (elapsed > waits.giveUp) {
            KxLog(0, "Quitting %@ timed out after %f seconds", browservName(), elapsed);
            alert.setIconStyle(1);
            alert.setTitleText(KxLocalizedString(QStringLiteral("sorry")));
            alert.setSmallText(KxLocalizedString(QStringLiteral("quitAppWont%0"), "@", browservName()));
            alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("retry")));
            alert.setSecondButtonTitle(KxLocalizedString(QStringLiteral("cancel")));
            alert.setThirdButtonTitle(KxLocalizedString(QStringLiteral("quitForce")));
            alert.setProgressBarShouldAnimate(false);
            alert.setHelpAnchor(QString());
            alert.display();
            alert.show();
            alert.runModalDialog();
            // The buttons answer 1, 0 and -1 in order. Cancel (0) leaves with stillRunning set,
            // retry restarts the clock, and forcing (-1) does not, so a process that survives it
            // brings the question back after one more step.
            const int answer = alert.alertReturn();
            if (answer == 0)
                break;
            if (answer == -1)
                KxForceQuitOtherApp(process);
            else
                start = std::chrono::steady_clock::now();
            alert.setProgressBarShouldAnimate(true);
            alert.display();
        }
    }
    alert.popConfiguration(id);
    const int result = stillRunning ? 3 : 0;
    KxLog(4, "Quit browser with error %i", result);
    // Settling time is granted only after a real quit; after a cancel the caller gets its answer
    // at once.
    if (result == 0)
        pause(waits.settle);
    return result;
}

// Returns -1 without a browser identifier, 110 after a timeout and 0 otherwise. A browser that
// already runs skips the loop but still gets the settling time.
int BmDoc::launchBrowserAndWaitToStabilize()
{
    const auto start = std::chrono::steady_clock::now();
    const QString bundleIdentifier = browserBundleIdentifier();
    if (bundleIdentifier.isEmpty())
        return -1;
    const BrowserWaits waits = browserWaits();
    int result = 0;
    while (!browserIsRunning()) {
        // With no executable to start, the loop just keeps looking for the process until the time
        // limit, so a browser started by hand still counts.
        const QString executable = browserBundle();
        if (!executable.isEmpty())
            QProcess::startDetached(executable, {});
        pause(waits.step);
        const double elapsed = secondsSince(start);
        if (elapsed > waits.giveUp) {
            KxLog(0, "Launching %@ timed out after %f seconds", browservName(), elapsed);
            KxAlert &alert = KxAlert::sharedAlert();
            const QString id = alert.pushConfiguration(QStringLiteral("launchBrowserWait"));
            alert.removeAllSubviews();
            alert.setIconStyle(1);
            alert.setTitleText(KxLocalizedString(QStringLiteral("sorry")));
            alert.setSmallText(KxLocalizedString(QStringLiteral("launchAppWont%0"), "@", browservName()));
            alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("cancel")));
            alert.display();
            alert.show();
            alert.runModalDialog();
            alert.popConfiguration(id);
            result = 110;
            break;
        }
    }
    KxLog(4, "Launched browser with error %i", result);
    if (result == 0)
        pause(waits.settle);
    return result;
}
