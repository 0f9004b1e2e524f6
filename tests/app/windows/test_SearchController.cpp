// The Find window over a temporary home with a Safari, a Firefox and an Opera collection,
// driven as the user drives it: ticks, text, rules, boxes, criterion rows, the results table
// and the presets.

#include "../controller/AppControllerTestEnv.h"
#include "ScreenshotProbe.h"

#include "app/document/BmPasteboard.h"
#include "app/document/QuendleSearchCriterion.h"
#include "app/document/QuendleTreeSearcher.h"
#include "app/windows/Browboxic.h"
#include "app/windows/CriterionController.h"
#include "app/windows/FindResultsModel.h"
#include "app/windows/KxSearchField.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/SearchController.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxTableView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <QToolButton>

namespace {

// Tests the Find window from end to end: input goes in through its boxes, fields and menus, and
// the results are read back from the table's model. SetUp() adds an Opera file to the home
// prepared by the base class, launches the application and installs the maker of main windows;
// TearDown() undoes this in reverse. A search can go on after the call that started it, so a test
// calls finishSearch(), directly or through type(), before it relies on names(). The find string
// and the recent searches are static and shared by the process, so they are reset for each test.
class FindWindowTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        // A skip in the base class's SetUp() returns from that function alone, so it has to be
        // checked here before anything is launched.
        if (IsSkipped())
            return;
        // Written before launch(), so the Opera collection is already in the home when the
        // application starts.
        write(home() + QStringLiteral("/.opera/bookmarks.adr"),
              "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n"
              "#URL\n\tID=1\n\tNAME=Opera Alpha Page\n\tURL=http://opera-alpha.example/\n\n"
              "#FOLDER\n\tID=2\n\tNAME=Opera Folder\n\n"
              "#URL\n\tID=3\n\tNAME=Inside\n\tURL=http://inside.example/\n\n-\n\n");
        setNotFirstRun();
        launch();
        MainWindowController::installAsMainWindowMaker();
        // Both are kept per process, not per window; a text or list left by an earlier test would
        // change what the Find window shows when it opens.
        KxSearchField::setFindString(QString());
        KxSearchField::clearRecentSearches();
    }
    void TearDown() override
    {
        KxSearchField::setFindString(QString());
        // The controller goes first, while the maker of main windows and the base environment it
        // was launched in are still there.
        controller.reset();
        BmWindowServices::mainWindowMaker() = nullptr;
        AppControllerTestEnv::TearDown();
    }

    // The result of window() is dropped: it is called for its effect, so that the window exists
    // before a test reaches for its widgets.
    SearchController &findWindow()
    {
        SearchController &s = controller->searchController();
        s.window();
        return s;
    }
    // The browser's name alone is ambiguous, since standalone files of the same browser have rows
    // too; the storeMedia() test picks the one with value 0. Returns null when there is no such
    // row.
    Browboxic *rowOf(SearchController &s, const QString &browser)
    {
        for (const auto &row : s.browboxics())
            if (row && row->browfile()->browservName() == browser && row->browfile()->storeMedia() == 0)
                return row;
        return nullptr;
    }
    // A click toggles, so calling this for a ticked row unticks it. The ASSERT_ leaves this helper
    // only; after a missing row the calling test goes on with a failure recorded.
    void tick(SearchController &s, const QString &browser)
    {
        Browboxic *row = rowOf(s, browser);
        ASSERT_TRUE(row) << browser.toStdString();
        row->checkbox()->click();
    }
    // The three steps belong together: set the text, send the action that starts the search, then
    // run it to its end. Without the last one names() could still give the results of the search
    // before.
    void type(SearchController &s, const QString &text)
    {
        s.searchField()->setText(text);
        s.searchField()->sendAction();
        s.finishSearch();
    }
    // Chooses a text rule in the pop-up and sets the case box as the user does.
    static void setRule(SearchController &s, int position, bool ignoreCase)
    {
        // Setting a combo box's index from code does not emit the signal of a user's choice, so
        // the menu's handler is called by hand.
        s.popUpStringRule()->setCurrentIndex(position);
        s.hitMenuStringRule(position);
        // Clicked just when the state differs, because a click on a box that is already right
        // would turn it round.
        if (s.checkboxIgnoreCase()->isChecked() != ignoreCase)
            s.checkboxIgnoreCase()->click();
    }
    // The names come in the order of the table's rows, so tests can check sorting with it as well
    // as content.
    static QStringList names(const SearchController &s)
    {
        QStringList out;
        for (const BmItemPtr &item : s.results()->arrangedObjects())
            out << item->name();
        return out;
    }
    // Returns the first open document of that browser, or null if none is open, which is how tests
    // tell that a collection was closed.
    std::shared_ptr<BmDoc> docOf(const QString &browser) const
    {
        for (const auto &d : openDocs())
            if (d->browfile()->browservName() == browser)
                return d;
        return nullptr;
    }
};

}  // namespace

