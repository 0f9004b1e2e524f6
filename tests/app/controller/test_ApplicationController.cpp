// The application controller: launch, the File menu's collections, the document commands of
// the menus, closing with unsaved changes, the failure alert of an unreadable collection.
#include "AppControllerTestEnv.h"
#include "support/HookGuard.h"

#include "app/document/BmPlugInServices.h"
#include "app/document/UIManager.h"
#include "app/windows/MainWindowController.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxUndoManager.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

using platform::Dict;
using platform::Value;

namespace {

// Adds nothing to the environment and gives the tests below their suite name. GoogleTest builds a
// new object for each test, so the controller, the termination count and the watcher's hooks start
// afresh. Inside a test that launches more than once they carry over and have to be reset by hand.
class ApplicationControllerTest : public AppControllerTestEnv {};

}  // namespace

// Follows a collection from the File menu to an open document: first the fixed group of items,
// then the submenu of this home's browsers, then opening two of them and asking for one of them a
// second time.
TEST_F(ApplicationControllerTest, FileMenuListsThisHomesBrowsersAndOpensEachOnce)
{
    launch();
    QMenu *file = controller->fileMenu();
    ASSERT_TRUE(file);
    // The New-document group sits at indexes 1 to 4, once, also after it is rebuilt.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(ApplicationController::kBuiltInBrowfilesChanged), controller.get(), Dict{});
    const QList<QAction *> items = file->actions();
    // Stops the test before the fixed indexes 0 to 4 below could run past the end of the list.
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(menuItemTag(items.at(0)), int(ApplicationController::kTagFileHeading));
    EXPECT_EQ(menuItemTag(items.at(1)), int(ApplicationController::kTagAccountMacMy));
    EXPECT_EQ(menuItemActionName(items.at(2)), QStringLiteral("otherMacAccount:"));
    EXPECT_EQ(items.at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    EXPECT_EQ(menuItemTag(items.at(3)), int(ApplicationController::kTagAccountWebService));
    // Counts the items with the tag of the group's first entry. A rebuild that added a group
    // without removing the old one would give 2.
    int groups = 0;
    for (QAction *a : items)
        groups += menuItemTag(a) == ApplicationController::kTagAccountMacMy;
    EXPECT_EQ(groups, 1);
    // The two-part title became text.
    EXPECT_FALSE(items.at(4)->text().contains(QLatin1Char('|'))) << items.at(4)->text().toStdString();

    // The submenu fills as it opens: Safari and Firefox, tagged by their place.
    QMenu *mine = opened(fileSubmenu(ApplicationController::kTagAccountMacMy));
    QStringList titles;
    // Writes title and tag as one string, such as "Safari=1". The tag matters as much as the
    // title: openFromFileMenu uses it as the index into allBrowfilesThisHomeLogTo to find the
    // document that the item opened.
    for (QAction *a : mine->actions())
        titles << QStringLiteral("%1=%2").arg(a->text()).arg(menuItemTag(a));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Firefox 1.5-2.x=0"), QStringLiteral("Safari=1")}));

    // The helper compares the start of the title, so "Firefox" is enough to find "Firefox
    // 1.5-2.x".
    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(safari && firefox) << transcript().toStdString();
    EXPECT_TRUE(safari->root() && firefox->root());
    EXPECT_EQ(openDocs().size(), 2u);
    // Opening a collection also leaves an entry for it in the registry, which the failure tests
    // further down look for in the same way.
    for (const auto &doc : {safari, firefox})
        EXPECT_TRUE(Browfile::hasBrowfileDictionaryForIdentifier(doc->identifier()));

    // Asking again gives the open document back, without loading it again.
    const BmItemPtr root = safari->root();
    EXPECT_EQ(openFromFileMenu(QStringLiteral("Safari")), safari);
    EXPECT_EQ(safari->root(), root);
    EXPECT_EQ(openDocs().size(), 2u);
    EXPECT_EQ(controller->knownBrowfileWithIdentifier(firefox->identifier())->browservName(),
              QStringLiteral("Firefox"));
}

// Checks the web-service submenu in two states, as launched and with a store maker in place, and
// then the tags and the title text of its account items.
TEST_F(ApplicationControllerTest, WebServiceSubmenuTagsAccountsByServiceAndNewAccountLast)
{
    const QStringList services = Browfile::supportedServices();
    ASSERT_FALSE(services.isEmpty());
    // One known account of the first service, from the registry.
    // An ampersand in its name shows as itself, not as a keyboard mnemonic.
    const BrowfilePtr account =
        Browfile::browfileEasyBuiltinWithBrowservName(services.first(), QStringLiteral("Tom & Jerry"));
    ASSERT_TRUE(account);
    // The account has to be in the registry before the launch and before the submenu is opened,
    // since launch() empties the list of accounts that would come from the keychain.
    Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(*account);
    launch();
    // Without a store for any service (no plug-in loaded) the submenu is not offered.
    const auto servicesItem = [this] {
        return menuItemWithTag(opened(controller->fileMenu()), ApplicationController::kTagAccountWebService);
    };
    // Works out the expected state with the controller's own test of a service, so that the check
    // holds whether or not one of the stores is built in.
    const bool anyBuiltIn = std::any_of(services.begin(), services.end(), ApplicationController::serviceIsAvailable);
    EXPECT_EQ(servicesItem()->isEnabled(), anyBuiltIn);

    // With the plug-in's stores, its services are listed; a service without a store is not.
    const testsupport::HookGuard restoreStoreMaker(BmPlugInServices::storeMaker());
    // The maker returns a null store, which is enough here because the test lists accounts and
    // opens none of them.
    BmPlugInServices::storeMaker() = [](const QString &, const QString &, const std::weak_ptr<StoreDocLink> &) {
        return StorePtr();
    };
    EXPECT_TRUE(servicesItem()->isEnabled());
    QMenu *menu = opened(fileSubmenu(ApplicationController::kTagAccountWebService));
    QList<int> tags;
    for (QAction *a : menu->actions())
        tags << menuItemTag(a);
    // The first service: its one account, then its new-account item. The second (Google, whose
    // store is built in) has no account yet: its new-account item alone.
    ASSERT_EQ(services.size(), 2);
    // The tags count in hundreds by service, with the account's place added. 101 is the first
    // account of the first service, 100 is that service's new-account item and 200 that of the
    // second.
    EXPECT_EQ(tags, (QList<int>{101, 100, 200}));
    const QAction *named = menuItemWithTag(menu, 101);
    ASSERT_TRUE(named);
    EXPECT_TRUE(account->displayName().contains(QLatin1String("Tom & Jerry"))) << account->displayName().toStdString();
    // Qt takes a single ampersand in an action's text as the mark of a mnemonic, so "Tom & Jerry"
    // has to be stored as "Tom && Jerry". The QString copy is needed because replace() changes the
    // string it is called on.
    EXPECT_EQ(named->text(), QString(account->displayName()).replace(QStringLiteral("&"), QStringLiteral("&&")));
}

// Takes one document through sorting, saving and the three answers to the question about unsaved
// changes. In that alert 0 cancels, -1 closes without saving and 1 saves first.
TEST_F(ApplicationControllerTest, SortAndSaveFromTheMenusThenCloseAsksAboutUnsavedChanges)
{
    launch();
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(firefox);
    QAction *sort = item(QStringLiteral("sort:"));
    QAction *save = item(QStringLiteral("saveDocument:"));
    QAction *close = item(QStringLiteral("performClose:"));
    ASSERT_TRUE(sort && save && close);
    // Opening the menu is what validates its actions, so it comes before the check of the enabled
    // state.
    opened(menuTagged(ApplicationController::kTagSelectionMenu));
    EXPECT_TRUE(sort->isEnabled());

    sort->trigger();
    EXPECT_TRUE(firefox->isDocumentEdited());
    // The file lists Zeta before Alpha, so finding Alpha first among the bookmarks shows that the
    // sort changed the tree.
    EXPECT_EQ(flattenTree(*firefox->root()).filter(QStringLiteral("example")).first(),
              QStringLiteral("4096|Alpha|http://alpha.example/"));
    save->trigger();
    EXPECT_FALSE(firefox->isDocumentEdited()) << transcript().toStdString();
    // Kept for later as well: closing without saving must leave the file with exactly these bytes.
    const QByteArray saved = testsupport::readFile(firefoxPath);
    EXPECT_LT(saved.indexOf("alpha.example"), saved.indexOf("zeta.example"));

    // Unsaved changes: cancel keeps the document, don't-save closes it and leaves the file.
    sort->trigger();
    // The collection was sorted a moment ago, so sorting again need not change it. Raising the
    // count makes the document edited in either case, and without an edit the close would have
    // nothing to ask about.
    firefox->incrementMyChangeCount();
    backEnd().clearTranscript();
    // Answers are queued before the command, because the alert takes its answer while trigger() is
    // still running.
    backEnd().queueAnswer(0);
    close->trigger();
    EXPECT_EQ(openDocs().size(), 1u);
    EXPECT_TRUE(transcript().contains(QStringLiteral("Do you want to save the changes"))) << transcript().toStdString();
    backEnd().queueAnswer(-1);
    close->trigger();
    EXPECT_TRUE(openDocs().empty());
    EXPECT_EQ(testsupport::readFile(firefoxPath), saved);
    // Nothing left in the queue means that both closes asked their question; a close that skipped
    // it would leave an answer behind for the next alert.
    EXPECT_EQ(backEnd().pendingAnswers(), 0);

    // Saving on the way out writes, then closes.
    const auto again = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(again);
    // A new name gives the written file something the earlier one lacked, so that finding it
    // proves that this close saved.
    again->root()->children().front()->setName(QStringLiteral("Aardvark"));
    again->incrementMyChangeCount();
    backEnd().queueAnswer(1);
    close->trigger();
    EXPECT_TRUE(openDocs().empty());
    EXPECT_TRUE(testsupport::readFile(firefoxPath).contains("Aardvark"));

    // With no document the document commands are off.
    opened(menuTagged(ApplicationController::kTagSelectionMenu));
    // The document is gone, so the same action that was enabled above has to be off once the menu
    // validates itself again.
    EXPECT_FALSE(sort->isEnabled());
}

// Quits twice with one edited document. The environment replaces the real termination with a
// counter, so the test process survives and the count tells whether the quit went through.
TEST_F(ApplicationControllerTest, QuitAsksAboutEachEditedDocumentAndCancelStopsIt)
{
    launch();
    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    ASSERT_TRUE(safari);
    safari->incrementMyChangeCount();
    backEnd().queueAnswer(0);
    controller->terminate();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(openDocs().size(), 1u);
    // The cancelled quit left the document open and edited, so the second attempt asks again; this
    // time the changes are dropped and the application ends.
    backEnd().queueAnswer(-1);
    controller->terminate();
    EXPECT_EQ(terminations, 1);
}

// Runs the failure alert through a table of registry states. An unregistered collection gets one
// button, a registered one a second for deleting its entry, and one that opens at launch a third
// for changing that.
TEST_F(ApplicationControllerTest, UnreadableCollectionOffersChoicesByItsRegistryEntry)
{
    write(safariPath, "this is no property list");
    struct Case {
        const char *name;
        bool registered;
        bool openOnLaunch;
        int answer;
        int buttons;            // how many buttons the alert had
        bool entryAfter;        // the registry entry is still there
        bool openOnLaunchAfter;
    };
    // The answer 1 leaves the registry as it was, 0 deletes the entry, and -1 keeps the entry but
    // turns off opening at launch. The third row therefore ends with true, false and the fourth
    // with true, true.
    const Case cases[] = {
        {"unregistered", false, false, 1, 1, false, false},
        {"registered, delete", true, false, 0, 2, false, false},
        {"open at launch, modify", true, true, -1, 3, true, false},
        {"open at launch, ok", true, true, 1, 3, true, true},
    };
    launch();
    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the row before left in the registry, so that the rows do not depend on their
        // order.
        Browfile::removeFromUserDefaultsIdentifier(safari->identifier());
        if (c.registered) {
            Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(*safari);
            safari->setOpenOnLaunch(Value(c.openOnLaunch));
        }
        backEnd().clearTranscript();
        backEnd().queueAnswer(0);  // the load's offer to repair the file: cancel
        backEnd().queueAnswer(c.answer);
        EXPECT_FALSE(controller->openBmDocForBrowfile(safari, true, true));
        const QStringList asked = backEnd().transcript();
        ASSERT_FALSE(asked.isEmpty());
        // The repair offer comes first and the failure alert after it, so the alert to examine is
        // the last one recorded.
        const QString alert = asked.last();
        EXPECT_TRUE(alert.startsWith(QStringLiteral("couldNotReadBookmarks"))) << transcript().toStdString();
        EXPECT_TRUE(alert.contains(safariPath)) << alert.toStdString();
        // The button count is read from the labels in the alert: the delete label belongs to two
        // or more buttons, the modify label to three.
        EXPECT_EQ(alert.contains(QStringLiteral("couldNotOpenDocument3Delete")), c.buttons >= 2);
        EXPECT_EQ(alert.contains(QStringLiteral("couldNotOpenDocument4Modify")), c.buttons == 3);
        EXPECT_TRUE(alert.contains(QStringLiteral("errorColon %1").arg(controller->lastOpenError().code())));
        EXPECT_GE(controller->lastOpenError().code(), 200);
        EXPECT_EQ(Browfile::hasBrowfileDictionaryForIdentifier(safari->identifier()), c.entryAfter);
        EXPECT_EQ(safari->openOnLaunch().toBool(), c.openOnLaunchAfter);
        EXPECT_TRUE(openDocs().empty());
        EXPECT_EQ(backEnd().pendingAnswers(), 0);
    }

    // Without alerts the failure is silent.
    backEnd().clearTranscript();
    // Meant for the repair offer of the load, as in the loop above; the check below looks for the
    // failure alert alone.
    backEnd().queueAnswer(0);
    EXPECT_FALSE(controller->openBmDocForBrowfile(safari, false, false));
    EXPECT_FALSE(transcript().contains(QStringLiteral("couldNotReadBookmarks")));
}

