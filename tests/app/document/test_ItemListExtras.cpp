// Questions and texts about lists of items: readable names, the tri-state tests, whether the
// sort prefixes apply, the address list and the runs between separators.

#include "DocumentTestEnv.h"

#include "app/document/DeferredCalls.h"
#include "app/document/ItemListExtras.h"
#include "app/document/SortByOneKey.h"

#include <QCoreApplication>

#include <algorithm>

using platform::Value;

namespace {

QStringList describe(const std::vector<ChoppedItems> &parts)
{
    QStringList out;
    for (const ChoppedItems &p : parts) {
        if (p.isSeparator()) {
            out << QStringLiteral("-");
        } else {
            QStringList names;
            for (const BmItemPtr &i : p.run)
                names << i->name();
            out << QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
        }
    }
    return out;
}

class ItemListExtrasTest : public DocumentTestEnv {};

}  // namespace

TEST_F(ItemListExtrasTest, ReadableNameAndTriStates)
{
    const BmItemPtr a = add(nullptr, BmItem::Bookmark, "~a");
    const BmItemPtr b = add(nullptr, BmItem::Folder, "b");
    a->setSorted(Value(true));
    b->setSorted(Value(false));
    const BmItemPtr c = add(nullptr, BmItem::Folder, "~c");  // no "sorted" at all

    EXPECT_EQ(readableName({a}), "~a");
    EXPECT_EQ(readableName({a, b}), "items");
    EXPECT_EQ(readableName({}), "items");

    struct Case {
        BmItemList items;
        int sorted, tilde;
    } cases[] = {
        {{a, b}, -1, -1}, {{b}, 0, 0}, {{b, c}, 0, -1}, {{a}, 1, 1}, {{a, c}, -1, 1}, {{}, kItemListEmptyAnswer,
                                                                                      kItemListEmptyAnswer},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(allSorted(k.items), k.sorted) << readableName(k.items).toStdString();
        EXPECT_EQ(allHaveNamePrefix(k.items, QStringLiteral("~")), k.tilde) << readableName(k.items).toStdString();
    }
}

TEST_F(ItemListExtrasTest, SortingPrefixNeedsSortedParentNameSortAndPlainItems)
{
    const auto doc = BmDoc::bmDocWithBrowfile(Browfile::browfileEasyBuiltinWithBrowservName("Safari", QString()));
    ASSERT_TRUE(doc);
    const BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    const BmItemPtr bar = add(root, BmItem::Bar, "bar");
    bar->setSorted(Value(true));
    const BmItemPtr sortedFolder = add(bar, BmItem::Folder, "S");
    sortedFolder->setSorted(Value(true));
    const BmItemPtr plainFolder = add(bar, BmItem::Folder, "P");
    const BmItemPtr x = add(sortedFolder, BmItem::Bookmark, "x", "http://x.example/");
    const BmItemPtr sep = add(sortedFolder, BmItem::Separator, "");
    const BmItemPtr y = add(plainFolder, BmItem::Bookmark, "y", "http://y.example/");
    doc->setTreeWithRoot(root, false);

    EXPECT_TRUE(allCanAcceptSortingPrefix({}));
    EXPECT_TRUE(allCanAcceptSortingPrefix({x, sortedFolder}));
    EXPECT_FALSE(allCanAcceptSortingPrefix({x, y})) << "a folder that is not marked sorted";
    EXPECT_FALSE(allCanAcceptSortingPrefix({x, sep})) << "a separator";
    EXPECT_FALSE(allCanAcceptSortingPrefix({bar})) << "a collection";
    EXPECT_FALSE(allCanAcceptSortingPrefix({add(nullptr, BmItem::Bookmark, "loose")})) << "no parent";

    doc->browfile()->setSortBy(Value(1));
    EXPECT_FALSE(allCanAcceptSortingPrefix({x})) << "the collection sorts by address";
    doc->close();
}

