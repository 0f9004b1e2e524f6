/*
 * Finds processes by bundle identifier, name or pid, signals them, and opens web addresses.
 * Lookups read a fresh process list or entry on each call, so an answer can be outdated by the
 * time it is used; serial numbers exist to notice that, and processOf checks them again before
 * anything relies on them. The only state kept here is the lookup from bundle identifiers to
 * executable names, guarded by a mutex. It serves both the recognition of running applications and
 * the choice of a browser program, and should be set before either is needed.
 */
#include "framework/KxProcesses.h"

#include "framework/KxAppHooks.h"

#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTask.h"
#include "framework/StringExtras.h"
#include "platform/Bundle.h"
#include "platform/ProcessScanner.h"
#include "platform/UserAccount.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

using platform::ProcessInfo;
using platform::ProcessScanner;

namespace {

// A static inside a function is created on first use, and thread-safely, so the lock is ready even
// for calls made during program start.
std::mutex &lookupMutex()
{
    static std::mutex m;
    return m;
}

KxExecutableNamesLookup &executableNamesLookup()
{
    static KxExecutableNamesLookup lookup;
    return lookup;
}

QStringList executableNamesFor(const QString &bundleIdentifier)
{
    KxExecutableNamesLookup lookup;
    {
        // Only the copy is made under the lock. The lookup runs after it is released, so it may
        // take its time, or set a new lookup itself, without blocking on this mutex.
        std::lock_guard lock(lookupMutex());
        lookup = executableNamesLookup();
    }
    return lookup ? lookup(bundleIdentifier) : QStringList();
}

// The process a serial number names, if it still runs for this user.
ProcessInfo processOf(KxProcessSerialNumber psn)
{
    // A low word above INT32_MAX would turn into a negative pid, which names no single process.
    if (psn.isNone() || psn.lowLongOfPSN > uint32_t(INT32_MAX))
        return {};
    ProcessInfo info = ProcessScanner::processInfo(pid_t(psn.lowLongOfPSN));
    // The cast keeps the low 32 bits, as when the serial number was made: a start time of
    // 4294967301 ticks compares as 5.
    if (!info.isValid() || info.uid != getuid() || uint32_t(info.startTicks) != psn.highLongOfPSN)
        return {};
    return info;
}

// Whether the process runs one of the executables: its own executable file (/proc/PID/exe,
// which the process cannot change) is the file a name stands for on $PATH, or an absolute
// path given, both with links resolved. A process's name says nothing: any program may take
// any name.
bool runsExecutable(const ProcessInfo &info, const QStringList &executables)
{
    if (info.executablePath.isEmpty())
        return false;
    for (const QString &e : executables) {
        if (e.isEmpty())
            continue;
        // A name with a slash is taken as a path; only a bare name is searched for on $PATH.
        const QString path = e.contains(QLatin1Char('/')) ? e : QStandardPaths::findExecutable(e);
        if (path.isEmpty())
            continue;
        // If /usr/bin/viewer is a link to /opt/viewer/bin/viewer, the process reports the second
        // path, so the link must be resolved before comparing. canonicalFilePath is empty for a
        // file that does not exist; the path is then compared as it stands.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (info.executablePath == (canonical.isEmpty() ? path : canonical))
            return true;
    }
    return false;
}

// Sends a signal to the process the serial number names, once it is known to be that very
// process: a handle on the process is taken first, its identity (this user's, the same start
// time) checked while the handle holds it, and the signal goes through the handle, so a pid
// that another process took meanwhile is never signalled.
bool signalProcess(KxProcessSerialNumber psn, int signal)
{
    // No serial number and an out-of-range one both become 0, which the next test refuses: kill
    // with pid 0 would signal our own process group.
    const pid_t pid = psn.isNone() || psn.lowLongOfPSN > uint32_t(INT32_MAX) ? 0 : pid_t(psn.lowLongOfPSN);
    if (pid <= 0)
        return false;
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    // The handle has to be open before this check. In the other order, the process could end in
    // between and the handle would be taken on a successor with the same pid.
    if (!processOf(psn).isValid()) {
        if (handle >= 0)
            ::close(handle);
        KxLog(1, "Process %i is no longer the one to signal", int(pid));
        return false;
    }
    int result;
    if (handle >= 0) {
        // Without signal details and flags, the call acts like a plain kill, except that it
        // reaches only the process held by the handle.
        result = int(::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0));
        ::close(handle);
    } else {
        result = ::kill(pid, signal);  // a kernel without process handles
    }
    if (result != 0) {
        KxLog(0, "Could not send signal %i to pid %i: %s", signal, int(pid), strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

// Replaces the lookup for later calls; a call that has already copied the old one finishes with
// it. An empty function leaves only bundles to go by.
void KxSetExecutableNamesForBundleIdentifierLookup(KxExecutableNamesLookup lookup)
{
    std::lock_guard lock(lookupMutex());
    executableNamesLookup() = std::move(lookup);
}

namespace {

// Takes the executable names as an argument so that a scan over many processes asks the lookup
// once instead of once per process.
bool runsApp(const ProcessInfo &info, const QString &bundleIdentifier, const QStringList &executables)
{
    if (info.executablePath.isEmpty())
        return false;
    const platform::Bundle *bundle = platform::Bundle::bundleForExecutable(info.executablePath);
    return (bundle && bundle->bundleIdentifier() == bundleIdentifier) || runsExecutable(info, executables);
}

}  // namespace

// An empty identifier is refused first, since it would otherwise equal that of a bundle which has
// none.
bool KxProcessRunsAppWithBundleIdentifier(const ProcessInfo &process, const QString &bundleIdentifier)
{
    return !bundleIdentifier.isEmpty() && runsApp(process, bundleIdentifier, executableNamesFor(bundleIdentifier));
}

KxProcessSerialNumber KxProcessOfThisUsersRunningAppWithBundleIdentifier(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return {};
    const QStringList executables = executableNamesFor(bundleIdentifier);
    for (const ProcessInfo &info : ProcessScanner::processes(ProcessScanner::Scope::CurrentUser)) {
        if (runsApp(info, bundleIdentifier, executables))
            return {uint32_t(info.startTicks), uint32_t(info.pid)};
    }
    return {};
}

// The serial number for "none" has a low word of 0, so it turns into pid 0 without a separate
// test.
pid_t KxPIDOfThisUsersRunningAppWithBundleIdentifier(const QString &bundleIdentifier)
{
    return pid_t(KxProcessOfThisUsersRunningAppWithBundleIdentifier(bundleIdentifier).lowLongOfPSN);
}

// The result carries the start time read now. Take it as soon as the process is known, because a
// serial number made later may already describe a successor with the same pid.
KxProcessSerialNumber KxProcessSerialNumberForProcessIDNumber(pid_t pid)
{
    const ProcessInfo info = ProcessScanner::processInfo(pid);
    if (!info.isValid() || info.uid != getuid())
        return {};
    return {uint32_t(info.startTicks), uint32_t(info.pid)};
}

QString KxGetProcessName(KxProcessSerialNumber psn)
{
    const ProcessInfo info = processOf(psn);
    return info.isValid() ? info.name : QString();
}

// Gives null also when the bundle's version entry is missing or is not a string.
QString KxGetProcessBundleShortVersionString(KxProcessSerialNumber psn)
{
    const ProcessInfo info = processOf(psn);
    if (!info.isValid() || info.executablePath.isEmpty())
        return {};
    const platform::Bundle *bundle = platform::Bundle::bundleForExecutable(info.executablePath);
    if (!bundle)
        return {};
    const platform::Value version = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    return version.isString() ? version.toString() : QString();
}

pid_t KxPIDOfThisUsersProcessNamed(const QString &name)
{
    return ProcessScanner::findByName(name, ProcessScanner::Scope::CurrentUser).pid;
}

bool KxQuitOtherAppWithPID(pid_t pid)
{
    // Ends early for a pid that is not a running process of this user, before any request to quit
    // is made.
    if (KxProcessSerialNumberForProcessIDNumber(pid).isNone())
        return false;
    if (!ProcessScanner::quit(pid)) {
        KxLog(0, "KxQuitOtherAppWithPID could not ask process %i to quit", pid);
        return false;
    }
    return true;
}

bool KxQuitOtherApp(KxProcessSerialNumber psn)
{
    return signalProcess(psn, SIGTERM);
}

bool KxForceQuitOtherApp(KxProcessSerialNumber psn)
{
    return signalProcess(psn, SIGKILL);
}

bool KxKillProcess(pid_t pid)
{
    if (pid <= 0) {
        // Pid 0 is refused without a log line, because the lookups here answer 0 for "none" and
        // their result may be passed straight on; a negative pid points to a mistake in the
        // caller.
        if (pid < 0)
            KxLog(0, "KxKillProcess refuses pid %i", pid);
        return false;
    }
    return ProcessScanner::forceQuit(pid);
}

platform::Array KxRunningExecutablesUsersAndPIDs()
{
    platform::Array records;
    QHash<uid_t, QString> users;
    for (const ProcessInfo &info : ProcessScanner::processes(ProcessScanner::Scope::AllUsers)) {
        // Owner names are remembered per uid, so a list of hundreds of processes needs only one
        // account lookup for each different owner.
        auto user = users.find(info.uid);
        if (user == users.end())
            user = users.insert(info.uid, platform::UserAccount::userName(info.uid));
        records.emplace_back(platform::Dict{{QStringLiteral("pidString"), QString::number(info.pid)},
                                            {QStringLiteral("user"), *user},
                                            {QStringLiteral("command"), info.name}});
    }
    KxLog(5, "KxRunningExecutablesAndPIDs is returning an array of %i processes", int(records.size()));
    return records;
}

// Compares the process's name, not its executable file, and includes other users' processes. The
// result is therefore no proof of which program runs; use the bundle identifier functions for
// that.
pid_t KxPIDOfRunningExecutableNamed(const QString &name)
{
    if (name.isEmpty())
        return 0;
    for (const ProcessInfo &info : ProcessScanner::processes(ProcessScanner::Scope::AllUsers)) {
        if (info.name == name)
            return info.pid;
    }
    return 0;
}

QString KxDefaultWebBrowserBundleIdentifier()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (tool.isEmpty()) {
        KxLog(0, "KxDefaultWebBrowserBundleIdentifier: xdg-settings is not installed");
        return QString(QLatin1String(""));
    }
    QByteArray output;
    QByteArray errors;
    const int status = KxDoShellTask(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")}, QString(),
                                     nullptr, &output, &errors, true);
    QString entry = QString::fromUtf8(output).trimmed();
    // Success with no output is treated like a failure, as there is no entry to name.
    if (status != 0 || entry.isEmpty()) {
        KxLog(0, "KxDefaultWebBrowserBundleIdentifier: xdg-settings returned %i: %@", status,
              QString::fromUtf8(errors).trimmed());
        return QString(QLatin1String(""));
    }
    if (entry.endsWith(QLatin1String(".desktop")))
        entry.chop(8);
    return entry;
}

bool KxOpenURLInBrowser(const QString &urlText, const QString &browserBundleIdentifier, bool activate)
{
    Q_UNUSED(activate);
    // The scheme test below looks at the corrected address, the one that would be opened, while
    // the alert shows the text as the caller gave it.
    const QUrl url(KxStringByFixingFirefoxQuicksearch(urlText), QUrl::StrictMode);
    // Only web pages are visited: any other scheme (a file, a share, a script, a desktop
    // handler) would have the desktop run or open something the bookmark's author chose.
    // The user is shown the exact address that was not opened. An address with a scheme never
    // begins with "-", so no program takes it for an option.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        KxLog(0, "KxOpenURLInBrowser: refused an address that is no web address");
        KxAlert::runModalDialogTitle(KxLocalizedString(QStringLiteral("sorry")),
                                     KxLocalizedString(QStringLiteral("visitNotWebAddress%0"), "@", urlText));
        return false;
    }
    // Full encoding leaves only ASCII in the argument: a "ü" in the path is passed as %C3%BC.
    const QString address = url.toString(QUrl::FullyEncoded);

    if (!browserBundleIdentifier.isEmpty()) {
        // The names are tried in the lookup's order until one starts; one that is not installed or
        // fails to start only moves on to the next.
        for (const QString &name : executableNamesFor(browserBundleIdentifier)) {
            const QString program = QStandardPaths::findExecutable(name);
            if (program.isEmpty())
                continue;
            // The address is passed as one argument without a shell, so characters such as "&" and
            // ";" have no special meaning. True means the program was started, not that the page
            // was shown.
            if (QProcess::startDetached(program, {address}))
                return true;
            KxLog(0, "KxOpenURLInBrowser: could not start %@", program);
        }
        KxLog(5, "KxOpenURLInBrowser: no browser found for %@; using the default browser", browserBundleIdentifier);
    }
    return KxOpenWithDesktop(address);
}

bool KxOpenWithDesktop(const QString &address)
{
    // Gives false while no hook is set, so the application has to install KxAppHooks::openURL
    // before addresses can be opened this way.
    return KxAppHooks::openURL && KxAppHooks::openURL(QUrl(address));
}