// A standalone collection without a file gets the file-not-found code instead of a read error, and
// the failed attempt adds nothing to the registry.
TEST_F(ApplicationControllerTest, MissingStandaloneFileFailsWithItsOwnError)
{
    launch();
    const BrowfilePtr lost = Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(),
                                                            Browfile::kStoreMediaStandalone, QString(), QString(),
                                                            root + QStringLiteral("/nowhere/Bookmarks.plist"));
    ASSERT_TRUE(lost);
    // Replaces the path given above with the marker for a path that could not be found, which is
    // the state under test.
    lost->setFilePath(QString::fromLatin1(Browfile::kPathNotFound));
    backEnd().queueAnswer(1);
    EXPECT_FALSE(controller->openBmDocForBrowfile(lost, true, true));
    EXPECT_EQ(controller->lastOpenError().code(), int(ApplicationController::kErrorFileNotFound));
    // The failure alert is the first thing recorded. With no file to read there is no offer to
    // repair one, unlike in the unreadable case, so one queued answer is enough.
    EXPECT_TRUE(transcript().startsWith(QStringLiteral("couldNotReadBookmarks"))) << transcript().toStdString();
    EXPECT_FALSE(Browfile::hasBrowfileDictionaryForIdentifier(lost->identifier()));
}

// The first Delicious profile that is tried is remembered for the rest of the launch. Trying it
// again is allowed, while another profile is refused with an error code and a message of its own.
TEST_F(ApplicationControllerTest, OneDeliciousAccountPerLaunchEvenWhenTheFirstFails)
{
    launch();
    const auto account = [](const QString &profile) {
        return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Delicious"), profile);
    };
    const BrowfilePtr a = account(QStringLiteral("a"));
    ASSERT_TRUE(a);
    // No store for the service here: the first load fails, silently, and stays recorded.
    controller->openBmDocForBrowfile(a, false, false);
    EXPECT_EQ(controller->openedDeliciousProfile(), QStringLiteral("a"));
    controller->openBmDocForBrowfile(a, false, false);
    // The second attempt may fail for lack of a store, so its result is not looked at; what counts
    // is that the same profile is not taken for a second account.
    EXPECT_NE(controller->lastOpenError().code(), int(ApplicationController::kErrorSecondDeliciousAccount));

    backEnd().clearTranscript();
    EXPECT_FALSE(controller->openBmDocForBrowfile(account(QStringLiteral("b")), true, false));
    EXPECT_EQ(controller->lastOpenError().code(), int(ApplicationController::kErrorSecondDeliciousAccount));
    EXPECT_TRUE(transcript().contains(QStringLiteral("You have already opened a.  If you wish to open b,")))
        << transcript().toStdString();
    const BrowfilePtr fresh = account(QString());
    // An account without a profile name may not be created at all, and this part is then passed
    // over.
    if (fresh) {
        backEnd().clearTranscript();
        controller->openBmDocForBrowfile(fresh, true, true);
        EXPECT_TRUE(transcript().contains(QStringLiteral("If you wish to open a New or Other account,")))
            << transcript().toStdString();
    }
}

