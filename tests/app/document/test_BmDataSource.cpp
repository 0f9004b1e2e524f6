// The outline's data source on real documents: the rows of both displays, in-place edits
// with undo, and drops of items, files, addresses and tags at allowed and refused places.

#include "DocumentTestEnv.h"

#include "app/document/BmDataSource.h"
#include "app/document/BmPasteboard.h"
#include "app/document/UIManager.h"
#include "itemcore/QtPrinting.h"
#include "platform/PropertyList.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QUrl>

using platform::Value;

namespace {

// Stands in for the time source through UIManager::clock. It moves only when a test adds to it, so
// a test can put several events in the same tick, and it is not set back between tests.
double gClock = 1000.0;

// Each test builds its document with makeDoc, puts one or more data sources over it and compares
// names, rows or the tree's shape with written-out expectations. Edits run inside step(), so that
// a following undo.undo() takes the whole edit back.
class BmDataSourceTest : public DocumentEditTestEnv {
protected:
    void SetUp() override
    {
        DocumentEditTestEnv::SetUp();
        editor.installAsTreeEdits();
        UIManager::clock = [] { return gClock; };
        BmPasteboard::clearDragArray();
    }
    void TearDown() override
    {
        // The drag array is reached without any object and so outlives a test. It is emptied
        // before the base class tears down, and again in SetUp, so that no test starts with the
        // items of another one.
        BmPasteboard::clearDragArray();
        UIManager::clock = nullptr;
        DocumentEditTestEnv::TearDown();
    }

    // A folder-based document: bar[zeta,F[x,y,sep],alpha] menu[mid] (x tagged t1).
    std::shared_ptr<BmDoc> makeDoc(const QString &file = QStringLiteral("bookmarks.html"))
    {
        // The file name is a parameter so that a test can hold two documents at once. F stands
        // between two bookmarks and ends in a separator, so a row number taken from the wrong
        // level or the wrong order shows up as a wrong name.
        return docWithTree(standaloneFirefox(file), [](const BmItemPtr &r) {
            BmItemPtr bar = add(r, BmItem::Bar, "bar");
            BmItemPtr menu = add(r, BmItem::Menu, "menu");
            add(bar, BmItem::Bookmark, "zeta", "http://z.example/");
            BmItemPtr f = add(bar, BmItem::Folder, "F");
            add(f, BmItem::Bookmark, "x", "http://x.example/")->setTags(Value(platform::StringSet{"t1"}));
            add(f, BmItem::Bookmark, "y", "http://y.example/");
            add(f, BmItem::Separator, "sep");
            add(bar, BmItem::Bookmark, "alpha", "http://a.example/");
            add(menu, BmItem::Bookmark, "mid", "http://m.example/");
        });
    }
    // The display mode is kept in the document's browfile, not in the data source. Another data
    // source on the same document is affected too, and a test that goes on with the hierarchy must
    // switch it back on and reload.
    static void setFlat(const std::shared_ptr<BmDoc> &doc, BmDataSource &ds)
    {
        doc->browfile()->setDisplayHierarchyOn(false);
        ds.reload();
    }
    static QModelIndex indexOf(BmDataSource &ds, const std::shared_ptr<BmDoc> &doc, const char *name)
    {
        return ds.indexOfItem(find(doc->root(), QString::fromUtf8(name)).get());
    }
    // Reads column 0 of the top level only. In the hierarchy that gives the collections, in flat
    // display the whole list.
    static QStringList topNames(BmDataSource &ds)
    {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.data(ds.index(r, 0)).toString();
        return out;
    }
    QString writeWebloc(const QString &name, const QString &url)
    {
        // A dictionary with the single key URL is enough here. The bookmark's name comes from the
        // file name, so "Alpha Site.webloc" gives "Alpha Site".
        platform::Dict d;
        d.insert(QStringLiteral("URL"), Value(url));
        return write(root + QStringLiteral("/drop/") + name + QStringLiteral(".webloc"),
                     platform::PropertyList::writeXml(Value(d)));
    }
};

TEST_F(BmDataSourceTest, HierarchicalRowsFollowTheTree)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    // The tester checks the model's consistency whenever the model signals a change, and in Fatal
    // mode it aborts the run at the first violation.
    QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(ds.displaysHierarchy());
    EXPECT_EQ(ds.columnCount(), 2);
    EXPECT_EQ(topNames(ds), (QStringList{"bar", "menu"}));
    EXPECT_TRUE(ds.hasChildren());

