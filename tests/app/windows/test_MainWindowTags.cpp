// The main window's tags: the big cloud narrows the outline to the bookmarks with any or all
// of the selected tags, bookmarks dropped on a tag get it (undoably), the little cloud shows
// and edits the selection's shared tags, and the search field filters by text.
#include "MainWindowTestEnv.h"

#include "app/document/BmPasteboard.h"
#include "app/windows/KxSearchField.h"
#include "app/windows/MainWindowTagFilter.h"
#include "framework/KxLocalizedString.h"

#include <QAbstractButton>
#include <QMimeData>

namespace {

// Drives the main window's tag filtering and tag editing with clicks, keys and drag events on a
// small built collection, then reads the outcome from the outline, the two tag clouds and the
// items. open() builds the tree, registers the document, shows its window and leaves the window's
// controller in w. The helpers for the clouds and the rows go through w, so a test calls open(),
// or sets w itself, before using them. Clicks on a tag take an index, which positionOf() looks up
// from the tag's text. Tests that check undo call endStep() around the edit so that it stands as a
// step of its own.
class MainWindowTags : public MainWindowTestEnv {
protected:
    // A collection of five bookmarks in a folder:
    //   alpha {news, mac}, beta {news}, gamma {mac, work}, delta {}, epsilon {work}, zeta {news}
    std::shared_ptr<BmDoc> open(bool tagBased, bool withTags = true)
    {
        BrowfilePtr record = standaloneFirefox(QStringLiteral("tags.html"));
        // Set before docWithTree() takes the record, so the document is tag-based from the moment
        // it is built.
        if (tagBased)
            record->setIsHierarchical(false);
        auto doc = docWithTree(record, [&](const BmItemPtr &root) {
            const BmItemPtr folder = add(root, BmItem::Folder, QStringLiteral("Folder"));
            struct B {
                const char *name;
                std::initializer_list<const char *> tags;
            };
            // gamma stands before delta and epsilon, so tree order and name order differ; a test
            // that expects delta, epsilon, gamma thereby proves that the list is sorted by name.
            for (const B &b : {B{"alpha", {"news", "mac"}}, B{"beta", {"news"}}, B{"gamma", {"mac", "work"}},
                               B{"delta", {}}, B{"epsilon", {"work"}}, B{"zeta", {"news"}}}) {
                const BmItemPtr item = add(folder, BmItem::Bookmark, QString::fromLatin1(b.name),
                                           QStringLiteral("http://%1.example.org/").arg(QLatin1String(b.name)));
                platform::StringSet tags;
                for (const char *t : b.tags)
                    tags.insert(QString::fromLatin1(t));
                // An empty set is not stored: delta has no tags value at all, and with withTags
                // false none of the bookmarks has one.
                if (withTags && !tags.isEmpty())
                    item->setTags(platform::Value(tags));
            }
        });
        QuendleDocumentController::sharedDocumentController().addDocument(doc);
        doc->showWindow();
        w = windowOf(doc);
        // An ASSERT_ macro returns without a value, which does not compile in a function that
        // returns a document, so this is an EXPECT_ and the caller goes on after a failure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w->window()));
        return doc;
    }
    MainWindowTagFilter *tags() { return w->tagFilter(); }
    TfTokenControl *big() { return tags()->bigCloud(); }
    TfTokenControl *little() { return tags()->littleCloud(); }
    // Gives the token's index in framedTokens(), the index that
    // changeSelectionPerUserActionAtIndex() takes. A missing token is recorded as a failure and
    // yields -1, which is no token's index; the test itself is not stopped.
    int positionOf(TfTokenControl *cloud, const QString &text)
    {
        const auto &framed = cloud->framedTokens();
        for (int i = 0; i < int(framed.size()); ++i)
            if (framed[i].text() == text)
                return i;
        ADD_FAILURE() << "no token " << text.toStdString();
        return -1;
    }
    // Reads the top-level rows in display order through the items behind them. Children of a
    // folder row are not counted, so the result is the whole list just when the outline is flat.
    QStringList rows()
    {
        QStringList names;
        QAbstractItemModel *model = w->bookmarksOutlineView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names << w->bookmarksOutlineView()->itemAtIndex(model->index(r, 0))->name();
        return names;
    }
    BmItemPtr item(const std::shared_ptr<BmDoc> &doc, const char *name) { return find(doc->root(), QString::fromLatin1(name)); }
    platform::StringSet tagsOf(const BmItemPtr &i) { return i->tags(); }

