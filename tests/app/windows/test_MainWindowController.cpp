// The main window on real collections, on the offscreen platform: the outline of the tree,
// in-place renames, deletion and moves by drag with undo and redo, the sort link of the status
// line, saving and closing; then the status texts, the context menu and paste.

#include "MainWindowTestEnv.h"
#include "support/TestSupport.h"

#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/WindowPanels.h"

#include "app/document/BmPasteboard.h"
#include "app/windows/BmSystemClipboard.h"
#include "app/document/UIManager.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxProgTextField.h"
#include "platform/NotificationCenter.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

using platform::Value;

namespace {

// One case of the parameterized test: the browser name that the document is opened with, and the
// path of its fixture below the real-world fixtures directory. The leading slash in fixture is
// needed, because SetUp appends the path to that directory without a separator.
struct Collection {
    const char *browser;
    const char *fixture;
};

// Depth-first search in document order: each child is tested before its own descendants, and these
// before its next sibling. The starting item itself is never tested, so a search from the bar
// cannot return the bar. Gives nullptr when nothing matches; from must not be null.
BmItemPtr findItem(const BmItemPtr &from, const std::function<bool(const BmItem &)> &test)
{
    for (const BmItemPtr &child : from->children()) {
        if (test(*child))
            return child;
        if (BmItemPtr found = findItem(child, test))
            return found;
    }
    return nullptr;
}

// The comparison is exact and case-sensitive. When several items share the name, the first in
// document order wins.
BmItemPtr findNamed(const BmItemPtr &from, const QString &name)
{
    return findItem(from, [&](const BmItem &i) { return i.name() == name; });
}

// Undo and redo as the Edit menu gives them: the step ends first, the views follow.
class MainWindowUndoTestEnv : public MainWindowTestEnv {
protected:
    // The undo goes to the editor's manager but the refresh goes to doc, so doc has to be the
    // document that editor is working on.
    void undo(const std::shared_ptr<BmDoc> &doc)
    {
        endStep();
        editor->undoManager()->undo();
        doc->updateViews();
        endStep();
    }
    void redo(const std::shared_ptr<BmDoc> &doc)
    {
        endStep();
        editor->undoManager()->redo();
        doc->updateViews();
        endStep();
    }
};

// The undo helpers come from the base class and the fixture data from GetParam(), so one test body
// runs unchanged on each collection.
class MainWindowOnCollection : public MainWindowUndoTestEnv, public ::testing::WithParamInterface<Collection> {
protected:
    void SetUp() override
    {
        MainWindowUndoTestEnv::SetUp();
        ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + QLatin1String(GetParam().fixture));
    }
    // The names of the top-level rows as the outline shows them.
    static QStringList topRows(QuendleOutlineView *outline)
    {
        // rowCount() without an argument counts the children of the invalid index, so rows inside
        // expanded folders are left out.
        QStringList rows;
        for (int row = 0; row < outline->model()->rowCount(); ++row)
            rows << outline->model()->index(row, 0).data().toString();
        return rows;
    }
};

}  // namespace

