// The Preferences window: its panes over the registry of collections, the settings they
// write, the watcher's status, removing collections with undo, and the name-prefix list.
#include "AppControllerTestEnv.h"
#include "../windows/ScreenshotProbe.h"
#include "../../itemcore/QtPrinting.h"

#include "app/controller/ApplicationController.h"
#include "app/controller/VigilorSystemControl.h"
#include "app/windows/BrowfilesTableModel.h"
#include "app/windows/PrefsWindowController.h"
#include "app/windows/QuendleIgnoredPrefix.h"
#include "app/windows/ShowSpaceCharacter.h"
#include "app/windows/KxRadioButtonCell.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxTableKit.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

using platform::Dict;
using platform::Value;

namespace {

// Helpers for tests that work on the registry of collections in the user defaults. The table model
// shows a sorted view of that registry, so rows() and registryKeys() can differ: a record that
// cannot be decoded is in the second but not in the first.
class PrefsWindowTest : public AppControllerTestEnv {
protected:
    // Replaces the whole registry with one small record per identifier; whatever was registered
    // before is gone.
    void registerCollections(const QStringList &identifiers)
    {
        Dict browfiles;
        for (const QString &id : identifiers)
            browfiles.insert(id, Value(Dict{{QStringLiteral("openOnLaunch"), Value(false)}}));
        Browfile::inUserDefaultsSetNewBrowfilesDic(browfiles);
    }
    // The identifiers in row order, so that comparing lists checks the sorting as well as the
    // content.
    QStringList rows(const BrowfilesTableModel &model)
    {
        QStringList ids;
        for (const BrowfilePtr &b : model.browfiles())
            ids << b->identifier();
        return ids;
    }
    QStringList registryKeys() { return Browfile::dicOfBrowfileDicsFromUserDefaults().dict().keys(); }
};

}  // namespace

TEST_F(PrefsWindowTest, ThePaneShownLastIsShownAgainInTheNextRun)
{
    launch();
    {
        PrefsWindowController prefs;
        // Called for its effect: the window has to exist before its panes and toolbar can be asked
        // about.
        prefs.window();
        EXPECT_EQ(prefs.currentPane(), 0);
        EXPECT_EQ(prefs.window()->windowTitle(), QStringLiteral("Preferences : Collections"));
        // Triggering the toolbar's action takes the same path as a click on the button.
        prefs.toolbarItem(QStringLiteral("prefsOpen"))->trigger();
        EXPECT_EQ(prefs.tabView()->currentWidget()->objectName(), QStringLiteral("prefsOpen"));
        EXPECT_EQ(prefs.window()->windowTitle(), QStringLiteral("Preferences : Open"));
        EXPECT_EQ(prefs.toolbarItem(QStringLiteral("prefsOpen"))->toolTip(),
                  KxLocalized("prefsOpenToolTip"));
    }
    // The first controller is gone by now, so this one can know the pane only from the saved
    // settings. That stands in for the next run.
    PrefsWindowController again;
    again.window();
    // Panes are counted from 0 in toolbar order: Collections is 0, General 1 and Open 2.
    EXPECT_EQ(again.currentPane(), 2);
    EXPECT_TRUE(again.toolbarItem(QStringLiteral("prefsOpen"))->isChecked());
    EXPECT_EQ(again.window()->windowTitle(), QStringLiteral("Preferences : Open"));
}

