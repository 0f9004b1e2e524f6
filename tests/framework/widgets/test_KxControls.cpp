/*
 * Checks the small widgets and delegates one by one: button matrices, a button with its key
 * equivalent, tables, drop targets, cell drawing, a date formatter and a menu. Each test builds
 * its own objects and shares nothing with the others. Most input is made by hand as Qt events and
 * sent straight to the widget or its handler, so no real mouse or drag is needed. Layout is
 * checked through static functions where possible, and sizes that depend on the font are measured
 * first.
 */
#include "framework/widgets/KxButton.h"
#include "support/TestSupport.h"
#include "framework/widgets/KxCheckboxTableColumn.h"
#include "framework/widgets/KxDropView.h"
#include "framework/widgets/KxLayoutHelpers.h"
#include "framework/widgets/KxLocalizedDateFormatter.h"
#include "framework/widgets/KxMatrixButtons.h"
#include "framework/widgets/KxMenu.h"
#include "framework/widgets/KxMonthMatrix.h"
#include "framework/widgets/KxTableView.h"
#include "framework/widgets/KxTextField.h"
#include "framework/widgets/KxTextFieldCell.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <memory>

TEST(KxMatrixButtons, ValueIsTheTagsOfTheCellsThatAreOnPlusTheOffset)
{
    KxMatrixButtons matrix(3);
    // With an offset of 1 the value is the tag plus one: tags 0 and 4 read as 1 and 5, and setting
    // 2 turns on tag 1 and turns the other cells off.
    matrix.setTagOffset(1);
    for (int tag = 0; tag < 6; ++tag)
        matrix.addCell(new QToolButton, tag);
    matrix.cellWithTag(0)->setChecked(true);
    matrix.cellWithTag(4)->setChecked(true);
    EXPECT_EQ(matrix.objectValue(), (QList<int>{1, 5}));
    matrix.setObjectValue({2});
    EXPECT_EQ(matrix.objectValue(), (QList<int>{2}));
    EXPECT_TRUE(matrix.cellWithTag(1)->isChecked());

    KxMonthMatrix month;
    // Tags 0 to 31 stand for the values 1 to 32. Values up to 31 are days, and 32 is the last day
    // of the month, whatever its date.
    EXPECT_EQ(month.cells().size(), 32);
    month.setObjectValue({1, 32});
    EXPECT_TRUE(month.cellWithTag(0)->isChecked());
    EXPECT_TRUE(month.cellWithTag(31)->isChecked());
    EXPECT_EQ(month.cellWithTag(31)->toolTip(), QStringLiteral("lastDayOfTheMonth"));
    // Tag 29 is day 30, which February lacks, so it carries the warning. Tag 27 is day 28, found
    // in every month, so it has none.
    EXPECT_EQ(month.cellWithTag(29)->toolTip(), QStringLiteral("warningWillRunOnLastDay"));
    EXPECT_TRUE(month.cellWithTag(27)->toolTip().isEmpty());
}

TEST(KxButton, SuffixGoesOnASecondLineOnlyWhenOneLineIsTooWide)
{
    KxButton button;
    button.setTitleText(QStringLiteral("Sort"));
    button.setKeyEquivalentSuffix(QStringLiteral("(Ctrl+S)"));
    button.setWidthMargin(10);
    const QFont font = button.font();
    // The text is measured in the button's own font, and the widths below are set relative to it:
    // 40 more leaves room for one line beyond the margin, 20 less does not.
    const double oneLine = KxMeasureStringWidth(QStringLiteral("Sort (Ctrl+S)"), &font);

    button.resize(int(oneLine) + 40, 30);
    button.showKeyEquivalent();
    EXPECT_EQ(button.text(), QStringLiteral("Sort (Ctrl+S)"));
    button.resize(int(oneLine) - 20, 30);
    button.showKeyEquivalent();
    EXPECT_EQ(button.text(), QStringLiteral("Sort\n(Ctrl+S)"));
    button.setTitleText(QStringLiteral("Check"));
    // The button still has the narrow width, yet the text is on one line again: the break comes
    // from showKeyEquivalent, not from setting a title.
    EXPECT_EQ(button.text(), QStringLiteral("Check (Ctrl+S)"));
    button.hideKeyEquivalent();
    EXPECT_EQ(button.text(), QStringLiteral("Check"));
}

TEST(KxButton, KeyEquivalentWithAltAnswersOnlyWhenAsked)
{
    // Both buttons are children of the window and are deleted with it.
    QWidget window;
    auto *plain = new KxButton(&window);
    auto *either = new KxButton(&window);
    int plainClicks = 0, eitherClicks = 0;
    QObject::connect(plain, &QPushButton::clicked, [&plainClicks] { ++plainClicks; });
    QObject::connect(either, &QPushButton::clicked, [&eitherClicks] { ++eitherClicks; });
    plain->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::Key_K));
    either->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::Key_J));
    either->setKeyEquivalentWithOrWithoutAltKey(true);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt shortcuts answer only in an active window, so without this the key presses below would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Ctrl+Alt+J must reach the button that takes Alt as an extra, while Ctrl+Alt+K must leave the
    // other one alone.
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(eitherClicks, 1);
    EXPECT_EQ(plainClicks, 0);
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    // The click through the ordinary shortcut may come only after further events, so it is waited
    // for before it is counted.
    testsupport::waitUntil([&] { return eitherClicks == 2; });
    EXPECT_EQ(eitherClicks, 2);  // the plain equivalent still answers
}

