#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>

#include <cmath>
#include <functional>

using namespace platform;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

QByteArray be(uint64_t v, int n)
{
    QByteArray out(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}

// Assembles a binary property list from raw objects (references one byte wide unless
// told), so that broken files can be described object by object.
struct Assembly {
    Assembly() = default;
    Assembly(std::vector<QByteArray> objects_, uint64_t top_ = 0, int refSize_ = 1, int offsetSize_ = 2,
             std::function<void(QByteArray &)> patch_ = {})
        : objects(std::move(objects_)), top(top_), refSize(refSize_), offsetSize(offsetSize_),
          patch(std::move(patch_))
    {
    }

    std::vector<QByteArray> objects;
    uint64_t top = 0;
    int refSize = 1;
    int offsetSize = 2;
    std::function<void(QByteArray &)> patch;  // applied to the finished bytes

    QByteArray build() const
    {
        QByteArray out("bplist00");
        QByteArray table;
        for (const QByteArray &o : objects) {
            table += be(uint64_t(out.size()), offsetSize);
            out += o;
        }
        const uint64_t tablePos = uint64_t(out.size());
        out += table;
        out += QByteArray(6, '\0');
        out += char(offsetSize);
        out += char(refSize);
        out += be(objects.size(), 8);
        out += be(top, 8);
        out += be(tablePos, 8);
        if (patch)
            patch(out);
        return out;
    }
};

Value readOk(const QByteArray &data)
{
    PlistError error;
    Value v = PropertyList::readBinary(data, &error);
    EXPECT_TRUE(error.ok()) << error.message.toStdString();
    return v;
}

Value roundTrip(const Value &v)
{
    PlistError error;
    const QByteArray data = PropertyList::writeBinary(v, &error);
    EXPECT_TRUE(error.ok()) << error.message.toStdString();
    return readOk(data);
}

Value nestedArrays(int levels)
{
    Value v = Array{};
    for (int i = 1; i < levels; ++i)
        v = Array{v};
    return v;
}

double since2001(int y, int mo, int d, int h, int mi, int s, int ms)
{
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    return double(t.toMSecsSinceEpoch()) / 1000.0 - Date::kUnixOffset;
}

}  // namespace

