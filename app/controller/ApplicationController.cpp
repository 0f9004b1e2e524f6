/*
 * Carries the application from start-up to quit and answers what open documents ask of it. init()
 * moves the old version key, builds the menu, runs the framework's start-up and installs the
 * service hooks. When it succeeds, applicationDidFinishLaunching() registers observers and opens
 * collections. Quitting runs through terminate(), which may ask about unsaved documents before it
 * calls the framework's hook. The launch and quit steps share terminateRequested_: once it is set,
 * later launch steps return early. One controller is reachable through shared(), and the
 * destructor undoes the global registrations.
 */
#include "app/controller/ApplicationController.h"
#include "app/controller/LegacyPrefsUpgrade.h"
#include "app/controller/VigilorControl.h"
#include "app/controller/VigilorSystemControl.h"
#include "app/controller/QuendleDesktopApplication.h"
#include "app/controller/QuendleScripting.h"
#include "app/windows/InspectorController.h"

#include "app/controller/ControllerWindows.h"
#include "app/windows/SearchController.h"
#include "app/windows/StartPane.h"
#include "app/controller/QuendleInitialize.h"
#include "app/document/BmActions.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/Dupes.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/UIManager.h"
#include "app/stores/CollectionServices.h"
#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxKeychain.h"
#include "framework/KxLog.h"
#include "framework/KxSound.h"
#include "framework/KxSynchronousHTTP.h"
#include "platform/NotificationCenter.h"
#include "platform/PersistentCookieJar.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>

using platform::Dict;
using platform::Value;

namespace {

// Borrowed pointer to the live controller: the constructor sets it, and the destructor clears it
// only if it still points at the object being destroyed.
ApplicationController *gShared = nullptr;

const QString kVersionStringKey = QStringLiteral("versionString");
const QString kLegacyVersionStringKey = QStringLiteral("keyVersionString");
// Holds an array of collection identifiers. Its presence changes the launch:
// openCollectionsAtLaunch() handles the listed collections in place of the ones normally opened at
// launch.
const QString kBrowfilesWithDupesKey = QStringLiteral("fromVigilor_browfilesWithDupes");
const QString kLaunchedVigilorKey = QStringLiteral("QuendleLaunchedVigilor");
const QString kVigilorWriteLogFileKey = QStringLiteral("VigilorWriteLogFile");

// The desktop log file opened by a verbose launch; gLogFileHandle points at it.
std::unique_ptr<QFile> gOwnedLogFile;

// A critical alert on the shared alert with one "ok" button.
void criticalAlert(const QString &title, const QString &message)
{
    // The alert object is shared, so its current configuration is pushed first and restored by the
    // matching pop. Leaving without popConfiguration(id) would leave this alert's texts and button
    // in place for whoever used it before.
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("ApplicationController"));
    alert.removeAllSubviews();
    alert.setIconStyle(1);
    alert.setTitleText(title);
    alert.setSmallText(message);
    alert.setFirstButtonTitle(KxLocalized("ok"));
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.popConfiguration(id);
}

// The string array under a key; nullopt when the key holds anything else.
std::optional<QStringList> stringArrayForKey(const QString &key)
{
    const Value v = platform::UserDefaults::standard().objectForKey(key);
    if (!v.isArray())
        return std::nullopt;
    // One item that is not a string rejects the whole array. An empty array is still an answer: it
    // gives an empty list, not nullopt, and callers that test only for presence treat it as
    // present.
    QStringList out;
    for (const Value &item : v.array()) {
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

bool anyWindowVisible()
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            return true;
    return false;
}

}  // namespace

// Either collaborator may be null, and then the default is used. windows_ is the last member
// declared, so the other fields are already initialised when ControllerWindows::of receives *this.
// shared() does not answer this object until the constructor body runs.
ApplicationController::ApplicationController(std::shared_ptr<VigilorControl> vigilor,
                                             std::shared_ptr<ControllerWindows> windows, QObject *parent)
    : KxAppController(parent),
      vigilor_(vigilor ? std::move(vigilor) : VigilorControl::system()),
      windows_(windows ? std::move(windows) : ControllerWindows::of(*this))
{
    gShared = this;
}

