// The undoable tree edits on real documents: every edit undone gives back the exact tree
// (the same items, attributes and order) and redone makes it again; steps and their names;
// edits between two documents; the clipboard; new identifiers per document; and the
// duplicate finder's delete-all as one step.

#include "DocumentTestEnv.h"

#include "app/document/BmMemoryClipboard.h"
#include "app/document/BmPasteboard.h"
#include "app/document/BmTreeEdits.h"
#include "app/document/Dupes.h"
#include "itemcore/FirefoxIDGen.h"

#include <QMimeData>

#include <functional>

using platform::Value;

namespace {

// One row of a tree walk: which item, how deep, and all it holds.
struct Node {
    // Kept for its address alone: comparing it tells the original object from a copy. It owns
    // nothing, so the item behind it may be gone by the time two snapshots are compared.
    const BmItem *item;
    int depth;
    uint32_t nodeType;
    platform::Dict attrs;
    // The same attributes, in whatever order the keys are kept.
    bool operator==(const Node &o) const
    {
        if (item != o.item || depth != o.depth || nodeType != o.nodeType || attrs.size() != o.attrs.size())
            return false;
        // The sizes are equal by now, so finding all of this side's keys on the other side also
        // rules out extra ones there. Asking contains() first keeps a missing key apart from one
        // that holds a nil value.
        for (const auto &key : attrs.keys())
            if (!o.attrs.contains(key) || !(attrs.value(key) == o.attrs.value(key)))
                return false;
        return true;
    }
};

// Parents come before their children and siblings in order, so the row order together with depth
// fixes the shape: root, bar, a, F, x gives depths 0, 1, 2, 2, 3. Two equal lists therefore mean
// equal trees.
void walk(const BmItem &item, int depth, std::vector<Node> &out)
{
    out.push_back(Node{&item, depth, item.nodeType(), item.attributes()});
    for (const BmItemPtr &c : item.children())
        walk(*c, depth + 1, out);
}

std::vector<Node> snapshot(const BmDoc &doc)
{
    std::vector<Node> out;
    walk(*doc.root(), 0, out);
    return out;
}

class BmTreeEditorTest : public DocumentEditTestEnv {
protected:
    void SetUp() override
    {
        DocumentEditTestEnv::SetUp();
        editor.installAsTreeEdits();
    }

    // A document of the browser with: bar[a,F[x,y,z,sep],b] menu[c,d]; b has a prior address
    // and c a false alarm.
    std::shared_ptr<BmDoc> makeDoc(const QString &browser, const QString &prefix = {})
    {
        const BrowfilePtr record = browser == QLatin1String("Firefox")
                                       ? standaloneFirefox(QStringLiteral("bookmarks.html"))
                                       : Browfile::browfileEasyBuiltinWithBrowservName(browser, QString());
        // The prefix goes on everything but the bar and the menu, so that find() by name can tell
        // two documents apart in one test: with "o", F becomes oF while the bar is still called
        // bar.
        return docWithTree(record, [&prefix](const BmItemPtr &root) {
            BmItemPtr bar = add(root, BmItem::Bar, "bar");
            BmItemPtr menu = add(root, BmItem::Menu, "menu");
            add(bar, BmItem::Bookmark, prefix + "a", "http://a.example/");
            BmItemPtr f = add(bar, BmItem::Folder, prefix + "F");
            add(f, BmItem::Bookmark, prefix + "x", "http://x.example/")->setTags(Value(platform::StringSet{"t1"}));
            add(f, BmItem::Bookmark, prefix + "y", "http://y.example/");
            add(f, BmItem::Bookmark, prefix + "z", "http://z.example/");
            add(f, BmItem::Separator, prefix + "sep");
            add(bar, BmItem::Bookmark, prefix + "b", "http://b.example/")->setUrlprior(Value("http://b-old.example/"));
            add(menu, BmItem::Bookmark, prefix + "c", "http://c.example/")->setFalsealarm(Value(true));
            add(menu, BmItem::Bookmark, prefix + "d", "http://d.example/");
        });
    }
};

}  // namespace

