#pragma once

// ApplicationController: the main application's delegate. One instance lives for the whole
// process; main() makes it, runs init() and then the launch (applicationDidFinishLaunching).
//
// It carries the launch and the quit, the one road to a collection's document
// (openBmDocForBrowfile), the lookups of known collections, the main menu (built here in
// code: a menu bar whose items carry the tags the rest of the application looks for) with its
// validation and its application-wide actions. It is also what the documents reach through
// BmAppControllerServices. The watcher (VigilorControl) and the windows it opens of its own
// accord (ControllerWindows) are handed in at construction, the system's and its own unless
// a test hands in others.
//
// ApplicationController.cpp: life (init, launch, quit). ApplicationControllerOpening.cpp:
// opening collections, the File menu's New-document group, files from the command line.
// ApplicationControllerMenus.cpp: the main menu and the application's actions.
//
// Main thread only.

#include "app/document/BmAppControllerServices.h"
#include "app/stores/Browfile.h"
#include "app/stores/GoogleTalker.h"
#include "app/windows/WindowPanels.h"
#include "framework/KxAppController.h"
#include "framework/KxError.h"
#include "itemcore/BmItem.h"

#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class StartPane;
class BmActions;
class ControllerWindows;
class VigilorControl;
class InspectorController;
class PrefsWindowController;
class BmItemDocChildWindowController;
class BmDoc;
class BmClipboard;
class BmTreeEditor;
class Migration;
class QuendleScripting;
class QAction;
class QEvent;
#include <QMainWindow>
class QMenu;
class QMenuBar;
class SearchController;

class ApplicationController : public KxAppController, public BmAppControllerServices, public WindowPanels {
public:
    // Main-menu and File-menu tags.
    enum : int {
        kTagFileMenu = 500,
        kTagAccountMacMy = 506,
        kTagAccountWebService = 507,
        kTagFileHeading = 48001,
        kTagSelectionMenu = 3000,
        kTagVisit = 3200,
        kTagSorted = 3500,
        kTagHierarchyMenu = 4000,
        kTagShowHierarchy = 4100,
        kTagOpenRecent = 510,
    };
    // The settings key of the recent documents (paths, the latest first), and how many it keeps.
    static constexpr const char *kRecentDocumentsKey = "recentDocuments";
    static constexpr int kMaxRecentDocuments = 10;
    // Error domains and codes of opening a collection.
    static constexpr const char *kOpenErrorDomain = "QuendleOpenBmDocForBrowfile:::";
    static constexpr const char *kLoadingErrorDomain = "QuendleLoadingBookmarks";
    enum : int { kErrorSecondDeliciousAccount = 250, kErrorFileNotFound = 450 };
    static constexpr const char *kBuiltInBrowfilesChanged = "Built-in browfiles changed";

    explicit ApplicationController(std::shared_ptr<VigilorControl> vigilor = {},
                                   std::shared_ptr<ControllerWindows> windows = {}, QObject *parent = nullptr);
    ~ApplicationController() override;

    // The one instance; null before it is made and after it is gone.
    static ApplicationController *shared();

    // --- Life
    // The initialiser: the legacy version key moved, the framework's launch, QuendleInitialize.
    // False when the application is to end (the user chose to quit, or start-up failed: the
    // alert was shown).
    bool init();
    // After a false init: whether start-up failed, rather than the user choosing to quit.
    bool launchFailed() const { return launchFailed_; }
    void handleLaunchVariables(uint32_t modifierFlags) override;
    void removeLegacyCronJob() override;
    // The main menu's titles, localised at the end of the launch.
    void setUpMainMenu() override;
    // The launch sequence, once the event loop is about to run.
    void applicationDidFinishLaunching() override;
    bool applicationShouldOpenUntitledFile() const { return false; }
    // Asks about every document with unsaved changes (the shared alert); false when the user
    // cancelled, and then nothing quits.
    bool applicationShouldTerminate();
    void applicationWillTerminate() override;
    // The Quit command: asks applicationShouldTerminate, then ends the application.
    void terminate();
    // Offers the scripting interface on the session bus (QuendleScripting); false when the
    // bus or its name is not to be had.
    bool publishScriptingInterface();