TEST(PlistBinary, RealWorldFilesReadAndRewriteValueEqual)
{
    const QString root = testsupport::realworldFixturesDir();
    ASSERT_REALWORLD_FIXTURE(root);
    int files = 0;
    for (const char *sub : {"plist-apple-binary", "safari"}) {
        const QDir dir(root + QLatin1Char('/') + QLatin1String(sub));
        for (const QString &name : dir.entryList(QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            const QByteArray data = testsupport::readFile(dir.filePath(name));
            PlistError error;
            const Value v = PropertyList::readBinary(data, &error);
            ASSERT_TRUE(error.ok()) << error.message.toStdString();
            EXPECT_EQ(roundTrip(v), v);
            ++files;
        }
    }
    EXPECT_GE(files, 22);
}

// Written back with the layout the reader learned, a file of the platform's writer comes out
// byte for byte where our values hold all it holds. The others, and why not.
TEST(PlistBinary, RealWorldFilesComeBackByteForByte)
{
    const QString root = testsupport::realworldFixturesDir();
    ASSERT_REALWORLD_FIXTURE(root);
    struct Case {
        const char *file;
        bool identical;
    };
    const Case cases[] = {
        // Another writer (keys sorted): numbers and true and false an object for each use.
        {"plist-apple-binary/appletv-airplay-playback-info.bplist", true},
        // The unsigned 64-bit integer is kept as a real.
        {"plist-apple-binary/cf-int64-and-128bit-unsigned.bplist", false},
        {"plist-apple-binary/cf-negative-numbers-pair.bplist", true},
        {"plist-apple-binary/cf-simple-all-types-unicode.bplist", true},
        {"plist-apple-binary/cf-test1-bool-int-real-date-data.bplist", true},
        {"plist-apple-binary/emoji-astral-utf16-pair.bplist", true},
        {"plist-apple-binary/ios-nsuserdefaults-year1-dates.bplist", true},
        // Another writer: values written once for each use, non-ASCII bytes in ASCII strings.
        {"plist-apple-binary/itunes-library-small-sortedkeys.bplist", false},
        // Equal strings, reals and data as separate objects (the program that wrote them held
        // separate copies), written back as the reader found them.
        {"plist-apple-binary/nskeyedarchiver-custom-class.bplist", true},
        {"plist-apple-binary/nskeyedarchiver-mutabledict-uid.bplist", true},
        {"plist-apple-binary/osx1011-cfprefs-com.apple.AppleMultitouchTrackpad.bplist", true},
        {"plist-apple-binary/osx1011-cfprefs-com.apple.Terminal.bplist", true},
        {"plist-apple-binary/osx1011-cfprefs-com.apple.calculateframework-reals.bplist", true},
        {"plist-apple-binary/osx1011-cfprefs-com.apple.symbolichotkeys.bplist", true},
        {"plist-apple-binary/safari9-SearchDescriptions.bplist", true},
        {"plist-apple-binary/xcode-compiled-ios-Info-cjk-utf16.bplist", true},
        {"plist-apple-binary/xcode-compiled-ios-Info-utf16.bplist", true},
        {"safari/safari11-2018-root-only-cloudkit-sync.bookmarks.plist", true},
        {"safari/safari12-2019-root-only-empty.bookmarks.plist", true},
        {"safari/safari7-2014-icloud-sync-serverdata.bookmarks.plist", true},
        {"safari/safari8-2015-defaults-readinglist.bookmarks.plist", true},
        {"safari/safari9-2016-defaults-readinglist.bookmarks.plist", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray data = testsupport::readFile(root + QLatin1Char('/') + QLatin1String(c.file));
        PlistReadInfo info;
        PlistError error;
        const Value v = PropertyList::read(data, &info, &error);
        ASSERT_TRUE(error.ok()) << error.message.toStdString();
        const QByteArray back = PropertyList::writeBinary(v, &error, info.binaryLayout);
        ASSERT_TRUE(error.ok()) << error.message.toStdString();
        EXPECT_EQ(back == data, c.identical);
        // Through the layout's form as a value, as a store keeps it.
        EXPECT_EQ(PropertyList::writeBinary(v, &error, PlistBinaryLayout::fromValue(info.binaryLayout.toValue())),
                  back);
    }
}

// A dictionary goes back with its keys in the order read; a set of keys not read, or read in
// two orders, goes sorted.
TEST(PlistBinary, KeyOrdersRead)
{
    // {"b": 1, "a": 2} with its keys listed b, a; {"z": 3, "y": 4} listed y, z (sorted).
    const QByteArray file = Assembly({bytes({0xA2, 1, 6}),          // [dict, dict]
                                      bytes({0xD2, 2, 3, 4, 5}),    // keys b, a
                                      bytes({0x51, 'b'}), bytes({0x51, 'a'}),
                                      bytes({0x10, 1}), bytes({0x10, 2}),
                                      bytes({0xD2, 7, 8, 9, 10}),   // keys y, z
                                      bytes({0x51, 'y'}), bytes({0x51, 'z'}),
                                      bytes({0x10, 4}), bytes({0x10, 3})},
                                     0, 1, 1)
                                .build();
    PlistReadInfo info;
    const Value v = PropertyList::read(file, &info);
    ASSERT_EQ(v, Value(Array{Dict{{"a", 2}, {"b", 1}}, Dict{{"y", 4}, {"z", 3}}}));
    EXPECT_EQ(info.binaryLayout.keyOrders.toValue(), Value(Array{Array{"b", "a"}}));
    EXPECT_EQ(PropertyList::writeBinary(v, nullptr, info.binaryLayout), file);

    // Written without the orders read: sorted.
    const QByteArray sorted = PropertyList::writeBinary(v);
    EXPECT_NE(sorted, file);
    EXPECT_TRUE(sorted.contains(bytes({0xD2, 2, 3, 4, 5, 0x51, 'a', 0x51, 'b'})));

    // A set of keys met in two orders is written sorted; others keep theirs.
    PlistKeyOrders orders;
    const QString ba[] = {"b", "a"}, ab[] = {"a", "b"}, cab[] = {"c", "a", "b"};
    orders.learn(ba, 2);
    orders.learn(cab, 3);
    EXPECT_NE(orders.orderOf(Dict{{"a", 1}, {"b", 2}}), nullptr);
    orders.learn(ab, 2);
    EXPECT_EQ(orders.orderOf(Dict{{"a", 1}, {"b", 2}}), nullptr);
    ASSERT_NE(orders.orderOf(Dict{{"a", 1}, {"b", 2}, {"c", 3}}), nullptr);
    EXPECT_EQ(*orders.orderOf(Dict{{"a", 1}, {"b", 2}, {"c", 3}}), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(orders.orderOf(Dict{{"a", 1}, {"c", 3}}), nullptr);
    EXPECT_EQ(orders.toValue(), Value(Array{Array{"c", "a", "b"}}));
}

TEST(PlistBinary, RealWorldKnownValues)
{
    const QString dir = testsupport::realworldFixturesDir();
    ASSERT_REALWORLD_FIXTURE(dir);
    auto load = [&](const char *path) {
        return readOk(testsupport::readFile(dir + QLatin1Char('/') + QLatin1String(path)));
    };

    // An unsigned 64-bit value above the signed range comes as a 16-byte integer and is
    // kept as a real of the same magnitude.
    const Value ints = load("plist-apple-binary/cf-int64-and-128bit-unsigned.bplist");
    EXPECT_TRUE(ints["int64item"].isReal());
    EXPECT_EQ(ints["int64item"].toDouble(), 12345678901234567890.0);
    EXPECT_EQ(ints["int32itemsigned"], Value(-1234567890));
    EXPECT_EQ(ints["int32item"], Value(1234567890));

    const Value neg = load("plist-apple-binary/cf-negative-numbers-pair.bplist");
    EXPECT_EQ(neg["number4"].toInt(), INT64_MIN);
    EXPECT_EQ(neg["number2"].toInt(), INT64_MAX);
    EXPECT_EQ(neg["number6"].toDouble(), -999992312312312.2);

    const Value all = load("plist-apple-binary/cf-simple-all-types-unicode.bplist");
    EXPECT_EQ(all["unicodeItem"], Value(u"abc\u212Cdef\u2133"));
    EXPECT_EQ(all["stringItem"], Value("Hi there"));
    EXPECT_EQ(all["realItem"].toDouble(), 0.47);
    EXPECT_EQ(all["numberItem"].toInt(), -10000000000000000);
    EXPECT_TRUE(all["dataItem"].isData());
    EXPECT_TRUE(all["dataItem"].toData().isEmpty());
    EXPECT_NEAR(all["dateItem"].toDate().seconds, since2001(2010, 8, 19, 22, 27, 30, 385), 0.001);
    EXPECT_EQ(all["arrayItem"], Value(Array{"item0"}));

    EXPECT_EQ(load("plist-apple-binary/emoji-astral-utf16-pair.bplist")["emojiString"],
              Value(u"Test Test, \U0001F630\u2754\U0001F44D\U0001F44E\U0001F525"));

    const Value archive = load("plist-apple-binary/nskeyedarchiver-mutabledict-uid.bplist");
    EXPECT_EQ(archive["$top"]["root"], Value(Dict{{"CF$UID", 1}}));
    EXPECT_EQ(archive["$objects"].at(1)["NS.keys"].at(2), Value(Dict{{"CF$UID", 4}}));

    const Value safari = load("safari/safari9-2016-defaults-readinglist.bookmarks.plist");
    EXPECT_EQ(safari["WebBookmarkFileVersion"], Value(1));
    EXPECT_EQ(safari["Children"].at(1)["Title"], Value("BookmarksBar"));
    const Value entry = safari["Children"].at(3)["Children"].at(0);
    EXPECT_TRUE(entry["ReadingList"]["PreviewText"].toString().contains(QString::fromUtf8("façon")));
    EXPECT_EQ(entry["URIDictionary"]["title"], Value("Introduction au Ruby | Codecademy"));

    const Value empty = load("safari/safari12-2019-root-only-empty.bookmarks.plist");
    EXPECT_EQ(empty.count(), 3);
    EXPECT_EQ(empty["WebBookmarkUUID"], Value("BA3C24C0-BA09-45E9-AD30-094AFB4356C8"));
}

TEST(PlistBinary, RoundTripOfEveryType)
{
    Array many;
    for (int i = 0; i < 700; ++i)  // more than 256 objects: two-byte references
        many.push_back(QString::number(i * 7919));
    const Value v = Dict{
        {"ascii", "plain"},
        {"empty", ""},
        {"null string", QString()},
        {QString(), "value under an empty key"},
        {"latin", QString::fromUtf8("café")},
        {"astral", u"\U0001F600 x"},
        {"long", QString(40, QLatin1Char('z'))},
        {"ints", Array{0, 1, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, -1, INT64_MIN, INT64_MAX}},
        {"reals", Array{0.5, -0.0, 1e300, 3.14159}},
        {"bools", Array{true, false}},
        {"dates", Array{Value::date(0), Value::date(-63114076800.0), Value::date(500000000.25)}},
        {"data", Array{QByteArray(), QByteArray(300, '\xAB')}},
        {"uid", Dict{{"CF$UID", 12}}},
        {"nested", Dict{{"a", Array{Dict{}, Array{}}}}},
        {"many", many},
    };
    EXPECT_EQ(roundTrip(v), v);
    const Value back = roundTrip(v);
    EXPECT_TRUE(back["ints"].at(0).isInteger());
    EXPECT_TRUE(back["reals"].at(0).isReal());
    EXPECT_TRUE(back["bools"].at(0).isBool());
    EXPECT_TRUE(back["dates"].at(0).isDate());
}

TEST(PlistBinary, WriterLayout)
{
    // The smallest file: one 1-byte integer, one-byte offsets and references.
    EXPECT_EQ(PropertyList::writeBinary(Value(1)),
              QByteArray("bplist00") + bytes({0x10, 0x01, 0x08}) + QByteArray(6, '\0') + bytes({1, 1})
                  + be(1, 8) + be(0, 8) + be(10, 8));

    struct Case {
        Value value;
        QByteArray object;
    };
    const Case cases[] = {
        {Value(255), bytes({0x10, 0xFF})},
        {Value(256), bytes({0x11, 0x01, 0x00})},
        {Value(70000), bytes({0x12, 0x00, 0x01, 0x11, 0x70})},
        {Value(int64_t(1) << 40), bytes({0x13, 0, 0, 1, 0, 0, 0, 0, 0})},
        {Value(-2), bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
        {Value(1.0), bytes({0x23, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {Value(true), bytes({0x09})},
        {Value("ab"), bytes({0x52, 'a', 'b'})},
        {Value(u"\u00E9"), bytes({0x61, 0x00, 0xE9})},
        {Value(QString(15, QLatin1Char('x'))), bytes({0x5F, 0x10, 0x0F}) + QByteArray(15, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.debugDescription().toStdString());
        EXPECT_EQ(PropertyList::writeBinary(c.value).mid(8, c.object.size()), c.object);
    }

    // An array of twenty one-byte integers: an extended count, one-byte references and
    // offsets; the array comes first, its elements after it.
    Array twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(i);
    const QByteArray small = PropertyList::writeBinary(Value(twenty));
    EXPECT_EQ(small.size(), 8 + 20 * 2 + 3 + 20 + 21 + 32);
    EXPECT_EQ(small.mid(8, 6), bytes({0xAF, 0x10, 0x14, 0x01, 0x02, 0x03}));
    EXPECT_EQ(readOk(small), Value(twenty));

    // Strings and numbers are written once however often they occur.
    Array repeated(1000, Value(Dict{{"key", "same value"}, {"n", 42}}));
    const QByteArray data = PropertyList::writeBinary(Value(repeated));
    EXPECT_EQ(data.count("same value"), 1);
    EXPECT_LT(data.size(), 1000 * 16);  // a dict and its offset each, little more
    EXPECT_EQ(readOk(data), Value(repeated));

    // Equal strings in separate buffers, more distinct ones than any cache of recent
    // strings holds: still one object each.
    Array separate;
    for (int i = 0; i < 20000; ++i)
        separate.push_back(QString::number(i % 7000).rightJustified(8, QLatin1Char('x')));
    const QByteArray unique = PropertyList::writeBinary(Value(separate));
    EXPECT_EQ(unique.count("xxxx6999"), 1);
    EXPECT_EQ(unique.count("xxxxxxx0"), 1);
    EXPECT_EQ(readOk(unique), Value(separate));

    // The same for strings written as UTF-16 and long enough for an extended count, next to
    // strings of the same length that differ only there (or only in being ASCII).
    Array wide;
    for (int i = 0; i < 600; ++i) {
        const QString base = QString::number(i % 200).rightJustified(20, QLatin1Char('y'));
        wide.push_back(base + QChar(0x00E9));
        wide.push_back(base + QLatin1Char('e'));
    }
    const QByteArray wideData = PropertyList::writeBinary(Value(wide));
    EXPECT_EQ(wideData.count(bytes({0x6F, 0x10, 0x15})), 200);  // UTF-16, 21 units
    EXPECT_EQ(wideData.count(bytes({0x5F, 0x10, 0x15})), 200);  // ASCII, 21 bytes
    EXPECT_EQ(readOk(wideData), Value(wide));
}

// Past its first megabyte the output grows in another way: a large file still reads back
// whole, each repeated string written once.
TEST(PlistBinary, LargeOutputReadsBack)
{
    Array items;
    for (int i = 0; i < 20000; ++i)
        items.push_back(Dict{{"title", QString::number(i).repeated(20)}, {"kind", "leaf"}, {"n", i % 300}});
    const Value v(std::move(items));
    const QByteArray data = PropertyList::writeBinary(v);
    EXPECT_GT(data.size(), 1 << 20);
    EXPECT_EQ(data.count("leaf"), 1);
    EXPECT_EQ(readOk(data), v);
}

// Handed to a sink (as a save writes its file): the same bytes as written whole, in one piece
// once made. A refused piece is an error.
TEST(PlistBinary, WritesInPiecesTheSameBytes)
{
    const auto inPieces = [](const Value &v, int *pieces) {
        QByteArray joined;
        PlistError error;
        EXPECT_TRUE(PropertyList::writeBinary(v, [&](QByteArray &piece) {
            ++*pieces;
            joined += piece;
            piece = QByteArray();
            return true;
        }, &error)) << error.message.toStdString();
        return joined;
    };
    Array items;
    for (int i = 0; i < 60000; ++i)
        items.push_back(Dict{{"title", QString::number(i).repeated(20)}, {"kind", "leaf"}, {"n", i}});
    const Value large(std::move(items));
    int pieces = 0;
    EXPECT_EQ(inPieces(large, &pieces), PropertyList::writeBinary(large));
    EXPECT_EQ(pieces, 1);

    const Value small = Dict{{"a", Array{Value(1), Value("two"), Value(3.5)}}, {"b", Value(true)}};
    pieces = 0;
    EXPECT_EQ(inPieces(small, &pieces), PropertyList::writeBinary(small));
    EXPECT_EQ(pieces, 1);

    int offered = 0;
    PlistError error;
    EXPECT_FALSE(PropertyList::writeBinary(large, [&](QByteArray &) { return ++offered < 1; }, &error));
    EXPECT_EQ(error.code, PlistError::Stopped);
    EXPECT_EQ(offered, 1);
}

// Compared with bytes expected as it is made: the same document passes; one that differs
// anywhere (in an object, a reference filled in late, the tables) stops with Stopped.
TEST(PlistBinary, StreamComparesWithTheBytesExpected)
{
    Array items;
    for (int i = 0; i < 40000; ++i)  // more than one window of output, four-byte references
        items.push_back(Dict{{"title", QString::number(i).repeated(8)}, {"kind", "leaf"}, {"on", i % 2 == 0}});
    const Value large = Dict{{"items", Array(items)}, {"last", "the end"}, {"count", 40000}};
    const Value small = Dict{{"b", Array{Value(1), Value("two"), Value(true)}}, {"a", Value(2.5)}};
    for (const Value &v : {large, small}) {
        const QByteArray whole = PropertyList::writeBinary(v);
        const auto compare = [&](const QByteArray &expected) {
            PlistBinaryStream out(expected, {});
            EXPECT_TRUE(out.value(v) || out.error().code == PlistError::Stopped);
            const bool same = out.finish();
            EXPECT_TRUE(same || out.error().code == PlistError::Stopped) << out.error().message.toStdString();
            return same;
        };
        EXPECT_TRUE(compare(whole));
        for (const qsizetype at : {qsizetype(9), qsizetype(10), whole.size() / 2, whole.size() - 40, whole.size() - 1}) {
            QByteArray changed = whole;
            changed[at] = char(changed[at] ^ 0x01);
            EXPECT_FALSE(compare(changed)) << at;
        }
        EXPECT_FALSE(compare(whole + 'x'));
        EXPECT_FALSE(compare(whole.left(whole.size() - 1)));
        EXPECT_FALSE(compare(QByteArray()));
    }
}

// Going out piece by piece as it is made (as a save writes its file): past the objects that
// narrower references could reach, the output goes in pieces, and the references filled in
// after their piece went are written over it at the end; the file is the same. A refused
// patch stops the writing.
TEST(PlistBinary, StreamGoesOutInPiecesAndPatches)
{
    Array items;
    for (int i = 0; i < 150000; ++i)
        items.push_back(Dict{{"title", QString::number(i * 7)}, {"kind", "leaf"}, {"on", i % 3 == 0}});
    const Value v = Dict{{"a first", Array{Value(1)}}, {"items", Array(items)}, {"last", "the end"}};
    const QByteArray whole = PropertyList::writeBinary(v);

    QByteArray file;
    int pieces = 0, patches = 0;
    const PlistPieceSink sink = [&](QByteArray &piece) {
        file += piece;
        ++pieces;
        return true;
    };
    const PlistPatchSink patch = [&](qint64 at, const char *bytes, size_t size) {
        EXPECT_LE(at + qint64(size), file.size());
        std::memcpy(file.data() + at, bytes, size);
        ++patches;
        return true;
    };
    {
        PlistBinaryStream out(sink, patch, {});
        ASSERT_TRUE(out.value(v));
        ASSERT_TRUE(out.finish()) << out.error().message.toStdString();
    }
    EXPECT_EQ(file, whole);
    EXPECT_GT(pieces, 2);
    EXPECT_GT(patches, 0);

    PlistBinaryStream refused(sink, [](qint64, const char *, size_t) { return false; }, {});
    file.clear();
    ASSERT_TRUE(refused.value(v));
    EXPECT_FALSE(refused.finish());
    EXPECT_EQ(refused.error().code, PlistError::Stopped);
}

TEST(PlistBinary, WriterRefusesWhatItCannotHold)
{
    const Value cases[] = {
        Value(),
        Value::null(),
        Value(StringSet{"a"}),
        Value(Array{1, Value::null()}),
        Value(Dict{{"k", StringSet{}}}),
    };
    for (const Value &v : cases) {
        PlistError error;
        EXPECT_TRUE(PropertyList::writeBinary(v, &error).isEmpty());
        EXPECT_EQ(error.code, PlistError::Unsupported) << v.debugDescription().toStdString();
    }
    PlistError error;
    EXPECT_FALSE(PropertyList::writeBinary(nestedArrays(PropertyList::kMaxDepth), &error).isEmpty());
    EXPECT_TRUE(PropertyList::writeBinary(nestedArrays(PropertyList::kMaxDepth + 1), &error).isEmpty());
    EXPECT_EQ(error.code, PlistError::TooDeep);
    // The first fault in the order of writing is the one reported.
    EXPECT_TRUE(PropertyList::writeBinary(Array{Value(), nestedArrays(PropertyList::kMaxDepth)}, &error).isEmpty());
    EXPECT_EQ(error.code, PlistError::Unsupported);
    EXPECT_TRUE(PropertyList::writeBinary(Array{nestedArrays(PropertyList::kMaxDepth), Value()}, &error).isEmpty());
    EXPECT_EQ(error.code, PlistError::TooDeep);
}

TEST(PlistBinary, ReaderSpecialObjects)
{
    // 16-byte integers: what fits in 64 bits is an integer, the rest a real.
    auto int128 = [](uint64_t high, uint64_t low) {
        return readOk(Assembly{{QByteArray(1, char(0x14)) + be(high, 8) + be(low, 8)}}.build());
    };
    EXPECT_EQ(int128(~0ULL, 1ULL << 63).toInt(), INT64_MIN);
    EXPECT_TRUE(int128(~0ULL, 1ULL << 63).isInteger());
    EXPECT_EQ(int128(0, 5), Value(5));
    EXPECT_EQ(int128(0, ~0ULL).toDouble(), 18446744073709551615.0);
    EXPECT_EQ(int128(1, 0).toDouble(), 18446744073709551616.0);
    EXPECT_EQ(int128(~0ULL, 0).toDouble(), -18446744073709551616.0);

    // Four-byte reals, null, UIDs.
    EXPECT_EQ(readOk(Assembly{{bytes({0x22, 0x3F, 0xC0, 0, 0})}}.build()), Value(1.5));
    EXPECT_TRUE(readOk(Assembly{{bytes({0x00})}}.build()).isNull());
    EXPECT_EQ(readOk(Assembly{{bytes({0x81, 0x01, 0x02})}}.build()), Value(Dict{{"CF$UID", 258}}));

    // Sets: of strings a string set, otherwise an array.
    const QByteArray a = bytes({0x51, 'a'}), b = bytes({0x51, 'b'});
    const Value strings = readOk(Assembly{{bytes({0xC2, 1, 2}), a, b}}.build());
    EXPECT_TRUE(strings.isSet());
    EXPECT_EQ(strings, Value(StringSet{"a", "b"}));
    const Value mixed = readOk(Assembly{{bytes({0xC2, 1, 2}), a, bytes({0x10, 7})}}.build());
    EXPECT_EQ(mixed, Value(Array{"a", 7}));

    // Unsorted keys are sorted; a repeated key keeps its last value. A shared sub-object
    // that is no cycle is fine.
    const Value dict = readOk(Assembly{{bytes({0xD3, 2, 1, 2, 3, 3, 4}), a, b, bytes({0xA0}),
                                        bytes({0x10, 9})}}.build());
    EXPECT_EQ(dict, Value(Dict{{"a", Array{}}, {"b", 9}}));
    EXPECT_EQ(readOk(Assembly{{bytes({0xA2, 1, 1}), bytes({0xA0})}}.build()), Value(Array{Array{}, Array{}}));
}

TEST(PlistBinary, BrokenInputsGiveErrors)
{
    const QByteArray str = bytes({0x51, 'k'});
    auto setTrailer = [](int at, uint64_t v, int n) {
        return [=](QByteArray &d) { d.replace(d.size() - 32 + at, n, be(v, n)); };
    };
    struct Case {
        const char *name;
        QByteArray data;
        PlistError::Code code;
    };
    auto chain = [](int levels) {
        Assembly a;
        a.refSize = 2;
        for (int i = 0; i < levels; ++i)
            a.objects.push_back(i == levels - 1 ? bytes({0xA0}) : bytes({0xA1}) + be(i + 1, 2));
        return a;
    };
    const Assembly deep = chain(PropertyList::kMaxDepth), tooDeep = chain(PropertyList::kMaxDepth + 1);
    Assembly bomb;
    for (int i = 0; i < 60; ++i)  // each array holds the next twice: 2^60 values once expanded
        bomb.objects.push_back(i == 59 ? bytes({0xA0}) : bytes({0xA2, i + 1, i + 1}));

    const Case cases[] = {
        {"empty", QByteArray(), PlistError::NotAPropertyList},
        {"other magic", QByteArray("bplisx00") + QByteArray(40, '\0'), PlistError::NotAPropertyList},
        {"other version", QByteArray("bplist15") + QByteArray(40, '\0'), PlistError::Unsupported},
        {"header only", QByteArray("bplist00"), PlistError::Truncated},
        {"zero objects", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(8, 0, 8)}.build(), PlistError::Malformed},
        {"huge object count", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(8, ~0ULL, 8)}.build(),
         PlistError::Malformed},
        {"top out of range", Assembly{{bytes({0x09})}, 1}.build(), PlistError::Malformed},
        {"offset size 0", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(6, 0, 1)}.build(), PlistError::Malformed},
        {"offset size 9", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(6, 9, 1)}.build(), PlistError::Malformed},
        {"ref size 0", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(7, 0, 1)}.build(), PlistError::Malformed},
        {"table past end", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(24, ~0ULL - 4, 8)}.build(),
         PlistError::Malformed},
        {"table in header", Assembly{{bytes({0x09})}, 0, 1, 2, setTrailer(24, 2, 8)}.build(), PlistError::Malformed},
        {"offset past objects", Assembly{{bytes({0x09})}, 0, 1, 2, [](QByteArray &d) { d[9] = char(0x40); }}.build(),
         PlistError::Malformed},
        {"offset in header", Assembly{{bytes({0x09})}, 0, 1, 2, [](QByteArray &d) { d[10] = 3; }}.build(),
         PlistError::Malformed},
        {"ref out of range", Assembly{{bytes({0xA1, 0x05})}}.build(), PlistError::Malformed},
        {"array contains itself", Assembly{{bytes({0xA1, 0x00})}}.build(), PlistError::Cycle},
        {"dict contains itself via an array", Assembly{{bytes({0xD1, 1, 2}), str, bytes({0xA1, 0x00})}}.build(),
         PlistError::Cycle},
        {"key not a string", Assembly{{bytes({0xD1, 1, 1}), bytes({0x10, 1})}}.build(), PlistError::Malformed},
        {"huge array count", Assembly{{bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}}.build(),
         PlistError::Truncated},
        {"negative count", Assembly{{bytes({0xAF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}}.build(),
         PlistError::Malformed},
        {"huge dict count", Assembly{{bytes({0xDF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF})}}.build(), PlistError::Truncated},
        {"huge ascii count", Assembly{{bytes({0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}}.build(),
         PlistError::Truncated},
        {"huge utf16 count", Assembly{{bytes({0x6F, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0})}}.build(),
         PlistError::Truncated},
        {"huge data count", Assembly{{bytes({0x4F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF})}}.build(), PlistError::Truncated},
        {"count marker not an int", Assembly{{bytes({0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0})}}.build(),
         PlistError::Malformed},
        {"count cut short", Assembly{{bytes({0x5F, 0x13, 0x00})}}.build(), PlistError::Truncated},
        {"int cut short", Assembly{{bytes({0x13, 0x01, 0x02})}}.build(), PlistError::Truncated},
        {"int of 32 bytes", Assembly{{bytes({0x15}) + QByteArray(32, '\1')}}.build(), PlistError::Malformed},
        {"real of 2 bytes", Assembly{{bytes({0x21, 0, 0})}}.build(), PlistError::Malformed},
        {"date of 4 bytes", Assembly{{bytes({0x32, 0, 0, 0, 0})}}.build(), PlistError::Malformed},
        {"fill byte", Assembly{{bytes({0x0F})}}.build(), PlistError::Malformed},
        {"unused marker", Assembly{{bytes({0x90})}}.build(), PlistError::Malformed},
        {"UID of 9 bytes", Assembly{{bytes({0x88}) + QByteArray(9, '\1')}}.build(), PlistError::Malformed},
        {"nesting too deep", tooDeep.build(), PlistError::TooDeep},
        {"shared arrays expanding without end", bomb.build(), PlistError::Malformed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlistError error;
        EXPECT_TRUE(PropertyList::readBinary(c.data, &error).isNil());
        EXPECT_EQ(error.code, c.code) << error.message.toStdString();
    }
    EXPECT_EQ(readOk(deep.build()), nestedArrays(PropertyList::kMaxDepth));
}

// A container met again brings its values in again: a few reuses read as usual, but a file
// whose shared containers stand for many more values than it has bytes is refused, so that
// what it expands to stays near the size of the file.
TEST(PlistBinary, SharedContainersExpandOnlyALittle)
{
    auto sharedMany = [](int reuses) {
        Assembly a;
        a.refSize = 2;
        a.offsetSize = 4;
        QByteArray top = bytes({0xAF, 0x12}) + be(uint64_t(reuses), 4);
        for (int i = 0; i < reuses; ++i)
            top += be(1, 2);
        a.objects.push_back(top);
        QByteArray sixteen = bytes({0xAF, 0x10, 16});
        for (int i = 0; i < 16; ++i)
            sixteen += be(2, 2);
        a.objects.push_back(sixteen);
        a.objects.push_back(bytes({0x10, 7}));
        return a.build();
    };
    const Value few = readOk(sharedMany(100));
    ASSERT_TRUE(few.isArray());
    EXPECT_EQ(few.array().size(), 100u);
    EXPECT_EQ(few.array().back().array().size(), 16u);

    const QByteArray many = sharedMany(50000);  // 100 KB standing for 850,000 values
    PlistError error;
    EXPECT_TRUE(PropertyList::readBinary(many, &error).isNil());
    EXPECT_EQ(error.code, PlistError::Malformed) << error.message.toStdString();
}

TEST(PlistBinary, DamagedFilesNeverCrash)
{
    const Value v = Dict{{"a", Array{1, 2.5, "x", QString::fromUtf8("é")}},
                         {"d", Value::date(1.0)},
                         {"data", QByteArray("\1\2\3")},
                         {"n", Dict{{"k", true}}}};
    const QByteArray good = PropertyList::writeBinary(v);
    ASSERT_EQ(readOk(good), v);

    // Every shorter prefix is an error.
    for (qsizetype n = 0; n < good.size(); ++n) {
        PlistError error;
        EXPECT_TRUE(PropertyList::readBinary(good.left(n), &error).isNil()) << n;
        EXPECT_FALSE(error.ok()) << n;
    }
    // Every byte replaced by a few others: an error or a value, consistently.
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (char b : {'\0', '\x01', '\x0F', '\x7F', '\xFF'}) {
            QByteArray bad = good;
            bad[i] = b;
            PlistError error;
            const Value r = PropertyList::readBinary(bad, &error);
            EXPECT_EQ(r.isNil(), !error.ok()) << i;
        }
    }
}

namespace {

// The events of a reading that hands over the lists under "Children": each list's start ("["),
// each element (a dictionary by its "Title", "+" where its list was handed over, "whole" where
// it came with its list; anything else by its text), each list's end with its count.
struct ListEvents {
    QStringList events;
    PlistListSink sink;
    ListEvents()
    {
        sink.begin = [this] {
            events << QStringLiteral("[");
            return true;
        };
        sink.element = [this](Value &&e) {
            const Value &list = e["Children"];
            events << (e.isDict() ? e["Title"].toString() + (list.isNull() ? "+" : list.isArray() ? "whole" : "")
                                  : e.isString() ? e.toString() : QString::number(e.toInt()));
            return true;
        };
        sink.end = [this](qsizetype count) {
            events << QStringLiteral("] %1").arg(count);
            return true;
        };
    }
};

}  // namespace

// A tree of entries walked in place: each list under the key goes to the sink as the XML reader
// hands it over; a dictionary met again, or holding the key twice, comes whole; a cycle and a
// sink that refuses stop the reading.
TEST(PlistBinary, HandsOverTheListsOfATreeOfEntriesAsTheXmlReaderDoes)
{
    const QString kids = QStringLiteral("Children");
    const Value tree(Dict{
        {"Title", "root"},
        {"Children", Array{Dict{{"Title", "a"}},
                           Dict{{"Title", "f"},
                                {"Children", Array{Dict{{"Title", "b"}}, "text", Dict{{"Title", "e"}, {"Children", Array{}}}}},
                                {"Sync", Dict{{"Children", Array{1}}}}}}}});
    ListEvents xml, binary;
    PlistError error;
    const Value fromXml = PropertyList::readXmlHandingOverLists(PropertyList::writeXml(tree), kids, xml.sink, &error);
    ASSERT_TRUE(error.ok());
    PlistReadInfo info;
    const Value fromBinary =
        PropertyList::readBinaryHandingOverLists(PropertyList::writeBinary(tree), kids, binary.sink, &error, &info);
    ASSERT_TRUE(error.ok()) << error.message.toStdString();
    EXPECT_EQ(info.format, PlistFormat::Binary);
    EXPECT_EQ(binary.events, QStringList({"[", "a", "[", "b", "text", "[", "] 0", "e+", "] 3", "f+", "] 2"}));
    EXPECT_EQ(binary.events, xml.events);
    EXPECT_EQ(fromBinary, fromXml);

    const QByteArray key = QByteArray(1, char(0x58)) + "Children";
    ListEvents again;
    // The root's list holds one entry twice: the first time its list is handed over, the
    // second it comes whole.
    const QByteArray twice = Assembly{{bytes({0xD1, 2, 1}), bytes({0xA2, 3, 3}), key, bytes({0xD1, 2, 4}),
                                       bytes({0xA1, 5}), bytes({0x10, 1})}}.build();
    EXPECT_EQ(PropertyList::readBinaryHandingOverLists(twice, kids, again.sink, &error),
              Value(Dict{{"Children", Value::null()}}));
    EXPECT_EQ(again.events, QStringList({"[", "[", "1", "] 1", "+", "whole", "] 2"}));
    ListEvents doubled;
    const QByteArray keyTwice =
        Assembly{{bytes({0xD2, 2, 2, 1, 3}), bytes({0xA1, 4}), key, bytes({0xA0}), bytes({0x10, 1})}}.build();
    EXPECT_EQ(PropertyList::readBinaryHandingOverLists(keyTwice, kids, doubled.sink, &error),
              Value(Dict{{"Children", Array{}}}));
    EXPECT_TRUE(doubled.events.isEmpty());

    ListEvents cycle;
    const QByteArray itself = Assembly{{bytes({0xD1, 2, 1}), bytes({0xA1, 0}), key}}.build();
    EXPECT_TRUE(PropertyList::readBinaryHandingOverLists(itself, kids, cycle.sink, &error).isNil());
    EXPECT_EQ(error.code, PlistError::Cycle);
    ListEvents refusing;
    refusing.sink.end = [](qsizetype) { return false; };
    EXPECT_TRUE(PropertyList::readBinaryHandingOverLists(twice, kids, refusing.sink, &error).isNil());
    EXPECT_EQ(error.code, PlistError::Stopped);
}
