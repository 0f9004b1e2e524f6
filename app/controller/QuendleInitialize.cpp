/*
 * Sets up the application's shared state at start-up, locates, follows and stops the background
 * watcher, and at quit puts the login items in order. Start-up sets the application name, makes
 * the identifier generator and then looks for the older product's settings, which may move the
 * upgrade state from 5 to 4 for later upgrade steps. The watcher's parts build on one another: its
 * executable path decides which login item is kept, and its session presence supplies the process
 * ID when a caller asks to stop it without giving one.
 */
#include "app/controller/QuendleInitialize.h"

#include "app/controller/ApplicationController.h"
#include "app/controller/VigilorSystemControl.h"
#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxLoginItems.h"
#include "itemcore/FirefoxIDGen.h"
#include "platform/Bundle.h"
#include "platform/FileIO.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessScanner.h"
#include "platform/PropertyList.h"
#include "platform/SessionPresence.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <unistd.h>

namespace {

// Ordinex's settings domain (the company part is ours to choose).
const QString kOrdinexDomain = QStringLiteral("org.quendle.Ordinex");
const QString kVigilorName = QStringLiteral("Vigilor");
const QString kVigilorBundleIdentifier = QStringLiteral("org.quendle.Vigilor");

}  // namespace

bool QuendleInitialize()
{
    KxLog(5, "QuendleInitialize");
    gAppName = QStringLiteral("Quendle");
    // The verification dispositions ("Fix" 0, 3, 6, 9) and the "subtype302" values (1, 0, 2)
    // are plain numbers in property-list values here: nothing to make.
    KxLog(5, "Creating firefoxIDGen");
    // Made only when there is none, so a second call keeps the generator that others may already
    // be using.
    if (!firefoxIDGen)
        firefoxIDGen = std::make_unique<FirefoxIDGen>();
    QuendleNoticeOrdinexPrefs();
    return firefoxIDGen != nullptr;
}

QString QuendleOrdinexPrefsPath()
{
    return platform::UserDefaults::pathForDomain(kOrdinexDomain);
}

void QuendleNoticeOrdinexPrefs()
{
    // The state is also the guard against a second notice: once it is 4, a further call returns
    // here.
    if (gUpgradeState != 5)
        return;
    QByteArray data;
    if (!platform::FileIO::readAll(QuendleOrdinexPrefsPath(), &data))
        return;
    // Set before the contents are parsed, so a file that can be read but is damaged counts as an
    // Ordinex installation too. When the file cannot be read at all, the state stays 5 and nothing
    // is shown.
    gUpgradeState = 4;
    platform::PlistError error;
    const platform::Value prefs = platform::PropertyList::read(data, nullptr, &error);
    if (prefs.isDict()) {
        KxAlert::runModalDialogTitle(QStringLiteral("It worked"),
                                     QStringLiteral("Quendle has read your Ordinex preferences and will use them to "
                                                    "pre-set most of your Quendle preferences."));
    } else {
        KxLog(0, "Could not read the Ordinex preferences: %@", error.message);
        KxAlert::runModalDialogTitle(QStringLiteral(""),
                                     QStringLiteral("Quendle found an installation of Ordinex, but could not read any "
                                                    "of your preferences.  Quendle will use default preferences."));
    }
}

namespace {
QString gVigilorPathForTesting;
}  // namespace

void QuendleSetVigilorExecutablePathForTesting(const QString &path)
{
    gVigilorPathForTesting = path;
}

QString QuendleVigilorExecutablePath()
{
    if (!gVigilorPathForTesting.isEmpty())
        return gVigilorPathForTesting;
    // With shared resources in /usr/share/quendle, going up two folders gives /usr and so
    // /usr/libexec/quendle/Vigilor. Without them, a program in /usr/bin goes up one folder to the
    // same place.
    QString share = platform::Bundle::sharedResourcesPath();
    const QString prefix = share.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                           : share + QStringLiteral("/../..");
    return QDir::cleanPath(prefix + QStringLiteral("/libexec/quendle/") + kVigilorName);
}