// The steps share one bookmark and depend on their order: each leaves the tree in the state that
// the next one starts from, and the save at the end writes the sum of them.
TEST_P(MainWindowOnCollection, ShowsTheTreeAndEditsItWithUndoRedoSortAndSave)
{
    const auto doc = openInWindow(QLatin1String(GetParam().browser), QLatin1String(GetParam().fixture));
    ASSERT_TRUE(doc);
    MainWindowController *w = windowOf(doc);
    ASSERT_TRUE(w);
    // Later steps open an inline editor and read row rectangles, which need a window that is shown
    // and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    QuendleOutlineView *outline = w->bookmarksOutlineView();

    // The bar and the menu are top-level rows under the names the document gave them.
    const QStringList rows = topRows(outline);
    ASSERT_TRUE(doc->bookmarksBar());
    EXPECT_TRUE(rows.contains(doc->bookmarksBar()->name())) << rows.join(", ").toStdString();
    // The menu is checked only where the collection has one, while the bar is required of both.
    if (doc->bookmarksMenu()) {
        EXPECT_TRUE(rows.contains(doc->bookmarksMenu()->name())) << rows.join(", ").toStdString();
    }
    // 1 stands for the tree; the flat list gives -1.
    EXPECT_EQ(w->displayHierarchyOn(), 1);

    // Rename in place.
    const BmItemPtr bookmark = findItem(doc->root(), [](const BmItem &i) { return i.isBookmark(); });
    ASSERT_TRUE(bookmark);
    // Taken as a copy before the edit, to compare with the name that undo brings back.
    const QString oldName = bookmark->name();
    // The row is brought into view and selected first, so that edit() gets the index of a row that
    // is on display.
    w->showItem(bookmark, true);
    outline->edit(outline->indexOfItem(bookmark.get()));
    // Qt item views create their inline editors as children of the viewport, so the open editor is
    // found there without access to the delegate.
    auto *line = outline->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(line);
    line->setText(QStringLiteral("Renamed in place"));
    // setText changes only the editor widget. The Return key makes the delegate commit the text to
    // the model and close the editor.
    QTest::keyClick(line, Qt::Key_Return);
    endStep();
    EXPECT_EQ(bookmark->name(), QStringLiteral("Renamed in place"));
    EXPECT_TRUE(outline->indexOfItem(bookmark.get()).isValid());
    EXPECT_EQ(outline->indexOfItem(bookmark.get()).data().toString(), QStringLiteral("Renamed in place"));
    EXPECT_TRUE(w->window()->isWindowModified());
    // File work that ends without a save (a save that failed) names the window again: the
    // title keeps the place of its edited mark.
    w->startProgressCircularFileIO();
    w->stopProgressCircularFileIO();
    // The mark follows the collection's name, not the application's.
    const QString title = w->window()->windowTitle();
    // windowTitle() returns the title with its raw placeholder. Qt draws an asterisk in that place
    // while the window is marked as modified, and nothing otherwise.
    EXPECT_TRUE(title.contains(QLatin1String("[*]"))) << title.toStdString();
    EXPECT_TRUE(title.startsWith(doc->displayName() + QStringLiteral("[*]"))) << title.toStdString();
    // Undo clears the selection (the edit undone then shows its item).
    w->showItem(doc->bookmarksBar(), true);
    // The bar was selected just before, so finding the bookmark selected after the undo shows that
    // the undo selected it, and not that an old selection was left over.
    undo(doc);
    EXPECT_EQ(bookmark->name(), oldName);
    EXPECT_EQ(outline->selectedObjects(), BmItemList{bookmark});
    redo(doc);
    EXPECT_EQ(bookmark->name(), QStringLiteral("Renamed in place"));

    // Delete with the key.
    const BmItemPtr parent = bookmark->parentPtr();
    // Parent and index are recorded while the bookmark is still in the tree; once it is deleted,
    // parent() is null and they can no longer be read from it.
    const int index = bookmark->index();
    w->showItem(bookmark, true);
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Delete);
    endStep();
    // The shared pointer held here keeps the deleted item alive, so its missing parent can be
    // checked directly.
    EXPECT_EQ(bookmark->parent(), nullptr);
    EXPECT_FALSE(outline->indexOfItem(bookmark.get()).isValid());
    undo(doc);
    EXPECT_EQ(bookmark->parent(), parent.get());
    EXPECT_EQ(bookmark->index(), index);
    redo(doc);
    EXPECT_EQ(bookmark->parent(), nullptr);
    // Puts the bookmark back once more, because the drag below needs it in its old folder.
    undo(doc);

    // Move by dropping the bookmark on a folder elsewhere.
    const BmItemPtr folder = findItem(doc->root(), [&](const BmItem &i) {
        // Leaves out the present parent, where a drop would not change the parent, and the folders
        // that contain that parent. What remains is a folder in another part of the tree.
        return i.isFolder() && &i != parent.get() && !parent->isDescendantOf(&i);
    });
    ASSERT_TRUE(folder);
    // Both rows have to be on display before the drop point is computed, since a row inside a
    // closed folder has an empty rectangle.
    w->showItems({bookmark, folder}, false, true);
    const int foldersChildren = folder->numberOfChildren();
    // The caller owns the mime data, and it has to outlive the simulated drag, which gets only a
    // raw pointer.
    std::unique_ptr<QMimeData> drag(outline->dataSource()->mimeDataForItems({bookmark}));
    // Read after the rows were brought into view, because expanding or scrolling moves them. The
    // rectangle is in viewport coordinates.
    const QRect target = outline->visualRect(outline->indexOfItem(folder.get()));
    ASSERT_TRUE(target.isValid());
    EXPECT_EQ(dragInto(outline, drag.get(), target.center(), Qt::NoModifier, true), Qt::MoveAction);
    endStep();
    EXPECT_EQ(folder->numberOfChildren(), foldersChildren + 1);
    EXPECT_TRUE(findNamed(folder, bookmark->name()));
    EXPECT_NE(bookmark->parent(), parent.get());
    undo(doc);
    EXPECT_EQ(folder->numberOfChildren(), foldersChildren);
    EXPECT_EQ(bookmark->parent(), parent.get());
    redo(doc);
    EXPECT_EQ(folder->numberOfChildren(), foldersChildren + 1);
    // The drag array is reached through static calls and does not belong to this document, so it
    // is emptied here instead of being carried into later drags.
    BmPasteboard::clearDragArray();

    // Sort from the status line's link.
    doc->uiManager()->tellUnsorted();
    // The collection has just been declared unsorted, so the status line should offer the sort
    // link. Without that call the result would depend on the edits made above.
    w->showResultsSort();
    EXPECT_EQ(w->progressText(), KxLocalizedString(QStringLiteral("bookmarksUnsorted")));
    EXPECT_EQ(w->progressLinkText(), KxLocalizedString(QStringLiteral("080_sort")));
    // Clicking the link does the sort itself: afterwards the order is no longer stale, the text
    // has changed and the link is gone.
    w->clickProgressLink();
    endStep();
    EXPECT_FALSE(doc->uiManager()->sortingIsStale());
    EXPECT_EQ(w->progressText(), KxLocalizedString(QStringLiteral("bookmarksWereJustSorted")));
    EXPECT_TRUE(w->progressLinkText().isEmpty());
    EXPECT_TRUE(outline->model()->rowCount() > 0);

    // Save.
    ASSERT_TRUE(doc->isDocumentEdited());
    // Zero means success, both here and for loadBookmarksFile below.
    EXPECT_EQ(doc->saveClose(false), 0);
    endStep();
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(w->window()->isWindowModified());
    // Opens the saved file as a second, independent document, so the comparison reads what reached
    // the disk and not the tree in memory.
    const auto again = BmDoc::bmDocWithBrowfile(Browfile::initWithBrowservName(
        QLatin1String(GetParam().browser), QString(), Browfile::kStoreMediaStandalone, QString(), QString(),
        doc->browfile()->filePath()));
    ASSERT_EQ(again->loadBookmarksFile(), 0);
    // Both trees are flattened to plain values, because the items of the two documents are
    // different objects and their pointers could never match.
    EXPECT_EQ(flattenTree(*again->root()), flattenTree(*doc->root()));
}

INSTANTIATE_TEST_SUITE_P(RealWorld, MainWindowOnCollection,
                         ::testing::Values(Collection{"Safari", "/safari/safari8-2015-defaults-readinglist.bookmarks.plist"},
                                           Collection{"Firefox", "/netscape-html/firefox46-export-nested.html"}),
                         [](const ::testing::TestParamInfo<Collection> &info) {
                             // The browser name becomes the suffix of the test name. GoogleTest
                             // accepts only letters, digits and underscores there and needs each
                             // suffix to be unique, so a second collection of the same browser
                             // would need another naming rule.
                             return std::string(info.param.browser);
                         });

