/*
 * Checks the alert at two levels: first the pure arithmetic that places its parts, then the real
 * window driven through the shared alert. The layout tests fill in part sizes, call lay() and
 * compare the resulting frames with sums written out by hand. The window tests set parts on the
 * alert, call display() or run a dialog, and read the widgets back from the back end. As the alert
 * is shared by the whole process, the fixture gives it a new back end before each test and empties
 * it afterwards.
 */
#include "framework/KxAlert.h"
#include "framework/widgets/KxAlertLayout.h"
#include "framework/widgets/KxAlertWindow.h"
#include "framework/widgets/KxAlertWindowBackEnd.h"
#include "framework/widgets/KxLayoutHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A fresh window back end on the shared alert for each test.
class AlertWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer has to be taken before the move, because backEnd is given away by
        // setBackEnd and can't be asked for it later.
        auto backEnd = std::make_unique<KxAlertWindowBackEnd>();
        window = backEnd.get();
        alert().setBackEnd(std::move(backEnd));
        alert().removeAllSubviews();
        alert().setGoAwayWhenButtonClicked(false);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, perhaps with displays still pushed. They are popped
        // here so that the next test starts from a count of zero on the same shared alert.
        while (alert().configurationCount() > 0)
            alert().popConfiguration(QStringLiteral(""));
        alert().goAway();
        alert().removeAllSubviews();
        alert().setBackEnd(nullptr);
    }
    static KxAlert &alert() { return KxAlert::sharedAlert(); }

    // Runs the modal dialog; act is called once the modal loop runs.
    void runModal(const std::function<void()> &act)
    {
        // The zero timer is queued before the dialog starts and fires only when an event loop
        // runs, so act finds the dialog already waiting. Act has to answer the dialog with a key
        // or a click, since runModalDialog blocks until then.
        QTimer::singleShot(0, window->window(), act);
        alert().runModalDialog();
    }

    // Borrowed, not owned: it is usable from SetUp until TearDown replaces the back end with null.
    KxAlertWindowBackEnd *window = nullptr;
};

}  // namespace

TEST(KxAlertLayout, EmptyAlertIsTheMinimumColumnWithMargins)
{
    KxAlertLayout layout;
    layout.lay();
    // The width is the minimum column of 250 with a margin of 17 on each side. The height fits the
    // sum used in the tests below, with no parts in it: margins of 34 less one gap of 14.
    EXPECT_EQ(layout.contentSize(), QSizeF(284, 20));
}