ApplicationController::~ApplicationController()
{
    // Observers were registered under this same address with callbacks that capture this, so they
    // go first; a later notification would otherwise call into a destroyed controller.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    // The services pointer is withdrawn only when it is this object, so a controller installed
    // since then stays in place.
    if (BmAppControllerServices::installed() == this)
        BmAppControllerServices::install(nullptr);
    setIntraAppCopyArray({});
    setIntraAppDragArray({});
    uninstallWindowServices();
    // menuWindow_ is a QPointer: if Qt has already destroyed the window it yields null, and
    // deleting null does nothing. mainMenu_ is a plain pointer and has no such protection, so
    // nothing else may delete it.
    delete menuWindow_.data();
    delete mainMenu_;
    if (gShared == this)
        gShared = nullptr;
}

ApplicationController *ApplicationController::shared()
{
    return gShared;
}

bool ApplicationController::init()
{
    // An early release kept the version under another key: move it, so that the framework's
    // start-up reads the version last run. With both keys present the framework cleans up.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const Value version = defaults.objectForKey(kVersionStringKey);
    const Value legacy = defaults.objectForKey(kLegacyVersionStringKey);
    // The move happens only when the current key has no string and the old one has. With "1.2"
    // under the old key alone, the old key is removed and "1.2" is stored under the current one.
    // It must precede initWithHostAppBundleIdentifier, which reads the version.
    if (!version.isString() && legacy.isString()) {
        defaults.removeObject(kLegacyVersionStringKey);
        defaults.setObject(legacy, kVersionStringKey);
        defaults.synchronize();
        KxLog(0, "Moved the legacy version %@ to %@", legacy, kVersionStringKey);
    }

    // The main menu stands before the launch, as if loaded with the main interface.
    if (!mainMenu_)
        buildMainMenu();

    // There are two separate reasons to stop here. A false result marks the launch as failed,
    // while terminateRequested_ can be set with launchFailed_ still false, as
    // handleLaunchVariables does when the user picks Quit. The caller tells them apart with
    // launchFailed().
    const bool ok = initWithHostAppBundleIdentifier(QString(), true);
    if (!ok)
        launchFailed_ = true;
    if (terminateRequested_ || !ok)
        return false;
    setCurrentlyLoggedInGoogleAccountEmail(QString());

    // The hooks below are installed only after this succeeds. On failure both flags are set, so
    // launchFailed() reports a failure rather than a user's choice, and the terminate hook is
    // called only if one is set.
    if (!QuendleInitialize()) {
        criticalAlert(KxLocalized("sorry"), KxLocalized("couldNotLaunch"));
        launchFailed_ = true;
        terminateRequested_ = true;
        if (KxAppHooks::terminateApplication)
            KxAppHooks::terminateApplication();
        return false;
    }

    // The shared cookie store, kept between runs, for the web services' exchanges.
    KxSynchronousHTTP::setSharedCookieJar(platform::PersistentCookieJar::sharedCookieJar(gAppName));

    BmAppControllerServices::install(this);
    QuendleDocumentController::installForCollectionRecords();
    CollectionServices::applicationName = [] { return gAppName; };
    // The web services' accounts the user saved passwords for are offered in the File menu.
    CollectionServices::keychainAccountsForHost = KxKeychain::internetAccountsForHost;
    CollectionServices::runAlert = [](const QString &title, const QString &message, const QStringList &buttons) {
        // Buttons answer 1, 0, -1 in their order; the caller counts 0, 1, 2.
        const int tag = KxAlert::runModalDialogTitle(title, message, buttons);
        // For example, the second of three buttons answers 0 and is handed on as 1; the third
        // answers -1 and becomes 2.
        return tag == 1 ? 0 : tag == 0 ? 1 : 2;
    };
    CollectionServices::openURL = [](const QUrl &url) {
        // Goes through the replaceable openURLInBrowser() function, looked up at each call, so a
        // replacement set later takes effect here too. The empty string selects the default
        // browser.
        openURLInBrowser()(url.toString(QUrl::FullyEncoded), QString(), true);
    };
    installWindowServices();
    return true;
}

