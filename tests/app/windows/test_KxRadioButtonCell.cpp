/*
 * Checks a cell that shows a number as a row of radio buttons, the number being the index of the
 * selected one. The slot widths decide which button a position belongs to, so the first two tests
 * set widths, ask for positions and count painted pixels without a view. The last test puts the
 * cell into a delegate on a real table and sends mouse events, following a drag through to the
 * values written into the model.
 */
#include "app/windows/KxRadioButtonCell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// The preferences window's first cell: three buttons given 60, 60 and 108 pixels.
KxRadioButtonCell preferencesCell()
{
    KxRadioButtonCell cell;
    cell.setNumberOfButtons(3);
    const double widths[] = {60, 60, 108};
    // The width comes first and the index second; both are numbers, so swapping them would still
    // compile.
    for (int i = 0; i < 3; ++i)
        cell.setWidthForSegment(widths[i], i);
    return cell;
}

}  // namespace

TEST(KxRadioButtonCell, EdgeSlotsLoseTwoPixelsAndPositionsPickTheirSlot)
{
    const KxRadioButtonCell cell = preferencesCell();
    // The first and last slot lose two pixels each and the middle one keeps its 60. The slots
    // therefore start at 0, 58 and 118 and end at 224, and a start position belongs to the slot it
    // opens.
    EXPECT_EQ(cell.widths(), (QVector<double>{58, 60, 106}));
    struct Case {
        double x;
        int button;
    };
    // 58 + 60 = 118 > 100: the second; past the end (224) the first.
    for (const Case &c : {Case{0, 0}, Case{57.9, 0}, Case{58, 1}, Case{100, 1}, Case{118, 2}, Case{223.9, 2},
                          Case{224, 0}, Case{5000, 0}})
        EXPECT_EQ(cell.selectionForX(c.x), c.button) << c.x;

    KxRadioButtonCell fresh;
    fresh.setNumberOfButtons(3);
    // Without given widths each slot is one pixel wider than the image, and the edge slots lose
    // nothing.
    EXPECT_EQ(fresh.widths(), QVector<double>(3, fresh.selectedImage().width() + 1));
    EXPECT_EQ(fresh.objectValue(), platform::Value(1));
    // A null value reads back as 1, the same as in a new cell.
    fresh.setObjectValue(platform::Value());
    EXPECT_EQ(fresh.objectValue(), platform::Value(1));
}

TEST(KxRadioButtonCell, HitTestingAndDrawingStayWithinTheSlotsThatExist)
{
    KxRadioButtonCell cell = preferencesCell();
    // More widths than buttons: the extra width is no button.
    cell.setWidths({58, 60, 106, 80});
    // 250 lies within the fourth width, which runs from 224 to 304, but there are three buttons,
    // so it counts as past the end.
    EXPECT_EQ(cell.selectionForX(250), 0);
    EXPECT_EQ(cell.totalWidth(), 224);

    // A value past the last button draws no button as selected; a copy keeps its own widths.
    KxRadioButtonCell copy = cell;
    copy.setWidthForSegment(10, 1);
    EXPECT_EQ(cell.widths().at(1), 60);

    QPixmap on(8, 8), off(8, 8);
    on.fill(Qt::black);
    off.fill(Qt::gray);
    cell.setSelectedImage(on);
    cell.setDeselectedImage(off);
    // Counts the pixels that are exactly black. The gray image of the other buttons does not
    // match, so one selected button gives 8 * 8 = 64 and none gives 0.
    const auto blackPixels = [&cell](const platform::Value &value) {
        QImage image(300, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.drawWithValue(painter, QRectF(0, 0, 300, 20), value);
        // The painter has to be finished before the image's pixels are read.
        painter.end();
        int black = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                black += image.pixel(x, y) == qRgb(0, 0, 0);
        return black;
    };
    EXPECT_EQ(blackPixels(platform::Value(1)), 64);
    EXPECT_EQ(blackPixels(platform::Value(3)), 0);
    EXPECT_EQ(blackPixels(platform::Value(-1)), 0);
    EXPECT_EQ(blackPixels(platform::Value()), 0);
}

TEST(KxRadioButtonCell, ADragAcrossARowMovesTheValueSlotBySlot)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), 0, Qt::EditRole);
    model.setData(model.index(1, 0), 2, Qt::EditRole);
    QTableView view;
    view.setModel(&model);
    auto *delegate = new KxRadioButtonDelegate(preferencesCell(), &view);
    view.setItemDelegateForColumn(0, delegate);
    // Wider than the 224 pixels of the three slots, so all of them fit in the column.
    view.setColumnWidth(0, 240);
    view.resize(300, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QStringList seen;
    // Connected after the model is filled, so the list holds only changes made by the mouse.
    QObject::connect(&model, &QStandardItemModel::dataChanged, [&](const QModelIndex &index) {
        seen << QStringLiteral("%1:%2").arg(index.row()).arg(index.data(Qt::EditRole).toInt());
    });
    const QRect row = view.visualRect(model.index(0, 0));
    const int y = row.center().y();
    QWidget *viewport = view.viewport();
    // 10 lies in slot 0, which is already the row's value, so the press adds no entry.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 10, y));
    for (int x : {row.left() + 70, row.left() + 130, row.left() + 200}) {
        // A move is caused by no button; the left one is passed as held down, which makes it a
        // drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 200, y));
    // 70 falls in slot 1 and 130 in slot 2. 200 is still in slot 2, so neither it nor the release
    // reports a further change.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0:1"), QStringLiteral("0:2")}));
    // The other row is untouched.
    EXPECT_EQ(model.index(1, 0).data(Qt::EditRole).toInt(), 2);

    // A click on a row picks the slot under it at once.
    const QRect second = view.visualRect(model.index(1, 0));
    // 100 lies between 58 and 118, so the value goes from 2 to 1.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(second.left() + 100, second.center().y()));
    EXPECT_EQ(model.index(1, 0).data(Qt::EditRole).toInt(), 1);
}
