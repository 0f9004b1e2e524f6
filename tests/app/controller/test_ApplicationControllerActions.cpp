// The application's menu actions: visiting bookmarks, the sorted state of a selection, menu
// validation, the automatic-fix command and the detailed search for browsers.
#include "AppControllerTestEnv.h"
#include "support/HookGuard.h"

#include "app/windows/MainWindowController.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

using platform::Dict;
using platform::Value;

namespace {

// Drives the application controller through its menu items and static helpers and checks what
// comes out. Each test launches the controller, queues answers for the questions it will ask,
// triggers an action, then reads what the environment recorded: the visited addresses, the
// transcript of questions and, where a test puts them in, the recording windows. Answers must be
// queued before the action that asks for them, because the question is answered while the action
// runs. Visits and transcript entries accumulate, so a test that runs several cases clears them in
// between.
class ApplicationControllerActionsTest : public AppControllerTestEnv {
protected:
    // The number goes into the address, so bookmarks made with different numbers can be told
    // apart.
    static BmItemPtr bookmark(int i)
    {
        BmItemPtr b = BmItem::bmItemNodeType(BmItem::Bookmark);
        b->setUrl(Value(QStringLiteral("http://site%1.example/").arg(i)));
        return b;
    }
    static BmItemList bookmarks(int n)
    {
        BmItemList out;
        for (int i = 0; i < n; ++i)
            out.push_back(bookmark(i));
        return out;
    }
    // Reparents the given children under a new folder. Left out, the sorted setting is a null
    // Value, a third state beside true and false that the selection test relies on.
    static BmItemPtr folder(const BmItemList &children, const Value &sorted = Value())
    {
        BmItemPtr f = BmItem::bmItemNodeType(BmItem::Folder);
        for (const BmItemPtr &c : children)
            c->setToQuendleParent(f);
        f->setSorted(sorted);
        return f;
    }
};

}  // namespace

TEST_F(ApplicationControllerActionsTest, VisitingMoreThanTenBookmarksAsksFirstAndFoldersCountByTheirBookmarks)
{
    launch();
    struct Case {
        const char *name;
        BmItemList items;
        int visits;
        bool asks;
    };
    // The limit lies between the first two cases: ten go straight through, eleven ask. The third
    // list holds a single item but counts as 12, and the last counts 2 + 1 = 3, so the folder
    // itself adds nothing.
    const Case cases[] = {
        {"ten bookmarks", bookmarks(10), 10, false},
        {"eleven bookmarks", bookmarks(11), 11, true},
        {"a folder of twelve", {folder(bookmarks(12))}, 12, true},
        {"a folder of two and a bookmark", {folder(bookmarks(2)), bookmark(9)}, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplicationController::countOfBookmarksInItems(c.items), c.visits);
        // Both records grow with every visit and question, so without this the counts below would
        // include the earlier cases.
        visited.clear();
        backEnd().clearTranscript();
        if (c.asks) {
            // The answers are queued one at a time, each just before the call that uses it, so it
            // is clear which call was cancelled and which was accepted.
            backEnd().queueAnswer(0);  // cancel
            controller->visitItems(c.items, false);
            EXPECT_TRUE(visited.isEmpty());
            backEnd().queueAnswer(1);  // yes
        }
        controller->visitItems(c.items, false);
        EXPECT_EQ(visited.size(), c.visits);
        // An asking case leaves two entries, one from the cancelled call and one from the accepted
        // call; the others must leave none.
        EXPECT_EQ(backEnd().transcript().size(), c.asks ? 2 : 0) << transcript().toStdString();
        // An answer left over would mean that a question expected above was never asked.
        EXPECT_EQ(backEnd().pendingAnswers(), 0);
    }
}