    // Borrowed, not owned: it points to the window of the document opened last and is null before
    // that.
    MainWindowController *w = nullptr;
};

}  // namespace

TEST_F(MainWindowTags, SelectedTagsNarrowTheFlatListWithAnyOrAll)
{
    const auto doc = open(true);
    EXPECT_TRUE(w->window()->findChild<QWidget *>(QStringLiteral("splitTop"))->isVisible());
    EXPECT_EQ(big()->tokens(), (platform::StringSet{"news", "mac", "work"}));
    // alpha, beta and zeta carry news, hence 3.
    EXPECT_EQ(big()->countOfToken(QStringLiteral("news")), 3);
    QWidget *sw = w->window()->findChild<QWidget *>(QStringLiteral("switchFilterLogic"));
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->isEnabled());
    EXPECT_EQ(sw->toolTip(), tags()->switchFilterToolTipEnabled(false));

    big()->changeSelectionPerUserActionAtIndex(positionOf(big(), "news"), Qt::NoModifier);
    // In these tests -1 is read back while the outline shows a filtered flat list, and 1 for an
    // unfiltered folder collection.
    EXPECT_EQ(w->displayHierarchyOn(), -1);
    EXPECT_EQ(rows(), (QStringList{"alpha", "beta", "zeta"}));
    EXPECT_TRUE(sw->isEnabled());
    EXPECT_EQ(sw->toolTip(), tags()->switchFilterToolTipEnabled(true));
    // The segments are titled alike, and the tool tip names them as they read.
    for (int segment : {1, 2}) {
        const QString title = tags()->filterSegment(segment)->text();
        EXPECT_TRUE(!title.isEmpty() && title.at(0).isUpper()) << title.toStdString();
        EXPECT_TRUE(sw->toolTip().contains(title)) << title.toStdString();
    }

    // The Control key adds mac to the selected news instead of replacing it. With "any", alpha,
    // beta and zeta match by news and gamma joins by mac; with "all", alpha alone has both.
    big()->changeSelectionPerUserActionAtIndex(positionOf(big(), "mac"), Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"alpha", "beta", "gamma", "zeta"}));  // any
    tags()->filterSegment(2)->click();
    EXPECT_EQ(rows(), (QStringList{"alpha"}));  // all
    tags()->filterSegment(0)->click();
    EXPECT_EQ(rows().size(), 6);  // no tag filter, though tags are selected

    // Tags compared ignoring case; no tag selected: every bookmark, by name.
    tags()->filterSegment(1)->click();
    big()->deselectAllIndexes();
    EXPECT_EQ(rows(), (QStringList{"alpha", "beta", "delta", "epsilon", "gamma", "zeta"}));
    EXPECT_FALSE(sw->isEnabled());
}

TEST_F(MainWindowTags, FolderCollectionsShowTheCloudOnlyWhenTheirBookmarksCarryTags)
{
    open(false, false);
    EXPECT_FALSE(w->window()->findChild<QWidget *>(QStringLiteral("splitTop"))->isVisible());
    EXPECT_FALSE(tags()->showsTagPane());
    // The first document and its window go before the second open(), and w is not to be used until
    // that call points it to the new window.
    docs.clear();
    closeDocs();
    open(false, true);
    EXPECT_TRUE(tags()->showsTagPane());
    EXPECT_TRUE(w->window()->findChild<QWidget *>(QStringLiteral("splitTop"))->isVisible());
    EXPECT_EQ(w->displayHierarchyOn(), 1);
}

