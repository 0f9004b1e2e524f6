#pragma once

// The places where a test of the application controller puts its own answer in place of a
// window or of the system: the watcher's state and control, the legacy cron job's removal,
// the inspector, Find, Preferences, the auto-fix advisory, the other-account dialog and the
// problem report's contact review. The controller sets the window hooks while it runs with
// windows; until then each default does nothing but log that it did nothing, so the launch
// and the menus run the same road either way. Main thread only.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BmDoc;
class BmItem;

class ControllerHooks {
public:
    // --- Watcher control
    // Brings the watcher's login item and running state in line with the collections' watch
    // settings ("VigilorPossibleRequirementChange").
    static std::function<void(const std::optional<platform::Dict> &userInfo)> enableDisableVigilorAsNeeded;
    // Whether the watcher runs (enables the quit-watcher menu item). Default: this
    // installation's watcher is in this user's process list.
    static std::function<bool()> vigilorIsRunning;
    // Whether the watcher starts at login. Default: this installation's watcher is a login
    // item.
    static std::function<bool()> vigilorIsALoginItem;

    // --- Legacy settings upgrade (by default the application controller's own steps)
    static std::function<void()> removeLegacyCronJob;

    // --- Inspector
    static std::function<void()> showInspector;

    // --- Find window
    static std::function<void()> showFindWindow;
    // Applies a preset of the Find window by its name ("showAutoFixedIdentifier:") with its
    // argument (a collection identifier), then shows the window.
    static std::function<void(const QString &selector, const QString &argument)> findWithPreset;

    // --- Other windows
    static std::function<void()> showPreferences;
    // Fills and shows the auto-fix advisory of a document modally.
    static std::function<void(const std::shared_ptr<BmDoc> &doc)> showAutoFixExplain;
    // The dialog that opens a collection of another user's home.
    static std::function<void()> otherMacAccount;

    // --- Problem reports
    // Lets the user review the contact details for a problem report: (display text, names of
    // the applications whose versions are reported, further information, what goes with the
    // report) -> the reviewed record, nil when declined. Default: the framework's reviewer.
    static std::function<platform::Value(const QString &displayText, const QStringList &apps,
                                         const platform::Dict &misc, const QStringList &attachments)>
        reviewContactInfo;

    // Puts every hook back to its default.
    static void resetToDefaults();
};