// The presence is a child of the application object, and the QPointer becomes null when it is
// deleted, so a later call makes a new one instead of using a dead one. Callers should not keep
// the reference: a changed name deletes the old object.
platform::SessionPresence &QuendleVigilorPresence()
{
    // Made again when the settings folder changed (tests give each case its own).
    static QPointer<platform::SessionPresence> presence;
    const QString name = platform::SessionPresence::nameFor(kVigilorBundleIdentifier);
    if (!presence || presence->name() != name) {
        delete presence.data();
        presence = new platform::SessionPresence(kVigilorBundleIdentifier, QCoreApplication::instance());
        // The Preferences window's status line follows the watcher's comings and goings.
        const auto post = [] {
            platform::NotificationCenter::defaultCenter().postNotificationName(
                QString::fromLatin1(VigilorSystemControl::kVigilorStatusMayHaveChanged), ApplicationController::shared());
        };
        // The presence is both sender and context of the connections, so they end with it and need
        // no disconnecting when it is replaced.
        QObject::connect(presence.data(), &platform::SessionPresence::appeared, presence.data(), post);
        QObject::connect(presence.data(), &platform::SessionPresence::disappeared, presence.data(), post);
    }
    return *presence;
}

pid_t QuendleQuitVigilor(pid_t pid, int graceMs)
{
    if (pid == 0)
        pid = QuendleVigilorPresence().pid();
    // A process that is not found, or that belongs to another user, gives 0, and no signal is
    // sent. The start time read here identifies the process in the checks that follow.
    const platform::ProcessInfo watcher = platform::ProcessScanner::processInfo(pid);
    if (!watcher.isValid() || watcher.uid != ::getuid())
        return 0;
    KxLog(0, "Quitting %@ (pid %i)", kVigilorName, int(watcher.pid));
    if (platform::ProcessScanner::quit(watcher.pid)) {
        QDeadlineTimer deadline(graceMs);
        // The system may give a freed process ID to a new process, so an ID that is still valid
        // but has other start ticks also means that the watcher has ended. The wait blocks the
        // calling thread; the default 2000 ms allows about 100 looks, 20 ms apart.
        while (!deadline.hasExpired()) {
            const platform::ProcessInfo now = platform::ProcessScanner::processInfo(watcher.pid);
            if (!now.isValid() || now.startTicks != watcher.startTicks)
                return watcher.pid;
            QThread::msleep(20);
        }
    }
    // Still there (or the request could not be sent): the same process, and only it, is killed.
    const platform::ProcessInfo now = platform::ProcessScanner::processInfo(watcher.pid);
    // Looked up afresh after the wait, so that a process that ended at the last moment, or a
    // newcomer with the same ID, is not killed.
    if (now.isValid() && now.startTicks == watcher.startTicks) {
        KxLog(0, "%@ (pid %i) did not quit; killing it", kVigilorName, int(watcher.pid));
        platform::ProcessScanner::forceQuit(watcher.pid);
    }
    return watcher.pid;
}

void QuendleCheckLoginItems()
{
    // The name is empty when QuendleInitialize has not run; the fixed one then serves for the
    // search.
    const QString appName = gAppName.isEmpty() ? QStringLiteral("Quendle") : gAppName;
    const QString loginItems = KxLocalized("loginItems");

    QStringList paths;
    if (KxLoginItemPathsWithAppName(appName, &paths) && !paths.isEmpty()) {
        KxAlert::runModalDialogTitle(QString(), KxLocalizedString(QStringLiteral("app%0NotAllowedInYour%1"), "@@",
                                                                  appName, loginItems));
        const int result = KxTryAddDeleteUserLoginItem(paths.first(), false, false);
        KxAlert::runModalDialogTitle(
            QString(), result == kKxLoginItemRemoved
                           ? KxLocalizedString(QStringLiteral("app%0RemovedFromYour%1"), "@@", appName, loginItems)
                           : KxLocalized("failed"));
    }

    QStringList watchers;
    // With fewer than two watcher items there is no choice to make, and the list is left as it is.
    if (!KxLoginItemPathsWithAppName(kVigilorName, &watchers) || watchers.size() < 2)
        return;
    // cleanPath works on the text alone: "/usr/bin/../libexec" and "/usr/libexec" compare equal,
    // but symbolic links are not followed. The path set by tests is not cleaned by its getter, so
    // it is cleaned here.
    const QString ours = QDir::cleanPath(QuendleVigilorExecutablePath());
    for (const QString &path : watchers) {
        if (QDir::cleanPath(path) == ours)
            continue;
        // Removal goes by this exact path: our own watcher's item stays.
        if (KxTryAddDeleteUserLoginItem(path, false, false) != kKxLoginItemRemoved) {
            KxAlert::runModalDialogTitle(
                QString(),
                QStringLiteral("Quendle could not remove another Vigilor from the programs that start when you log in. "
                               "It may be left from an earlier Quendle installation: remove that installation, and "
                               "in your desktop's startup applications (the files in ~/.config/autostart) keep only "
                               "the Vigilor whose program is %1.")
                    .arg(ours));
        }
    }
}