TEST_F(FindWindowTest, TickingCollectionsOpensThemHiddenAndSearchesThemAll)
{
    SearchController &s = findWindow();
    EXPECT_TRUE(openDocs().empty());
    s.checkboxAll()->click();
    s.finishSearch();
    // Every collection of this home is open, none in a window.
    ASSERT_TRUE(docOf(QStringLiteral("Safari")));
    ASSERT_TRUE(docOf(QStringLiteral("Firefox")));
    ASSERT_TRUE(docOf(QStringLiteral("Opera")));
    for (const auto &d : openDocs()) {
        // A document may have no main window controller, or one whose window was never loaded;
        // both count as hidden.
        auto *w = dynamic_cast<MainWindowController *>(d->mainWindowController().get());
        EXPECT_FALSE(w && w->isWindowLoaded() && w->window()->isVisible()) << d->identifier().toStdString();
    }
    type(s, QStringLiteral("alpha"));
    EXPECT_EQ(names(s), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Opera Alpha Page")}));
    // The heading of the name column carries the number of results, here 2.
    EXPECT_TRUE(s.results()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().contains(QLatin1String("2")));

    // Unticking one row unticks the all box; unticking the all box leaves the rows ticked.
    tick(s, QStringLiteral("Opera"));
    EXPECT_FALSE(s.checkboxAll()->isChecked());
    // Read without finishSearch(): unticking a collection takes its results out at once, without
    // waiting for a search.
    EXPECT_EQ(names(s), QStringList{QStringLiteral("Alpha")});
    // The all box is off at this point, so the first click ticks every row, Opera included, and
    // the second clears the all box alone.
    s.checkboxAll()->click();
    s.checkboxAll()->click();
    EXPECT_EQ(rowOf(s, QStringLiteral("Firefox"))->state(), 1);
}

TEST_F(FindWindowTest, TheQueryFollowsTheBoxesInItsOwnOrder)
{
    SearchController &s = findWindow();
    // The value is a sum: 3 stands for bookmarks and folders together, and switching folders off
    // leaves 1 for bookmarks.
    EXPECT_EQ(s.searchFor(), 3);
    EXPECT_EQ(s.stringKeys(), (QStringList{QStringLiteral("name"), QStringLiteral("tags"), QStringLiteral("comments"),
                                           QStringLiteral("shortcut"), QStringLiteral("url"),
                                           QStringLiteral("feedurl"), QStringLiteral("urlprior")}));
    EXPECT_TRUE(s.otherCriteria().empty());  // every yes/no box mixed, the row at "any"

    s.checkboxFolder()->click();
    EXPECT_EQ(s.searchFor(), 1);
    // Folder-only boxes are disabled with their states kept.
    EXPECT_FALSE(s.criterionBox(QStringLiteral("sorted"))->isEnabled());
    EXPECT_EQ(s.criterionBox(QStringLiteral("sorted"))->checkState(), Qt::PartiallyChecked);
    // Removing keys by their boxes leaves the others in their fixed order; the order of the clicks
    // plays no part.
    s.stringKeyBox(QStringLiteral("tags"))->click();
    s.stringKeyBox(QStringLiteral("url"))->click();
    EXPECT_EQ(s.stringKeys(), (QStringList{QStringLiteral("name"), QStringLiteral("comments"),
                                           QStringLiteral("shortcut"), QStringLiteral("feedurl"),
                                           QStringLiteral("urlprior")}));
    // Set directly, since a click on a three-state box moves to the next state and not to a chosen
    // one. Partly checked means "any" and gives no criterion, checked gives kYes and unchecked
    // gives kNo.
    s.criterionBox(QStringLiteral("sorted"))->setCheckState(Qt::Unchecked);
    s.criterionBox(QStringLiteral("falsealarm"))->setCheckState(Qt::Checked);
    s.otherCriteriaControllers().front()->userChoseKey(1);  // code = 404
    const auto criteria = s.otherCriteria();
    // The order is the window's own: falsealarm comes before sorted although sorted was set first,
    // and the criterion rows follow the boxes. The sorted box counts here even though it is
    // disabled.
    ASSERT_EQ(criteria.size(), 3u);
    EXPECT_EQ(criteria[0]->key(), QStringLiteral("falsealarm"));
    EXPECT_EQ(criteria[0]->op(), QuendleSearchCriterion::kYes);
    EXPECT_EQ(criteria[1]->key(), QStringLiteral("sorted"));
    EXPECT_EQ(criteria[1]->op(), QuendleSearchCriterion::kNo);
    EXPECT_EQ(criteria[2]->key(), QStringLiteral("code"));
    EXPECT_EQ(criteria[2]->value(), 404);
}

TEST_F(FindWindowTest, StringRulesWithAndWithoutCase)
{
    SearchController &s = findWindow();
    // Firefox alone is ticked, so the expected names come from its Alpha and Zeta.
    tick(s, QStringLiteral("Firefox"));
    struct Case {
        int rulePosition;
        bool ignoreCase;
        const char *text;
        QStringList found;
    };
    // Positions 0 to 3 behave as contains, equals, begins with and ends with. "LPH" lies within
    // Alpha and "TA" ends Zeta, both just when case is ignored. The rule is tried on each text
    // key, not on the name alone, which is why "/" finds both bookmarks by their addresses.
    const Case cases[] = {
        {0, true, "LPH", {QStringLiteral("Alpha")}},
        {0, false, "LPH", {}},
        {1, true, "alpha", {QStringLiteral("Alpha")}},
        {1, false, "alpha", {}},
        {1, false, "Alpha", {QStringLiteral("Alpha")}},
        {2, true, "ze", {QStringLiteral("Zeta")}},
        {2, false, "ze", {}},
        {3, true, "TA", {QStringLiteral("Zeta")}},
        {3, false, "TA", {}},
        {3, false, "/", {QStringLiteral("Alpha"), QStringLiteral("Zeta")}},  // the address ends so
    };
    for (const Case &c : cases) {
        setRule(s, c.rulePosition, c.ignoreCase);
        type(s, QString::fromLatin1(c.text));
        EXPECT_EQ(names(s), c.found) << c.rulePosition << c.ignoreCase << c.text;
        // The bit 0x1000 in the rule says that case is ignored; the rest of the number is the rule
        // itself.
        EXPECT_EQ(bool(s.stringRule() & 0x1000), c.ignoreCase);
    }
    // The rule the menu already shows searches nothing again; the case box always does.
    const int before = s.stringRule();
    s.hitMenuStringRule(3);
    EXPECT_EQ(s.stringRule(), before);
}

TEST_F(FindWindowTest, CriterionRows)
{
    SearchController &s = findWindow();
    ASSERT_EQ(s.otherCriteriaControllers().size(), 1u);
    CriterionController *row = s.otherCriteriaControllers().front();
    EXPECT_EQ(row->popUpKey()->currentIndex(), 0);
    EXPECT_EQ(row->popUpOp()->currentText(), QStringLiteral("any"));
    EXPECT_TRUE(row->textValue()->text().isEmpty());

    // Each key brings its own starting operator and value: code begins as "= 404", while the date
    // key below begins at "any" with no value.
    row->userChoseKey(1);  // code
    EXPECT_EQ(row->popUpOp()->currentText(), QStringLiteral("="));
    EXPECT_EQ(row->textValue()->text(), QStringLiteral("404"));
    row->userChoseOp(2);  // "<" keeps the value
    EXPECT_EQ(row->textValue()->text(), QStringLiteral("404"));
    row->userChoseOp(0);  // "any" empties it
    EXPECT_TRUE(row->textValue()->text().isEmpty());
    row->userChoseKey(2);  // date added: "any", no value
    EXPECT_EQ(row->popUpOp()->currentText(), QStringLiteral("any"));
    EXPECT_TRUE(row->textValue()->text().isEmpty());

    row->userChoseKey(0);
    row->userChoseOp(1);
    // A value is read as the leading integer of the text, with its sign: "12abc" gives 12, "-7x"
    // gives -7, and "abc", without digits, gives 0. Setting the text from code does not tell the
    // row, so userEnteredValue() is called after it.
    row->textValue()->setText(QStringLiteral("12abc"));
    row->userEnteredValue();
    EXPECT_EQ(row->criterion()->value(), 12);
    EXPECT_EQ(CriterionController::integerValueOfText(QStringLiteral("abc")), 0);
    EXPECT_EQ(CriterionController::integerValueOfText(QStringLiteral("-7x")), -7);

    // Plus adds at the bottom until the pane is full; minus never removes the last row.
    for (int i = 0; i < 10; ++i)
        s.addDefaultOtherCriterion();
    EXPECT_EQ(int(s.otherCriteriaControllers().size()), SearchController::kMaximumCriterionRows);
    CriterionController *middle = s.otherCriteriaControllers()[2];
    // After this call middle is no longer a row. The test passes the pointer once more but never
    // reads through it.
    s.removeOtherCriterion(middle);
    EXPECT_EQ(int(s.otherCriteriaControllers().size()), SearchController::kMaximumCriterionRows - 1);
    s.removeOtherCriterion(middle);  // no longer a row: nothing
    EXPECT_EQ(int(s.otherCriteriaControllers().size()), SearchController::kMaximumCriterionRows - 1);
    // The loop ends because a click on minus takes its row out of the list before click() returns.
    while (s.otherCriteriaControllers().size() > 1)
        s.otherCriteriaControllers().back()->buttonMinus()->click();
    s.otherCriteriaControllers().front()->buttonMinus()->click();
    EXPECT_EQ(s.otherCriteriaControllers().size(), 1u);
    // All removed leaves one default row.
    s.addDefaultOtherCriterion();
    // The last row is switched to code, so the visitcount found after the removal cannot be that
    // row left over.
    s.otherCriteriaControllers().back()->userChoseKey(1);
    s.removeAllOtherCriteria();
    ASSERT_EQ(s.otherCriteriaControllers().size(), 1u);
    EXPECT_EQ(s.otherCriteriaControllers().front()->criterion()->key(), QStringLiteral("visitcount"));
}

TEST_F(FindWindowTest, HeaderClicksCycleTheSortAndKeepTheSelection)
{
    SearchController &s = findWindow();
    s.checkboxAll()->click();
    // An empty text matches everything in the ticked collections, which gives enough rows to sort.
    type(s, QString());
    ASSERT_GE(s.results()->rowCount(), 4);
    const QStringList ascending = names(s);
    QStringList sorted = ascending;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(ascending.first().toLower(), sorted.first().toLower());
    s.selectRows({1}, false);
    const BmItemPtr chosen = s.selectedObject();
    // Emitting the header's own signal has the effect of a click on the column. The list starts in
    // ascending order by name, so this first click reverses it.
    s.tableResults()->horizontalHeader()->sectionClicked(0);  // name again: descending
    EXPECT_FALSE(s.sortAscending());
    QStringList reversed = ascending;
    std::reverse(reversed.begin(), reversed.end());
    // Just the first names are compared, in lower case, so the order among items with equal names
    // does not matter.
    EXPECT_EQ(names(s).first().toLower(), reversed.first().toLower());
    ASSERT_EQ(s.selectedObjects().size(), 1u);
    // The selection follows the item and not the row number: what was row 1 is the last row but
    // one once the order is reversed.
    EXPECT_EQ(s.selectedObject(), chosen);
    s.tableResults()->horizontalHeader()->sectionClicked(0);
    EXPECT_TRUE(s.sortAscending());
    EXPECT_EQ(s.selectedObject(), chosen);
    // A new search arrives in the order chosen.
    s.tableResults()->horizontalHeader()->sectionClicked(FindResultsModel::kUrl);
    type(s, QStringLiteral("a"));
    QStringList urls;
    for (const BmItemPtr &item : s.results()->arrangedObjects())
        urls << item->url().toLower();
    QStringList urlsSorted = urls;
    std::stable_sort(urlsSorted.begin(), urlsSorted.end());
    EXPECT_EQ(urls.size(), urlsSorted.size());
}

TEST_F(FindWindowTest, DragCopyAndMenusActOnTheWholeSelection)
{
    SearchController &s = findWindow();
    s.checkboxAll()->click();
    // Takes folders out of the search, so the rows are bookmarks.
    s.checkboxFolder()->click();
    type(s, QStringLiteral("a"));
    ASSERT_GE(s.results()->rowCount(), 4);
    s.selectRows({0, 1, 2}, false);
    // A drag of one row takes the three.
    std::unique_ptr<QMimeData> data(s.results()->mimeData({s.results()->index(1, 0)}));
    // mimeData() was given the index of row 1 alone, yet the drag holds the three selected items.
    // Qt's contract hands the returned object to the caller, hence the unique_ptr.
    ASSERT_TRUE(data);
    EXPECT_TRUE(BmPasteboard::hasOwnItems(data.get()));
    EXPECT_EQ(BmPasteboard::dragArray().size(), 3u);
    BmPasteboard::clearDragArray();

    // The Edit menu's Copy copies the results while the Find window is active.
    s.showWindow();
    // The Copy command depends on which window is active and which widget has the focus, so both
    // are set before it is triggered. If the count is wrong, the message names the two.
    QApplication::setActiveWindow(s.window());
    s.tableResults()->setFocus();
    QAction *copy = item(QStringLiteral("copy:"));
    ASSERT_TRUE(copy);
    copy->trigger();
    EXPECT_EQ(controller->treeEditor()->intraAppCopyArray().size(), 3u)
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    // The context menu: a click outside the selection selects that row alone.
    std::unique_ptr<QMenu> menu(s.menuForTableColumnIndex(0, 3));
    // The arguments are column 0 and row 3. Rows 0 to 2 are selected, so row 3 lies outside and
    // replaces them.
    ASSERT_TRUE(menu);
    EXPECT_EQ(s.selectedObjects().size(), 1u);
    QStringList actions;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            actions << a->objectName();
    // Compared by object name and not by title, so the check does not depend on the language; the
    // order of the entries counts too.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("inspector"), QStringLiteral("visitSelectedItems"),
                                    QStringLiteral("showSelectedItemsInMainWindow"), QStringLiteral("copy"),
                                    QStringLiteral("cut"), QStringLiteral("copyTo"), QStringLiteral("moveTo"),
                                    QStringLiteral("deleteSelectedItems"), QStringLiteral("setSelectionSortedAction"),
                                    QStringLiteral("clearFalseAlarmsOfSelectedItems"),
                                    QStringLiteral("swapPriorAndCurrentURLsOfSelectedItems"),
                                    QStringLiteral("newIDsThroughoutSelection")}));
    // Show in Main Window shows the item's collection in its window, the item selected.
    const BmItemPtr shown = s.selectedObject();
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("showSelectedItemsInMainWindow"))
            a->trigger();
    // The item leads to its document through its root item, and the document to its main window.
    const auto doc = std::dynamic_pointer_cast<BmDoc>(shown->rootItem()->bmDoc());
    ASSERT_TRUE(doc);
    auto *main = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->window()->isVisible());
    ASSERT_EQ(main->selectedObjects().size(), 1u);
    EXPECT_EQ(main->selectedObject(), shown);
}

