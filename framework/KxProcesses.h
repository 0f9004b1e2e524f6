#pragma once

// Finding, quitting and killing other processes, and opening web pages in a browser.
//
// Processes are read from /proc. A process serial number names one process of this user for
// as long as it runs: the low word is its pid, the high word the low 32 bits of its start
// time in clock ticks, so a pid used again by a later process does not match an old serial
// number. (0, 0) is none.
//
// The bundle identifier of a running application is that of the bundle of its executable
// (our own deliverables, Bundle::bundleForExecutable), or, for other applications such as
// browsers, any executable name that the lookup set with
// KxSetExecutableNamesForBundleIdentifierLookup gives for the identifier.
//
// Lookups answer "none" (0, (0, 0), a null string) rather than failing.

#include "platform/ProcessScanner.h"
#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <functional>

struct KxProcessSerialNumber {
    uint32_t highLongOfPSN = 0;
    uint32_t lowLongOfPSN = 0;

    bool isNone() const { return highLongOfPSN == 0 && lowLongOfPSN == 0; }
    bool operator==(const KxProcessSerialNumber &o) const = default;
};

// The executables (names looked up on $PATH, or absolute paths) of the application with a
// bundle identifier; empty when unknown. Set at launch by the application, which knows the
// browsers; unset, only our own bundles are known.
using KxExecutableNamesLookup = std::function<QStringList(const QString &bundleIdentifier)>;
void KxSetExecutableNamesForBundleIdentifierLookup(KxExecutableNamesLookup lookup);

// This user's first running application (in pid order) whose bundle identifier equals the
// argument exactly (case-sensitive): a process whose executable file (/proc/PID/exe) is one of
// the application's executables; 0 for an empty identifier or when none runs.
pid_t KxPIDOfThisUsersRunningAppWithBundleIdentifier(const QString &bundleIdentifier);
// Whether a process (as read from /proc) runs the application with that bundle identifier: the
// bundle of its executable has it, or its executable is one of the application's executables.
bool KxProcessRunsAppWithBundleIdentifier(const platform::ProcessInfo &process, const QString &bundleIdentifier);
// The same as a serial number (pid and start time); none when none runs.
KxProcessSerialNumber KxProcessOfThisUsersRunningAppWithBundleIdentifier(const QString &bundleIdentifier);
// The serial number of one of this user's processes; none when it does not run.
KxProcessSerialNumber KxProcessSerialNumberForProcessIDNumber(pid_t pid);
// The process's name; null when it no longer runs.
QString KxGetProcessName(KxProcessSerialNumber psn);
// "CFBundleShortVersionString" of the bundle of the process's executable; null when the
// process does not run or its executable has no bundle.
QString KxGetProcessBundleShortVersionString(KxProcessSerialNumber psn);
// This user's first process (in pid order) that goes by the name; 0 when none.
pid_t KxPIDOfThisUsersProcessNamed(const QString &name);

// Asks one of this user's processes to quit (SIGTERM); whether it does is for the caller to
// watch. False, with a log line, when it is not one of this user's running processes.
// Callable from any thread.
bool KxQuitOtherAppWithPID(pid_t pid);
// Asks (SIGTERM) or forces (SIGKILL) the process the serial number names to quit, checking
// right before the signal that it is still that process (this user's, with the same pid and
// start time): false, signalling nothing, when it has gone, even when another process now has
// its pid. Callable from any thread.
bool KxQuitOtherApp(KxProcessSerialNumber psn);
bool KxForceQuitOtherApp(KxProcessSerialNumber psn);
// Force-quits (SIGKILL) one of this user's processes. Refuses pid 0 and negative pids (which
// would signal whole process groups) and other users' processes: false with a log line.
bool KxKillProcess(pid_t pid);

// The processes of all users, in pid order: dictionaries with the strings "pidString" (the
// pid in decimal), "user" (the owner's short name) and "command" (the executable's name).
platform::Array KxRunningExecutablesUsersAndPIDs();
// The first process of any user whose command equals name exactly; 0 when none.
pid_t KxPIDOfRunningExecutableNamed(const QString &name);

// The desktop's default web browser, named by its desktop entry without ".desktop"
// ("firefox-esr"); empty, with log lines, when it cannot be told.
QString KxDefaultWebBrowserBundleIdentifier();
// Opens the address in the browser with that bundle identifier (started with the address as
// its argument), or in the desktop's default browser (xdg-open) when the identifier is empty
// or unknown. Only http and https addresses are opened: any other is refused with an alert
// that shows the address exactly (false). Asynchronous otherwise; false only when nothing
// could be started. The desktop decides whether the browser comes to the front, so
// `activate` is a wish only.
bool KxOpenURLInBrowser(const QString &urlText, const QString &browserBundleIdentifier, bool activate);

// Hands an address or file to the desktop (KxAppHooks::openURL: the desktop's own services in
// the application, xdg-open without a display); false when nothing could open it.
bool KxOpenWithDesktop(const QString &address);
