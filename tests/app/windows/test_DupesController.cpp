// The duplicates window on a collection of five pairs: deleting, allowing, skipping with
// undo, deleting all, and the window closing once nothing is left.

#include "MainWindowTestEnv.h"

#include "app/document/Dupes.h"
#include "app/windows/CommandKeyTitles.h"
#include "app/windows/DupesController.h"
#include "framework/KxLocalizedString.h"

#include <QPushButton>

using platform::Value;

namespace {

class DupesControllerTest : public MainWindowTestEnv {
protected:
    void SetUp() override
    {
        MainWindowTestEnv::SetUp();
        DupesController::installAsWindowMaker();
    }
    void TearDown() override
    {
        BmWindowServices::dupesWindowMaker() = {};
        MainWindowTestEnv::TearDown();
    }

    // Five pairs: pair i is "a<i>" in the bar (tag "bar<i>") and "b<i>" in a menu folder
    // (tag "menu<i>"), both to site i; one more bookmark without a twin. b<i> carries a
    // description, so it is the richer one of its pair.
    std::shared_ptr<BmDoc> fivePairs()
    {
        const auto doc = docWithTree(standaloneFirefox(QStringLiteral("dupes.html")), [](const BmItemPtr &r) {
            const BmItemPtr bar = add(r, BmItem::Bar, QStringLiteral("Bar"));
            const BmItemPtr menu = add(r, BmItem::Menu, QStringLiteral("Menu"));
            const BmItemPtr folder = add(menu, BmItem::Folder, QStringLiteral("Folder"));
            for (int i = 1; i <= 5; ++i) {
                const QString url = QStringLiteral("http://site%1.example/").arg(i);
                const BmItemPtr a = add(bar, BmItem::Bookmark, QStringLiteral("a%1").arg(i), url);
                a->setTags(Value(platform::StringSet{QStringLiteral("bar%1").arg(i)}));
                const BmItemPtr b = add(folder, BmItem::Bookmark, QStringLiteral("b%1").arg(i), url);
                b->setTags(Value(platform::StringSet{QStringLiteral("menu%1").arg(i)}));
                b->setComments(Value(QStringLiteral("richer")));
            }
            add(bar, BmItem::Bookmark, QStringLiteral("lone"), QStringLiteral("http://lone.example/"));
        });
        doc->showWindow();
        doc->analyzeQueued(false, false, true, {});
        EXPECT_EQ(doc->nDupes(), 5);
        return doc;
    }
    static DupesController *dupesWindow(const std::shared_ptr<BmDoc> &doc)
    {
        return dynamic_cast<DupesController *>(doc->dupesController().get());
    }
    static QString names(const BmItemPtr &root)
    {
        QStringList out;
        for (const BmItemPtr &b : root->extractBookmarksOnly())
            out << b->name();
        return out.join(QLatin1Char(','));
    }
};

}  // namespace