    const QModelIndex bar = ds.index(0, 0);
    ASSERT_EQ(ds.rowCount(bar), 3);
    const QModelIndex f = ds.index(1, 0, bar);
    EXPECT_EQ(ds.data(f).toString(), "F");
    EXPECT_EQ(ds.parent(f), bar);
    EXPECT_FALSE(ds.parent(bar).isValid());
    ASSERT_EQ(ds.rowCount(f), 3);
    const QModelIndex y = ds.index(1, 0, f);
    EXPECT_EQ(ds.data(y).toString(), "y");
    EXPECT_EQ(ds.parent(y), f);
    // Asked from the second column, the parent is still F's index in column 0, because in this
    // model child rows hang from column 0.
    EXPECT_EQ(ds.parent(ds.index(1, 1, f)), f);
    EXPECT_FALSE(ds.hasChildren(y));
    // F has rows 0 to 2 and columns 0 and 1, so row 3 and column 2 are the first ones out of
    // range.
    EXPECT_FALSE(ds.index(3, 0, f).isValid());
    EXPECT_FALSE(ds.index(0, 2, f).isValid());

    // The url column: addresses, a container's statistics, nothing for a separator.
    EXPECT_EQ(ds.data(ds.index(1, 1, f)).toString(), "http://y.example/");
    // Row 1 of the bar is F. Its statistics count x and y but not the separator, and there is no
    // folder inside it.
    EXPECT_EQ(ds.data(ds.index(1, 1, bar)).toString(), "(0 folders, 2 bookmarks)");
    EXPECT_EQ(ds.data(ds.index(2, 1, f)).toString(), "");
    EXPECT_EQ(ds.data(ds.index(2, 0, f)).toString(), "sep---(001_Camino_separator)");

    // Items find their rows, whatever the depth; the root has none.
    EXPECT_EQ(indexOf(ds, doc, "y"), y);
    EXPECT_EQ(indexOf(ds, doc, "F"), f);
    EXPECT_FALSE(ds.indexOfItem(doc->root().get()).isValid());
    EXPECT_EQ(ds.itemPtrAtIndex(y), find(doc->root(), "y"));

    // Only the url column of a bookmark and the names of folders and bookmarks are edited.
    EXPECT_TRUE(ds.flags(y) & Qt::ItemIsEditable);
    EXPECT_TRUE(ds.flags(f) & Qt::ItemIsEditable);
    // The three refusals are F's statistics, which are computed, the name of the bar, which is a
    // collection, and the separator's name.
    EXPECT_FALSE(ds.flags(ds.index(1, 1, bar)) & Qt::ItemIsEditable);
    EXPECT_FALSE(ds.flags(bar) & Qt::ItemIsEditable);
    EXPECT_FALSE(ds.flags(ds.index(2, 0, f)) & Qt::ItemIsEditable);
}

TEST_F(BmDataSourceTest, RowsAfterTheTreeChangesAndTheDocumentCloses)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex bar = ds.index(0, 0);
    ASSERT_EQ(ds.data(ds.index(1, 0, bar)).toString(), "F");
    // A folder moved ahead of its siblings: its row comes from the tree, not from before.
    step([&] { editor.moveItem(find(doc->root(), "F"), doc->bookmarksMenu(), 0); });
    ds.reload();
    const QModelIndex f = indexOf(ds, doc, "F");
    // F stood at row 1 of the bar and is now at row 0 of the menu, so both the row and the parent
    // must have been worked out anew.
    EXPECT_EQ(f.row(), 0);
    EXPECT_EQ(ds.data(ds.parent(f)).toString(), "menu");
    const QModelIndex x = ds.index(0, 0, f);
    EXPECT_EQ(ds.parent(x), f);
    // The same folder moved on: a remembered row is checked against the tree before use.
    find(doc->root(), "F")->moveToQuendleParentAtIndex(doc->bookmarksMenu(), 2);
    // With F taken from its old place only mid stands before it, so F ends at row 1. There is no
    // reload after this move, and x is still the index obtained while F was at row 0.
    EXPECT_EQ(ds.parent(x).row(), 1);

    doc->close();
    // The test still holds the document, so the empty outline results from the closing and not
    // from the document's destruction. No reload is needed for it.
    EXPECT_EQ(ds.rowCount(), 0);
    EXPECT_FALSE(ds.hasChildren());
}