// Every pane button shows a drawing of its own (no two alike, each with ink), and what the
// user chose in the toolbar's menu (buttons hidden, labels only) holds in the next run.
TEST_F(PrefsWindowTest, PaneButtonsHaveIconsAndTheToolbarKeepsItsCustomisation)
{
    launch();
    {
        PrefsWindowController prefs;
        prefs.window();
        const QStringList panes = prefs.toolbarDefaultItemIdentifiers();
        ASSERT_EQ(panes.size(), 7);
        QList<QImage> drawn;
        for (const QString &pane : panes) {
            SCOPED_TRACE(pane.toStdString());
            // Icons are compared as drawn pixels, because two icon objects say nothing about
            // whether their pictures are alike.
            const QImage image = prefs.toolbarItem(pane)->icon().pixmap(32, 32).toImage();
            ASSERT_FALSE(image.isNull());
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += qAlpha(image.pixel(x, y)) > 128;
            // Ink is a pixel more than half opaque. At 32 by 32 there are 1024 pixels, so over 100
            // rules out an empty or nearly empty drawing without fixing its shape.
            EXPECT_GT(ink, 100);
            // QImage compares by content, so this finds a drawing that an earlier pane already
            // used.
            EXPECT_FALSE(drawn.contains(image));
            drawn << image;
        }
        EXPECT_EQ(prefs.toolbarShownItemIdentifiers(), panes);
        EXPECT_EQ(prefs.toolbarDisplayMode(), Qt::ToolButtonTextUnderIcon);

        // The menu: one entry per pane, then the display modes.
        std::unique_ptr<QMenu> menu(prefs.toolbarCustomizationMenu());
        // Menu entries are found by object name, which for a pane is the same identifier that the
        // toolbar uses.
        QAction *general = menu->findChild<QAction *>(QStringLiteral("prefsGeneral"));
        ASSERT_TRUE(general);
        EXPECT_EQ(general->text(), QStringLiteral("General"));
        EXPECT_TRUE(general->isChecked());
        // toggle() flips the check mark and emits toggled but not triggered, so the button must
        // follow the check mark itself.
        general->toggle();
        EXPECT_FALSE(prefs.toolbarItem(QStringLiteral("prefsGeneral"))->isVisible());
        QAction *textOnly = menu->findChild<QAction *>(QStringLiteral("toolbarTextOnly"));
        ASSERT_TRUE(textOnly);
        EXPECT_EQ(textOnly->text(), QStringLiteral("Text Only"));
        textOnly->trigger();
        EXPECT_EQ(prefs.toolbar()->toolButtonStyle(), Qt::ToolButtonTextOnly);

        // The last button shown stays: its entry is off, and hiding it does nothing.
        for (const QString &pane : panes.mid(2))
            prefs.setToolbarItemShown(pane, false);
        // General was hidden through the menu, and mid(2) covered the panes from index 2 on, so
        // only the one at index 0 is left.
        EXPECT_EQ(prefs.toolbarShownItemIdentifiers(), QStringList{QStringLiteral("prefsBookmarksDocuments")});
        prefs.setToolbarItemShown(QStringLiteral("prefsBookmarksDocuments"), false);
        EXPECT_EQ(prefs.toolbarShownItemIdentifiers(), QStringList{QStringLiteral("prefsBookmarksDocuments")});
        // A new menu is asked for, since the old one was made while more buttons were shown.
        menu.reset(prefs.toolbarCustomizationMenu());
        EXPECT_FALSE(menu->findChild<QAction *>(QStringLiteral("prefsBookmarksDocuments"))->isEnabled());
        // A second button is shown again, so the saved state is neither the default set nor the
        // bare minimum.
        prefs.setToolbarItemShown(QStringLiteral("prefsVigilor"), true);
    }
    const Dict saved = platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("PrefsWindow.prefspanel.toolbar"));
    // 3 is the number stored for labels only, the mode chosen in the menu above.
    EXPECT_EQ(saved[QStringLiteral("TB Display Mode")], Value(3));
    PrefsWindowController again;
    again.window();
    EXPECT_EQ(again.toolbarShownItemIdentifiers(),
              (QStringList{QStringLiteral("prefsBookmarksDocuments"), QStringLiteral("prefsVigilor")}));
    EXPECT_EQ(again.toolbarDisplayMode(), Qt::ToolButtonTextOnly);
    // A hidden pane is still the pane it was: choosing it by index shows it.
    again.changePanes(1);
    EXPECT_EQ(again.tabView()->currentWidget()->objectName(), QStringLiteral("prefsGeneral"));
}