TEST_F(DupesControllerTest, DeleteAllowSkipUndoAndDeleteAll)
{
    const auto doc = fivePairs();
    doc->fixDupes();
    DupesController *w = dupesWindow(doc);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->countdownText().startsWith(QStringLiteral("5 ")));
    const QString firstURL = w->urlText(1);
    EXPECT_EQ(w->urlText(2), firstURL);
    EXPECT_TRUE(w->bookmarkText(2).contains(QStringLiteral("Folder")));
    EXPECT_EQ(w->selectedObject(), doc->dupes()->currentDupedPairBookmark1());

    // Delete bookmark 2 of two pairs: one undoable removal each, the next pair shows.
    for (int n = 0; n < 2; ++n) {
        const BmItemPtr b2 = doc->dupes()->currentDupedPairBookmark2();
        w->button("buttonDelete2")->click();
        endStep();
        EXPECT_FALSE(b2->parent());
        EXPECT_TRUE(w->countdownText().startsWith(QString::number(4 - n) + QLatin1Char(' ')));
    }
    EXPECT_NE(w->urlText(1), firstURL);
    const int bookmarksLeft = int(doc->root()->extractBookmarksOnly().size());
    editor->undoManager()->undo();
    EXPECT_EQ(int(doc->root()->extractBookmarksOnly().size()), bookmarksLeft + 1);
    editor->undoManager()->redo();
    doc->updateViews();
    EXPECT_EQ(doc->nDupes(), 3);

    // Allow bookmark 1 of the next pair: the pair leaves the count.
    const BmItemPtr allowed = doc->dupes()->currentDupedPairBookmark1();
    w->markAllowed1();
    endStep();
    EXPECT_TRUE(allowed->objectForKey("alloweddupe").toBool());
    EXPECT_TRUE(w->countdownText().startsWith(QStringLiteral("2 ")));

    // Skip, then undo: the same pair shows again.
    const QString shown = w->urlText(1);
    w->skip();
    endStep();
    EXPECT_NE(w->urlText(1), shown);
    EXPECT_TRUE(w->countdownText().startsWith(QStringLiteral("1 ")));
    editor->undoManager()->undo();
    EXPECT_EQ(w->urlText(1), shown);
    EXPECT_TRUE(w->countdownText().startsWith(QStringLiteral("2 ")));

    // Delete all: one bookmark of each remaining pair goes, in one undo step; the survivors
    // are the richer ones and carry both tags; the alert tells how many; the window closes.
    const int changes = doc->myChangeCount();
    backEnd().clearTranscript();
    KxSetLocalizedStringsLookup([](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String("redundant#BookmarksWereDeleted"))
            return QStringLiteral("%0 redundant bookmarks were deleted.");
        return std::nullopt;
    });
    w->button("buttonDeleteAll")->click();
    endStep();
    EXPECT_FALSE(w->isVisible());
    KxSetLocalizedStringsLookup({});
    EXPECT_TRUE(transcript().contains(QStringLiteral("2 redundant"))) << transcript().toStdString();
    EXPECT_EQ(backEnd().transcript().size(), 1);
    EXPECT_GT(doc->myChangeCount(), changes);
    QStringList survivors;
    for (const BmItemPtr &b : doc->root()->extractBookmarksOnly())
        if (b->name().startsWith(QLatin1Char('b')) && b->tags().size() == 2)
            survivors << b->name();
    EXPECT_EQ(survivors.size(), 2) << names(doc->root()).toStdString();
    editor->undoManager()->undo();
    EXPECT_EQ(doc->root()->extractBookmarksOnly().size(), 9u);
}

TEST_F(DupesControllerTest, ClosesWhenNothingIsLeftOnAnUnchangedDocument)
{
    const auto doc = fivePairs();
    for (const auto &pair : doc->dupes()->dupedBookmarkPairs())
        pair->setSkipped();
    ASSERT_FALSE(doc->isDocumentEdited());
    doc->fixDupes();
    EXPECT_FALSE(dupesWindow(doc)->isVisible());

    // On a changed document the window stays, saying no pair is left, and shows nothing of the
    // last pair; delete then beeps.
    for (const auto &pair : doc->dupes()->dupedBookmarkPairs())
        pair->setUnskipped();
    doc->incrementMyChangeCount();
    doc->fixDupes();
    DupesController *w = dupesWindow(doc);
    EXPECT_TRUE(w->isVisible());
    for (int n = 0; n < 5; ++n)
        w->skip();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->countdownText(), KxLocalizedString(QStringLiteral("noPairRemaining")));
    EXPECT_TRUE(w->bookmarkText(1).isEmpty());
    EXPECT_TRUE(w->urlText(2).isEmpty());
    doc->clearMyChangeCount();
    doc->updateViews();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(DupesControllerTest, HoldingCtrlShowsTheKeysInTheTitles)
{
    const auto doc = fivePairs();
    doc->fixDupes();
    DupesController *w = dupesWindow(doc);
    QPushButton *del = w->button("buttonDelete1");
    const QString plain = del->text();
    QTest::keyPress(w->window(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(del->text(), CommandKeyTitles::titleWithKey(plain, QKeySequence(Qt::CTRL | Qt::Key_1)));
    EXPECT_NE(w->button("buttonSkip")->text(), KxLocalizedString(QStringLiteral("skip")));
    QTest::keyRelease(w->window(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(del->text(), plain);
}