void ApplicationController::handleLaunchVariables(uint32_t modifierFlags)
{
    gLaunchDateTime = platform::Date::now();
    const QString processName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const uint32_t verbose = KxCommandKeyMask | KxShiftKeyMask;
    // Both keys must be down: comparing with the whole mask rejects Ctrl alone or Shift alone,
    // where a plain non-zero test would accept either.
    if ((modifierFlags & verbose) == verbose) {
        gLogging = 5;
        // The log holds bookmarks' names and addresses: it goes to the user's own state
        // folder, readable by the user alone, never to the desktop.
        QString logPath;
        // The file is opened before the question so that the alert can show its path. Until it is
        // moved into gOwnedLogFile this local owns it, so choosing Quit closes it on return.
        std::unique_ptr<QFile> file = KxOpenPrivateLogFile(processName + QStringLiteral(".log"), &logPath);
        const QString title = QStringLiteral("Ctrl and Shift held while launching Quendle");
        const QString message = QStringLiteral("logging level = %1\nLogging to file %2").arg(5).arg(logPath);
        const int answer = KxAlert::runModalDialogTitle(title, message, {KxLocalized("ok"), KxLocalized("quit")});
        // The second button, Quit, answers 0. Setting terminateRequested_ makes init() return
        // false even if the framework's start-up reports success.
        if (answer == 0) {
            terminateRequested_ = true;
            if (KxAppHooks::terminateApplication)
                KxAppHooks::terminateApplication();
            return;
        }
        if (file) {
            // Ownership moves to the file-level pointer and gLogFileHandle merely borrows it. The
            // two must be released together, as applicationWillTerminate() does.
            gOwnedLogFile = std::move(file);
            gLogFileHandle = gOwnedLogFile.get();
        } else {
            KxLog(0, "Could not open the log file %@", logPath);
        }
    }
    KxLog(5, "***** Launching %@ at %@ *****", processName, gLaunchDateTime ? Value(*gLaunchDateTime) : Value());
}

void ApplicationController::removeLegacyCronJob()
{
    vigilor_->removeLegacyCronJob();
}

void ApplicationController::registerObservers()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // One callback serves four notifications, each of which can change what the inspector should
    // show: the open documents, the window order, the selection and the application becoming
    // active.
    const auto inspector = [this](const platform::Notification &) { updateInspectorSubject(); };
    for (const char *name : {QuendleDocumentController::kArrayOfOpenBmDocsDidChange, "KxAppWindowsDidRearrange",
                             "KxAppSelectionDidChange", "NSApplicationDidBecomeActiveNotification"})
        center.addObserver(this, inspector, QString::fromLatin1(name));
    // Any change of the shared cookies forgets the Google account (GoogleTalker listens).
    center.addObserver(
        this,
        [this](const platform::Notification &note) {
            // Items copied or dragged may belong to the closing document: let them go.
            if (!intraAppCopyArray().empty() || !intraAppDragArray().empty()) {
                // Both lists are emptied whichever document is closing; there is no check of which
                // items belong to it.
                KxLog(5, "Clearing the copied and dragged items for a closing document %p", note.object);
                setIntraAppCopyArray({});
                setIntraAppDragArray({});
            }
        },
        QString::fromLatin1(BmDoc::kDocumentWillClose));
    // The notification's userInfo is passed on unchanged. The launch posts this same notification
    // with an empty dictionary, so the watcher's code has to accept one.
    center.addObserver(
        this,
        [this](const platform::Notification &note) { vigilor_->enableDisableAsNeeded(note.userInfo); },
        QString::fromLatin1(Browfile::kVigilorPossibleRequirementChange));
    center.addObserver(
        this, [this](const platform::Notification &) { changedBuiltInBrowfilesNotification(); },
        QString::fromLatin1(kBuiltInBrowfilesChanged));
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Translates Qt's activation signal into the named notification that the inspector
        // callback above listens for. Passing this as the context object makes Qt drop the
        // connection when the controller is destroyed.
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                platform::NotificationCenter::defaultCenter().postNotificationName(
                    QStringLiteral("NSApplicationDidBecomeActiveNotification"), nullptr);
        });
    }
}

void ApplicationController::applicationDidFinishLaunching()
{
    KxLog(5, "Prolog ApplicationController applicationDidFinishLaunching");
    // Observers come before the rest of the launch because a later step posts
    // kVigilorPossibleRequirementChange, which would reach nobody if they were not yet registered.
    registerObservers();
    LegacyPrefsUpgrade::transcribeOldPrefsIfNeeded();
    if (terminateRequested_)
        return;  // the user chose to quit and upgrade later
    localizeQuitVigilorMenuItem();
    VigilorSystemControl::quitIfOldVersionRunning();

    // Any non-zero state stops the watcher, but the thank-you alert appears for 1 to 3 only. State
    // 4, for instance, quits the watcher silently and also skips openCollectionsAtLaunch() below.
    if (gUpgradeState != 0) {
        if (gUpgradeState >= 1 && gUpgradeState <= 3)
            KxAlert::runModalDialogTitle(KxLocalized("thankUpgrade"), KxLocalized("prefsWillBeUpdated"),
                                         {KxLocalized("ok")});
        KxLog(0, "Quitting Vigilor, if running, due to upgrade");
        QuendleQuitVigilor();
    }

    // Skipped when the watcher has left a list of collections with duplicates, since that launch
    // is there to deal with the list.
    if (gPreviousVersion.major > 2 && !stringArrayForKey(kBrowfilesWithDupesKey)) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(Browfile::kVigilorPossibleRequirementChange), this, Dict{});
    }

    changedBuiltInBrowfilesNotification();
    tweakMainMenu();
    KxAppController::applicationDidFinishLaunching();
    launched_ = true;
    KxLog(5, "upgradeState = %i", gUpgradeState);

    if (gUpgradeState <= 3)
        openCollectionsAtLaunch();
    // openCollectionsAtLaunch() may have asked to quit; without this return the menu window would
    // appear in an application that is ending.
    if (terminateRequested_)
        return;

    showMenuWindowIfNoWindow();
    Browfile::removeUnsavedBrowfilesFromUserDefaults();
    KxLog(5, "Epilog ApplicationController applicationDidFinishLaunching");
}

