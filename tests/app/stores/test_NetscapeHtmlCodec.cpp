#include "app/stores/NetscapeHtmlCodec.h"

#include "framework/KxTextFileDecoding.h"
#include "platform/TextEncoding.h"
#include "support/LogCapture.h"
#include "support/DeepChain.h"
#include "support/SmallStack.h"
#include "support/TestSupport.h"
#include "support/TreeReadBack.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using platform::Dict;
using platform::Value;

namespace {

using Codec = NetscapeHtmlCodec;

// A Firefox 2 file: the bar second among the top-level items, a nested folder, separators
// (one named), descriptions (empty, multi-line, with trailing blanks), shortcut, feed, post
// data, web panel, folder group, identifiers, escapes, a numeric reference.
const char *const kFirefox2 = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1 LAST_MODIFIED="1177541029">Bookmarks</H1>

<DL><p>
    <DT><A HREF="http://a.example/?x=1&y=2" ADD_DATE="1177375336" LAST_VISIT="1177375400" LAST_MODIFIED="1177375423" SHORTCUTURL="kw" ICON="data:image/png;base64,AAA=" WEB_PANEL="true" POST_DATA="q%3D%25s" LAST_CHARSET="ISO-8859-1" ID="rdf:#$pYFe7">Tom &amp; Jerry &lt;3 &quot;x&quot; &#39;y&#39; &amp;#8230;</A>
<DD>first line
second line &gt; &amp;
    <DT><H3 ADD_DATE="1177541020" LAST_MODIFIED="1177541040" PERSONAL_TOOLBAR_FOLDER="true" ID="rdf:#$FvPhC3">Bookmarks Toolbar Folder</H3>
<DD>Add bookmarks here  
    <DL><p>
        <DT><A HREF="http://feeds.example/" LAST_MODIFIED="1177541035" FEEDURL="http://feeds.example/rss.xml" ID="rdf:#$HvPhC3">Latest Headlines</A>
<DD>
        <HR>
        <DT><H3 FOLDER_GROUP="true" ID="rdf:#$sub">Tabs</H3>
        <DL><p>
            <DT><A>No address</A>
        </DL><p>
    </DL><p>
    <HR NAME="Marked">
    <DT><H3>Empty</H3>
    <DL><p>
    </DL><p>
</DL><p>
)";

struct Read {
    Codec::ParseOutcome outcome;
    Dict props;
};

// What the document does: parse, then install the bar.
Read read(const QByteArray &bytes)
{
    Read r;
    r.outcome = Codec::parseData(&bytes, r.props);
    Codec::installBar(*r.outcome.root, r.outcome.bar);
    return r;
}

QByteArray write(const Read &r, bool restoring)
{
    return Codec::browserXMLDataFromRoot(*r.outcome.root, r.props, restoring).value_or("<nil>");
}

// The tree as text: one line per item, with everything the format carries (but not where
// in the file read it stood).
void dump(const BmItem &item, int depth, QString &out)
{
    for (const BmItemPtr &c : item.children()) {
        out += QString(depth * 2, QLatin1Char(' ')) + QString::number(c->nodeType(), 16);
        for (const auto &[key, value] : c->attributes())
            if (key != Codec::kKeptTextKey)
                out += QLatin1Char(' ') + key + QLatin1Char('=') + value.debugDescription();
        out += QLatin1Char('\n');
        dump(*c, depth + 1, out);
    }
}
QString dump(const BmItem &root)
{
    QString out;
    dump(root, 0, out);
    return out;
}

int countItems(const BmItem &item)
{
    int n = 0;
    for (const BmItemPtr &c : item.children())
        n += 1 + countItems(*c);
    return n;
}