// Walks a table of edits through edit, undo, redo and undo again, each on a document of its own.
// Both undos must match the snapshot item for item; after the redo the shape and attributes are
// compared, as the objects may be new.
TEST_F(BmTreeEditorTest, EachEditUndoneAndRedone)
{
    struct Case {
        const char *what;
        std::function<void(BmTreeEditor &, const BmItemPtr &root)> edit;
        // Expected shape both after the edit and after the redo. A case whose edit does not show
        // in the shape repeats the starting one here and proves its change through effect.
        const char *after;
        // The verb is followed by the item's name, or by "items" when several were passed. The
        // name is the one from before the edit: renaming y to "why" is recorded as "changename
        // (y)".
        const char *actionName;
        // What the edit did that the shape of the tree does not show.
        std::function<void(const BmItemPtr &root)> effect = nullptr;
    };
    auto at = [this](const BmItemPtr &root, const char *name) { return find(root, QString::fromLatin1(name)); };
    const QString before = "bar[a,F[x,y,z,sep],b],menu[c,d]";
    const Case cases[] = {
        {"add", [&](BmTreeEditor &e, const BmItemPtr &r) {
             BmItemPtr n = BmItem::bmItem();
             n->setName(Value("new"));
             e.parentingAction(BmTreeEditor::kAdd, {n}, {at(r, "F")}, {1});
         }, "bar[a,F[x,new,y,z,sep],b],menu[c,d]", "add (new)"},
        {"remove two", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.parentingAction(BmTreeEditor::kRemove, {at(r, "z"), at(r, "a")}, {}, {});
         }, "bar[F[x,y,sep],b],menu[c,d]", "delete (items)"},
        {"copy", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.parentingAction(BmTreeEditor::kCopy, {at(r, "F")}, {at(r, "menu")}, {1});
         }, "bar[a,F[x,y,z,sep],b],menu[c,F[x,y,z,sep],d]", "paste (F)"},
        // Two of the three come from below the target index: they land at 3, 4 and 5.
        {"move to index 5", [&](BmTreeEditor &e, const BmItemPtr &r) {
             // F has four children, so 5 lies past its end. Once x and y are taken out, z and sep
             // remain, and the three items follow them in the order given: x, c, y at zero-based
             // places 2, 3 and 4.
             e.parentingAction(BmTreeEditor::kMove, {at(r, "x"), at(r, "c"), at(r, "y")}, {at(r, "F")}, {5});
         }, "bar[a,F[z,sep,x,c,y],b],menu[d]", "move (items)"},
        // Given later-first, both go back to their own places on undo.
        {"move later item first", [&](BmTreeEditor &e, const BmItemPtr &r) {
             // z came from place 2 and x from 0. Putting z back first would insert it into [y,sep]
             // at 2, after sep, and end in x,y,sep,z; the lower place has to be filled first to
             // get x,y,z,sep.
             e.parentingAction(BmTreeEditor::kMove, {at(r, "z"), at(r, "x")}, {at(r, "menu")}, {0});
         }, "bar[a,F[y,sep],b],menu[z,x,c,d]", "move (items)"},
        {"move to the front of its folder", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.moveItem(at(r, "z"), at(r, "F"), 0);
         }, "bar[a,F[z,x,y,sep],b],menu[c,d]", "move (z)"},
        // The folder is moved once; its own bookmark goes along inside it.
        {"folder with its child", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.parentingAction(BmTreeEditor::kMove, {at(r, "F"), at(r, "y")}, {at(r, "menu")}, {2});
         }, "bar[a,b],menu[c,d,F[x,y,z,sep]]", "move (items)"},
        // The root takes no separators: the menu's top does.
        {"separator to the root", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.moveItem(at(r, "sep"), r, 0);
         }, "bar[a,F[x,y,z],b],menu[sep,c,d]", "move (sep)"},
        {"rename", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.changeObjectProperty("name", at(r, "y"), Value("why"));
         }, "bar[a,F[x,why,z,sep],b],menu[c,d]", "changename (y)"},
        {"add tags", [&](BmTreeEditor &e, const BmItemPtr &r) {
             // x already holds t1 from makeDoc and y holds nothing; both end with the same two
             // tags, so adding is a union with what is there.
             e.addTags({"t1", "t2"}, {at(r, "x"), at(r, "y")});
         }, "bar[a,F[x,y,z,sep],b],menu[c,d]", "changetags (items)", [&](const BmItemPtr &r) {
             EXPECT_EQ(at(r, "x")->tags(), (platform::StringSet{"t1", "t2"}));
             EXPECT_EQ(at(r, "y")->tags(), (platform::StringSet{"t1", "t2"}));
             EXPECT_TRUE(at(r, "z")->tags().empty());
         }},
        {"clear an attribute", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.changeObjectProperty("url", BmItemList{at(r, "a")}, Value());
         }, "bar[a,F[x,y,z,sep],b],menu[c,d]", "changeurl (a)", [&](const BmItemPtr &r) {
             EXPECT_TRUE(at(r, "a")->url().isEmpty());
             EXPECT_EQ(at(r, "b")->url(), QStringLiteral("http://b.example/"));
         }},
        {"sort prefixes", [&](BmTreeEditor &e, const BmItemPtr &r) {
             // Three renames in one step. Sorting at the bottom puts "~" in front, so b becomes
             // "~b" and has to be looked up under that name; sorting at the top then replaces the
             // "~" with a space. The step is named after the last rename, from the name it started
             // with.
             e.prefixNameToSortAtBottomItems({at(r, "a"), at(r, "b")});
             e.prefixNameToSortAtTopItem(at(r, "~b"));
         }, "bar[~a,F[x,y,z,sep], b],menu[c,d]", "changename (~b)"},
        // a has no prior address: it keeps its own.
        {"swap the prior and current address", [&](BmTreeEditor &e, const BmItemPtr &r) {
             e.swapPriorAndCurrentURLsOfItems({at(r, "a"), at(r, "b")});
         }, "bar[a,F[x,y,z,sep],b],menu[c,d]", "swapPriorAndCurrentURLs (items)", [&](const BmItemPtr &r) {
             EXPECT_EQ(at(r, "b")->url(), QStringLiteral("http://b-old.example/"));
             EXPECT_EQ(at(r, "b")->urlprior(), Value("http://b.example/"));
             EXPECT_EQ(at(r, "a")->url(), QStringLiteral("http://a.example/"));
             EXPECT_TRUE(at(r, "a")->urlprior().isNil());
         }},
        {"clear false alarms", [&](BmTreeEditor &e, const BmItemPtr &r) {
             // d never had the mark and must stay without one; writing false there would add an
             // attribute.
             e.clearFalseAlarmsOfItems({at(r, "c"), at(r, "d")});
         }, "bar[a,F[x,y,z,sep],b],menu[c,d]", "clearSwitch080_falseAlarm (items)", [&](const BmItemPtr &r) {
             EXPECT_FALSE(at(r, "c")->falsealarm().toBool());
             EXPECT_TRUE(at(r, "d")->falsealarm().isNil());
         }},
        {"cut", [&](BmTreeEditor &e, const BmItemPtr &r) { EXPECT_TRUE(e.copyCut(true, {at(r, "y")})); },
         "bar[a,F[x,z,sep],b],menu[c,d]", "delete (y)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = makeDoc("Safari");
        const std::vector<Node> original = snapshot(*doc);
        const int count0 = doc->myChangeCount();
        step([&] { c.edit(editor, doc->root()); });
        const std::vector<Node> edited = snapshot(*doc);
        // Several cases leave the shape as it was, so the full rows are compared. Without this
        // check an edit that did nothing could pass the undo checks below.
        EXPECT_FALSE(edited == original) << "the edit changed nothing";
        EXPECT_EQ(shape(*doc->root()), QString::fromLatin1(c.after));
        if (c.effect)
            c.effect(doc->root());
        EXPECT_GT(doc->myChangeCount(), count0);
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.actionName));

        undo.undo();
        EXPECT_TRUE(snapshot(*doc) == original);
        EXPECT_EQ(shape(*doc->root()), before);
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(doc->myChangeCount(), count0);  // nothing left to save

        undo.redo();
        EXPECT_EQ(shape(*doc->root()), QString::fromLatin1(c.after));
        // Moves and copies make fresh copies again; what they hold is the same.
        const std::vector<Node> redone = snapshot(*doc);
        // Has to stop the test on a mismatch, because the loop indexes both lists by the length of
        // this one.
        ASSERT_EQ(redone.size(), edited.size());
        // Null and zeros blank out identity, depth and node type, leaving the attributes to
        // compare; the shape was checked just above.
        for (size_t i = 0; i < redone.size(); ++i)
            EXPECT_TRUE((Node{nullptr, 0, 0, redone[i].attrs} == Node{nullptr, 0, 0, edited[i].attrs})) << i;
        undo.undo();
        EXPECT_TRUE(snapshot(*doc) == original);
        // The undo above leaves a redo behind; dropping it keeps this case's document out of the
        // next one.
        undo.removeAllActions();
    }
}