bool ApplicationController::publishScriptingInterface()
{
    // The scripting object and the desktop handler are made once. A second call only tries the bus
    // registration again, so a failed attempt can be repeated.
    if (!scripting_) {
        scripting_ = std::make_unique<QuendleScripting>(this);
        // Files a second Quendle hands over open here as files named on the command line.
        new QuendleDesktopApplication(scripting_.get(), [this](const QStringList &paths) { openFiles(paths); });
    }
    return scripting_->registerOnSessionBus();
}

void ApplicationController::openCollectionsAtLaunch()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (const std::optional<QStringList> withDupes = stringArrayForKey(kBrowfilesWithDupesKey)) {
        // The list is removed and written out before it is worked through, so it is used for one
        // launch only, even if handling a collection fails part-way.
        defaults.removeObject(kBrowfilesWithDupesKey);
        defaults.synchronize();
        for (const QString &identifier : *withDupes) {
            const BrowfilePtr browfile = Browfile::browfileWithIdentifier(identifier, false);
            // Opened with neither window nor alert: the window is shown further down, and only if
            // duplicates turn up.
            const std::shared_ptr<BmDoc> doc = openBmDocForBrowfile(browfile, false, false);
            if (!doc) {
                KxLog(0, "Vigilor said %@ had dupes, but no document opened for it", identifier);
                continue;
            }
            // The callback holds a weak reference, so it does not keep the document alive; if the
            // document is gone by the time the analysis ends, the callback does nothing.
            const std::weak_ptr<BmDoc> weak = doc;
            doc->analyzeQueued(false, false, true, [weak] {
                if (const auto d = weak.lock())
                    d->analyzeDoneShowUser();
            });
            const int pairs = doc->dupes()->nDupedBookmarkPairs();
            if (pairs > 0) {
                doc->showWindow();
                // One pair uses the singular text as it stands; with 4 pairs the plural text is
                // filled in with 4.
                const QString message =
                    pairs == 1 ? KxLocalized("foundDupeTodaySingular")
                               : kxlog::format(KxLocalized("foundDupesTodayPlural").toUtf8().constData(), {pairs});
                KxAlert::runModalDialogTitle(doc->displayName(), message);
                doc->fixDupes();
            } else {
                KxLog(0, "Vigilor said %@ had dupes, but none were found", identifier);
            }
        }
        // If no listed collection produced a window and none is showing otherwise, the launch has
        // nothing to show and the application ends. An empty list takes this path too. The return
        // below keeps the normal launch collections from opening in either case.
        if (!anyWindowVisible()) {
            KxLog(5, "No window opened for Vigilor's list; terminating");
            terminateRequested_ = true;
            if (KxAppHooks::terminateApplication)
                KxAppHooks::terminateApplication();
        }
        return;
    }

    for (const BrowfilePtr &browfile : Browfile::allBrowfilesToOpenOnLaunch()) {
        const std::shared_ptr<BmDoc> doc = openBmDocForBrowfile(browfile, true, true);
        if (!doc)
            continue;
        // Sorting comes before the analysis is queued, and is skipped when there is no UI manager
        // or the sorting is not stale.
        if (browfile->prefBoolForKey(QStringLiteral("sortOnLaunch")) && doc->uiManager()
            && doc->uiManager()->sortingIsStale())
            doc->sort();
        if (browfile->prefBoolForKey(QStringLiteral("analyzeOnLaunch"))) {
            const std::weak_ptr<BmDoc> weak = doc;
            doc->analyzeQueued(true, true, true, [weak] {
                if (const auto d = weak.lock())
                    d->analyzeDoneShowUser();
            });
        }
    }
}

