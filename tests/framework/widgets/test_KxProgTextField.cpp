/*
 * Checks two widgets on a running Qt application: a 14-pixel strip that lays text, progress bar,
 * cancel button and link in one row, and a tip shared through static calls that is placed beside
 * the pointer. A strip test builds its own field, drives it through display calls and compares the
 * resulting geometry; where text sets a width, the expected number is measured in the field's own
 * font. The calls in a test build on each other, so their order matters. The tip's test starts
 * from no tip and removes its own at the end.
 */
#include "framework/widgets/KxLayoutHelpers.h"
#include "support/TestSupport.h"
#include "framework/widgets/KxMoveableToolTip.h"
#include "framework/widgets/KxProgTextField.h"
#include "framework/widgets/KxRolloverButton.h"
#include "framework/widgets/KxTruncatingTextField.h"
#include "framework/widgets/ToolTipTextField.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QFontMetrics>
#include <QTest>
#include <QThread>

#include <cmath>
#include <thread>

namespace {

int widthOf(const QString &text, const QFont &font)
{
    // Rounded up because widget geometry holds whole pixels: a text 41.2 wide needs 42, and 41
    // would cut it.
    return int(std::ceil(KxMeasureStringWidth(text, &font)));
}

}  // namespace

TEST(KxProgTextField, IsFourteenHighWithAnElevenPixelFontWhateverItsFrame)
{
    // One height below the fixed 14, one equal and one above. Position and width must come through
    // untouched each time.
    for (int height : {5, 14, 40}) {
        KxProgTextField field(QRect(3, 4, 300, height));
        EXPECT_EQ(field.geometry(), QRect(3, 4, 300, 14));
        EXPECT_EQ(field.textSize(), 11);
        EXPECT_EQ(field.textField()->font().pixelSize(), 11);
        EXPECT_EQ(field.textField()->truncationStyle(), KxTruncatingTextField::TruncateHead);
    }
}

TEST(KxProgTextField, VerbTakesItsWidthAndTheBarTheRest)
{
    KxProgTextField field(QRect(0, 0, 400, 14));
    // Shown first because isVisible() is true for a child only while its ancestors are shown too.
    field.show();
    field.displayIndeterminateWithLocalizedVerb(false, QStringLiteral("Sorting"));
    const QString verb = QStringLiteral("Sorting") + QChar(0x2026);
    EXPECT_EQ(field.textField()->text(), verb);
    // The ellipsis counts towards the verb's width. The bar must start at t and take 400 - t,
    // leaving neither gap nor overlap.
    const int t = widthOf(verb, field.textField()->font());
    EXPECT_EQ(field.textField()->geometry(), QRect(0, 0, t, 14));
    EXPECT_EQ(field.progBar()->geometry(), QRect(t, 0, 400 - t, 14));
    EXPECT_TRUE(field.progBar()->isVisible());

    field.setMaxValue(8);
    field.setDoubleValue(2);
    field.incrementDoubleValueBy(2);
    // 2 + 2 = 4 out of 8 is half. Comparing with the bar's own maximum keeps the check independent
    // of the integer scale behind the doubles.
    EXPECT_EQ(field.progBar()->value() * 2, field.progBar()->maximum());
    // A worker's increments arrive on the main thread.
    std::thread worker([&field] { field.incrementDoubleValueByFromAnyThread(4); });
    // The join only proves that the call was made; its effect may still be queued for the main
    // thread, hence the wait until 4 + 4 gives 8.
    worker.join();
    testsupport::waitUntil([&] { return field.doubleValue() == 8.0; });
    EXPECT_EQ(field.doubleValue(), 8.0);

    // A verb wider than the strip is cut and the bar keeps the frame it had.
    const QRect barBefore = field.progBar()->geometry();
    field.setVerb(QString(200, QLatin1Char('m')), true);
    EXPECT_EQ(field.textField()->width(), 400);
    EXPECT_EQ(field.progBar()->geometry(), barBefore);
    EXPECT_TRUE(field.textField()->shownText().startsWith(QChar(0x2026)));  // cut at the head

    field.displayClearAll();
    EXPECT_FALSE(field.progBar()->isVisible());
    EXPECT_EQ(field.progBar()->geometry(), QRect(0, 4, 100, 10));  // resting frame at the bottom
    EXPECT_EQ(field.textField()->width(), 0);
}