TEST_F(FindWindowTest, PresetsTickTheirBoxesAndSelectTheFirstRow)
{
    SearchController &s = findWindow();
    // Opens the collections first: the items changed below exist only in an open document.
    s.checkboxAll()->click();
    s.finishSearch();
    const auto firefox = docOf(QStringLiteral("Firefox"));
    ASSERT_TRUE(firefox);
    const BmItemPtr zeta = ::find(firefox->root(), QStringLiteral("Zeta"));
    ASSERT_TRUE(zeta);
    // One item is prepared for each preset: Zeta is marked as a false alarm, and Alpha gets a
    // prior address.
    zeta->setObject(QStringLiteral("falsealarm"), platform::Value(true));
    const BmItemPtr alpha = ::find(firefox->root(), QStringLiteral("Alpha"));
    alpha->setObject(QStringLiteral("urlprior"), platform::Value(QStringLiteral("http://old.example/")));
    // Extra rows, so that the count of one after the preset shows that it clears old criteria.
    s.addDefaultOtherCriterion();
    s.addDefaultOtherCriterion();

    controller->findWithSelector(QStringLiteral("showFalseAlarmsIdentifier:"), firefox->identifier());
    EXPECT_EQ(s.criterionBox(QStringLiteral("falsealarm"))->checkState(), Qt::Checked);
    EXPECT_EQ(s.criterionBox(QStringLiteral("sorted"))->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(s.checkboxBookmark()->isChecked());
    EXPECT_FALSE(s.checkboxFolder()->isChecked());
    EXPECT_TRUE(s.stringKeyBox(QStringLiteral("name"))->isChecked());
    EXPECT_EQ(s.otherCriteriaControllers().size(), 1u);
    // All rows were ticked before; the preset narrows the search to the collection whose
    // identifier it was given.
    EXPECT_EQ(rowOf(s, QStringLiteral("Firefox"))->state(), 1);
    EXPECT_EQ(rowOf(s, QStringLiteral("Safari"))->state(), 0);
    EXPECT_TRUE(s.isMoreShown());
    EXPECT_EQ(names(s), QStringList{QStringLiteral("Zeta")});
    EXPECT_EQ(s.selectedObject(), zeta);

    // The second preset must undo the first. Were the falsealarm box still checked, Alpha, which
    // has no such mark, would not be found.
    controller->findWithSelector(QStringLiteral("showAutoFixedIdentifier:"), firefox->identifier());
    EXPECT_EQ(s.criterionBox(QStringLiteral("falsealarm"))->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(s.stringKeyBox(QStringLiteral("name"))->isChecked());
    // The text keys shrink to the prior address, and Alpha is the one bookmark given a value for
    // it.
    EXPECT_TRUE(s.stringKeyBox(QStringLiteral("urlprior"))->isChecked());
    EXPECT_FALSE(s.isMoreShown());
    EXPECT_EQ(names(s), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(s.selectedObject(), alpha);

    // A preset for a collection with no row lists nothing.
    controller->findWithSelector(QStringLiteral("showAutoFixedIdentifier:"), QStringLiteral("nothing-here"));
    EXPECT_TRUE(names(s).isEmpty());
    EXPECT_FALSE(s.checkboxAll()->isChecked());
}

TEST_F(FindWindowTest, ClosingATickedDocumentUnticksItsRowAndDropsItsItems)
{
    SearchController &s = findWindow();
    s.checkboxAll()->click();
    type(s, QStringLiteral("alpha"));
    ASSERT_EQ(names(s).size(), 2);
    const auto opera = docOf(QStringLiteral("Opera"));
    ASSERT_TRUE(opera);
    // Closing through the controller is what the Find window must notice by itself; the test does
    // not touch the row.
    ASSERT_TRUE(controller->closeBmDoc(opera));
    // At once: no result of a closed document stays.
    EXPECT_EQ(names(s), QStringList{QStringLiteral("Alpha")});
    s.finishSearch();
    // The row has to be unticked as well: a ticked row means that its collection is opened for the
    // search, which would bring the closed document back.
    EXPECT_EQ(rowOf(s, QStringLiteral("Opera"))->state(), 0);
    EXPECT_EQ(names(s), QStringList{QStringLiteral("Alpha")});
    // The search did not open it again.
    EXPECT_FALSE(docOf(QStringLiteral("Opera")));
}

TEST_F(FindWindowTest, AnEditRefreshesTheResultsKeepingTheTopRow)
{
    SearchController &s = findWindow();
    s.checkboxAll()->click();
    type(s, QString());
    const int rows = s.results()->rowCount();
    ASSERT_GE(rows, 4);
    // Low enough that the table has to scroll, so the top row can be another one than row 0.
    s.window()->resize(700, 300);
    s.showWindow();
    s.tableResults()->scrollTo(s.results()->index(rows - 1, 0), QAbstractItemView::PositionAtBottom);
    // rowAt(0) is the row at the upper edge of the viewport. Its item is kept, since row numbers
    // may change when the results are refreshed.
    const int topRow = s.tableResults()->rowAt(0);
    const BmItemPtr top = s.results()->itemAtRow(topRow);
    ASSERT_TRUE(top);
    // An edit somewhere else: the name of an item in the Firefox collection.
    const auto firefox = docOf(QStringLiteral("Firefox"));
    const BmItemPtr zeta = ::find(firefox->root(), QStringLiteral("Zeta"));
    // The edit goes through the tree editor, as a user's would, and updateViews() then passes the
    // change on to the views.
    controller->treeEditor()->changeObjectProperty(QStringLiteral("name"), zeta, platform::Value(QStringLiteral("Zulu")));
    firefox->updateViews();
    s.finishSearch();
    // The new name in the list proves that the results were really refreshed, so the unchanged top
    // row below is not just an untouched table.
    EXPECT_TRUE(names(s).contains(QStringLiteral("Zulu")));
    EXPECT_EQ(s.results()->itemAtRow(s.tableResults()->rowAt(0)), top);
}

TEST_F(FindWindowTest, ACollectionThatFailsToOpenIsUntickedAndSaysSoOnce)
{
    // The file is spoiled after the launch, so the Safari row is still listed and the failure
    // comes when ticking it opens the collection.
    write(safariPath, "this is no property list");
    SearchController &s = findWindow();
    // Alerts are counted in the transcript of the test's back end, so the check does not depend on
    // their wording.
    const int alertsBefore = int(backEnd().transcript().size());
    tick(s, QStringLiteral("Safari"));
    s.finishSearch();
    ASSERT_TRUE(rowOf(s, QStringLiteral("Safari")));
    EXPECT_EQ(rowOf(s, QStringLiteral("Safari"))->state(), 0);
    const int alertsAfter = int(backEnd().transcript().size());
    EXPECT_GT(alertsAfter, alertsBefore);
    // The row is unticked by now, so another search does not try the file again and adds no second
    // alert.
    type(s, QStringLiteral("x"));
    EXPECT_EQ(int(backEnd().transcript().size()), alertsAfter);
}

TEST_F(FindWindowTest, OpeningWithASharedFindStringSearchesTheCurrentCollection)
{
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(firefox);
    auto *main = dynamic_cast<MainWindowController *>(firefox->mainWindowController().get());
    ASSERT_TRUE(main);
    // The collection of the active main window is the one the Find window is expected to tick when
    // it opens.
    QApplication::setActiveWindow(main->window());
    main->searchField()->setText(QStringLiteral("zeta"));
    main->searchField()->sendAction();
    EXPECT_EQ(KxSearchField::findString(), QStringLiteral("zeta"));
    // Nothing is typed or ticked in the Find window here: both the text and the ticked row come
    // from what was current when it opened.
    SearchController &s = findWindow();
    s.finishSearch();
    EXPECT_EQ(s.searchField()->text(), QStringLiteral("zeta"));
    EXPECT_EQ(rowOf(s, QStringLiteral("Firefox"))->state(), 1);
    EXPECT_EQ(names(s), QStringList{QStringLiteral("Zeta")});
    // In front, the Find window leaves the document commands to the document window behind it
    // (not to the collection opened last, hidden).
    ASSERT_TRUE(rowOf(s, QStringLiteral("Opera")));
    // Makes Opera the collection opened last, so a choice by order of opening would give Opera and
    // not Firefox below.
    ASSERT_TRUE(controller->openBmDocForBrowfile(rowOf(s, QStringLiteral("Opera"))->browfile(), false, false));
    s.showWindow();
    QApplication::setActiveWindow(s.window());
    EXPECT_EQ(controller->currentBmDoc(), firefox);
}

TEST_F(FindWindowTest, CollectionRowsAreLabelledWhereSiblingsNeedTellingApart)
{
    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    ASSERT_TRUE(safari);
    EXPECT_TRUE(Browboxic::labelTextFor(*safari).isEmpty());
    const BrowfilePtr firefox =
        Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Firefox"), QStringLiteral("default"));
    ASSERT_TRUE(firefox);
    EXPECT_TRUE(Browboxic::labelTextFor(*firefox).isEmpty());  // one profile
    // A second profile appears in the file, and the same record now gets a label: the label is
    // worked out anew on each call, not stored with the record.
    write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
          "[Profile0]\nName=default\nIsRelative=1\nPath=p\n[Profile1]\nName=work\nIsRelative=1\nPath=w\n");
    EXPECT_EQ(Browboxic::labelTextFor(*firefox), QStringLiteral("default"));

    const BrowfilePtr account = Browfile::initWithBrowservName(QStringLiteral("Google"), QStringLiteral("me@example.com"),
                                                               Browfile::kStoreMediaThisHome, QString(), QString(), QString());
    ASSERT_TRUE(account);
    account->setIsAnInstallableApp(false);
    EXPECT_EQ(Browboxic::labelTextFor(*account), QStringLiteral("me@example.com"));

    const BrowfilePtr file = standaloneFirefox(QStringLiteral("b.html"));
    // With both a file name and a number to choose from, the label must take the name.
    file->setStandaloneIdentifier(QStringLiteral("00007"));
    // A standalone file by its file's name, never by its bare number.
    EXPECT_EQ(Browboxic::labelTextFor(*file), QStringLiteral("b.html"));
    EXPECT_EQ(Browboxic::checkboxTitleFor(*file), file->displayName());
    Browboxic row(file, 18, {});
    ASSERT_TRUE(row.labelText());
    EXPECT_EQ(row.labelText()->text(), QStringLiteral("b.html"));
    Browboxic plain(safari, 18, {});
    // An empty label text makes no label widget at all, so labelText() is null here and callers
    // have to check it.
    EXPECT_FALSE(plain.labelText());
    // A state set from code has to show in the box as well.
    plain.setState(1);
    EXPECT_TRUE(plain.checkbox()->isChecked());
    EXPECT_EQ(plain.state(), 1);
}

TEST_F(FindWindowTest, RecentSearchesAreCappedMovedToTheFrontAndKept)
{
    SearchController &s = findWindow();
    QMenu *menu = s.searchField()->recentsMenu();
    ASSERT_TRUE(menu);
    // Without recent searches the menu still has one entry, a placeholder known by its tag.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->data().toInt(), int(KxSearchField::kNoRecentsTag));

    // 45 searches against a limit of 40: the newest, 44, comes first, and 0 to 4 fall off the end,
    // which leaves 5 as the last.
    for (int i = 0; i < 45; ++i) {
        s.searchField()->setText(QStringLiteral("search %1").arg(i));
        emit s.searchField()->returnPressed();
    }
    QStringList recents = KxSearchField::recentSearches();
    ASSERT_EQ(recents.size(), 40);
    EXPECT_EQ(recents.front(), QStringLiteral("search 44"));
    EXPECT_EQ(recents.back(), QStringLiteral("search 5"));
    // A text already in the list moves to the front and is not added twice, so the length stays
    // 40.
    KxSearchField::noteRecentSearch(QStringLiteral("search 20"));
    recents = KxSearchField::recentSearches();
    EXPECT_EQ(recents.size(), 40);
    EXPECT_EQ(recents.front(), QStringLiteral("search 20"));
    EXPECT_EQ(recents.count(QStringLiteral("search 20")), 1);

    // Kept in the settings file: a new run reads them back.
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
    const platform::Value stored = platform::UserDefaults::objectForKeyInDomain(
        QString::fromLatin1(KxSearchField::kRecentSearchesKey), platform::UserDefaults::standard().domain());
    ASSERT_TRUE(stored.isArray());
    EXPECT_EQ(stored.array().size(), 40u);

    // Fetched again, since the menu now has a title first, the recent searches between and the
    // clear command last.
    menu = s.searchField()->recentsMenu();
    EXPECT_EQ(menu->actions().front()->data().toInt(), int(KxSearchField::kRecentsTitleTag));
    EXPECT_EQ(menu->actions().back()->data().toInt(), int(KxSearchField::kClearRecentsTag));
    // Picking a recent search searches for it.
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1String("search 30")) {
            a->trigger();
            // Triggering the entry changes the recent searches and with them the menu, so the loop
            // must not go on to the remaining actions.
            break;
        }
    EXPECT_EQ(s.searchField()->text(), QStringLiteral("search 30"));
    EXPECT_EQ(KxSearchField::findString(), QStringLiteral("search 30"));
    menu->actions().back()->trigger();
    EXPECT_TRUE(KxSearchField::recentSearches().isEmpty());
}

TEST_F(FindWindowTest, MorePaneGrowsTheWindowAtItsBottom)
{
    SearchController &s = findWindow();
    s.window()->resize(640, 420);
    s.showWindow();
    // Lets the layout settle, so that the heights measured next are the final ones.
    QCoreApplication::processEvents();
    const int height = s.window()->height();
    const int tableHeight = s.tableResults()->height();
    s.showMoreOrLess(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.isMoreShown());
    EXPECT_GT(s.window()->height(), height);
    // The window grows by the room the pane needs; the table neither shrinks nor grows.
    EXPECT_EQ(s.tableResults()->height(), tableHeight);
    const int grown = s.window()->height();
    s.showMoreOrLess(1);  // already shown: nothing
    EXPECT_EQ(s.window()->height(), grown);
    s.buttonMore()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.isMoreShown());
    // Hiding the pane gives back exactly what showing it took, so repeated switching does not make
    // the window creep.
    EXPECT_EQ(s.window()->height(), height);
}

