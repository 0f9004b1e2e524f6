/*
 * Reads process information from the Linux /proc tree and sends signals to processes of the
 * calling user. A scan collects the numeric entries of /proc, fills one ProcessInfo per pid
 * through readProcess and drops those outside the requested scope. The name and path searches run
 * on top of such a scan, while single-pid lookups call readProcess directly. Signalling first
 * looks the pid up again to check its owner. No process list is kept between calls; only the boot
 * time and the tick rate are cached.
 */
#include "platform/ProcessScanner.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();  // /proc files report size 0: read to the end
}

// Start times in /proc are counted in ticks since boot, so this supplies the Unix time to add them
// to. It is read once and kept for the life of the program.
double bootTime()
{
    static const double seconds = [] {
        const QByteArray stat = readProcFile(QStringLiteral("/proc/stat"));
        for (const QByteArray &line : stat.split('\n')) {
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toDouble();
        }
        return 0.0;
    }();
    return seconds;
}

// Reads one process; false when it is gone (or was never there).
bool readProcess(pid_t pid, ProcessInfo *info)
{
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);

    // Uid:\treal\teffective\tsaved\tfilesystem
    const QByteArray status = readProcFile(dir + QStringLiteral("status"));
    bool haveUid = false;
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("Uid:")) {
            // simplified() turns the tabs into single spaces and drops the leading one, so index 0
            // is the real uid. If the line is missing or unreadable, haveUid stays false and the
            // process counts as gone.
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            info->uid = uid_t(fields.value(0).toULong(&haveUid));
            break;
        }
    }
    if (!haveUid)
        return false;

    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so the fields
    // after it are counted from the last ')'. starttime is field 22.
    const QByteArray stat = readProcFile(dir + QStringLiteral("stat"));
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    info->shortName = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    // Skipping two characters passes the parenthesis and the space after it, so index 0 is the
    // state, field 3.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    info->startTicks = fields.value(19).toULongLong();  // field 22, counted from field 3
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // With a boot time of 1700000000 and 100 ticks per second, 12345 ticks give 1700000123.45.
    info->startTime = Date::fromUnix(bootTime() + double(info->startTicks) / double(ticksPerSecond > 0 ? ticksPerSecond : 100));

    const QByteArray cmdline = readProcFile(dir + QStringLiteral("cmdline"));
    // Arguments in cmdline are separated by NUL bytes, so the first one ends at the first NUL or
    // at the end of the data.
    const QByteArray argv0(cmdline.constData(), qsizetype(strnlen(cmdline.constData(), size_t(cmdline.size()))));
    const QString startedAs = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    // The kernel cuts comm to 15 bytes, so the longer file name from argv[0] is preferred when it
    // begins with comm: "gnome-terminal-" becomes "gnome-terminal-server". An empty cmdline, as
    // kernel threads have, or a rewritten argv[0] leaves the short name.
    info->name = !startedAs.isEmpty() && startedAs.startsWith(info->shortName) ? startedAs : info->shortName;

    QString exe = QFile::symLinkTarget(dir + QStringLiteral("exe"));
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    info->executablePath = exe;
    info->pid = pid;
    return true;
}

// The login session of a process: its audit session id; 0 when it has none (the kernel's
// "unset" value, or no audit support).
quint64 loginSessionOf(const QString &pid)
{
    bool ok = false;
    const quint64 id = readProcFile(QStringLiteral("/proc/%1/sessionid").arg(pid)).trimmed().toULongLong(&ok);
    return ok && id != 4294967295ULL ? id : 0;
}

}  // namespace

std::vector<ProcessInfo> ProcessScanner::processes(Scope scope)
{
    std::vector<ProcessInfo> result;
    const uid_t me = getuid();
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    // Directory entries come sorted as text, with "10" before "9". Numeric order makes the
    // searches return the matching process with the lowest pid.
    std::sort(pids.begin(), pids.end());
    // Zero turns the session filter off, so without a login session CurrentSession gives the same
    // result as CurrentUser.
    const quint64 session = scope == Scope::CurrentSession ? loginSessionOf(QStringLiteral("self")) : 0;
    for (pid_t pid : pids) {
        ProcessInfo info;
        if (!readProcess(pid, &info))
            continue;
        if (scope != Scope::AllUsers && info.uid != me)
            continue;
        if (session != 0 && loginSessionOf(QString::number(pid)) != session)
            continue;
        result.push_back(std::move(info));
    }
    return result;
}

ProcessInfo ProcessScanner::processInfo(pid_t pid)
{
    ProcessInfo info;
    if (pid <= 0 || !readProcess(pid, &info))
        return {};
    return info;
}

ProcessInfo ProcessScanner::findByName(const QString &name, Scope scope)
{
    for (ProcessInfo &info : processes(scope)) {
        if (info.matchesName(name))
            return info;
    }
    return {};
}

ProcessInfo ProcessScanner::findByExecutablePath(const QString &path)
{
    return find(QString(), path);
}

ProcessInfo ProcessScanner::find(const QString &name, const QString &path)
{
    if (path.isEmpty())
        return name.isEmpty() ? ProcessInfo() : findByName(name);
    // The exe link holds a resolved path, so symbolic links in the wanted path must be resolved
    // before comparing. canonicalFilePath() is empty for a file that does not exist.
    QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        wanted = QDir::cleanPath(path);  // the file is gone, but the process may still run it
    for (ProcessInfo &info : processes(Scope::CurrentUser)) {
        if (info.executablePath == wanted && (name.isEmpty() || info.matchesName(name)))
            return info;
    }
    return {};
}

bool ProcessScanner::isRunning(pid_t pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

bool ProcessScanner::quit(pid_t pid)
{
    return sendSignal(pid, SIGTERM);
}

bool ProcessScanner::forceQuit(pid_t pid)
{
    return sendSignal(pid, SIGKILL);
}

bool ProcessScanner::sendSignal(pid_t pid, int signal)
{
    // kill() treats 0 as the caller's process group and negative values as groups or everything
    // reachable, so these must never get through.
    if (pid <= 0) {
        platform::logMessage(0, "Refusing to signal pid %i", int(pid));
        return false;
    }
    const ProcessInfo info = processInfo(pid);
    if (!info.isValid()) {
        platform::logMessage(1, "No process with pid %i to signal", int(pid));
        return false;
    }
    if (info.uid != getuid()) {
        platform::logMessage(0, "Refusing to signal pid %i of another user (uid %u)", int(pid), unsigned(info.uid));
        return false;
    }
    if (::kill(pid, signal) != 0) {
        platform::logMessage(0, "Could not send signal %i to pid %i: %s", signal, int(pid), strerror(errno));
        return false;
    }
    return true;
}

}  // namespace platform
