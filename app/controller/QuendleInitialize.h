#pragma once

// The main application's one-time start-up and its checks at quit. Main thread only.

#include <QString>

#include <sys/types.h>

namespace platform {
class SessionPresence;
}

// Sets gAppName, makes the shared generator of Firefox identifiers and gives the first-run
// notice of the earlier product's preferences. False when the generator could not be made
// (the application cannot run without it).
bool QuendleInitialize();

// First run only (gUpgradeState 5): when the earlier product Ordinex left its preferences,
// gUpgradeState becomes 4 (the settings upgrade imports them later) and a notice says
// whether they could be read.
void QuendleNoticeOrdinexPrefs();
// Where Ordinex kept its preferences: its settings domain's file.
QString QuendleOrdinexPrefsPath();

// At quit: this application must not be a login item, and only one watcher may be (any other
// watcher login item than the one of this installation is removed). Login items are matched
// by their exact executable path.
void QuendleCheckLoginItems();

// The watcher that belongs to this installation: libexec/quendle/Vigilor of the tree the
// application runs from.
QString QuendleVigilorExecutablePath();
// Tests point it elsewhere, so that a watcher of the build tree that another test runs is
// left alone; an empty path puts it back.
void QuendleSetVigilorExecutablePathForTesting(const QString &path);

// The watcher of this desktop session and these settings, followed through its presence
// (its name on the session bus): never a process found by name. Lives with the application
// object.
platform::SessionPresence &QuendleVigilorPresence();

// Stops the running watcher (the process `pid`, or, for 0, the one present in this session):
// it is asked to quit, and killed only when it is still the same process after `graceMs`
// milliseconds. Only this user's processes are signalled. Answers the process ID it stopped,
// 0 when none ran.
pid_t QuendleQuitVigilor(pid_t pid = 0, int graceMs = 2000);