namespace {
// Base of the tests that need just one collection. SetUp only checks for the fixture file; a test
// opens it by calling openSafari().
class MainWindowTest : public MainWindowUndoTestEnv {
protected:
    void SetUp() override
    {
        MainWindowUndoTestEnv::SetUp();
        ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + kSafari);
    }
    void TearDown() override
    {
        // The two raw pointers are cleared and the document is released before the base class
        // takes down the environment, so nothing here refers to a window that is already gone.
        outline = nullptr;
        w = nullptr;
        doc.reset();
        MainWindowUndoTestEnv::TearDown();
    }
    static inline const QString kSafari = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");

    // The Safari fixture open in its main window: doc, its window w and w's outline.
    void openSafari()
    {
        // A failing ASSERT returns from this helper only, not from the test. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with null pointers.
        doc = openInWindow(QStringLiteral("Safari"), kSafari);
        ASSERT_TRUE(doc);
        w = windowOf(doc);
        ASSERT_TRUE(w);
        outline = w->bookmarksOutlineView();
        ASSERT_TRUE(outline);
    }

    // A shared reference that keeps the document alive; the closing test gives it up on purpose.
    std::shared_ptr<BmDoc> doc;
    // Borrowed, as is outline: both are valid only as long as the window exists, and the window
    // goes with its document.
    MainWindowController *w = nullptr;
    QuendleOutlineView *outline = nullptr;
};
}  // namespace

TEST_F(MainWindowTest, StatusTextsNameTheFileItsFormatAndTheCounts)
{
    // Held in a named variable for the whole test, because the expectations below are literal
    // English texts and not looked-up strings.
    const testsupport::EnglishStrings english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(openSafari());

    // A standalone file shows its format.
    EXPECT_EQ(w->fileFormatText(), QStringLiteral("File format: Safari"));
    // The name column counts what the tree holds: the file has twelve bookmarks in its bar and
    // one in its reading list, a folder.
    EXPECT_EQ(w->nameColumnHeading(), QStringLiteral("Name  (1 folder, 13 bookmarks)"));
    // With false as the first argument the heading is built from the two numbers and not from
    // folder statistics: 3 found of 40 gives "3/40 found".
    EXPECT_EQ(MainWindowController::nameColumnHeadingFor(false, {}, 3, 40), QStringLiteral("Name  (3/40 found)"));

    // The last-modification text comes from the collection's date.
    doc->browfile()->setPrefObject(Value(platform::Date{7.0e8}), QStringLiteral("lastModifiedAtServer"));
    // The date was written straight into the preferences of the browfile, so the window is told to
    // refresh before its text is read.
    w->updateWindow();
    EXPECT_TRUE(w->lastModifiedText().startsWith(QStringLiteral("Last modified: ")))
        << w->lastModifiedText().toStdString();
    // While the file is read or written the text is blank.
    w->startProgressCircularFileIO();
    // Refreshing in the middle of the file work checks that an update does not bring the text back
    // too early.
    w->updateWindow();
    EXPECT_TRUE(w->lastModifiedText().isEmpty());
    w->stopProgressCircularFileIO();
    // No updateWindow comes in between: stopping the progress has to restore the text by itself.
    EXPECT_FALSE(w->lastModifiedText().isEmpty());

    // The lineage of one selected item.
    const BmItemPtr bookmark = findItem(doc->bookmarksBar(), [](const BmItem &i) { return i.isBookmark(); });
    ASSERT_TRUE(bookmark);
    w->showItem(bookmark, true);
    // The lineage names only the folders above the item and not the item itself, so a bookmark
    // directly in the bar gives just the bar's name.
    EXPECT_EQ(w->lineageText(), QStringLiteral("Bookmarks Bar"));
    // Deeper down, the folders above it follow, each after a pointer.
    BmItemPtr deep = BmItem::bmItem();
    deep->setName(Value("Deep"));
    deep->setUrl(Value("http://deep.example/"));
    BmItemPtr inner = BmItem::bmItem();
    inner->setNodeType(BmItem::Folder);
    inner->setName(Value("Inner"));
    inner->setChildren(BmItemList{deep});
    // setChildren sets the whole list, so the present children are copied and the new folder is
    // appended; passing only the new folder would drop the others.
    BmItemList barItems = doc->bookmarksBar()->children();
    barItems.push_back(inner);
    doc->bookmarksBar()->setChildren(barItems);
    // The items were attached without the editor, so the outline is reloaded by hand before a row
    // for the deep item can be shown.
    w->reloadOutline();
    w->showItem(deep, true);
    EXPECT_EQ(w->lineageText(), QStringLiteral("Bookmarks Bar \u25B8 Inner"));
}

TEST_F(MainWindowTest, TheSortResultFollowsTheFreshnessAndWaitsForARunningTask)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    doc->sort();
    EXPECT_EQ(w->progressText(), KxLocalizedString(QStringLiteral("bookmarksWereJustSorted")));

    // A queued task shows its verb, and the refresh leaves it there while it runs.
    bool ran = false;
    // The task runs inside this call, as the next check shows without any event loop in between.
    // The window still counts as busy until setBusy(false).
    w->queueInvocation([&] { ran = true; }, QStringLiteral("analyzing"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(w->progressText(), KxLocalizedString(QStringLiteral("analyzing")) + QChar(0x2026));
    w->updateWindow();
    EXPECT_EQ(w->progressText(), KxLocalizedString(QStringLiteral("analyzing")) + QChar(0x2026));
    // Ends the busy state by hand. The next updateWindow is then free to replace the verb, which
    // the refresh above had to leave alone.
    w->setBusy(false);
    w->updateWindow();
    EXPECT_NE(w->progressText(), KxLocalizedString(QStringLiteral("analyzing")) + QChar(0x2026));
}

TEST_F(MainWindowTest, AddingPlacesTheNewItemBySelectionAndEditsItsName)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());

    const BmItemPtr bookmark = findItem(doc->bookmarksBar(), [](const BmItem &i) { return i.isBookmark(); });
    ASSERT_TRUE(bookmark);
    w->showItem(bookmark, true);
    // The argument picks the kind: 1 adds a bookmark and 0, used below, a folder.
    w->addNew(1);
    // The new item goes in behind the selected one, so the index of the selected one stays as it
    // was: with the bookmark at 0, the new item is at 1.
    const BmItemPtr added = bookmark->parentPtr()->childAtIndex(bookmark->index() + 1);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->url(), QStringLiteral("http://"));
    EXPECT_EQ(outline->selectedObjects(), BmItemList{added});
    // The editor is open on the new row, already filled with the placeholder name.
    const auto *nameEditor = outline->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(nameEditor);
    EXPECT_EQ(nameEditor->text(), KxLocalizedString(QStringLiteral("untitled")));

    // A folder selected: the new folder becomes its first child.
    const BmItemPtr folder = doc->bookmarksBar();
    w->showItem(folder, true);
    w->addNew(0);
    EXPECT_TRUE(folder->childAtIndex(0)->isFolder());
    EXPECT_EQ(folder->childAtIndex(0)->name(), KxLocalizedString(QStringLiteral("untitled")));
}