TEST_F(PrefsWindowTest, TheWatcherStatusTellsRunningAndLoginInBlue)
{
    // The text holds exactly one line break in all four cases, so the field keeps the height of
    // two lines. A part that does not apply leaves no gap above the other: with login alone, its
    // sentence moves up to the first line.
    EXPECT_EQ(PrefsWindowController::vigilorStatusText(true, true),
              QStringLiteral("Vigilor is running\nVigilor starts when you log in"));
    EXPECT_EQ(PrefsWindowController::vigilorStatusText(true, false), QStringLiteral("Vigilor is running\n"));
    EXPECT_EQ(PrefsWindowController::vigilorStatusText(false, true), QStringLiteral("Vigilor starts when you log in\n"));
    EXPECT_EQ(PrefsWindowController::vigilorStatusText(false, false), QStringLiteral("\n"));

    launch();
    PrefsWindowController &prefs = *controller->prefsController();
    prefs.window();
    // Nothing runs in this test's home and nothing is a login item.
    EXPECT_EQ(prefs.vigilorStatusField()->text(), QStringLiteral("\n"));
    EXPECT_EQ(prefs.vigilorStatusField()->palette().color(QPalette::WindowText), QColor(0, 0, 220));
    // Changing the flag tells nobody; the notification posted next is what makes the window read
    // the state again.
    vigilor->running = true;
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(PrefsWindowController::kVigilorStatusMayHaveChanged), nullptr);
    EXPECT_EQ(prefs.vigilorStatusField()->text(), QStringLiteral("Vigilor is running\n"));
}

