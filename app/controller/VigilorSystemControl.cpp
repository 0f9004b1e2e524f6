/*
 * Works out from the collections' watch settings how far the watcher is needed, then adds or
 * removes its login item and starts or stops its process to match. Presence on the session bus
 * tells whether one runs. Starting, pausing and stopping go through one shared Services table, so
 * a function replaced there affects later calls everywhere. Reconciling and the menu's quit post
 * the status notification last, after any dialog has closed; the version check only stops a
 * mismatched watcher and posts nothing.
 */
#include "app/controller/VigilorSystemControl.h"

#include "app/controller/ApplicationController.h"

#include "app/controller/QuendleInitialize.h"
#include "app/stores/Browfile.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxLoginItems.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessScanner.h"
#include "platform/SessionPresence.h"
#include "platform/UserDefaults.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

const QString kVigilor = QStringLiteral("Vigilor");
const QString kLaunchedVigilor = QStringLiteral("QuendleLaunchedVigilor");
// With the pause below this bounds the wait for a launched watcher: 252 pauses of 20 ms make 5040
// ms, plus the time the presence checks take.
constexpr int kLaunchChecks = 252;
constexpr int kLaunchCheckMs = 20;

// "CFBundleShortVersionString" of the watcher at that path; null when it has no bundle.
QString shortVersionOfWatcherAt(const QString &path)
{
    const platform::Bundle *bundle = path.isEmpty() ? nullptr : platform::Bundle::bundleForExecutable(path);
    if (!bundle)
        return QString();
    const platform::Value v = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    // An entry that is absent or not a string also gives a null string, so callers can use
    // isNull() to tell an unknown version from a known one.
    return v.isString() ? v.toString() : QString();
}

void postStatusMayHaveChanged(const void *object)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(VigilorSystemControl::kVigilorStatusMayHaveChanged), object);
}

}  // namespace

