#include "framework/KxProcesses.h"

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

using platform::ProcessInfo;
using platform::ProcessScanner;

namespace {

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
        std::lock_guard lock(lookupMutex());
        lookup = executableNamesLookup();
    }
    return lookup ? lookup(bundleIdentifier) : QStringList();
}

// The process a serial number names, if it still runs for this user.
ProcessInfo processOf(KxProcessSerialNumber psn)
{
    if (psn.isNone() || psn.lowLongOfPSN > uint32_t(INT32_MAX))
        return {};
    ProcessInfo info = ProcessScanner::processInfo(pid_t(psn.lowLongOfPSN));
    if (!info.isValid() || info.uid != getuid() || uint32_t(info.startTicks) != psn.highLongOfPSN)
        return {};
    return info;
}

bool runsExecutable(const ProcessInfo &info, const QStringList &executables)
{
    const QString file = QFileInfo(info.executablePath).fileName();
    for (const QString &e : executables) {
        if (e.isEmpty())
            continue;
        if (e.contains(QLatin1Char('/')) ? info.executablePath == QFileInfo(e).canonicalFilePath()
                                         : (info.name == e || (!file.isEmpty() && file == e)))
            return true;
    }
    return false;
}

}  // namespace

void KxSetExecutableNamesForBundleIdentifierLookup(KxExecutableNamesLookup lookup)
{
    std::lock_guard lock(lookupMutex());
    executableNamesLookup() = std::move(lookup);
}

pid_t KxPIDOfThisUsersRunningAppWithBundleIdentifier(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return 0;
    const QStringList executables = executableNamesFor(bundleIdentifier);
    for (const ProcessInfo &info : ProcessScanner::processes(ProcessScanner::Scope::CurrentUser)) {
        if (info.executablePath.isEmpty())
            continue;
        if (const platform::Bundle *bundle = platform::Bundle::bundleForExecutable(info.executablePath);
            bundle && bundle->bundleIdentifier() == bundleIdentifier)
            return info.pid;
        if (runsExecutable(info, executables))
            return info.pid;
    }
    return 0;
}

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
    if (KxProcessSerialNumberForProcessIDNumber(pid).isNone())
        return false;
    if (!ProcessScanner::quit(pid)) {
        KxLog(0, "KxQuitOtherAppWithPID could not ask process %i to quit", pid);
        return false;
    }
    return true;
}

bool KxKillProcess(pid_t pid)
{
    if (pid <= 0) {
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
    const QString address = url.toString(QUrl::FullyEncoded);

    if (!browserBundleIdentifier.isEmpty()) {
        for (const QString &name : executableNamesFor(browserBundleIdentifier)) {
            const QString program = QStandardPaths::findExecutable(name);
            if (program.isEmpty())
                continue;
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
    // The address is one argument of its own, started without a shell.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !QProcess::startDetached(opener, {address})) {
        KxLog(0, "Could not open %@ with xdg-open", address);
        return false;
    }
    return true;
}