TEST_F(ItemListExtrasTest, UrlsFormattedAsList)
{
    const BmItemPtr folder = add(nullptr, BmItem::Folder, "F");
    add(folder, BmItem::Bookmark, "p", "http://p.example/");
    add(add(folder, BmItem::Folder, "G"), BmItem::Bookmark, "q", "http://q.example/");
    add(folder, BmItem::Separator, "");
    const BmItemPtr r = add(nullptr, BmItem::Bookmark, "r", "http://r.example/");

    EXPECT_EQ(urlsFormattedAsList({folder, r}), "http://p.example/\nhttp://q.example/\nhttp://r.example/");
    EXPECT_EQ(urlsFormattedAsList({add(nullptr, BmItem::Folder, "empty")}), "");
    EXPECT_EQ(urlsFormattedAsList({}), "");

    // A bookmark without an address is left out; the ones after it still count.
    const BmItemPtr noUrl = add(nullptr, BmItem::Bookmark, "none");
    EXPECT_EQ(urlsFormattedAsList({noUrl, r}), "http://r.example/");
    EXPECT_EQ(urlsFormattedAsList({r, noUrl, folder}), "http://r.example/\nhttp://p.example/\nhttp://q.example/");
}

TEST_F(ItemListExtrasTest, ChopAtSeparators)
{
    const BmItemPtr a = add(nullptr, BmItem::Bookmark, "a"), b = add(nullptr, BmItem::Folder, "b"),
                    c = add(nullptr, BmItem::Bookmark, "c");
    const BmItemPtr s1 = add(nullptr, BmItem::Separator, "s1"), s2 = add(nullptr, BmItem::Separator, "s2");

    EXPECT_EQ(describe(chopAtSeparators({a, b, s1, c})), QStringList({"[a,b]", "-", "[c]"}));
    EXPECT_EQ(describe(chopAtSeparators({s1})), QStringList({"-"}));
    EXPECT_EQ(describe(chopAtSeparators({s1, s2, a, s1})), QStringList({"-", "-", "[a]", "-"}));
    EXPECT_TRUE(chopAtSeparators({}).empty());
}

TEST_F(ItemListExtrasTest, OrderByOneKeyIgnoresCase)
{
    BmItemList items;
    for (const char *name : {"b", "C", "a", "B2"})
        items.push_back(add(nullptr, BmItem::Bookmark, QString::fromLatin1(name)));
    std::stable_sort(items.begin(), items.end(), sortDescriptorsByOneKey(QStringLiteral("name")));
    QStringList names;
    for (const BmItemPtr &i : items)
        names << i->name();
    EXPECT_EQ(names, QStringList({"a", "b", "B2", "C"}));

    // Sorting on keys made once gives the same order, equal texts kept in their order.
    BmItemList many;
    for (const char *name : {"Zebra", "äpfel", "apple", "B", "b", "10 sites", "", "Éclair", "eclair", "zebra", "Apple"})
        many.push_back(add(nullptr, BmItem::Bookmark, QString::fromUtf8(name)));
    BmItemList byComparison = many, byKeys = many;
    std::stable_sort(byComparison.begin(), byComparison.end(), sortDescriptorsByOneKey(QStringLiteral("name")));
    sortItemsByOneKey(byKeys, QStringLiteral("name"));
    EXPECT_EQ(byKeys, byComparison);
}

TEST_F(ItemListExtrasTest, KeptCallsCopyTheirArgumentsAndSkipAGoneTarget)
{
    struct Target {
        QStringList got;
        void note(const QString &s, int n) { got << QStringLiteral("%1 %2").arg(s).arg(n); }
    };
    auto target = std::make_shared<Target>();
    QString text = QStringLiteral("first");
    const auto call = invocationWithTarget(target, &Target::note, text, 7);
    text = QStringLiteral("changed");
    call();
    EXPECT_EQ(target->got, QStringList({"first 7"}));

    std::weak_ptr<Target> weak = target;
    target.reset();
    call();  // the target is gone: nothing happens
    EXPECT_TRUE(weak.expired());
}

TEST_F(ItemListExtrasTest, CallsOnTheMainThread)
{
    QStringList order;
    performOnMainThread([&] { order << "queued"; }, false);
    performOnMainThread([&] { order << "at once"; }, true);
    EXPECT_EQ(order, QStringList({"at once"})) << "not waiting: queued even on the main thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(order, QStringList({"at once", "queued"}));
}