TEST_F(MainWindowTest, ContextMenuSelectsTheClickedRowUnlessItIsInTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    const BmItemPtr bar = doc->bookmarksBar();
    ASSERT_GE(bar->numberOfChildren(), 2);
    const BmItemPtr a = bar->childAtIndex(0), b = bar->childAtIndex(1);
    w->showItems({a, b}, true, true);
    ASSERT_EQ(outline->selectedObjects().size(), 2u);

    // Finds an action by its object name, which does not change with the language of the menu.
    // Gives nullptr when there is none, so callers assert on the result before they use it.
    auto actionNamed = [](QMenu *menu, const char *name) {
        for (QAction *action : menu->actions())
            if (action->objectName() == QLatin1String(name))
                return action;
        return static_cast<QAction *>(nullptr);
    };
    // The caller owns the returned menu. The clicked row b is part of the selection, so both items
    // have to stay selected while b alone becomes the clicked item.
    std::unique_ptr<QMenu> menu(outline->menuForIndex(outline->indexOfItem(b.get())));
    ASSERT_TRUE(menu);
    EXPECT_EQ(outline->selectedObjects().size(), 2u);
    EXPECT_EQ(outline->clickedItem(), b);
    ASSERT_TRUE(actionNamed(menu.get(), "deleteSelectedItems"));
    EXPECT_TRUE(actionNamed(menu.get(), "deleteSelectedItems")->isEnabled());
    // Its Inspector shows the inspector.
    ASSERT_TRUE(actionNamed(menu.get(), "inspector"));
    EXPECT_TRUE(actionNamed(menu.get(), "inspector")->isEnabled());
    int inspectorShown = 0;
    // Stands in for the application's panels and counts the calls through a reference to the local
    // counter, so the counter can be read without asking the object.
    struct CountingPanels final : WindowPanels {
        int &shown;
        explicit CountingPanels(int &s) : shown(s) {}
        void showInspector() override { ++shown; }
    } panels(inspectorShown);
    BmItemDocChildWindowController::setPanels(&panels);
    actionNamed(menu.get(), "inspector")->trigger();
    // The panels are registered through a static call, so the pointer is taken back here; left in
    // place, it would dangle once the local object is gone.
    BmItemDocChildWindowController::setPanels(nullptr);
    EXPECT_EQ(inspectorShown, 1);

    // The menu bar collection: a row outside the selection becomes the selection.
    const BmItemPtr menuCollection = doc->bookmarksMenu();
    ASSERT_TRUE(menuCollection);
    // The argument is evaluated first, so the new menu is built, and the selection changed, before
    // reset deletes the old menu.
    menu.reset(outline->menuForIndex(outline->indexOfItem(menuCollection.get())));
    EXPECT_EQ(outline->selectedObjects(), BmItemList{menuCollection});
    // A container selected: the sorted item is offered, the sort-prefix items are not.
    EXPECT_TRUE(actionNamed(menu.get(), "setSelectionSortedAction") || actionNamed(menu.get(), "setSelectionUnsortedAction"));
    // The action is in the menu but disabled, unlike the sorted action above, for which being
    // present is enough.
    EXPECT_FALSE(actionNamed(menu.get(), "addSortAtTopPrefixToNamesOfSelectedItems")->isEnabled());

    // An empty folder: nothing to visit.
    const BmItemPtr empty = BmItem::bmItemNodeType(BmItem::Folder);
    empty->setName(Value("Empty"));
    // Adds through the editor: the item, its new parent and the position in it, here the first
    // place in the bar.
    editor->parentingAction(BmTreeEditor::kAdd, {empty}, {bar}, {0});
    doc->updateViews();
    w->showItem(empty, false);
    menu.reset(outline->menuForIndex(outline->indexOfItem(empty.get())));
    EXPECT_FALSE(actionNamed(menu.get(), "visitSelectedItems")->isEnabled());
    EXPECT_FALSE(actionNamed(menu.get(), "clearFalseAlarmsOfSelectedItems")->isEnabled());
}

