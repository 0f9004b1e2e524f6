/*
 * Checks the helpers that measure text and size, move and fill widgets, the labelled fields built
 * on such sizes, and the lookup of help pages. The layout helpers count heights from the parent's
 * bottom while Qt counts from the top, so most expected rectangles follow from keeping a lower
 * edge still. The help tests write a small help folder, point the application's hooks at it and
 * record the addresses that would be opened. Those hooks are shared by the whole process, so the
 * fixture resets them after each test.
 */
#include "framework/KxAppHooks.h"
#include "framework/KxAppInitialize.h"
#include "framework/widgets/KxHelpBook.h"
#include "framework/widgets/KxLabelledEditableTextField.h"
#include "framework/widgets/KxLabelledPopUpButton.h"
#include "framework/widgets/KxLayoutHelpers.h"
#include "platform/Bundle.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

TEST(KxLayoutHelpers, MeasuringEmptyTextAndTheTenPercentOnHeights)
{
    const QFont font = QApplication::font();
    // Empty text measures 0, not the height of an empty line, and a null string and an empty one
    // are treated alike.
    EXPECT_EQ(KxMeasureStringWidth(QString(), &font), 0);
    EXPECT_EQ(KxMeasureStringHeight(QString(), &font, 100), 0);
    EXPECT_EQ(KxMeasureStringDrawing(QStringLiteral(""), &font, 0, 10), 0);
    const double line = QFontMetricsF(font).height();
    // A tenth is added to the line height: a line of 20 is reported as 22.
    EXPECT_NEAR(KxMeasureStringHeight(QStringLiteral("one line"), &font), line * 1.1, 0.01);
    // Wrapping at a narrow width makes the text taller, never wider than it was.
    const QString text = QStringLiteral("several words that wrap at a narrow width");
    // A width of 0 sets no wrapping limit, which is why it gives the smaller height.
    EXPECT_GT(KxMeasureStringHeight(text, &font, 60), KxMeasureStringHeight(text, &font, 0));
    EXPECT_GT(KxMeasureStringWidth(text, nullptr), KxMeasureStringWidth(QStringLiteral("several"), nullptr));
}

TEST(KxLayoutHelpers, ButtonFitsItsTitlePlusForty)
{
    QPushButton button;
    button.setGeometry(10, 20, 200, 30);
    KxSetAndResizeForTitle(&button, QStringLiteral("OK"));
    const QFont font = button.font();
    // The measured width plus 40 is rounded up, so a title of 17.2 gives a button 58 wide. The top
    // left corner stays.
    EXPECT_EQ(button.width(), int(std::ceil(KxMeasureStringWidth(QStringLiteral("OK"), &font, 100) + 40)));
    EXPECT_EQ(button.pos(), QPoint(10, 20));
    KxSetAndResizeForTitle(&button, QString());  // nothing
    EXPECT_EQ(button.text(), QStringLiteral("OK"));

    // A made button: bottom at y from the parent's bottom, right edge given when x is 0.
    std::unique_ptr<QPushButton> made(KxCreateButton(QStringLiteral("cancel"), nullptr, 0, 300, 10, 200));
    // QRect::right() is one less than the true edge, hence the + 1. The tolerance of 1 allows for
    // rounding the width.
    EXPECT_EQ(made->text(), QStringLiteral("cancel"));
    EXPECT_NEAR(made->geometry().right() + 1, 300, 1);
    // The button's lower edge lies 10 above the bottom of a parent 200 high, which is 190 in Qt's
    // coordinates.
    EXPECT_EQ(made->geometry().bottom() + 1, 200 - 10);
}

TEST(KxLayoutHelpers, HeightFitKeepsTheBottomAndShrinksOnlyWhenAllowed)
{
    QWidget parent;
    parent.resize(300, 300);
    auto *field = new QLabel(&parent);
    field->setWordWrap(true);
    field->setGeometry(10, 100, 80, 120);
    field->setText(QStringLiteral("short"));
    // The text needs less than 120, but without leave to shrink nothing changes.
    KxSizeHeightToFit(field, false);
    EXPECT_EQ(field->geometry(), QRect(10, 100, 80, 120));
    KxSizeHeightToFit(field, true);
    EXPECT_LT(field->height(), 120);
    EXPECT_EQ(field->geometry().bottom(), 219);  // grew (here: shrank) at the top
    // The lower edge is at 100 + 120 = 220 from the top, which leaves 80 to the parent's bottom.
    EXPECT_EQ(kxlayout::bottom(field), 300 - 220);
}