    // --- The watcher (VigilorControl; the system's: VigilorSystemControl)
    // Names the menu item that stops the watcher.
    void localizeQuitVigilorMenuItem();

    // --- Opening collections
    std::shared_ptr<BmDoc> openBmDocForBrowfile(const BrowfilePtr &browfile, bool showWindow,
                                                bool alertIfFail) override;
    std::shared_ptr<BmDoc> activateBmDocForBrowfile(const BrowfilePtr &browfile);
    BrowfilePtr knownBrowfileWithIdentifier(const QString &identifier) const;
    // The built-in collections, then those of open documents that are not of this home.
    static BrowfileList allBrowfilesKnown();
    void logLongDescriptionsOfAllBrowfilesKnown() const;
    // The error of the last openBmDocForBrowfile (null when there was none).
    const KxError &lastOpenError() const { return lastOpenError_; }
    QString openedDeliciousProfile() const { return openedDeliciousProfile_; }
    // Opens each file as a standalone collection (files given on the command line or by the
    // desktop), with a window and alerts; answers the documents that opened.
    std::vector<std::shared_ptr<BmDoc>> openFiles(const QStringList &paths);

    // --- The main menu
    QMenuBar *mainMenu() const { return mainMenu_; }
    // The File menu (the submenu of the main-menu item tagged 500).
    QMenu *fileMenu() const;
    // Builds the File menu's New-document group (again, in place of the earlier one).
    void changedBuiltInBrowfilesNotification();
    void tweakMainMenu();
    // Refreshes a menu that is about to open (the New-document submenus, the selection and
    // hierarchy menus) and enables its items (validateMenuItem).
    void menuNeedsUpdate(QMenu *menu);
    bool validateMenuItem(const QAction *item) const;
    // Enables every item of the main menu by validateMenuItem (before a shortcut acts, and as
    // a menu opens).
    void validateAllMenuItems();
    // Only the items whose shortcut that is (a key press asks no more).
    void validateMenuItemsWithShortcut(const QKeySequence &shortcut);
    // Puts the main menu's menus into a window's menu bar (every window shows the same menus).
    void addMainMenuTo(QMenuBar *bar) const;
    // The window that shows the main menu while no document window does.
    QMainWindow *menuWindow() const { return menuWindow_; }

