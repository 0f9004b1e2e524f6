/*
 * Checks the XML property-list writer and reader against each other and against bytes spelled out
 * by hand. The writer tests compare whole documents, built by wrapping a body in one of two fixed
 * heads, and then mostly read the output back to compare values. The reader tests run tables of
 * accepted and broken texts and look at the value, the error code and the offset. Others cover
 * output delivered in pieces through a callback, lists handed to a sink while reading, and fixture
 * files that must come back byte for byte. The nesting limit kMaxDepth is tried from both the
 * reading and the writing side.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "platform/PropertyList.h"

#include <QDir>

#include <cmath>

using namespace platform;

namespace {

// Compared byte for byte with the writer's output, so spacing and line ends matter here. This is
// the head written when no options are given.
const char kHeadNew[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
// Differs from kHeadNew only in the owner part of the public identifier, "Apple Computer" instead
// of "Apple".
const char kHeadOld[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The body has to bring its own final newline, because the closing tag is appended directly after
// it.
QByteArray doc(const char *body, const char *head = kHeadNew)
{
    return QByteArray(head) + body + "</plist>\n";
}

// Uses EXPECT, not ASSERT, so a failed read is reported together with the text and the value is
// still returned. Callers that cannot go on without a value must check it themselves.
Value readOk(const QByteArray &bytes, PlistReadInfo *info = nullptr)
{
    PlistError error;
    Value v = PropertyList::readXml(bytes, info, &error);
    EXPECT_TRUE(error.ok()) << error.message.toStdString() << " at " << error.offset << "\n" << bytes.toStdString();
    return v;
}

// Gives 3, 10, 17 and so on, wrapping at 256. As 7 is odd, no byte repeats within the first 256,
// so a lost or swapped piece of the data shows up in a comparison. With n = 0 the result is empty.
QByteArray bytesOf(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 7 + 3));
    return b;
}

}  // namespace

// Layout of the writer, value by value, against bytes written by hand.
TEST(PlistXml, WritesTheOriginalLayout)
{
    struct Case {
        const char *name;
        Value value;
        const char *body;
    };
    // Reals carry up to 17 significant digits, enough to give back the same double: 0.1 becomes
    // 0.10000000000000001, while 1.0 is just 1. Zero is the odd one out, written 0.0. Dates drop
    // their fraction downwards, so -0.5 falls in second -1, which is 23:59:59 on the last day of
    // 2000. Dictionary keys come out sorted: the nesting row lists b first and expects a first.
    const Case cases[] = {
        {"string", Value("hi"), "<string>hi</string>\n"},
        {"empty string", Value(QString()), "<string></string>\n"},
        {"only & < > escaped", Value("a&b<c>d\"e'f\tg\x01h"), "<string>a&amp;b&lt;c&gt;d\"e'f\tg\x01h</string>\n"},
        {"non-ASCII and astral", Value(QString::fromUtf8("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80")),
         "<string>\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80</string>\n"},
        {"integer", Value(42), "<integer>42</integer>\n"},
        {"negative integer", Value(INT64_MIN), "<integer>-9223372036854775808</integer>\n"},
        {"real 1.0", Value(1.0), "<real>1</real>\n"},
        {"real 0.1", Value(0.1), "<real>0.10000000000000001</real>\n"},
        {"real zero", Value(0.0), "<real>0.0</real>\n"},
        {"real negative", Value(-2.5), "<real>-2.5</real>\n"},
        {"real large", Value(2.3525353535435342e+19), "<real>2.3525353535435342e+19</real>\n"},
        {"real small", Value(1e-7), "<real>9.9999999999999995e-08</real>\n"},
        {"real nan", Value(std::nan("")), "<real>nan</real>\n"},
        {"real +inf", Value(HUGE_VAL), "<real>+infinity</real>\n"},
        {"real -inf", Value(-HUGE_VAL), "<real>-infinity</real>\n"},
        {"true", Value(true), "<true/>\n"},
        {"false", Value(false), "<false/>\n"},
        {"date epoch", Value::date(0), "<date>2001-01-01T00:00:00Z</date>\n"},
        {"date truncated", Value::date(80142214.9), "<date>2003-07-17T13:43:34Z</date>\n"},
        {"date before 2001 floors", Value::date(-0.5), "<date>2000-12-31T23:59:59Z</date>\n"},
        {"date year 1", Value::date(-63113904000.0), "<date>0001-01-01T00:00:00Z</date>\n"},
        {"empty data", Value(QByteArray()), "<data>\n</data>\n"},
        {"short data", Value(QByteArray("\x00\x01\x02", 3)), "<data>\nAAEC\n</data>\n"},
        {"empty array", Value(Array{}), "<array/>\n"},
        {"empty dict", Value(Dict{}), "<dict/>\n"},
        {"nesting", Value(Dict{{"b", Array{Value(Dict{}), Value(Array{Value(1)})}}, {"a", Value("x")}}),
         "<dict>\n"
         "\t<key>a</key>\n"
         "\t<string>x</string>\n"
         "\t<key>b</key>\n"
         "\t<array>\n"
         "\t\t<dict/>\n"
         "\t\t<array>\n"
         "\t\t\t<integer>1</integer>\n"
         "\t\t</array>\n"
         "\t</array>\n"
         "</dict>\n"},
        {"keys escaped", Value(Dict{{"a<&>", Value(1)}}), "<dict>\n\t<key>a&lt;&amp;&gt;</key>\n\t<integer>1</integer>\n</dict>\n"},
    };
    for (const Case &c : cases) {
        PlistError error;
        const QByteArray out = PropertyList::writeXml(c.value, {}, &error);
        EXPECT_TRUE(error.ok()) << c.name;
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(out.toStdString(), doc(c.body).toStdString()) << c.name;
        // Everything written reads back as the same value (NaN and fractions of seconds aside).
        const bool exact = !(c.value.isReal() && std::isnan(c.value.toDouble()))
            && !(c.value.isDate() && c.value.toDate().seconds != std::floor(c.value.toDate().seconds));
        // NaN is unequal even to itself, and a date of -0.5 comes back as -1, so neither could
        // pass an equality check however good the reader is.
        if (exact) {
            EXPECT_EQ(readOk(out), c.value) << c.name;
        }
    }
}

// Long strings (beyond the writer's buffer steps) and many values in a row.
TEST(PlistXml, WritesLongStringsAndLongArrays)
{
    QString text;
    QByteArray expected;
    // Each round adds 14 UTF-16 units to the text, the emoji taking two of them, and 27 bytes to
    // the expected output once &, < and > are escaped. That makes about 8.1 million bytes, with
    // escapes and multi-byte characters falling at ever different places in the writer's buffer.
    for (int i = 0; i < 300000; ++i) {
        text += QString::fromUtf8("ab&\xC3\xA9<\xF0\x9F\x98\x80>cdefgh");
        expected += "ab&amp;\xC3\xA9&lt;\xF0\x9F\x98\x80&gt;cdefgh";
    }
    // The first 14 units are exactly one round of the pattern, so the cut does not split the
    // emoji's surrogate pair.
    Array many(200000, Value(text.left(14)));
    const Value v = Dict{{"long", Value(text)}, {"many", Value(std::move(many))}};
    const QByteArray out = PropertyList::writeXml(v);
    // Looks for the long string as one unbroken run, which would fail if a buffer step lost,
    // doubled or split a character. The single tab is the indent of a value in the root
    // dictionary.
    EXPECT_TRUE(out.contains("\t<string>" + expected + "</string>\n"));
    EXPECT_EQ(readOk(out), v);
}

// Written in pieces (as a save writes its file while the output is made): the same bytes, the
// buffers handed back reused, a string longer than a piece kept whole; a sink that refuses a
// piece stops the writing with an error.
TEST(PlistXml, WritesInPiecesTheSameBytes)
{
    const QString longText(5 << 20, QLatin1Char('x'));  // longer than a piece
    // Each element takes 38 bytes of output with its two tabs, tags and newline, so the array
    // alone comes to about 11.4 million bytes.
    Array many(300000, Value(QStringLiteral("a value & more")));
    const Value v = Dict{{"many", Value(std::move(many))}, {"small", Value(1)}, {"then long", Value(longText)}};
    const QByteArray whole = PropertyList::writeXml(v);

    QByteArray joined;
    int pieces = 0;
    std::vector<QByteArray> spare;
    PlistError error;
    // The sink gets the buffer by reference and may keep it. Swapping moves the filled buffer into
    // spare and leaves the writer an empty one, so the writer must not count on finding its old
    // contents or capacity there.
    ASSERT_TRUE(PropertyList::writeXml(v, {}, [&](QByteArray &piece) {
        ++pieces;
        joined += piece;
        std::swap(piece, spare.emplace_back());  // hands back an empty buffer
        return true;
    }, &error)) << error.message.toStdString();
    // Guards the test itself: if everything arrived in one or two pieces, the comparison below
    // would say little about the joins.
    EXPECT_GT(pieces, 3);
    EXPECT_TRUE(error.ok());
    EXPECT_EQ(joined, whole);

    int offered = 0;
    // The first piece gives 1 < 2 and is accepted, the second gives 2 < 2 and is refused. The
    // final count of 2 therefore shows that the sink is not called again after its refusal.
    EXPECT_FALSE(PropertyList::writeXml(v, {}, [&](QByteArray &) { return ++offered < 2; }, &error));
    EXPECT_EQ(error.code, PlistError::Stopped);
    EXPECT_EQ(offered, 2);  // nothing more is offered once one is refused

    // What cannot be written is told as from the whole writer.
    EXPECT_FALSE(PropertyList::writeXml(Value(Array{Value()}), {}, [](QByteArray &) { return true; }, &error));
    // The array holds a nil value, which has no XML form. The sink here accepts everything, so the
    // error can only come from the value.
    EXPECT_EQ(error.code, PlistError::Unsupported);
}

// Writing only reads the tree: texts that do not own their characters (literal keys and
// values, as the stores build them) are not copied into memory of their own on the way.
TEST(PlistXml, WritingLeavesTheTreeAsItWas)
{
    // QStringLiteral keeps its characters in static data that the string merely points to, so the
    // address tells whether a copy was made.
    const QString key = QStringLiteral("WebBookmarkType");
    const QString value = QStringLiteral("WebBookmarkTypeLeaf");
    Dict entry;
    entry.insert(key, Value(value));
    const Value tree(Array(3, Value(entry)));
    ASSERT_FALSE(PropertyList::writeXml(tree).isEmpty());
    // Reached through const access only, so that looking at the tree does not itself make a string
    // detach from its shared characters.
    const Dict &written = tree.array()[1].dict();
    // Addresses are compared because a copied text would still be equal and hide the copy.
    EXPECT_EQ(written.begin()->first.constData(), key.constData());
    EXPECT_EQ(written.begin()->second.stringIf()->constData(), value.constData());
}

// Top level: 76 characters a line; each indent level takes 8 off the line and adds a tab.
TEST(PlistXml, WrapsDataByIndentLevel)
{
    // Base64 turns each started group of 3 bytes into 4 characters: 100 bytes make 34 groups,
    // hence 136. At the top level that splits into lines of 76 and 60.
    const QByteArray data = bytesOf(100);  // 136 base64 characters
    const QByteArray b64 = data.toBase64();
    const QByteArray top = PropertyList::writeXml(Value(data));
    EXPECT_EQ(top.toStdString(),
              doc(QByteArray("<data>\n" + b64.left(76) + "\n" + b64.mid(76) + "\n</data>\n").constData()).toStdString());

    // One level in, a line holds 76 - 8 = 68 characters, and 136 is exactly two of them. The data
    // lines carry the same single tab as their tags.
    const QByteArray one = PropertyList::writeXml(Value(Dict{{"d", Value(data)}}));
    EXPECT_EQ(one.toStdString(),
              doc(QByteArray("<dict>\n\t<key>d</key>\n\t<data>\n\t" + b64.left(68) + "\n\t" + b64.mid(68) + "\n\t</data>\n</dict>\n")
                      .constData())
                  .toStdString());

    // Two levels in, a line holds 60 characters, so 136 splits into 60, 60 and 16.
    const QByteArray two = PropertyList::writeXml(Value(Array{Value(Array{Value(data)})}));
    EXPECT_EQ(two.toStdString(),
              doc(QByteArray("<array>\n\t<array>\n\t\t<data>\n\t\t" + b64.left(60) + "\n\t\t" + b64.mid(60, 60) + "\n\t\t"
                             + b64.mid(120) + "\n\t\t</data>\n\t</array>\n</array>\n")
                      .constData())
                  .toStdString());

    // An exact multiple of the line length gives no short last line.
    const QByteArray full = bytesOf(57);  // 76 characters
    // 57 bytes are 19 groups of 3, so one line is filled with no padding. A writer that breaks
    // after every 76th character without looking ahead would leave an empty line before the
    // closing tag.
    EXPECT_EQ(PropertyList::writeXml(Value(full)).toStdString(),
              doc(QByteArray("<data>\n" + full.toBase64() + "\n</data>\n").constData()).toStdString());
    // Past 8 levels the lines stay at 12 characters and 8 tabs.
    Value deep = Value(QByteArray("0123456789"));
    // Ten levels would leave 76 - 80 = -4 characters a line, which is why the width has to stop
    // shrinking. At 8 levels it is 76 - 64 = 12. The tags keep their true indent of 10 tabs and
    // only the data lines stop at 8.
    for (int i = 0; i < 10; ++i)
        deep = Array{deep};
    const QByteArray deepOut = PropertyList::writeXml(deep);
    const QByteArray tabs10(10, '\t'), tabs8(8, '\t');
    EXPECT_TRUE(deepOut.contains(tabs10 + "<data>\n" + tabs8 + "MDEyMzQ1Njc4\n" + tabs8 + "OQ==\n" + tabs10 + "</data>\n"))
        << deepOut.toStdString();
    EXPECT_EQ(readOk(deepOut), deep);
    // The sizes cover each remainder of a division by 3, and so each amount of base64 padding,
    // including no data at all. Inside an array and a dictionary a line holds 60 characters: 200
    // bytes make 268, which is four full lines and one of 28.
    for (int n : {0, 1, 2, 3, 4, 56, 58, 200}) {
        const Value v = Array{Value(Dict{{"x", Value(bytesOf(n))}})};
        EXPECT_EQ(readOk(PropertyList::writeXml(v)), v) << n;
    }
}

TEST(PlistXml, WritesAndRecordsBothDoctypes)
{
    PlistXmlOptions old;
    old.doctypePublicId = QString::fromLatin1(kPlistDoctypeOld);
    EXPECT_EQ(PropertyList::writeXml(Value(1), old).toStdString(), doc("<integer>1</integer>\n", kHeadOld).toStdString());
    EXPECT_EQ(PropertyList::writeXml(Value(1)).toStdString(), doc("<integer>1</integer>\n", kHeadNew).toStdString());

    PlistReadInfo info;
    readOk(doc("<integer>1</integer>\n", kHeadOld), &info);
    EXPECT_EQ(info.format, PlistFormat::Xml);
    EXPECT_EQ(info.doctypePublicId, QString::fromLatin1(kPlistDoctypeOld));
    readOk(doc("<integer>1</integer>\n", kHeadNew), &info);
    EXPECT_EQ(info.doctypePublicId, QString::fromLatin1(kPlistDoctypeNew));
    // The same info object still holds the identifier of the read before, so an empty one here
    // proves that the reader resets it when the text has no DOCTYPE.
    readOk("<plist><true/></plist>", &info);
    EXPECT_TRUE(info.doctypePublicId.isEmpty());

    // No identifier: no DOCTYPE line at all, so such a file also writes back as it was.
    PlistXmlOptions none;
    // Options left at their default write the new identifier, so it has to be cleared by hand to
    // get no line.
    none.doctypePublicId.clear();
    EXPECT_EQ(PropertyList::writeXml(Value(true), none).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<true/>\n</plist>\n");
}

// Our own files may keep a date's fraction of a second (to the microsecond, rounded), and it
// reads back as written; whole seconds are written as in Apple's layout.
TEST(PlistXml, WritesFractionsOfDatesWhereAsked)
{
    PlistXmlOptions fractions;
    fractions.fractionalDates = true;
    struct Case {
        double seconds;
        const char *text;
    };
    // In the third row .9999996 rounds to a full million microseconds, which must carry into the
    // next second, 35, and leaves no fraction to print. For -0.25 the second is floored to -1 and
    // the remainder is +0.75, giving 23:59:59.750000.
    const Case cases[] = {
        {80142214.66, "<date>2003-07-17T13:43:34.660000Z</date>\n"},
        {80142214.0, "<date>2003-07-17T13:43:34Z</date>\n"},
        {80142214.9999996, "<date>2003-07-17T13:43:35Z</date>\n"},
        {-0.25, "<date>2000-12-31T23:59:59.750000Z</date>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray bytes = PropertyList::writeXml(Value::date(c.seconds), fractions);
        EXPECT_EQ(bytes.toStdString(), doc(c.text, kHeadNew).toStdString());
        // Rounding to a microsecond moves a date by up to half of one, so the comparison allows
        // 1e-6 instead of asking for equality.
        EXPECT_NEAR(readOk(bytes).toDate().seconds, c.seconds, 1e-6);
    }
    // Without the option the same date loses its .66.
    EXPECT_EQ(PropertyList::writeXml(Value::date(80142214.66)).toStdString(),
              doc("<date>2003-07-17T13:43:34Z</date>\n", kHeadNew).toStdString());
}

TEST(PlistXml, RefusesValuesItCannotWrite)
{
    // The array row holds a 1 that could be written ahead of a null that cannot. The output must
    // still be empty, not the part made so far.
    for (const Value &v : {Value(), Value::null(), Value(StringSet{QStringLiteral("a")}),
                           Value(Array{Value(1), Value::null()}), Value::date(std::nan(""))}) {
        PlistError error;
        EXPECT_TRUE(PropertyList::writeXml(v, {}, &error).isEmpty()) << v.debugDescription().toStdString();
        EXPECT_EQ(error.code, PlistError::Unsupported);
    }
    // Nesting beyond the limit (or a container that holds itself) stops the writer.
    Value deep = Array{};
    // Starts from an empty array, which is itself a level, so the wrapping ends at kMaxDepth + 6
    // levels, clearly past the limit.
    for (int i = 0; i < PropertyList::kMaxDepth + 5; ++i)
        deep = Array{deep};
    PlistError error;
    EXPECT_TRUE(PropertyList::writeXml(deep, {}, &error).isEmpty());
    EXPECT_EQ(error.code, PlistError::TooDeep);
}

// Files written by the original platform's own writer read and write back byte for byte.
TEST(PlistXml, RealWorldFilesRoundTripByteForByte)
{
    const QString root = testsupport::realworldFixturesDir();
    const QStringList files = {
        QStringLiteral("plist-apple-xml/iterm2-prefs-nsdictionary-written-real-data-date.plist"),
        QStringLiteral("plist-apple-xml/xcode2-built-Info.plist"),
        QStringLiteral("plist-apple-xml/deskbrowse-app-Bookmarks-applecomputer-dtd.plist"),
        QStringLiteral("plist-apple-xml/emoji-astral-utf16-pair.xml.plist"),
        QStringLiteral("camino/camino-0.8-default-bookmarks-2003.plist"),
        QStringLiteral("camino/camino-1.6-default-bookmarks-2008.plist"),
        QStringLiteral("camino/camino-2.1-default-bookmarks-2011-trimmed.plist"),
    };
    for (const QString &name : files) {
        ASSERT_REALWORLD_FIXTURE(root + QLatin1Char('/') + name);
        const QByteArray bytes = testsupport::readFile(root + QLatin1Char('/') + name);
        PlistReadInfo info;
        const Value v = readOk(bytes, &info);
        // readOk only records a failure, so this ends the test before a nil value is written out.
        // The file's name is printed, as the loop would not show it otherwise.
        ASSERT_FALSE(v.isNil()) << name.toStdString();
        PlistXmlOptions options;
        // The identifier found in the file is carried over to the writer. With default options a
        // file that has the older identifier, or none, would come back with a different head.
        options.doctypePublicId = info.doctypePublicId;
        const QByteArray out = PropertyList::writeXml(v, options);
        EXPECT_EQ(out.toStdString(), bytes.toStdString()) << name.toStdString();
    }
}

// Written in Apple's style but not by Apple's writer (its reals have fewer than 17 digits).
TEST(PlistXml, HandWrittenFileRoundTripsByValue)
{
    const QString path = testsupport::realworldFixturesDir() + QStringLiteral("/plist-apple-xml/cf-negative-numbers-pair.xml.plist");
    ASSERT_REALWORLD_FIXTURE(path);
    const QByteArray bytes = testsupport::readFile(path);
    const Value v = readOk(bytes);
    EXPECT_EQ(v["number"], Value(-1234));
    // The two ends of the 64-bit range, where reading the digits before applying the sign would
    // overflow for the negative one.
    EXPECT_EQ(v["number2"].toInt(), INT64_MAX);
    EXPECT_EQ(v["number4"].toInt(), INT64_MIN);
    EXPECT_TRUE(v["number5"].isReal());
    // About 2.35e19 lies past INT64_MAX, roughly 9.2e18, so it could not be held as an integer.
    // Exact equality is meant: the reader has to arrive at the same double as the compiler does
    // for the literal.
    EXPECT_EQ(v["number5"].toDouble(), 2.352535353543534e+19);
    EXPECT_EQ(v["number6"].toDouble(), -999992312312312.2);
    EXPECT_EQ(readOk(PropertyList::writeXml(v)), v);
}

TEST(PlistXml, ReadsWhatRealFilesContain)
{
    struct Case {
        const char *name;
        QByteArray input;
        Value expected;
    };
    // Inputs with a NUL inside give their length explicitly, since a plain literal would be cut
    // there. A raw NUL in a string is kept, while the reference &#0; becomes U+FFFD. Numbers
    // beyond a double's range are not errors: 1e400 reads as infinity and 1e-400 as 0. A date
    // without a time means midnight, so 2001-01-02 is 86400, one day after the zero date. Two keys
    // without text are the same empty key, and the later value, f, wins.
    const Case cases[] = {
        {"bare root without plist", "<dict><key>a</key><integer>1</integer></dict>", Dict{{"a", Value(1)}}},
        {"BOM, comments, processing instructions",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?><plist version=\"1.0\"><!-- c --><array>"
         "<!-- c --><?pi?><true/> <false></false>\n</array><!-- trailing --></plist>\n<!-- after -->\n",
         Array{Value(true), Value(false)}},
        {"empty forms", "<plist><array><string/><string></string><data/><dict/><array/><array></array><dict></dict></array></plist>",
         Array{Value(QString()), Value(QString()), Value(QByteArray()), Value(Dict{}), Value(Array{}), Value(Array{}),
               Value(Dict{})}},
        {"entities and character references",
         "<plist><string>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#0;</string></plist>",
         Value(QString::fromUtf8("&<>\"'AB\xF0\x9F\x98\x80\xEF\xBF\xBD"))},
        {"unknown entity stays as written", "<plist><string>AT&T &nbsp; &bogus</string></plist>", Value("AT&T &nbsp; &bogus")},
        {"CDATA and comment in text", "<plist><string>a<![CDATA[<b>&amp;]]>c<!-- x -->d</string></plist>", Value("a<b>&amp;cd")},
        {"raw control characters and CR kept", QByteArray("<plist><string>a\x01\x1f\r\nb\0c</string></plist>", 40),
         Value(QString::fromUtf8("a\x01\x1f\r\nb\0c", 8))},
        {"attributes and space in tags", "<plist version = '1.0' ><string xml:space=\"preserve\" > x </string ></plist >", Value(" x ")},
        {"key entities", "<dict><key>a&amp;b</key><string>1</string><key></key><string>e</string><key/><string>f</string></dict>",
         Dict{{"a&b", Value("1")}, {"", Value("f")}}},
        {"unsorted keys sorted, last duplicate wins",
         "<dict><key>b</key><integer>2</integer><key>a</key><integer>1</integer><key>b</key><integer>3</integer></dict>",
         Dict{{"a", Value(1)}, {"b", Value(3)}}},
        {"integers", "<array><integer> 12 </integer><integer>-7</integer><integer>+5</integer><integer>0x1F</integer>"
                     "<integer>-0x10</integer><integer>9223372036854775807</integer><integer>-9223372036854775808</integer></array>",
         Array{Value(12), Value(-7), Value(5), Value(31), Value(-16), Value(INT64_MAX), Value(INT64_MIN)}},
        {"reals", "<array><real>1</real><real> -0.5 </real><real>+2.5e3</real><real>.25</real><real>1e400</real>"
                  "<real>+infinity</real><real>-Infinity</real><real>inf</real><real>-inf</real><real>1e-400</real></array>",
         Array{Value(1.0), Value(-0.5), Value(2500.0), Value(0.25), Value(HUGE_VAL), Value(HUGE_VAL), Value(-HUGE_VAL),
               Value(HUGE_VAL), Value(-HUGE_VAL), Value(0.0)}},
        {"dates", "<array><date>2001-01-01T00:00:00Z</date><date> 2003-07-26T04:23:34Z </date><date>2001-01-01T00:00:01.5Z</date>"
                  "<date>2001-01-02</date><date>0001-01-01T00:00:00Z</date></array>",
         Array{Value::date(0), Value::date(80886214), Value::date(1.5), Value::date(86400), Value::date(-63113904000.0)}},
        {"data with odd white space and padding", "<data>\n\t AA\r\nE C\n</data>", Value(QByteArray("\x00\x01\x02", 3))},
        {"data without padding", "<data>AAE</data>", Value(QByteArray("\x00\x01", 2))},
        {"DOCTYPE with internal subset is skipped, entities not expanded",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x \"boom]>\"> <!-- ] --> <!ENTITY y SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&x;&y;</string></plist>",
         Value("&x;&y;")},
        {"SYSTEM doctype", "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\"><plist><integer>3</integer></plist>",
         Value(3)},
        {"trailing NUL padding", QByteArray("<plist><integer>3</integer></plist>\n\0\0", 38), Value(3)},
    };
    for (const Case &c : cases) {
        PlistError error;
        const Value v = PropertyList::readXml(c.input, nullptr, &error);
        EXPECT_TRUE(error.ok()) << c.name << ": " << error.message.toStdString() << " at " << error.offset;
        EXPECT_EQ(v, c.expected) << c.name << ": " << v.debugDescription().toStdString();
    }
    // Other line ends and indentation read the same.
    const Value sample = Dict{{"a", Array{Value(1), Value("x y"), Value(QByteArray("abcdefgh"))}}, {"b", Value(Dict{{"c", Value(2.5)}})}};
    // The replacements hit the whole document, base64 lines included. The sample's own strings
    // hold no tab or newline; if they did, the values would change too, as a carriage return
    // inside a string is kept.
    QByteArray reformatted = PropertyList::writeXml(sample);
    reformatted.replace("\n", "\r\n").replace("\t", "    ");
    EXPECT_EQ(readOk(reformatted), sample);
    // Types are kept: reals stay reals, booleans stay booleans.
    const Value v = readOk("<array><real>1</real><true/><integer>1</integer></array>");
    // The types are asked for directly, so a reader that turned all three elements into the same
    // kind of 1 is caught.
    EXPECT_TRUE(v.at(0).isReal());
    EXPECT_TRUE(v.at(1).isBool());
    EXPECT_TRUE(v.at(2).isInteger());
    EXPECT_TRUE(std::isnan(readOk("<real>nan</real>").toDouble()));
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(readOk("<real>-0.0</real>").toDouble()));
    // The general reader finds XML too.
    PlistReadInfo info;
    EXPECT_EQ(PropertyList::read(doc("<string>x</string>\n"), &info), Value("x"));
    EXPECT_EQ(info.format, PlistFormat::Xml);
}

TEST(PlistXml, BrokenInputGivesErrorsNotCrashes)
{
    struct Case {
        const char *name;
        QByteArray input;
        PlistError::Code code;
    };
    // Neither of the deep texts is closed. TooDeep must therefore be found on the way in, before
    // the reader can run out of text and call it Truncated.
    QByteArray deepArrays;
    for (int i = 0; i < 100000; ++i)
        deepArrays += "<array>";
    QByteArray deepDicts = "<plist>";
    for (int i = 0; i < 100000; ++i)
        deepDicts += "<dict><key>k</key>";
    // kMaxDepth + 1 open arrays, one more than ReadsNestingUpToTheLimit reads successfully, so
    // this row and that test pin the limit from both sides.
    QByteArray justDeepEnough;
    for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i)
        justDeepEnough += "<array>";
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    // Declares lol1 to lol9, each holding ten references to the number below it, so a reader that
    // expanded them would multiply the text by ten at each step.
    for (int i = 1; i < 10; ++i)
        laughs += QByteArray("<!ENTITY lol") + QByteArray::number(i) + " \"" + QByteArray("&lol").append(QByteArray::number(i - 1)).append(";").repeated(10) + "\">\n";
    laughs += "]>\n<plist><string>&lol9;</string></plist>";
    // The codes depend on how far the reader got. An unknown root such as html is
    // NotAPropertyList, while an unknown element inside plist is Malformed, and text that just
    // stops is Truncated. The integer rows sit one past either end of the 64-bit range, and
    // 0xFFFFFFFFFFFFFFFF must be refused, not wrapped round to -1.
    const Case cases[] = {
        {"empty", "", PlistError::NotAPropertyList},
        {"only space", "  \n", PlistError::NotAPropertyList},
        {"text", "hello", PlistError::NotAPropertyList},
        {"HTML root", "<html><body/></html>", PlistError::NotAPropertyList},
        {"truncated in value", "<plist><dict><key>a</key><string>abc", PlistError::Truncated},
        {"truncated in tag", "<plist><dict><key>a</key><stri", PlistError::Truncated},
        {"truncated after key", "<plist><dict><key>a</key>", PlistError::Truncated},
        {"truncated before end", "<plist><array><true/>", PlistError::Truncated},
        {"truncated comment", "<plist><!-- abc", PlistError::Truncated},
        {"truncated CDATA", "<plist><string><![CDATA[abc", PlistError::Truncated},
        {"truncated doctype", "<!DOCTYPE plist [ <!ENTITY a 'b'>", PlistError::Truncated},
        {"no plist end", "<plist><true/>", PlistError::Truncated},
        {"unknown element", "<plist><foo>1</foo></plist>", PlistError::Malformed},
        {"mismatched tag", "<plist><array><true/></dict></plist>", PlistError::Malformed},
        {"mismatched text end", "<plist><string>x</key></plist>", PlistError::Malformed},
        {"key without value", "<plist><dict><key>a</key></dict></plist>", PlistError::Malformed},
        {"value without key", "<plist><dict><string>a</string></dict></plist>", PlistError::Malformed},
        {"key outside dict", "<plist><key>a</key></plist>", PlistError::Malformed},
        {"element in string", "<plist><string>a<b/></string></plist>", PlistError::Malformed},
        {"text in array", "<plist><array>x</array></plist>", PlistError::Malformed},
        {"two values", "<plist><true/><false/></plist>", PlistError::Malformed},
        {"empty plist", "<plist></plist>", PlistError::Malformed},
        {"empty plist element", "<plist/>", PlistError::Malformed},
        {"content after end", "<plist><true/></plist><plist/>", PlistError::Malformed},
        {"bad integer", "<integer>12a</integer>", PlistError::Malformed},
        {"empty integer", "<integer></integer>", PlistError::Malformed},
        {"integer too large", "<integer>9223372036854775808</integer>", PlistError::Malformed},
        {"integer too small", "<integer>-9223372036854775809</integer>", PlistError::Malformed},
        {"hex integer too large", "<integer>0xFFFFFFFFFFFFFFFF</integer>", PlistError::Malformed},
        {"huge integer", "<integer>123456789012345678901234567890</integer>", PlistError::Malformed},
        {"bad real", "<real>1,5</real>", PlistError::Malformed},
        {"empty real", "<real/>", PlistError::Malformed},
        {"bad date", "<date>yesterday</date>", PlistError::Malformed},
        {"bad date month", "<date>2001-13-01T00:00:00Z</date>", PlistError::Malformed},
        {"date out of range", "<date>99999999-01-01T00:00:00Z</date>", PlistError::Malformed},
        {"content in true", "<true>x</true>", PlistError::Malformed},
        {"tag without name", "<plist><></plist>", PlistError::Malformed},
        {"deep arrays", deepArrays, PlistError::TooDeep},
        {"deep dicts", deepDicts, PlistError::TooDeep},
        {"one level too deep", justDeepEnough, PlistError::TooDeep},
    };
    for (const Case &c : cases) {
        PlistError error;
        const Value v = PropertyList::readXml(c.input, nullptr, &error);
        // Every failure has to give nil, even where whole values were read before the fault, as in
        // the row with content after the end.
        EXPECT_TRUE(v.isNil()) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty()) << c.name;
        EXPECT_GE(error.offset, 0) << c.name;
        // An offset equal to the size is allowed, for text that breaks off at its very end.
        EXPECT_LE(error.offset, c.input.size()) << c.name;
    }
    // Entity declarations are never expanded: the billion laughs stay one short string.
    const Value v = readOk(laughs);
    // The reference itself comes back as plain text, six characters, in the same way as an unknown
    // entity does.
    EXPECT_EQ(v, Value("&lol9;"));
    // Offsets point at the fault.
    PlistError error;
    PropertyList::readXml("<plist><array>\n<true/>\n<bogus/></array></plist>", nullptr, &error);
    // Counted in bytes from 0: the two opening tags take 0 to 13, a newline 14, the true element
    // 15 to 21 and a newline 22, so 23 is the '<' of the unknown element.
    EXPECT_EQ(error.offset, 23);
}

// The nesting limit itself is allowed.
TEST(PlistXml, ReadsNestingUpToTheLimit)
{
    QByteArray text;
    for (int i = 0; i < PropertyList::kMaxDepth; ++i)
        text += "<array>";
    for (int i = 0; i < PropertyList::kMaxDepth; ++i)
        text += "</array>";
    const Value v = readOk(text);
    EXPECT_TRUE(v.isArray());
    // The writer has to accept the same depth as the reader, or a file could be read and then not
    // be saved again.
    EXPECT_FALSE(PropertyList::writeXml(v).isEmpty());
}

// Byte-order marks inside a value are characters of it: a string that begins with one or
// more keeps them all through reading and writing, in every format.
TEST(PlistXml, KeepsByteOrderMarksAtTheStartOfText)
{
    const QString bom(QChar(0xFEFF));
    // The last text has its mark at the end, where it cannot be taken for the start of an encoded
    // text, and serves as the plain case beside the other three.
    const QString texts[] = {bom, bom + bom, bom + QStringLiteral("x"), QStringLiteral("x") + bom};
    for (const QString &text : texts) {
        // The text is both key and value, so both ways of reading a string are covered at once.
        const Value dict(Dict{{text, Value(text)}});
        for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            PlistError error;
            EXPECT_EQ(PropertyList::read(PropertyList::write(dict, format), nullptr, &error), dict)
                << PropertyList::formatName(format) << ", " << text.size() << " characters";
        }
        const QByteArray utf8 = text.toUtf8();
        // Here the mark follows a quote, not the start of the input, where the reader does skip
        // one. A decoder that drops a leading mark from each piece it converts would lose it in
        // both of these checks.
        EXPECT_EQ(PropertyList::readOpenStep("{\"" + utf8 + "\" = \"" + utf8 + "\";}"), dict) << text.size();
        // After an escape the text goes on in a piece of its own.
        EXPECT_EQ(PropertyList::readOpenStep("{\"\\n" + utf8 + "\" = x;}"),
                  Value(Dict{{QStringLiteral("\n") + text, Value(QStringLiteral("x"))}}))
            << text.size();
    }
}

// A tree of entries read a few at a time: each list under the key goes to the sink as it is
// read (elements whole, their own lists handed over before them), in the order the text holds.
TEST(PlistXml, HandsOverTheListsOfATreeOfEntriesAsItReadsThem)
{
    const QString kids = QStringLiteral("Children");
    // The lists under the key hang at three levels: in the root, in f and in e, whose list is
    // empty. The writer sorts keys, so in the text Children comes before Title and a list can be
    // complete before its entry's title has been read.
    const Value tree(Dict{
        {"Title", Value("root")},
        {"Children", Value(Array{Value(Dict{{"Title", Value("a")}}),
                                 Value(Dict{{"Title", Value("f")},
                                            {"Children", Value(Array{Value(Dict{{"Title", Value("b")}}), Value("text"),
                                                                     Value(Dict{{"Title", Value("e")},
                                                                                {"Children", Value(Array{})}})})},
                                            // A list under the key deeper in an entry's values stays in place.
                                            {"Sync", Value(Dict{{"Children", Value(Array{Value(1)})}})}}),
                                 Value(Array{Value(Dict{{"Children", Value(Array{Value(2)})}})})})}});
    QStringList events;
    PlistListSink sink;
    sink.element = [&](Value &&element) {
        // The plus marks an entry whose own list was handed over before it, leaving a null in its
        // place. For a, which has no such key, the lookup does not give null, so a missing list
        // and a delivered one can be told apart.
        events << (element.isDict() ? element["Title"].toString() + (element["Children"].isNull() ? "+" : "")
                                    : element.isString() ? element.toString() : QStringLiteral("array"));
        // Only f has this key. Its inner list belongs to an ordinary value and not to an entry, so
        // it must arrive whole and not as events.
        if (element.isDict() && element.dict().contains(QStringLiteral("Sync"))) {
            EXPECT_EQ(element["Sync"]["Children"], Value(Array{Value(1)}));
        }
        // The same holds below an element that is an array: its dictionary is not an entry of the
        // tree, so the list in it stays where it was.
        if (element.isArray()) {
            EXPECT_EQ(element.at(0)["Children"], Value(Array{Value(2)}));
        }
        return true;
    };
    // Called when a list is complete, with the number of its direct elements. Because inner lists
    // are finished first, these are the last count elements that no earlier end has claimed.
    sink.end = [&](qsizetype count) {
        events << QStringLiteral("end %1").arg(count);
        return true;
    };
    PlistError error;
    const Value root = PropertyList::readXmlHandingOverLists(PropertyList::writeXml(tree), kids, sink, &error);
    ASSERT_TRUE(error.ok()) << error.message.toStdString();
    // Traced: b and text arrive, then e's empty list ends with 0 and e itself follows, which makes
    // the 3 elements of f's list. Then come f and the array, and with a from the start they make
    // the 3 of the root's list.
    EXPECT_EQ(events, QStringList({"a", "b", "text", "end 0", "e+", "end 3", "f+", "array", "end 3"}));
    // The root's list is replaced by null in the same way, while the rest of the root is returned
    // as usual.
    EXPECT_EQ(root, Value(Dict{{"Title", Value("root")}, {"Children", Value::null()}}));

    // A sink that refuses stops the reading; a fault in the text is told as itself.
    int taken = 0;
    // Accepts a and refuses the second element, b. The count staying at 2 shows that no further
    // element is offered.
    sink.element = [&](Value &&) { return ++taken < 2; };
    EXPECT_TRUE(PropertyList::readXmlHandingOverLists(PropertyList::writeXml(tree), kids, sink, &error).isNil());
    EXPECT_EQ(error.code, PlistError::Stopped);
    EXPECT_EQ(taken, 2);
    sink.element = [](Value &&) { return true; };
    QByteArray broken = PropertyList::writeXml(tree);
    // The mismatched end tag lies in the second entry, so elements may already have been handed
    // over when it is found. A caller must be ready to drop what its sink has collected when the
    // read ends in an error.
    broken.replace("<string>b</string>", "<string>b</strin>");
    EXPECT_TRUE(PropertyList::readXmlHandingOverLists(broken, kids, sink, &error).isNil());
    EXPECT_EQ(error.code, PlistError::Malformed);
}