// A drop onto the item's own place, just above or just below it, leaves the folder as it was,
// and so does undoing it.
TEST_F(BmTreeEditorTest, DropOntoItsOwnPlaceLeavesTheOrder)
{
    const struct {
        const char *what;
        QStringList items;
        // Counted with the moved items still in the folder. y sits at 1, so "below itself" is 2;
        // taking y out closes the gap in front of that target and the insertion falls back to 1.
        // For x and y together at 2, two places close and they go in at 0.
        int index;
    } cases[] = {{"above itself", {"y"}, 1}, {"below itself", {"y"}, 2}, {"first item above itself", {"x"}, 0},
                 {"two between themselves", {"x", "y"}, 1}, {"two below themselves", {"x", "y"}, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = makeDoc("Safari");
        const BmItemPtr root = doc->root();
        const QString before = shape(*root);
        BmItemList items;
        for (const QString &name : c.items)
            items.push_back(find(root, name));
        step([&] { editor.parentingAction(BmTreeEditor::kMove, items, {find(root, "F")}, {c.index}); });
        EXPECT_EQ(shape(*root), before);
        undo.undo();
        EXPECT_EQ(shape(*root), before);
        undo.removeAllActions();
    }
}

// One real rename comes first, so that the step after it can be seen to add nothing: the change
// count, the action's name and the number of undos must stay as the rename left them.
TEST_F(BmTreeEditorTest, UnchangedValuesRegisterAndRenameNothing)
{
    auto doc = makeDoc("Safari");
    const BmItemPtr a = find(doc->root(), "a");
    step([&] { editor.changeObjectProperty("name", a, Value("A")); });
    const int count = doc->myChangeCount();
    // The same value again, "sorted" on a bookmark, and no false alarm to clear.
    step([&] {
        editor.changeObjectProperty("name", a, Value("A"));
        editor.changeObjectProperty("sorted", BmItemList{a}, Value(true));
        editor.clearFalseAlarmsOfItems({a});
        editor.swapPriorAndCurrentURLsOfItem(a);
    });
    EXPECT_EQ(doc->myChangeCount(), count);
    EXPECT_EQ(undo.undoActionName(), "changename (a)");
    // One undo has to reach the rename. If the empty step had been registered, it would be the one
    // undone and the name would still be "A".
    undo.undo();
    EXPECT_EQ(a->name(), "a");
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(BmTreeEditorTest, NestedGroupsMakeOneNamedStep)
{
    auto doc = makeDoc("Safari");
    const std::vector<Node> original = snapshot(*doc);
    const BmItemPtr root = doc->root();
    step([&] {
        editor.moveItem(find(root, "x"), BmLocation(find(root, "menu"), 0));
        // This group opens inside the one around the step, and closing it must not split the three
        // edits: the move made before it and the two inside it are undone together.
        undo.beginUndoGrouping();
        editor.changeObjectProperty("name", find(root, "c"), Value("see"));
        editor.parentingAction(BmTreeEditor::kRemove, {find(root, "b")}, {}, {});
        undo.endUndoGrouping();
        // Set after the edits, as they name the step themselves and the last name set is the one
        // that stays.
        undo.setActionName("Tidy");
    });
    EXPECT_EQ(shape(*root), "bar[a,F[y,z,sep]],menu[x,see,d]");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Tidy");
    undo.undo();
    EXPECT_TRUE(snapshot(*doc) == original);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), "Tidy");
    undo.redo();
    EXPECT_EQ(shape(*root), "bar[a,F[y,z,sep]],menu[x,see,d]");
}

