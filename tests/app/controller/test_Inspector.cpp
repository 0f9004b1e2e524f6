// The inspector: it follows the front window's selection, colours its labels by what the
// collection's browser keeps, writes flags and typed text through the undoable edits.
#include "AppControllerTestEnv.h"
#include "../windows/ScreenshotProbe.h"
#include "../../itemcore/QtPrinting.h"

#include "app/document/BmWindowServices.h"
#include "app/windows/InspectorController.h"
#include "framework/KxLocalizedString.h"
#include "app/windows/MainWindowController.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>

using platform::Value;
using Color = InspectorController::LabelColor;

namespace {

// Runs the real inspector against real document windows: each test launches the application, makes
// the inspector, opens a collection and selects an item, then compares the inspector's fields with
// that item. The helpers build on one another: inspectSafariBookmark() does the whole path through
// inspector() and selectFirstBookmark(), and shownColors() reads the label palettes back through
// colorOf(). Events are processed after a selection or a close, so that the inspector has caught
// up before it is checked. Typed text stays pending in the inspector until the selection changes
// or editing ends, and several tests turn on that.
class InspectorTest : public AppControllerTestEnv {
protected:

    // The maker is installed once the base environment is up and before a test opens a document,
    // because windowOf() relies on documents having a MainWindowController.
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        MainWindowController::installAsMainWindowMaker();
    }
    void TearDown() override
    {
        // The loop runs over its own copy, which shares ownership of each document, so neither the
        // iteration nor the document being closed depends on the open list while close() runs.
        for (const auto &doc : std::vector<std::shared_ptr<BmDoc>>(openDocs()))
            doc->close();
        // Events left by the closing run here, while the environment they refer to still exists;
        // the base class tears it down last.
        QCoreApplication::processEvents();
        // mainWindowMaker() hands out a reference to shared state that outlives the fixture, so it
        // is emptied for the tests that follow.
        BmWindowServices::mainWindowMaker() = nullptr;
        AppControllerTestEnv::TearDown();
    }
    // Answers null when the document's window controller is of another class; the callers here use
    // the result without checking it.
    MainWindowController *windowOf(const std::shared_ptr<BmDoc> &doc)
    {
        return dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    }
    // The first bookmark of the document, shown and selected in its main window.
    BmItemPtr selectFirstBookmark(const std::shared_ptr<BmDoc> &doc, int skip = 0)
    {
        // skip is a zero-based index into the document's bookmarks, folders left out: 0 takes the
        // first and 1 the second, so the document needs more than skip bookmarks.
        const BmItemList bookmarks = doc->root()->extractBookmarksOnly();
        EXPECT_GT(int(bookmarks.size()), skip);
        const BmItemPtr b = bookmarks.at(size_t(skip));
        MainWindowController *w = windowOf(doc);
        // The document's window becomes the key window, as when the user clicks into it.
        QApplication::setActiveWindow(w->window());
        // The window is made active before the item is selected, since the inspector follows the
        // selection of the front window; the events processed next let it take up the new subject.
        w->showItems({b}, true, true);
        QCoreApplication::processEvents();
        return b;
    }
    // The inspector, with the first bookmark of this home's Safari collection selected.
    BmItemPtr inspectSafariBookmark(std::shared_ptr<BmDoc> *safari)
    {
        launch();
        // The inspector exists before the document opens, so it has to pick up the selection as a
        // change and not as its starting state.
        inspector();
        *safari = openFromFileMenu(QStringLiteral("Safari"));
        // Null when the document did not open, so a test asserts the result before it uses the
        // bookmark or the document handed back through the parameter.
        return *safari ? selectFirstBookmark(*safari) : nullptr;
    }
    // Needs launch() first, since it goes through the controller. It can be called again to get
    // the same controller's inspector, and the events processed here let its first update finish.
    InspectorController &inspector()
    {
        controller->inspector();
        QCoreApplication::processEvents();
        return *controller->inspectorController();
    }
    // Maps the palette's text colour back to the enumerator. Whatever is neither the red nor the
    // blue counts as Black, so a Black result means only "not coloured".
    static Color colorOf(const QLabel *label)
    {
        const QColor c = label->palette().color(QPalette::WindowText);
        if (c == InspectorController::colorFor(Color::Red))
            return Color::Red;
        if (c == InspectorController::colorFor(Color::Blue))
            return Color::Blue;
        return Color::Black;
    }
    // Entry k belongs to the label whose ColoredLabel value is k, the same order as the tables of
    // labelColorsForBrowser(), so the two arrays compare directly.
    InspectorController::LabelColors shownColors(InspectorController &i)
    {
        InspectorController::LabelColors colors{};
        for (int k = 0; k < InspectorController::kColoredLabelCount; ++k)
            colors[size_t(k)] = colorOf(i.coloredLabel(InspectorController::ColoredLabel(k)));
        return colors;
    }
};

