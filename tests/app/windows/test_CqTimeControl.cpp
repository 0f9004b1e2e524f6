// The time control: its value, the checks of typed text, Tab between the cells and on, the
// caret strip, and the wall-clock hour on a day with a daylight-saving change.
#include "app/windows/CqTimeControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace {

// Puts one control into a shown, active window and gives it a known time, 14:25:07. The key
// helpers send to the control's field editor, so a test has to begin editing, by editCell or by
// focus, before it types.
class CqTimeControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        control = new CqTimeControl(QSize(70, 32));
        control->setFixedSize(70, 32);
        layout->addWidget(control);
        window->show();
        QApplication::setActiveWindow(window.get());
        // The focus tests depend on an active window. If it does not become active, the fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The seconds are not zero, so that a test can see whether setting the hour or the minute
        // leaves them alone.
        control->setDate(QDateTime(QDate(2024, 5, 10), QTime(14, 25, 7)));
    }
    // Types into the cell being edited.
    void type(const QString &text) { QTest::keyClicks(control->fieldEditor(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(control->fieldEditor(), k, m); }
    // A click at a point given from the control's bottom left.
    void clickFromBottomLeft(double x, double y)
    {
        // Qt counts y from the top, so it is turned over here: with a height of 32, y = 2 becomes
        // 30.
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(int(x), int(control->height() - y)));
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window once the layout has taken it in, and deleted with it.
    CqTimeControl *control = nullptr;
};

}  // namespace

TEST_F(CqTimeControlTest, OutOfRangeValuesAreRefusedAndTheRestOfTheDateStays)
{
    struct Case {
        bool hour;
        int value;
        int expectHour, expectMinute;
    };
    // The rows build on each other, as they run on one control. The first four are refused and
    // leave 14:25; then hour 0 gives 0:25, hour 23 gives 23:25, minute 0 gives 23:00 and minute 59
    // gives 23:59. Another order would need other expected values.
    const Case cases[] = {{true, 24, 14, 25}, {true, -1, 14, 25}, {false, 60, 14, 25}, {false, -5, 14, 25},
                          {true, 0, 0, 25},   {true, 23, 23, 25}, {false, 0, 23, 0},   {false, 59, 23, 59}};
    for (const Case &c : cases) {
        if (c.hour)
            control->setHour(c.value);
        else
            control->setMinute(c.value);
        EXPECT_EQ(control->hour(), c.expectHour) << c.value;
        EXPECT_EQ(control->minute(), c.expectMinute) << c.value;
    }
    EXPECT_EQ(control->cellText(0), QStringLiteral("23"));
    EXPECT_EQ(control->cellText(1), QStringLiteral("59"));
    EXPECT_EQ(control->date().date(), QDate(2024, 5, 10));
    EXPECT_EQ(control->date().time().second(), 7);
}

TEST_F(CqTimeControlTest, TheTypingFilterTakesDigitsInTheFirstTwoPlacesOnly)
{
    struct Case {
        int location, length;
        const char *replacement;
        bool ok;
    };
    // Each row replaces length characters from location on. A start at 2 or a length of 3 reaches
    // beyond the second place and is refused even without new text, while an empty replacement
    // within the two places is a deletion and passes.
    const Case cases[] = {{0, 0, "7", true},  {1, 0, "5", true}, {0, 2, "12", true}, {2, 0, "3", false},
                          {0, 3, "", false},  {0, 0, "a", false}, {0, 1, ":", false}, {1, 1, "", true},
                          {0, 2, "", true},   {0, 0, "-1", false}};
    for (const Case &c : cases)
        EXPECT_EQ(control->shouldChangeText(c.location, c.length, QString::fromLatin1(c.replacement)), c.ok)
            << c.location << "," << c.length << " " << c.replacement;

    // As typed: letters do not reach the cell.
    control->editCell(0);
    type(QStringLiteral("x7"));
    // The text is 7 and not 147: typing replaces the hour that stood in the cell when editing
    // began.
    EXPECT_EQ(control->fieldEditor()->text(), QStringLiteral("7"));
}

TEST_F(CqTimeControlTest, ReturnTakesTheValueNotifiesAndSendsTheAction)
{
    // The spies have to be connected before the key that triggers the signals.
    QSignalSpy ended(control, &CqTimeControl::controlTextDidEndEditing);
    QSignalSpy actions(control, &CqTimeControl::action);
    control->editCell(0);
    type(QStringLiteral("7"));
    key(Qt::Key_Return);
    EXPECT_EQ(control->hour(), 7);
    // The value is 7, but the cell pads it to two digits.
    EXPECT_EQ(control->cellText(0), QStringLiteral("07"));
    EXPECT_FALSE(control->isUsingFieldEditor());
    // Fatal, because the next line reads the first recorded signal.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toMap().value(QStringLiteral("NSTextMovement")).toInt(), CqTimeControl::kReturnMovement);
    EXPECT_EQ(actions.count(), 1);
}

