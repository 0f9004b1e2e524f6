// The tree searcher: the text rules, each kind of criterion (dates on an injected clock), which
// kinds of item a criterion applies to, and the walk.

#include "app/document/QuendleSearchCriterion.h"
#include "app/document/QuendleTreeSearcher.h"
#include "itemcore/QtPrinting.h"

#include <gtest/gtest.h>

using platform::Value;

namespace {

// A fixed present, in seconds. Dates in the tree are offsets from it, so the age tests give the
// same result on any day.
constexpr double kNow = 800000000.0;

// Attaches the new item under parent and returns it so that children can be hung below it. The
// order of calls gives the order of siblings, on which the expected lists depend.
BmItemPtr add(const BmItemPtr &parent, uint32_t type, const QString &name, const platform::Dict &attrs = {})
{
    BmItemPtr item = BmItem::bmItemNodeType(type);
    item->setName(Value(name));
    item->addEntriesFromDictionary(attrs);
    item->setToQuendleParent(parent);
    return item;
}

// root "Everything"
//   bar: "News" (sorted) [ "news daily" (2 tags, 404, added an hour ago), "Sub" [ "deep" ] ]
//   menu: "Recipes" (1 tag, 200, added two days ago, empty comments), "plain" (nothing)
BmItemPtr makeTree()
{
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    root->setName(Value(QStringLiteral("Everything")));
    BmItemPtr bar = add(root, BmItem::Bar, "bar");
    BmItemPtr news = add(bar, BmItem::Folder, "News", {{"sorted", Value(true)}});
    // Its age is exactly 3600 s, the edge of the one-hour criterion, which must still let it
    // through.
    add(news, BmItem::Bookmark, "news daily",
        {{"url", Value(QStringLiteral("http://news.example/"))},
         {"tags", Value(platform::StringSet{"world", "local"})},
         {"code", Value(int64_t(404))},
         {"adddate", Value::date(kNow - 3600)}});
    BmItemPtr sub = add(news, BmItem::Folder, "Sub");
    add(sub, BmItem::Bookmark, "deep", {{"url", Value(QStringLiteral("http://deep.example/"))}});
    // Neither bookmark nor container: it is absent from the expected lists, even where both kinds
    // are asked for.
    add(sub, BmItem::Separator, "");
    BmItemPtr menu = add(root, BmItem::Menu, "menu");
    // At 172800 s old it falls outside 24 hours but inside 7 days. Its comments are present but
    // empty, which the empty-target cases tell apart from having none.
    add(menu, BmItem::Bookmark, "Recipes",
        {{"url", Value(QStringLiteral("http://food.example/Recipes"))},
         {"tags", Value(platform::StringSet{"food"})},
         {"code", Value(int64_t(200))},
         {"comments", Value(QString(""))},
         {"adddate", Value::date(kNow - 2 * 86400)}});
    // Has no code and no date, so number and date criteria must drop it rather than let a missing
    // value pass.
    add(menu, BmItem::Bookmark, "plain");
    return root;
}

using Criteria = QuendleTreeSearcher::Criteria;
// Date and yes/no criteria say everything with their operator and leave value at kNoValue; number
// criteria pass the figure to compare with.
std::shared_ptr<QuendleSearchCriterion> crit(const char *key, int type, int op, int value = QuendleSearchCriterion::kNoValue)
{
    return std::make_shared<QuendleSearchCriterion>(QString::fromLatin1(key), type, op, value);
}

// Keeps the order of the result, so comparing the lists also checks the walk: a container comes
// before its contents, and News with all below it before Recipes.
QStringList names(const BmItemList &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i->name();
    return out;
}

}  // namespace

