/*
 * Exercises the tree of items: how items are placed, moved, owned, copied, walked, matched,
 * checked and tidied. Parents own their children through shared pointers, while the link back to
 * the parent does not keep it alive, so many checks look at both directions after a change. The
 * tests build small trees with the helpers bookmark() and folder(), change them and compare child
 * names in order. Two tests use very deep chains to show that no operation they run needs one
 * stack frame per level. Settings and identifiers that depend on a document are tested with a fake
 * one, which items hold weakly.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "itemcore/BmDocLink.h"
#include "itemcore/BmItem.h"
#include "itemcore/BmLocation.h"
#include "itemcore/BmOutlineLink.h"
#include "itemcore/FirefoxIDGen.h"
#include "support/DeepChain.h"
#include "support/SmallStack.h"
#include "support/TestSupport.h"

#include <QSet>

using platform::Value;

namespace {

// A null url sets no url at all, whereas an empty one is stored as an empty value. The site
// matching test relies on this for its pair of empty addresses.
BmItemPtr bookmark(const QString &name, const QString &url = QString())
{
    BmItemPtr b = BmItem::bmItem();
    b->setName(Value(name));
    if (!url.isNull())
        b->setUrl(Value(url));
    return b;
}

// Always goes through setChildren, so even a folder made without kids has a children list. Tests
// that need a folder with no list must call bmItemNodeType themselves.
BmItemPtr folder(const QString &name, std::initializer_list<BmItemPtr> kids = {})
{
    BmItemPtr f = BmItem::bmItemNodeType(BmItem::Folder);
    f->setName(Value(name));
    f->setChildren(BmItemList(kids));
    return f;
}

QStringList names(const BmItemList &items)
{
    QStringList out;
    for (const BmItemPtr &i : items)
        out << i->name();
    return out;
}

QStringList childNames(const BmItemPtr &parent)
{
    return names(parent->children());
}

}  // namespace

// The cases share one folder, so each expected list builds on the one before. Index 99 is past the
// end and -5 is negative without being a valid place; both append instead of failing.
TEST(BmItem, InsertAtIndexAndAppend)
{
    BmItemPtr f = folder("f");
    const struct {
        const char *name;
        int index;
        QStringList expected;
    } cases[] = {
        {"a", 0, {"a"}},
        {"c", BmItem::kAppendIndex, {"a", "c"}},
        {"b", 1, {"a", "b", "c"}},
        {"z", 99, {"a", "b", "c", "z"}},
        {"first", -5, {"a", "b", "c", "z", "first"}},
    };
    for (const auto &c : cases) {
        BmItemPtr b = bookmark(c.name);
        b->setToQuendleParentAtIndex(f, c.index);
        EXPECT_EQ(childNames(f), c.expected) << c.name;
        EXPECT_EQ(b->parent(), f.get());
        // Looks the item up by the index it reports, so the item's own idea of its place and the
        // parent's list cannot drift apart. The folder is what keeps each bookmark alive once its
        // pass through the loop is over.
        EXPECT_EQ(f->childAtIndex(b->index()), b);
    }
}

// Covers the three outcomes of a move: to another parent, to no parent, and within the same
// parent. In each, the item must leave its old list as well as appear in the new one.
TEST(BmItem, MoveWithNilParentDetachesAndAppendIndexAppends)
{
    BmItemPtr a = bookmark("a"), b = bookmark("b"), c = bookmark("c");
    BmItemPtr f = folder("f", {a, b, c});
    BmItemPtr g = folder("g", {bookmark("x")});

    a->moveToQuendleParentAtIndex(g, BmItem::kAppendIndex);
    EXPECT_EQ(childNames(f), (QStringList{"b", "c"}));
    EXPECT_EQ(childNames(g), (QStringList{"x", "a"}));
    EXPECT_EQ(a->parent(), g.get());

    // The weak pointer watches the item without owning it, so it can show below whether the old
    // parent still holds a reference after the detach.
    std::weak_ptr<BmItem> weakB = b;
    b->moveToQuendleParent(nullptr);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->index(), -1);
    EXPECT_EQ(childNames(f), (QStringList{"c"}));
    b.reset();
    EXPECT_TRUE(weakB.expired());  // the parent was the only owner

    // Moving within the same parent: detach, then insert.
    c->moveToQuendleParentAtIndex(g, 0);
    EXPECT_EQ(childNames(g), (QStringList{"c", "x", "a"}));
    // The item is taken out first, leaving x, a, and the end is worked out after that, so c lands
    // behind a.
    c->moveToQuendleParentAtIndex(g, BmItem::kAppendIndex);
    EXPECT_EQ(childNames(g), (QStringList{"x", "a", "c"}));
    // A folder that loses its last child keeps an empty list, which is a different state from
    // having no list.
    EXPECT_TRUE(f->hasChildrenList());
    EXPECT_EQ(f->numberOfChildren(), 0);
}

TEST(BmItem, RefusesLoopsAndClearsBackLinksOfSurvivingChildren)
{
    BmItemPtr inner = folder("inner");
    BmItemPtr outer = folder("outer", {inner});
    // Moving a folder into its own descendant would cut the pair off from the tree and make each
    // own the other. The move must change nothing on either side.
    outer->moveToQuendleParent(inner);
    EXPECT_EQ(outer->parent(), nullptr);
    EXPECT_EQ(inner->parent(), outer.get());
    // The question is asked of the proposed parent: it is true when the child is that parent
    // itself or stands above it. An item that is already a child below, as in the last check, is
    // no loop.
    EXPECT_TRUE(inner->hasIncestWithProposedChild(outer.get()));
    EXPECT_TRUE(outer->hasIncestWithProposedChild(outer.get()));
    EXPECT_FALSE(outer->hasIncestWithProposedChild(inner.get()));

    BmItemPtr stranger = bookmark("stranger");
    stranger->setParent(outer.get());  // outer does not hold it: refused
    EXPECT_EQ(stranger->parent(), nullptr);
    inner->setParent(outer.get());  // the reader's back-link after appending: accepted
    EXPECT_EQ(inner->parent(), outer.get());

    // Held by this variable as well as by the folder, so it outlives the folder when the block
    // ends; the folder's end must then clear the link back to it.
    BmItemPtr kept = bookmark("kept");
    {
        BmItemPtr temp = folder("temp", {kept});
        EXPECT_EQ(kept->parent(), temp.get());
    }
    EXPECT_EQ(kept->parent(), nullptr);  // the parent is gone; no dangling link
}

// Appending costs the same however deep the parent stands, and a tree of any depth is freed
// without recursion (a subtree still held elsewhere survives with its own children).
TEST(BmItem, DeepTreesAreBuiltInLinearTimeAndFreedWithoutRecursion)
{
    // Returns the root alone. The raw pointer p stays valid because each new folder is owned by
    // its parent before the local pointer to it goes away.
    auto chain = [](int depth) {
        BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
        BmItem *p = root.get();
        for (int i = 0; i < depth; ++i) {
            BmItemPtr f = BmItem::bmItemNodeType(BmItem::Folder);
            f->setToQuendleParent(p);
            p = f.get();
        }
        return root;
    };
    EXPECT_LT(testsupport::growthRatio([&](int n) { chain(n); }, 3000), 24.0);

    BmItemPtr root = chain(300000);
    BmItemPtr middle = root;
    // Holding the folder 1000 levels down makes it a second owner, so freeing the root must stop
    // there and leave the rest whole: 300000 - 1000 = 299000 folders below it.
    for (int i = 0; i < 1000; ++i)
        middle = middle->childAtIndex(0);
    root.reset();  // no stack overflow
    EXPECT_EQ(middle->parent(), nullptr);
    int below = 0;
    for (BmItemPtr i = middle->childAtIndex(0); i; i = i->childAtIndex(0))
        ++below;
    EXPECT_EQ(below, 300000 - 1000);
    // Frees the remaining 299000 levels, which again must not recurse.
    middle.reset();
}

// A tree made far deeper than any file may be read (folders moved into each other by hand) is
// copied, sorted, walked, counted, searched for fixes and tidied without recursion: each of
// these runs on a stack that a walk with one call per level would overflow.
TEST(BmItem, DeepTreesAreWalkedWithoutRecursion)
{
    constexpr int kDepth = 30000;
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    // The folder names alternate between "a" and "b" on the way down, and the bookmark at the
    // bottom is called "deep", which the checks on the copy look for.
    const BmItemPtr leaf = testsupport::hangDeepFolderChain(root.get(), kDepth, [](int i) {
        return i % 2 ? QStringLiteral("b") : QStringLiteral("a");
    });
    leaf->setCode(Value(404));
    BmItemPtr sibling = BmItem::bmItem();
    sibling->setName(Value(QStringLiteral("above")));
    // Placed at index 0, so the chain's first folder becomes child 1 of the root. The loops below
    // can follow the last child to go down the chain.
    sibling->setToQuendleParentAtIndex(root, 0);

    testsupport::onSmallStack([&] {
        const BmItemPtr copy = root->deepOrphanedCopySameIDs(true);
        int depth = 0;
        const BmItem *last = copy.get();
        // Follows the last child at each level and checks that the parent's list leads back to the
        // same item, so a copy with wrong back links fails as well.
        for (const BmItem *i = copy.get(); i; i = i->numberOfChildren() ? i->childAtIndex(i->numberOfChildren() - 1).get() : nullptr) {
            EXPECT_TRUE(i == copy.get() || i->parent()->childAtIndex(i->parent()->numberOfChildren() - 1).get() == i);
            last = i;
            ++depth;
        }
        // The root, 30000 folders and the bookmark at the bottom. The sibling is passed by, since
        // the walk takes the last child.
        EXPECT_EQ(depth, kDepth + 2);
        EXPECT_EQ(last->name(), QStringLiteral("deep"));
        EXPECT_NE(last, leaf.get());

        // The deepest folder takes "as parent" from the first folder, which is never sorted.
        BmSortSettings asParent;
        asParent.defaultSortSetting = BmSortSettings::DefaultAsParent;
        root->childAtIndex(1)->setSorted(Value(false));
        EXPECT_FALSE(leaf->parent()->isSortedEffective(asParent));
        // A nil value takes the setting away again, so the rest of the test sees the chain without
        // a forced order.
        root->childAtIndex(1)->setSorted(Value());
        BmItemPtr bottom = last->parentPtr();
        BmItemPtr first = BmItem::bmItem();
        first->setName(Value(QStringLiteral("zz")));
        // Put in front of "deep" in the copy's lowest folder, so that only a sort which reaches
        // the very bottom can bring "deep" to index 0.
        first->setToQuendleParentAtIndex(bottom, 0);
        copy->sortTree(BmSortSettings());
        EXPECT_EQ(bottom->childAtIndex(0)->name(), QStringLiteral("deep"));
        // Taken out again so that the copy is back to its former content before its folders are
        // consolidated.
        first->removeFromParent();

        EXPECT_EQ(root->extractBookmarksOnly(), (BmItemList{sibling, leaf}));
        BmItemList folders, bookmarks;
        // Null pointers stand for the groups the caller does not want. The root is not counted as
        // a folder, so the list holds exactly the 30000 of the chain.
        root->flattenAndSortByNodeTypeImmoveableContainers(nullptr, &folders, &bookmarks, nullptr, false);
        EXPECT_EQ(folders.size(), size_t(kDepth));
        EXPECT_EQ(bookmarks, (BmItemList{sibling, leaf}));

        std::vector<const BmItem *> order;
        // Parents come before their children and siblings in list order: root, sibling, then
        // straight down to the leaf. That makes 30000 folders plus 3 other items.
        root->visitTree([&](BmItem &i) { order.push_back(&i); });
        ASSERT_EQ(order.size(), size_t(kDepth + 3));
        EXPECT_EQ(order[1], sibling.get());
        EXPECT_EQ(order.back(), leaf.get());
        int count = 0;
        root->recursivelyPerformSelector([&](BmItem &) { ++count; });
        EXPECT_EQ(count, kDepth + 3);
        count = 0;
        // The limit is 10 levels counted from the root at 0. The folders at levels 1 to 10 and the
        // sibling at level 1 are reached, together with the root itself.
        root->recursivelyPerformSelector([&](BmItem &) { ++count; }, 10, 0);
        EXPECT_EQ(count, 12);  // the root, the bookmark beside the chain and ten folders
        order.clear();
        // Children come before their parent here. The sibling has no children and stands first,
        // the leaf is next as the deepest item, and the root is last.
        root->recursivelyPerformSelectorDepthFirst([&](BmItem &i) { order.push_back(&i); });
        ASSERT_EQ(order.size(), size_t(kDepth + 3));
        EXPECT_EQ(order.front(), sibling.get());
        EXPECT_EQ(order[1], leaf.get());
        EXPECT_EQ(order.back(), root.get());

        // The sibling has no code and lands in counter 0; the leaf's 404 lands in counter 8. The
        // array needs all 13 places, since the call writes its counters there.
        int32_t stats[13] = {};
        root->brokenStats(stats);
        EXPECT_EQ(stats[0], 1);  // never checked
        EXPECT_EQ(stats[8], 1);  // not found
        EXPECT_EQ(root->nextManualFixBookmark(), leaf);
        const BmItem::FolderStatistics s = root->addFolderStatistics();
        EXPECT_EQ(s.folders, kDepth);
        EXPECT_EQ(s.bookmarks, 2);

        // No folder in the chain has a sibling folder of the same name, so there is nothing to
        // merge; what matters is that the walk finishes on the small stack.
        copy->consolidateFolders();
    });
}

// Three states must not run into each other: no entry (nil), an entry that is null, and an entry
// that is empty. Setting nil removes the entry. The same goes for a folder without a children list
// and one whose list is empty.
TEST(BmItem, AbsentNullAndEmptyStayDistinct)
{
    BmItemPtr b = BmItem::bmItem();
    EXPECT_TRUE(b->comments().isNil());
    b->setComments(Value::null());
    EXPECT_TRUE(b->comments().isNull());
    b->setComments(Value(QString()));
    EXPECT_TRUE(b->comments().isString());
    EXPECT_TRUE(b->attributes().contains("comments"));
    b->setComments(Value());
    EXPECT_FALSE(b->attributes().contains("comments"));

    BmItemPtr f = BmItem::bmItemNodeType(BmItem::Folder);
    EXPECT_FALSE(f->hasChildrenList());
    f->setObject("children", Value(platform::Array{}));
    EXPECT_TRUE(f->hasChildrenList());
    EXPECT_EQ(f->numberOfChildren(), 0);
    f->setObject("children", Value());
    EXPECT_FALSE(f->hasChildrenList());
    f->setChildren(BmItemList{BmItem::bmItem()});
    // An array with something other than an item in it is turned down whole, and the child set
    // just before stays.
    f->setObject("children", Value(platform::Array{Value("not an item")}));  // refused
    EXPECT_EQ(f->numberOfChildren(), 1);

    b->addEntriesFromDictionary(platform::Dict{{"code", 404}, {"reason", "Not Found"}, {"name", "n"}});
    EXPECT_EQ(b->code().toInt(), 404);
    EXPECT_EQ(b->name(), "n");
    // No url has been set yet, so the derived value is nil too. Once there is one, the host is
    // lowered and a slash added, while the scheme keeps its capitals.
    EXPECT_EQ(b->valueForKey("urlnormalized"), Value());
    b->setUrl(Value("HTTP://Example.COM"));
    EXPECT_EQ(b->valueForKey("urlnormalized").toString(), "HTTP://example.com/");
    // Handed over whole to an item without attributes: the same as set one by one.
    BmItemPtr fresh = BmItem::bmItem();
    fresh->addEntriesFromDictionary(platform::Dict{{"url", "HTTP://Example.COM"}, {"name", "m"}});
    EXPECT_EQ(fresh->urlnormalized(), "HTTP://example.com/");
    EXPECT_EQ(fresh->name(), "m");
    BmItemPtr listed = BmItem::bmItemNodeType(BmItem::Folder);
    // "children" goes to the children list even when it arrives in a dictionary, so it must not
    // show up among the plain attributes.
    listed->addEntriesFromDictionary(platform::Dict{{"children", Value(platform::Array{})}, {"name", "l"}});
    EXPECT_TRUE(listed->hasChildrenList());
    EXPECT_FALSE(listed->attributes().contains("children"));
    EXPECT_EQ(listed->name(), "l");
    BmItemPtr f2 = folder("parent", {b});
    EXPECT_EQ(b->parentName(), "parent");
}

// Name, url and identifier have fixed places at the front, whatever the order of setting; other
// keys follow in the order they were first set. Code that writes items out key by key gets a
// steady order from this.
TEST(BmItem, AttributesKeepTheOrderSetAndCopiesChangeTheirOwn)
{
    BmItemPtr b = BmItem::bmItem();
    b->setObject("zeta", Value(1));
    b->setObject("alpha", Value(2));
    b->setUrl(Value("http://a.example/x"));
    b->setObject("mid", Value(3));
    b->setName(Value::null());
    b->setPersistentidentifier(Value("ID"));
    // Replacing a value keeps the key's place, but removing a key gives the place up. So "zeta"
    // stays first of the free keys, while "alpha" goes behind "mid" when it is set again.
    b->setObject("zeta", Value("one"));  // keeps its place
    b->setObject("alpha", Value());      // the others keep their order
    b->setObject("alpha", Value(2.5));   // set again: last
    const auto visited = [](const BmItem &item) {
        QStringList keys;
        item.visitAttributes([&keys](const QString &key, const Value &) { keys << key; });
        return keys;
    };
    // The name was set after the url and still comes first, and its null value counts as an entry
    // that is visited.
    EXPECT_EQ(visited(*b), (QStringList{"name", "url", "persistentidentifier", "zeta", "mid", "alpha"}));
    EXPECT_TRUE(b->objectForKey("name").isNull());
    EXPECT_EQ(b->attributes(), (platform::Dict{{"alpha", 2.5}, {"mid", 3}, {"name", Value::null()},
                                               {"persistentidentifier", "ID"}, {"url", "http://a.example/x"},
                                               {"zeta", "one"}}));

    // After the copy both sides are changed: new keys and values on the copy, a removal on the
    // original. Neither may show on the other, also where the two share storage until one of them
    // is written to.
    BmItemPtr copy = b->deepOrphanedCopySameIDs(true);
    copy->setObject("mid", Value(9));
    copy->setObject("extra", Value(true));
    b->setObject("zeta", Value());
    EXPECT_EQ(visited(*copy), (QStringList{"name", "url", "persistentidentifier", "zeta", "mid", "alpha", "extra"}));
    EXPECT_EQ(copy->objectForKey("zeta").toString(), "one");
    EXPECT_EQ(b->objectForKey("mid").toInt(), 3);
    EXPECT_TRUE(b->objectForKey("extra").isNil());
    EXPECT_EQ(visited(*b), (QStringList{"name", "url", "persistentidentifier", "mid", "alpha"}));
}

TEST(BmItem, DatesCommentsAndTagsTakeTheirPlacesAsTheyCome)
{
    // Each of these has a place of its own, made in an item's block only once it is set.
    BmItemPtr b = BmItem::bmItem();
    b->setObject("zeta", Value(1));
    b->setLastvisiteddate(Value::date(100));
    b->setComments(Value("c"));
    b->setName(Value("n"));
    const auto visited = [](const BmItem &item) {
        QStringList keys;
        item.visitAttributes([&keys](const QString &key, const Value &) { keys << key; });
        return keys;
    };
    // "zeta" was set first but comes last, because the date and the comments have places of their
    // own ahead of free keys.
    EXPECT_EQ(visited(*b), (QStringList{"name", "lastvisiteddate", "comments", "zeta"}));

    BmItemPtr copy = b->deepOrphanedCopySameIDs(true);
    copy->setAdddate(Value::date(50));  // a place the shared block has not
    copy->setComments(Value());
    copy->setTags(Value(platform::StringSet{"t"}));
    // The added date goes in between the name and the last visit, and the tags come before "zeta".
    // The removed comments leave no gap in the order.
    EXPECT_EQ(visited(*copy), (QStringList{"name", "adddate", "lastvisiteddate", "tags", "zeta"}));
    EXPECT_EQ(visited(*b), (QStringList{"name", "lastvisiteddate", "comments", "zeta"}));
    EXPECT_EQ(b->attributes(), (platform::Dict{{"comments", "c"}, {"lastvisiteddate", Value::date(100)},
                                               {"name", "n"}, {"zeta", 1}}));
    EXPECT_EQ(copy->tags(), (platform::StringSet{"t"}));
    EXPECT_TRUE(b->adddate().isNil());

    // A reader's way: room for all at once, the normalised url left until asked for.
    BmItemPtr read = BmItem::bmItem();
    const QString url = QStringLiteral("url"), name = QStringLiteral("name"), other = QStringLiteral("other");
    const QString *keys[] = {&url, &name, &other};
    // Makes room for three keys in one step. The order they are given in does not decide the order
    // of visiting: name still comes before url below.
    read->reserveAttributesFor(keys, 3);
    read->setAttributeLeavingNormalizedURL(url, Value("HTTP://A.example/"));
    read->setAttributeLeavingNormalizedURL(name, Value("a"));
    read->setAttributeLeavingNormalizedURL(other, Value(2));
    EXPECT_TRUE(read->urlnormalized().isEmpty());
    // Setting attributes this way leaves the normalised address empty, so the caller must ask for
    // it once the url is in. Until then, matching by address has nothing to go on.
    read->recomputeNormalizedURL();
    EXPECT_FALSE(read->urlnormalized().isEmpty());
    EXPECT_EQ(read->urlnormalized(), bookmark("", "HTTP://A.example/")->urlnormalized());
    EXPECT_EQ(visited(*read), (QStringList{"name", "url", "other"}));
    for (const BmItemPtr &item : {b, copy, read}) {
        // The keys are gathered into a list before the first removal, so taking entries out does
        // not disturb a running visit.
        for (const QString &key : visited(*item))
            item->removeObjectForKey(key);
        EXPECT_TRUE(item->attributes().isEmpty());
    }
}

// One copy keeps the identifiers and one drops them at every level; everything else must be the
// same in both.
TEST(BmItem, DeepCopyWithAndWithoutIdentifiers)
{
    BmItemPtr b = bookmark("b", "http://b.example/");
    b->setPersistentidentifier(Value("ID-B"));
    b->setTags(Value(platform::StringSet{"t"}));
    BmItemPtr empty = BmItem::bmItemNodeType(BmItem::Folder);  // no children list
    BmItemPtr f = folder("f", {b, empty});
    f->setPersistentidentifier(Value("ID-F"));
    // Gives the folder a parent, so that the copy's null parent shows it was made without one
    // rather than having had none to take over.
    BmItemPtr holder = folder("holder", {f});

    for (bool sameIDs : {true, false}) {
        BmItemPtr copy = f->deepOrphanedCopySameIDs(sameIDs);
        EXPECT_EQ(copy->parent(), nullptr);
        ASSERT_EQ(copy->numberOfChildren(), 2);
        BmItemPtr cb = copy->childAtIndex(0);
        EXPECT_NE(cb, b);
        EXPECT_EQ(cb->parent(), copy.get());
        EXPECT_EQ(cb->url(), b->url());
        EXPECT_EQ(cb->urlnormalized(), b->urlnormalized());
        EXPECT_EQ(cb->tags(), b->tags());
        // The copy must not invent an empty list for a folder that has none.
        EXPECT_FALSE(copy->childAtIndex(1)->hasChildrenList());
        EXPECT_EQ(cb->persistentidentifier(), sameIDs ? "ID-B" : "");
        EXPECT_EQ(copy->persistentidentifier(), sameIDs ? "ID-F" : "");
        cb->setName(Value("changed"));
        EXPECT_EQ(b->name(), "b");
        // Either side's change stays its own.
        EXPECT_EQ(f->persistentidentifier(), "ID-F");
        b->setUrl(Value("http://moved.example/"));
        EXPECT_EQ(cb->url(), "http://b.example/");
        EXPECT_EQ(cb->urlnormalized(), "http://b.example/");
        // Put back so that the second pass, without identifiers, starts from the same original.
        b->setUrl(Value("http://b.example/"));
    }
}

// The tree used throughout is a root with a bar and the bookmark "loose"; the bar holds b1 and
// outer, and outer holds inner (with b2), a separator and b3. Later steps change it, so they must
// stay in this order.
TEST(BmItem, WalkingAndLocations)
{
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
    BmItemPtr sep = BmItem::bmItemNodeType(BmItem::Separator);
    BmItemPtr b1 = bookmark("b1"), b2 = bookmark("b2"), b3 = bookmark("b3");
    BmItemPtr inner = folder("inner", {b2});
    BmItemPtr outer = folder("outer", {inner, sep, b3});
    bar->setChildren(BmItemList{b1, outer});
    BmItemPtr loose = bookmark("loose");
    root->setChildren(BmItemList{bar, loose});

    EXPECT_EQ(names(root->extractBookmarksOnly()), (QStringList{"b1", "b2", "b3", "loose"}));
    // The search for a collection goes past ordinary folders: b2 climbs through inner and outer to
    // the bar, while "loose" has only the root above it.
    EXPECT_EQ(b2->collection(), bar.get());
    EXPECT_EQ(loose->collection(), root.get());
    EXPECT_EQ(root->firstChildOfNodeType(BmItem::Bar), bar);
    // The minimum type leaves the bar and the root out of the path, and the second argument adds
    // the item's own name at the end.
    EXPECT_EQ(b2->lineageNamesMinimumNodeType(BmItem::Folder, true), (QStringList{"outer", "inner", "b2"}));
    EXPECT_EQ(b2->pathIndentedIncludingSelf(false).count('\n'), 2);  // bar, outer, inner

    BmItemList fixed, folders, marks, seps;
    // With the last argument true, each bookmark also gets the names of the folders above it as
    // tags: both for b2, only "outer" for b3. The starting folder itself is included in the list.
    outer->flattenAndSortByNodeTypeImmoveableContainers(&fixed, &folders, &marks, &seps, true);
    EXPECT_EQ(names(folders), (QStringList{"outer", "inner"}));
    EXPECT_EQ(names(marks), (QStringList{"b2", "b3"}));
    EXPECT_EQ(seps.size(), 1u);
    EXPECT_EQ(b2->tags(), (platform::StringSet{"outer", "inner"}));
    EXPECT_EQ(b3->tags(), (platform::StringSet{"outer"}));

    const BmItem::FolderStatistics stats = root->addFolderStatistics();
    // The bar, the root and the separator are not counted: outer and inner make 2 folders, and b1,
    // b2, b3 and loose make 4 bookmarks.
    EXPECT_EQ(stats.folders, 2);
    EXPECT_EQ(stats.bookmarks, 4);

    // The bar itself is replaced by its children, which go to the front although the bar stood
    // second in the list.
    EXPECT_EQ(BmItem::arrayOfBmItemsWithChildrenOfPermanentFixturesAddedToTop({loose, bar}),
              (BmItemList{b1, outer, loose}));

    // Expanding to a depth: the bar (1) and outer (2) open, inner (3) stays closed.
    struct Outline : BmOutlineLink {
        QStringList expanded;
        void expandItem(BmItem &item) override { expanded << item.name(); }
    } outline;
    bar->setName(Value("bar"));
    // The action is called for b1 and loose as well, but only bar and outer reach the outline.
    // Inner stands at depth 3, past the limit of 2.
    root->recursivelyPerformSelector([&](BmItem &i) { i.expandInOutline(&outline); }, 2, 0);
    EXPECT_EQ(outline.expanded, (QStringList{"bar", "outer"}));

    // Up and down one place; impossible moves give no parent.
    EXPECT_EQ(b1->locationUp1().parent(), nullptr);
    EXPECT_EQ(outer->locationDown1().parent(), nullptr);
    BmLocation down = b1->locationDown1();
    EXPECT_EQ(down.parent(), bar);
    b1->moveToQuendleParentAtIndex(down.parent(), down.index());  // as a move edit would, after removal
    EXPECT_EQ(childNames(bar), (QStringList{"outer", "b1"}));

    // A drop on a bookmark goes just after it; indexes are brought into range.
    BmLocation onBookmark(b3, 0);
    onBookmark.retargetIfNeededCheckOutlineView();
    EXPECT_EQ(onBookmark.parent(), outer);
    // b3 is child 2 of outer, so the place just after it is 3.
    EXPECT_EQ(onBookmark.index(), 3);
    BmLocation far(inner, BmItem::kAppendIndex);
    far.retargetIfNeededCheckOutlineView();
    // The append marker is turned into a real index: inner holds only b2, so its end is 1.
    EXPECT_EQ(far.index(), 1);
}

// Matching works on normalised addresses: a default page name, a bare "#", a missing final slash
// and the case of the host make no difference, and feed counts as http. https and the case of the
// path do count, and two empty addresses do not match.
TEST(BmItem, SameSiteMatching)
{
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"http://Example.com/x/index.html", "http://example.com/x", true},
        {"http://example.com", "http://example.com/", true},
        {"http://example.com/a#", "http://example.com/a", true},
        {"feed://example.com/rss", "http://example.com/rss", true},
        {"https://example.com/", "http://example.com/", false},
        {"http://example.com/a", "http://example.com/A", false},
        {"", "", false},
    };
    for (const auto &c : cases) {
        BmItemPtr a = bookmark("a", c.a), b = bookmark("b", c.b);
        EXPECT_EQ(a->marksSameSiteAs(*b), c.same) << c.a << " vs " << c.b;
        // Asked the other way round, because the answer must not depend on which of the two is the
        // one looking.
        EXPECT_EQ(b->marksSameSiteAs(*a), c.same);
    }
    BmItemPtr a = bookmark("a", "http://x.org/");
    // An item is not its own duplicate, so a search through a list that contains it does not find
    // it. A folder with the same address does not match either.
    EXPECT_FALSE(a->marksSameSiteAs(*a));
    BmItemPtr f = folder("f");
    f->setUrl(Value("http://x.org/"));
    EXPECT_FALSE(a->marksSameSiteAs(*f));

    BmItemList list{bookmark("1", "http://y.org/"), bookmark("2", "http://X.org")};
    EXPECT_EQ(a->bmItemWithSameNormalizedURLInArray(list), list[1]);
    EXPECT_EQ(a->bmItemWithSameNormalizedURLInSet(QSet<BmItemPtr>{list[0]}), nullptr);
}

// All candidates share a name and an address at first, so each comparison turns on what the
// filling function adds or replaces.
TEST(BmItem, HasMoreInfoThanRanksWhatTheUserAdded)
{
    const auto make = [](std::function<void(BmItem &)> fill) {
        BmItemPtr b = bookmark("Site", "http://s.example/");
        fill(*b);
        return b;
    };
    const BmItemPtr plain = make([](BmItem &) {});
    // A name that merely repeats the address is worth less than a real one, as the case of plain
    // against urlName shows.
    const BmItemPtr urlName = make([](BmItem &b) { b.setName(Value("http://s.example/")); });
    const BmItemPtr commented = make([](BmItem &b) { b.setComments(Value("note")); });
    const BmItemPtr tagged = make([](BmItem &b) { b.setTags(Value(platform::StringSet{"a"})); });
    const BmItemPtr rich = make([](BmItem &b) {
        b.setComments(Value("note"));
        b.setTags(Value(platform::StringSet{"a"}));
    });
    const BmItemPtr visited = make([](BmItem &b) {
        b.setComments(Value("note"));
        b.setVisitcount(Value(5));
    });
    // A keyword, a feed's address and a last visit each count as much as a note.
    const BmItemPtr keyword = make([](BmItem &b) { b.setShortcut(Value("s")); });
    const BmItemPtr feed = make([](BmItem &b) { b.setFeedurl(Value("feed://s.example/rss")); });
    const BmItemPtr lastVisit = make([](BmItem &b) { b.setLastvisiteddate(Value::date(1000.0)); });
    const struct {
        BmItemPtr a, b;
        bool more;
    } cases[] = {
        {commented, plain, true}, {plain, commented, false}, {tagged, plain, true},
        {rich, commented, true},  {commented, tagged, true},  {tagged, commented, false},  // text weighs next
        {plain, urlName, true},   {visited, commented, true}, {commented, commented, false},  // a tie: neither
        {keyword, plain, true},   {feed, plain, true},        {lastVisit, plain, true},
        {plain, keyword, false},  {rich, keyword, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].a->hasMoreInfoThan(*cases[i].b), cases[i].more) << "case " << i;
}

namespace {
// Stands in for a document: it names the store that decides the form of identifiers, and counts
// the requests for one. An identifier is given only when the caller tries hard, so a test can tell
// a request from a result.
struct FakeDoc : BmDocLink {
    QString store;
    int googleCalls = 0;
    QString storeClass() const override { return store; }
    bool isDeletingDupes() const override { return false; }
    void makeSurePersistentIDGetFromGoogleIfNeededOrCacheForItem(BmItem &item, bool tryHard) override
    {
        ++googleCalls;
        if (tryHard)
            item.setPersistentidentifier(Value("google-id"));
    }
    BmSortSettings sortSettings() const override { return {}; }
};
}  // namespace

TEST(BmItem, PersistentIdentifiersAreUniqueAndSafe)
{
    // The generator is a global pointer, so the test sets up its own before the Firefox case asks
    // for identifiers.
    firefoxIDGen = std::make_unique<FirefoxIDGen>();
    const struct {
        const char *store;
        const char *prefix;
        int length;  // -1: any
    } cases[] = {
        {"FirefoxStore", "rdf:#$", 16}, {"SafariStore", "", 36}, {"", "", 36},
        {"ShiiraStore", "", 0},         {"DeliciousStore", "", 32},
    };
    for (const auto &c : cases) {
        auto doc = std::make_shared<FakeDoc>();
        doc->store = c.store;
        BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
        // The link to the document is made on the root alone; a bookmark finds it by way of its
        // parents, which is why it is put into the tree before an identifier is asked for.
        root->setBmDoc_Weakly(doc);
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            BmItemPtr b = bookmark("b", QStringLiteral("http://e.example/%1").arg(i));
            b->setToQuendleParent(root);
            const QString id = b->persistentIdentifierCreateIfNoneTryHard(false);
            // The prefix is part of the length: "rdf:#$" takes 6 of the 16 characters. A length of
            // 0 means that the store gets no identifier, and the remaining checks are skipped.
            EXPECT_EQ(id.size(), c.length) << c.store;
            if (id.isEmpty())
                continue;
            EXPECT_TRUE(id.startsWith(c.prefix)) << id;
            EXPECT_TRUE(BmItem::isSafePersistentIdentifier(id)) << id;
            EXPECT_EQ(b->persistentIdentifierCreateIfNoneTryHard(false), id);  // kept, not remade
            seen.insert(id);
        }
        if (c.length > 0) {
            // A repeated identifier would be swallowed by the set, so a size of 2000 proves that
            // all of them differ.
            EXPECT_EQ(seen.size(), 2000) << c.store;
        }
    }

    auto google = std::make_shared<FakeDoc>();
    google->store = "GoogleStore";
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    root->setBmDoc_Weakly(google);
    BmItemPtr b = bookmark("g", "http://g.example/");
    b->setToQuendleParent(root);
    EXPECT_EQ(b->persistentIdentifierCreateIfNoneTryHard(false), "");
    EXPECT_EQ(b->persistentIdentifierCreateIfNoneTryHard(true), "google-id");
    // The document was asked both times, although only the second call brought an identifier.
    EXPECT_EQ(google->googleCalls, 2);
    google.reset();
    EXPECT_EQ(b->bmDoc(), nullptr);  // held weakly

    // Refused are an empty text, a space, a quote, a closing angle bracket, a line break, and 37
    // characters, one more than the 36 of the UUIDs accepted below.
    for (const char *bad : {"", "a b", "a\"b", "a>b", "a\nb", "0123456789012345678901234567890123456"})
        EXPECT_FALSE(BmItem::isSafePersistentIdentifier(bad)) << bad;
    EXPECT_TRUE(BmItem::isSafePersistentIdentifier(BmItem::newUUIDString()));
}

// Each row is a check result with the one counter it must raise and the disposition it must give.
// A false alarm turns a stored 9 into 3, and for a 302 the subtype decides instead of the stored
// 0: subtype 1 gives 3, 0 gives 6 and 2 gives 9.
TEST(BmItem, VerificationCountersAndDispositions)
{
    const struct {
        platform::Dict result;
        int slot;
        int disposition;
    } cases[] = {
        {{}, 0, 0},
        {{{"Fix", 3}, {"code", 200}}, 1, 3},
        {{{"Fix", 3}, {"code", 0}}, 2, 3},
        {{{"Fix", 9}, {"code", 404}, {"falsealarm", true}}, 3, 3},
        {{{"Fix", 6}, {"code", 301}}, 4, 6},
        {{{"Fix", 0}, {"code", 302}, {"subtype302", 1}}, 5, 3},
        {{{"Fix", 0}, {"code", 302}, {"subtype302", 0}}, 6, 6},
        {{{"Fix", 0}, {"code", 302}, {"subtype302", 2}}, 7, 9},
        {{{"Fix", 9}, {"code", 404}}, 8, 9},
        {{{"Fix", 9}, {"code", -1001}}, 9, 9},
        {{{"Fix", 9}, {"code", -1003}}, 10, 9},
        {{{"code", 9998}}, 11, 9},
        {{{"Fix", 6}, {"code", 200}}, 12, 6},
        {{{"Fix", 9}}, 0, 9},  // skipped by the user: the code was taken away
    };
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    for (const auto &c : cases) {
        BmItemPtr b = bookmark("b");
        b->addEntriesFromDictionary(c.result);
        b->setToQuendleParent(root);
        // Cleared for every row, because the call adds to the counters; the loop then checks that
        // the expected one is 1 and the other twelve are 0.
        int32_t stats[13] = {};
        b->brokenStats(stats);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(stats[i], i == c.slot ? 1 : 0) << "slot " << c.slot << " counter " << i;
        EXPECT_EQ(b->fixDisposition(), c.disposition) << "slot " << c.slot;
    }
    int32_t all[13] = {};
    root->brokenStats(all);
    // The 14 rows fill 13 counters. The empty result and the skipped one both land in counter 0,
    // which therefore stands at 2.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(all[i], i == 0 ? 2 : 1);
    // The children are in the order of the table, and row 7 is the first whose disposition is 9.
    // With 9, 9 passed in, row 6 rises from 6 to 9 and is found before it.
    EXPECT_EQ(root->nextManualFixBookmark(), root->childAtIndex(7));  // the unsure 302
    EXPECT_EQ(root->nextManualFixBookmark(9, 9), root->childAtIndex(6));  // the disagreeing 302
    EXPECT_EQ(root->childAtIndex(6)->fixDisposition(9, 9), 9);
}

TEST(BmItem, MergingAndTidyingOperations)
{
    // Same-named folders merge into the master one.
    BmItemPtr news1 = folder("News", {bookmark("a")});
    BmItemPtr news2 = folder("News", {bookmark("b"), folder("Sub", {bookmark("c")})});
    BmItemPtr news3 = folder("News", {folder("Sub", {bookmark("d")})});
    // Decides which of the three folders survives. The others give up their children to it,
    // although news1 stands earlier in the menu.
    news2->setMasterYES();
    BmItemPtr menu = BmItem::bmItemNodeType(BmItem::Menu);
    menu->setChildren(BmItemList{news1, bookmark("x"), news2, news3});
    menu->consolidateFolders();
    EXPECT_EQ(childNames(menu), (QStringList{"x", "News"}));
    EXPECT_EQ(menu->childAtIndex(1), news2);
    // The master's own children keep their places and "a" is added behind them. The second "Sub"
    // is merged into the first rather than set beside it, which brings c and d together.
    EXPECT_EQ(childNames(news2), (QStringList{"b", "Sub", "a"}));
    EXPECT_EQ(childNames(news2->childAtIndex(1)), (QStringList{"c", "d"}));

    // Folders from tags, with copies for further tags.
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr t1 = bookmark("t1"), t2 = bookmark("t2"), untagged = bookmark("u");
    t1->setTags(Value(platform::StringSet{"web", "art"}));
    t2->setTags(Value(platform::StringSet{"web"}));
    root->setChildren(BmItemList{t1, untagged, t2});
    // A bookmark with two tags needs two places: the original of t1 goes to "art" and a copy to
    // "web". The untagged bookmark stays where it was.
    root->createFoldersFromTagsMultiple(true);
    EXPECT_EQ(childNames(root), (QStringList{"u", "web", "art"}));
    EXPECT_EQ(childNames(root->childAtIndex(1)), (QStringList{"t1", "t2"}));  // a copy of t1
    EXPECT_EQ(root->childAtIndex(2)->childAtIndex(0), t1);

    // Removal with childless ancestors; the collection stays.
    BmItemPtr leaf = bookmark("leaf");
    BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
    bar->setChildren(BmItemList{folder("outer", {folder("inner", {leaf})}), bookmark("keep")});
    // Removing the leaf empties inner, and removing inner empties outer. The result 2 matches
    // these two folders without the leaf, and the climb ends at the bar, which still holds "keep".
    EXPECT_EQ(leaf->removeAndRemoveChildlessAncestors(), 2);
    EXPECT_EQ(childNames(bar), (QStringList{"keep"}));

    // Opera personal-bar positions move to the bar, in position order.
    BmItemPtr operaRoot = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr operaBar = BmItem::bmItemNodeType(BmItem::Bar);
    BmItemPtr p2 = bookmark("p2"), p0 = bookmark("p0");
    p2->setOperapersonalbarposition(Value(2));
    p0->setOperapersonalbarposition(Value(0));
    operaRoot->setChildren(BmItemList{operaBar, folder("f", {p2, bookmark("stay")}), p0});
    // The bookmarks are gathered from any depth and then ordered, so p0 comes before p2 although
    // p2 is met first. Position 0 is a real position; "stay" has none and is left in its folder.
    operaRoot->ifPersonalBarPositionMoveToBar(operaBar.get());
    EXPECT_EQ(childNames(operaBar), (QStringList{"p0", "p2"}));

    // Tag delimiters inside tags, feed addresses, separators and empty folders.
    BmItemPtr spoof = bookmark("s");
    spoof->setTags(Value(platform::StringSet{"a b", "c"}));
    spoof->setFeedurl(Value("feed://f.example/"));
    BmItemPtr holder = folder("h", {spoof, BmItem::bmItemNodeType(BmItem::Separator), folder("empty")});
    // With a space as the delimiter, the tag "a b" would be read back as two tags, so the space
    // inside it becomes an underscore.
    holder->replaceDelimiterSpoofsInTagsWithUnderscore(" ");
    EXPECT_EQ(spoof->tags(), (platform::StringSet{"a_b", "c"}));
    spoof->moveFeedURLToURL();
    EXPECT_EQ(spoof->url(), "feed://f.example/");
    EXPECT_EQ(spoof->urlnormalized(), "http://f.example/");
    EXPECT_TRUE(spoof->feedurl().isNil());
    holder->removeAllSeparators();
    // Going from the bottom up lets a folder be judged after its own empty subfolders are gone.
    // The holder still has its bookmark and is kept.
    holder->recursivelyPerformSelectorDepthFirst([](BmItem &i) { i.removeIfIsEmptyFolder(); });
    EXPECT_EQ(childNames(holder), (QStringList{"s"}));
}

// Marks at the end of old names are turned into attributes: "(&)" into sorted, "(*)" into not
// sorted, "(+)" into an allowed duplicate and "(OK)" into a false alarm.
TEST(BmItem, LegacyNameTags)
{
    BmItemPtr sortedFolder = folder("Work (&)");
    BmItemPtr unsortedFolder = folder("Play  (*)");
    BmItemPtr allowed = bookmark("Twin (+)");
    BmItemPtr ok = bookmark("Fine (OK) (+)");
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    root->setChildren(BmItemList{sortedFolder, unsortedFolder, allowed, ok});
    // The attributes have to be set while the marks are still in the names; stripping the names
    // first would lose the information for good.
    root->updateLegacyFalseAlarms();
    root->recursivelyPerformSelector([](BmItem &i) { i.setSortedAndAllowedDupeConvertingFromLegacy(); });
    root->recursivelyPerformSelector([](BmItem &i) { i.removeLegacySortedUnsortedAndAllowedDupeNameTags(); });
    // The white space before a mark goes too, even the two spaces after "Play", and a name with
    // two marks loses both.
    EXPECT_EQ(childNames(root), (QStringList{"Work", "Play", "Twin", "Fine"}));
    EXPECT_EQ(sortedFolder->sortedKeyIfForced(), Value(true));
    EXPECT_EQ(unsortedFolder->sortedKeyIfForced(), Value(false));
    EXPECT_EQ(allowed->alloweddupe(), Value(true));
    EXPECT_EQ(ok->alloweddupe(), Value(true));
    EXPECT_EQ(ok->falsealarm(), Value(true));
    EXPECT_TRUE(allowed->falsealarm().isNil());
}