TEST_F(BmDataSourceTest, FlatRowsAreFilteredSortedAndCached)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    setFlat(doc, ds);
    QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_FALSE(ds.displaysHierarchy());
    // In tree order the bookmarks would be zeta, x, y, alpha, mid. The flat list sorts them by
    // name and leaves out collections, folders and separators.
    EXPECT_EQ(topNames(ds), (QStringList{"alpha", "mid", "x", "y", "zeta"}));
    const QModelIndex x = ds.index(2, 0);
    EXPECT_FALSE(ds.parent(x).isValid());
    EXPECT_EQ(ds.rowCount(x), 0);
    EXPECT_FALSE(ds.index(0, 0, x).isValid());
    EXPECT_EQ(indexOf(ds, doc, "y").row(), 3);
    EXPECT_FALSE(indexOf(ds, doc, "F").isValid());
    EXPECT_FALSE(ds.containsItem(find(doc->root(), "F").get()));

    struct Case {
        // The text is matched without regard to case and also against addresses: "EXAMPLE" is in
        // no name but in every address, and "z.ex" is only in zeta's. An empty text lets
        // everything through.
        const char *text;
        QStringList tags;
        // With 0 the tags are ignored, so "nope" still gives all five rows. With 1 a single
        // matching tag is enough, and with 2 all must match. x has only t1, so {"T1", "nope"}
        // finds it under 1 and not under 2. Tags are compared without regard to case.
        int logic;
        QStringList rows;
    } cases[] = {
        {"", {}, 0, {"alpha", "mid", "x", "y", "zeta"}},
        {"EXAMPLE", {}, 0, {"alpha", "mid", "x", "y", "zeta"}},
        {"z.ex", {}, 0, {"zeta"}},
        {"", {"T1", "nope"}, 1, {"x"}},
        {"", {"T1", "nope"}, 2, {}},
        {"", {"nope"}, 0, {"alpha", "mid", "x", "y", "zeta"}},
    };
    for (const Case &c : cases) {
        gClock += 1;
        ds.setFilterDisplayedStrings(QString::fromUtf8(c.text), c.tags, c.logic);
        EXPECT_EQ(topNames(ds), c.rows) << c.text << " " << c.tags.join(",").toStdString();
    }

    // Built once for all row requests and reloads until the document's flat view is
    // affected: a bookmark taken out behind the freshness state's back still shows.
    ds.setFilterDisplayedStrings("example", {}, 0);
    // The clock moves on once here and then stands still to the end of the test. The edit and the
    // second filter below therefore share one tick, which tests how equal times are treated.
    gClock += 1;
    ds.reload();
    ASSERT_EQ(ds.rowCount(), 5);
    // Taken out directly on the item, not through the editor, so nothing marks the flat view as
    // affected. The cache keeps five entries while the tree has only four bookmarks left.
    find(doc->root(), "zeta")->removeFromParent();
    ds.index(4, 0);
    ds.reload();
    EXPECT_EQ(ds.flatCache().size(), 5u);
    EXPECT_EQ(topNames(ds).last(), "zeta");
    // An edit stamped in the same clock tick as the build is not taken for older.
    step([&] { editor.parentingAction(BmTreeEditor::kRemove, {find(doc->root(), "alpha")}, {}, {}); });
    ds.reload();
    // The editor's removal of alpha forces a new build, and that build also drops zeta, which had
    // been gone from the tree since before.
    EXPECT_EQ(topNames(ds), (QStringList{"mid", "x", "y"}));
    EXPECT_EQ(ds.lastCacheRefreshTime(), gClock);
    // The same filter again, on the same tick: built anew.
    doc->bookmarksMenu()->childAtIndex(0)->removeFromParent();
    ds.setFilterDisplayedStrings("example", {}, 0);
    // The menu's only child, mid, was removed directly, so a kept cache would still list it.
    // Setting a filter discards the cache even when text, tags and logic are the same as before.
    EXPECT_EQ(topNames(ds), (QStringList{"x", "y"}));
}