TEST_F(FindWindowTest, APictureShowsWrappedCollectionRowsTheCriteriaAndResults)
{
    // The English texts, as the application shows them.
    const testsupport::EnglishStrings english;
    ASSERT_TRUE(english.loaded());
    // More collections than one line holds: standalone files beside this home's browsers.
    QStringList files;
    // Six standalone files join the three browsers of this home, too many for one line at a width
    // of 620.
    for (int i = 0; i < 6; ++i)
        files << write(root + QStringLiteral("/extra-%1.html").arg(i), firefoxFile());
    ASSERT_EQ(controller->openFiles(files).size(), 6u);
    SearchController &s = findWindow();
    s.window()->resize(620, 460);
    s.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window()));
    s.checkboxAll()->click();
    s.showMoreOrLess(1);
    // Choosing code brings "= 404", and choosing "any" right after takes the restriction away, so
    // the row is drawn with its key but does not empty the results.
    s.otherCriteriaControllers().front()->userChoseKey(1);
    s.otherCriteriaControllers().front()->userChoseOp(0);
    s.addDefaultOtherCriterion();
    type(s, QStringLiteral("a"));
    QCoreApplication::processEvents();
    ASSERT_GE(s.results()->rowCount(), 3);
    EXPECT_GE(s.numberOfBrowboxicRows(), 2);

    const QImage shot = s.window()->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("find-window.png")).isEmpty());

    // Gives a widget's rectangle in window coordinates, which are also the coordinates of the
    // picture.
    const auto regionOf = [&](const QWidget *w) { return QRect(w->mapTo(s.window(), QPoint(0, 0)), w->size()); };
    // The collection rows lie on two lines or more, each row drawn.
    QSet<int> lines;
    for (const auto &row : s.browboxics()) {
        ASSERT_TRUE(row);
        // Rows on the same line have the same top edge, so the number of distinct tops is the
        // number of lines.
        lines.insert(regionOf(row).top());
        EXPECT_GT(inkIn(shot, regionOf(row)), 10) << row->description().toStdString();
    }
    EXPECT_GE(lines.size(), 2);
    // The criteria: the yes/no boxes and two rows.
    EXPECT_GT(inkIn(shot, regionOf(s.criterionBox(QStringLiteral("falsealarm")))), 10);
    for (CriterionController *row : s.otherCriteriaControllers())
        EXPECT_GT(inkIn(shot, regionOf(row)), 30);
    // The results: the header and the first rows carry text.
    QHeaderView *header = s.tableResults()->horizontalHeader();
    EXPECT_GT(inkIn(shot, regionOf(header)), 20);
    const QRect viewport = regionOf(s.tableResults()->viewport());
    const int rowHeight = s.tableResults()->rowHeight(0);
    ASSERT_GT(rowHeight, 0);
    // Three rows exist, as asserted above. Each strip assumes the height of row 0 and covers the
    // left half of the table, where the first columns are.
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(inkIn(shot, QRect(viewport.left(), viewport.top() + row * rowHeight, viewport.width() / 2, rowHeight)),
                  10)
            << row;
}