TEST(KxAlertLayout, PartsStackFromTheBottomBesideTheIcon)
{
    KxAlertLayout layout;
    layout.size[KxAlertLayout::Icon] = QSizeF(32, 32);
    layout.size[KxAlertLayout::HelpButton] = QSizeF(21, 23);
    layout.size[KxAlertLayout::Title] = QSizeF(0, 20);
    layout.size[KxAlertLayout::SmallText] = QSizeF(0, 30);
    layout.size[KxAlertLayout::FirstButton] = QSizeF(80, 30);
    layout.size[KxAlertLayout::SecondButton] = QSizeF(90, 30);
    layout.others = {QSizeF(10, 40)};
    layout.lay();
    // The icon's 32 with 24 on either side puts the text column at 80.
    const double left = 24 + 32 + 24;
    EXPECT_EQ(layout.textColumnLeft(), left);
    EXPECT_EQ(layout.textColumnWidth(), 250);  // buttons 170 + 0 * 3 + 20 < 250
    // Right column: 20 + 30 + 40 + 30 + 3 gaps of 14; left column 32 + 23 + 14.
    const double height = 20 + 30 + 40 + 30 + 3 * 14 + 34;
    // The right column needs 120 for its parts and 42 for the gaps, 162 in all, against 69 on the
    // left, so it decides the height: 162 + 34 = 196. The width is 80 + 250 + 17 = 347.
    EXPECT_EQ(layout.contentSize(), QSizeF(left + 250 + 17, height));
    using P = KxAlertLayout;
    // Flipped frames count y from the bottom edge, so the button row sits at 17 and each part
    // above it adds the heights and gaps below it. The first button ends at the column's right
    // edge, the second starts at its left.
    EXPECT_EQ(layout.flippedFrame(P::FirstButton), QRectF(left + 250 - 80, 17, 80, 30));
    EXPECT_EQ(layout.flippedFrame(P::SecondButton), QRectF(left, 17, 90, 30));
    EXPECT_EQ(layout.flippedOtherFrame(0), QRectF(left, 17 + 30 + 14, 250, 40));
    EXPECT_EQ(layout.flippedFrame(P::SmallText), QRectF(left, 17 + 30 + 14 + 40 + 14, 250, 30));
    EXPECT_EQ(layout.flippedFrame(P::Title).y(), 17 + 30 + 14 + 40 + 14 + 30 + 14);
    // Help button centred on the icon and on the button row; icon 17 below the top.
    EXPECT_EQ(layout.flippedFrame(P::HelpButton), QRectF(24 + 16 - 10.5, 17 + 15 - 11.5, 21, 23));
    EXPECT_EQ(layout.flippedFrame(P::Icon), QRectF(24, height - 17 - 32, 32, 32));
    // Qt's frames count from the top.
    EXPECT_EQ(layout.frame(P::Icon).y(), 17);
    // The flipped title starts at 159 and is 20 high, so it ends at 179 and leaves 196 - 179 = 17
    // above it.
    EXPECT_EQ(layout.frame(P::Title).y(), 17);
}

TEST(KxAlertLayout, WideButtonRowWidensTheColumnAndATallAlertRaisesTheButtons)
{
    KxAlertLayout layout;
    layout.size[KxAlertLayout::HelpButton] = QSizeF(20, 20);  // no icon: counts in the row
    layout.size[KxAlertLayout::FirstButton] = QSizeF(120, 30);
    layout.size[KxAlertLayout::SecondButton] = QSizeF(100, 30);
    layout.size[KxAlertLayout::ThirdButton] = QSizeF(60, 30);
    layout.others = {QSizeF(1, 500)};
    layout.visibleScreenHeight = 400;
    layout.lay();
    // With no icon the help button alone makes up the left side, and the outer margin is 17
    // instead of 24: the column starts at 61.
    EXPECT_EQ(layout.textColumnLeft(), 17 + 20 + 24);
    // The sum is 326, more than the minimum of 250, so here the buttons set the column's width.
    EXPECT_EQ(layout.textColumnWidth(), 120 + 100 + 60 + 20 + 2 * 3 + 20);
    EXPECT_EQ(layout.flippedFrame(KxAlertLayout::HelpButton).x(), 17);
    const QRectF first = layout.flippedFrame(KxAlertLayout::FirstButton);
    EXPECT_EQ(layout.flippedFrame(KxAlertLayout::ThirdButton).right(), first.left() - 3);
    const double height = 500 + 30 + 14 + 34;
    EXPECT_EQ(layout.contentSize().height(), height);
    // The alert is 578 high but only 400 are visible, so its lowest 178 are out of sight. The
    // buttons rise by those 178 and a further margin of 17, from 17 to 212.
    EXPECT_EQ(first.y(), 17 + height - 400 + 17);
}