TEST_F(BmDataSourceTest, InPlaceEditsAreUndoable)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    // A leading mark character is taken off a folder's new name, with the space after it if there
    // is one: this value becomes "New", and the variant without a space becomes "Bare". On a
    // bookmark the same characters are part of the name and are kept.
    const QString marked = QString(QChar(0x229E)) + QStringLiteral(" New");
    struct Case {
        const char *item;
        int column;
        QString value;
        // The result expected from setData, and also whether the edit may leave an undo step.
        // Blank names, unchanged names, a folder's address and a separator's name are refused, and
        // stored then holds the untouched value.
        bool changes;
        const char *key;
        QString stored;
    } cases[] = {
        {"F", 0, marked, true, "name", "New"},
        {"F", 0, QString(QChar(0x22A0)) + "Bare", true, "name", "Bare"},
        {"y", 0, marked, true, "name", marked},
        {"y", 0, "   ", false, "name", "y"},
        {"y", 0, "y", false, "name", "y"},
        {"y", 1, "http://new.example/", true, "url", "http://new.example/"},
        {"F", 1, "http://folder.example/", false, "url", ""},
        {"sep", 0, "renamed", false, "name", "sep"},
    };
    for (const Case &c : cases) {
        // The item is held by pointer, because after a rename its old name would no longer find it
        // for the checks before and after the undo.
        const BmItemPtr item = find(doc->root(), QString::fromUtf8(c.item));
        const QString before = item->objectForKey(c.key).toString();
        const QModelIndex index = ds.indexOfItem(item.get(), c.column);
        step([&] { EXPECT_EQ(ds.setData(index, c.value), c.changes) << c.item; });
        EXPECT_EQ(item->objectForKey(c.key).toString(), c.stored) << c.item;
        if (c.changes) {
            EXPECT_EQ(doc->myChangeCount(), 1);
            undo.undo();
            EXPECT_EQ(item->objectForKey(c.key).toString(), before) << c.item;
            // Set back to zero so that the next case counts its own edit alone.
            doc->clearMyChangeCount();
        } else {
            EXPECT_FALSE(undo.canUndo()) << c.item;
        }
        // An undone edit can still be redone, and the refused cases check canUndo, so each case
        // has to start with an empty undo manager.
        undo.removeAllActions();
    }
    // Without the application's edits nothing changes.
    BmDataSource orphan(doc);
    EXPECT_FALSE(orphan.setData(orphan.indexOfItem(find(doc->root(), "y").get()), "other"));
    EXPECT_EQ(find(doc->root(), "y")->name(), "y");
}