TEST_F(CqTimeControlTest, AValueAboveTheLimitIsNotTakenAndTheStepperReturns)
{
    auto *stepper = new QSpinBox(window.get());
    control->setStepper(stepper);
    QSignalSpy ended(control, &CqTimeControl::controlTextDidEndEditing);
    control->editCell(1);
    // Editing the minute cell sets up the stepper with that cell's limit and its present value.
    EXPECT_EQ(stepper->maximum(), 59);
    EXPECT_EQ(stepper->value(), 25);
    type(QStringLiteral("7"));
    EXPECT_EQ(stepper->value(), 7);
    type(QStringLiteral("5"));  // 75
    // 75 is above 59, so the stepper goes back to 25, the value the control still holds, and not
    // to the 7 typed on the way.
    EXPECT_EQ(stepper->value(), 25);
    key(Qt::Key_Return);
    EXPECT_EQ(control->minute(), 25);
    EXPECT_EQ(control->cellText(1), QStringLiteral("25"));
    // A refused value ends without the notification, unlike the accepted one in the test above.
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(CqTimeControlTest, TabMovesBetweenTheCellsThenOnAndWrapsWhenNothingElseTakesTheFocus)
{
    // Alone in its window: an emptied hour is 0, Tab goes to the minute, and from there
    // back to the hour.
    control->clearFocus();
    // The focus reason picks the cell: Tab starts at the hour, Backtab further down at the minute.
    // The focus is cleared first because setFocus sends no event to a widget that already has it.
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->isUsingFieldEditor());
    EXPECT_EQ(control->selected(), 0);
    // One Backspace empties the cell. If it took only the last digit of 14, the hour below would
    // be 1 and not 0.
    key(Qt::Key_Backspace);
    key(Qt::Key_Tab);
    EXPECT_EQ(control->hour(), 0);
    EXPECT_EQ(control->cellText(0), QStringLiteral("00"));
    EXPECT_EQ(control->selected(), 1);
    EXPECT_TRUE(control->isUsingFieldEditor());
    key(Qt::Key_Tab);
    EXPECT_EQ(control->selected(), 0);
    EXPECT_TRUE(control->isUsingFieldEditor());
    // Shift-Tab wraps too, from the hour back to the minute.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(control->selected(), 1);

    // With a button after it, Tab from the minute leaves the control; Shift-Tab into it
    // edits the minute.
    auto *button = new QPushButton(QStringLiteral("OK"), window.get());
    // The button is created after the control, so it comes next in the window's tab order.
    window->layout()->addWidget(button);
    button->show();
    key(Qt::Key_Tab);
    EXPECT_FALSE(control->isUsingFieldEditor());
    EXPECT_EQ(QApplication::focusWidget(), button);
    control->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(control->selected(), 1);
    EXPECT_TRUE(control->isUsingFieldEditor());
}

TEST_F(CqTimeControlTest, TheCaretStripSelectsACellWithoutEditingAndTheSameInstantChangesNothing)
{
    control->editCell(1);
    type(QStringLiteral("4"));
    control->setDate(control->date());  // the same instant: editing goes on
    EXPECT_TRUE(control->isUsingFieldEditor());
    // Ends the editing begun above, so that the next check shows that a click in the strip does
    // not start it.
    control->editOff();
    // With a width of 70 this is x = 11, close to the bottom edge.
    clickFromBottomLeft(control->width() / 6.0, 2);  // under the left third
    EXPECT_EQ(control->selected(), 0);
    EXPECT_FALSE(control->isUsingFieldEditor());
    clickFromBottomLeft(control->width() - 1, 2);  // far right: nothing
    EXPECT_EQ(control->selected(), 0);
    // A click in the minute cell edits it.
    const QRectF minute = control->cellRect(1);
    // The cell's rectangle is measured from the bottom left, like the helper's arguments, so its
    // centre can be passed on as it is.
    clickFromBottomLeft(minute.center().x(), minute.center().y());
    EXPECT_EQ(control->selected(), 1);
    EXPECT_TRUE(control->isUsingFieldEditor());
}

TEST(CqTimeControlDaylightSaving, SettingTheHourOnTheDayOfTheChangeGivesThatLocalHour)
{
    // Kept to restore the variable at the end, since the time zone applies to the whole process
    // and other tests share it.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed variable.
    tzset();
    {
        CqTimeControl control;
        // 2024-03-31: clocks go from 02:00 to 03:00 in Berlin.
        control.setDate(QDateTime(QDate(2024, 3, 31), QTime(1, 30)));
        ASSERT_EQ(control.hour(), 1);
        // At 01:30 the wall clock is two hours short of 03:30, but only one hour passes between
        // them. Adding two hours to the instant would give 04:30.
        control.setHour(3);
        EXPECT_EQ(control.hour(), 3);
        EXPECT_EQ(control.minute(), 30);
        EXPECT_EQ(control.date().date(), QDate(2024, 3, 31));
        // And back over the change.
        control.setHour(0);
        EXPECT_EQ(control.hour(), 0);
        // Going back three elapsed hours from 03:30 would end at 23:30 on the day before, so the
        // date is checked as well as the hour.
        EXPECT_EQ(control.date().date(), QDate(2024, 3, 31));
    }
    // A null array means the variable was not set, which differs from set but empty, so it is
    // removed again and not set to an empty text.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}