TEST_F(PrefsWindowTest, CollectionsAreSortedWithDigitsLastAndUndecodableOnesLeftInTheRegistry)
{
    write(root + QStringLiteral("/standalone.plist"), testsupport::readFile(safariFixture()));
    // Four kinds of record: two plain browsers, a numbered one that points to a file and names its
    // browser, and one whose browser is unknown.
    Dict browfiles{{QStringLiteral("Safari"), Value(Dict{})},
                   {QStringLiteral("Firefox.default"), Value(Dict{})},
                   {QStringLiteral("00007"), Value(Dict{{QStringLiteral("filePath"), Value(root + QStringLiteral("/standalone.plist"))},
                                                         {QStringLiteral("browserName"), Value("Safari")}})},
                   {QStringLiteral("NoSuchBrowser"), Value(Dict{})}};
    Browfile::inUserDefaultsSetNewBrowfilesDic(browfiles);
    BrowfilesTableModel model;
    model.reload();
    // In plain character order 00007 would come first, as digits sort before letters, so the model
    // has to move it behind the names.
    EXPECT_EQ(rows(model), (QStringList{QStringLiteral("Firefox.default"), QStringLiteral("Safari"), QStringLiteral("00007")}));
    // Leaving a record out of the table must not remove it from the registry, or settings would be
    // lost just by opening the window.
    EXPECT_TRUE(registryKeys().contains(QStringLiteral("NoSuchBrowser")));
    // Each collection by its name, never a bare number; its identifier in the tool tip only.
    const int name = BrowfilesTableModel::columnOfKey(QStringLiteral("identifier"));
    EXPECT_EQ(model.index(2, name).data().toString(), QStringLiteral("standalone.plist (00007)"));
    EXPECT_EQ(model.index(1, name).data().toString(), model.browfileAt(1)->displayName());
    EXPECT_EQ(model.index(1, name).data(Qt::ToolTipRole).toString(), QStringLiteral("Safari"));
    EXPECT_FALSE(model.index(1, BrowfilesTableModel::columnOfKey(QStringLiteral("sortBy"))).data(Qt::ToolTipRole).isValid());

    // A setting written through the model is the record's.
    const int sortBy = BrowfilesTableModel::columnOfKey(QStringLiteral("sortBy"));
    // Row 1 is Safari in the order checked above.
    ASSERT_TRUE(model.setData(model.index(1, sortBy), 2, Qt::EditRole));
    // Read through a new lookup by identifier rather than from the model, to show that the value
    // reached the registry.
    EXPECT_EQ(Browfile::browfileWithIdentifier(QStringLiteral("Safari"), false)->sortBy(), Value(2));
    EXPECT_EQ(model.index(1, sortBy).data(Qt::EditRole).toInt(), 2);
    const int ask = BrowfilesTableModel::columnOfKey(QStringLiteral("addParentNamesAsTags"));
    // The box has three states: a record without this setting shows as partly checked, and only
    // ticking it stores a 1.
    EXPECT_EQ(model.index(1, ask).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    ASSERT_TRUE(model.setData(model.index(1, ask), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Browfile::browfileWithIdentifier(QStringLiteral("Safari"), false)->addParentNamesAsTags(), Value(1));
}

TEST_F(PrefsWindowTest, TheWatchersSettingsAreOfferedOnlyForCollectionsTheWatcherSorts)
{
    // The watcher does not carry the plug-in's stores (Shiira's).
    Browfile::inUserDefaultsSetNewBrowfilesDic(
        Dict{{QStringLiteral("Safari"), Value(Dict{})}, {QStringLiteral("Shiira"), Value(Dict{})}});
    BrowfilesTableModel model;
    model.reload();
    const QStringList shown = rows(model);
    // Must hold before the loop, because indexOf would otherwise give -1 and the flags of an
    // invalid index would pass the second check for the wrong reason.
    ASSERT_TRUE(shown.contains(QStringLiteral("Shiira"))) << shown.join(',').toStdString();
    for (const char *key : {"watchQuit", "watchLogin", "showDupesIfAny", "barkAfterSort"}) {
        const int column = BrowfilesTableModel::columnOfKey(QLatin1String(key));
        // Safari is the counterpart: without it, a column that can never be ticked would also pass
        // the check on Shiira.
        EXPECT_TRUE(model.flags(model.index(int(shown.indexOf(QStringLiteral("Safari"))), column)) & Qt::ItemIsUserCheckable)
            << key;
        EXPECT_FALSE(model.flags(model.index(int(shown.indexOf(QStringLiteral("Shiira"))), column)) & Qt::ItemIsUserCheckable)
            << key;
    }
    // A setting left on from before needs no watcher.
    Browfile::browfileWithIdentifier(QStringLiteral("Shiira"), false)->setPrefBool(true, QStringLiteral("watchQuit"));
    // watchQuit is on for Shiira at this point. It must not count, or the watcher would be asked
    // for on behalf of a collection it cannot sort.
    EXPECT_EQ(VigilorSystemControl::requirement(), 0);
}

TEST_F(PrefsWindowTest, RemovingTwoCollectionsIsTwoUndoSteps)
{
    launch();
    registerCollections({QStringLiteral("Safari"), QStringLiteral("Firefox.default")});
    // A value other than the empty record's, so that the undo below shows whether the settings
    // come back along with the identifier.
    Browfile::browfileWithIdentifier(QStringLiteral("Safari"), false)->setSortBy(Value(1));
    PrefsWindowController &prefs = *controller->prefsController();
    prefs.showWindow();
    QTableView *table = prefs.table(QStringLiteral("prefsBookmarksDocuments"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->model()->rowCount(), 2);
    // Both rows are removed by one call, yet each removal registers its own undo step.
    table->selectAll();
    prefs.removeSelectedBrowfiles();
    EXPECT_TRUE(registryKeys().isEmpty());
    EXPECT_EQ(table->model()->rowCount(), 0);

    KxUndoManager *undo = controller->undoManager();
    undo->undo();
    // The registry and the table are checked together after each step, since the table has to
    // follow a change that the undo manager makes behind it.
    EXPECT_EQ(registryKeys().size(), 1);
    EXPECT_EQ(table->model()->rowCount(), 1);
    undo->undo();
    EXPECT_EQ(registryKeys().size(), 2);
    EXPECT_EQ(Browfile::browfileWithIdentifier(QStringLiteral("Safari"), false)->sortBy(), Value(1));

    // An undo that lacks the identifier or the settings changes nothing.
    prefs.undoDeleteBrowfileInfo(Dict{{QStringLiteral("BrowfileDic"), Value(Dict{})}});
    prefs.undoDeleteBrowfileInfo(Dict{{QStringLiteral("BrowfileIdentifier"), Value("Opera")}});
    EXPECT_EQ(registryKeys().size(), 2);
}

TEST_F(PrefsWindowTest, RadioColumnsUseTheCellWithTheirSlotsAndScreenshot)
{
    launch();
    registerCollections({QStringLiteral("Safari"), QStringLiteral("Firefox.default")});
    PrefsWindowController &prefs = *controller->prefsController();
    prefs.showWindow();
    QTableView *general = prefs.table(QStringLiteral("prefsGeneral"));
    const int column = BrowfilesTableModel::columnOfKey(QStringLiteral("defaultSortSetting"));
    auto *radio = dynamic_cast<KxRadioButtonDelegate *>(general->itemDelegateForColumn(column));
    ASSERT_TRUE(radio);
    // Each slot is at least as wide as its layout asks, and as its choice's name, which stands
    // above it in the heading.
    const QVector<double> least{58, 60, 106};
    // The heading carries the names of the choices in slot order, parted by the same separator, so
    // splitting it gives one name per slot.
    const QStringList names = general->model()->headerData(column, Qt::Horizontal).toString().split(QStringLiteral("  |  "));
    ASSERT_EQ(radio->cell().widths().size(), 3);
    ASSERT_EQ(names.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(radio->cell().widths().at(i), least.at(i)) << i;
        // Measured in the heading's font, as that is where the names are drawn. A narrower slot
        // would let a name run over its neighbour's button.
        EXPECT_GE(radio->cell().widths().at(i), QFontMetrics(general->horizontalHeader()->font()).horizontalAdvance(names.at(i)))
            << names.at(i).toStdString();
    }
    EXPECT_FALSE(general->isColumnHidden(column));
    // The panes' tables share one set of columns and hide those that belong elsewhere, so a
    // column's index is the same in every pane's table asked here.
    EXPECT_TRUE(general->isColumnHidden(BrowfilesTableModel::columnOfKey(QStringLiteral("sortBy"))));

    // The sorting pane: two radio columns, drawn.
    prefs.changePanes(4);
    QMainWindow *w = prefs.window();
    // A fixed size that leaves room for the column, because the ink is counted at fixed places in
    // the picture further down.
    w->resize(900, 480);
    // The window must be on screen and laid out before the cell's position and the picture mean
    // anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTableView *sorting = prefs.table(QStringLiteral("prefsSortingOrder"));
    const int sortFoldersAt = BrowfilesTableModel::columnOfKey(QStringLiteral("sortFoldersAt"));
    // Selects the third button in the first row, the one slot2 looks at below.
    sorting->model()->setData(sorting->model()->index(0, sortFoldersAt), 2, Qt::EditRole);
    // Lets the repaint that follows the change happen before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("preferences-sorting.png")).isEmpty());
    // Each of the two rows shows three buttons in the column, one of them different.
    const QRect cell = sorting->visualRect(sorting->model()->index(0, sortFoldersAt));
    // visualRect() is relative to the table's viewport, while the picture shows the whole window,
    // so the viewport's corner has to be added.
    const QPoint origin = sorting->viewport()->mapTo(w, QPoint(0, 0));
    const QRect slot0(origin + cell.topLeft(), QSize(88, cell.height()));
    // 88 pixels wide from 180 on, so it covers 180 to 267 from the cell's left edge, well clear of
    // slot0, which ends at 87.
    const QRect slot2(origin + cell.topLeft() + QPoint(180, 0), QSize(88, cell.height()));
    // Each slot draws a button; the selected one holds more ink.
    EXPECT_GT(inkIn(shot, slot0), 4);
    // Compared with the other slot rather than with a number, so a different style or font does
    // not upset the check.
    EXPECT_GT(inkIn(shot, slot2), inkIn(shot, slot0));
}

TEST_F(PrefsWindowTest, TheSortingPanesPrefixListWritesTheIgnoredPrefixes)
{
    // Stored before launch, so the list is filled from existing settings and not from defaults.
    platform::UserDefaults::standard().setObject(Value(platform::Array{Value(QStringLiteral("The ")), Value(QStringLiteral("  "))}),
                                                 QStringLiteral("ignoredPrefixes"));
    launch();
    PrefsWindowController &prefs = *controller->prefsController();
    prefs.showWindow();
    KxTableKit *kit = prefs.ignoredPrefixesKit();
    ASSERT_TRUE(kit);
    // Reads the defaults again at each call, so every check sees what has really been written and
    // not what the table holds.
    const auto stored = [] { return platform::UserDefaults::standard().arrayForKey(QStringLiteral("ignoredPrefixes")); };
    QAbstractItemModel *model = kit->table()->model();
    // The phrase without its trailing space, the box ticked; a phrase of one space shows as its
    // symbol.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("The"));
    // Column 0 holds the phrase and column 1 the box for the trailing space.
    EXPECT_EQ(model->data(model->index(0, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The stored text is two spaces: the last one becomes the tick, and the one that is left is
    // the phrase.
    EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(),
              ShowSpaceCharacter::transformedValue(QStringLiteral(" ")));
    EXPECT_FALSE(kit->textTop()->text().isEmpty());
    // The text above names the column of the pane's table whose box it speaks of.
    QTableView *collections = prefs.table(QStringLiteral("prefsSortingOrder"));
    ASSERT_TRUE(collections);
    // The heading is taken from the table instead of being spelled out, so the explanation and the
    // column cannot drift apart unnoticed.
    const QString heading = collections->model()
                                ->headerData(BrowfilesTableModel::columnOfKey(QStringLiteral("filterIgnoredPrefixes")), Qt::Horizontal)
                                .toString()
                                .simplified();  // a heading breaks into lines to fit its column
    EXPECT_TRUE(kit->textTop()->text().contains(QStringLiteral("\"%1\"").arg(heading))) << heading.toStdString();

    // A new prefix, renamed and given its trailing space, is stored at each step.
    kit->buttonPlus()->click();
    // Two prefixes were stored at the start, so the new one is the third, and it is in the
    // defaults before anyone has edited it.
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(stored().back().toString(), QuendleIgnoredPrefix().string());
    ASSERT_TRUE(model->setData(model->index(2, 0), QStringLiteral("A"), Qt::EditRole));
    // The phrase is stored as typed by the line above; this tick adds the space, which turns A
    // into A followed by one space.
    ASSERT_TRUE(model->setData(model->index(2, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(stored().back().toString(), QStringLiteral("A "));
    // Sorting by the phrase stores the list in its new order.
    emit kit->table()->horizontalHeader()->sectionClicked(0);
    QStringList order;
    for (const Value &v : stored())
        order << v.toString();
    ASSERT_EQ(order.size(), 3);
    // Only the two phrases with letters are compared; where the phrase made of a space ends up is
    // left open.
    EXPECT_LT(order.indexOf(QStringLiteral("A ")), order.indexOf(QStringLiteral("The "))) << order.join(QLatin1Char('|')).toStdString();
}

// Needs no application or window: a stored prefix is split into phrase and flag, and both are
// joined again.
TEST(QuendleIgnoredPrefix, StoredFormsRoundTripThroughPhraseAndFlag)
{
    struct Case {
        QString stored, phrase;
        bool flag;
    };
    // Only one space is taken off the end. Two spaces give a phrase of one space with the flag
    // set, while Der ends in no space and keeps the flag off.
    const Case cases[] = {{QStringLiteral("The "), QStringLiteral("The"), true},
                          {QStringLiteral("  "), QStringLiteral(" "), true},
                          {QString(QLatin1String("")), QString(QLatin1String("")), false},
                          {QStringLiteral("Der"), QStringLiteral("Der"), false}};
    for (const Case &c : cases) {
        QuendleIgnoredPrefix p(c.stored);
        EXPECT_EQ(p.phrase(), c.phrase) << c.stored.toStdString();
        EXPECT_EQ(p.hasTrailingSpace(), c.flag);
        // Joining must give back the stored text exactly, or opening and saving the list would
        // change the user's prefixes.
        EXPECT_EQ(p.string(), c.stored);
    }
    const QStringList strings{QStringLiteral("The "), QStringLiteral("A "), QStringLiteral("Das"), QStringLiteral("  ")};
    // The same round trip for a whole list, which also has to keep its order.
    EXPECT_EQ(StringsArrayToQuendleIgnoredPrefixesArray::reverseTransformedValue(
                  StringsArrayToQuendleIgnoredPrefixesArray::transformedValue(strings)),
              strings);
    EXPECT_EQ(QuendleIgnoredPrefix(QStringLiteral("The ")).description(), QStringLiteral("QuendleIgnoredPrefix: \"The \""));

    // A lone space shows as a symbol; a text that merely holds the symbol stays as typed.
    const QString symbol = ShowSpaceCharacter::transformedValue(QStringLiteral(" "));
    EXPECT_NE(symbol, QStringLiteral(" "));
    // The way back holds only for a text that is the symbol and nothing else.
    EXPECT_EQ(ShowSpaceCharacter::reverseTransformedValue(symbol), QStringLiteral(" "));
    EXPECT_EQ(ShowSpaceCharacter::reverseTransformedValue(symbol + QStringLiteral("x")), symbol + QStringLiteral("x"));
    // Two spaces are left alone as well: the symbol stands for exactly one space, so a longer run
    // cannot be mistaken for it on the way back.
    EXPECT_EQ(ShowSpaceCharacter::transformedValue(QStringLiteral("  ")), QStringLiteral("  "));
}