TEST_F(BmDataSourceTest, DragsCarryTheItemsTheirAddressesAndThisProcesssToken)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    const QModelIndex f = indexOf(ds, doc, "F");
    const QModelIndex alpha = indexOf(ds, doc, "alpha");
    // F is passed once for each column, as a view with whole rows selected does, yet it must enter
    // the drag array only once. Its text is made of the addresses of the bookmarks inside it, and
    // the separator adds none. The caller owns the returned object.
    std::unique_ptr<QMimeData> data(ds.mimeData({f, f.siblingAtColumn(1), alpha}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(BmPasteboard::hasOwnItems(data.get()));
    EXPECT_EQ(BmPasteboard::dragArray(), (BmItemList{find(doc->root(), "F"), find(doc->root(), "alpha")}));
    EXPECT_EQ(data->text(), "http://x.example/\nhttp://y.example/\nhttp://a.example/");
    EXPECT_TRUE(data->data(BmPasteboard::kItemsType).startsWith(BmPasteboard::processToken()));

    // The payload of an earlier drag, of another process or of none proves nothing.
    std::unique_ptr<QMimeData> later(ds.mimeData({alpha}));
    // Both payloads come from this process, so the token alone does not decide. The second
    // mimeData call replaced the current drag, and the first payload no longer matches it.
    EXPECT_FALSE(BmPasteboard::hasOwnItems(data.get()));
    EXPECT_TRUE(BmPasteboard::hasOwnItems(later.get()));
    QMimeData foreign;
    foreign.setData(BmPasteboard::kItemsType, "0123456789abcdef0123456789abcdef/1");
    EXPECT_FALSE(BmPasteboard::hasOwnItems(&foreign));
    QMimeData empty;
    // The format is present but has no bytes, so testing for the format alone would wrongly accept
    // it.
    empty.setData(BmPasteboard::kItemsType, QByteArray());
    EXPECT_FALSE(BmPasteboard::hasOwnItems(&empty));

    // The clipboard's mark of a copy made here is no drag's, and the reverse.
    QMimeData copied;
    copied.setData(BmPasteboard::kItemsType, BmPasteboard::copyPayload());
    EXPECT_TRUE(BmPasteboard::hasOwnCopiedItems(&copied));
    EXPECT_FALSE(BmPasteboard::hasOwnItems(&copied));
    EXPECT_FALSE(BmPasteboard::hasOwnCopiedItems(later.get()));
    EXPECT_FALSE(BmPasteboard::hasOwnCopiedItems(&empty));
}

TEST_F(BmDataSourceTest, DropsOfItemsMoveOrCopyWhereAllowed)
{
    auto doc = makeDoc();
    auto other = makeDoc(QStringLiteral("other.html"));
    BmDataSource ds(doc, &editor);
    const QString before = shape(*doc->root());

    // Onto a folder: in at the top, one undo step.
    std::unique_ptr<QMimeData> drag(ds.mimeData({indexOf(ds, doc, "alpha")}));
    const QModelIndex f = indexOf(ds, doc, "F");
    // Row -1 means a drop onto the item itself, and a row from 0 up means between the children of
    // the given parent.
    EXPECT_TRUE(ds.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, f));
    step([&] { EXPECT_TRUE(ds.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, f)); });
    EXPECT_EQ(shape(*doc->root()), "bar[zeta,F[alpha,x,y,sep]],menu[mid]");
    undo.undo();
    EXPECT_EQ(shape(*doc->root()), before);

    // Onto a bookmark: just after it. A copy leaves the original.
    ds.reload();
    drag.reset(ds.mimeData({indexOf(ds, doc, "zeta")}));
    step([&] { EXPECT_TRUE(ds.dropMimeData(drag.get(), Qt::CopyAction, -1, 0, indexOf(ds, doc, "mid"))); });
    EXPECT_EQ(shape(*doc->root()), "bar[zeta,F[x,y,sep],alpha],menu[mid,zeta]");
    undo.undo();

    // Between rows of the top level of another document's outline.
    BmDataSource otherDs(other, &editor);
    ds.reload();
    drag.reset(ds.mimeData({indexOf(ds, doc, "y")}));
    // The parent is the menu of the other document, and row 1 puts y behind its mid. The move
    // takes y out of the first document, while the other document's own y in F is a different item
    // and stays.
    step([&] { EXPECT_TRUE(otherDs.dropMimeData(drag.get(), Qt::MoveAction, 1, 0, otherDs.index(1, 0))); });
    EXPECT_EQ(shape(*doc->root()), "bar[zeta,F[x,sep],alpha],menu[mid]");
    EXPECT_EQ(shape(*other->root()), "bar[zeta,F[x,y,sep],alpha],menu[mid,y]");
    undo.undo();
    EXPECT_EQ(shape(*doc->root()), before);

    // Refused: a folder into itself or below it; any drag of this document's items in flat
    // display; a drag whose item payload is not this drag's.
    ds.reload();
    drag.reset(ds.mimeData({indexOf(ds, doc, "F")}));
    // All three places would put F inside itself: onto F, between F's children, and onto x, where
    // the drop would land just after x and so within F. The same drag is accepted on mid, so the
    // place is refused and not the drag.
    EXPECT_FALSE(ds.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, indexOf(ds, doc, "F")));
    EXPECT_FALSE(ds.canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, indexOf(ds, doc, "F")));
    EXPECT_FALSE(ds.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, indexOf(ds, doc, "x")));
    EXPECT_TRUE(ds.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, indexOf(ds, doc, "mid")));
    BmDataSource flat(doc, &editor);
    setFlat(doc, flat);
    EXPECT_FALSE(flat.canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_FALSE(flat.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // The flat data source changed the setting for the whole document, so it is set back before ds
    // is used again.
    doc->browfile()->setDisplayHierarchyOn(true);
    ds.reload();

    QMimeData stale;
    // The token is the right one but the part after the slash does not belong to the current drag,
    // so the payload is refused although the drag array still holds F.
    stale.setData(BmPasteboard::kItemsType, BmPasteboard::processToken() + "/0");
    EXPECT_FALSE(ds.canDropMimeData(&stale, Qt::MoveAction, -1, 0, indexOf(ds, doc, "mid")));
    EXPECT_EQ(shape(*doc->root()), before);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(BmDataSourceTest, OutsideDataBecomesNewBookmarks)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    const QModelIndex f = indexOf(ds, doc, "F");

    // Two web-location files onto a folder: two bookmarks named after the files, one step.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(writeWebloc("Alpha Site", "http://alpha.example/")),
                   QUrl::fromLocalFile(writeWebloc("Beta", "http://beta.example/"))});
    EXPECT_TRUE(ds.canDropMimeData(&files, Qt::CopyAction, -1, 0, f));
    step([&] { EXPECT_TRUE(ds.dropMimeData(&files, Qt::CopyAction, -1, 0, f)); });
    const BmItemPtr folder = find(doc->root(), "F");
    // Three children and two new ones. They go in at the top in the order of the files, so Alpha
    // Site is at 0 and Beta at 1.
    ASSERT_EQ(folder->numberOfChildren(), 5);
    EXPECT_EQ(folder->childAtIndex(0)->name(), "Alpha Site");
    EXPECT_EQ(folder->childAtIndex(0)->url(), "http://alpha.example/");
    EXPECT_EQ(folder->childAtIndex(1)->name(), "Beta");
    EXPECT_TRUE(folder->childAtIndex(1)->isBookmark());
    undo.undo();
    EXPECT_EQ(shape(*doc->root()), "bar[zeta,F[x,y,sep],alpha],menu[mid]");
    // One undo took both bookmarks out and left nothing more to undo, which shows that the drop
    // was a single step.
    EXPECT_FALSE(undo.canUndo());

    // Files that are no web locations: nothing.
    QMimeData junk;
    junk.setUrls({QUrl::fromLocalFile(write(root + QStringLiteral("/drop/notes.txt"), "hello"))});
    EXPECT_FALSE(ds.dropMimeData(&junk, Qt::CopyAction, -1, 0, f));

    // Text and addresses: an untitled bookmark per address, at the drop place.
    QMimeData text;
    // The spaces around the addresses are trimmed and the empty line is skipped, so exactly two
    // bookmarks result. Row 1 places them behind mid, in the order of the text.
    text.setText("  http://t.example/\n\nhttp://u.example/ \n");
    ds.reload();
    step([&] { EXPECT_TRUE(ds.dropMimeData(&text, Qt::CopyAction, 1, 0, indexOf(ds, doc, "menu"))); });
    EXPECT_EQ(shape(*doc->bookmarksMenu()), "mid,untitled,untitled");
    EXPECT_EQ(doc->bookmarksMenu()->childAtIndex(1)->url(), "http://t.example/");
    EXPECT_EQ(doc->bookmarksMenu()->childAtIndex(2)->url(), "http://u.example/");
    undo.undo();

    QMimeData link;
    link.setUrls({QUrl("https://link.example/page")});
    ds.reload();
    step([&] { EXPECT_TRUE(ds.dropMimeData(&link, Qt::CopyAction, -1, 0, indexOf(ds, doc, "mid"))); });
    EXPECT_EQ(doc->bookmarksMenu()->childAtIndex(1)->url(), "https://link.example/page");
    undo.undo();

    // Another copy of the application's items: outside data, its addresses are taken.
    QMimeData foreign;
    // The token is not this process's, so the drag array is not consulted and the text beside it
    // is used. Without such text, as in foreignOnly below, there is nothing to take and the drop
    // is refused.
    foreign.setData(BmPasteboard::kItemsType, "someone-else/1");
    foreign.setText("http://foreign.example/");
    ds.reload();
    step([&] { EXPECT_TRUE(ds.dropMimeData(&foreign, Qt::MoveAction, 0, 0, indexOf(ds, doc, "menu"))); });
    EXPECT_EQ(shape(*doc->bookmarksMenu()), "untitled,mid");
    undo.undo();
    QMimeData foreignOnly;
    foreignOnly.setData(BmPasteboard::kItemsType, "someone-else/1");
    EXPECT_FALSE(ds.canDropMimeData(&foreignOnly, Qt::MoveAction, 0, 0, indexOf(ds, doc, "menu")));

    // Nothing this outline takes.
    QMimeData image;
    image.setData("image/png", "png");
    EXPECT_FALSE(ds.canDropMimeData(&image, Qt::CopyAction, -1, 0, f));
    EXPECT_FALSE(ds.dropMimeData(&image, Qt::CopyAction, -1, 0, f));
    EXPECT_EQ(shape(*doc->root()), "bar[zeta,F[x,y,sep],alpha],menu[mid]");
}