// Launches twice with the same collection marked to open. The first run leaves it closed and
// points to the File menu; the second, with the version recorded, opens it.
TEST_F(ApplicationControllerTest, LaunchOpensTheCollectionsMarkedToOpenOnlyAfterTheFirstRun)
{
    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(*safari);
    safari->setOpenOnLaunch(Value(true));

    launch();  // first run
    EXPECT_EQ(gUpgradeState, 5);
    EXPECT_TRUE(openDocs().empty());
    // The first run's File menu points at this home's browsers.
    EXPECT_TRUE(controller->fileMenu()->actions().at(1)->text().contains(QStringLiteral("welcome")));

    // makeController builds the new controller before the assignment lets go of the old one, so
    // without this reset two of them would exist at the same time.
    controller.reset();
    setNotFirstRun();
    launch();
    EXPECT_EQ(gUpgradeState, 0);
    ASSERT_EQ(openDocs().size(), 1u) << transcript().toStdString();
    EXPECT_EQ(openDocs().front()->identifier(), safari->identifier());
    EXPECT_FALSE(controller->fileMenu()->actions().at(1)->text().contains(QStringLiteral("welcome")));
    EXPECT_EQ(terminations, 0);
}

// Hands the launch a list of collections to look at for duplicates. The list must be gone
// afterwards, or the next launch would work through it again.
TEST_F(ApplicationControllerTest, WatchersListOfDuplicatesIsUsedOnceAndQuitsWhenNothingShows)
{
    setNotFirstRun();
    // One collection without duplicates and one identifier that no longer rebuilds.
    const BrowfilePtr firefox = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Firefox"), QString());
    // The Firefox file holds two bookmarks with different URLs, so it has no duplicates to show.
    // The second identifier matches no collection and has to be passed over without stopping the
    // launch, which leaves one document.
    platform::UserDefaults::standard().setObject(
        Value(platform::Array{Value(firefox->identifier()), Value(QStringLiteral("Nonesuch"))}),
        QStringLiteral("fromVigilor_browfilesWithDupes"));
    launch();
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(QStringLiteral("fromVigilor_browfilesWithDupes")).isNil());
    // Opened without a window; nothing showed, so the application ends.
    EXPECT_EQ(openDocs().size(), 1u);
    EXPECT_EQ(terminations, 1);
}