void ApplicationController::showMenuWindowIfNoWindow()
{
    // Here the menus live in windows: with no document window the menu window holds them, and
    // lists what there is to open.
    if (!anyWindowVisible() && menuWindow_) {
        if (startPane_)
            startPane_->setCollections(Browfile::allBrowfilesThisHomeLogTo(nullptr));
        menuWindow_->show();
    }
    // Activates the first visible window in Qt's list and stops there, so that just one window
    // asks for the focus.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible()) {
            w->requestActivate();
            break;
        }
    }
}

bool ApplicationController::applicationShouldTerminate()
{
    // (Responses are not cached across requests here, so there is no shared cache to empty.)
    // Every document with unsaved changes is asked about, in the order they opened.
    const auto docs = QuendleDocumentController::sharedDocumentController().bookmarksDocuments();
    for (const std::shared_ptr<BmDoc> &doc : docs) {
        if (doc->isDocumentEdited() && !closeBmDoc(doc))
            return false;
    }
    return true;
}

void ApplicationController::applicationWillTerminate()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // These two keys describe the current run only, so they are removed and written out before the
    // process ends.
    defaults.removeObject(kLaunchedVigilorKey);
    defaults.removeObject(kVigilorWriteLogFileKey);
    defaults.synchronize();
    QuendleCheckLoginItems();
    KxAppController::applicationWillTerminate();
    // Done last, after the framework's own shutdown, so that its log lines can still reach the
    // file. The comparison leaves a handle set by someone else alone; the borrowed pointer is
    // cleared before the file is destroyed.
    if (gLogFileHandle == gOwnedLogFile.get()) {
        gLogFileHandle = nullptr;
        gOwnedLogFile.reset();
    }
}

void ApplicationController::terminate()
{
    if (!applicationShouldTerminate())
        return;
    terminateRequested_ = true;
    if (KxAppHooks::terminateApplication)
        KxAppHooks::terminateApplication();
}

bool ApplicationController::askToSaveBeforeClosing(BmDoc &doc)
{
    // Editing ends before the edited state is read, so that text still being typed can count as a
    // change.
    doc.endEditing();
    if (!doc.isDocumentEdited())
        return true;
    const int answer = KxAlert::askToSaveChangesOfDocument(doc.displayName());
    if (answer == 0)
        return false;
    // Saving lets the document close only when the save went through.
    return answer != 1 || doc.saveClose(false) == 0;
}

bool ApplicationController::closeBmDoc(const std::shared_ptr<BmDoc> &doc)
{
    if (!doc || !askToSaveBeforeClosing(*doc))
        return false;
    // Its main window's close closes the document (asked already).
    closingAsked_ = true;
    const bool closedWindow = closeMainWindowOf(*doc);
    closingAsked_ = false;
    // A document with no main window on screen has nothing to close it indirectly, so it is closed
    // here.
    if (!closedWindow)
        doc->close();
    return true;
}

// ---- What the documents ask ------------------------------------------------------------------------

std::shared_ptr<BmItem> ApplicationController::inspectorSubject() const
{
    return inspectorController_ ? inspectorController_->subject() : BmItemPtr();
}

void ApplicationController::inspectorEndEditingAndClearSubject()
{
    if (inspectorController_)
        inspectorController_->endEditingAndClearSubject();
}

void ApplicationController::updateInspectorFields()
{
    if (inspectorController_)
        inspectorController_->updateFields();
}

void ApplicationController::updateSearchResultsLockScroll(bool lockScroll)
{
    // A refresh does not create the Find window: it does nothing until the controller exists and
    // its window is loaded.
    if (searchController_ && searchController_->isWindowLoaded())
        searchController_->searchAndUpdateResultsLockScroll(lockScroll);
}

void ApplicationController::findFalseAlarmsOfIdentifier(const QString &identifier)
{
    findWithSelector(QStringLiteral("showFalseAlarmsIdentifier:"), identifier);
}

unsigned ApplicationController::currentModifierFlags() const
{
    // Asks the keyboard for its state now, not as of the last event Qt handled. Alt maps to the
    // option flag and Ctrl to the command flag; holding both gives the two flags combined.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    unsigned flags = 0;
    if (mods & Qt::AltModifier)
        flags |= kOptionKey;
    if (mods & Qt::ControlModifier)
        flags |= kCommandKey;
    return flags;
}

void ApplicationController::openURL(const QString &address)
{
    openURLInBrowser()(address, QString(), true);
}

void ApplicationController::playSound(const QString &name)
{
    if (name.isEmpty())
        QApplication::beep();
    else
        KxSound::play(name);
}