TEST_F(BmDataSourceTest, AnotherBrowsersBookmarkListIsCopiedWithNewIdentifiers)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    platform::Dict leaf;
    leaf.insert("WebBookmarkType", Value("WebBookmarkTypeLeaf"));
    leaf.insert("URLString", Value("http://leaf.example/"));
    leaf.insert("WebBookmarkUUID", Value("SAME-UUID"));
    platform::Dict title;
    title.insert("title", Value("Leaf"));
    leaf.insert("URIDictionary", Value(title));
    platform::Dict list;
    list.insert("WebBookmarkType", Value("WebBookmarkTypeList"));
    list.insert("Title", Value("Folder"));
    list.insert("Children", Value(platform::Array{Value(leaf)}));
    // The same leaf occurs inside the list and again beside it, so one identifier comes in twice.
    // The plain string is no bookmark and is skipped without failing the drop.
    const platform::Array entries{Value(list), Value(leaf), Value(QStringLiteral("not a bookmark"))};
    QMimeData data;
    data.setData(BmPasteboard::kBookmarkDictionaryListType, platform::PropertyList::writeXml(Value(entries)));
    step([&] { EXPECT_TRUE(ds.dropMimeData(&data, Qt::MoveAction, 0, 0, indexOf(ds, doc, "menu"))); });
    EXPECT_EQ(shape(*doc->bookmarksMenu()), "Folder[Leaf],Leaf,mid");
    // Walks the whole tree, so it covers the copy inside Folder as well as the one beside it.
    // Keeping the identifier would give two items the same one.
    doc->root()->recursivelyPerformSelector(
        [](BmItem &item) { EXPECT_NE(item.persistentidentifier(), "SAME-UUID") << item.name().toStdString(); });
    undo.undo();

    QMimeData broken;
    // The list is cut off before its end and cannot be parsed, so the drop returns false and the
    // menu stays as it was.
    broken.setData(BmPasteboard::kBookmarkDictionaryListType, "<plist><dict><key>a</key>");
    EXPECT_FALSE(ds.dropMimeData(&broken, Qt::CopyAction, 0, 0, indexOf(ds, doc, "menu")));
    EXPECT_EQ(shape(*doc->bookmarksMenu()), "mid");
}