TEST_F(MainWindowTest, CopyThenPastePutsTheCopiesAfterTheSelectedBookmarkOrAtTheTopOfAFolder)
{
    const testsupport::EnglishStrings english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(openSafari());
    const BmItemPtr bar = doc->bookmarksBar();
    const BmItemPtr bookmark = findItem(bar, [](const BmItem &i) { return i.isBookmark(); });
    ASSERT_TRUE(bookmark);
    const BmItemPtr parent = bookmark->parentPtr();

    const auto namesIn = [](const BmItemPtr &folder) {
        QStringList names;
        for (const BmItemPtr &child : folder->children())
            names << child->name();
        return names;
    };
    // A snapshot of names in order, so the check after undo covers the position of every child as
    // well as their number.
    const QStringList before = namesIn(parent);

    w->showItem(bookmark, true);
    // Runs the copy by its action name, on whatever the outline has selected, so the selection has
    // to be set first.
    ASSERT_TRUE(outline->performSelectionAction(QStringLiteral("copy")));
    const int count = parent->numberOfChildren();
    outline->paste();
    endStep();
    ASSERT_EQ(parent->numberOfChildren(), count + 1);
    // The copy goes in behind the bookmark, so bookmark->index() is unchanged and the next index
    // is the copy.
    const BmItemPtr copy = parent->childAtIndex(bookmark->index() + 1);
    EXPECT_NE(copy, bookmark);
    EXPECT_EQ(copy->url(), bookmark->url());

    // The paste is one step: undone, the copy goes and the folder is as it was; redone, a copy
    // is back in the same place.
    EXPECT_EQ(editor->undoManager()->undoActionName(), QStringLiteral("Paste (Apple)"));
    undo(doc);
    EXPECT_EQ(namesIn(parent), before);
    redo(doc);
    ASSERT_EQ(parent->numberOfChildren(), count + 1);
    // The redone copy is checked by place and address and not against the earlier pointer, so redo
    // may bring back the same object or a fresh one.
    EXPECT_EQ(parent->childAtIndex(bookmark->index() + 1)->url(), bookmark->url());
    EXPECT_NE(parent->childAtIndex(bookmark->index() + 1), bookmark);

    w->showItem(bar, true);
    outline->paste();
    endStep();
    EXPECT_EQ(bar->childAtIndex(0)->url(), bookmark->url());

    // Nothing selected: nothing is pasted.
    const int barCount = bar->numberOfChildren();
    w->deselectAll();
    // The copied bookmark was pasted just before, so there is still something to paste; only the
    // missing selection stops it.
    outline->paste();
    EXPECT_EQ(bar->numberOfChildren(), barCount);
}

// Uses static functions only, so it needs neither a window nor a document.
TEST(QuendleOutlineViewDrags, HintsAndOperationsFollowTheModifiers)
{
    const QString copyHint = KxLocalizedString(QStringLiteral("holdDownOptToCopy"));
    const QString springHint = KxLocalizedString(QStringLiteral("holdDownShiftToInhibitSpring"));
    EXPECT_EQ(QuendleOutlineView::dragHint(true, 1, false, false, true), copyHint + "\n" + springHint);
    // With both middle flags set neither hint is given, and the result is an empty string without
    // a stray line break.
    EXPECT_EQ(QuendleOutlineView::dragHint(true, 1, true, true, true), QString());
    EXPECT_EQ(QuendleOutlineView::dragHint(false, 0, false, false, true), springHint);
    // Five items put a count line on top. The calls with a count of 1 or 0 get no such line. The
    // last flag is false here, so the hint about folders springing open is left out.
    EXPECT_EQ(QuendleOutlineView::dragHint(true, 5, false, false, false),
              KxLocalizedString(QStringLiteral("items%0"), "i", 5) + "\n" + copyHint);
    // The first flag tells whether the items are the outline's own, the second whether a copy is
    // asked for. Own items move unless a copy is asked for; items from elsewhere are copied.
    EXPECT_EQ(QuendleOutlineView::dropActionFor(true, false), Qt::MoveAction);
    EXPECT_EQ(QuendleOutlineView::dropActionFor(true, true), Qt::CopyAction);
    EXPECT_EQ(QuendleOutlineView::dropActionFor(false, false), Qt::CopyAction);
}

TEST_F(MainWindowTest, ShiftDuringADragKeepsFoldersClosedUntilAQuarterSecondAfter)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    const BmItemPtr bookmark = findItem(doc->bookmarksBar(), [](const BmItem &i) { return i.isBookmark(); });
    std::unique_ptr<QMimeData> drag(outline->dataSource()->mimeDataForItems({bookmark}));
    const QRect bar = outline->visualRect(outline->indexOfItem(doc->bookmarksBar().get()));
    // Own items move unless Ctrl is held.
    EXPECT_EQ(dragInto(outline, drag.get(), bar.center(), Qt::ShiftModifier, false), Qt::MoveAction);
    EXPECT_FALSE(outline->springLoadingEnabled());
    // A negative delay is how Qt's tree view turns off the opening of folders under a drag.
    EXPECT_EQ(outline->autoExpandDelay(), -1);
    // A timer turns the springing on again, so the test has to wait for it; reading the flag at
    // once would still give false.
    EXPECT_TRUE(testsupport::waitUntil([&] { return outline->springLoadingEnabled(); }));
    EXPECT_GT(outline->autoExpandDelay(), 0);
    BmPasteboard::clearDragArray();
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheDocumentBeforeAnnouncingIt)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    // The test lets go of the document below: then only the document controller keeps it.
    std::shared_ptr<BmDoc> closing = std::move(doc);
    // Starts as true, so only the observer can make it false. A notification that never came would
    // fail this check too.
    bool stillListed = true;
    int announced = 0;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Observes this one document only. The lambda captures local variables by reference and reads
    // closing, so closing must point to the document whenever the notification is sent.
    const auto token = center.addObserver(
        nullptr,
        [&](const platform::Notification &) {
            ++announced;
            stillListed = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(
                              closing->identifier())
                          != nullptr;
        },
        QString::fromLatin1(BmDoc::kDocumentWillClose), closing.get());
    // Drops the references held by the test environment. Together with the moved doc and the reset
    // of closing, no strong reference is left in the test.
    docs.clear();
    std::weak_ptr<BmDoc> weak = closing;
    const BmDoc *raw = closing.get();
    closing.reset();
    // The document controller's list keeps the document alive until the window closes.
    ASSERT_FALSE(weak.expired());
    (void)raw;
    // Takes a strong reference again for the time of the close, because the observer dereferences
    // closing to get the identifier.
    closing = weak.lock();
    EXPECT_TRUE(w->close());
    closing.reset();
    // The observer refers to local variables, so it has to go before they leave scope.
    center.removeObserver(token);
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(stillListed);
    // The document (and with it the window) goes once the closing event is over.
    EXPECT_FALSE(weak.expired());
    // The last release waits for the event loop, so it is awaited here. From this point w points
    // to a window that is gone and must not be used.
    EXPECT_TRUE(testsupport::waitUntil([&] { return weak.expired(); }));
}