// The version found under the old key must reach gPreviousVersion, and the old key must go,
// whether or not the new key is there too. The cron job is cleaned up when both keys are present.
TEST_F(ApplicationControllerTest, LegacyVersionKeyIsMovedOrCleanedUp)
{
    struct Case {
        const char *name;
        bool withVersionString;
        bool cronCleanUp;
    };
    for (const Case &c : {Case{"legacy key alone", false, false}, Case{"both keys", true, true}}) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        defaults.setObject(Value(QStringLiteral("3.1")), QStringLiteral("keyVersionString"));
        if (c.withVersionString)
            defaults.setObject(Value(QStringLiteral("3.1")), QStringLiteral("versionString"));
        else
            defaults.removeObject(QStringLiteral("versionString"));
        int cleanUps = 0;
        // The hook refers to a counter that lives for one pass, which is why the controller is let
        // go before the pass ends and the next pass puts in a hook of its own.
        vigilor->cronRemoval = [&cleanUps] { ++cleanUps; };
        makeController();
        // Calls init() without applicationDidFinishLaunching, so the version keys are shown to be
        // dealt with in this first step.
        ASSERT_TRUE(controller->init());
        // "3.1" has no third part, which reads as 0.
        EXPECT_EQ(gPreviousVersion, (KxVersion{3, 1, 0}));
        EXPECT_TRUE(defaults.objectForKey(QStringLiteral("keyVersionString")).isNil());
        EXPECT_EQ(cleanUps, c.cronCleanUp ? 1 : 0);
        controller.reset();
    }
}