TEST_F(BmDataSourceTest, TagsDropOnlyOntoABookmark)
{
    auto doc = makeDoc();
    BmDataSource ds(doc, &editor);
    QMimeData tabular;
    // All three formats are offered at once and disagree. The result red and green shows that the
    // tabular one comes before the single token, and no new bookmark is made from the text.
    tabular.setData(BmPasteboard::kTabularTokenType, "red\tgreen");
    tabular.setData(BmPasteboard::kTokenType, "red");
    tabular.setText("red");
    QMimeData single;
    single.setData(BmPasteboard::kTokenType, "blue");

    // The drag also carries text, but with tags on board it is not treated as an address, so a
    // folder refuses it altogether.
    EXPECT_FALSE(ds.canDropMimeData(&tabular, Qt::CopyAction, -1, 0, indexOf(ds, doc, "F")));
    EXPECT_FALSE(ds.dropMimeData(&tabular, Qt::CopyAction, -1, 0, indexOf(ds, doc, "F")));
    EXPECT_FALSE(ds.canDropMimeData(&single, Qt::CopyAction, 0, 0, QModelIndex()));

    const BmItemPtr y = find(doc->root(), "y");
    step([&] { EXPECT_TRUE(ds.dropMimeData(&tabular, Qt::CopyAction, -1, 0, indexOf(ds, doc, "y"))); });
    EXPECT_EQ(y->tags(), (platform::StringSet{"red", "green"}));
    step([&] { EXPECT_TRUE(ds.dropMimeData(&single, Qt::MoveAction, -1, 0, indexOf(ds, doc, "y"))); });
    // Dropped tags are added to those the bookmark has and do not replace them, even when the
    // action is a move.
    EXPECT_EQ(y->tags(), (platform::StringSet{"red", "green", "blue"}));
    undo.undo();
    undo.undo();
    // Each drop is its own undo step, so two undos bring y back to having no tags.
    EXPECT_TRUE(y->tags().empty());
    EXPECT_EQ(shape(*doc->root()), "bar[zeta,F[x,y,sep],alpha],menu[mid]");
}

}  // namespace
