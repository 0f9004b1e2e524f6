#pragma once

// Running processes, read from /proc.
//
// A process's name is the executable's name as started (the base name of argv[0]) when the
// kernel's short name (comm, cut at 15 characters) agrees with it, otherwise the short name.
// Its executable path (the link /proc/<pid>/exe) can be read for this user's processes
// only; a binary replaced or deleted since the start keeps its old path. Processes come and
// go while /proc is read: one that disappears mid-scan is left out. The bundle of one of our
// own processes (its identifier, its versions) is Bundle::bundleForExecutable(executablePath).

#include "platform/Value.h"

#include <QMetaType>
#include <QString>

#include <sys/types.h>

#include <vector>

namespace platform {

struct ProcessInfo {
    pid_t pid = 0;
    uid_t uid = 0;            // real user id
    QString name;             // see above
    QString shortName;        // comm
    QString executablePath;   // empty when unreadable
    Date startTime;           // when the process started
    quint64 startTicks = 0;   // the same in clock ticks since boot; with pid, names one process

    bool isValid() const { return pid > 0; }
    // Whether the process goes by that name: its name or its short name.
    bool matchesName(const QString &n) const { return !n.isEmpty() && (n == name || n == shortName); }
};

class ProcessScanner {
public:
    // CurrentSession: this user's processes of this login session, where the kernel tells
    // login sessions apart (the audit session of /proc/PID/sessionid); all of this user's
    // where it does not.
    enum class Scope { CurrentUser, CurrentSession, AllUsers };

    // The processes of this user (or of this session, or of all users), in pid order.
    static std::vector<ProcessInfo> processes(Scope scope = Scope::CurrentUser);
    // One process; invalid (pid 0) when it does not exist (any user's).
    static ProcessInfo processInfo(pid_t pid);

    // The first of this user's processes, in pid order, that goes by name / runs the
    // executable at path (symbolic links resolved) / does both; invalid when none.
    static ProcessInfo findByName(const QString &name, Scope scope = Scope::CurrentUser);
    static ProcessInfo findByExecutablePath(const QString &path);
    static ProcessInfo find(const QString &name, const QString &path);

    // SIGTERM (quit) and SIGKILL (force quit) to one of this user's processes. False, with a
    // log line, for pid <= 0 (which would reach whole process groups), for another user's
    // process and when the signal cannot be sent.
    static bool quit(pid_t pid);
    static bool forceQuit(pid_t pid);

    // Whether a process with that pid exists (any user's).
    static bool isRunning(pid_t pid);

private:
    static bool sendSignal(pid_t pid, int signal);
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::ProcessInfo)