// The test sets the first key itself, so its absence afterwards is the work of
// applicationWillTerminate.
TEST_F(ApplicationControllerTest, QuitClearsTheWatcherKeys)
{
    launch();
    platform::UserDefaults::standard().setBool(true, QStringLiteral("QuendleLaunchedVigilor"));
    controller->applicationWillTerminate();
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(QStringLiteral("QuendleLaunchedVigilor")).isNil());
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(QStringLiteral("VigilorWriteLogFile")).isNil());
}

// Uses real windows instead of documents without any. It follows the main menu from the menu
// window to the document windows and back, and checks that commands go to the document in front.
TEST_F(ApplicationControllerTest, DocumentsShowInMainWindowsThatCarryTheMainMenuAndLeadTheCommands)
{
    // Has to come before a document is opened, since it is what gives the documents their windows.
    // The maker is global and is taken out again at the end, so that later tests run without
    // windows.
    MainWindowController::installAsMainWindowMaker();
    launch();
    ASSERT_TRUE(controller->menuWindow());
    EXPECT_TRUE(controller->menuWindow()->isVisible());  // nothing else to show the menus

    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(safari && firefox);
    const auto windowOf = [](const std::shared_ptr<BmDoc> &doc) {
        auto *c = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
        return c ? c->window() : nullptr;
    };
    QMainWindow *safariWindow = windowOf(safari);
    QMainWindow *firefoxWindow = windowOf(firefox);
    ASSERT_TRUE(safariWindow && firefoxWindow);
    // A window shows and becomes active through events from the window system, so the test waits
    // with the event loop running instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return safariWindow->isVisible() && firefoxWindow->isVisible(); }));
    for (QMainWindow *w : {safariWindow, firefoxWindow})
        EXPECT_TRUE(w->menuBar()->actions().contains(controller->fileMenu()->menuAction()));
    EXPECT_FALSE(controller->menuWindow()->isVisible());

    // The commands go to the document of the front window.
    safariWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == safariWindow; }));
    EXPECT_EQ(controller->currentBmDoc(), safari);
    item(QStringLiteral("sort:"))->trigger();
    EXPECT_TRUE(safari->isDocumentEdited());
    EXPECT_FALSE(firefox->isDocumentEdited());
    // Each command of a user's is a pass of the event loop of its own, and a step of Undo.
    QCoreApplication::processEvents();

    // The selection menu acts on the front window's selection.
    BmItemPtr folder;
    // A std::function, because the lambda calls itself by name. The walk goes on after a match,
    // but the check of folder keeps the first one found, parents before their children.
    std::function<void(const BmItemPtr &)> findFolder = [&](const BmItemPtr &item) {
        for (const BmItemPtr &child : item->children()) {
            if (!folder && child->nodeType() == BmItem::Folder)
                folder = child;
            findFolder(child);
        }
    };
    findFolder(safari->root());
    ASSERT_TRUE(folder);
    dynamic_cast<MainWindowController *>(safari->mainWindowController().get())->selectObjects({folder}, false);
    QAction *keepSorted = menuItemWithTag(opened(menuTagged(ApplicationController::kTagSelectionMenu)),
                                          ApplicationController::kTagSorted);
    // The starting state comes from the fixture, so it is read instead of assumed; the checks
    // below ask for its opposite after the command and for the same value after the undo.
    const bool wasSorted = ApplicationController::areSortedItems({folder}) == 1;
    EXPECT_EQ(keepSorted->isChecked(), wasSorted);
    ASSERT_TRUE(keepSorted->isEnabled());
    keepSorted->trigger();
    EXPECT_EQ(folder->sorted().toBool(), !wasSorted);
    item(QStringLiteral("undo:"))->trigger();
    EXPECT_EQ(folder->sorted().toBool(), wasSorted);

    // Closed through the menu: asked once, then the window goes with its document.
    backEnd().clearTranscript();
    // The sort of the Safari document is still unsaved, so closing it asks. One answer is queued
    // and one alert expected: a menu close that also asked from the window's own close would
    // record two.
    backEnd().queueAnswer(-1);
    item(QStringLiteral("performClose:"))->trigger();
    EXPECT_EQ(backEnd().transcript().size(), 1) << transcript().toStdString();
    // The document leaves the list while events are processed, not necessarily before trigger()
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([] { return openDocs().size() == 1; }));
    EXPECT_FALSE(safariWindow->isVisible());
    // Closed by the window itself: asked too.
    firefox->incrementMyChangeCount();
    backEnd().clearTranscript();
    backEnd().queueAnswer(0);
    // QWidget::close() returns false when the window refuses to close, which is how the cancelled
    // question shows here.
    EXPECT_FALSE(firefoxWindow->close());
    EXPECT_TRUE(firefoxWindow->isVisible());
    EXPECT_EQ(openDocs().size(), 1u);
    EXPECT_TRUE(transcript().contains(QStringLiteral("Do you want to save the changes"))) << transcript().toStdString();
    backEnd().queueAnswer(-1);
    firefoxWindow->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return openDocs().empty(); }));
    // With no document window left, the menu window is back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->menuWindow()->isVisible(); }));
    BmWindowServices::mainWindowMaker() = nullptr;
}