TEST_F(ApplicationControllerActionsTest, VisitGoesToTheBrowserTheCollectionChoosesAndSkipsMissingAddresses)
{
    launch();
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(firefox);
    const BmItemList inTree = firefox->root()->extractBookmarksOnly();
    ASSERT_EQ(inTree.size(), 2u);
    // Only the first of the two bookmarks gets a proposed address, so the last case can show that
    // the other is skipped and not visited at its ordinary address.
    inTree.front()->setUrlProposed(Value(QStringLiteral("https://proposed.example/")));
    struct Case {
        int browserVisit;
        bool proposed;
        QStringList expected;
    };
    const QString ff = firefox->browserBundleIdentifier();
    // With an empty identifier the cases for 1 and 2 would expect the same strings and could not
    // tell the two settings apart.
    ASSERT_FALSE(ff.isEmpty());
    // Each expected entry is the address, a bar and the browser identifier. Setting 0 gives Safari
    // although the collection is Firefox's, 1 gives the collection's own browser, and 2 leaves the
    // part after the bar empty.
    const Case cases[] = {
        {0, false, {QStringLiteral("http://zeta.example/|com.apple.Safari"),
                    QStringLiteral("http://alpha.example/|com.apple.Safari")}},
        {1, false, {QStringLiteral("http://zeta.example/|") + ff, QStringLiteral("http://alpha.example/|") + ff}},
        {2, false, {QStringLiteral("http://zeta.example/|"), QStringLiteral("http://alpha.example/|")}},
        // Only the bookmark with a proposed address goes.
        {2, true, {QStringLiteral("https://proposed.example/|")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.browserVisit);
        firefox->browfile()->setBrowserVisit(Value(c.browserVisit));
        visited.clear();
        controller->visitItems(inTree, c.proposed);
        EXPECT_EQ(visited, c.expected);
    }
}

TEST_F(ApplicationControllerActionsTest, SortedStateOfASelectionLooksAtItsFoldersOnly)
{
    const BmItemPtr on = folder({}, Value(true));
    const BmItemPtr off = folder({}, Value(false));
    const BmItemPtr unset = folder({});
    struct Case {
        const char *name;
        BmItemList items;
        int expected;
    };
    // A mixture gives -1, sorted folders alone give 1, and everything else gives 0. Bookmarks do
    // not make a mixture: one sorted folder between two bookmarks still gives 1.
    const Case cases[] = {
        {"sorted and unsorted", {on, off}, -1},
        {"a sorted folder and bookmarks", {bookmark(1), on, bookmark(2)}, 1},
        {"an unsorted folder and bookmarks", {off, bookmark(1)}, 0},
        {"no setting counts as unsorted", {unset, off}, 0},
        {"no folder at all", {bookmark(1)}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplicationController::areSortedItems(c.items), c.expected) << c.name;
}

TEST_F(ApplicationControllerActionsTest, SelectionMenuFollowsTheMainWindowsSelection)
{
    const testsupport::EnglishStrings english;
    ASSERT_TRUE(english.loaded());
    launch();
    BmItemList selection = {folder(bookmarks(3), Value(true))};
    // The guard is made before the hook is replaced: the replacement holds a reference to a local
    // variable and must not stay in place after this test.
    const testsupport::HookGuard restoreSelection(ApplicationController::mainWindowSelection());
    // The selection is captured by reference, so assigning to it later changes what the menu sees
    // the next time it opens.
    ApplicationController::mainWindowSelection() = [&selection] { return std::optional<BmItemList>(selection); };
    QMenu *menu = opened(menuTagged(ApplicationController::kTagSelectionMenu));
    QAction *sorted = menuItemWithTag(menu, ApplicationController::kTagSorted);
    QAction *visit = menuItemWithTag(menu, ApplicationController::kTagVisit);
    EXPECT_TRUE(sorted->isChecked());
    // The selection is one folder, yet the title says 3, because the count is of the bookmarks
    // inside it.
    EXPECT_EQ(visit->text(), QStringLiteral("Visit 3 Web Pages"));
    EXPECT_FALSE(sorted->toolTip().isEmpty());
    visit->trigger();
    // Three is under the limit for asking, so no answer is queued here.
    EXPECT_EQ(visited.size(), 3);

    selection = {folder({}, Value(false))};
    // The same QAction pointer is read again afterwards, so opening the menu has to update its
    // items in place.
    opened(menu);
    EXPECT_FALSE(sorted->isChecked());
}

TEST_F(ApplicationControllerActionsTest, QuitWatcherItemIsOnlyEnabledWhileTheWatcherRuns)
{
    launch();
    QAction *quitWatcher = item(QStringLiteral("quitOtherApp:"));
    ASSERT_TRUE(quitWatcher);
    // The action's menu is found through the objects it was added to; the empty check matters
    // because first() needs a list with something in it.
    QMenu *menu = quitWatcher->associatedObjects().isEmpty() ? nullptr
                                                             : qobject_cast<QMenu *>(quitWatcher->associatedObjects().first());
    ASSERT_TRUE(menu);
    opened(menu);
    EXPECT_FALSE(quitWatcher->isEnabled());
    vigilor->running = true;
    // The item follows the watcher when its menu opens, so the menu is opened again after the flag
    // changes.
    opened(menu);
    EXPECT_TRUE(quitWatcher->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("preferences:"))->isEnabled());
}

TEST_F(ApplicationControllerActionsTest, FixAutoShowsTheAdvisoryUntilItIsTurnedOffThenGoesToFind)
{
    const auto recording = std::make_shared<RecordingWindows>();
    // The recording windows are set before launch(), so that they are in place from the moment the
    // controller starts.
    windows = recording;
    launch();
    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    ASSERT_TRUE(safari);
    item(QStringLiteral("fixAuto:"))->trigger();
    EXPECT_EQ(recording->advisories, std::vector<std::shared_ptr<BmDoc>>{safari});
    EXPECT_TRUE(recording->presets.isEmpty());
    // The same item now takes the other path: the advisory count stays at 1 and a search preset
    // naming the Safari document appears instead.
    platform::UserDefaults::standard().setBool(true, QStringLiteral("dontShowAutoFixExplain"));
    item(QStringLiteral("fixAuto:"))->trigger();
    EXPECT_EQ(recording->advisories.size(), 1u);
    EXPECT_EQ(recording->presets, QStringList{QStringLiteral("showAutoFixedIdentifier: ") + safari->identifier()});
}

TEST_F(ApplicationControllerActionsTest, DetailedBrowserSearchRepeatsUntilOkThenAnnouncesTheChange)
{
    launch();
    int announced = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, [&announced](const platform::Notification &) { ++announced; },
        QString::fromLatin1(ApplicationController::kBuiltInBrowfilesChanged));
    // Emptied first, so that the text found at the end can only come from this search.
    QGuiApplication::clipboard()->clear();
    // One trigger uses all three answers in this order. Copying and retrying both lead to another
    // question; only 1 ends the loop.
    backEnd().queueAnswer(-1);  // copy to the clipboard
    backEnd().queueAnswer(0);   // retry
    backEnd().queueAnswer(1);   // ok
    item(QStringLiteral("findBrowsersInGreatDetail:"))->trigger();
    // The observer refers to a local counter, so it is removed before the test ends.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(backEnd().transcript().size(), 3);
    // Three questions but one notification: the change is announced for the whole command, not for
    // each round.
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Listed candidate: Safari")))
        << QGuiApplication::clipboard()->text().toStdString();
    // The New-document group was rebuilt, not added a second time.
    int groups = 0;
    // The comparison adds 0 or 1 for each item, so the sum is the number of groups with that tag.
    for (QAction *a : controller->fileMenu()->actions())
        groups += menuItemTag(a) == ApplicationController::kTagAccountMacMy;
    EXPECT_EQ(groups, 1);
}