TEST_F(MainWindowTags, BookmarksDroppedOnATagGetTheSelectedTagsUndoably)
{
    const auto doc = open(true);
    const BmItemPtr delta = item(doc, "delta"), beta = item(doc, "beta");
    // The payload is just a token for this process's drag; the dragged items themselves wait in
    // BmPasteboard's drag array until it is cleared.
    const QByteArray payload = BmPasteboard::beginItemsDrag({delta, beta});
    QMimeData data;
    data.setData(BmPasteboard::kItemsType, payload);
    // The events are sent straight to the cloud, so the point is in the cloud's own coordinates.
    const QPoint at = big()->framedTokens().at(positionOf(big(), "work")).bounds().center().toPoint();

    // Enter, move and drop are sent in the order in which Qt delivers them during a real drag. The
    // move selects the tag under the pointer, and the drop then gives the items the selected tags.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(big(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(big(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(big()->selectedTokens(), (QStringList{"work"}));  // the tag under the pointer
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(big(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    endStep();
    EXPECT_EQ(tagsOf(delta), (platform::StringSet{"work"}));
    // The dropped tag is added to those already there: beta keeps news and gains work.
    EXPECT_EQ(tagsOf(beta), (platform::StringSet{"news", "work"}));
    // Both bookmarks were changed within one step, so a single undo takes the tag from both.
    editor->undoManager()->undo();
    endStep();
    EXPECT_TRUE(tagsOf(delta).isEmpty());
    EXPECT_EQ(tagsOf(beta), (platform::StringSet{"news"}));

    // The item type with another process's token is refused.
    QMimeData foreign;
    // Place and data type are the same as in the accepted drop; the token alone differs, so it is
    // the token that decides.
    foreign.setData(BmPasteboard::kItemsType, QByteArray("someone-else/1"));
    QDropEvent other(QPointF(at), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(big(), &other);
    EXPECT_FALSE(other.isAccepted());
    // The drag array is shared by the whole process and would otherwise still hold these items in
    // the next test.
    BmPasteboard::clearDragArray();
}

TEST_F(MainWindowTags, TheLittleCloudShowsTheTagsTheSelectionShares)
{
    const auto doc = open(true);
    // isVisibleTo() asks whether the cloud would show if the window did, so the answer does not
    // depend on the window's own state.
    auto littleShown = [&] { return little()->isVisibleTo(w->window()); };
    // The expected texts are built from the same string keys, so the comparison holds whether or
    // not a translation is loaded.
    const QString none = KxLocalizedString(QStringLiteral("no%0"), "@", KxLocalizedString(QStringLiteral("selection")));
    const QString multiple =
        KxLocalizedString(QStringLiteral("multiple%0"), "@", KxLocalizedString(QStringLiteral("values")));
    w->deselectAll();
    w->updateSelectionDetailViews();
    EXPECT_FALSE(littleShown());
    EXPECT_EQ(w->lineageText(), none);

    struct Case {
        std::initializer_list<const char *> selected;
        bool shown;
        platform::StringSet tags;
    };
    // "Shares" means equal sets, not an overlap: beta and zeta both have exactly news and show it,
    // while alpha {news, mac} and beta {news} have news in common and still get the "multiple
    // values" text. delta, without tags, shows an empty cloud, where a tag can be typed.
    const Case cases[] = {{{"gamma"}, true, {"mac", "work"}},
                          {{"beta", "zeta"}, true, {"news"}},
                          {{"alpha", "beta"}, false, {}},
                          {{"delta"}, true, {}}};
    for (const Case &c : cases) {
        BmItemList items;
        for (const char *n : c.selected)
            items.push_back(item(doc, n));
        w->selectObjects(items, false);
        w->updateSelectionDetailViews();
        EXPECT_EQ(littleShown(), c.shown) << *c.selected.begin();
        if (c.shown)
            EXPECT_EQ(little()->tokens(), c.tags) << *c.selected.begin();
        else
            EXPECT_EQ(w->lineageText(), multiple);
    }
}

TEST_F(MainWindowTags, ATypedTagIsOneUndoableChangeOfTheLastSelectedBookmark)
{
    const auto doc = open(true);
    const BmItemPtr beta = item(doc, "beta"), zeta = item(doc, "zeta");
    w->selectObjects({beta, zeta}, false);
    w->updateSelectionDetailViews();
    ASSERT_EQ(little()->tokens(), (platform::StringSet{"news"}));
    endStep();
    // Empties the undo stack, so that canUndo() being false after one undo proves that the edit
    // was a single step.
    editor->undoManager()->removeAllActions();
    // The first key goes to the cloud itself and the rest to its text field. The tag comes out as
    // xkcd, so the cloud must hand that first letter on to the field.
    QTest::keyClick(little(), Qt::Key_X);
    QTest::keyClicks(little()->textField(), QStringLiteral("kcd"));
    QTest::keyClick(little()->textField(), Qt::Key_Return);
    endStep();
    // Although both bookmarks are selected, zeta, the last one passed to selectObjects(), is the
    // one that gets the tag.
    EXPECT_EQ(tagsOf(zeta), (platform::StringSet{"news", "xkcd"}));
    EXPECT_EQ(tagsOf(beta), (platform::StringSet{"news"}));
    EXPECT_TRUE(big()->tokens().contains(QStringLiteral("xkcd")));
    editor->undoManager()->undo();
    endStep();
    EXPECT_EQ(tagsOf(zeta), (platform::StringSet{"news"}));
    EXPECT_FALSE(editor->undoManager()->canUndo());  // it was one step
}

TEST_F(MainWindowTags, TheSearchFieldFiltersByTextAndKeepsTheSelectionWhereItSurvives)
{
    const auto doc = open(false, true);
    const BmItemPtr gamma = item(doc, "gamma"), delta = item(doc, "delta");
    w->showItems({gamma, delta}, true, true);
    ASSERT_EQ(w->selectedObjects().size(), 2u);
    KxSearchField *field = w->searchField();
    ASSERT_TRUE(field);
    // The text runs from the end of "gamma" into ".example", so the address matches where the name
    // alone would not.
    field->setText(QStringLiteral("MMA.exa"));  // in gamma's address, ignoring case
    field->sendAction();
    EXPECT_EQ(KxSearchField::findString(), QStringLiteral("MMA.exa"));
    EXPECT_EQ(w->displayHierarchyOn(), -1);
    EXPECT_EQ(rows(), (QStringList{"gamma"}));
    EXPECT_EQ(w->selectedObjects(), (BmItemList{gamma}));
    field->setText(QString());
    field->sendAction();
    EXPECT_EQ(rows().size(), 6);
    // delta is listed again but not selected again: what a filter drops from the selection does
    // not return with the rows.
    EXPECT_EQ(w->selectedObjects(), (BmItemList{gamma}));
}

TEST_F(MainWindowTags, ScreenshotShowsBothClouds)
{
    const auto doc = open(true);
    w->window()->resize(800, 600);
    QCoreApplication::processEvents();
    w->selectObjects({item(doc, "gamma")}, false);
    w->updateSelectionDetailViews();
    // gamma carries mac, so this filter leaves it listed and selected, and the little cloud still
    // has its two tags in the picture.
    big()->changeSelectionPerUserActionAtIndex(positionOf(big(), "mac"), Qt::NoModifier);
    QCoreApplication::processEvents();
    const QImage shot = w->window()->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("main-window-tags.png")).isEmpty());

    // The big cloud: its tokens on the window's light background, the selected one filled with
    // the highlight, and nothing drawn under a token but its shadow.
    const QRect bigRect(big()->mapTo(w->window(), QPoint(0, 0)), big()->size());
    ASSERT_GT(bigRect.width(), 100);
    // A pixel just inside the bottom right corner, where no token is expected, stands for the
    // background.
    EXPECT_GT(qGray(shot.pixel(bigRect.right() - 2, bigRect.bottom() - 2)), 200);
    const QColor highlight = big()->palette().color(QPalette::Active, QPalette::Highlight);
    // Token bounds are relative to the cloud, so the cloud's place in the window is added to get a
    // place in the picture. Using that as a pixel position works at a device pixel ratio of 1.
    // Both pictures use the same bigRect, so the cloud must not move between them.
    const auto fillOf = [&](const QImage &image, const FramedToken &t) {
        // Left of the text, inside the box.
        const QPointF at = t.bounds().topLeft() + QPointF(2, t.bounds().height() / 2) + QPointF(bigRect.topLeft());
        return QColor(image.pixel(at.toPoint()));
    };
    for (const FramedToken &t : big()->framedTokens()) {
        SCOPED_TRACE(t.text().toStdString());
        EXPECT_GT(inkIn(shot, t.bounds().toAlignedRect().translated(bigRect.topLeft())), 10);
        // The probed area is as large as the token and starts 4 pixels below it, past the shadow.
        // It stays empty only if no second line of tokens follows there.
        const QRect under(t.bounds().toAlignedRect().bottomLeft() + QPoint(0, 4) + bigRect.topLeft(),
                          QSize(int(t.bounds().width()), int(t.bounds().height())));
        EXPECT_LT(inkIn(shot, under), 5);
        // The comparison works both ways: mac must have the highlight fill and the other tokens
        // must not.
        EXPECT_EQ(fillOf(shot, t) == highlight, t.text() == QStringLiteral("mac"));
    }
    // The filter turned off: the tag stays chosen, drawn with a ring round it in place of the fill.
    tags()->filterSegment(0)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(big()->isSelectionMuted());
    EXPECT_EQ(big()->selectedTokens(), QStringList{QStringLiteral("mac")});
    const QImage off = w->window()->grab().toImage();
    ASSERT_FALSE(saveScreenshot(off, QStringLiteral("main-window-tags-filter-off.png")).isEmpty());
    for (const FramedToken &t : big()->framedTokens()) {
        EXPECT_NE(fillOf(off, t), highlight) << t.text().toStdString();
    }
    // The filter has to be on again before the outline is checked below; with it off, rows() would
    // list six bookmarks and not the two with mac.
    tags()->filterSegment(1)->click();
    EXPECT_FALSE(big()->isSelectionMuted());
    // The little cloud: the two tags of the selected bookmark.
    ASSERT_TRUE(little()->isVisibleTo(w->window()));
    const QRect littleRect(little()->mapTo(w->window(), QPoint(0, 0)), little()->size());
    ASSERT_EQ(little()->framedTokens().size(), 2u);
    for (const FramedToken &t : little()->framedTokens())
        EXPECT_GT(inkIn(shot, t.bounds().toAlignedRect().translated(littleRect.topLeft())), 10) << t.text().toStdString();
    // The outline: the two bookmarks with the tag.
    QuendleOutlineView *outline = w->bookmarksOutlineView();
    EXPECT_EQ(rows(), (QStringList{"alpha", "gamma"}));
    const QRect viewport(outline->viewport()->mapTo(w->window(), QPoint(0, 0)), outline->viewport()->size());
    const int rowHeight = outline->visualRect(outline->model()->index(0, 0)).height();
    EXPECT_GT(inkIn(shot, QRect(viewport.left(), viewport.top(), viewport.width() / 2, rowHeight)), 10);
}

TEST_F(MainWindowTags, TheTopVisibleRowSurvivesASearch)
{
    BrowfilePtr record = standaloneFirefox(QStringLiteral("many.html"));
    record->setIsHierarchical(false);
    auto doc = docWithTree(record, [](const BmItemPtr &root) {
        // The number is padded to two digits, so sorting by name gives the numeric order. Odd and
        // even numbers get different tags, 40 bookmarks each.
        for (int i = 0; i < 80; ++i)
            add(root, BmItem::Bookmark, QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("http://b%1.example.org/").arg(i))
                ->setTags(platform::Value(platform::StringSet{i % 2 ? "odd" : "even"}));
    });
    QuendleDocumentController::sharedDocumentController().addDocument(doc);
    doc->showWindow();
    w = windowOf(doc);
    // Small enough that 80 rows do not fit, so there is something to scroll.
    w->window()->resize(500, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    QuendleOutlineView *outline = w->bookmarksOutlineView();
    w->search();
    const BmItemPtr b30 = find(doc->root(), QStringLiteral("b30")), b41 = find(doc->root(), QStringLiteral("b41"));
    w->selectObjects({b41}, false);
    // b30 is even and will be filtered out from the top of the view; b41 is odd and stays.
    outline->scrollTo(outline->indexOfItem(b30.get()), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    ASSERT_EQ(outline->itemAtIndex(outline->indexAt(QPoint(0, 0))), b30);

    // The odd ones: b41 stays selected, and b30, gone from the list, gives the top to nothing.
    big()->changeSelectionPerUserActionAtIndex(positionOf(big(), "odd"), Qt::NoModifier);
    EXPECT_EQ(rows().size(), 40);
    EXPECT_EQ(w->selectedObjects(), (BmItemList{b41}));
    // Back to every bookmark: b41 is still selected; the top row is the first one seen before.
    const BmItemPtr top = outline->itemAtIndex(outline->indexAt(QPoint(0, 0)));
    ASSERT_TRUE(top);
    big()->deselectAllIndexes();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows().size(), 80);
    EXPECT_EQ(w->selectedObjects(), (BmItemList{b41}));
    EXPECT_EQ(outline->itemAtIndex(outline->indexAt(QPoint(0, 0))), top);
}