// Opens two readable files and one that is not a bookmark file in a single call. The unreadable
// one raises an alert and is left out, while the other two come back in the order given.
TEST_F(ApplicationControllerTest, FilesFromTheCommandLineOpenAsStandaloneCollections)
{
    launch();
    const QString plist = write(root + QStringLiteral("/files/Saved Bookmarks.plist"), testsupport::readFile(safariPath));
    const QString html = write(root + QStringLiteral("/files/exported.html"), firefoxFile());
    const QString junk = write(root + QStringLiteral("/files/notes.txt"), "nothing to see here");

    backEnd().queueAnswer(1);  // the alert about the file that is no bookmark file
    const auto docs = controller->openFiles({plist, html, junk});
    ASSERT_EQ(docs.size(), 2u) << transcript().toStdString();
    for (const auto &doc : docs) {
        // The files lie outside the browsers' own folders and so open as standalone collections,
        // even though the first holds the same bytes as this home's Safari file.
        EXPECT_EQ(doc->storeMedia(), int(Browfile::kStoreMediaStandalone));
        ASSERT_TRUE(doc->root());
        EXPECT_FALSE(doc->root()->extractBookmarksOnly().empty());
    }
    EXPECT_EQ(docs[0]->browservName(), QStringLiteral("Safari"));
    EXPECT_EQ(docs[1]->browservName(), QStringLiteral("Firefox"));
    EXPECT_EQ(openDocs().size(), 2u);
    EXPECT_EQ(backEnd().pendingAnswers(), 0) << transcript().toStdString();

    // A file already open gives its document again.
    EXPECT_EQ(controller->openFiles({html}), std::vector<std::shared_ptr<BmDoc>>{docs[1]});
    EXPECT_EQ(openDocs().size(), 2u);
}