namespace {

// Where the outline's rows differ from the tree below an item (the rows of its children,
// their order, and each collection's counts in the url column); empty when they agree.
QString rowsDifferFromTree(QAbstractItemModel *model, const QModelIndex &parent, const BmItem &item)
{
    // Gives the first difference found, as a readable text. The row count is compared before the
    // loop, so every index asked for below exists on both sides. For the whole tree, pass an
    // invalid index together with the root item.
    if (model->rowCount(parent) != item.numberOfChildren())
        return QStringLiteral("%1: %2 rows, %3 children")
            .arg(item.name())
            .arg(model->rowCount(parent))
            .arg(item.numberOfChildren());
    for (int row = 0; row < item.numberOfChildren(); ++row) {
        const BmItem &child = *item.children()[size_t(row)];
        const QModelIndex index = model->index(row, 0, parent);
        // Compares the item's address stored in the index and not its name, so rows with equal
        // names cannot be mixed up. Asking for the parent also checks the way back up.
        if (index.internalPointer() != &child || model->parent(index) != parent)
            return QStringLiteral("%1: row %2 is not %3").arg(item.name()).arg(row).arg(child.name());
        if (child.isContainer()) {
            const QString statistics = child.displayStatistics();
            const QString shown = model->index(row, 1, parent).data().toString();
            // Column 1 shows the statistics in parentheses, so "2 bookmarks" would be "(2
            // bookmarks)". A collection without statistics has an empty cell and not "()".
            if (shown != (statistics.isEmpty() ? QString() : QStringLiteral("(%1)").arg(statistics)))
                return QStringLiteral("%1 shows %2, has %3").arg(child.name(), shown, statistics);
            if (QString inner = rowsDifferFromTree(model, index, child); !inner.isEmpty())
                return inner;
        }
    }
    return {};
}

// Every bookmark's tags counted anew.
QHash<QString, int> tagsCountedByHand(const BmItemPtr &root)
{
    // Built from the tree on every call, with no stored state, so it can serve as the reference
    // for the counts the document keeps up to date. A tag counts once for each bookmark that has
    // it.
    QHash<QString, int> counts;
    root->visitTree([&](BmItem &item) {
        if (item.isBookmark())
            for (const QString &tag : item.objectForKey(BmItem::kTags).set())
                ++counts[tag];
    });
    return counts;
}

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture a
// local list.
QStringList modelTesterFailures;

void recordModelTesterFailure(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, so it is tested before it is compared. Messages of other
    // categories are dropped while this handler is installed.
    if (context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
        modelTesterFailures << message;
}

}  // namespace

TEST_F(MainWindowTest, EditsMoveOnlyTheRowsTheyTouchAndKeepSelectionExpansionAndCounts)
{
    const testsupport::EnglishStrings english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(openSafari());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    QAbstractItemModel *model = outline->model();
    modelTesterFailures.clear();
    const QtMessageHandler previousHandler = qInstallMessageHandler(recordModelTesterFailure);
    // In Warning mode the tester logs what it finds under qt.modeltest instead of aborting. The
    // handler installed above collects those messages for the check at the end.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // Builds the expected heading with the window's own formatter, so the test depends on the
    // counts and not on the wording: heading(1, 13) stands for 1 folder and 13 bookmarks.
    const auto heading = [](int folders, int bookmarks) {
        return MainWindowController::nameColumnHeadingFor(
            true, BmItem::displayStatistics({folders, bookmarks}), 0, 0);
    };

    const BmItemPtr bar = doc->bookmarksBar();
    const BmItemPtr folder = findItem(doc->root(), [](const BmItem &i) { return i.isFolder(); });
    ASSERT_TRUE(bar && folder);
    BmItemList barBookmarks;
    for (const BmItemPtr &child : bar->children())
        if (child->isBookmark())
            barBookmarks.push_back(child);
    ASSERT_GE(barBookmarks.size(), 3u);
    const BmItemPtr kept = barBookmarks[0], deleted = barBookmarks[1];
    // Recorded before the deletion, to check that undo puts the row back in the same place.
    const int deletedIndex = deleted->index();
    outline->expandItem(*bar);
    outline->expandItem(*folder);
    w->selectObjects({kept}, false);
    ASSERT_EQ(outline->selectedObjects(), BmItemList{kept});
    ASSERT_EQ(w->nameColumnHeading(), heading(1, 13));
    // Forgets the resets from opening and expanding, so the later counts cover only the edits.
    resets.clear();

    // A deletion, its undo and its redo: the rows follow, nothing is reset, and the
    // selection, the open folders and the counts (heading and collection rows) stay right.
    // (The edit itself clears the selection; a later refresh keeps what is selected.)
    editor->parentingAction(BmTreeEditor::kRemove, {deleted}, {}, {});
    doc->updateViews();
    endStep();
    EXPECT_FALSE(outline->indexOfItem(deleted.get()).isValid());
    EXPECT_EQ(rowsDifferFromTree(model, {}, *doc->root()), QString());
    // One of the 13 bookmarks is gone, so 12 remain; the folder count does not change.
    EXPECT_EQ(w->nameColumnHeading(), heading(1, 12));
    // The edit cleared the selection, so it is made again before the refresh that has to keep it.
    w->selectObjects({kept}, false);
    doc->updateViews();
    EXPECT_EQ(outline->selectedObjects(), BmItemList{kept});
    EXPECT_TRUE(outline->isExpanded(outline->indexOfItem(bar.get())));
    EXPECT_TRUE(outline->isExpanded(outline->indexOfItem(folder.get())));
    undo(doc);
    EXPECT_EQ(outline->indexOfItem(deleted.get()).row(), deletedIndex);
    EXPECT_EQ(rowsDifferFromTree(model, {}, *doc->root()), QString());
    EXPECT_EQ(w->nameColumnHeading(), heading(1, 13));
    EXPECT_TRUE(outline->isExpanded(outline->indexOfItem(folder.get())));
    redo(doc);
    EXPECT_EQ(w->nameColumnHeading(), heading(1, 12));
    EXPECT_EQ(rowsDifferFromTree(model, {}, *doc->root()), QString());
    // The deletion, its undo and its redo must all reach the view as row changes. A model reset
    // would make the view lose its expansion and selection.
    EXPECT_EQ(resets.count(), 0);

    // Deleting the selected row leaves no selection behind; a move is followed from its old
    // place to its new one.
    w->selectObjects({kept}, false);
    editor->parentingAction(BmTreeEditor::kRemove, {kept}, {}, {});
    doc->updateViews();
    endStep();
    EXPECT_TRUE(outline->selectedObjects().empty());
    editor->moveItem(barBookmarks[3], bar, 0);
    doc->updateViews();
    endStep();
    EXPECT_EQ(outline->model()->index(0, 0, outline->indexOfItem(bar.get())).data().toString(),
              barBookmarks[3]->name());
    EXPECT_EQ(rowsDifferFromTree(model, {}, *doc->root()), QString());
    // The second deletion takes 12 down to 11. The move changes only the order and not the count.
    EXPECT_EQ(w->nameColumnHeading(), heading(1, 11));
    EXPECT_EQ(resets.count(), 0);

    // Tags counted once are kept up to date by tag edits and by bookmarks that come and go.
    (void)doc->countedTags();
    // The tags were counted once just before, so these edits have to update an existing count.
    // "kept" ends up on two bookmarks and "other" on one.
    editor->addTags({QStringLiteral("kept"), QStringLiteral("other")}, {barBookmarks[2]});
    editor->addTags({QStringLiteral("kept")}, {barBookmarks[3]});
    EXPECT_TRUE(doc->countedTags().contains(QStringLiteral("other")));
    EXPECT_EQ(doc->countedTags(), tagsCountedByHand(doc->root()));
    editor->parentingAction(BmTreeEditor::kRemove, {barBookmarks[2]}, {}, {});
    // The removed bookmark was the only one tagged "other", so the entry has to disappear and not
    // stay with a count of zero. "kept" goes from 2 to 1.
    EXPECT_FALSE(doc->countedTags().contains(QStringLiteral("other")));
    EXPECT_EQ(doc->countedTags(), tagsCountedByHand(doc->root()));
    undo(doc);
    EXPECT_EQ(doc->countedTags(), tagsCountedByHand(doc->root()));
    undo(doc);
    EXPECT_EQ(doc->countedTags(), tagsCountedByHand(doc->root()));

    // A batch of many new bookmarks and a sort are shown by one reset, just as right.
    BmItemList added;
    for (int n = 0; n < 300; ++n) {
        added.push_back(BmItem::bmItemNodeType(BmItem::Bookmark));
        added.back()->setName(Value(QStringLiteral("Added %1").arg(n)));
        added.back()->setUrl(Value(QStringLiteral("https://example.com/%1").arg(n)));
    }
    // One position serves for the whole batch: all 300 items go in from the top of the folder.
    editor->parentingAction(BmTreeEditor::kAdd, added, {folder}, {0});
    doc->updateViews();
    endStep();
    EXPECT_EQ(rowsDifferFromTree(model, {}, *doc->root()), QString());
    // The undo above brought the removed bookmark back, so 11 bookmarks plus the 300 new ones make
    // 311.
    EXPECT_EQ(w->nameColumnHeading(), heading(1, 311));
    // The spy was last cleared before the first deletion, so this also shows that the tag edits
    // and their undos caused no reset.
    EXPECT_EQ(resets.count(), 1);
    doc->sort();
    endStep();
    EXPECT_EQ(rowsDifferFromTree(model, {}, *doc->root()), QString());
    EXPECT_EQ(w->nameColumnHeading(), heading(1, 311));

    // The handler is process-wide, so the earlier one is put back before the test ends; otherwise
    // the messages of later tests would be swallowed.
    qInstallMessageHandler(previousHandler);
    EXPECT_TRUE(modelTesterFailures.isEmpty()) << modelTesterFailures.join('\n').toStdString();
}

TEST_F(MainWindowTest, TheFlatListShowsTheBookmarksAndCountsThemInTheHeading)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    const BmItemPtr bookmark = findItem(doc->bookmarksBar(), [](const BmItem &i) { return i.isBookmark(); });
    w->showItem(bookmark, true);