    // --- Actions
    // The About panel (ApplicationControllerPanels.cpp, with the inspector, the Preferences
    // window and the other-account dialog).
    void orderFrontCustomAboutPanel();
    // The inspector: made on first use, pointed at the selection of the front window, shown.
    void inspector();
    void showInspector() override { inspector(); }
    bool inspectorShowing() const;
    InspectorController *inspectorController() const { return inspectorController_.get(); }
    // Points the inspector at the selected item of the key window's controller (of the
    // frontmost document window when the key window has no selection); nothing without an
    // inspector. Answers the subject.
    BmItemPtr updateInspectorSubject();
    // The Preferences window's controller, made on first use.
    PrefsWindowController *prefsController();
    // The dialog that opens a browser's collection of another home.
    void otherMacAccount();
    void open(const QAction *sender);
    // Open...: the open panel (files of the formats a standalone collection can be read from,
    // and folders), then each chosen file opens as a standalone collection.
    void openDocument();
    // The open panel: (the allowed file-name extensions) -> the chosen paths, none when
    // cancelled. Default: a file dialog that shows folders and the files the document
    // controller lets through. Tests answer it.
    static std::function<QStringList(const QStringList &extensions)> &openPanel();
    // The recent documents (paths, the latest first), and the Open Recent menu made of them.
    QStringList recentDocumentPaths() const;
    void noteRecentDocumentPath(const QString &path);
    void clearRecentDocuments();
    void fillRecentDocumentsSubmenu(QMenu *menu);
    // Whether this build can open a web service's accounts (its store is built in, or the
    // plug-in that holds it is loaded).
    static bool serviceIsAvailable(const QString &service);
    // A new, empty standalone collection in a browser's format, with its window; saved with
    // Save As.
    std::shared_ptr<BmDoc> newBookmarksDocument(const QString &browservName);
    // File > New Migration: a new migration document with its window; null (after the alert)
    // when fewer than two collections are known.
    std::shared_ptr<Migration> newMigrationDocument();
    // Adds a migration document to the document controller and shows its window.
    void insertInOrderedMigrationDocuments(const std::shared_ptr<Migration> &migration);
    // The migration document of the active window; null when that is no migration window.
    static std::shared_ptr<Migration> currentMigration();
    // The window in front when Close is its own to act on: a panel or a window of its own
    // (Find, Preferences, the inspector, a report, the duplicates), not a collection's or a
    // migration's window, which close their documents; null otherwise.
    QWidget *frontWindowThatClosesItself() const;
    void preferences();
    void find();
    // The one Find window, made on first use and kept until the application quits.
    SearchController &searchController();
    // The Edit menu's Cut and Copy: a text field being edited cuts or copies its text;
    // otherwise the active window's selected items are cut or copied.
    void copyOrCutFromEditMenu(bool cut);
    // Edit > Paste: into a text field that has the focus, else into the collection window in
    // front (after its selection), as an undoable edit.
    void pasteFromEditMenu();
    bool canPasteFromEditMenu() const;
    // Edit > Delete and Select All: the text field with the focus, else the front window's items.
    void deleteFromEditMenu();
    void selectAllFromEditMenu();
    // Gives each item of a menu (and of its submenus) an Alt mnemonic of its own.
    static void assignMnemonics(QWidget *menu);
    void findWithSelector(const QString &selector, const QString &object) override;
    void fixAuto(const std::shared_ptr<BmDoc> &doc) override;
    void findBrowsersInGreatDetail();
    void visitItems(const BmItemList &items, bool useProposedURL);
    // Closes a document, asking first (shared alert) when it has unsaved changes: save, do
    // not save, or cancel. False when it stays open.
    bool closeBmDoc(const std::shared_ptr<BmDoc> &doc);
    // The bookmarks document the document commands act on: the current one of the windows,
    // else the one that opened last.
    std::shared_ptr<BmDoc> currentBmDoc() const;

    static int countOfBookmarksInItems(const BmItemList &items);
    static QString visitMenuItemTitleItems(const BmItemList &items);
    static int areSortedItems(const BmItemList &items);

    // The selection of the main window's controller (its selectedObjects, or its one
    // selectedObject); nullopt when it answers neither. Set by the window layer.
    static std::function<std::optional<BmItemList>()> &mainWindowSelection();
    // Opens an address in a browser: (address, browser bundle identifier or empty for the
    // default browser, bring it to the front). Default: the framework's KxOpenURLInBrowser.
    static std::function<void(const QString &url, const QString &browser, bool activate)> &openURLInBrowser();

    // --- What the documents ask (BmAppControllerServices)
    platform::Value userInfoWithProblem(const QString &problem, const QStringList &attachments = {}) override;
    // Help > Report a Problem: sends the front collection's bookmarks file to the support
    // service with the reviewed contact details.
    void send();
    std::shared_ptr<BmItem> inspectorSubject() const override;
    void inspectorEndEditingAndClearSubject() override;
    void updateInspectorFields() override;
    void updateSearchResultsLockScroll(bool lockScroll) override;
    void findFalseAlarmsOfIdentifier(const QString &identifier) override;
    KxUndoManager *undoManager() const override { return KxAppController::undoManager(); }
    unsigned currentModifierFlags() const override;
    void openURL(const QString &address) override;
    void noteRecentDocument(const BmDoc &doc) override;
    // A named sound of the application (KxSound); the desktop's beep for an empty name.
    void playSound(const QString &name) override;

