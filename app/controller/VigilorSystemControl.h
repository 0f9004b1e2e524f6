#pragma once

// VigilorSystemControl: the system's control of the background watcher, Vigilor (what
// VigilorControl::system() answers with): whether the collections' watch settings need it, its
// login item, starting and stopping it, and a watcher of another version than this
// installation's.
//
// Main thread only.

#include "platform/Value.h"

#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class VigilorSystemControl {
public:
    // Levels of need: 2 some collection is sorted on a file change or a browser quit (login
    // item, watcher running), 1 only at login (login item, no watcher running), 0 none.
    static int requirement();
    static bool isALoginItem();
    // The watcher of this session and these settings, known by its presence on the session
    // bus (as last told: cheap enough for any menu), and its process ID (asked of the bus).
    static bool isRunning();
    static pid_t pid();
    // What the watcher control reaches outside, replaceable by tests: starting the watcher
    // (its executable, no shell; false when it could not be started), the pause between two
    // looks for it (on the main thread), and stopping it (SIGTERM, then SIGKILL).
    struct Services {
        std::function<bool(const QString &path)> launch;
        std::function<void(int ms)> sleep;
        std::function<void(pid_t pid)> quit;
    };
    static Services &services();
    // The outcome of one decision: the login item's (0 nothing, 1 failed, 2 added, 3 removed)
    // and the watcher's (0 nothing, 1 failed to launch, 4 launched, 5 quit).
    struct Decision {
        int loginItem = 0;
        int launch = 0;
    };
    // Brings the login item and the running watcher in line with the requirement. The status
    // alert shows only when something changed and the notification carried user information
    // (the launch's check does; a setting's change does not). Posts
    // "VigilorStatusMayHaveChanged" always.
    static Decision enableDisableAsNeeded(const std::optional<platform::Dict> &userInfo);
    // A running watcher of another version than the one this installation carries is stopped.
    static void quitIfOldVersionRunning();
    // The menu action: stops the watcher and says so.
    static void quit();
    static constexpr const char *kVigilorStatusMayHaveChanged = "VigilorStatusMayHaveChanged";
};
