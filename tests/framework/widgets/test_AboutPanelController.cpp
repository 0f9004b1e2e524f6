/*
 * Checks the about panel through its shared instance: which key hides it, when its text scrolls,
 * and what hiding and showing reset. Both tests use the same object, so each ends with the panel
 * hidden and passes no running scroll on to the next. Keys are sent straight to the panel and the
 * scroll steps are called directly, so nothing waits for a timer.
 */
#include "framework/widgets/AboutPanelController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

TEST(AboutPanelController, EscapeHidesAndAnyOtherKeyIsConsumed)
{
    AboutPanelController &about = AboutPanelController::sharedInstance();
    about.showPanel();
    QWidget *panel = about.panelToDisplay();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(about.isScrollStartPending());

    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(QApplication::sendEvent(panel, &letter));
    EXPECT_TRUE(letter.isAccepted());
    EXPECT_TRUE(panel->isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(panel, &escape));
    EXPECT_FALSE(panel->isVisible());
    // Hidden within the first two seconds: the scrolling never starts.
    EXPECT_FALSE(about.isScrollStartPending());
    EXPECT_FALSE(about.isScrolling());
}

TEST(AboutPanelController, ScrollingStartsLaterMovesOnePixelAtATimeAndStopsWhenHidden)
{
    AboutPanelController &about = AboutPanelController::sharedInstance();
    // At 100 pixels high the view is much shorter than the credits, which gives the scroll bar
    // room to move: two steps from 0 must give exactly 2.
    about.textView()->resize(300, 100);
    about.showPanel();
    EXPECT_EQ(about.textView()->verticalScrollBar()->value(), 0);
    about.scrollOneUnit();
    about.scrollOneUnit();
    EXPECT_EQ(about.textView()->verticalScrollBar()->value(), 2);
    about.startScrollingAnimation();
    EXPECT_TRUE(about.isScrolling());
    about.hidePanel();
    EXPECT_FALSE(about.isScrolling());
    // Showing again starts from the top.
    about.showPanel();
    EXPECT_EQ(about.textView()->verticalScrollBar()->value(), 0);
    about.hidePanel();
    // The credits repeat, separated by empty lines; the name is shown as plain text.
    EXPECT_GE(about.textView()->document()->blockCount(), 21 * 13);
    EXPECT_EQ(about.shortInfoField()->textFormat(), Qt::PlainText);
}