constexpr Color K = Color::Black, R = Color::Red, B = Color::Blue;

}  // namespace

TEST_F(InspectorTest, FollowsTheFrontWindowsSelectionAndShowsNoneWithoutOne)
{
    launch();
    InspectorController &i = inspector();
    EXPECT_FALSE(i.subject());
    EXPECT_EQ(i.textName()->text(), QStringLiteral("No selection"));
    // Without a subject the boxes show neither on nor off, and being disabled they cannot be
    // clicked into writing a value.
    for (int k = 0; k < InspectorController::kCheckboxCount; ++k) {
        EXPECT_EQ(i.checkbox(k)->checkState(), Qt::PartiallyChecked) << k;
        EXPECT_FALSE(i.checkbox(k)->isEnabled()) << k;
    }

    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    ASSERT_TRUE(safari);
    const BmItemPtr bookmark = selectFirstBookmark(safari);
    EXPECT_EQ(i.subject(), bookmark);
    EXPECT_EQ(i.textName()->text(), bookmark->name());
    EXPECT_EQ(i.textURL()->text(), bookmark->url());
    EXPECT_FALSE(i.textURL()->isReadOnly());
    // The bar: its statistics in place of an address, nothing typed into.
    const BmItemPtr bar = safari->root()->firstChildOfNodeType(BmItem::Bar);
    ASSERT_TRUE(bar);
    // The Safari window is still the active one from selectFirstBookmark(), so selecting the bar
    // in it is enough to change the subject.
    windowOf(safari)->showItems({bar}, true, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(i.subject(), bar);
    EXPECT_EQ(i.labelURL()->text(), QStringLiteral("Contains:"));
    EXPECT_TRUE(i.textURL()->isReadOnly());
    EXPECT_TRUE(i.textShortcut()->isReadOnly());
    EXPECT_EQ(i.checkbox(0)->isEnabled(), true);

    // The inspector in front keeps following the document window.
    i.showWindow();
    QCoreApplication::processEvents();
    // Asks for the subject to be worked out afresh while the inspector's own window is shown: that
    // window must not displace the document's selection.
    EXPECT_EQ(controller->updateInspectorSubject(), bar);

    // The document closes: no subject.
    controller->closeBmDoc(safari);
    QCoreApplication::processEvents();
    // The test still shares ownership of the document here, so the subject is null because the
    // inspector let go of it, not because the document was destroyed.
    EXPECT_FALSE(i.subject());
}

TEST_F(InspectorTest, LabelColoursFollowTheBrowserOfTheSubject)
{
    // Each row has ten entries in ColoredLabel order. Safari's has no black, the other two have no
    // blue, and Opera's differs from Firefox's only in entries 2 and 5, counted from 0.
    EXPECT_EQ(InspectorController::labelColorsForBrowser(QStringLiteral("Safari")),
              (InspectorController::LabelColors{B, R, R, R, R, R, B, R, R, R}));
    EXPECT_EQ(InspectorController::labelColorsForBrowser(QStringLiteral("Opera")),
              (InspectorController::LabelColors{K, K, R, K, K, K, K, R, K, R}));
    EXPECT_EQ(InspectorController::labelColorsForBrowser(QStringLiteral("Firefox")),
              (InspectorController::LabelColors{K, K, K, K, K, R, K, R, K, R}));

    launch();
    InspectorController &i = inspector();
    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    const auto firefox = openFromFileMenu(QStringLiteral("Firefox"));
    ASSERT_TRUE(safari && firefox);
    // Both documents stay open and Firefox was opened last, so these checks depend on the switch
    // of active window and not on which document was opened most recently.
    selectFirstBookmark(safari);
    EXPECT_EQ(shownColors(i), InspectorController::labelColorsForBrowser(QStringLiteral("Safari")));
    EXPECT_FALSE(i.redFieldsNotSupportedInBrowser()->text().isEmpty());
    selectFirstBookmark(firefox);
    EXPECT_EQ(shownColors(i), InspectorController::labelColorsForBrowser(QStringLiteral("Firefox")));

    // An Opera hotlist opened as a file.
    const QString hotlist = write(root + QStringLiteral("/opera6.adr"),
                                  "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n"
                                  "#URL\n\tNAME=Example\n\tURL=http://example.com/\n\n");
    const auto opened = controller->openFiles({hotlist});
    // On failure the transcript of what the user was told is printed, which usually says why the
    // file did not open.
    ASSERT_EQ(opened.size(), 1u) << transcript().toStdString();
    selectFirstBookmark(opened.front());
    EXPECT_EQ(shownColors(i), InspectorController::labelColorsForBrowser(QStringLiteral("Opera")));
    // The browser decides the wording of this label as well as its colour.
    EXPECT_EQ(i.coloredLabel(InspectorController::kShortcut)->text(), KxLocalized("070_shortcut_Opera"));
}

TEST_F(InspectorTest, CheckboxesWriteTheirValuesAsOneUndoStepEach)
{
    struct Case {
        int box;
        int state;
        Value current;
        Value written;
    };
    // Switching off is not the same for each box: box 0 writes an explicit 0, while boxes 1, 5 and
    // 7 write nil, which removes the value. Switching on writes 1 or 9999 depending on the box.
    // The mixed state leaves things alone, so box 2 with a current 7 gives back 7.
    const Case cases[] = {
        {0, Qt::Checked, {}, Value(1)},          {0, Qt::Unchecked, Value(1), Value(0)},
        {1, Qt::Checked, {}, Value(1)},          {1, Qt::Unchecked, Value(1), Value()},
        {5, Qt::Checked, {}, Value(9999)},       {5, Qt::Unchecked, Value(9999), Value()},
        {6, Qt::Checked, {}, Value(9999)},       {7, Qt::Unchecked, Value(true), Value()},
        {2, Qt::PartiallyChecked, Value(7), Value(7)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InspectorController::valueOfCheckbox(c.box, c.state, c.current), c.written) << c.box << "/" << c.state;

    std::shared_ptr<BmDoc> safari;
    const BmItemPtr bookmark = inspectSafariBookmark(&safari);
    ASSERT_TRUE(bookmark);
    InspectorController &i = *controller->inspectorController();
    ASSERT_TRUE(i.checkbox(1)->isEnabled());
    ASSERT_EQ(i.checkbox(1)->checkState(), Qt::Unchecked);
    // click() acts at once, so the bookmark and the box are both checked before any events are
    // processed.
    i.checkbox(1)->click();
    EXPECT_EQ(bookmark->alloweddupe(), Value(1));
    EXPECT_EQ(i.checkbox(1)->checkState(), Qt::Checked);
    QCoreApplication::processEvents();  // the event's undo group closes
    i.checkbox(1)->click();
    EXPECT_TRUE(bookmark->alloweddupe().isNil());
    QCoreApplication::processEvents();
    // The flag went from nil to 1 to nil. One undo brings back 1; had both clicks shared an undo
    // group, it would have gone back to nil.
    controller->undoManager()->undo();
    EXPECT_EQ(bookmark->alloweddupe(), Value(1));
    // A bookmark's folder-only flags are mixed and cannot be clicked.
    EXPECT_FALSE(i.checkbox(3)->isEnabled());
    EXPECT_EQ(i.checkbox(3)->checkState(), Qt::PartiallyChecked);
}

TEST_F(InspectorTest, ATypedNameGoesToTheOldSubjectWhenTheSelectionChanges)
{
    std::shared_ptr<BmDoc> safari;
    const BmItemPtr first = inspectSafariBookmark(&safari);
    ASSERT_TRUE(first);
    InspectorController &i = *controller->inspectorController();
    const QString oldName = first->name();
    // With the old name selected, the typed text replaces it instead of being added to it.
    i.textName()->selectAll();
    QTest::keyClicks(i.textName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(i.controlTextDirty());
    // Selecting another bookmark is what commits the text. It has to be written before the subject
    // is replaced, or the name would land on the second bookmark.
    const BmItemPtr second = selectFirstBookmark(safari, 1);
    EXPECT_EQ(first->name(), QStringLiteral("Renamed"));
    EXPECT_NE(second->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(i.subject(), second);
    QCoreApplication::processEvents();
    // The undo reaches the first bookmark although the inspector now shows the second.
    controller->undoManager()->undo();
    EXPECT_EQ(first->name(), oldName);

    // Tags typed without a delimiter of the store's own split on commas.
    EXPECT_EQ(InspectorController::tagSetFromText(QStringLiteral("a,, b ,,c"), QString()),
              (platform::StringSet{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const BmItemPtr tagged = i.subject();
    ASSERT_TRUE(tagged);
    i.textTags()->selectAll();
    // The commas cut the text into "a", an empty piece, " b ", another empty piece and "c". Empty
    // pieces are dropped and spaces trimmed, which leaves a, b and c.
    QTest::keyClicks(i.textTags(), QStringLiteral("a,, b ,,c"));
    // Ends the editing with the subject unchanged, the other way by which pending text is written.
    i.myEndEditing();
    EXPECT_EQ(tagged->tags(), (platform::StringSet{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(InspectorTest, AnEditPendingWhenItsDocumentClosesIsDropped)
{
    std::shared_ptr<BmDoc> safari;
    const BmItemPtr first = inspectSafariBookmark(&safari);
    ASSERT_TRUE(first);
    InspectorController &i = *controller->inspectorController();
    const QString oldName = first->name();
    // Taken before typing, so that an edit written during the close would show in the count even
    // if the name were put back.
    const int changes = safari->myChangeCount();
    i.textName()->selectAll();
    QTest::keyClicks(i.textName(), QStringLiteral("Never written"));
    safari->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->name(), oldName);
    EXPECT_EQ(safari->myChangeCount(), changes);
    EXPECT_FALSE(i.subject());
    // Nothing may stay pending, or the text could be written to whichever item is selected next.
    EXPECT_FALSE(i.controlTextDirty());
}

TEST_F(InspectorTest, ScreenshotOfASafariBookmark)
{
    std::shared_ptr<BmDoc> safari;
    const BmItemPtr bookmark = inspectSafariBookmark(&safari);
    ASSERT_TRUE(bookmark);
    InspectorController &i = *controller->inspectorController();
    i.toggleDrawer(true);
    QMainWindow *w = i.window();
    w->resize(460, 560);
    i.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
    // The image covers the window w alone, so positions in it are relative to w.
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("inspector-safari.png")).isEmpty());

    // The pixels of a widget's area that are near a colour.
    const auto near = [&](QWidget *widget, const QColor &color) {
        // Widget coordinates serve directly as image pixels, which holds at a device pixel ratio
        // of 1.
        const QRect r(widget->mapTo(w, QPoint(0, 0)), widget->size());
        int n = 0;
        for (int y = r.top(); y <= r.bottom() && y < shot.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < shot.width(); ++x) {
                // A pixel counts when its red, green and blue differences add up to less than 150,
                // which lets in the blended edges of letters. Against black, (40, 40, 40) differs
                // by 120 and counts; (50, 50, 50) differs by 150 and does not.
                const QColor p = shot.pixelColor(x, y);
                n += std::abs(p.red() - color.red()) + std::abs(p.green() - color.green())
                         + std::abs(p.blue() - color.blue())
                     < 150;
            }
        return n;
    };
    const QColor red = InspectorController::colorFor(Color::Red);
    const QColor blue = InspectorController::colorFor(Color::Blue);
    // Comments and shortcut in blue, tags and the dates in red, for Safari.
    EXPECT_GT(near(i.coloredLabel(InspectorController::kComments), blue), 5);
    EXPECT_GT(near(i.coloredLabel(InspectorController::kShortcut), blue), 5);
    // A label wears one colour only: the blue text must not contain a pixel that passes for red.
    EXPECT_EQ(near(i.coloredLabel(InspectorController::kShortcut), red), 0);
    EXPECT_GT(near(i.coloredLabel(InspectorController::kTags), red), 5);
    EXPECT_GT(near(i.coloredLabel(InspectorController::kDateAdded), red), 5);
    EXPECT_GT(near(i.redFieldsNotSupportedInBrowser(), red), 20);
    // The name field shows the bookmark's name in dark text.
    EXPECT_EQ(i.textName()->text(), bookmark->name());
    EXPECT_GT(near(i.textName(), QColor(0, 0, 0)), 10);
}