TEST(KxLayoutHelpers, GrowingKeepsTheBottomLeftAndTheSubviewsInPlace)
{
    QWidget parent;
    parent.resize(300, 300);
    auto *view = new QWidget(&parent);
    view->setGeometry(10, 10, 100, 100);
    auto *child = new QWidget(view);
    child->setGeometry(5, 5, 10, 10);
    const double childBottom = kxlayout::bottom(child);
    KxResizeViewMovingSubviews(view, 10, 0, 20, 30);
    // The four numbers are room added at the left, right, top and bottom: 100 + 10 + 0 = 110 wide
    // and 100 + 20 + 30 = 150 high. Keeping the lower edge puts the top at 10 - 50 = -40.
    EXPECT_EQ(view->geometry(), QRect(10, -40, 110, 150));  // bottom edge stays at 110
    // The child moves by the room added at the left and top: 5 + 10 = 15 and 5 + 20 = 25.
    EXPECT_EQ(child->geometry(), QRect(15, 25, 10, 10));
    EXPECT_EQ(kxlayout::bottom(child), childBottom + 30);

    KxMoveView(child, 1, 2);  // right and up
    // Up is a smaller y in Qt, so 25 becomes 23.
    EXPECT_EQ(child->pos(), QPoint(16, 23));
}

