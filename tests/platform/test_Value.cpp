#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "platform/Value.h"

using namespace platform;

TEST(Value, NilNullAndEmptyStayDistinct)
{
    Value nil;
    Value null = Value::null();
    Value empty = QString();
    EXPECT_TRUE(nil.isNil());
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(empty.isString());
    EXPECT_NE(nil, null);
    EXPECT_NE(nil, empty);
    EXPECT_NE(null, empty);
    EXPECT_NE(Value(Array{}), Value());
    EXPECT_EQ(Value(Array{}), Value(Array{}));
}

TEST(Value, NumbersCompareByValueButKeepTheirType)
{
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value(2), Value(2.5));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_TRUE(Value(1).isInteger());
    EXPECT_EQ(Value(2.9).toInt(), 2);
    EXPECT_EQ(Value(-2.9).toInt(), -2);
    EXPECT_EQ(Value(1e300).toInt(), INT64_MAX);
}

TEST(Value, ContainersCopyOnWrite)
{
    Value a = Array{Value(1), Value("x")};
    Value b = a;
    b.mutableArray().push_back(Value(3));
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(b.count(), 3);

    Value d = Dict{{"b", 2}, {"a", 1}};
    Value e = d;
    e.mutableDict().insert("c", 3);
    EXPECT_EQ(d.count(), 2);
    EXPECT_EQ(e["c"].toInt(), 3);
    EXPECT_TRUE(d["c"].isNil());
    EXPECT_EQ(d.dict().keys(), (QStringList{"a", "b"}));
}

TEST(Value, DictKeepsUtf16OrderAndRemovesOnNil)
{
    Dict d;
    d.insert(QString::fromUtf16(u"\u00e9"), 1);
    d.insert("Z", 2);
    d.insert("a", 3);
    d.insert(QString::fromUtf16(u"\U0001F600"), 4);  // surrogate pair sorts before U+E000..
    d.insert(QString::fromUtf16(u"\uFF21"), 5);
    EXPECT_EQ(d.keys(), (QStringList{"Z", "a", QString::fromUtf16(u"\u00e9"),
                                     QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\uFF21")}));
    d.insert("a", Value());
    EXPECT_FALSE(d.contains("a"));
    d.append("b", 9);
    d.append("A", 8);
    EXPECT_EQ(d.keys().first(), QStringLiteral("A"));
}

TEST(Value, DeepEquality)
{
    Value x = Dict{{"k", Array{Value(1), Dict{{"z", Value::null()}}}}, {"s", StringSet{"a", "b"}}};
    Value y = Dict{{"k", Array{Value(1.0), Dict{{"z", Value::null()}}}}, {"s", StringSet{"b", "a"}}};
    EXPECT_EQ(x, y);
    y.mutableDict().insert("s", StringSet{"a"});
    EXPECT_NE(x, y);
    EXPECT_EQ(Value::date(1.5), Value(Date{1.5}));
    EXPECT_NE(Value::date(1.5), Value(1.5));
}

// A real or date that is not a number (a binary property list can hold either) equals itself, so
// the same file read twice, or a collection compared with what it would write, compares equal.
TEST(Value, NotANumberEqualsItself)
{
    const double nan = std::nan("");
    EXPECT_EQ(Value(nan), Value(nan));
    EXPECT_EQ(Value::date(nan), Value::date(nan));
    EXPECT_EQ(Value(Dict{{"d", Value::date(nan)}, {"r", Value(Array{Value(nan)})}}),
              Value(Dict{{"d", Value::date(nan)}, {"r", Value(Array{Value(nan)})}}));
    EXPECT_NE(Value(nan), Value(0.0));
    EXPECT_NE(Value(nan), Value(0));
    EXPECT_NE(Value::date(nan), Value::date(0.0));
}

TEST(Value, DictCopiesShareUntilOneIsWritten)
{
    Dict a{{"b", 2}, {"d", 4}};
    Dict b = a;
    const Value *before = &a["b"];
    EXPECT_EQ(&b["b"], before);  // one block for both

    // Every kind of write gives the written copy its own entries and leaves the other as it was.
    b.insert("c", 3);  // between two keys
    *b.find_value("b") = Value(20);
    b.remove("d");
    for (auto &[key, value] : b)
        if (key == QLatin1String("c"))
            value = Value(30);
    EXPECT_EQ(a.keys(), (QStringList{"b", "d"}));
    EXPECT_EQ(a["b"].toInt(), 2);
    EXPECT_EQ(&a["b"], before);
    EXPECT_EQ(b.keys(), (QStringList{"b", "c"}));
    EXPECT_EQ(b["b"].toInt(), 20);
    EXPECT_EQ(b["c"].toInt(), 30);

    // Growing past the first block, inserting before every key and clearing a shared copy.
    Dict big;
    for (int i = 99; i >= 0; --i)
        big.insert(QString::number(i).rightJustified(3, QLatin1Char('0')), i);
    Dict shared = big;
    shared.clear();
    EXPECT_TRUE(shared.isEmpty());
    ASSERT_EQ(big.size(), 100);
    int expected = 0;
    for (const auto &[key, value] : big)
        EXPECT_EQ(value.toInt(), expected++) << key.toStdString();
    EXPECT_EQ(big["042"].toInt(), 42);
    EXPECT_TRUE(big["42"].isNil());
    EXPECT_EQ(Value(big), Value(Dict(big)));
}

TEST(Value, DictLooksUpSortedKeysInOneWalk)
{
    const Dict d{{"", 0}, {"Title", 1}, {"URLString", 2}, {"title", 3}, {QString::fromUtf16(u"\u00e9"), 4}};
    // Wanted keys absent before, between and after the stored ones, and a key that is a
    // prefix of a stored one.
    const QString empty, a("A"), title("Title"), url("URL"), urlString("URLString"), lower("title"), z("z"),
        accent(QString::fromUtf16(u"\u00e9")), last(QString::fromUtf16(u"\uFF21"));
    const QString *const wanted[] = {&empty, &a, &title, &url, &urlString, &lower, &z, &accent, &last};
    const Value *found[std::size(wanted)];
    d.lookUpSorted(wanted, found);
    const int expected[] = {0, -1, 1, -1, 2, 3, -1, 4, -1};
    for (size_t i = 0; i < std::size(wanted); ++i) {
        if (expected[i] < 0) {
            EXPECT_EQ(found[i], nullptr) << wanted[i]->toStdString();
        } else {
            ASSERT_NE(found[i], nullptr) << wanted[i]->toStdString();
        }
        if (found[i]) {
            EXPECT_EQ(found[i]->toInt(), expected[i]) << wanted[i]->toStdString();
        }
    }
    // An empty dictionary finds nothing.
    const Value *none[std::size(wanted)];
    Dict().lookUpSorted(wanted, none);
    for (const Value *v : none)
        EXPECT_EQ(v, nullptr);
}