TEST(KxProgTextField, CancelButtonTakesItsSquareAndGivesItBack)
{
    KxProgTextField field(QRect(0, 0, 300, 14));
    field.show();
    EXPECT_EQ(field.textBarWidth(), 300);
    int cancelled = 0;
    field.setHasCancelButtonWithTarget([&cancelled] { ++cancelled; });
    // The button is a square as high as the strip, at its right end: 300 - 14 = 286, which is also
    // what remains for text and bar.
    EXPECT_EQ(field.cancelButton()->geometry(), QRect(286, 0, 14, 14));
    EXPECT_EQ(field.textBarWidth(), 286);
    QTest::mouseClick(field.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);

    // An empty function takes the button away, and its 14 pixels return to the text.
    field.setHasCancelButtonWithTarget({});
    EXPECT_EQ(field.cancelButton()->width(), 0);
    EXPECT_EQ(field.textBarWidth(), 300);
    field.displayIndeterminateWithLocalizedVerb(true, QString(100, QLatin1Char('m')));
    EXPECT_EQ(field.textField()->width(), 300);

    // Clearing hides it as well.
    field.setHasCancelButtonWithTarget([] {});
    field.clearAll();
    EXPECT_EQ(field.textBarWidth(), 300);
}

TEST(KxProgTextField, MessageWithAndWithoutLink)
{
    KxProgTextField field(QRect(0, 0, 500, 14));
    field.show();
    field.setHasCancelButtonWithTarget([] {});
    field.displayIndeterminateWithLocalizedVerb(true, QStringLiteral("Verifying"));

    int sorted = 0;
    field.displayOnlyText(QStringLiteral("Bookmarks are unsorted. "), QStringLiteral("Sort"), [&sorted] { ++sorted; });
    EXPECT_EQ(field.textBarWidth(), 500);  // no cancel button with a message
    EXPECT_FALSE(field.progBar()->isVisible());
    const int t = widthOf(QStringLiteral("Bookmarks are unsorted. "), field.textField()->font());
    EXPECT_EQ(field.textField()->width(), t);
    EXPECT_EQ(field.hyperButton()->x(), t);
    EXPECT_TRUE(field.hyperButton()->font().underline());
    EXPECT_GT(field.hyperButton()->width(), 0);
    QTest::mouseClick(field.hyperButton(), Qt::LeftButton);
    EXPECT_EQ(sorted, 1);
    // A sentence without its trailing space still gets one before the link.
    field.displayOnlyText(QStringLiteral("Bookmarks are unsorted."), QStringLiteral("Sort"), [] {});
    const int u = widthOf(QStringLiteral("Bookmarks are unsorted."), field.textField()->font());
    // This text is measured without a space, so one space width is added to the expected position;
    // in the first message the space was part of the string.
    EXPECT_EQ(field.hyperButton()->x(), u + QFontMetrics(field.textField()->font()).horizontalAdvance(QLatin1Char(' ')));

    // Without a link the text may take the whole width; the old link does nothing.
    field.displayOnlyText(QString(300, QLatin1Char('m')), QString(), {});
    EXPECT_EQ(field.textField()->width(), 500);
    EXPECT_EQ(field.hyperButton()->width(), 0);
    // click() goes to the button directly, since at width 0 there is nothing for a mouse to hit.
    field.hyperButton()->click();
    EXPECT_EQ(sorted, 1);
}

TEST(KxMoveableToolTip, FollowsThePointerAboveAndRightOfIt)
{
    QWidget window;
    window.setGeometry(50, 60, 300, 200);
    window.show();
    // The tip is static, so this holds only if no earlier test in the process left one up.
    EXPECT_FALSE(KxMoveableToolTip::sharedWindow());
    KxMoveableToolTip::setOffset(QPointF(5, 5));  // no tip yet: nothing
    KxMoveableToolTip::setString(QStringLiteral("Move to Folder"), QPointF(20, 30), &window);
    QWidget *tip = KxMoveableToolTip::sharedWindow();
    ASSERT_TRUE(tip);
    const QPoint pointer = window.mapToGlobal(QPoint(20, 30));
    // The offset (5, 5) set before a tip existed must leave no trace: the tip stands at the
    // pointer plus (10, -28), not plus (15, -23).
    EXPECT_EQ(tip->pos(), pointer + QPoint(10, -28));
    const QFont font = KxMoveableToolTip::sharedTextField()->font();
    EXPECT_EQ(tip->width(), widthOf(QStringLiteral("Move to Folder"), font) + 10);
    EXPECT_EQ(KxMoveableToolTip::sharedTextField()->textFormat(), Qt::PlainText);

    KxMoveableToolTip::setOffset(QPointF(4, 6));
    // A null string moves the tip but keeps its text. The offset is added to the new point: 40 + 4
    // = 44 and 30 + 6 = 36.
    KxMoveableToolTip::setString(QString(), QPointF(40, 30), &window);
    EXPECT_EQ(KxMoveableToolTip::sharedTextField()->text(), QStringLiteral("Move to Folder"));
    EXPECT_EQ(tip->pos(), window.mapToGlobal(QPoint(44, 36)) + QPoint(10, -28));

    KxMoveableToolTip::goAway();
    EXPECT_FALSE(KxMoveableToolTip::sharedWindow());
}