// Runs one table of searches over the same tree. An item is found when its kind is asked for, its
// text passes and no criterion excludes it. In the last case "e" leaves news daily, deep and
// Recipes, a code above 0 drops deep, and the 24 hours drop Recipes.
TEST(QuendleTreeSearcher, TextRulesCriteriaAndWalk)
{
    using S = QuendleTreeSearcher;
    using C = QuendleSearchCriterion;
    const struct Case {
        const char *what;
        // The value 3 asks for bookmarks and containers together.
        int searchFor;
        // An empty target is contained in any value that exists, but equals only an empty one. An
        // item lacking the key matches neither way, so searching comments finds Recipes alone.
        QString target;
        // One matching key is enough: Recipes is found through its url although its comments come
        // first and do not match. Tags are searched as one joined text, so ", " finds the item
        // with two tags and not the one with a single tag.
        QStringList keys;
        // A comparison, optionally combined with kIgnoreCase. With no comparison in it the text
        // test is skipped, so "zzz" still finds all four bookmarks; an unknown comparison finds
        // nothing.
        int rule;
        // A criterion excludes only items of the kinds its key applies to. With sorted = yes, the
        // bar, Sub and menu drop out while the bookmarks stay, though none of them has that
        // attribute.
        Criteria criteria;
        QStringList expected;
    } cases[] = {
        {"no text test", S::kSearchBookmarks, "zzz", {"name"}, S::kIgnoreCase, {}, {"news daily", "deep", "Recipes", "plain"}},
        {"empty target, contains: every named item", S::kSearchBookmarks, "", {"name"}, S::kContains, {},
         {"news daily", "deep", "Recipes", "plain"}},
        {"empty target, equals: empty values only", S::kSearchBookmarks, "", {"comments"}, S::kEquals, {}, {"Recipes"}},
        {"empty target, nil everywhere", S::kSearchBookmarks, "", {"comments"}, S::kContains, {}, {"Recipes"}},
        {"case-insensitive begins with", 3, "News", {"NAME"}, S::kIgnoreCase | S::kBeginsWith, {}, {"News", "news daily"}},
        {"case-sensitive begins with", 3, "News", {"name"}, S::kBeginsWith, {}, {"News"}},
        {"begins with, found later in the name", 3, "daily", {"name"}, S::kBeginsWith, {}, {}},
        {"ends with on the second key", S::kSearchBookmarks, "Recipes", {"comments", "url"}, S::kEndsWith, {},
         {"Recipes"}},
        {"equals", S::kSearchBookmarks, "deep", {"name"}, S::kEquals, {}, {"deep"}},
        {"contains", S::kSearchBookmarks, "example", {"url"}, S::kContains, {}, {"news daily", "deep", "Recipes"}},
        {"unknown comparison matches nothing", S::kSearchBookmarks, "deep", {"name"}, 0xA000, {}, {}},
        {"tags as joined text", S::kSearchBookmarks, ", ", {"tags"}, S::kContains, {}, {"news daily"}},
        {"containers only, nested folders too", S::kSearchContainers, "", {"name"}, S::kContains, {},
         {"bar", "News", "Sub", "menu"}},
        {"date within 24 hours", S::kSearchBookmarks, "", {}, 0, {crit("adddate", C::kDate, C::kLast24Hours)},
         {"news daily"}},
        {"date within 7 days", S::kSearchBookmarks, "", {}, 0, {crit("adddate", C::kDate, C::kLast7Days)},
         {"news daily", "Recipes"}},
        {"date within an hour: an age of exactly 3600 s passes", S::kSearchBookmarks, "", {}, 0,
         {crit("adddate", C::kDate, C::kLast60Minutes)}, {"news daily"}},
        {"date, unknown operator", S::kSearchBookmarks, "", {}, 0, {crit("adddate", C::kDate, 17)}, {}},
        {"number >= 400", S::kSearchBookmarks, "", {}, 0, {crit("code", C::kNumber, C::kGreaterOrEqual, 400)},
         {"news daily"}},
        {"number < 400", S::kSearchBookmarks, "", {}, 0, {crit("code", C::kNumber, C::kLess, 400)}, {"Recipes"}},
        {"number =", S::kSearchBookmarks, "", {}, 0, {crit("code", C::kNumber, C::kEqual, 200)}, {"Recipes"}},
        {"number, unknown operator", S::kSearchBookmarks, "", {}, 0, {crit("code", C::kNumber, 300, 200)}, {}},
        {"bool sorted applies to containers only", 3, "", {}, 0, {crit("sorted", C::kBool, C::kYes)},
         {"News", "news daily", "deep", "Recipes", "plain"}},
        {"bool no: missing counts as no", S::kSearchContainers, "", {}, 0, {crit("sorted", C::kBool, C::kNo)},
         {"bar", "Sub", "menu"}},
        {"criterion on a key of no kind applies to nothing", S::kSearchBookmarks, "", {}, 0,
         {crit("name", C::kBool, C::kYes)}, {"news daily", "deep", "Recipes", "plain"}},
        {"text and criteria together", S::kSearchBookmarks, "e", {"name"}, S::kContains,
         {crit("code", C::kNumber, C::kGreater, 0), crit("adddate", C::kDate, C::kLast24Hours)}, {"news daily"}},
    };
    // Has to be set before the searches, since the date criteria measure ages against it.
    QuendleTreeSearcher::clock = [] { return kNow; };
    const BmItemPtr root = makeTree();
    // Failures here do not stop the loop, so the remaining cases still run and the clock is put
    // back afterwards.
    for (const Case &c : cases)
        EXPECT_EQ(names(QuendleTreeSearcher::searchFor(c.searchFor, c.target, c.keys, c.rule, c.criteria, root)),
                  c.expected)
            << c.what;
    // The clock is static and outlives this test; left in place, it would freeze the time for
    // later ones.
    QuendleTreeSearcher::clock = nullptr;
}

TEST(QuendleTreeSearcher, RootIsNeverTested)
{
    // The search would match the root's name exactly and asks for containers too, so an empty
    // result shows that the walk begins with the root's children.
    const BmItemPtr root = makeTree();
    const BmItemList found = QuendleTreeSearcher::searchFor(3, "Everything", {"name"}, QuendleTreeSearcher::kEquals, {},
                                                            root);
    EXPECT_TRUE(found.empty());
    // A null root gives an empty list, not a crash.
    EXPECT_TRUE(QuendleTreeSearcher::searchFor(3, "", {"name"}, 0, {}, nullptr).empty());
}

TEST(QuendleSearchCriterion, KeyDecidesTheKindsItAppliesTo)
{
    // The criteria are all built as yes/no ones, code and adddate included, so the differences
    // between rows come from the key and not from the type.
    const struct {
        const char *key;
        bool bookmarks, containers;
    } cases[] = {
        {"code", true, false},   {"adddate", true, true},  {"sorted", false, true},
        {"falsealarm", true, false}, {"visitcount", true, false}, {"elsewhere", false, false},
    };
    for (const auto &c : cases) {
        QuendleSearchCriterion k(QString::fromLatin1(c.key), QuendleSearchCriterion::kBool, QuendleSearchCriterion::kYes);
        EXPECT_EQ(k.canExcludeBookmarks(), c.bookmarks) << c.key;
        EXPECT_EQ(k.canExcludeContainers(), c.containers) << c.key;
    }
    // An unknown key leaves the kinds as they were.
    QuendleSearchCriterion k(QStringLiteral("sorted"), QuendleSearchCriterion::kBool, QuendleSearchCriterion::kYes);
    k.setKey(QStringLiteral("other"));
    // A criterion built with an unknown key applies to no kind, as "elsewhere" shows, so this true
    // can only be left from "sorted".
    EXPECT_TRUE(k.canExcludeContainers());
}