    // Item edits of the windows and the inspector, through the application's tree editor.
    BmActions *bmActions() override;
    void showItems(const Items &items, bool select, bool extendSelection, bool expand, bool bringToFront) override;
    bool copyCut(bool cut, const Items &items) override;
    void swapPriorAndCurrentURLsOfItems(const Items &items) override;
    void clearFalseAlarmsOfItems(const Items &items) override;
    void prefixNameToSortAtTopItems(const Items &items) override;
    void prefixNameToSortAtBottomItems(const Items &items) override;
    void prefixNameToSortNormallyItems(const Items &items) override;
    void assignNewPersistentIdentifiersTo(const Items &items) override;
    QObject *keyWindow() const override;
    void makeKeyWindow(QObject *window) override;
    BmTreeEditor *treeEditor() const override { return treeEditor_.get(); }

    // The account of the Google service the application believes is logged in.
    QString currentlyLoggedInGoogleAccountEmail() const { return GoogleTalker::currentlyLoggedInGoogleAccountEmail(); }
    void setCurrentlyLoggedInGoogleAccountEmail(const QString &email)
    {
        GoogleTalker::setCurrentlyLoggedInGoogleAccountEmail(email);
    }

protected:
    // Every window that shows gets the main menu; closing the menu window quits.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Connects the windows: the main-window maker, the document and selection of the front
    // document window, the windows' visit action, the tree editor.
    void installWindowServices();
    // Asks about unsaved changes (save, don't save, cancel) and saves when asked to; false
    // when the document is to stay open.
    bool askToSaveBeforeClosing(BmDoc &doc);
    // A document's main window closes its document: unsaved changes are asked about first,
    // unless the Close command has asked already.
    bool shouldCloseDocument(BmDoc &doc) override { return closingAsked_ || askToSaveBeforeClosing(doc); }
    // The controller of the front window of items (the active one, else the first shown; with
    // ofADocument, only windows of a document: not the Find window); null when none shows.
    static BmItemDocChildWindowController *frontItemWindowController(bool ofADocument = false);
    // Closes the document's main window when it is on screen; false when there is none.
    static bool closeMainWindowOf(BmDoc &doc);
    void uninstallWindowServices();
    // The web services' account dialogs, and the panels of the document windows.
    void installPanelHooks();
    void uninstallPanelHooks();
    void buildMainMenu();
    void addDocumentAction(QMenu *menu, const QString &title, const char *actionName, std::function<void(BmDoc &)> run,
                           const QKeySequence &shortcut = {});
    QAction *addAction(QMenu *menu, const QString &title, const char *actionName, std::function<void()> run,
                       const QKeySequence &shortcut = {});
    void fillBrowsersSubmenu(QMenu *menu);
    void fillServicesSubmenu(QMenu *menu);
    void updateSelectionMenu(QMenu *menu);
    void registerObservers();
    void openCollectionsAtLaunch();
    void alertCouldNotRead(const Browfile &browfile, const KxError &error);
    void showMenuWindowIfNoWindow();
    // A title "key|part" becomes KxLocalizedString(key) filled with the localised part.
    static void localizeTwoPartTitle(QAction *item);

    QString openedDeliciousProfile_;
    bool deliciousProfileRecorded_ = false;
    bool terminateRequested_ = false;
    bool launchFailed_ = false;
    bool launched_ = false;
    bool closingAsked_ = false;  // a main window closes after the question was asked
    KxError lastOpenError_;
    QMenuBar *mainMenu_ = nullptr;                // owned
    QPointer<QMainWindow> menuWindow_;            // owned
    QPointer<StartPane> startPane_;               // the menu window's content
    QList<QAction *> newDocumentGroup_;           // the File menu's group, for rebuilding
    std::unique_ptr<BmTreeEditor> treeEditor_;
    std::unique_ptr<BmClipboard> systemClipboard_;  // the desktop's, for the tree edits
    bool clipboardHasData_ = false;                 // the desktop's clipboard holds something
    std::unique_ptr<QuendleScripting> scripting_;
    std::unique_ptr<BmActions> bmActions_;
    std::unique_ptr<SearchController> searchController_;
    std::unique_ptr<InspectorController> inspectorController_;
    std::shared_ptr<VigilorControl> vigilor_;
    std::shared_ptr<ControllerWindows> windows_;
};