// Moves a folder from one document to the other and copies a bookmark back, as two steps on one
// shared undo stack. The undos therefore run copy first, then move, and the single redo repeats
// the move alone.
TEST_F(BmTreeEditorTest, EditsAcrossTwoDocuments)
{
    auto safari = makeDoc("Safari");
    auto other = makeDoc("Safari", "o");
    const std::vector<Node> safari0 = snapshot(*safari), other0 = snapshot(*other);
    const int count1 = safari->myChangeCount(), count2 = other->myChangeCount();

    step([&] {
        editor.parentingAction(BmTreeEditor::kMove, {find(safari->root(), "F")}, {find(other->root(), "oF")}, {1});
    });
    EXPECT_EQ(shape(*safari->root()), "bar[a,b],menu[c,d]");
    EXPECT_EQ(shape(*other->root()), "bar[oa,oF[ox,F[x,y,z,sep],oy,oz,osep],ob],menu[oc,od]");
    // The whole subtree counts as one change in the document it leaves and one in the document it
    // enters.
    EXPECT_EQ(safari->myChangeCount(), count1 + 1);
    EXPECT_EQ(other->myChangeCount(), count2 + 1);
    // The copy carries no persistent identifier of its own.
    EXPECT_TRUE(find(other->root(), "F")->persistentidentifier().isEmpty());

    step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(other->root(), "oc")}, {safari->bookmarksBar()}, {0}); });
    EXPECT_EQ(shape(*safari->root()), "bar[oc,a,b],menu[c,d]");

    undo.undo();
    undo.undo();
    EXPECT_TRUE(snapshot(*safari) == safari0);
    EXPECT_TRUE(snapshot(*other) == other0);
    undo.redo();
    EXPECT_EQ(shape(*other->root()), "bar[oa,oF[ox,F[x,y,z,sep],oy,oz,osep],ob],menu[oc,od]");
}