TEST(KxTableView, MenuOnlyOverACell)
{
    QStandardItemModel model(2, 2);
    KxTableView table;
    table.setModel(&model);
    table.resize(300, 300);
    // Showing the table lays out its rows and columns, which visualRect needs to give real
    // positions.
    table.show();
    QMenu menu;
    int askedColumn = -1, askedRow = -1;
    // The provider gets the column first and the row second, the reverse of model.index(row,
    // column). It returns a pointer to a menu that stays the test's own.
    table.setMenuProvider([&](int column, int row) {
        askedColumn = column;
        askedRow = row;
        return &menu;
    });
    const QRect cell = table.visualRect(model.index(1, 1));
    EXPECT_EQ(table.menuAt(cell.center()), &menu);
    EXPECT_EQ(askedColumn, 1);
    EXPECT_EQ(askedRow, 1);
    EXPECT_EQ(table.menuAt(QPoint(cell.center().x(), cell.bottom() + 30)), nullptr);  // below the rows
    EXPECT_EQ(KxTableView::draggingSourceOperationMaskForLocal(false), Qt::CopyAction);
    // Moving is offered only for a drag inside the application; outside it a row can only be
    // copied.
    EXPECT_EQ(KxTableView::draggingSourceOperationMaskForLocal(true), Qt::CopyAction | Qt::MoveAction);
}

// A right click on a row asks for that row's menu, below a header of any height: the click
// reaches the table in its viewport's positions.
TEST(KxTableView, RightClickAsksForTheMenuOfTheRowClicked)
{
    QStandardItemModel model(6, 2);
    KxTableView table;
    table.setModel(&model);
    // The tall header makes a mix-up of coordinates visible: a position taken from the table
    // instead of its viewport would be 40 or more pixels off and hit another row.
    table.horizontalHeader()->setMinimumHeight(40);
    table.resize(300, 400);
    table.show();
    int askedRow = -1;
    table.setMenuProvider([&](int, int row) {
        askedRow = row;
        return nullptr;  // no menu to run here
    });
    // First, middle and last row, so that neither a fixed row nor a constant shift could pass.
    for (int row : {0, 2, 5}) {
        const QPoint at = table.visualRect(model.index(row, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &event);
        EXPECT_EQ(askedRow, row);
    }
}

TEST(KxTextField, TakesOnlyPlainStringsAndHandsThemOn)
{
    KxTextField field;
    QStringList dropped;
    field.setMyDropAction([&dropped](const QString &s) { dropped << s; });

    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("png"));
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &refused);
    EXPECT_FALSE(refused.isAccepted());
    // The drop is tried as well, although the drag was refused, because the field has to turn away
    // a drop on its own account.
    QDropEvent dropImage(QPointF(1, 1), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &dropImage);
    EXPECT_FALSE(dropImage.isAccepted());
    EXPECT_TRUE(dropped.isEmpty());

    QMimeData text;
    text.setText(QStringLiteral("https://example.org/"));
    QDragEnterEvent accepted(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    // The source offers both copy and move, and the field has to settle on copy, so that the
    // source keeps its text.
    EXPECT_EQ(accepted.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &drop);
    EXPECT_EQ(dropped, QStringList{QStringLiteral("https://example.org/")});
    EXPECT_TRUE(field.text().isEmpty());  // handed on, not inserted
}

TEST(KxTextFieldCell, IconAsSquareAsTheRowTextBesideItCutInTheMiddle)
{
    QRect icon, text;
    // The icon takes a square of the row's height, 16, at the left edge. The text starts where it
    // ends, at 36, and keeps the remaining 184 of 200.
    KxTextFieldCell::layoutFrame(QRect(20, 32, 200, 16), false, true, &icon, &text);
    EXPECT_EQ(icon, QRect(20, 32, 16, 16));
    EXPECT_EQ(text, QRect(36, 32, 184, 16));
    KxTextFieldCell::layoutFrame(QRect(20, 32, 200, 16), true, false, &icon, &text);
    EXPECT_TRUE(icon.isNull());
    // Without an icon the text reaches 17 further left, from 20 to 3, and grows by the same 17, so
    // its right edge stays at 220.
    EXPECT_EQ(text, QRect(3, 32, 217, 16));  // over the disclosure triangle's area
    KxTextFieldCell cell;
    EXPECT_EQ(cell.truncationStyle(), 5);

    // Drawn in a table: nothing to check on screen, but it must paint without trouble.
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("A rather long bookmark name to be cut in the middle")));
    KxTableView table;
    table.setModel(&model);
    // A view does not own its delegate. The cell is declared before the table and so is destroyed
    // after it.
    table.setItemDelegate(&cell);
    table.resize(120, 60);
    // grab() renders the table into a pixmap, which makes the delegate paint although the table is
    // never shown.
    table.grab();
}