// Launches with modifier keys held down. Command with shift turns on verbose logging after a
// notice, from which the user can also quit. The log has to be added to, readable by its owner
// alone, and placed in the state folder.
TEST_F(ApplicationControllerTest, CommandAndShiftAtLaunchLogVerboselyToAPrivateFileInTheStateFolder)
{
    // Restores HOME when the test ends, also when an ASSERT returns early. The member saved is
    // initialised before the constructor's body runs, so it holds the value from before the
    // change.
    struct HomeHere {
        QByteArray saved = qgetenv("HOME");
        explicit HomeHere(const QString &home) { qputenv("HOME", home.toUtf8()); }
        ~HomeHere() { qputenv("HOME", saved); }
    } homeHere(root);
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    // With this variable unset, the state folder falls back to .local/state under the home
    // directory, which is where the path below expects the log.
    qunsetenv("XDG_STATE_HOME");
    const QString log = root + QStringLiteral("/.local/state/quendle/")
                      + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".log");
    // The earlier text must still open the file after the launch, which shows that the log is
    // added to and not started over.
    write(log, "+++ an earlier launch\n");
    struct Case {
        const char *name;
        uint32_t flags;
        int answer;  // to the notice; -2: no notice
        bool verbose;
        bool launches;
    };
    // Command alone is an ordinary launch without a notice. Option held as well does not stand in
    // the way of logging. In the last row logging is already on when the user quits, so verbose is
    // true although init() returns false.
    const Case cases[] = {
        {"command alone", KxCommandKeyMask, -2, false, true},
        {"command, shift and option", KxCommandKeyMask | KxShiftKeyMask | KxAlternateKeyMask, 1, true, true},
        {"quit from the notice", KxCommandKeyMask | KxShiftKeyMask, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These globals and counters outlast a pass; without the resets, the logging of one row
        // would be taken for that of the next.
        gLogging = 0;
        terminations = 0;
        backEnd().clearTranscript();
        KxAppHooks::launchModifierFlags = [&c] { return c.flags; };
        if (c.answer != -2)
            backEnd().queueAnswer(c.answer);
        makeController();
        EXPECT_EQ(controller->init(), c.launches);
        // Compares two truth values: the level is 5 exactly when the row expects verbose logging.
        EXPECT_EQ(gLogging == 5, c.verbose);
        EXPECT_EQ(terminations, c.launches ? 0 : 1);
        EXPECT_EQ(backEnd().transcript().size(), c.answer == -2 ? 0 : 1) << transcript().toStdString();
        if (c.launches && c.verbose) {
            ASSERT_TRUE(gLogFileHandle);
            KxLog(0, "a line of this launch");
            // Ends the launch before the log is read, because this closes the file and so makes
            // sure that the line has been written out.
            controller->applicationWillTerminate();
            EXPECT_FALSE(gLogFileHandle);
            const QByteArray written = testsupport::readFile(log);
            EXPECT_TRUE(written.startsWith("+++ an earlier launch\n")) << written.toStdString();
            EXPECT_TRUE(written.contains("a line of this launch"));
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
            // The mask drops the file type from the mode and leaves the permission bits, where
            // 0600 is read and write for the owner. The file existed before the launch, so this
            // holds for an existing log too.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Desktop")));
        }
        controller.reset();
    }
    gLogging = 0;
    // qgetenv gives a null array for a variable that was not set; in that case it stays unset
    // instead of becoming an empty one.
    if (!savedState.isNull())
        qputenv("XDG_STATE_HOME", savedState);
}

