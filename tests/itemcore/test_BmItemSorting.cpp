/*
 * Builds small bookmark trees from short text specs, sorts them with sortTree, and compares the
 * child names read back with an expected order. The spec helpers feed the tests that check order
 * inside a folder, which containers get sorted, a large nested tree, and the lookup of settings
 * through the document. Trees are put together and given their own sort flags before the sort
 * call, because the checks read the children straight afterwards. One test stands apart and checks
 * how the settings are read from a dictionary.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "itemcore/BmDocLink.h"
#include "itemcore/BmItem.h"

using platform::Value;

namespace {

// "F:name" a folder, "-" a separator, anything else a bookmark; a bookmark may carry its
// address after "|".
BmItemPtr makeItem(const QString &spec)
{
    // A separator goes back without a name. order() writes it as "-" again, so input and expected
    // lists share one notation.
    if (spec == "-")
        return BmItem::bmItemNodeType(BmItem::Separator);
    BmItemPtr item;
    QString name = spec;
    // The bar is looked for in the other branch alone, so a folder spec such as "F:a|b" would keep
    // the bar in its name.
    if (spec.startsWith("F:")) {
        item = BmItem::bmItemNodeType(BmItem::Folder);
        name = spec.mid(2);
    } else {
        item = BmItem::bmItem();
        const qsizetype bar = spec.indexOf('|');
        if (bar >= 0) {
            item->setUrl(Value(spec.mid(bar + 1)));
            name = spec.left(bar);
        }
    }
    item->setName(Value(name));
    return item;
}

// The container itself gets no name. A test that looks for it in its parent's order has to call
// setName on it first.
BmItemPtr container(uint32_t type, const QStringList &specs)
{
    BmItemPtr c = BmItem::bmItemNodeType(type);
    BmItemList kids;
    for (const QString &s : specs)
        kids.push_back(makeItem(s));
    c->setChildren(kids);
    return c;
}

// Folders come out under their bare name, so the input "F:zoo" is matched by the expected entry
// "zoo".
QStringList order(const BmItemPtr &c)
{
    QStringList out;
    for (const BmItemPtr &i : c->children())
        out << (i->isSeparator() ? QStringLiteral("-") : i->name());
    return out;
}

}  // namespace

// Runs a table of cases on a single folder without a parent. Two rows are easy to misread. With
// "forced top beats folders first", " top" precedes the folders, and the folder "~last folder"
// comes after "plain" but before "~bottom", so folders go first within the last group too. With
// "by address", the folder has no address and leads, while "~m" lands between "z" and "a" because
// its address is the middle one, and its tilde doesn't count.
TEST(BmItemSorting, FolderOrderByCollectionSettings)
{
    const struct {
        const char *what;
        std::function<void(BmSortSettings &)> settings;
        QStringList input;
        QStringList expected;
    } cases[] = {
        {"numbers by value, case ignored", [](BmSortSettings &) {}, {"b", "a10", "a9", "A1", "B"},
         {"A1", "a9", "a10", "b", "B"}},
        {"accents sort with their letter", [](BmSortSettings &) {},
         {"zebra", QString::fromUtf16(u"\u00c9cole"), "eagle", "fox"},
         {"eagle", QString::fromUtf16(u"\u00c9cole"), "fox", "zebra"}},
        {"blank first, tilde last", [](BmSortSettings &) {}, {"~aardvark", "beta", " zeta", "alpha", " gamma"},
         {" gamma", " zeta", "alpha", "beta", "~aardvark"}},
        // However many tildes lead a name, none of them counts among the last.
        {"tildes left out", [](BmSortSettings &) {}, {"~~beta", "~alpha", "gamma", "~~~aa"},
         {"gamma", "~~~aa", "~alpha", "~~beta"}},
        {"ignored prefixes when filtering",
         [](BmSortSettings &s) {
             // The names compare as "Zebra", "mango", "Apple" and "Kiwi", which gives The Apple, A
             // Kiwi, mango, The Zebra. The names themselves come back whole.
             s.filterIgnoredPrefixes = true;
             s.ignoredPrefixes = {"The ", "A "};
         },
         {"The Zebra", "mango", "The Apple", "A Kiwi"}, {"The Apple", "A Kiwi", "mango", "The Zebra"}},
        // The longest prefix that fits is the one left out, whatever the order of the list.
        {"overlapping prefixes",
         [](BmSortSettings &s) {
             // Without "The Best " the name compares as "Zebra" and ends after "Mango". Dropping
             // just "The " would leave "Best Zebra", which would come before "Cat", so the
             // expected order tells the two apart.
             s.filterIgnoredPrefixes = true;
             s.ignoredPrefixes = {"The ", "The Best "};
         },
         {"Mango", "The Best Zebra", "Cat"}, {"Cat", "Mango", "The Best Zebra"}},
        // A name that is only a prefix keeps it: it is not sorted as an empty name.
        {"a name equal to a prefix",
         [](BmSortSettings &s) {
             // Stripped to nothing, "Zoo" would compare as an empty name and move ahead of "Ant".
             // It is expected last, under its full name.
             s.filterIgnoredPrefixes = true;
             s.ignoredPrefixes = {"Zoo"};
         },
         {"Zoo", "Moose", "Ant"}, {"Ant", "Moose", "Zoo"}},
        {"prefixes kept when not filtering", [](BmSortSettings &s) { s.ignoredPrefixes = {"The "}; },
         {"The Zebra", "mango", "The Apple"}, {"mango", "The Apple", "The Zebra"}},
        {"folders mixed", [](BmSortSettings &) {}, {"F:zoo", "cat", "F:bar"}, {"bar", "cat", "zoo"}},
        {"folders first", [](BmSortSettings &s) { s.sortFoldersAt = BmSortSettings::FoldersFirst; },
         {"F:zoo", "cat", "F:bar", "ant"}, {"bar", "zoo", "ant", "cat"}},
        {"folders last", [](BmSortSettings &s) { s.sortFoldersAt = BmSortSettings::FoldersLast; },
         {"F:zoo", "cat", "F:bar", "ant"}, {"ant", "cat", "bar", "zoo"}},
        {"forced top beats folders first", [](BmSortSettings &s) { s.sortFoldersAt = BmSortSettings::FoldersFirst; },
         {"F:folder", " top", "~bottom", "F:~last folder", "plain"},
         {" top", "folder", "plain", "~last folder", "~bottom"}},
        {"runs between separators", [](BmSortSettings &) {}, {"b", "a", "-", "d", "c", "-", "-", "f", "e"},
         {"a", "b", "-", "c", "d", "-", "-", "e", "f"}},
        // Folders go first within their own run: none crosses a separator.
        {"folders first between separators", [](BmSortSettings &s) { s.sortFoldersAt = BmSortSettings::FoldersFirst; },
         {"b", "F:z", "a", "-", "d", "F:y", "-", "F:x"}, {"z", "a", "b", "-", "y", "d", "-", "x"}},
        {"by address", [](BmSortSettings &s) { s.sortBy = BmSortSettings::ByURL; },
         {"z|http://a.example/", "F:folder", "a|http://c.example/", "~m|http://b.example/"},
         {"folder", "z", "~m", "a"}},
        {"by domain", [](BmSortSettings &s) { s.sortBy = BmSortSettings::ByDomainHostPath; },
         {"1|http://www.b.org/", "2|http://a.com/x", "3|http://b.com/"}, {"2", "3", "1"}},
        {"equal keys keep their order", [](BmSortSettings &) {}, {"Same", "same", "SAME"}, {"Same", "same", "SAME"}},
    };
    for (const auto &c : cases) {
        // A fresh object for each case, so a lambda states just what differs from the defaults and
        // nothing carries over to the next row.
        BmSortSettings settings;
        c.settings(settings);
        BmItemPtr f = container(BmItem::Folder, c.input);
        f->sortTree(settings);
        EXPECT_EQ(order(f), c.expected) << c.what;
    }
}

// Sorts one tree from the root and checks four containers in it: the root holds F, a, the menu and
// the bar; the menu holds "folder"; and "folder" holds b, a and "inner". Each row shows which of
// them a setting reaches.
TEST(BmItemSorting, WhichContainersAreSorted)
{
    const QStringList unsortedKids{"b", "a"};
    const struct {
        const char *what;
        std::function<void(BmSortSettings &)> settings;
        // An empty Value leaves the choice to the default setting, while Value(false) keeps the
        // folder unsorted even though the default would sort it.
        Value folderSorted;  // the folder's own "sorted"
        // folderOrder leaves out "inner", which the check appends. That works for both outcomes:
        // "inner" is added after b and a, and it also sorts after them.
        QStringList rootOrder, barOrder, folderOrder, innerOrder;
    } cases[] = {
        {"defaults", [](BmSortSettings &) {}, Value(), {"bar", "menu", "a", "F"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"root not sorted, collections still on top", [](BmSortSettings &s) { s.sortRoot = false; }, Value(),
         {"bar", "menu", "F", "a"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"collections mixed in", [](BmSortSettings &s) { s.sortCollectionsTop = false; }, Value(),
         {"a", "bar", "F", "menu"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"bar not sorted", [](BmSortSettings &s) { s.sortBar = false; }, Value(), {"bar", "menu", "a", "F"},
         {"b", "a"}, {"a", "b"}, {"a", "b"}},
        {"folder forced unsorted", [](BmSortSettings &) {}, Value(false), {"bar", "menu", "a", "F"}, {"a", "b"},
         {"b", "a"}, {"a", "b"}},
        {"default not sorted", [](BmSortSettings &s) { s.defaultSortSetting = BmSortSettings::DefaultNotSorted; },
         Value(), {"bar", "menu", "a", "F"}, {"a", "b"}, {"b", "a"}, {"b", "a"}},
        {"as parent follows a forced folder",
         [](BmSortSettings &s) { s.defaultSortSetting = BmSortSettings::DefaultAsParent; }, Value(false),
         {"bar", "menu", "a", "F"}, {"a", "b"}, {"b", "a"}, {"b", "a"}},
        {"as parent follows the menu",
         [](BmSortSettings &s) {
             // The unsorted state passes down two levels: "folder" takes it from the menu, and
             // "inner" takes it from "folder".
             s.defaultSortSetting = BmSortSettings::DefaultAsParent;
             s.sortMenu = false;
         },
         Value(), {"bar", "menu", "a", "F"}, {"a", "b"}, {"b", "a"}, {"b", "a"}},
    };
    for (const auto &c : cases) {
        BmSortSettings settings;
        c.settings(settings);
        BmItemPtr root = container(BmItem::Root, {"F:F", "a"});
        BmItemPtr bar = container(BmItem::Bar, unsortedKids);
        // The name matters for more than the check: with sortCollectionsTop off, the bar is placed
        // by it, giving a, bar, F, menu.
        bar->setName(Value("bar"));
        BmItemPtr menu = container(BmItem::Menu, {});
        menu->setName(Value("menu"));
        BmItemPtr folder = container(BmItem::Folder, unsortedKids);
        folder->setName(Value("folder"));
        folder->setSorted(c.folderSorted);
        BmItemPtr inner = container(BmItem::Folder, unsortedKids);
        inner->setName(Value("inner"));
        inner->setToQuendleParent(folder);
        folder->setToQuendleParent(menu);
        menu->setToQuendleParentAtIndex(root, 1);
        // The bar goes in behind the menu, yet the rows with collections on top expect it first.
        // That order therefore has to come from the sort, even when sortRoot is off and F and a
        // stay as they were.
        bar->setToQuendleParentAtIndex(root, 3);

        root->sortTree(settings);
        EXPECT_EQ(order(root), c.rootOrder) << c.what;
        EXPECT_EQ(order(bar), c.barOrder) << c.what;
        EXPECT_EQ(order(folder), QStringList(c.folderOrder) << "inner") << c.what;
        EXPECT_EQ(order(inner), c.innerOrder) << c.what;
    }
}

// The shared collection is sorted with the root unless it holds a setting of its own; the
// folders' default does not decide for it.
TEST(BmItemSorting, SharedCollectionGoesWithTheRoot)
{
    const struct {
        const char *what;
        std::function<void(BmSortSettings &)> settings;
        // Value() means no setting of its own, so sortRoot decides. Value(true) gets the
        // collection sorted although the root is not.
        Value own;
        QStringList expected;
    } cases[] = {
        {"root sorted, folders not",
         [](BmSortSettings &s) { s.defaultSortSetting = BmSortSettings::DefaultNotSorted; }, Value(), {"a", "b"}},
        {"root not sorted, folders sorted", [](BmSortSettings &s) { s.sortRoot = false; }, Value(), {"b", "a"}},
        {"its own setting", [](BmSortSettings &s) { s.sortRoot = false; }, Value(true), {"a", "b"}},
    };
    for (const auto &c : cases) {
        BmSortSettings settings;
        c.settings(settings);
        BmItemPtr root = container(BmItem::Root, {});
        BmItemPtr shared = container(BmItem::Shared, {"b", "a"});
        shared->setSorted(c.own);
        shared->setToQuendleParent(root);
        root->sortTree(settings);
        EXPECT_EQ(order(shared), c.expected) << c.what;
    }
}

// A large tree of folders inside folders, sorted one container at a time: every folder gets
// the order its own setting asks for, or its parent's when it follows its parent.
TEST(BmItemSorting, LargeTreeEachFolderByItsOwnSetting)
{
    BmSortSettings settings;
    // Folders without a flag take the menu's state, which is sorted by default, and those given
    // false hand it on to their inner folder.
    settings.defaultSortSetting = BmSortSettings::DefaultAsParent;
    BmItemPtr root = container(BmItem::Root, {"z", "F:y"});
    BmItemPtr menu = container(BmItem::Menu, {});
    menu->setName(Value("menu"));
    menu->setToQuendleParent(root);
    // The separator splits this into two runs. "item 1" stays in the second one, although by value
    // it would precede "item 2" in the first.
    const QStringList shuffled{"item 10", "item 2", "-", "b", "F:a", "item 1"};
    const QStringList sortedOrder{"item 2", "item 10", "-", "a", "b", "item 1"};
    constexpr int kFolders = 1500;
    // Kept in creation order, so the index used in the checks still matches the one that chose the
    // flag, after the menu's own children have been rearranged.
    std::vector<std::pair<BmItemPtr, BmItemPtr>> folders;  // each folder and the one inside it
    for (int i = 0; i < kFolders; ++i) {
        BmItemPtr folder = container(BmItem::Folder, shuffled);
        // The names count down from "folder 1500" to "folder 1", the exact reverse of the expected
        // order. Numbers must compare by value here, or "folder 10" would come before "folder 2".
        folder->setName(Value(QStringLiteral("folder %1").arg(kFolders - i)));
        if (i % 3 == 0)
            folder->setSorted(Value(false));  // and the folder inside follows it
        BmItemPtr inner = container(BmItem::Folder, shuffled);
        inner->setName(Value("inner"));
        inner->setToQuendleParent(folder);
        folder->setToQuendleParent(menu);
        folders.emplace_back(folder, inner);
    }

    root->sortTree(settings);
    EXPECT_EQ(order(root), (QStringList{"menu", "y", "z"}));
    QStringList menuOrder;
    for (int i = 1; i <= kFolders; ++i)
        menuOrder << QStringLiteral("folder %1").arg(i);
    EXPECT_EQ(order(menu), menuOrder);
    // order() reports bare names, so the "F:" mark has to go before the untouched input can serve
    // as the expected list.
    QStringList unsortedOrder = shuffled;
    unsortedOrder.replaceInStrings(QStringLiteral("F:"), QString());
    for (size_t i = 0; i < folders.size(); ++i) {
        if (i % 3 == 0) {
            // ASSERT ends the test at the first wrong folder, where EXPECT could report thousands
            // of mismatches. The inner folder was added last, so in an unsorted parent it stays at
            // the end.
            ASSERT_EQ(order(folders[i].first), QStringList(unsortedOrder) << "inner") << i;
            ASSERT_EQ(order(folders[i].second), unsortedOrder) << i;
        } else {
            // The folder inside sorts into the last run, between the others.
            ASSERT_EQ(order(folders[i].first), (QStringList{"item 2", "item 10", "-", "a", "b", "inner", "item 1"}))
                << i;
            ASSERT_EQ(order(folders[i].second), sortedOrder) << i;
        }
    }
}

TEST(BmItemSorting, SettingsFromTheCollectionEntry)
{
    // Mixes numbers, booleans and the string "NO", which must read as false. sortCollectionsTop is
    // left out on purpose to check its default.
    const platform::Dict entry{{"sortBy", 1},       {"sortFoldersAt", 2}, {"sortRoot", false},
                               {"sortBar", "NO"},   {"sortMenu", true},   {"filterIgnoredPrefixes", true},
                               {"defaultSortSetting", 2}};
    // The prefixes come in as a separate argument; the dictionary holds just the switch that turns
    // their filtering on.
    const BmSortSettings s = BmSortSettings::fromDict(entry, {"The "});
    EXPECT_EQ(s.sortBy, 1);
    EXPECT_EQ(s.sortFoldersAt, 2);
    EXPECT_EQ(s.defaultSortSetting, 2);
    EXPECT_FALSE(s.sortRoot);
    EXPECT_FALSE(s.sortBar);
    EXPECT_TRUE(s.sortMenu);
    EXPECT_TRUE(s.sortCollectionsTop);  // absent: default
    EXPECT_TRUE(s.filterIgnoredPrefixes);
    EXPECT_EQ(s.ignoredPrefixes, QStringList{"The "});
}

namespace {
// A minimal document whose sortSettings returns a copy of a public field, so a test can set the
// field before it sorts. The other overrides give fixed answers or do nothing.
struct SettingsDoc : BmDocLink {
    BmSortSettings settings;
    QString storeClass() const override { return "SafariStore"; }
    bool isDeletingDupes() const override { return false; }
    void makeSurePersistentIDGetFromGoogleIfNeededOrCacheForItem(BmItem &, bool) override {}
    BmSortSettings sortSettings() const override { return settings; }
};
}  // namespace

TEST(BmItemSorting, SortTreeReadsTheDocumentsSettings)
{
    auto doc = std::make_shared<SettingsDoc>();
    doc->settings.sortFoldersAt = BmSortSettings::FoldersLast;
    BmItemPtr root = container(BmItem::Root, {});
    BmItemPtr menu = container(BmItem::Menu, {"F:a folder", "b", "a"});
    menu->setToQuendleParent(root);
    // The document is attached to the root alone; the menu is never given one directly.
    root->setBmDoc_Weakly(doc);
    menu->sortTree();  // a subtree reaches the document through its root
    EXPECT_EQ(order(menu), (QStringList{"a", "b", "a folder"}));
    // Drops the test's own reference. The items don't keep the document alive, so the next sort
    // has to cope with its absence.
    doc.reset();
    // The same children are sorted a second time, and "a folder" moves from the end to between "a"
    // and "b", which shows that FoldersLast was not remembered from the first sort.
    menu->sortTree();  // without a document: the defaults (folders mixed in)
    EXPECT_EQ(order(menu), (QStringList{"a", "a folder", "b"}));
}