TEST_F(AlertWindow, ShowsThePartsAsPlainTextAndLaysThemOut)
{
    alert().setIconStyle(1);
    // The tags and the ampersand must come back unchanged; as rich text they would be taken for
    // markup.
    alert().setTitleText(QStringLiteral("<b>Folder</b> & co"));
    alert().setSmallText(QStringLiteral("message"));
    alert().setFirstButtonTitle(QStringLiteral("OK"));
    alert().setSecondButtonTitle(QStringLiteral("Cancel"));
    alert().setShowsProgressBar(true);
    alert().setMaxValue(10);
    alert().setDoubleValue(5);
    alert().display();
    alert().show();

    EXPECT_TRUE(alert().isVisible());
    EXPECT_EQ(window->titleField()->text(), QStringLiteral("<b>Folder</b> & co"));
    EXPECT_EQ(window->titleField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->smallTextField()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(window->iconView()->isHidden());
    EXPECT_TRUE(window->checkbox()->isHidden());
    EXPECT_TRUE(window->button(-1)->isHidden());
    // 5 of 10 is half, and comparing the doubled value with the maximum holds whatever scale the
    // bar uses inside.
    EXPECT_EQ(window->progressBar()->value() * 2, window->progressBar()->maximum());
    // Title above the message above the bar's row; buttons at the bottom, first on the right.
    EXPECT_LT(window->titleField()->y(), window->progressBar()->y());
    // Together with the line before, this fixes the order from the top: title, bar, small text.
    EXPECT_LT(window->progressBar()->y(), window->smallTextField()->y());
    EXPECT_GT(window->button(1)->x(), window->button(0)->x());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1.
    EXPECT_EQ(window->button(1)->geometry().bottom() + 1, window->window()->height() - 17);
    // A button is its title plus 40 wide.
    const QFont font = window->button(1)->font();
    // The expected width is measured with the button's own font and height, so the test doesn't
    // depend on the fonts installed.
    EXPECT_EQ(window->button(1)->width(),
              qRound(std::ceil(KxMeasureStringWidth(QStringLiteral("OK"), &font, window->button(1)->height()) + 40)));

    // Removing parts takes them out of the window.
    alert().setIconStyle(0);
    alert().setTitleText(QString());
    alert().display();
    EXPECT_TRUE(window->iconView()->isHidden());
    EXPECT_TRUE(window->titleField()->isHidden());
}

TEST_F(AlertWindow, TopCentreStaysAndLongTextGrowsDownwards)
{
    alert().setSmallText(QStringLiteral("short"));
    alert().display();
    alert().show();
    const QRect before = window->window()->geometry();
    EXPECT_EQ(window->window()->x() + window->window()->width() / 2, window->windowTopCenter().x());

    // This makes 80 times "word ", 400 characters with spaces to wrap at. The column stays within
    // 250, so the text can only grow in height.
    alert().setSmallText(QString(400, QLatin1Char('w')).replace(QLatin1String("wwwww"), QLatin1String("word ")));
    alert().display();
    const QRect after = window->window()->geometry();
    EXPECT_GT(after.height(), before.height());
    EXPECT_EQ(window->window()->pos().y(), window->windowTopCenter().y());
    EXPECT_LE(window->smallTextField()->width(), 250);

    // Taller than the screen: the bottom stays on it.
    const QRect screen = window->window()->screen()->geometry();
    // 4000 lines of text are far more than a screen can show. The check uses frameGeometry, which
    // counts the window's frame as well.
    alert().setSmallText(QString(20000, QLatin1Char('w')).replace(QLatin1String("wwwww"), QLatin1String("word\n")));
    alert().display();
    EXPECT_LE(window->window()->frameGeometry().bottom(), screen.bottom());
}

TEST_F(AlertWindow, ModalDialogAnswersByKeyAndAddsOkWhenThereIsNoButton)
{
    alert().setTitleText(QStringLiteral("no buttons"));
    alert().display();
    runModal([this] { QTest::keyClick(window->window(), Qt::Key_Return); });
    // The return value is the number of the button that answered: 1 for the first, 0 for the
    // second and -1 for the third.
    EXPECT_EQ(alert().alertReturn(), 1);
    EXPECT_FALSE(window->button(1)->isHidden());
    EXPECT_EQ(window->button(1)->text(), QStringLiteral("ok"));
    EXPECT_TRUE(alert().isVisible());  // the window stays up after the dialog

    struct Case {
        bool second;
        Qt::Key key;
        int expected;
    };
    // Return picks the first button and Escape the second. In the last case there is no second
    // button, so Escape answers nothing and the third button has to be clicked, or the dialog
    // would go on waiting.
    const Case cases[] = {{true, Qt::Key_Escape, 0}, {true, Qt::Key_Return, 1}, {false, Qt::Key_Escape, -1}};
    for (const Case &c : cases) {
        alert().removeAllSubviews();
        alert().setFirstButtonTitle(QStringLiteral("Go"));
        alert().setSecondButtonTitle(c.second ? QStringLiteral("Stop") : QString());
        alert().setThirdButtonTitle(QStringLiteral("Other"));
        alert().display();
        runModal([this, c] {
            // Focus on the third button must not change what the keys do.
            window->button(-1)->setFocus();
            QTest::keyClick(window->window(), c.key);
            if (alert().isVisible() && c.expected == -1)  // Escape did nothing: click the third
                window->button(-1)->click();
        });
        EXPECT_EQ(alert().alertReturn(), c.expected) << c.key;
    }
}

// A question pushed onto a progress display, its parts set and run without a display of its
// own (as the document's questions while it opens or saves a collection): the window shows
// the question's buttons and texts and nothing of the progress display, and the keys answer.
TEST_F(AlertWindow, AQuestionOverAProgressDisplayShowsOnlyItsOwnParts)
{
    // The alert is still hidden at this point, so no earlier display is saved, and the matching
    // pop at the end closes the window.
    const QString progress = alert().pushConfiguration(QStringLiteral("progress"));
    alert().removeAllSubviews();
    alert().setSmallText(QStringLiteral("Opening: Opera"));
    alert().setShowsProgressBar(true);
    alert().setIndeterminate(true);
    alert().setProgressBarShouldAnimate(true);
    alert().display();
    alert().show();
    ASSERT_TRUE(window->button(1)->isHidden());

    struct Case {
        bool withSecond;
        Qt::Key key;
        int expected;
    };
    for (const Case &c : {Case{true, Qt::Key_Return, 1}, Case{true, Qt::Key_Escape, 0}, Case{false, Qt::Key_Return, 1}}) {
        // The parts are not removed by hand after this push, so the push itself has to clear the
        // progress display's text and bar out of the question.
        const QString question = alert().pushConfiguration(QStringLiteral("question"));
        ASSERT_FALSE(question.isNull());
        alert().setTitleText(QStringLiteral("Opera is running"));
        alert().setFirstButtonTitle(QStringLiteral("Quit Opera"));
        if (c.withSecond)
            alert().setSecondButtonTitle(QStringLiteral("Cancel"));
        // The window is judged while the dialog runs, because that is when the user sees it. The
        // result is kept in a variable and checked after the loop, and the capture by reference
        // holds because runModal returns only when the dialog is over.
        bool shownRight = false;
        runModal([&] {
            // The != reads as "hidden exactly when there is no second button". A width above 40
            // shows that the title was measured, as 40 is the padding alone.
            shownRight = !window->button(1)->isHidden() && window->button(0)->isHidden() != c.withSecond
                && window->button(-1)->isHidden() && window->progressBar()->isHidden()
                && window->smallTextField()->isHidden() && !window->titleField()->isHidden()
                && window->titleField()->text() == QStringLiteral("Opera is running")
                && window->button(1)->text() == QStringLiteral("Quit Opera") && window->button(1)->width() > 40
                && window->button(1)->geometry().bottom() < window->window()->height();
            QTest::keyClick(window->window(), c.key);
        });
        EXPECT_TRUE(shownRight) << c.key;
        EXPECT_EQ(alert().alertReturn(), c.withSecond ? c.expected : 1) << c.key;
        alert().popConfiguration(question);
        // The progress display comes back as it was.
        EXPECT_FALSE(window->progressBar()->isHidden());
        EXPECT_EQ(window->smallTextField()->text(), QStringLiteral("Opening: Opera"));
        EXPECT_TRUE(window->button(1)->isHidden());
    }
    alert().popConfiguration(progress);
    EXPECT_FALSE(alert().isVisible());
}

TEST_F(AlertWindow, CheckboxFollowsTheUserAndKeepsItsStateAcrossTitles)
{
    alert().setCheckboxTitle(QStringLiteral("Don't ask again"));
    alert().setFirstButtonTitle(QStringLiteral("OK"));
    alert().display();
    runModal([this] {
        // The box is clicked first, while the dialog is still waiting; the button click after it
        // gives the answer that ends the loop.
        window->checkbox()->click();
        window->button(1)->click();
    });
    EXPECT_EQ(alert().checkboxState(), 1);
    alert().setCheckboxTitle(QStringLiteral("Other title"));
    alert().display();
    EXPECT_TRUE(window->checkbox()->isChecked());
    EXPECT_EQ(window->checkbox()->text(), QStringLiteral("Other title"));
}

TEST_F(AlertWindow, NestedDisplaysBringTheOuterViewsBack)
{
    // Nothing is on screen yet, so there is no display to save and the handle is null.
    EXPECT_TRUE(alert().pushConfiguration(QStringLiteral("hidden")).isNull());

    const QString outer = alert().pushConfiguration(QStringLiteral("outer"));
    alert().removeAllSubviews();
    alert().setTitleText(QStringLiteral("Outer"));
    // The test owns this view and the alert only borrows it. It is destroyed when the test body
    // ends, before TearDown drops the window, and a deleted child takes itself out of its parent.
    auto outerView = std::make_unique<QLineEdit>();
    alert().addOtherSubview(outerView.get(), 0);
    alert().display();
    alert().show();
    EXPECT_EQ(outerView->parentWidget(), window->window());

    const QString inner = alert().pushConfiguration(QStringLiteral("inner"));
    ASSERT_FALSE(inner.isNull());
    alert().removeAllSubviews();
    alert().setTitleText(QStringLiteral("Inner"));
    auto innerView = std::make_unique<QLineEdit>();
    alert().addOtherSubview(innerView.get(), 0);
    alert().display();
    EXPECT_EQ(outerView->parentWidget(), nullptr);  // out of the window, still the caller's
    EXPECT_EQ(innerView->parentWidget(), window->window());

    alert().popConfiguration(inner);
    EXPECT_EQ(window->titleField()->text(), QStringLiteral("Outer"));
    EXPECT_EQ(outerView->parentWidget(), window->window());
    // Qt hides a widget when its parent changes, so putting the view back is not enough: it has to
    // be shown again too.
    EXPECT_FALSE(outerView->isHidden());
    EXPECT_EQ(innerView->parentWidget(), nullptr);
    alert().popConfiguration(outer);  // the outer display was the first: nothing saved, closes
    EXPECT_FALSE(alert().isVisible());
}

TEST_F(AlertWindow, ModalSessionEndsWhenAButtonIsClicked)
{
    alert().setFirstButtonTitle(QStringLiteral("Cancel"));
    alert().display();
    alert().show();
    alert().runModalSession();
    EXPECT_TRUE(alert().modalSessionRunning());
    QTimer::singleShot(0, window->button(1), &QPushButton::click);
    // The loop body handles no events, so the queued click can only arrive if
    // modalSessionRunning() lets events through. The limit of 1000 rounds makes a session that
    // never ends fail instead of hanging.
    int rounds = 0;
    while (alert().modalSessionRunning() && rounds < 1000)
        ++rounds;
    EXPECT_LT(rounds, 1000);
    EXPECT_EQ(alert().alertReturn(), 1);
    alert().endModalSession();
    EXPECT_FALSE(alert().modalSessionRunning());
}