// Compares the previous version with the running one. An older release brings the thanks, the same
// release has the watcher's requirement checked, and a waiting list of duplicates puts that check
// off.
TEST_F(ApplicationControllerTest, UpgradeThanksAndReconsidersTheWatcherOnlyFromLaterMajorVersions)
{
    struct Case {
        const char *previous;
        bool dupesListWaiting;
        int state;
        bool thanks;
        bool requirementChecked;
    };
    // A release before this one, and this very release (whose major number is above 2).
    const QByteArray running =
        platform::Bundle::mainBundle()->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString().toLatin1();
    // The second row expects the requirement check, which depends on a previous major number above
    // 2, so the test stops here if the running version does not meet that.
    ASSERT_GT(KxSeparateVersionString(QString::fromLatin1(running)).major, 2);
    // The rows point into running's own bytes, so that array has to stay alive and unchanged until
    // the loop is done.
    const Case cases[] = {
        {"0.9.0", false, 3, true, false},
        {running.constData(), false, 0, false, true},
        {running.constData(), true, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.previous) + (c.dupesListWaiting ? " with a list" : ""));
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        defaults.setObject(Value(QString::fromLatin1(c.previous)), QStringLiteral("versionString"));
        // An empty list is stored on purpose: the key being there is what counts, not what the
        // list holds.
        if (c.dupesListWaiting)
            defaults.setObject(Value(platform::Array{}), QStringLiteral("fromVigilor_browfilesWithDupes"));
        int checks = 0;
        // launch() goes through the whole start, where this hook takes the place of the real check
        // and leaves the system's watcher alone.
        vigilor->requirementCheck = [&checks] { ++checks; };
        backEnd().clearTranscript();
        launch();
        EXPECT_EQ(gUpgradeState, c.state);
        EXPECT_EQ(transcript().contains(QStringLiteral("thankUpgrade")), c.thanks) << transcript().toStdString();
        EXPECT_EQ(checks, c.requirementChecked ? 1 : 0);
        // A waiting list (even an empty one) is used up, and with no window the launch quits.
        EXPECT_EQ(terminations, c.dupesListWaiting ? 1 : 0);
        EXPECT_TRUE(defaults.objectForKey(QStringLiteral("fromVigilor_browfilesWithDupes")).isNil());
        controller.reset();
        // The count belongs to the fixture and not to the pass, so the quit of one row would
        // otherwise show up in the next.
        terminations = 0;
    }
}

// Reads the defaults in the usual way and then looks at the stored domain alone. A default value
// written there would look like a choice of the user's.
TEST_F(ApplicationControllerTest, LaunchRegistersTheApplicationsDefaultSettings)
{
    launch();
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("tableFontSize")), 11);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("throttlePeriod")), 0.5);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("dispose302Perm")), 6);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("dispose302Unsure")), 9);
    EXPECT_FALSE(defaults.arrayForKey(QStringLiteral("ignoredPrefixes")).empty());
    // Registered, not stored: the user's own settings file does not hold them.
    const platform::Value stored = platform::UserDefaults::persistentDomainForName(defaults.domain());
    // With nothing stored the domain may not be a dictionary at all, which is just as good a
    // result; the key is looked up when there is one.
    EXPECT_FALSE(stored.isDict() && stored.dict().contains(QStringLiteral("tableFontSize")));
}

// A launch that cannot start (no description of the application to read) tells the user and
// says so to whoever started it; a user who chose to quit at launch is no failure.
TEST_F(ApplicationControllerTest, ALaunchThatFailsSaysSo)
{
    KxAppHooks::mainBundle = [] { return static_cast<const platform::Bundle *>(nullptr); };
    // Made directly, because launch() expects init() to succeed and would report a failure of its
    // own.
    ApplicationController failing;
    EXPECT_FALSE(failing.init());
    // A false result from init() also stands for a user who quit from the notice at launch, so
    // launchFailed() is needed to tell the two apart.
    EXPECT_TRUE(failing.launchFailed());
    EXPECT_TRUE(transcript().contains(QStringLiteral("couldNotLaunch"))) << transcript().toStdString();
    // Puts the real bundle back before the controller is destroyed at the end of the scope.
    KxAppHooks::resetToDefaults();
}
