// The tag cloud as the user works with it: the click rule, the arrow keys, Delete, Escape,
// typing a token, disallowed characters, dragging tokens out and dropping texts in, the
// ellipsis's tool tip, and the scroller of the area that holds the cloud.
#include "app/document/BmPasteboard.h"
#include "app/windows/TfTokenControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

platform::StringSet set(std::initializer_list<const char *> texts)
{
    platform::StringSet out;
    for (const char *t : texts)
        out.insert(QString::fromUtf8(t));
    return out;
}

// Gives each test a fresh, visible cloud of six tokens. Tests address tokens by their index in
// framedTokens(), which follows the alphabetical display order and not the order given to
// setTokens(): index 1 is "beta" and index 5 is "zeta". After a change to the tokens the indexes
// count anew.
class TfTokenControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud = std::make_unique<TfTokenControl>();
        cloud->resize(400, 200);
        // One size for all tokens keeps the layout independent of the counts. It also sets the
        // drag threshold: half of 11 is the 5.5 that the dragging test steps up to and then over.
        cloud->setFixedFontSize(11);
        cloud->setTokens(set({"alpha", "beta", "gamma", "delta", "epsilon", "zeta"}));
        cloud->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cloud.get()));
    }
    // Display order: alpha beta delta epsilon gamma zeta.
    QPoint centreOf(int index) { return cloud->framedTokens().at(index).bounds().center().toPoint(); }
    void click(int index, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(cloud.get(), Qt::LeftButton, m, centreOf(index));
    }
    std::set<int> selection() const { return cloud->selectedIndexSet(); }
    // Plays a drop without a real drag. The enter event has to come first, since QApplication
    // passes a drop on to the widget that accepted the enter; a type refused there therefore ends
    // as a drop not accepted. The point is 2 pixels in from the bottom right corner, and *accepted
    // reports the drop event alone.
    void dropIn(const QMimeData &data, bool *accepted)
    {
        const QPoint at(cloud->width() - 2, cloud->height() - 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cloud.get(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cloud.get(), &drop);
        *accepted = drop.isAccepted();
    }

    // Owned by the fixture except in the scroller test, which releases it to a scroll area; from
    // then on this pointer is null and the helpers above must not be used.
    std::unique_ptr<TfTokenControl> cloud;
};

}  // namespace