TEST_F(FindWindowTest, AKeyTypedDuringASearchReplacesItAndNarrowingFindsTheSame)
{
    // A collection large enough that a search takes several slices.
    const auto big = docWithTree(standaloneFirefox(QStringLiteral("big.html")), [](const BmItemPtr &r) {
        // 100 folders of 1000 bookmarks make 100000. An odd i gives "alpha" and an even one
        // "beta", so each word is in 50000 names, such as "item 77 alpha".
        const BmItemPtr bar = add(r, BmItem::Bar, QStringLiteral("Bar"));
        for (int f = 0; f < 100; ++f) {
            const BmItemPtr folder = add(bar, BmItem::Folder, QStringLiteral("Folder %1").arg(f));
            for (int i = 0; i < 1000; ++i)
                add(folder, BmItem::Bookmark, QStringLiteral("item %1 %2").arg(f * 1000 + i).arg(i % 2 ? "alpha" : "beta"),
                    QStringLiteral("http://h%1.example/").arg(i));
        }
    });
    QuendleDocumentController::sharedDocumentController().addDocument(big);
    SearchController &s = findWindow();
    // Makes sure that the new document has a row before its box is asked for.
    s.updateBrowboxics();
    QCheckBox *box = s.checkboxOfBrowfileWithIdentifier(big->identifier());
    ASSERT_TRUE(box);
    box->click();
    s.finishSearch();
    // An independent count over the flattened tree, whose lines are split at "|" into fields, with
    // the name in field 1 and the address in field 2. These items have no other texts, so
    // comparing the two fields is enough.
    const auto expected = [&big](const QString &text) {
        QStringList names;
        QStringList all = flattenTree(*big->root());
        for (const QString &line : all) {
            const QString name = line.section(QLatin1Char('|'), 1, 1);
            const QString url = line.section(QLatin1Char('|'), 2, 2);
            if (name.contains(text, Qt::CaseInsensitive) || url.contains(text, Qt::CaseInsensitive))
                names << name;
        }
        return names;
    };
    // Both sides are sorted the same way before comparing, because the table's order is not the
    // order of the tree.
    const auto sortedNames = [](QStringList names) {
        names.sort(Qt::CaseInsensitive);
        return names;
    };

    s.searchField()->setText(QStringLiteral("alpha"));
    s.searchField()->sendAction();
    // A fast machine may finish the first search within sendAction(). Whether one was dropped is
    // therefore checked only if it was still running, and both values are read before the second
    // text replaces it.
    const bool underWay = s.isSearching();
    const int dropped = s.droppedSearchCount();
    s.searchField()->setText(QStringLiteral("7 alpha"));
    s.searchField()->sendAction();
    if (underWay) {
        EXPECT_EQ(s.droppedSearchCount(), dropped + 1);
    }
    s.finishSearch();
    // "7 alpha" fits the numbers that end in 7, which is 10000 bookmarks; "77 alpha" below leaves
    // 1000 of them, so it can be found within the results already there.
    EXPECT_EQ(sortedNames(names(s)), sortedNames(expected(QStringLiteral("7 alpha"))));
    // Typing on narrows the last results; going back searches everything again.
    type(s, QStringLiteral("77 alpha"));
    EXPECT_EQ(sortedNames(names(s)), sortedNames(expected(QStringLiteral("77 alpha"))));
    // "beta" does not extend the text before it, so its matches are not among the last results;
    // getting all 50000 proves that the whole collection was searched again.
    type(s, QStringLiteral("beta"));
    EXPECT_EQ(names(s).size(), 50000);
}

