#pragma once

// KxAppController: the base of the application's delegate (the main application's and the
// watcher's). It turns a bare process into the application: delegate in place, the one undo
// manager, the framework's globals (KxAppGlobals.h), the registered default settings.
//
// A subclass is made by the executable; its constructor calls the designated initialiser
// initWithHostAppBundleIdentifier (so that the launch reaches the subclass's overrides) and
// then sets gAppName. The main application passes no host and a user interface; the watcher
// passes the main application's bundle identifier, whose settings it then reads too, and no
// user interface.
//
// Launch, in this order: delegate, gGotGUI, the settings domain of the main bundle's
// identifier, the host's settings as a suite, handleLaunchVariables with the modifier keys
// held (Command and Shift count as held when QUENDLE_VERBOSE_LOG=1), the undo manager, the
// random seed, a few lines about the system when a log file is open, KxAppInitialize (a
// critical alert and termination when it fails), then the default settings: the framework's
// "DefaultDefaults", then the application's, so that the application's value wins for a key
// in both, and any value the user set wins over both.
//
// Main thread only.

#include "framework/KxAppGlobals.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class KxAppDatabase;
class KxUndoManager;
struct sqlite3;

class KxAppController : public QObject {
public:
    explicit KxAppController(QObject *parent = nullptr);
    ~KxAppController() override;

    // The designated initialiser: runs the launch. False when the framework's start-up failed
    // (the alert was shown and the application was asked to terminate).
    bool initWithHostAppBundleIdentifier(const QString &hostAppBundleIdentifier, bool gotGUI);

    // The application's delegate: the controller whose initialiser ran last; null before.
    static KxAppController *applicationDelegate();

    // --- Hooks for the subclass ---
    // The keyboard modifier flags held at launch (KxShiftKeyMask, KxCommandKeyMask ...).
    // Empty here; the main application sets gLaunchDateTime, gLogging and gLogFileHandle.
    virtual void handleLaunchVariables(uint32_t modifierFlags);
    // Takes the scheduled job of early releases out of the user's crontab. Empty here; the
    // main application's delegate does it. Called at launch when the legacy user default
    // "keyVersionString" holds a major version above 0.
    virtual void removeLegacyCronJob();
    // Localises the main menu at the end of the launch, with a user interface only. Empty here;
    // the main application's delegate does it.
    virtual void setUpMainMenu();
    // Subclasses call these from their own handlers.
    virtual void applicationDidFinishLaunching();
    // Closes gLogFileHandle (nothing when there is none).
    virtual void applicationWillTerminate();

    // Registers the framework's and then the application's default settings.
    void registerRegistrationDomainAkaDefaultDefaults();

    // --- Actions ---
    // The help book's page "Support.html" in the desktop's browser.
    void support();
    // The forum's page (the setting "forumURL", an http or https address) in the browser;
    // nothing but a log line when the setting holds no such address.
    void forum();
    // Asks the application to terminate.
    void quit();

    // --- Accessors ---
    // Items copied and items being dragged inside the application (the item type belongs to
    // the layers above the framework). Empty when none.
    const std::vector<std::shared_ptr<void>> &intraAppCopyArray() const { return intraAppCopyArray_; }
    void setIntraAppCopyArray(std::vector<std::shared_ptr<void>> items) { intraAppCopyArray_ = std::move(items); }
    const std::vector<std::shared_ptr<void>> &intraAppDragArray() const { return intraAppDragArray_; }
    void setIntraAppDragArray(std::vector<std::shared_ptr<void>> items) { intraAppDragArray_ = std::move(items); }
    // The Preferences window controller: kept here, made by the subclass. Null until then.
    QObject *prefsWindowController() const { return prefsWindowController_.get(); }
    void setPrefsWindowController(std::shared_ptr<QObject> controller)
    {
        prefsWindowController_ = std::move(controller);
    }
    // The one undo manager of the application; every document registers with it.
    KxUndoManager *undoManager() const { return undoManager_.get(); }
    void setUndoManager(std::shared_ptr<KxUndoManager> undoManager);
    // The file-system domain of the application database's folder; 0 unless set before the
    // database is first used.
    int16_t appDatabaseDomain() const { return appDatabaseDomain_; }
    void setAppDatabaseDomain(int16_t domain) { appDatabaseDomain_ = domain; }
    // The application database (its file "Database" in the Application Support folder of
    // appDatabaseDomain), opened on first use and then kept; null when it cannot be opened
    // (tried again at the next call).
    KxAppDatabase *database();
    void setDatabase(std::unique_ptr<KxAppDatabase> database);
    // Its SQLite connection; null without a database.
    sqlite3 *db();
    // The host application whose settings were added at launch; null when none.
    QString hostAppBundleIdentifier() const { return hostAppBundleIdentifier_; }
    void setHostAppBundleIdentifier(const QString &identifier) { hostAppBundleIdentifier_ = identifier; }

private:
    std::vector<std::shared_ptr<void>> intraAppCopyArray_;
    std::vector<std::shared_ptr<void>> intraAppDragArray_;
    std::shared_ptr<KxUndoManager> undoManager_;
    std::shared_ptr<QObject> prefsWindowController_;
    std::unique_ptr<KxAppDatabase> database_;
    int16_t appDatabaseDomain_ = 0;
    QString hostAppBundleIdentifier_;
};