TEST_F(ApplicationControllerActionsTest, ReportAProblemShowsWhatGoesWithTheReportAndSendsNothingWhenDeclined)
{
    const auto recording = std::make_shared<RecordingWindows>();  // the user cancels the review
    windows = recording;
    launch();
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(firefox);
    QAction *report = item(QStringLiteral("send:"));
    ASSERT_TRUE(report);
    // A reference, so the checks below see whatever the recorder has gathered by then.
    const QStringList &attached = recording->reviewedAttachments;
    backEnd().queueAnswer(1);  // "cancel": the reviewer is not even asked
    report->trigger();
    EXPECT_TRUE(attached.isEmpty());
    // In this question 0 goes ahead and 1 cancels, the reverse of the question asked before
    // visiting many bookmarks.
    backEnd().queueAnswer(0);  // "send"
    report->trigger();
    EXPECT_EQ(recording->reviewedMisc.value(QStringLiteral("failed")).toString(), firefox->identifier());
    EXPECT_TRUE(attached.join(QLatin1Char('\n')).contains(firefox->browfile()->filePath())) << attached.join(QLatin1Char('\n')).toStdString();
    // The report page opened in the browser each time; nothing else was sent.
    EXPECT_EQ(visited.size(), 2);
}

// Every menu and item can be reached with Alt and a letter, the menus each with a letter of its
// own; Edit deletes and selects all; the nudge keys leave Ctrl+Alt+Up and Down to the desktop
// (its workspaces).
TEST_F(ApplicationControllerActionsTest, MenusHaveMnemonicsEditDeletesAndSelectsAllAndNudgeKeysLeaveTheDesktopsKeys)
{
    launch();
    // A std::function, because the check calls itself for each submenu. Every call has its own set
    // of letters.
    const std::function<void(QWidget *, const QString &)> check = [&](QWidget *menu, const QString &where) {
        QSet<QChar> letters;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            // The letter is the one after the ampersand: in "E&dit" it is at 1 and the letter is
            // d. An ampersand at the very end has no letter and fails too.
            const qsizetype at = a->text().indexOf(QLatin1Char('&'));
            if (at < 0 || at + 1 >= a->text().size()) {
                ADD_FAILURE() << where.toStdString() << ": no mnemonic in " << a->text().toStdString();
                continue;
            }
            const QChar letter = a->text().at(at + 1).toLower();
            // Only the menu bar needs distinct letters; inside a menu two items may share one.
            if (menu == controller->mainMenu()) {
                EXPECT_FALSE(letters.contains(letter)) << where.toStdString() << ": " << a->text().toStdString();
            }
            letters.insert(letter);
            if (a->menu())
                check(a->menu(), a->text());
        }
    };
    check(controller->mainMenu(), QStringLiteral("menu bar"));

    QAction *remove = item(QStringLiteral("delete:"));
    QAction *all = item(QStringLiteral("selectAll:"));
    ASSERT_TRUE(remove);
    ASSERT_TRUE(all);
    EXPECT_EQ(remove->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_EQ(all->shortcut(), QKeySequence(QKeySequence::SelectAll));
    // Installed before the document opens, so that the document gets a real main window, and taken
    // out again once it is closed.
    MainWindowController::installAsMainWindowMaker();
    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    ASSERT_TRUE(safari);
    safari->showWindow();
    auto *main = dynamic_cast<MainWindowController *>(safari->mainWindowController().get());
    ASSERT_TRUE(main);
    QApplication::setActiveWindow(main->window());
    const size_t before = safari->root()->extractBookmarksOnly().size();
    // Exactly one bookmark is selected, which is why the count must fall by exactly one after the
    // deletion.
    main->showItems({safari->root()->extractBookmarksOnly().front()}, true, true);
    remove->trigger();
    EXPECT_EQ(safari->root()->extractBookmarksOnly().size(), before - 1);
    all->trigger();
    EXPECT_GT(main->selectedObjects().size(), 1u);
    safari->close();
    BmWindowServices::mainWindowMaker() = nullptr;

    for (const char *nudge : {"nudgeSelectionUp:", "nudgeSelectionDown:"}) {
        const QKeySequence key = item(QString::fromLatin1(nudge))->shortcut();
        // Without this an item with no shortcut at all would pass the two checks that follow.
        EXPECT_FALSE(key.isEmpty()) << nudge;
        EXPECT_NE(key, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up)) << nudge;
        EXPECT_NE(key, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down)) << nudge;
    }
}
