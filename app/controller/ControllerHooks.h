#pragma once

// What the application controller drives but other parts of the application provide: the
// watcher control, the legacy settings upgrade, the inspector, the Find window, the
// Preferences window, the auto-fix advisory, the other-account dialog and the scripting
// operations. Each is a replaceable function; the part that provides it sets it at start-up.
// Until then the default does nothing but log that it did nothing, so the launch and the
// menus run the same road either way; the legacy settings upgrade and the watcher control are
// the controller's own, and their hooks start at the controller's operations. Main thread
// only.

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
    // Translates the quit-watcher menu item's title.
    static std::function<void()> localizeQuitVigilorMenuItem;
    // Stops a running watcher whose version differs from the one the application carries.
    static std::function<void()> quitVigilorIfOldVersionRunning;
    // Brings the watcher's login item and running state in line with the collections' watch
    // settings ("VigilorPossibleRequirementChange").
    static std::function<void(const std::optional<platform::Dict> &userInfo)> enableDisableVigilorAsNeeded;
    // Whether the watcher runs (enables the quit-watcher menu item). Default: this
    // installation's watcher is in this user's process list.
    static std::function<bool()> vigilorIsRunning;
    // Whether the watcher starts at login. Default: this installation's watcher is a login
    // item.
    static std::function<bool()> vigilorIsALoginItem;
    // The quit-watcher menu item's action.
    static std::function<void()> quitVigilor;

    // --- Legacy settings upgrade (by default the application controller's own steps)
    static std::function<void()> transcribeOldPrefsIfNeeded;
    static std::function<void()> removeLegacyCronJob;

    // --- Inspector
    // Points the inspector at the selection of the key window (the notifications of windows,
    // selections and open documents).
    static std::function<void()> updateInspectorSubject;
    static std::function<void()> updateInspectorFields;
    static std::function<void()> showInspector;
    static std::function<std::shared_ptr<BmItem>()> inspectorSubject;
    static std::function<void()> inspectorEndEditingAndClearSubject;

    // --- Find window
    static std::function<void()> showFindWindow;
    // Applies a preset of the Find window by its name ("showAutoFixedIdentifier:") with its
    // argument (a collection identifier), then shows the window.
    static std::function<void(const QString &selector, const QString &argument)> findWithPreset;
    static std::function<void(bool lockScroll)> updateSearchResultsLockScroll;

    // --- Other windows
    static std::function<void()> showPreferences;
    // Fills and shows the auto-fix advisory of a document modally.
    static std::function<void(const std::shared_ptr<BmDoc> &doc)> showAutoFixExplain;
    // The dialog that opens a collection of another user's home.
    static std::function<void()> otherMacAccount;
    // A new empty standalone document in a browser's format (the scripting operation); by
    // default the application controller's newBookmarksDocument.
    static std::function<void(const QString &browservName)> newBookmarksDocument;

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