TEST(KxLayoutHelpers, ScrollViewFitGivesTheViewsWidthToNarrowText)
{
    QScrollArea scroll;
    scroll.resize(200, 100);
    auto *field = new QLabel(QStringLiteral("narrow"));
    field->resize(500, 20);
    // The scroll area takes ownership of the field and deletes it.
    scroll.setWidget(field);
    // Starts with the bar on, so that switching it off can be seen.
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    KxResizeForEnclosingScrollView(field, true, false);
    EXPECT_EQ(scroll.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The text needs less than the view, so the field shrinks from 500 to the full width there is
    // without scroll bars.
    EXPECT_EQ(field->width(), scroll.maximumViewportSize().width());

    // Two hundred letters cannot fit into 200 pixels, so the bar comes back and the field becomes
    // wider than the view.
    field->setText(QString(200, QLatin1Char('w')));
    KxResizeForEnclosingScrollView(field, true, false);
    EXPECT_EQ(scroll.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(field->width(), 200);
}

TEST(KxLayoutHelpers, PopUpChoicesAreTaggedInOrderAndReplaced)
{
    QComboBox popUp;
    int chosen = -1;
    KxPopulateTitles(&popUp, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     [&chosen](int tag) { chosen = tag; });
    ASSERT_EQ(popUp.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(popUp.itemData(i).toInt(), i);
    // Adds 100 to the tag so the two actions can be told apart: entry 1 gives 101 from this one
    // and 1 from the first.
    KxPopulateTitles(&popUp, {QStringLiteral("x"), QStringLiteral("y")}, [&chosen](int tag) { chosen = 100 + tag; });
    EXPECT_EQ(popUp.count(), 2);
    EXPECT_EQ(popUp.itemText(1), QStringLiteral("y"));
    // Emitted by hand, because activated stands for a choice by the user and setting the index in
    // code does not send it.
    emit popUp.activated(1);
    EXPECT_EQ(chosen, 101);  // only the latest action
}

TEST(KxLayoutHelpers, MixedCheckboxIsDisabledOthersEnabled)
{
    QCheckBox box;
    // -1 is the mixed state; the next call shows that a plain state enables the box again.
    KxSetButtonStateAndMode(-1, &box);
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(box.isEnabled());
    KxSetButtonStateAndMode(1, &box);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_TRUE(box.isEnabled());
}

TEST(KxLayoutHelpers, LabelledFieldsStackTheLabelAboveTheEntry)
{
    QLabel prototype;
    prototype.setWordWrap(true);
    prototype.setGeometry(0, 0, 250, 17);
    KxLabelledEditableTextField field(&prototype, true);
    field.setLabel(QStringLiteral("Password"));
    EXPECT_EQ(field.width(), 250);
    // The label takes 17, the gap 7 and the entry 17 + 4 = 21, together 45. This is why the entry
    // starts at 24.
    EXPECT_EQ(field.height(), 17 + 4 + 7 + 17);
    EXPECT_EQ(field.labelField()->geometry(), QRect(0, 0, 250, 17));
    EXPECT_EQ(field.editableField()->geometry(), QRect(0, 24, 250, 21));
    EXPECT_EQ(field.editableField()->echoMode(), QLineEdit::Password);
    // Markup in a label is shown as typed, not interpreted.
    EXPECT_EQ(field.labelField()->textFormat(), Qt::PlainText);
    field.setEditableText(QStringLiteral("secret"));
    EXPECT_EQ(field.editableText(), QStringLiteral("secret"));

    // A label that wraps makes the view taller; the entry stays at the bottom.
    field.resize(120, field.height());
    field.setLabel(QStringLiteral("A much longer label that has to wrap over several lines"));
    field.sizeHeightToFitAllowShrinking(true);
    // After fitting, the height is the entry's 21, the wrapped label and 14 of spacing, where the
    // unfitted view above had 7.
    EXPECT_EQ(field.height(), 21 + 14 + field.labelField()->height());
    EXPECT_GT(field.labelField()->height(), 17);
    EXPECT_EQ(field.editableField()->geometry().bottom() + 1, field.height());
    EXPECT_EQ(field.editableField()->width(), 120);

    KxLabelledPopUpButton choice(&prototype);
    choice.setChoices({QStringLiteral("one"), QStringLiteral("two")});
    choice.setEnabledChoiceAtIndex(false, 1);
    EXPECT_EQ(choice.height(), 22 + 17);
    EXPECT_EQ(choice.selectedIndex(), 0);
    // Entry 1 was disabled above, but it can still be selected from code.
    choice.popUpButton()->setCurrentIndex(1);
    EXPECT_EQ(choice.selectedIndex(), 1);
}

namespace {

// Gives each test a bundle with two help pages and collects in opened what would have gone to the
// desktop.
class HelpBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(dir_.filePath(QStringLiteral("help")));
        // The page holds both ways to mark an anchor, a name in double quotes and an id in single
        // quotes, and the tests look up one of each.
        ASSERT_TRUE(testsupport::writeFile(dir_.filePath(QStringLiteral("help/a.html")),
                                           "<html><a name=\"sorting\"></a><h2 id='verify'>x</h2></html>"));
        ASSERT_TRUE(testsupport::writeFile(dir_.filePath(QStringLiteral("help/b.html")),
                                           "<html><a name=\"dupes\"></a></html>"));
        bundle_ = std::make_unique<platform::Bundle>(QStringLiteral("Fake"), dir_.path(), QString(),
                                                     platform::Dict{{"CFBundleHelpBookName", "Fake Help"}});
        // The hooks capture this, so they must not outlive the fixture; TearDown() resets them.
        KxAppHooks::mainBundle = [this] { return bundle_.get(); };
        KxAppHooks::openURL = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        // Comes after the mainBundle hook is set, so that the help is set up from the test's
        // bundle.
        KxAppInitializeAppleHelp();
    }
    void TearDown() override
    {
        KxAppHooks::resetToDefaults();
        // Run again after the reset, so that the help is set up from the default bundle before
        // bundle_ goes.
        KxAppInitializeAppleHelp();
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::Bundle> bundle_;
    QList<QUrl> opened;
};

}  // namespace

TEST_F(HelpBookTest, AnchorsOpenTheirPageAndANeighbourOpensFirst)
{
    EXPECT_TRUE(KxHelpBook::openAnchor(QStringLiteral("verify")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).path().endsWith(QStringLiteral("a.html")));
    EXPECT_EQ(opened.at(0).fragment(), QStringLiteral("verify"));

    opened.clear();
    // Two anchors joined by a bar are accepted, three are not.
    EXPECT_FALSE(KxHelpBook::openAnchor(QStringLiteral("a|b|c")));
    EXPECT_FALSE(KxHelpBook::openAnchor(QStringLiteral("nowhere")));
    EXPECT_TRUE(opened.isEmpty());

    // The second anchor is the one wanted and opens during the call; the first, its neighbour,
    // follows later.
    EXPECT_TRUE(KxHelpBook::openAnchor(QStringLiteral("sorting|dupes")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).fragment(), QStringLiteral("dupes"));
    // The neighbour's page opens only after the call has returned, so the test waits for the
    // second address.
    testsupport::waitUntil([&] { return opened.size() == 2; });
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).fragment(), QStringLiteral("sorting"));
}

TEST_F(HelpBookTest, APageOpensByItsNameWithOrWithoutTheSuffix)
{
    EXPECT_TRUE(KxHelpBook::openPage(QStringLiteral("b")));
    EXPECT_TRUE(KxHelpBook::openPage(QStringLiteral("a.html")));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.at(0).path().endsWith(QStringLiteral("/help/b.html")));
    EXPECT_TRUE(opened.at(0).fragment().isEmpty());
    EXPECT_TRUE(opened.at(1).path().endsWith(QStringLiteral("/help/a.html")));
    // A name that leads out of the help folder is refused, and nothing is added to opened.
    EXPECT_FALSE(KxHelpBook::openPage(QStringLiteral("../a")));
    EXPECT_EQ(opened.size(), 2);
}