VigilorSystemControl::Services &VigilorSystemControl::services()
{
    // Built once, on first use, and handed out by reference, so a replacement stays in force until
    // it is set back.
    static Services services = [] {
        Services s;
        s.launch = [](const QString &path) { return QProcess::startDetached(path, {}); };
        s.sleep = [](int ms) {
            // The window keeps drawing while it waits.
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            // User input is held back during this nested loop, so a click cannot start a second
            // decision in mid-wait; timers and other events still run.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        };
        s.quit = [](pid_t pid) { QuendleQuitVigilor(pid); };
        return s;
    }();
    return services;
}

int VigilorSystemControl::requirement()
{
    bool atLogin = false;
    for (const BrowfilePtr &b : Browfile::allBuiltinBrowfilesReferencedInUserDefaults()) {
        // A setting left on a collection the watcher does not handle needs no watcher.
        if (!b->canVigilor())
            continue;
        // 2 is the highest level, so the search can stop here. A login setting must not end it:
        // with watchLogin on the first collection and watchQuit on the second, the answer is 2,
        // not 1.
        if (b->prefBoolForKey(QStringLiteral("watchFile")) || b->prefBoolForKey(QStringLiteral("watchQuit")))
            return 2;
        atLogin = atLogin || b->prefBoolForKey(QStringLiteral("watchLogin"));
    }
    return atLogin ? 1 : 0;
}

bool VigilorSystemControl::isALoginItem()
{
    bool isLoginItem = false;
    // Both the query's status and its answer must hold, so a query that fails reads as "not a
    // login item".
    return KxIsLoginItem(QuendleVigilorExecutablePath(), &isLoginItem) == kKxLoginItemAnswered && isLoginItem;
}

pid_t VigilorSystemControl::pid()
{
    return QuendleVigilorPresence().pid();
}

bool VigilorSystemControl::isRunning()
{
    // As the session bus last told: no look at the process table.
    return QuendleVigilorPresence().isPresent();
}

VigilorSystemControl::Decision VigilorSystemControl::enableDisableAsNeeded(const std::optional<platform::Dict> &userInfo)
{
    Decision decision;
    const int requirement = VigilorSystemControl::requirement();
    const QString watcher = QuendleVigilorExecutablePath();
    // Levels 1 and 2 both want the login item; only level 2 also wants a running process, which is
    // settled below.
    decision.loginItem = KxAddDeleteUserLoginItem(watcher, false, requirement > 0);

    // Checks now instead of relying on the last-told state behind isRunning(), since a stale
    // answer could start a second watcher or miss one that should stop.
    const bool running = QuendleVigilorPresence().checkNow();
    Services &services = VigilorSystemControl::services();
    if (requirement == 2 && !running && QFileInfo(watcher).isExecutable()) {
        KxLog(0, "Launching %@", watcher);
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        // Stored and synchronized before the start, so the setting is already in place when the
        // new process runs. It stays set even if the launch fails.
        defaults.setBool(true, kLaunchedVigilor);
        defaults.synchronize();
        // Assumes failure until the watcher is seen: a start that is refused and a wait that runs
        // out both leave 1, and only a sighting raises it to 4.
        decision.launch = 1;
        if (!services.launch(watcher)) {
            KxLog(0, "Could not start %@", watcher);
        } else {
            for (int check = 1; check <= kLaunchChecks; ++check) {
                // Looks before pausing, so a watcher that is already present costs no wait.
                if (QuendleVigilorPresence().checkNow()) {
                    KxLog(0, "Vigilor was seen running after %i ms", check * kLaunchCheckMs);
                    decision.launch = 4;
                    break;
                }
                services.sleep(kLaunchCheckMs);
            }
            if (decision.launch != 4)
                KxLog(0, "Vigilor was not seen running %i ms after its start", kLaunchChecks * kLaunchCheckMs);
        }
    } else if (running && requirement < 2) {
        // Level 1 comes here as well: the login item is kept while the running process is stopped.
        const pid_t pid = VigilorSystemControl::pid();
        KxLog(5, "Quitting Vigilor (pid %i): the settings no longer need it running", int(pid));
        services.quit(pid);
        decision.launch = 5;
    }

    if ((decision.loginItem != 0 || decision.launch != 0) && userInfo) {
        QString text;
        if (decision.launch == 4)
            text = KxLocalizedString(QStringLiteral("app%0Launched"), "@", kVigilor);
        else if (decision.launch == 5)
            text = KxLocalizedString(QStringLiteral("app%0Quit"), "@", kVigilor);
        else if (decision.launch == 1)
            text = KxLocalized("Vigilor failed to launch.  Redownload and reinstall Quendle?");
        QString loginText;
        const QString loginItems = KxLocalized("loginItems");
        if (decision.loginItem == kKxLoginItemAdded)
            loginText = KxLocalizedString(QStringLiteral("app%0AddedToYour%1"), "@@", kVigilor, loginItems);
        else if (decision.loginItem == kKxLoginItemRemoved)
            loginText = KxLocalizedString(QStringLiteral("app%0RemovedFromYour%1"), "@@", kVigilor, loginItems);
        else if (decision.loginItem == kKxLoginItemFailed)
            loginText = QStringLiteral("%1:\n%2").arg(KxLocalized("failed"), loginItems);
        // The blank line goes in only between two messages. Launch 4 with login item 2 gives two
        // paragraphs; launch 0 with login item 2 gives the login text alone.
        if (!loginText.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + loginText;
        KxAlert &alert = KxAlert::sharedAlert();
        // The alert is shared, so its configuration is pushed before it is altered and popped by
        // the same id once the dialog has closed.
        const QString id = alert.pushConfiguration(QStringLiteral("enableDisableVigilorAsNeeded"));
        alert.removeAllSubviews();
        alert.setIconStyle(2);
        alert.setTitleText(kVigilor);
        alert.setSmallText(text);
        alert.setFirstButtonTitle(KxLocalized("ok"));
        alert.display();
        alert.show();
        alert.runModalDialog();
        alert.doNotDisplayNextPop();
        alert.popConfiguration(id);
    }
    // Reached even when nothing changed, and only after the modal dialog is dismissed, so
    // observers may be told of an unchanged state.
    postStatusMayHaveChanged(ApplicationController::shared());
    return decision;
}

void VigilorSystemControl::quitIfOldVersionRunning()
{
    // The watcher present in this session; its version comes from the executable it runs. One
    // whose version cannot be read is left alone, and so is every one when this
    // installation's own version cannot be read (nothing to compare with).
    const QString ours = shortVersionOfWatcherAt(QuendleVigilorExecutablePath());
    const pid_t pid = ours.isNull() ? 0 : VigilorSystemControl::pid();
    if (pid == 0)
        return;
    const platform::ProcessInfo running = platform::ProcessScanner::processInfo(pid);
    if (!running.isValid() || running.executablePath.isEmpty())
        return;
    const QString runningVersion = shortVersionOfWatcherAt(running.executablePath);
    // Any difference counts, not just an older version, and the comparison is of plain strings: if
    // ours is 2.1, a running 2.0, 2.2 or 2.1.0 is stopped.
    if (runningVersion.isNull() || runningVersion == ours)
        return;
    KxLog(0, "The running Vigilor (%@, version %@) is not this application's version (%@); quitting it",
          running.executablePath, runningVersion, ours);
    services().quit(pid);
}

void VigilorSystemControl::quit()
{
    // The process ID is asked for only after a fresh check finds a watcher; 0 skips the stop, but
    // the dialog and the notification still follow.
    if (const pid_t running = QuendleVigilorPresence().checkNow() ? pid() : 0)
        services().quit(running);
    KxAlert::runModalDialogTitle(QString(), KxLocalizedString(QStringLiteral("app%0Quit"), "@", kVigilor));
    postStatusMayHaveChanged(ApplicationController::shared());
}