    // Segment 0 is the flat list and segment 1 the tree.
    doc->setDisplayHierarchyFromSelectedSegment(0);
    EXPECT_EQ(w->displayHierarchyOn(), -1);
    // Counted from the tree and not taken from the outline, so the row count is compared with an
    // independent number.
    const int bookmarks = doc->root()->addFolderStatistics().bookmarks;
    ASSERT_EQ(outline->model()->rowCount(), bookmarks);
    for (int row = 0; row < outline->model()->rowCount(); ++row)
        EXPECT_TRUE(outline->itemAtIndex(outline->model()->index(row, 0))->isBookmark());
    // Nothing is filtered out, so both numbers are the same: 13 bookmarks would read "13/13
    // found".
    EXPECT_EQ(w->nameColumnHeading(), MainWindowController::nameColumnHeadingFor(false, {}, bookmarks, bookmarks));
    // The selection survives the change of display.
    EXPECT_EQ(outline->selectedObjects(), BmItemList{bookmark});

    doc->setDisplayHierarchyFromSelectedSegment(1);
    EXPECT_EQ(w->displayHierarchyOn(), 1);
    EXPECT_EQ(outline->selectedObjects(), BmItemList{bookmark});
}

TEST_F(MainWindowTest, TheExpandMenuOpensEveryLevelRemembersTheDepthAndKeepsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    // A folder three levels down.
    BmItemPtr parent = doc->bookmarksBar();
    // Each folder is added as the first child of the one before it. After the loop parent is the
    // innermost folder, "three", which gets the bookmark that makes it worth opening.
    for (const char *name : {"one", "two", "three"}) {
        const BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
        folder->setName(Value(name));
        editor->parentingAction(BmTreeEditor::kAdd, {folder}, {parent}, {0});
        parent = folder;
    }
    const BmItemPtr deep = BmItem::bmItemNodeType(BmItem::Bookmark);
    deep->setName(Value("deep"));
    editor->parentingAction(BmTreeEditor::kAdd, {deep}, {parent}, {0});
    doc->updateViews();
    const BmItemPtr bookmark = findNamed(doc->root(), QStringLiteral("Apple"));
    ASSERT_TRUE(bookmark);
    w->showItem(bookmark, true);

    w->expandOutlineToDepthInPopUpMenu(1);
    EXPECT_EQ(doc->browfile()->prefIntegerForKey(QStringLiteral("keyLastOutlineExpansionDepth")), 1);
    // At depth 1 the innermost folder has to stay closed, which makes the check after the larger
    // depth meaningful.
    EXPECT_FALSE(outline->isExpanded(outline->indexOfItem(parent.get())));
    w->expandOutlineToDepthInPopUpMenu(7);
    EXPECT_EQ(doc->browfile()->prefIntegerForKey(QStringLiteral("keyLastOutlineExpansionDepth")), 7);
    // Climbs from the bookmark's folder towards the root and checks each level on the way. The
    // root itself has no row, so the loop stops before it.
    for (BmItem *a = deep->parent(); a && !a->isRoot(); a = a->parent())
        EXPECT_TRUE(outline->isExpanded(outline->indexOfItem(a))) << a->name().toStdString();
    EXPECT_EQ(outline->selectedObjects(), BmItemList{bookmark});
    EXPECT_TRUE(outline->isVisibleItem(bookmark.get()));
}