TEST(KxCheckboxTableColumn, ClickOnTheBoxTogglesTheCheckState)
{
    QStandardItemModel model(1, 1);
    auto *item = new QStandardItem;
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    // The model takes ownership of the item here; the pointer stays usable for as long as the
    // model lives.
    model.setItem(0, 0, item);
    KxCheckboxTableColumn column;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 20);
    // The point is taken from the column's own checkboxRect, so the click hits the box wherever
    // the style puts it.
    const QPoint inside = KxCheckboxTableColumn::checkboxRect(option).center();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside), QPointF(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    EXPECT_TRUE(column.editorEvent(&release, &model, option, model.index(0, 0)));
    EXPECT_EQ(item->checkState(), Qt::Checked);
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The corner lies within the cell but not on the box. Returning false tells the view that the
    // event was not used.
    EXPECT_FALSE(column.editorEvent(&outside, &model, option, model.index(0, 0)));
    EXPECT_EQ(item->checkState(), Qt::Checked);
}

TEST(KxDropView, HandsOverAPropertyListTextOrBytesOfASupportedType)
{
    KxDropView view;
    std::vector<platform::Value> swallowed;
    const QString plistType = QStringLiteral("application/x-plist");
    view.setTargetCanSwallowDraggedTypes([&swallowed](const platform::Value &v) { swallowed.push_back(v); },
                                         {plistType, QStringLiteral("text/plain"), QStringLiteral("application/octet-stream")});

    struct Case {
        QString type;
        QByteArray bytes;
        platform::Value expected;
    };
    platform::Dict dict;
    dict.insert(QStringLiteral("URLString"), QStringLiteral("https://example.org/"));
    // The type decides how the bytes are read. A property list is parsed, and bytes that can't be
    // parsed are handed on as they are. Plain text stays a string even if it begins like XML.
    // Empty data and a type outside the list both give an empty value.
    const Case cases[] = {
        {plistType, platform::PropertyList::writeXml(platform::Value(dict)), platform::Value(dict)},
        {plistType, QByteArray("not a plist"), platform::Value(QByteArray("not a plist"))},
        {QStringLiteral("text/plain"), QByteArray("<?xml version=\"1.0\"?> plain words"),
         platform::Value(QStringLiteral("<?xml version=\"1.0\"?> plain words"))},
        {QStringLiteral("application/octet-stream"), QByteArray(), platform::Value()},
        {QStringLiteral("image/png"), QByteArray("png"), platform::Value()},
    };
    for (const Case &c : cases) {
        QMimeData data;
        data.setData(c.type, c.bytes);
        EXPECT_EQ(view.draggedValue(&data), c.expected) << c.type.toStdString();
    }

    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The highlight lasts from the accepted enter until the drop, which has to clear it.
    EXPECT_TRUE(view.isHighlighted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(view.isHighlighted());
    // One value only: neither the draggedValue calls above nor the drag entering the view may
    // reach the target. ASSERT is used because the next line reads the first element.
    ASSERT_EQ(swallowed.size(), 1u);
    EXPECT_EQ(swallowed[0], platform::Value(QStringLiteral("words")));

    // A supported type alone is not enough: with no target to take the value, the view has to
    // refuse the drag at once.
    KxDropView noTarget;
    noTarget.setSupportedDragTypes({QStringLiteral("text/plain")});
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&noTarget, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(KxLocalizedDateFormatter, FormatsDatesOnly)
{
    const KxLocalizedDateFormatter formatter(KxLocalizedDateFormatter::LongStyle, KxLocalizedDateFormatter::NoStyle);
    EXPECT_TRUE(formatter.stringForObjectValue(platform::Value::date(0)).contains(QStringLiteral("2001")));
    // A value that is not a date is not an error; it comes back as its debug description.
    EXPECT_EQ(formatter.stringForObjectValue(platform::Value(42)), platform::Value(42).debugDescription());
    platform::Value out;
    QString error;
    EXPECT_FALSE(formatter.getObjectValue(&out, QStringLiteral("1 January 2001"), &error));
    EXPECT_EQ(error, QStringLiteral("unimplemented"));
}

TEST(KxMenu, KnowsItsItemWeaklyAndDropsSubmenus)
{
    auto owner = std::make_unique<QAction>(QStringLiteral("Copy To"));
    KxMenu menu(owner.get());
    // The title does not follow the owner, whose text is "Copy To".
    EXPECT_EQ(menu.title(), QStringLiteral("notYet"));
    EXPECT_EQ(menu.owningMenuItem(), owner.get());
    // The submenu lives on the stack and setMenu takes no ownership, so removing submenus may only
    // detach it. Deleting it would free memory that was never on the heap.
    QMenu sub;
    QAction *item = menu.addAction(QStringLiteral("Safari"));
    item->setMenu(&sub);
    menu.removeSubmenusFromAllItems();
    EXPECT_EQ(item->menu(), nullptr);
    // The owner goes first while the menu lives on, and the menu has to answer null instead of a
    // dangling pointer.
    owner.reset();
    EXPECT_EQ(menu.owningMenuItem(), nullptr);
}