// Checks that a removed folder is held for the undo: once the inner block ends, the test itself
// keeps no more than a weak pointer and a bare address, so F does not survive through the test's
// own references.
TEST_F(BmTreeEditorTest, RemovedItemsStayAliveForUndo)
{
    auto doc = makeDoc("Safari");
    std::weak_ptr<BmItem> weakF;
    const BmItem *x = nullptr;
    {
        BmItemPtr f = find(doc->root(), "F");
        weakF = f;
        x = f->childAtIndex(0).get();
        step([&] { editor.parentingAction(BmTreeEditor::kRemove, {f}, {}, {}); });
    }
    EXPECT_FALSE(weakF.expired());
    undo.undo();
    ASSERT_FALSE(weakF.expired());
    EXPECT_EQ(weakF.lock()->parent(), doc->bookmarksBar().get());
    EXPECT_EQ(weakF.lock()->index(), 1);
    EXPECT_EQ(weakF.lock()->childAtIndex(0).get(), x);
}

TEST_F(BmTreeEditorTest, RefusedCopyLeavesTheClipboard)
{
    auto doc = makeDoc("Safari");
    BmMemoryClipboard board;
    editor.setClipboard(&board);
    int alerts = 0;
    editor.alertCannotCopyHandler() = [&] { ++alerts; };
    // Put there first so that a refused copy which still cleared or replaced the contents would
    // show.
    board.setContents({{"text/plain", "kept"}});

    // The bar is a collection: nothing may be copied with it.
    EXPECT_FALSE(editor.copyCut(false, {find(doc->root(), "a"), doc->bookmarksBar()}));
    // a is copied without trouble further down, but here one refused item refuses the whole list:
    // there is one alert, and neither the clipboard nor the app's own copy list is touched.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(board.contents().value("text/plain"), "kept");
    EXPECT_TRUE(editor.intraAppCopyArray().empty());

    // Addresses of all bookmarks inside the items, one a line.
    EXPECT_TRUE(editor.copyCut(false, {find(doc->root(), "a"), find(doc->root(), "F")}));
    EXPECT_EQ(board.contents().value("text/plain"),
              "http://a.example/\nhttp://x.example/\nhttp://y.example/\nhttp://z.example/");
    EXPECT_TRUE(board.contents().contains(BmClipboard::kItemsType));
    // The item format carries this process's token, which a paste checks.
    QMimeData copied;
    copied.setData(QString::fromLatin1(BmClipboard::kItemsType), board.contents().value(BmClipboard::kItemsType));
    EXPECT_TRUE(BmPasteboard::hasOwnCopiedItems(&copied));
    EXPECT_EQ(editor.intraAppCopyArray().size(), 2u);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(BmTreeEditorTest, NewPersistentIdentifiersFromEachItemsOwnDocument)
{
    if (!firefoxIDGen)
        firefoxIDGen = std::make_unique<FirefoxIDGen>();
    auto firefox = makeDoc("Firefox", "f");
    auto safari = makeDoc("Safari");
    const BmItemPtr fx = find(firefox->root(), "fx");
    const BmItemPtr sx = find(safari->root(), "x");
    fx->setPersistentidentifier(Value("rdf:#$old"));
    sx->setPersistentidentifier(Value("SAFARI-ID"));

    // The Safari item comes last; the Firefox item still gets a Firefox identifier.
    step([&] { editor.assignNewPersistentIdentifiersTo({fx, sx}); });
    EXPECT_TRUE(fx->persistentidentifier().startsWith("rdf:#$"));
    EXPECT_NE(fx->persistentidentifier(), "rdf:#$old");
    EXPECT_EQ(sx->persistentidentifier(), "SAFARI-ID");
    // The replaced identifier is handed to the document for clearing what user defaults keep under
    // it. The Safari item kept its own, so its document has none to clear.
    EXPECT_TRUE(firefox->itemKeysToClearFromUserDefaults().contains("rdf:#$old"));
    EXPECT_TRUE(safari->itemKeysToClearFromUserDefaults().isEmpty());
    EXPECT_EQ(undo.undoActionName(), "newidPersistent (items)");
    undo.undo();
    EXPECT_EQ(fx->persistentidentifier(), "rdf:#$old");
}

TEST_F(BmTreeEditorTest, DupesDeleteAllIsOneStep)
{
    auto doc = makeDoc("Safari");
    // Two more of a's and x's sites.
    add(doc->bookmarksMenu(), BmItem::Bookmark, "a2", "http://a.example")->setTags(Value(platform::StringSet{"m"}));
    // These addresses differ from those of a and x in spelling alone: a missing final slash, and
    // index.html in place of the bare site. Both still count as duplicates, which makes the two
    // pairs asserted below.
    add(doc->bookmarksMenu(), BmItem::Bookmark, "x2", "http://x.example/index.html");
    const std::vector<Node> original = snapshot(*doc);
    // The pairs come from this analysis, so it has to run after the bookmarks are added and before
    // dupes() is used.
    doc->analyzeQueued(false, false, false, {});
    ASSERT_EQ(doc->nDupes(), 2);

    int removed = 0;
    step([&] { removed = doc->dupes()->deleteOneOfEachRemainingDupePair(); });
    EXPECT_EQ(removed, 2);
    // a2 had more to keep (its tag); x was kept with both tags.
    EXPECT_EQ(shape(*doc->root()), "bar[F[x,y,z,sep],b],menu[c,d,a2]");
    EXPECT_EQ(find(doc->root(), "a2")->tags(), platform::StringSet({"m"}));

    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    const std::vector<Node> restored = snapshot(*doc);
    ASSERT_EQ(restored.size(), original.size());
    for (size_t i = 0; i < restored.size(); ++i) {
        EXPECT_EQ(restored[i].item, original[i].item) << i;
        // The finder's disposition marks are its own, outside the undo.
        platform::Dict a = restored[i].attrs, b = original[i].attrs;
        a.remove(QStringLiteral("disposition"));
        b.remove(QStringLiteral("disposition"));
        EXPECT_EQ(a, b) << i;
    }
}

// The bookmarks kept by delete-all each get the tags of their own pair, in one step.
TEST_F(BmTreeEditorTest, DupesDeleteAllGivesEachKeptBookmarkItsOwnPairsTags)
{
    auto doc = makeDoc("Safari");
    // The pairs start as a {p} with a2 {m}, and x {t1} from makeDoc with x2 {n}. The kept ones
    // must hold {m,p} and {n,t1}; tags pooled over both pairs would give all four to each.
    find(doc->root(), "a")->setTags(Value(platform::StringSet{"p"}));
    add(doc->bookmarksMenu(), BmItem::Bookmark, "a2", "http://a.example")->setTags(Value(platform::StringSet{"m"}));
    add(doc->bookmarksMenu(), BmItem::Bookmark, "x2", "http://x.example/index.html")
        ->setTags(Value(platform::StringSet{"n"}));
    doc->analyzeQueued(false, false, false, {});
    ASSERT_EQ(doc->nDupes(), 2);
    step([&] { doc->dupes()->deleteOneOfEachRemainingDupePair(); });
    const BmItemList left = doc->root()->extractBookmarksOnly();
    for (const BmItemPtr &b : left) {
        // Matched by address, since the test does not depend on which of a pair survives; the
        // prefix without a slash fits both spellings.
        if (b->url().startsWith(QLatin1String("http://a.example"))) {
            EXPECT_EQ(b->tags(), platform::StringSet({"m", "p"})) << b->name().toStdString();
        } else if (b->url().startsWith(QLatin1String("http://x.example"))) {
            EXPECT_EQ(b->tags(), platform::StringSet({"n", "t1"})) << b->name().toStdString();
        }
    }
    // makeDoc makes seven bookmarks, the test adds two, and one of each pair is deleted: 7 + 2 - 2
    // = 7.
    EXPECT_EQ(left.size(), 7u);
}

// A bookmark given another address leaves the pairs its old address made: delete-all then
// deletes neither of the two.
TEST_F(BmTreeEditorTest, ABookmarkGivenAnotherAddressLeavesItsDuplicatePairs)
{
    auto doc = makeDoc("Safari");
    const BmItemPtr a2 = add(doc->bookmarksMenu(), BmItem::Bookmark, "a2", "http://a.example");
    doc->analyzeQueued(false, false, false, {});
    ASSERT_EQ(doc->nDupes(), 1);
    // No new analysis follows, so the change of address itself must take a2 out of its pair.
    step([&] { editor.changeObjectProperty("url", a2, Value("http://elsewhere.example/")); });
    EXPECT_EQ(doc->nDupes(), 0);
    int removed = -1;
    step([&] { removed = doc->dupes()->deleteOneOfEachRemainingDupePair(); });
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(shape(*doc->root()), "bar[a,F[x,y,z,sep],b],menu[c,d,a2]");
}

TEST_F(BmTreeEditorTest, ReplacedTreeComesBackOnUndo)
{
    auto doc = makeDoc("Safari");
    const BmItemPtr oldRoot = doc->root();
    const BmItemPtr folder = find(oldRoot, "F");
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr bar = add(root, BmItem::Bar, "bar");
    add(bar, BmItem::Bookmark, "only", "http://only.example/");
    step([&] { editor.replaceTreeOfBmDoc(doc, root, bar, nullptr, nullptr, "Migrate"); });
    EXPECT_EQ(doc->root(), root);
    EXPECT_EQ(undo.undoActionName(), "Migrate");
    undo.undo();
    // The old tree itself is back (installing names its collections as the store does).
    EXPECT_EQ(doc->root(), oldRoot);
    // Same object as before the replacement: the old tree is kept whole and put back, not rebuilt.
    EXPECT_EQ(find(doc->root(), "F"), folder);
    EXPECT_EQ(shape(*folder), "x,y,z,sep");
    undo.redo();
    EXPECT_EQ(doc->root(), root);
    EXPECT_EQ(find(doc->root(), "only")->parent(), bar.get());
}