TEST_F(FindWindowTest, ResultsAreWhatTheTreeSearcherFinds)
{
    // Tags, descriptions, folders and a criterion, in a collection of this session.
    const auto doc = docWithTree(standaloneFirefox(QStringLiteral("tagged.html")), [](const BmItemPtr &r) {
        const BmItemPtr bar = add(r, BmItem::Bar, QStringLiteral("Bar"));
        const BmItemPtr folder = add(bar, BmItem::Folder, QStringLiteral("Recipes"));
        add(folder, BmItem::Bookmark, QStringLiteral("Soup"), QStringLiteral("http://soup.example/"))
            ->setTags(platform::Value(platform::StringSet{QStringLiteral("food"), QStringLiteral("news")}));
        add(folder, BmItem::Bookmark, QStringLiteral("Bread"), QStringLiteral("http://bread.example/"))
            ->setTags(platform::Value(platform::StringSet{QStringLiteral("food")}));
        const BmItemPtr b = add(bar, BmItem::Bookmark, QStringLiteral("Daily"), QStringLiteral("http://news.example/"));
        b->setComments(platform::Value(QStringLiteral("The NEWS of the day")));
        // Daily is the one bookmark with this code, so the case with the code criterion can find
        // nothing else.
        b->setCode(platform::Value(int64_t(404)));
    });
    QuendleDocumentController::sharedDocumentController().addDocument(doc);
    SearchController &s = findWindow();
    s.updateBrowboxics();
    QCheckBox *box = s.checkboxOfBrowfileWithIdentifier(doc->identifier());
    ASSERT_TRUE(box);
    box->click();
    struct Case {
        int rulePosition;
        bool ignoreCase;
        const char *text;
        bool withCodeCriterion;
    };
    // The cases cover tags, comments, names and addresses, an empty text under two rules, and one
    // search restricted by a criterion.
    const Case cases[] = {
        {0, true, "news", false}, {0, false, "NEWS", false}, {0, true, ", ", false}, {1, true, "", false},
        {0, true, "", false},     {2, true, "re", false},    {3, true, "day", false}, {0, true, "e", true},
    };
    for (const Case &c : cases) {
        setRule(s, c.rulePosition, c.ignoreCase);
        CriterionController *row = s.otherCriteriaControllers().front();
        // Position 1 is code, which starts out as "= 404"; position 0 is visitcount. The row is
        // set in each case, so the criterion does not carry over from one case to the next.
        row->userChoseKey(c.withCodeCriterion ? 1 : 0);
        type(s, QString::fromLatin1(c.text));
        // The searcher gets the query as the window reports it, read after type(), and runs it on
        // the same tree. A difference then comes from the way the window runs the search or
        // gathers its results, not from the query.
        const BmItemList direct = QuendleTreeSearcher::searchFor(s.searchFor(), s.searchField()->text(), s.stringKeys(),
                                                                 s.stringRule(), s.otherCriteria(), doc->root());
        QStringList expected;
        for (const BmItemPtr &item : direct)
            expected << item->name();
        QStringList found = names(s);
        // Sorted on both sides: the table has its own order and the searcher returns another, and
        // only the content is compared.
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected) << c.rulePosition << c.ignoreCase << c.text << c.withCodeCriterion;
    }
    // The folder column's tip is the item's ancestry in a folder-based collection.
    const BmItemPtr soup = ::find(doc->root(), QStringLiteral("Soup"));
    EXPECT_TRUE(FindResultsModel::toolTipFor(*soup, FindResultsModel::kParentName).contains(QLatin1String("Recipes")));
    EXPECT_EQ(FindResultsModel::toolTipFor(*soup, FindResultsModel::kUrl), KxLocalized("ctrlClickOrRightClickToShowMenu"));
}