TEST_F(MainWindowTest, MoveToMenuListsTheOpenDocumentsAndTheirFoldersAndMovesTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    const BmItemPtr bookmark = findNamed(doc->root(), QStringLiteral("Apple"));
    ASSERT_TRUE(bookmark && doc->bookmarksMenu());
    w->showItem(bookmark, true);

    std::unique_ptr<QMenu> menu(outline->menuForIndex(outline->indexOfItem(bookmark.get())));
    // Looks only at actions that carry a submenu, and matches either the object name or the shown
    // text: "moveTo" is found by the first, the document's menu by its display name.
    auto submenuNamed = [](QMenu *m, const QString &name) -> QMenu * {
        for (QAction *a : m->actions())
            if (a->menu() && (a->objectName() == name || a->text() == name))
                return a->menu();
        return nullptr;
    };
    QMenu *moveTo = submenuNamed(menu.get(), QStringLiteral("moveTo"));
    ASSERT_TRUE(moveTo);
    // The menu is never shown on screen, so the signal is emitted by hand; the submenu is looked
    // up only after it, as its entries are expected by then. The same is done for the document's
    // menu.
    emit moveTo->aboutToShow();
    QMenu *documentMenu = submenuNamed(moveTo, doc->displayName());
    ASSERT_TRUE(documentMenu) << doc->displayName().toStdString();
    emit documentMenu->aboutToShow();
    QAction *target = nullptr;
    // In the text of a Qt action a single ampersand marks a shortcut key, so a literal one is
    // doubled: a folder named "A & B" is listed as "A && B".
    for (QAction *a : documentMenu->actions())
        if (a->text() == QString(doc->bookmarksMenu()->name()).replace('&', "&&"))
            target = a;
    ASSERT_TRUE(target);
    target->trigger();
    endStep();
    ASSERT_GT(doc->bookmarksMenu()->numberOfChildren(), 0);
    EXPECT_EQ(doc->bookmarksMenu()->childAtIndex(0)->url(), bookmark->url());
    // Together with the check above this tells a move from a copy: the item is in the menu and no
    // longer in the bar.
    EXPECT_FALSE(findNamed(doc->bookmarksBar(), QStringLiteral("Apple")));
}

// Copy and paste through the desktop's clipboard: a copy offers other programs the addresses
// (as a URL list and as text), and what another program copied pastes as new bookmarks, one
// undoable step.
TEST_F(MainWindowTest, CopyAndPasteGoThroughTheDesktopsClipboard)
{
    ASSERT_NO_FATAL_FAILURE(openSafari());
    BmSystemClipboard desktop;
    // The editor gets a pointer to a local object, so it must be given up before this test
    // returns; the last line does that.
    editor->setClipboard(&desktop);
    const BmItemPtr bar = doc->bookmarksBar();
    // An address is required, because the text and the URL list on the clipboard are compared with
    // it.
    const BmItemPtr bookmark = findItem(bar, [](const BmItem &i) { return i.isBookmark() && !i.url().isEmpty(); });
    ASSERT_TRUE(bookmark);
    w->showItem(bookmark, true);
    ASSERT_TRUE(outline->performSelectionAction(QStringLiteral("copy")));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), bookmark->url());
    ASSERT_EQ(copied->urls().size(), 1);
    // Both sides pass through QUrl, so a difference in how the address is written out does not
    // count as a failure.
    EXPECT_EQ(copied->urls().front().toString(), QUrl(bookmark->url()).toString());
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("QuendleBmItemPboardType")));

    // Another program copies two addresses.
    auto *other = new QMimeData();
    other->setUrls({QUrl(QStringLiteral("https://one.example/a")), QUrl(QStringLiteral("https://two.example/b"))});
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(other);
    w->showItem(bar, true);
    const int count = bar->numberOfChildren();
    outline->paste();
    endStep();
    // A selected folder receives the pasted items at its top, in the order in which they were
    // copied, and a single undo removes both.
    ASSERT_EQ(bar->numberOfChildren(), count + 2);
    EXPECT_EQ(bar->childAtIndex(0)->url(), QStringLiteral("https://one.example/a"));
    EXPECT_EQ(bar->childAtIndex(1)->url(), QStringLiteral("https://two.example/b"));
    undo(doc);
    EXPECT_EQ(bar->numberOfChildren(), count);

    // Text of another program: one bookmark per line.
    QGuiApplication::clipboard()->setText(QStringLiteral("https://three.example/\n"));
    w->showItem(bar, true);
    outline->paste();
    endStep();
    // The text ends with a line break, yet only one bookmark is added: the empty rest after it
    // makes none.
    ASSERT_EQ(bar->numberOfChildren(), count + 1);
    EXPECT_EQ(bar->childAtIndex(0)->url(), QStringLiteral("https://three.example/"));
    editor->setClipboard(nullptr);
}
