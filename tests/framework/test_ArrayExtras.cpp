/*
 * Exercises helper functions for string lists, value arrays and dictionaries by passing small
 * literal inputs and comparing whole results, so order and duplicates count. The tests share no
 * state. Within the add and remove test, though, the checks after the case table run on one list
 * that successive calls change, so their sequence matters. The ancestor-replacing helper is tried
 * on real folders in a temporary directory, because its results come from what is on disk.
 */
#include <gtest/gtest.h>

#include "framework/ArrayExtras.h"
#include "framework/DictionaryExtras.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

using platform::Array;
using platform::Dict;
using platform::Value;

TEST(ArrayExtras, Queries)
{
    // Order is ignored but repeats are counted: two "a" and one "b" do not match one "a" and two
    // "b".
    EXPECT_TRUE(KxIsEqualToIgnoringOrder(QStringList({"a", "b", "a"}), QStringList({"b", "a", "a"})));
    EXPECT_FALSE(KxIsEqualToIgnoringOrder(QStringList({"a", "b", "b"}), QStringList({"b", "a", "a"})));
    EXPECT_FALSE(KxIsEqualToIgnoringOrder(QStringList({"a"}), QStringList({"a", "a"})));

    const QStringList paths = {"/x/y", "/a/b/c", "/a"};
    // Index 1 lies below "/a/b" and does not count; "/a" at index 2 is its ancestor.
    EXPECT_EQ(KxIndexOfPathWhichIsOrIsAncestorOf(paths, "/a/b"), 2);
    EXPECT_EQ(KxIndexOfPathWhichIsDescendantOf(paths, "/a"), 1);
    EXPECT_EQ(KxIndexOfPathWhichIsDescendantOf(paths, "/q"), KxNotFound);
    EXPECT_EQ(KxIndexOfStringWhichHasPrefix(paths, "/a"), 1);

    EXPECT_EQ(KxArrayByReversingOrder(QStringList({"1", "2", "3"})), QStringList({"3", "2", "1"}));
    // Both bounds are included, and an end below the start gives an empty array.
    EXPECT_EQ(KxArrayOfIntegers(2, 4), Array({2, 3, 4}));
    EXPECT_TRUE(KxArrayOfIntegers(3, 2).empty());
    EXPECT_EQ(KxStringsFromNumbers(Array{1, 2.5, true}), QStringList({"1", "2.5", "1"}));
    EXPECT_EQ(KxLowercaseStringArray({"AbC"}), QStringList({"abc"}));
    // A string of whitespace alone is trimmed to "" and keeps its place in the result.
    EXPECT_EQ(KxArrayByTrimmingWhitespaceFromStringsAndRemovingEmptyStrings({" a\t", "   ", "b"}),
              QStringList({"a", "", "b"}));
}

TEST(ArrayExtras, AddMoveRemove)
{
    struct Case {
        QStringList list;
        const char *object;
        // Position in the list once the object has been taken out: moving "a" to 2 in a, b, c
        // gives b, c, a. An index past the end means the end.
        size_t index;
        // True only for a new entry; a move reports false although the list changes.
        bool result;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, "d", 1, true, {"a", "d", "b", "c"}},
        {{"a", "b", "c"}, "d", 99, true, {"a", "b", "c", "d"}},
        {{"a", "b", "c"}, "b", 1, false, {"a", "b", "c"}},   // already there
        {{"a", "b", "c"}, "c", 99, false, {"a", "b", "c"}},  // at the end, index beyond it
        {{"a", "b", "c"}, "a", 2, false, {"b", "c", "a"}},   // moved
        {{"a", "b", "c"}, "c", 0, false, {"c", "a", "b"}},
    };
    for (const Case &c : cases) {
        QStringList list = c.list;
        EXPECT_EQ(KxAddIfNotAlreadyIn(list, QString::fromLatin1(c.object), c.index), c.result) << c.object;
        EXPECT_EQ(list, c.after) << c.object << " " << c.index;
    }

    QStringList list = {"a"};
    EXPECT_FALSE(KxAddIfNotAlreadyIn(list, QString(), 0));  // nil
    EXPECT_FALSE(KxAddIfNotAlreadyIn(list, QStringLiteral("a")));
    EXPECT_TRUE(KxAddIfNotAlreadyIn(list, QStringLiteral("b")));
    KxAddIfNotAlreadyInObjects(list, QStringList({"b", "c", "c"}));
    EXPECT_EQ(list, QStringList({"a", "b", "c"}));
    EXPECT_TRUE(KxRemoveIfIn(list, QStringLiteral("b")));
    EXPECT_FALSE(KxRemoveIfIn(list, QStringLiteral("b")));
    // The flag picks adding or removing: a, c becomes a, c, d and then c, d.
    EXPECT_TRUE(KxCleanlyAddRemove(list, true, QStringLiteral("d")));
    EXPECT_TRUE(KxCleanlyAddRemove(list, false, QStringLiteral("a")));
    // A null string is skipped here, while the next call adds its fallback instead.
    KxAddSafely(list, QString());
    KxAddObjectOrIfNil(list, QString(), QStringLiteral("none"));
    EXPECT_EQ(list, QStringList({"c", "d", "none"}));
    KxRemoveObjects(list, QStringList({"d", "none", "zz"}));
    EXPECT_EQ(list, QStringList({"c"}));

    QStringList paths = {"/a/b", "/a/b/c", "/a/bc", "/a/b/c/d"};
    // The path itself stays, and so does "/a/bc", which shares its characters but is not below it.
    KxRemoveAllDescendantsOfPath(paths, "/a/b");
    EXPECT_EQ(paths, QStringList({"/a/b", "/a/bc"}));
}

// A selection of folders in a file chooser: the path and its ancestors are replaced by
// their other entries.
TEST(ArrayExtras, RemovePathAndAncestorsAddingOtherChildren)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char *p : {"top/mid/keep1", "top/mid/target/inner", "top/other"})
        ASSERT_TRUE(QDir().mkpath(root + "/" + p));
    QStringList selection = {root + "/top"};
    // "top" gives way to "other" and "mid", and "mid", being an ancestor of the target, gives way
    // to "keep1".
    KxRemovePathAndAnyAncestorsAddingOtherChildren(selection, root + "/top/mid/target", root);
    // Sorting keeps the comparison independent of the order in which children were added.
    selection.sort();
    EXPECT_EQ(selection, QStringList({root + "/top/mid/keep1", root + "/top/other"}));
}

TEST(DictionaryExtras, InverseListAndDates)
{
    const Dict d{{"one", 1}, {"uno", 1}, {"two", 2.9}};
    // "one" and "uno" share the value 1 and "uno" is kept; 2.9 is cut to 2, not rounded.
    EXPECT_EQ(KxInverseDictionaryOfIntegerNumbers(d), Dict({{"1", "uno"}, {"2", "two"}}));
    EXPECT_EQ(KxFormatAsList(Dict{{"a", "x"}, {"b", 2}}), QStringLiteral("a: x\nb: 2"));
    EXPECT_EQ(KxFormatAsList(Dict{}), QStringLiteral(""));
    const Dict early{{"Date", Value::date(10)}};
    const Dict late{{"Date", Value::date(20)}};
    EXPECT_EQ(KxSortByDateKey(early, late), -1);
    EXPECT_EQ(KxSortByDateKey(late, early), 1);
    EXPECT_EQ(KxSortByDateKey(late, late), 0);
}