TEST(NetscapeHtmlCodec, ReadsFoldersBookmarksSeparatorsAndTheirAttributes)
{
    const Read r = read(kFirefox2);
    ASSERT_EQ(r.outcome.result, 0);
    const BmItem &root = *r.outcome.root;
    EXPECT_EQ(root.name(), QStringLiteral("Bookmarks"));
    ASSERT_EQ(root.numberOfChildren(), 4);
    EXPECT_EQ(r.props[Codec::kPositionBar].toInt(), 1);
    EXPECT_EQ(r.props[Codec::kFileSubheader].toString(), QStringLiteral("Bookmarks"));
    EXPECT_EQ(r.props[Codec::kFileHeaderLastModifiedDate].toDate().toUnix(), 1177541029.0);
    EXPECT_TRUE(r.props[Codec::kFileHeader].toString().endsWith(QLatin1String("<TITLE>Bookmarks</TITLE>")));

    const BmItemPtr bar = root.childAtIndex(0);  // installed first
    EXPECT_EQ(bar, r.outcome.bar);
    EXPECT_TRUE(bar->isBookmarksBar());
    EXPECT_EQ(bar->comments().toString(), QStringLiteral("Add bookmarks here  "));

    const BmItemPtr b = root.childAtIndex(1);
    EXPECT_EQ(b->url(), QStringLiteral("http://a.example/?x=1&y=2"));
    EXPECT_EQ(b->name(), QStringLiteral("Tom & Jerry <3 \"x\" 'y' &#8230;"));
    EXPECT_EQ(b->comments().toString(), QStringLiteral("first line\nsecond line > &"));
    EXPECT_EQ(b->adddate().toDate().toUnix(), 1177375336.0);
    EXPECT_EQ(b->lastvisiteddate().toDate().toUnix(), 1177375400.0);
    EXPECT_EQ(b->lastmodifieddate().toDate().toUnix(), 1177375423.0);
    EXPECT_EQ(b->shortcut().toString(), QStringLiteral("kw"));
    EXPECT_EQ(b->objectForKey("favicon").toString(), QStringLiteral("data:image/png;base64,AAA="));
    EXPECT_EQ(b->objectForKey("insidebar"), Value(true));
    EXPECT_EQ(b->objectForKey("postdata").toString(), QStringLiteral("q%3D%25s"));
    EXPECT_EQ(b->lastCharSet().toString(), QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(b->persistentidentifier(), QStringLiteral("rdf:#$pYFe7"));

    const BmItemPtr feed = bar->childAtIndex(0);
    EXPECT_EQ(feed->feedurl().toString(), QStringLiteral("http://feeds.example/rss.xml"));
    EXPECT_EQ(feed->comments(), Value(QString()));  // an empty description is still one
    EXPECT_TRUE(bar->childAtIndex(1)->isSeparator());
    EXPECT_EQ(bar->childAtIndex(1)->name(), QString());
    const BmItemPtr tabs = bar->childAtIndex(2);
    EXPECT_EQ(tabs->autotab(), Value(true));
    EXPECT_TRUE(tabs->childAtIndex(0)->url().isNull());

    EXPECT_EQ(root.childAtIndex(2)->name(), QStringLiteral("Marked"));
    const BmItemPtr second = root.childAtIndex(3);
    EXPECT_TRUE(second->isFolder());
    EXPECT_EQ(second->numberOfChildren(), 0);
    EXPECT_TRUE(r.outcome.apostropheTexts.isEmpty());
}

TEST(NetscapeHtmlCodec, ReadBackIsByteIdenticalForEveryLineEndAndDeclaredCharset)
{
    struct Case {
        const char *what;
        QByteArray lineEnd;
        QByteArray charset;   // replaces UTF-8 in the declaration; empty: declaration removed
        platform::StringEncoding stated, used;
        bool bom;
    };
    const Case cases[] = {
        {"LF", "\n", "UTF-8", 4, 4, false},
        {"CRLF", "\r\n", "UTF-8", 4, 4, false},
        {"CR", "\r", "UTF-8", 4, 4, false},
        {"BOM", "\n", "UTF-8", 4, 4, true},
        {"Mac Roman", "\n", "x-mac-roman", 30, 30, false},
        {"Mac system", "\r", "X-MAC-SYSTEM", 30, 30, false},
        {"Shift JIS", "\r\n", "Shift_JIS", 8, 8, false},
        {"none", "\n", "", platform::kNoStringEncoding, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text = QString::fromUtf8(kFirefox2);
        text.replace(QLatin1String("Latest Headlines"), c.charset == "Shift_JIS"
                                                            ? QStringLiteral("\u65e5\u672c\u8a9e")
                                                            : QStringLiteral("Schlagzeilen \u00e9\u00fc"));
        if (c.charset.isEmpty())
            text.remove(QRegularExpression(QStringLiteral("<META[^\n]*\n")));
        else
            text.replace(QLatin1String("charset=UTF-8"), QLatin1String("charset=") + QLatin1String(c.charset));
        text.replace(QLatin1Char('\n'), QString::fromLatin1(c.lineEnd));
        if (c.bom)
            text.prepend(QChar(0xFEFF));
        QByteArray bytes;
        ASSERT_TRUE(platform::TextEncoding::encode(text, c.used, &bytes));

        const Read r = read(bytes);
        ASSERT_EQ(r.outcome.result, 0);
        EXPECT_EQ(r.props[Codec::kStringEncodingStated].toInt(), int64_t(c.stated));
        EXPECT_EQ(r.props[Codec::kStringEncodingUsed].toInt(), int64_t(c.used));
        EXPECT_EQ(r.props[Codec::kEndLine].toString(), QString::fromLatin1(c.lineEnd));
        EXPECT_FALSE(r.props[Codec::kFileHeader].toString().contains(QLatin1Char('\r')));
        EXPECT_EQ(write(r, true), bytes);
        EXPECT_TRUE(Codec::readBackIsIdentical(*r.outcome.root, r.props, bytes));

        // A real save: UTF-8 declared and written, the file's own line end throughout, the bar
        // first, the heading dated now.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QByteArray saved = write(r, false);
        QByteArray lineEndsRemoved = saved;
        lineEndsRemoved.replace(c.lineEnd, "");
        EXPECT_FALSE(lineEndsRemoved.contains('\n') || lineEndsRemoved.contains('\r'));
        QString savedText;
        ASSERT_TRUE(platform::TextEncoding::decode(saved, platform::kUTF8StringEncoding, &savedText));
        EXPECT_EQ(savedText.count(QStringLiteral("charset=UTF-8"), Qt::CaseInsensitive), 1);
        if (c.charset != "UTF-8" && !c.charset.isEmpty()) {
            EXPECT_FALSE(savedText.contains(QLatin1String("charset=") + QLatin1String(c.charset)));
        }
        EXPECT_LT(savedText.indexOf(QLatin1String("Bookmarks Toolbar Folder")),
                  savedText.indexOf(QLatin1String("Tom &amp;")));
        const Read again = read(saved);
        ASSERT_EQ(again.outcome.result, 0);
        EXPECT_EQ(again.props[Codec::kStringEncodingStated].toInt(), 4);
        EXPECT_GE(again.props[Codec::kFileHeaderLastModifiedDate].toDate().toUnix(), double(before));
        EXPECT_EQ(again.props[Codec::kPositionBar].toInt(), 0);
        EXPECT_EQ(dump(*again.outcome.root), dump(*r.outcome.root));
    }
}

TEST(NetscapeHtmlCodec, HostileValuesAreEscapedAndCannotAddAttributesLinesOrItems)
{
    // Values from another collection or a service, each trying to break out of its place.
    struct Case {
        const char *what;
        uint32_t type;
        const char *key;
        QString value;
    };
    const QString breakOut = QStringLiteral("x\" ADD_DATE=\"1\">y</A>\n<DT><A HREF=\"http://evil/\">evil</A>\n");
    const Case cases[] = {
        {"bookmark name", BmItem::Bookmark, "name", breakOut},
        {"bookmark name, CR", BmItem::Bookmark, "name", QStringLiteral("a\r\nb</A>\r\n<HR>")},
        {"folder name", BmItem::Folder, "name", QStringLiteral("f</H3>\n<DL><p><DT><A HREF=\"x\">evil</A>")},
        {"description", BmItem::Bookmark, "comments", QStringLiteral("d\n<DT><A HREF=\"http://evil/\">evil</A>\n")},
        {"url", BmItem::Bookmark, "url", breakOut},
        {"shortcut", BmItem::Bookmark, "shortcut", breakOut},
        // A lone CR, which ends a line as a LF does.
        {"shortcut, lone CR", BmItem::Bookmark, "shortcut", QStringLiteral("k\r<HR>")},
        {"post data", BmItem::Bookmark, "postdata", breakOut},
        {"feed", BmItem::Bookmark, "feedurl", breakOut},
        {"icon", BmItem::Bookmark, "favicon", breakOut},
        {"charset", BmItem::Bookmark, "lastCharSet", breakOut},
        {"bookmark id", BmItem::Bookmark, "persistentidentifier", breakOut},
        {"folder id", BmItem::Folder, "persistentidentifier", QStringLiteral("i>evil</H3>")},
        {"folder shortcut", BmItem::Folder, "shortcut", QStringLiteral("k\" PERSONAL_TOOLBAR_FOLDER=\"true")},
        {"separator name", BmItem::Separator, "name", QStringLiteral("s\"><DT><A HREF=\"x\">evil</A>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read(kFirefox2);
        BmItemPtr item = BmItem::bmItemNodeType(c.type);
        item->setObject(c.key, Value(c.value));
        if (c.type != BmItem::Separator && QLatin1String(c.key) != QLatin1String("name"))
            item->setName(Value(QStringLiteral("plain")));
        item->setToQuendleParent(r.outcome.root);
        const int before = countItems(*r.outcome.root);

        const QByteArray saved = write(r, false);
        const Read again = read(saved);
        ASSERT_EQ(again.outcome.result, 0);
        EXPECT_EQ(countItems(*again.outcome.root), before) << saved.constData();
        const BmItemPtr back = again.outcome.root->childAtIndex(again.outcome.root->numberOfChildren() - 1);
        ASSERT_EQ(back->nodeType(), c.type);
        EXPECT_FALSE(back->adddate().isNil() != item->adddate().isNil());
        EXPECT_TRUE(again.outcome.bar == again.outcome.root->childAtIndex(0));
        // Every value comes back as it was: the escapes that kept it in its place are taken back.
        EXPECT_EQ(back->objectForKey(c.key).toString(), c.value);
        const bool attribute = c.type == BmItem::Separator || (QLatin1String(c.key) != QLatin1String("name") &&
                                                               QLatin1String(c.key) != QLatin1String("comments"));
        if (attribute) {
            EXPECT_FALSE(saved.contains("\r<HR>")) << saved.constData();
        }
    }
}

TEST(NetscapeHtmlCodec, EscapesOfNamesAndDescriptions)
{
    const QString name = QStringLiteral("a & <b> \"c\" 'd' &#8230;");
    EXPECT_EQ(Codec::stringByEncodingWithAmpEscapes(name),
              QStringLiteral("a &amp; &lt;b&gt; &quot;c&quot; &#39;d&#39; &amp;#8230;"));
    EXPECT_EQ(Codec::stringByDecodingAmpEscapes(Codec::stringByEncodingWithAmpEscapes(name)), name);
    EXPECT_EQ(Codec::stringByDecodingAmpEscapes(QStringLiteral("&amp;lt; &#8230; &nbsp; &#10;")),
              QStringLiteral("&lt; &#8230; &nbsp; &#10;"));
}

TEST(NetscapeHtmlCodec, ExtraListEndsBeyondTheRootDropNothing)
{
    const QByteArray bytes = "<TITLE>B</TITLE>\n<H1>B</H1>\n\n<DL><p>\n"
                             "    <DT><A HREF=\"http://1/\">one</A>\n"
                             "</DL><p>\n</DL><p>\n"
                             "    <DT><A HREF=\"http://2/\">two</A>\n"
                             "    <DT><H3>f</H3>\n    <DL><p>\n"
                             "        <DT><A HREF=\"http://3/\">three</A>\n    </DL><p>\n";
    Read r = read(bytes);
    ASSERT_EQ(r.outcome.result, 0);
    ASSERT_EQ(r.outcome.root->numberOfChildren(), 3);
    EXPECT_EQ(r.outcome.root->childAtIndex(1)->name(), QStringLiteral("two"));
    EXPECT_EQ(r.outcome.root->childAtIndex(2)->childAtIndex(0)->name(), QStringLiteral("three"));
    EXPECT_EQ(write(r, true), bytes);

    // The list ends kept before "two" would end its new folder early: moved, it is rewritten.
    r.outcome.root->childAtIndex(1)->moveToQuendleParentAtIndex(r.outcome.root->childAtIndex(2), 0);
    const Read again = read(write(r, true));
    ASSERT_EQ(again.outcome.root->numberOfChildren(), 2);
    EXPECT_EQ(again.outcome.root->childAtIndex(1)->numberOfChildren(), 2);
}

TEST(NetscapeHtmlCodec, AttributesOutsideTheFormatAndBarMarksThatAreNotExactlyTrue)
{
    const QByteArray bytes =
        "<TITLE>B</TITLE>\n<H1>B</H1>\n\n<DL><p>\n"
        "    <DT><H3 personal_toolbar_folder=\"TRUE\">not the bar</H3>\n    <DL><p>\n    </DL><p>\n"
        "    <DT><H3 Personal_Toolbar_Folder=\"true\">bar</H3>\n    <DL><p>\n    </DL><p>\n"
        "    <DT><A HREF=\"http://t/\" TAGS=\"a,b\" ICON_URI=\"http://t/i\" ADD_DATE=\"12\">tagged</A>\n"
        "</DL><p>\n";
    Read r = read(bytes);
    ASSERT_EQ(r.outcome.result, 0);
    ASSERT_TRUE(r.outcome.bar);
    EXPECT_EQ(r.outcome.bar->name(), QStringLiteral("bar"));
    EXPECT_EQ(r.props[Codec::kPositionBar].toInt(), 1);
    const BmItemPtr tagged = r.outcome.root->childAtIndex(2);
    EXPECT_TRUE(tagged->tags().isEmpty());  // tags are not part of this format
    EXPECT_EQ(tagged->adddate().toDate().toUnix(), 12.0);
    // What the format does not carry changes nothing written: the line comes back as read.
    tagged->setTags(Value(platform::StringSet{QStringLiteral("kept-in-the-item")}));
    EXPECT_EQ(write(r, true), bytes);
    // Rewritten, it keeps every attribute it was read with, in the order read.
    tagged->setName(Value(QStringLiteral("renamed")));
    r.outcome.root->childAtIndex(1)->setName(Value(QStringLiteral("not the bar")));
    const QByteArray back = write(r, true);
    EXPECT_TRUE(back.contains("    <DT><A HREF=\"http://t/\" TAGS=\"a,b\" ICON_URI=\"http://t/i\" ADD_DATE=\"12\">renamed</A>\n"))
        << back.constData();
    EXPECT_TRUE(back.contains("<DT><H3 Personal_Toolbar_Folder=\"true\">bar</H3>"));
    EXPECT_TRUE(back.contains("<DT><H3 personal_toolbar_folder=\"TRUE\">not the bar</H3>"));
}

TEST(NetscapeHtmlCodec, FailuresAndWhatTheStoreIsTold)
{
    Dict props;
    const Codec::ParseOutcome none = Codec::parseData(nullptr, props);
    EXPECT_EQ(none.result, Codec::kResultNoData);
    EXPECT_TRUE(props.isEmpty());

    const QByteArray noTitle = "<H1>B</H1>\n<DL><p>\n</DL><p>\n";
    EXPECT_EQ(Codec::parseData(&noTitle, props).result, Codec::kResultCorrupt);

    const QByteArray unclosed = "<TITLE>B</TITLE>\n<DL><p>\n    <DT><A HREF=\"http://1/\">one</A>\n"
                                "    <DT><HR ID=\"x\">\n    <DT><A HREF=\"http://2/>two</A>\n</DL><p>\n";
    const Codec::ParseOutcome bad = Codec::parseData(&unclosed, props);
    EXPECT_EQ(bad.result, Codec::kResultCorrupt);
    EXPECT_EQ(bad.failureName, QStringLiteral("Can't find closing > on token"));
    EXPECT_TRUE(bad.failureReason.contains(QLatin1String("tagEnd=2147483647")));
    EXPECT_TRUE(bad.repairFirefoxSeparators);
    EXPECT_EQ(bad.root->childAtIndex(0)->name(), QStringLiteral("one"));

    const QByteArray apostrophes = "<TITLE>B</TITLE>\n<DL><p>\n    <DT><A HREF=\"http://1/?a='b'\">Joe's</A>\n"
                                   "<DD>it's\n    <DT><H3>Ann's</H3>\n</DL><p>\n";
    const Codec::ParseOutcome apos = Codec::parseData(&apostrophes, props);
    EXPECT_EQ(apos.result, 0);
    EXPECT_EQ(apos.apostropheTexts,
              (QStringList{QStringLiteral("Joe's"), QStringLiteral("it's"), QStringLiteral("Ann's")}));
    EXPECT_FALSE(apos.repairFirefoxSeparators);
}

// Folders nested as deep as any reader accepts are read and written back (with bounded
// indentation); one level more is a corrupt file, however deep it goes.
TEST(NetscapeHtmlCodec, FolderDepthIsLimited)
{
    auto nested = [](int depth) {
        QByteArray b = "<TITLE>B</TITLE>\n<DL><p>\n";
        for (int i = 0; i < depth; ++i)
            b += "<DT><H3>f</H3>\n<DL><p>\n";
        b += "<DT><A HREF=\"http://x/\">deep</A>\n";
        for (int i = 0; i < depth; ++i)
            b += "</DL><p>\n";
        return b + "</DL><p>\n";
    };
    Read r = read(nested(BmItem::kMaxReadDepth));
    ASSERT_EQ(r.outcome.result, 0);
    EXPECT_EQ(write(r, true), nested(BmItem::kMaxReadDepth));
    const BmItem *leaf = r.outcome.root.get();
    while (leaf->numberOfChildren() > 0)
        leaf = leaf->childAtIndex(0).get();
    EXPECT_EQ(leaf->name(), QStringLiteral("deep"));
    leaf->parentPtr()->childAtIndex(0)->setName(Value(QStringLiteral("renamed")));
    const QByteArray saved = write(r, false);
    const qsizetype at = saved.indexOf("renamed");
    ASSERT_GT(at, 0);
    EXPECT_LE(at - saved.lastIndexOf('\n', at), 64 * 4 + 40);  // indentation stays short

    for (int depth : {BmItem::kMaxReadDepth + 1, 21000}) {
        const Read deep = read(nested(depth));
        EXPECT_EQ(deep.outcome.result, Codec::kResultCorrupt) << depth;
        EXPECT_EQ(deep.outcome.failureName, QStringLiteral("Folders too deep"));
    }
}

// The OmniWeb dialect, as plainly as its reader needs it.
class PlainOmniWeb : public Codec::OmniWebDialect {
public:
    void setNextID(int, int) override {}
    QString nextIDStringForFixture(int) const override { return QStringLiteral("1"); }
    QString stringByDecodingAmpEscapes(const QString &text) const override { return text; }
    QString stringByEncodingWithAmpEscapes(const QString &text) const override { return text; }
    void setValueOfBmItem(BmItem &, const QString &, QChar) override {}
    void appendAllAvailableOptionalAttributes(const BmItem &, QString &) const override {}
    void appendDLAttributes(const BmItem &, QString &) const override {}
};

// A tree made far deeper than a file may be read (folders moved into each other by hand) is
// written for a save, for the read-back test and as OmniWeb's files, and compared with the
// bytes read, without recursion: on a stack that one call per level would overflow.
TEST(NetscapeHtmlCodec, DeepTreesAreWrittenWithoutRecursion)
{
    constexpr int kDepth = 30000;
    const QByteArray file = "<TITLE>B</TITLE>\n<H1>B</H1>\n\n<DL><p>\n    <DT><H3>top</H3>\n    <DL><p>\n"
                            "    </DL><p>\n</DL><p>\n";
    Read r = read(file);
    ASSERT_EQ(r.outcome.result, 0);
    const BmItemPtr root = r.outcome.root;
    testsupport::hangDeepFolderChain(root->childAtIndex(0).get(), kDepth)->setUrl(Value(QStringLiteral("http://x/")));

    testsupport::onSmallStack([&] {
        const std::optional<QByteArray> saved = Codec::browserXMLDataFromRoot(*root, r.props, false);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->count("<DL><p>"), kDepth + 2);
        EXPECT_EQ(saved->count("</DL><p>"), kDepth + 2);
        EXPECT_TRUE(saved->contains(">deep</A>"));

        const std::optional<QByteArray> restored = Codec::browserXMLDataFromRoot(*root, r.props, true);
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->startsWith("<TITLE>B</TITLE>\n<H1>B</H1>\n\n<DL><p>\n    <DT><H3>top</H3>\n"));
        EXPECT_TRUE(Codec::readBackIsIdentical(*root, r.props, *restored));
        EXPECT_FALSE(Codec::readBackIsIdentical(*root, r.props, file));

        PlainOmniWeb dialect;
        const std::optional<QByteArray> omniWeb = Codec::omniWebDataFromRoot(*root, Dict{}, false, dialect, 1);
        ASSERT_TRUE(omniWeb);
        EXPECT_EQ(omniWeb->count("</dl>"), kDepth + 2);
        EXPECT_TRUE(omniWeb->contains(">deep</a>"));
    });
}

// The reader takes time in proportion to its input, also for markup it cannot use: list tags
// without their ">", bookmarks and folders without their end tags.
TEST(NetscapeHtmlCodec, ReadingTimeGrowsLinearly)
{
    for (const QByteArray &unit : {QByteArray("<DL "), QByteArray("<DD x "), QByteArray("<XY ")}) {
        const double ratio = testsupport::growthRatio(
            [&](int n) {
                const QByteArray bytes = "<TITLE>B</TITLE>\n<DL><p>\n" + unit.repeated(n);
                Dict props;
                (void)Codec::parseData(&bytes, props);
            },
            40000);
        EXPECT_LT(ratio, 24.0) << unit.constData();
    }
}

// Markup the reader passes over is told in one log line per file, without the file's text.
TEST(NetscapeHtmlCodec, UnknownTagsAreLoggedOncePerFile)
{
    testsupport::LogCapture log(0);
    const QByteArray bytes = "<TITLE>B</TITLE>\n<DL><p>\n<XY secret><XZ><XY>\n"
                             "<DT><A HREF=\"http://x/\">Secret name</A>\n</DL><p>\n";
    Dict props;
    EXPECT_EQ(Codec::parseData(&bytes, props).result, 0);
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("unknown tags")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Passed over 3 unknown tags"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
}


TEST(NetscapeHtmlCodec, OmniWebReaderIsLinearAndLimitsDepth)
{
    PlainOmniWeb dialect;
    auto parse = [&dialect](const QByteArray &body) {
        const QByteArray bytes = "<html><!-- nextId=1 -->\n" + body + "</bookmarkInfo>\n";
        Dict props;
        return Codec::parseOmniWebData(&bytes, props, dialect, 1, QStringLiteral("/x/Bookmarks.html"));
    };
    // One long line of many tags, with quotes and anchors in it.
    for (const QByteArray &unit : {QByteArray("<p>"), QByteArray("<b \"x\"></a>"), QByteArray("<dl x ")}) {
        const double ratio = testsupport::growthRatio([&](int n) { (void)parse(unit.repeated(n) + "\n"); }, 3000);
        EXPECT_LT(ratio, 24.0) << unit.constData();
    }

    auto nested = [](int depth) {
        QByteArray b;
        for (int i = 0; i < depth; ++i)
            b += "<dt><h3><a>f</a></h3>\n<dl>\n";
        b += "<dt><a href=\"http://x/\">deep</a>\n";
        for (int i = 0; i < depth; ++i)
            b += "</dl>\n";
        return b;
    };
    const Codec::ParseOutcome ok = parse(nested(BmItem::kMaxReadDepth));
    EXPECT_EQ(ok.result, 0);
    const Codec::ParseOutcome deep = parse(nested(BmItem::kMaxReadDepth + 1));
    EXPECT_EQ(deep.result, Codec::kResultCorrupt);
    EXPECT_EQ(deep.failureName, QStringLiteral("Folders too deep"));
}

TEST(NetscapeHtmlCodec, EdgeCasesOfTheReader)
{
    const QByteArray bytes = "<TITLE>B</TITLE>\n<H1></H1>\n\n<DL><p>\n"
                             "    <DT><H3 ID=\"a>b\">cut</H3>\n    <DL><p>\n    </DL><p>\n"
                             "    <DT><A HREF=\"http://x/?a>b\">quoted</A>\n"
                             "<DD><DT><A HREF=\"http://y/\">after</A>\n"
                             "</DL><p>\n";
    const Read r = read(bytes);
    ASSERT_EQ(r.outcome.result, 0);
    EXPECT_EQ(r.outcome.root->name(), QString());
    EXPECT_EQ(r.props[Codec::kFileSubheader].toString(), QString());
    ASSERT_EQ(r.outcome.root->numberOfChildren(), 3);
    EXPECT_EQ(r.outcome.root->childAtIndex(0)->name(), QStringLiteral("b\">cut"));  // folders cut at ">"
    EXPECT_EQ(r.outcome.root->childAtIndex(1)->url(), QStringLiteral("http://x/?a>b"));
    EXPECT_EQ(r.outcome.root->childAtIndex(1)->comments(), Value(QString()));
}

// A bookmark's tag ends at the first ">" outside quotes, however many come inside them, on
// either side of an eight-byte boundary.
TEST(NetscapeHtmlCodec, BookmarkTagEnds)
{
    const struct {
        const char *tag;
        const char *url;
        const char *name;
    } cases[] = {
        {"<A HREF=\"http://a/\">n</A>", "http://a/", "n"},
        {"<A HREF=\"h>\" ICON=\">>\" ID=\"x\">n</A>", "h>", "n"},
        {"<A ICON=\"a\" HREF=\"http://b/>\">\"n\"</A>", "http://b/>", "\"n\""},
        {"<A HREF=\"0123456>\" ADD_DATE=\"1>\" LAST_VISIT=\">2\">>n</A>", "0123456>", ">n"},
        {"<A>n</A>", nullptr, "n"},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = QByteArray("<TITLE>B</TITLE>\n<DL><p>\n    <DT>") + c.tag + "\n</DL><p>\n";
        const Read r = read(bytes);
        ASSERT_EQ(r.outcome.result, 0) << c.tag;
        ASSERT_EQ(r.outcome.root->numberOfChildren(), 1) << c.tag;
        const BmItemPtr item = r.outcome.root->childAtIndex(0);
        EXPECT_EQ(item->objectForKey(BmItem::kUrl), c.url ? Value(QString::fromUtf8(c.url)) : Value()) << c.tag;
        EXPECT_EQ(item->name(), QString::fromUtf8(c.name)) << c.tag;
        EXPECT_EQ(write(r, true), bytes) << c.tag;
    }
}

// Every item read has its normalised address, in a small file, in a large one (whose items
// are finished on several threads) and in a file whose reading stops at a broken tag.
TEST(NetscapeHtmlCodec, ItemsReadHaveTheirNormalisedAddresses)
{
    const auto file = [](int bookmarks, bool broken) {
        QByteArray bytes = "<TITLE>B</TITLE>\n<DL><p>\n"
                           "    <DT><H3 HREF=\"http://Folder.example/\">f</H3>\n    <DL><p>\n";
        for (int i = 0; i < bookmarks; ++i)
            bytes += "        <DT><A HREF=\"http://Host" + QByteArray::number(i) + ".Example/a/index.html\">b</A>\n";
        bytes += broken ? "        <DT><A HREF=\"http://x/>cut</A>\n" : "    </DL><p>\n</DL><p>\n";
        return bytes;
    };
    for (const int bookmarks : {3, 40000}) {
        for (const bool broken : {false, true}) {
            const QByteArray bytes = file(bookmarks, broken);
            const Read r = read(bytes);
            EXPECT_EQ(r.outcome.result, broken ? Codec::kResultCorrupt : 0);
            ASSERT_EQ(r.outcome.root->numberOfChildren(), 1);
            const BmItemPtr folder = r.outcome.root->childAtIndex(0);
            EXPECT_EQ(folder->urlnormalized(), QStringLiteral("http://folder.example/"));
            ASSERT_EQ(folder->numberOfChildren(), bookmarks + (broken ? 1 : 0));
            for (int i = 0; i < bookmarks; ++i) {
                ASSERT_EQ(folder->childAtIndex(i)->urlnormalized(), QStringLiteral("http://host%1.example/a").arg(i));
            }
            EXPECT_FALSE(r.outcome.repairFirefoxSeparators);
            if (!broken) {
                EXPECT_EQ(write(r, true), bytes);
            }
        }
        // A separator with an identifier is noticed in a large file as in a small one.
        const QByteArray withSeparator = file(bookmarks, false) + "<HR ID=\"s\">\n";
        EXPECT_TRUE(read(withSeparator).outcome.repairFirefoxSeparators);
    }
}

// Every real file reads without losing an item and comes back byte for byte, and saving then
// reading again gives the same tree.
TEST(NetscapeHtmlCodec, RealWorldFiles)
{
    const QDir dir(testsupport::realworldFixturesDir() + QStringLiteral("/netscape-html"));
    ASSERT_REALWORLD_FIXTURE(dir.path());
    // Files that cannot come back byte for byte, each with the reason.
    const QMap<QString, const char *> notIdentical = {};
    int files = 0;
    for (const QString &name : dir.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        ++files;
        const QByteArray bytes = testsupport::readFile(dir.filePath(name));
        const Read r = read(bytes);
        ASSERT_EQ(r.outcome.result, 0);

        QString text;
        ASSERT_EQ(KxDecodeTextFileData(bytes, &text, nullptr, nullptr, nullptr), 0);
        const QString lower = text.toLower();
        const int tags = int(lower.count(QLatin1String("<a ")) + lower.count(QLatin1String("<h3")) +
                             lower.count(QLatin1String("<hr")));
        EXPECT_EQ(countItems(*r.outcome.root), tags);

        EXPECT_EQ(write(r, true) == bytes, !notIdentical.contains(name));
        EXPECT_EQ(Codec::readBackIsIdentical(*r.outcome.root, r.props, bytes), !notIdentical.contains(name));
        const Read again = read(write(r, false));
        ASSERT_EQ(again.outcome.result, 0);
        EXPECT_EQ(dump(*again.outcome.root), dump(*r.outcome.root));
    }
    EXPECT_GE(files, 20);
}

// A file in no browser's own layout: edited items alone are written in the standard layout,
// everything else as read.
TEST(NetscapeHtmlCodec, EditsRewriteOnlyTheEditedItems)
{
    const QByteArray file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<Title>Bookmarks</Title>\n<H1>Bookmarks</H1>\n"
                            "<DL><p>\n"
                            "\t<DT><A HREF=\"http://a/\" ADD_DATE=\"1\" TAGS=\"x\" ICON_URI=\"http://a/i\">Ann's</A>\n"
                            "\t<DD>about a\n"
                            "\t<DT><H3 ADD_DATE=\"2\" FOLDED>Folder</H3>\n"
                            "\t<DL><p>\n"
                            "\t\t<DT><A HREF=\"http://b/\" LAST_PING=\"3\">B</A>\n"
                            "\t</DL><p>\n"
                            "\t<HR>\t<DT><A HREF=\"http://c/\">C</A>\n"
                            "\t<DT><H3>Other</H3>\n"
                            "\t<DL><p>\n"
                            "\t</DL>\n"
                            "</DL><p>\n";
    const QByteArray other = "\t<DT><H3>Other</H3>\n\t<DL><p>\n\t</DL>\n";
    const QByteArray b = "\t\t<DT><A HREF=\"http://b/\" LAST_PING=\"3\">B</A>\n";
    auto replaced = [&](const QByteArray &from, const QByteArray &to) { return QByteArray(file).replace(from, to); };
    auto newBookmark = [](const char *url, const char *name) {
        BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
        item->setUrl(Value(QString::fromLatin1(url)));
        item->setName(Value(QString::fromLatin1(name)));
        return item;
    };
    const Read elsewhere = read(file);

    struct Case {
        const char *what;
        std::function<void(BmItem &root)> edit;
        QByteArray expected;
    };
    const Case cases[] = {
        {"nothing", [](BmItem &) {}, file},
        {"rename", [](BmItem &root) { root.childAtIndex(3)->setName(Value(QStringLiteral("See"))); },
         replaced("\">C</A>", "\">See</A>")},
        {"delete", [](BmItem &root) { root.childAtIndex(1)->childAtIndex(0)->removeFromParent(); },
         replaced(b, "")},
        {"add",
         [&](BmItem &root) { newBookmark("http://d/", "D")->setToQuendleParent(root.childAtIndex(1)); },
         replaced(b, b + "        <DT><A HREF=\"http://d/\">D</A>\n")},
        {"move a folder",
         [](BmItem &root) { root.childAtIndex(4)->moveToQuendleParentAtIndex(&root, 0); },
         replaced(other, "").replace("<DL><p>\n\t<DT><A", "<DL><p>\n" + other + "\t<DT><A")},
        {"an item of another reading",
         [&](BmItem &root) { elsewhere.outcome.root->childAtIndex(3)->moveToQuendleParentAtIndex(&root, 4); },
         replaced("\t<DT><H3>Other", "    <DT><A HREF=\"http://c/\">C</A>\n\t<DT><H3>Other")},
        {"kept text of another item",
         [&](BmItem &root) {
             BmItemPtr d = newBookmark("http://d/", "D");
             d->setObject(Codec::kKeptTextKey, root.childAtIndex(1)->childAtIndex(0)->objectForKey(Codec::kKeptTextKey));
             d->setToQuendleParent(root.childAtIndex(1));
         },
         replaced(b, b + "\t\t<DT><A HREF=\"http://d/\" LAST_PING=\"3\">D</A>\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read(file);
        ASSERT_EQ(r.outcome.result, 0);
        ASSERT_EQ(r.outcome.root->numberOfChildren(), 5);
        c.edit(*r.outcome.root);
        EXPECT_EQ(write(r, true), c.expected);
        EXPECT_EQ(Codec::readBackIsIdentical(*r.outcome.root, r.props, file), c.expected == file);
        // A save keeps the same text for the items (after its own heading).
        const QByteArray saved = write(r, false);
        const qsizetype body = c.expected.indexOf("<DL><p>\n") + 8;
        EXPECT_TRUE(saved.endsWith(c.expected.mid(body))) << saved.constData();
    }
}

// An item written again because it changed keeps everything it was read with: its attributes
// in the order read, each with the value read unless the item changed it (a value gone takes
// its attribute along, a value gained comes after the others), its name and description as
// read unless changed, and its blanks and letter case.
TEST(NetscapeHtmlCodec, ARewrittenItemKeepsEverythingItWasReadWith)
{
    const QByteArray file =
        "<TITLE>B</TITLE>\n<H1>B</H1>\n\n<DL><p>\n"
        "\t<dt><a href=\"http://a/\" TAGS=\"x,y\" ADD_DATE=\"1234567890123456\" ICON=\"data:i\" ICON_URI=\"http://a/i\" "
        "SUBSCRIBE LAST_PING=7 >A &amp; &#8230;</a>\n"
        "\t<DD>about a\n"
        "\t<DT><H3 FOLDED ADD_DATE=\"2\" UNFILED_BOOKMARKS_FOLDER=\"true\">Folder</H3>\n"
        "\t<DL><p>\n"
        "\t\t<DT><A HREF=\"http://b/\" PRIVATE=\"1\">B</A>\n"
        "\t</DL><p>\n"
        "\t<HR data-x=\"1\">\n"
        "</DL><p>\n";
    auto replaced = [&](std::initializer_list<std::pair<const char *, const char *>> edits) {
        QByteArray out = file;
        for (const auto &[from, to] : edits)
            out.replace(from, to);
        return out;
    };
    struct Case {
        const char *what;
        std::function<void(BmItem &root)> edit;
        QByteArray expected;
    };
    const Case cases[] = {
        {"identifiers added on a save",
         [](BmItem &root) {
             root.childAtIndex(0)->setPersistentidentifier(QStringLiteral("id-a"));
             root.childAtIndex(1)->setPersistentidentifier(QStringLiteral("id-f"));
         },
         replaced({{"LAST_PING=7 >", "LAST_PING=7 ID=\"id-a\" >"}, {"=\"true\">Folder", "=\"true\" ID=\"id-f\">Folder"}})},
        {"rename, a value changed and one gone",
         [](BmItem &root) {
             BmItem &a = *root.childAtIndex(0);
             a.setName(QStringLiteral("A & \"B\""));
             a.setUrl(QStringLiteral("http://a2/"));
             a.removeObjectForKey(QStringLiteral("favicon"));
         },
         replaced({{"href=\"http://a/\"", "href=\"http://a2/\""}, {" ICON=\"data:i\"", ""},
                   {">A &amp; &#8230;</a>", ">A &amp; &quot;B&quot;</a>"}})},
        {"a date changed in place, a flag gained",
         [](BmItem &root) {
             root.childAtIndex(0)->setObject(QStringLiteral("adddate"), Value::date(platform::Date::fromUnix(5).seconds));
             root.childAtIndex(1)->setObject(QStringLiteral("autotab"), Value(true));
         },
         replaced({{"ADD_DATE=\"1234567890123456\"", "ADD_DATE=\"5\""},
                   {"UNFILED_BOOKMARKS_FOLDER=\"true\">", "UNFILED_BOOKMARKS_FOLDER=\"true\" FOLDER_GROUP=\"true\">"}})},
        {"descriptions changed, gone and new",
         [](BmItem &root) {
             root.childAtIndex(0)->setComments(Value(QStringLiteral("now <b>")));
             root.childAtIndex(1)->childAtIndex(0)->setComments(Value(QStringLiteral("new")));
             root.childAtIndex(1)->setComments(Value(QStringLiteral("folder")));
         },
         replaced({{"<DD>about a", "<DD>now &lt;b&gt;"},
                   {"</H3>\n", "</H3>\n<DD>folder\n"},
                   {"PRIVATE=\"1\">B</A>\n", "PRIVATE=\"1\">B</A>\n<DD>new\n"}})},
        {"a description gone",
         [](BmItem &root) { root.childAtIndex(0)->removeObjectForKey(QStringLiteral("comments")); },
         replaced({{"\t<DD>about a\n", ""}})},
        {"moved elsewhere", [](BmItem &root) { root.childAtIndex(1)->childAtIndex(0)->moveToQuendleParentAtIndex(&root, 0); },
         replaced({{"\t\t<DT><A HREF=\"http://b/\" PRIVATE=\"1\">B</A>\n", ""},
                   {"<DL><p>\n\t<dt>", "<DL><p>\n\t\t<DT><A HREF=\"http://b/\" PRIVATE=\"1\">B</A>\n\t<dt>"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read(file);
        ASSERT_EQ(r.outcome.result, 0);
        ASSERT_TRUE(Codec::readBackIsIdentical(*r.outcome.root, r.props, file));
        c.edit(*r.outcome.root);
        EXPECT_EQ(write(r, true), c.expected);
        // What was written reads back as the items were.
        const Read again = read(c.expected);
        ASSERT_EQ(again.outcome.result, 0);
        EXPECT_EQ(dump(*again.outcome.root), dump(*r.outcome.root));
    }
}

// The read-back test renders every item the way a save writes an item that changed: where
// that would lose an attribute (here a folder whose tag has no ">" before its end tag, so
// that its name cannot be told apart) or change the item's text (a last bookmark without its
// end tag, which a save that moves it writes closed), the test fails although the file
// itself comes back whole.
TEST(NetscapeHtmlCodec, ReadBackFailsWhereASaveWouldLoseAnAttribute)
{
    const QByteArray head = "<TITLE>B</TITLE>\n<H1>B</H1>\n\n<DL><p>\n    <DT>";
    const QByteArray whole = head + "<A HREF=\"http://a/\" TAGS=\"t\">a</A>\n";
    const Read fine = read(whole);
    ASSERT_EQ(fine.outcome.result, 0);
    EXPECT_TRUE(Codec::readBackIsIdentical(*fine.outcome.root, fine.props, whole));

    for (const QByteArray &file : {head + "<H3 ADD_DATE=\"1\" TAGS=\"t\"</H3>\n", head + "<A HREF=\"http://a/\" TAGS=\"t\">a"}) {
        SCOPED_TRACE(file.constData());
        Read r = read(file);
        ASSERT_EQ(r.outcome.result, 0);
        EXPECT_EQ(write(r, true), file);
        EXPECT_FALSE(Codec::readBackIsIdentical(*r.outcome.root, r.props, file));
    }
}

// Bytes only lent to the reader (a mapped file) may go away after reading; the text kept for
// writing back does not go with them.
TEST(NetscapeHtmlCodec, KeptTextOutlivesLentBytes)
{
    std::string buffer(kFirefox2);
    Read r;
    {
        const QByteArray lent = QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()));
        r.outcome = Codec::parseData(&lent, r.props);
    }
    ASSERT_EQ(r.outcome.result, 0);
    Codec::installBar(*r.outcome.root, r.outcome.bar);
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(write(r, true), QByteArray(kFirefox2));
}

}  // namespace

// What the reader accepts is written both ways (as read and as a save), reads back the same
// tree, and what is read back is written the same again. Each row is a file that once read
// back otherwise; where a row names text, the save holds it once.
TEST(NetscapeHtmlCodec, WhatIsReadIsSavedAndReadsBackTheSame)
{
    const QByteArray head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n";
    const QByteArray top = head + "<H1>B</H1>\n<DL><p>\n    <DT><A HREF=\"http://a/\">A</A>\n";
    const struct {
        const char *what;
        QByteArray file;
        const char *saveHolds = nullptr;
    } cases[] = {
        {"no heading: the root has no name, and none after a save writes an empty one",
         head + "<DL><p>\n    <DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n"},
        {"a line end in an attribute value", head + "<H1>B</H1>\n<DL><p>\n    <DT><A HREF=\"http://a/\n\">A</A>\n</DL><p>\n"},
        {"the bar without its end tag, last, goes first in a save",
         top + "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\" TAGS=\"t\">Bar", "TAGS=\"t\">Bar</H3>\n"},
        {"a bookmark without its end tag, last in the bar, which goes first in a save",
         top + "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n    <DL><p>\n"
               "        <DT><A HREF=\"http://b/\" TAGS=\"t\">B &amp; </a> C",
         "TAGS=\"t\">B &amp; </a> C</A>\n"},
        {"a list without its end, moved: what follows stays out of it",
         top + "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n    <DL><p>\n"
               "        <DT><A HREF=\"http://b/\">B</A>\n"},
        {"a list tag left open before an item", head + "<H1>B</H1>\n<DL<A HREF=\"http://a/\">A</A>\n</DL><p>\n"},
        {"no heading nor list before the first item: a save, which writes a heading, writes the title once",
         "<TITLE>B</TITLE>\n<DT><A HREF=\"http://a/\">A</A>\n", "<TITLE>B</TITLE>"},
        {"a folder with an address, written anew (its list opened again after its end)",
         top + "    <DT><H3 HREF=\"http://f/\">F</H3>\n    <DL><p>\n    </DL><p>\n    <DL><p>\n    </DL><p>\n</DL><p>\n",
         "<H3 HREF=\"http://f/\">F</H3>"},
        {"the collection's description, without a line end, before an item written anew",
         "<TITLE>B</TITLE>\n<H1>B</H1>\n<DD>about    <DT><H3>F</H3>\n<DL><p>\n</DL><p>\n<DL><p>\n</DL><p>\n"},
        {"a heading after the first item, in a folder written anew (after markup to no effect)",
         top + "    <DT><H3>F</H3>\n    <DL><p>\n    <H1>X</H1>\n    <DL><p>\n    </DL><p>\n</DL><p>\n"},
        {"blank lines at the end, after the bar, which a save writes after a description",
         head + "<H1>B</H1>\n<DL><p>\n    <DT><A HREF=\"http://a/\">A</A>\n    <DD>about A\n"
                "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n    <DL><p>\n    </DL><p>\n\n\n"},
        {"a folder's list opened again after its end, before an item",
         head + "<H1>B</H1>\n<DL><p>\n    <DT><H3>F</H3>\n    <DL><p>\n    </DL><p>\n</DL><p>\n<DL><p>\n    <HR>\n"},
        {"a description tag within a tag the reader passes over, in a folder written with its description",
         head + "<H1>B</H1>\n<DL><p>\n    <DT><H3>F</H3><<DD>\n    <DL><p>\n    </DL><p>\n    <DD>about F\n</DL><p>\n"},
        {"two descriptions in a folder's text and one apart from it, the last",
         head + "<H1>B</H1>\n<DL><p>\n    <DT><H3>F</H3>\n<DD>one\n<DD>two\n    <DL><p>\n    </DL><p>\n<DD>three\n</DL><p>\n"},
        {"a heading after the first item, before the bar, which a save writes first",
         head + "<DL><p>\n    <HR>\n<H1><H3>X</H1>\n    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\" TAGS=\"t\">Bar</H3>\n</DL><p>\n",
         "TAGS=\"t\">Bar</H3>"},
        {"a title ending in \"charset=\", which a save declaring UTF-8 leaves whole",
         "<TITLE>charset=</TITLE>\n<DL><p>\n    <DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n"},
        {"a description of the collection, in a file without a heading",
         "<TITLE>B</TITLE><DD>about\n<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n", "<DD>about\n"},
        {"text outside tags after an item written with a description that stood apart from it",
         top + "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n    <DL><p>\n"
               "        <DT><A HREF=\"http://b/\">B</A>\n        junk\n    </DL><p>\n    <DD>about B\n</DL><p>\n",
         ">B</A>\n        junk\n<DD>about B\n"},
        {"a description after the end of its item's folder, which moves",
         top + "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n    <DL><p>\n"
               "        <DT><A HREF=\"http://b/\" TAGS=\"t\">B</A>\n    </DL><p>\n    <DD>about B\n</DL><p>\n",
         "TAGS=\"t\">B</A>\n<DD>about B\n"},
    };
    const auto kept = [](const QString &key) { return key == Codec::kKeptTextKey; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(c.file);
        ASSERT_EQ(r.outcome.result, 0);
        for (const bool asRead : {true, false}) {
            SCOPED_TRACE(asRead ? "as read" : "saved");
            const QByteArray written = write(r, asRead);
            const Read again = read(written);
            ASSERT_EQ(again.outcome.result, 0);
            EXPECT_EQ(fuzzsupport::firstDifference(*r.outcome.root, *again.outcome.root, kept), QString())
                << written.constData();
            EXPECT_EQ(write(again, true).toStdString(), written.toStdString());
            if (c.saveHolds && !asRead) {
                EXPECT_EQ(written.count(c.saveHolds), 1) << written.constData();
            }
        }
    }
}