TEST_F(TfTokenControlTest, ClickSelectsAloneShiftExtendsFromTheAnchorCtrlToggles)
{
    QSignalSpy actions(cloud.get(), &TfTokenControl::action);
    QSignalSpy selections(cloud.get(), &TfTokenControl::selectedTokensChanged);
    click(1);
    EXPECT_EQ(selection(), (std::set<int>{1}));
    EXPECT_EQ(cloud->selectedTokens(), (QStringList{"beta"}));
    EXPECT_EQ(actions.count(), 1);
    EXPECT_GE(selections.count(), 1);
    // The click on 1 set the anchor, so Shift with a click on 3 takes in 1, 2 and 3.
    // lastSelectedIndex() then gives the end that moved, 3, and not the anchor.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(cloud->lastSelectedIndex(), 3);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::set<int>{1, 3}));
    click(0);
    EXPECT_EQ(selection(), (std::set<int>{0}));

    // Empty space: a Ctrl-click keeps the selection, a click clears it.
    const QPoint empty(cloud->width() - 2, cloud->height() - 2);
    ASSERT_LT(cloud->tokenAtPoint(empty), 0);
    QTest::mouseClick(cloud.get(), Qt::LeftButton, Qt::ControlModifier, empty);
    EXPECT_EQ(selection(), (std::set<int>{0}));
    QTest::mouseClick(cloud.get(), Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_TRUE(selection().empty());
    // Four clicks on tokens and two on empty space: 1, Shift 3, Ctrl 2, 0, Ctrl in the corner,
    // plain in the corner. The Ctrl-click that changed nothing is counted too, so action follows
    // the click and not a change of selection.
    EXPECT_EQ(actions.count(), 6);
}

TEST_F(TfTokenControlTest, ArrowKeysMoveTheSelectionAndStopAtTheEnds)
{
    const int last = int(cloud->framedTokens().size()) - 1;
    QTest::keyClick(cloud.get(), Qt::Key_Up);  // nothing selected: nothing
    EXPECT_TRUE(selection().empty());
    QTest::keyClick(cloud.get(), Qt::Key_Left);  // nothing selected: the last
    EXPECT_EQ(selection(), (std::set<int>{last}));
    QTest::keyClick(cloud.get(), Qt::Key_Right);  // at the last: stays
    EXPECT_EQ(selection(), (std::set<int>{last}));
    cloud->deselectAllIndexes();
    QTest::keyClick(cloud.get(), Qt::Key_Right);  // nothing selected: the first
    EXPECT_EQ(selection(), (std::set<int>{0}));
    QTest::keyClick(cloud.get(), Qt::Key_Left);  // at the first: stays
    EXPECT_EQ(selection(), (std::set<int>{0}));
    // From 0, each Shift+Right adds the next token: {0, 1}, then {0, 1, 2}. The plain Right after
    // that goes on from the last selected index, 2, and replaces all three with 3 alone.
    QTest::keyClick(cloud.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(cloud.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(cloud->lastSelectedIndex(), 2);
    QTest::keyClick(cloud.get(), Qt::Key_Right);
    EXPECT_EQ(selection(), (std::set<int>{3}));
    QTest::keyClick(cloud.get(), Qt::Key_Up);  // first line: nothing above
    EXPECT_EQ(selection(), (std::set<int>{3}));
}

TEST_F(TfTokenControlTest, UpAndDownGoToTheClosestTokenOfTheNextLine)
{
    cloud->resize(120, 300);  // several lines
    const auto &framed = cloud->framedTokens();
    ASSERT_GT(framed.back().midY(), framed.front().midY());
    cloud->selectIndex(0);
    QTest::keyClick(cloud.get(), Qt::Key_Down);
    ASSERT_EQ(selection().size(), 1u);
    const int below = *selection().begin();
    EXPECT_GT(cloud->framedTokens()[below].midY(), cloud->framedTokens()[0].midY());
    QTest::keyClick(cloud.get(), Qt::Key_Up);
    // Compares the line's height and not the index: Up picks the closest token of the line above,
    // which need not be the one that Down started from.
    EXPECT_EQ(cloud->framedTokens()[*selection().begin()].midY(), cloud->framedTokens()[0].midY());
}

TEST_F(TfTokenControlTest, DeleteRemovesTheSelectedTokensAndEscapeClearsEvenWhenNotEditable)
{
    QSignalSpy changes(cloud.get(), &TfTokenControl::tokensChanged);
    // selectIndex() adds to the selection, so "alpha" and "zeta" are both selected and one
    // Backspace removes them with a single announcement. The signal's second argument carries the
    // tokens that remain.
    cloud->selectIndex(0);
    cloud->selectIndex(5);
    QTest::keyClick(cloud.get(), Qt::Key_Backspace);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(1).value<platform::StringSet>(), set({"beta", "gamma", "delta", "epsilon"}));
    EXPECT_TRUE(selection().empty());

    cloud->setEditable(false);
    // A selection can still be made in a cloud that is not editable. Delete and a typed letter
    // must then leave the tokens and the editing state alone, while Escape still works, as it
    // touches the selection only.
    cloud->selectIndex(1);
    QTest::keyClick(cloud.get(), Qt::Key_Delete);
    QTest::keyClick(cloud.get(), Qt::Key_X);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(cloud->tokenBeingEdited());
    QTest::keyClick(cloud.get(), Qt::Key_Escape);
    EXPECT_TRUE(selection().empty());
}

TEST_F(TfTokenControlTest, ATypedTokenIsAnnouncedOnceWhenEditingEnds)
{
    QSignalSpy changes(cloud.get(), &TfTokenControl::tokensChanged);
    cloud->selectIndex(2);
    QTest::keyClick(cloud.get(), Qt::Key_B, Qt::NoModifier);
    ASSERT_TRUE(cloud->tokenBeingEdited());
    QLineEdit *field = cloud->textField();
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("b"));
    // The letter that opened the field is already in it. With the cursor behind it, the keys that
    // follow are appended, "b" and "log" making "blog"; a cursor at 0 would put them in front.
    EXPECT_EQ(field->cursorPosition(), 1);
    EXPECT_TRUE(selection().empty());
    // The new token takes its alphabetical place (after "alpha"), under the field.
    EXPECT_EQ(cloud->indexOfFramedTokenBeingEdited(), 1);
    QTest::keyClicks(field, QStringLiteral("log"));
    EXPECT_EQ(*cloud->tokenBeingEdited(), QStringLiteral("blog"));
    EXPECT_EQ(changes.count(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes.at(0).at(1).value<platform::StringSet>().contains(QStringLiteral("blog")));
    EXPECT_FALSE(cloud->tokenBeingEdited());
    EXPECT_FALSE(field->isVisible());

    // An emptied field adds nothing and announces nothing.
    QTest::keyClick(cloud.get(), Qt::Key_Q);
    // The Q opened the field with one letter, so one Backspace leaves it empty and Return ends the
    // editing on an empty text. The count stays at the 1 that "blog" brought.
    QTest::keyClick(cloud->textField(), Qt::Key_Backspace);
    QTest::keyClick(cloud->textField(), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(cloud->tokens().contains(QString()));
}

TEST_F(TfTokenControlTest, DisallowedCharactersBecomeUnderscoresWhenTypedPastedOrDropped)
{
    cloud->setDisallowedCharacters(QStringLiteral(","));
    QSignalSpy changes(cloud.get(), &TfTokenControl::tokensChanged);
    // The key that opens the field goes through the same replacement as later ones, so the field
    // starts with "_". Typing "a,b" makes it "_a_b", and pasting "x,y,z" at the cursor adds
    // "x_y_z".
    QTest::keyClick(cloud.get(), Qt::Key_Comma);
    EXPECT_EQ(cloud->textField()->text(), QStringLiteral("_"));
    QTest::keyClicks(cloud->textField(), QStringLiteral("a,b"));
    EXPECT_EQ(cloud->textField()->text(), QStringLiteral("_a_b"));
    QApplication::clipboard()->setText(QStringLiteral("x,y,z"));
    QTest::keyClick(cloud->textField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cloud->textField()->text(), QStringLiteral("_a_bx_y_z"));
    QTest::keyClick(cloud->textField(), Qt::Key_Return);
    EXPECT_TRUE(cloud->tokens().contains(QStringLiteral("_a_bx_y_z")));

    QMimeData dropped;
    // The tab separates two tokens and the comma is replaced within the first of them, which gives
    // "p_q" and "r".
    dropped.setData(BmPasteboard::kTabularTextType, "p,q\tr");
    bool accepted = false;
    dropIn(dropped, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(cloud->tokens().contains(QStringLiteral("p_q")));
    EXPECT_TRUE(cloud->tokens().contains(QStringLiteral("r")));
    for (const QString &t : cloud->tokens())
        EXPECT_FALSE(t.contains(QLatin1Char(','))) << t.toStdString();
}

TEST_F(TfTokenControlTest, DraggingOutOffersTheFirstTokenAndAllJoinedByTabs)
{
    EXPECT_EQ(cloud->mimeDataForSelection(), nullptr);
    cloud->selectIndex(0);
    cloud->selectIndex(1);
    std::unique_ptr<QMimeData> data(cloud->mimeDataForSelection());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(BmPasteboard::kTokenType), QByteArray("alpha"));
    EXPECT_EQ(data->data(BmPasteboard::kTabularTokenType), QByteArray("alpha\tbeta"));
    EXPECT_EQ(data->text(), QStringLiteral("alpha"));
    EXPECT_EQ(data->data(BmPasteboard::kTabularTextType), QByteArray("alpha\tbeta"));

    // A move of no more than half the font size starts no drag.
    QTest::mousePress(cloud.get(), Qt::LeftButton, Qt::NoModifier, centreOf(0));
    // Half of the font size 11 is 5.5, and each axis is compared for itself: a move of (5.5, 5.5)
    // is about 7.8 long yet does not count, while (0, 6) does. The press before it supplies the
    // point that moves are measured from.
    EXPECT_FALSE(cloud->pointHasOvercomeHysteresis(QPointF(centreOf(0)) + QPointF(5.5, 5.5)));
    EXPECT_TRUE(cloud->pointHasOvercomeHysteresis(QPointF(centreOf(0)) + QPointF(0, 6)));
    QTest::mouseRelease(cloud.get(), Qt::LeftButton, Qt::NoModifier, centreOf(0));
}

TEST_F(TfTokenControlTest, DropsAddNewTextsOnceAndRefuseOtherTypes)
{
    QSignalSpy changes(cloud.get(), &TfTokenControl::tokensChanged);
    QMimeData tabular;
    tabular.setData(BmPasteboard::kTabularTextType, "x\ty");
    bool accepted = false;
    dropIn(tabular, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(cloud->tokens().contains(QStringLiteral("x")));
    EXPECT_TRUE(cloud->tokens().contains(QStringLiteral("y")));

    QMimeData existing;
    // The cloud has "alpha" already. The drop is accepted all the same, since its type is one the
    // cloud takes, but the set stays equal and so nothing is announced.
    existing.setText(QStringLiteral("alpha"));
    dropIn(existing, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(changes.count(), 1);

    QMimeData other;
    other.setData(QStringLiteral("application/octet-stream"), "zz");
    dropIn(other, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(TfTokenControlTest, NewCountsForTheSameTextsKeepTheSelectionWithoutAnAnnouncement)
{
    QHash<QString, int> counts{{"a", 1}, {"b", 2}, {"c", 3}};
    cloud->setCountedTokens(counts);
    cloud->selectIndex(1);
    QSignalSpy changes(cloud.get(), &TfTokenControl::tokensChanged);
    counts["a"] = 9;
    cloud->setCountedTokens(counts);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(cloud->selectedTokens(), (QStringList{"b"}));
    // Removing "c" changes the set of texts, unlike the new number for "a". That is announced and
    // empties the selection, even though the selected "b" is still in the cloud.
    counts.remove("c");
    cloud->setCountedTokens(counts);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(selection().empty());
}

TEST_F(TfTokenControlTest, TheEllipsisToolTipListsTheTokensCutOff)
{
    QHash<QString, int> counts;
    // Two digits in each name make the alphabetical order the numeric one, tag00 to tag59, and the
    // counts run one ahead. The last token cut off is thus tag59 with the count 60, shown as
    // "tag59 [60]" since counts are appended.
    for (int i = 0; i < 60; ++i)
        counts.insert(QStringLiteral("tag%1").arg(i, 2, 10, QLatin1Char('0')), i + 1);
    cloud->setAppendCountsToStrings(true);
    cloud->setToolTip(QStringLiteral("general"));
    cloud->setCountedTokens(counts);
    cloud->resize(200, 40);
    const auto &framed = cloud->framedTokens();
    ASSERT_FALSE(framed.empty());
    ASSERT_EQ(framed.back().text(), QString(QChar(0x2026)));
    const QStringList lines = cloud->toolTipForTokenAt(int(framed.size()) - 1).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), int(cloud->truncatedTokens().size()));
    EXPECT_EQ(lines.back(), QStringLiteral("tag59 [60]"));
    EXPECT_EQ(cloud->toolTipForTokenAt(0), QStringLiteral("general"));
    cloud->setShowsCountsAsToolTips(true);
    EXPECT_EQ(cloud->toolTipForTokenAt(0), QString::number(framed.front().count()));

    // No collection: the placeholder's turn, the height as it was.
    cloud->setNoTokens();
    EXPECT_TRUE(cloud->framedTokens().empty());
    EXPECT_EQ(cloud->height(), 40);
}

TEST_F(TfTokenControlTest, TheScrollerShowsOnlyWhileTheLinesDoNotFitTheArea)
{
    // As the main window holds its cloud: an area that does not resize it, the width its own.
    QScrollArea area;
    area.setWidgetResizable(false);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    cloud->setNoTokens();
    // setWidget() takes ownership, so the fixture has to let go of the cloud or it would be
    // deleted twice. The area deletes it at the end of the test; held is a plain pointer for use
    // until then.
    area.setWidget(cloud.release());
    auto *held = static_cast<TfTokenControl *>(area.widget());
    QHash<QString, int> counts;
    for (int i = 0; i < 30; ++i)
        counts.insert(QStringLiteral("tag%1").arg(i, 2, 10, QLatin1Char('0')), 1);
    held->setCountedTokens(counts);
    area.resize(300, 20);  // while the window is being laid out
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ASSERT_TRUE(area.verticalScrollBar()->isVisible());
    const int lines = int(std::lround(held->framedTokens().back().bounds().bottom()));
    // The area grows in height only, as when the pane above the outline is dragged taller.
    for (const int height : {lines + 40, 20, lines + 40}) {
        // Tall, low and tall again, so the scroller has to go, come back and go once more. The
        // cloud must follow the viewport's width each time, because the area does not resize it
        // and a scroller that comes or goes can change that width.
        area.resize(300, height);
        QCoreApplication::processEvents();
        SCOPED_TRACE(height);
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), height < lines);
        EXPECT_EQ(held->width(), area.viewport()->width());
        EXPECT_GE(held->height(), area.viewport()->height());
    }
}
