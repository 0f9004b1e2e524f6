/*
 * Quits, launches and finds the version of a browser named by its bundle identifier. Quitting and
 * launching hold the caller but keep the event loop turning: each repeats a fresh look at the
 * process, a request and a pause until the wanted state is reached or the wait is given up. Both
 * take their step, giveUp and settle times from waits() and share one alert, whose configuration
 * they push and pop around their own use. Because the event loop runs inside these calls, timers
 * and queued calls can run before they return.
 */
#include "app/document/BrowserControl.h"

#include "app/stores/CollectionServices.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

// Waits while the event loop keeps running (timers and queued calls go on).
void pause(double seconds)
{
    if (seconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

// The steady clock keeps a change of the system time from stretching or cutting short the waits.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The version in a Mozilla application.ini ("[App]" section, "Version=").
double versionFromApplicationIni(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool inApp = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each section header sets the flag anew, so a Version line in another section is
            // passed over.
            inApp = line.compare(QLatin1String("[App]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inApp && line.startsWith(QLatin1String("Version="))) {
            // "115.6.0esr": the leading major.minor as a number.
            const QString v = line.mid(8);
            // Digits and the first dot are taken; a second dot stops the scan because dots is then
            // already 1. So 115.6.0esr gives 115.6, and a value that starts with a letter gives 0.
            qsizetype end = 0;
            int dots = 0;
            while (end < v.size() && (v[end].isDigit() || (v[end] == QLatin1Char('.') && dots++ == 0)))
                ++end;
            return v.left(end).toDouble();
        }
    }
    return 0;
}

}  // namespace

// Hands out a reference to the one shared set. Quitting and launching copy it when they begin, so
// a change applies to later calls and not to a wait under way.
BrowserControl::Waits &BrowserControl::waits()
{
    static Waits waits;
    return waits;
}

BrowserControl::BrowserControl(QString bundleIdentifier, QString name)
    : bundleIdentifier_(std::move(bundleIdentifier)), name_(std::move(name))
{
}

QString BrowserControl::executable() const
{
    if (bundleIdentifier_.isEmpty())
        return {};
    return CollectionServices::applicationPathForBundleIdentifier(bundleIdentifier_);
}

bool BrowserControl::isRunning() const
{
    if (bundleIdentifier_.isEmpty())
        return false;
    return KxPIDOfThisUsersRunningAppWithBundleIdentifier(bundleIdentifier_) != 0;
}

// Answers 0 once the process is gone, 3 when the user gave up while it still ran, and -1 without a
// bundle identifier, before the alert is touched.
int BrowserControl::quitAndWaitToStabilize() const
{
    auto start = std::chrono::steady_clock::now();
    const QString &bundleIdentifier = bundleIdentifier_;
    if (bundleIdentifier.isEmpty())
        return -1;
    const Waits waits = BrowserControl::waits();
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("quitBrowserWait"));
    alert.removeAllSubviews();
    alert.setIconStyle(2);
    alert.setShowsProgressBar(true);
    alert.setProgressBarShouldAnimate(true);
    alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", name_));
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
        // Runs on its own thread so that a slow request does not hold up the event loop, and takes
        // the process by value because the detached thread may outlive this pass. Each pass asks
        // again until the process is gone.
        std::thread([process] { KxQuitOtherApp(process); }).detach();
        pause(waits.step);
        const double elapsed = secondsSince(start);
        if (elapsed > waits.giveUp) {
            KxLog(0, "Quitting %@ timed out after %f seconds", name_, elapsed);
            alert.setIconStyle(1);
            alert.setTitleText(KxLocalizedString(QStringLiteral("sorry")));
            alert.setSmallText(KxLocalizedString(QStringLiteral("quitAppWont%0"), "@", name_));
            alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("retry")));
            alert.setSecondButtonTitle(KxLocalizedString(QStringLiteral("cancel")));
            alert.setThirdButtonTitle(KxLocalizedString(QStringLiteral("quitForce")));
            alert.setProgressBarShouldAnimate(false);
            alert.setHelpAnchor(QString());
            alert.display();
            alert.show();
            alert.runModalDialog();
            // An answer of 0 leaves the loop with stillRunning set, which gives result 3. An
            // answer of -1 forces the quit and leaves start alone, so a process still there after
            // the next step brings the question back at once. Other answers restart the clock and
            // allow a full giveUp period again.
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
    // Every way out of the loop passes here, so the push above is always matched.
    alert.popConfiguration(id);
    const int result = stillRunning ? 3 : 0;
    KxLog(4, "Quit browser with error %i", result);
    // Only a successful quit holds the caller for the settle time; a cancelled one returns at
    // once.
    if (result == 0)
        pause(waits.settle);
    return result;
}

// Answers 0 when the browser runs, 110 after a timeout and -1 without a bundle identifier. A
// browser that is already running skips the loop but still gets the settle pause.
int BrowserControl::launchAndWaitToStabilize() const
{
    const auto start = std::chrono::steady_clock::now();
    if (bundleIdentifier_.isEmpty())
        return -1;
    const Waits waits = BrowserControl::waits();
    int result = 0;
    while (!isRunning()) {
        const QString path = executable();
        // Started detached, so the browser can outlive this process. The start is repeated at each
        // pass that finds no running process; an empty path starts nothing, and the loop then goes
        // on to the timeout unless the browser appears by other means.
        if (!path.isEmpty())
            QProcess::startDetached(path, {});
        pause(waits.step);
        const double elapsed = secondsSince(start);
        if (elapsed > waits.giveUp) {
            KxLog(0, "Launching %@ timed out after %f seconds", name_, elapsed);
            // The alert is touched only on a timeout. It has a single button, so the answer is not
            // read and the loop ends.
            KxAlert &alert = KxAlert::sharedAlert();
            const QString id = alert.pushConfiguration(QStringLiteral("launchBrowserWait"));
            alert.removeAllSubviews();
            alert.setIconStyle(1);
            alert.setTitleText(KxLocalizedString(QStringLiteral("sorry")));
            alert.setSmallText(KxLocalizedString(QStringLiteral("launchAppWont%0"), "@", name_));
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

// Answers 0 when no executable is found or no candidate yields a version.
double BrowserControl::installedVersion() const
{
    const QString path = executable();
    if (path.isEmpty())
        return 0;
    // The metadata sits beside the real executable (a launcher on $PATH is often a link).
    const QFileInfo info(path);
    // canonicalFilePath is empty for a path that does not exist, and the path itself then serves.
    // A link /usr/bin/firefox to /usr/lib/firefox/firefox leads to
    // /usr/lib/firefox/application.ini, while a plain script in /usr/bin leads to the ../lib
    // candidates.
    const QString real = info.canonicalFilePath().isEmpty() ? path : info.canonicalFilePath();
    const QDir dir = QFileInfo(real).absoluteDir();
    for (const QString &candidate : {dir.filePath(QStringLiteral("application.ini")),
                                     dir.filePath(QStringLiteral("../lib/firefox-esr/application.ini")),
                                     dir.filePath(QStringLiteral("../lib/firefox/application.ini"))}) {
        // A missing or unreadable candidate gives 0 and the next is tried; the first positive
        // version wins.
        const double v = versionFromApplicationIni(candidate);
        if (v > 0)
            return v;
    }
    return 0;
}
