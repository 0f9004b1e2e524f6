/*
 * Checks the Opera hotlist reader and writer against each other. Text goes through parse into a
 * tree of BmItem, a Dict of file properties and a report, and generate turns the tree and the Dict
 * back into bytes. Many checks compare those bytes with the input, so layout that the tree does
 * not model has to survive too. The small helpers carry the three results from step to step, while
 * the tests edit, reorder or hand-build trees before writing them again. One test swaps the shared
 * string lookup and has to clear it before any later read.
 */
#include "app/stores/OperaHotlistCodec.h"

#include "framework/KxLocalizedString.h"
#include "platform/PropertyList.h"
#include "support/DeepChain.h"
#include "support/SmallStack.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using platform::Dict;
using platform::Value;

namespace {

// Holds what one parse hands back. Tests that build a tree by hand fill it as {root, props, {}},
// so the order of the fields matters.
struct Read {
    BmItemPtr root;
    Dict props;
    OperaHotlistCodec::ParseReport report;
};

// A refused file is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller goes on with whatever was filled in, so tests that read uncertain input check
// root before using it.
Read readText(const QByteArray &bytes)
{
    Read r;
    EXPECT_EQ(OperaHotlistCodec::parse(bytes, &r.root, &r.props, &r.report), 0);
    return r;
}

// Dereferences root, so r must come from a successful parse or be built with a root.
QByteArray write(const Read &r)
{
    return OperaHotlistCodec::generate(*r.root, r.props);
}

// Child at a path of indexes below the root.
BmItemPtr at(const Read &r, std::initializer_list<int> path)
{
    BmItemPtr item = r.root;
    for (int i : path) {
        // Gives null for an index past the last child instead of reaching outside the list. With
        // {0, 1} the walk ends at the second child of the first top-level item.
        if (!item || i >= item->numberOfChildren())
            return nullptr;
        item = item->childAtIndex(i);
    }
    return item;
}

// The attributes without the lines kept for writing back (or with them).
Dict meaning(const BmItem &item, bool withLines)
{
    Dict d = item.attributes();
    if (!withLines)
        for (const QString &key : d.keys())
            if (key.startsWith(QLatin1String("operaLines")))
                d.remove(key);
    return d;
}

// Order counts, as children are compared pairwise by position. Equal child counts are checked
// first, so every index used in the loop is valid for both items.
bool sameTree(const BmItem &a, const BmItem &b, bool withLines = true)
{
    if (a.nodeType() != b.nodeType() || meaning(a, withLines) != meaning(b, withLines)
        || a.numberOfChildren() != b.numberOfChildren())
        return false;
    for (int i = 0; i < a.numberOfChildren(); ++i)
        if (!sameTree(*a.childAtIndex(i), *b.childAtIndex(i), withLines))
            return false;
    return true;
}

void reverseChildren(BmItem &item)
{
    // Works from a copy because each move changes the item's own child list. It relies on a moved
    // item going to the end of its parent: for A, B, C the moves run C, B, A and leave C, B, A.
    BmItemList children = item.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (*it)->moveToQuendleParent(&item);
        reverseChildren(**it);
    }
}

// Must stay above kSmall, which is built from it at start-up: globals in one source file are
// initialised in the order they appear. It is also the header generate writes when the Dict holds
// none.
const QByteArray kHeader = "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n";

// Opera's own layout: keys in its order, a key outside our table, a personal-bar entry.
const QByteArray kSmall = kHeader +
    "#FOLDER\n\tID=3\n\tNAME=Work\n\tCREATED=1390839795\n\tEXPANDED=NO\n\tUNIQUEID=AB12\n\n"
    "#URL\n\tID=4\n\tNAME=Search\n\tURL=http://example.com/?q=a=b&c=d\n\tCREATED=1390839797\n"
    "\tON PERSONALBAR=YES\n\tPERSONALBAR_POS=1\n\tUNIQUEID=CD34\n\tPARTNERID=opera-x\n\n"
    "#SEPERATOR\n\tID=5\n\tNAME=whatever\n\n"
    "-\n\n"
    "#URL\n\tID=6\n\tNAME=Notes\n\tURL=http://n.example/\n\tDESCRIPTION=one\x02\x02two\n\tSHORT NAME=n\n\n";

}  // namespace

TEST(OperaHotlistCodec, EveryRealFileRoundTripsByteForByte)
{
    const QDir dir(testsupport::realworldFixturesDir() + QStringLiteral("/opera"));
    const QStringList files = dir.entryList(QDir::Files);
    // With no fixtures the loop would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = testsupport::readFile(dir.filePath(name));
        Read r = readText(data);
        ASSERT_TRUE(r.root);
        EXPECT_GT(r.root->numberOfChildren(), 0);
        // The hand-written file never closes its last folder; it stays so.
        EXPECT_EQ(r.report.finalLevel, name.startsWith(QLatin1String("openmandriva")) ? 1 : 0);
        EXPECT_EQ(write(r), data);
        // The tree read from the written file is the tree read from the file.
        Read again = readText(write(r));
        // Here the kept lines are compared as well, since identical bytes have to give identical
        // kept lines.
        EXPECT_TRUE(sameTree(*again.root, *r.root));
        // Reordered everywhere, the tree written is the tree read back.
        reverseChildren(*r.root);
        // Kept lines are left out of this comparison because the layout stored around an item may
        // change with its neighbours. The temporary Read lives until the end of the full
        // expression, so dereferencing its root is valid.
        EXPECT_TRUE(sameTree(*readText(write(r)).root, *r.root, false));
    }
}

TEST(OperaHotlistCodec, ReadsFoldersSeparatorsKeysAndFlags)
{
    const Read r = readText(kSmall);
    EXPECT_EQ(r.props[QStringLiteral("fileHeader")], Value("Opera Hotlist version 2.0"));
    EXPECT_EQ(r.props[QStringLiteral("fileSubheader")], Value("Options: encoding = utf8, version=3"));
    EXPECT_EQ(r.props[QStringLiteral("stringEncodingStated")].toInt(), 4);
    EXPECT_EQ(r.props[QStringLiteral("endLine")], Value("\n"));
    // The lone - line closes Work, so Search and the separator are children of Work, and Notes
    // becomes the second item at the top level.
    ASSERT_EQ(r.root->numberOfChildren(), 2);

    const BmItemPtr folder = at(r, {0});
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->name(), QStringLiteral("Work"));
    EXPECT_EQ(folder->objectForKey("operaid").toInt(), 3);
    EXPECT_EQ(folder->objectForKey("expanded"), Value(true));  // any value sets the flag
    EXPECT_EQ(folder->objectForKey("operauniqueid"), Value("AB12"));
    EXPECT_EQ(folder->adddate().toDate().toUnix(), 1390839795.0);
    ASSERT_EQ(folder->numberOfChildren(), 2);

    const BmItemPtr search = at(r, {0, 0});
    EXPECT_TRUE(search->isBookmark());
    // A line is split at its first equals sign only. The later ones in ?q=a=b&c=d belong to the
    // value.
    EXPECT_EQ(search->url(), QStringLiteral("http://example.com/?q=a=b&c=d"));
    // ON PERSONALBAR and PERSONALBAR_POS are two lines in the file but come back as this one
    // position.
    EXPECT_EQ(search->operapersonalbarposition().toInt(), 1);
    // A key outside the table does not become an attribute. Its line still has to be kept
    // somewhere, as the byte comparison at the end of the test includes PARTNERID.
    EXPECT_FALSE(search->attributes().contains(QStringLiteral("PARTNERID")));

    const BmItemPtr separator = at(r, {0, 1});
    EXPECT_TRUE(separator->isSeparator());
    // A separator does not take its name from the file, although the NAME line itself is written
    // back unchanged.
    EXPECT_NE(separator->name(), QStringLiteral("whatever"));

    const BmItemPtr notes = at(r, {1});
    // In the file a line break inside a note is a pair of 0x02 bytes, because a real one would end
    // the value.
    EXPECT_EQ(notes->comments(), Value("one\ntwo"));
    EXPECT_EQ(notes->shortcut(), Value("n"));
    EXPECT_EQ(write(r), kSmall);
}

// A tree made far deeper than a file may be read (folders moved into each other by hand) is
// written without recursion: on a stack that one call per level would overflow.
TEST(OperaHotlistCodec, DeepTreesAreWrittenWithoutRecursion)
{
    constexpr int kDepth = 30000;
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    testsupport::hangDeepFolderChain(root.get(), kDepth)->setUrl(Value(QStringLiteral("http://x/")));
    // The tree is built before this call and freed after it, so only generate and the checks run
    // on the small stack.
    testsupport::onSmallStack([&] {
        const QByteArray written = OperaHotlistCodec::generate(*root, Dict{});
        // Each folder gives one header line and, after its contents, one - line, so both counts
        // must equal the depth.
        EXPECT_EQ(written.count("#FOLDER\n"), kDepth);
        EXPECT_EQ(written.count("\n-\n"), kDepth);
        EXPECT_TRUE(written.contains("\tNAME=deep\n"));
    });
}

// Folders nested as deep as any reader accepts are read, written and freed; one level more
// is refused as corrupt. Reading takes time in proportion to the file.
TEST(OperaHotlistCodec, FolderDepthIsLimitedAndReadingIsLinear)
{
    // For depth 2 this gives two #FOLDER blocks, one #URL block and two - lines. The layout is the
    // one generate uses, which lets the result be compared byte for byte.
    auto nested = [](int depth) {
        QByteArray b = "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n";
        for (int i = 0; i < depth; ++i)
            b += "#FOLDER\n\tNAME=f\n\n";
        b += "#URL\n\tNAME=deep\n\tURL=http://x/\n\n";
        for (int i = 0; i < depth; ++i)
            b += "-\n\n";
        return b;
    };
    const Read r = readText(nested(BmItem::kMaxReadDepth));
    EXPECT_EQ(write(r), nested(BmItem::kMaxReadDepth));

    // One level over the limit catches an off-by-one in the check, and 4000 a file that goes on
    // nesting after it.
    for (int depth : {BmItem::kMaxReadDepth + 1, 4000}) {
        BmItemPtr root;
        Dict props;
        EXPECT_EQ(OperaHotlistCodec::parse(nested(depth), &root, &props), OperaHotlistCodec::kResultTooDeep);
        // A refused file hands out no partial tree, so a caller cannot mistake half a file for a
        // whole one.
        EXPECT_FALSE(root);
    }

    // The 400 nested folders are a fixed cost, and the n bookmarks after them sit at the top
    // level, so only the flat part grows. The fixed depth has to stay within kMaxReadDepth, or
    // parse would stop early and the timing would say nothing about n.
    const double ratio = testsupport::growthRatio(
        [&](int n) {
            BmItemPtr root;
            Dict props;
            (void)OperaHotlistCodec::parse(nested(400) + QByteArray("#URL\n\tNAME=a\n\n").repeated(n), &root,
                                           &props);
        },
        5000);
    EXPECT_LT(ratio, 24.0);
}

// The letters after # do not matter, only the length once trailing blanks are gone. Lengths 2 and
// 4 give a bookmark, 5 and 7 a folder, 9 and 10 a separator. Padded with six blanks, #FOLDER would
// count 13 and pass for a separator if the blanks were not dropped.
TEST(OperaHotlistCodec, HeaderLineLengthDecidesTheKind)
{
    const struct {
        const char *header;
        uint32_t type;
    } cases[] = {
        {"#URL", BmItem::Bookmark},    {"#X", BmItem::Bookmark},           {"#FOLDER", BmItem::Folder},
        {"#ABCD", BmItem::Folder},     {"#FOLDER      ", BmItem::Folder},  {"#SEPERATOR", BmItem::Separator},
        {"#SEPARATOR", BmItem::Separator}, {"#ABCDEFGH", BmItem::Separator},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OperaHotlistCodec::nodeTypeForHeaderLine(QString::fromLatin1(c.header)), c.type) << c.header;
}

TEST(OperaHotlistCodec, NewItemsAreWrittenInKeyOrder)
{
    // The attributes are set in exactly the reverse of the expected order, so the lines can come
    // out right only if the codec's own key order decides, not the order of the calls.
    BmItemPtr item = BmItem::bmItem();
    item->setPersistentidentifier(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    item->setObject("operauniqueid", QStringLiteral("U1"));
    item->setObject("operaselected", Value(true));
    item->setObject("operaorder", 7);
    item->setObject("operalinkbarstop", Value(true));
    item->setObject("operalinkbarfolder", Value(true));
    item->setObject("operasmallscreen", Value(true));
    item->setObject("expanded", Value(true));
    item->setObject("operatrashfolder", Value(true));
    // One position attribute produces two lines, IN PANEL=YES and PANEL_POS=2. The personal bar
    // position below works the same way.
    item->setOperapanelposition(2);
    item->setOperapersonalbarposition(3);
    item->setObject("active", Value(true));
    item->setObject("faviconurl", QStringLiteral("icon.ico"));
    item->setShortcut(QStringLiteral("k"));
    item->setComments(QStringLiteral("a\nb"));
    item->setLastvisiteddate(platform::Date::fromUnix(1200000000));
    item->setObject(OperaHotlistCodec::kLastVisitedDateFormatKey, 10 * 256 + 255);
    // The half second has to survive, and it is written with six decimals as 1100000000.500000.
    item->setAdddate(platform::Date::fromUnix(1100000000.5));
    item->setUrl(QStringLiteral("http://x/"));
    item->setName(QStringLiteral("X"));
    item->setObject("operaid", 9);
    // The identifier appears twice: on its own QUENDLE_UUID line at the end, and as a tail of
    // DESCRIPTION, set off from the note by eight 0x02 bytes, which is four line breaks.
    EXPECT_EQ(OperaHotlistCodec::operaClauseForItem(*item).toStdString(),
              QStringLiteral("#URL\n\tID=9\n\tNAME=X\n\tURL=http://x/\n\tCREATED=1100000000.500000\n"
                             "\tVISITED=1200000000\n\tDESCRIPTION=a\u0002\u0002b\u0002\u0002\u0002\u0002\u0002\u0002"
                             "\u0002\u0002QUENDLE_UUID=11111111-2222-3333-4444-555555555555\n"
                             "\tSHORT NAME=k\n\tICONFILE=icon.ico\n\tACTIVE=YES\n\tON PERSONALBAR=YES\n"
                             "\tPERSONALBAR_POS=3\n\tIN PANEL=YES\n\tPANEL_POS=2\n\tTRASH FOLDER=YES\n"
                             "\tEXPANDED=YES\n\tSMALL SCREEN=YES\n\tLINKBAR FOLDER=YES\n\tLINKBAR STOP=YES\n"
                             "\tORDER=7\n\tSELECTED=YES\n\tUNIQUEID=U1\n"
                             "\tQUENDLE_UUID=11111111-2222-3333-4444-555555555555\n\n").toStdString());
    BmItemPtr separator = BmItem::bmItemNodeType(BmItem::Separator);
    separator->setName(QStringLiteral("sep"));
    // The name set above is not written: a separator's clause is just its header and the empty
    // line.
    EXPECT_EQ(OperaHotlistCodec::operaClauseForItem(*separator), QStringLiteral("#SEPERATOR\n\n"));
    BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
    folder->setName(QStringLiteral("F"));
    // The clause covers the folder's own lines only. The - line that closes it is not part of it,
    // because the children have to come in between.
    EXPECT_EQ(OperaHotlistCodec::operaClauseForItem(*folder), QStringLiteral("#FOLDER\n\tNAME=F\n\n"));
}

TEST(OperaHotlistCodec, NotesAndIdentifierTailReadBack)
{
    const QString pid = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    // Null comments with an identifier still produce a DESCRIPTION line, holding just the tail, so
    // they read back as an empty string and not as null. A note made only of line breaks also
    // shrinks to an empty string.
    const struct {
        Value comments;
        bool withId;
        Value readBack;
    } cases[] = {
        {Value("line one\nline two"), true, Value("line one\nline two")},
        {Value("line one\nline two"), false, Value("line one\nline two")},
        {Value(), true, Value("")},  // only the tail
        {Value("\n\n"), false, Value("")},  // only line breaks
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.comments.debugDescription().toStdString());
        // The empty Dict is enough here, since generate falls back to its default header.
        Read r{BmItem::bmItemNodeType(BmItem::Root), {}, {}};
        BmItemPtr item = BmItem::bmItem();
        item->setName(QStringLiteral("n"));
        item->setComments(c.comments);
        if (c.withId)
            item->setPersistentidentifier(pid);
        item->setToQuendleParent(r.root);
        const Read back = readText(write(r));
        ASSERT_EQ(back.root->numberOfChildren(), 1);
        EXPECT_EQ(at(back, {0})->comments(), c.readBack);
        // Once read, the tail must be gone from the comments and be found here. QString treats
        // null and empty as equal, so QString() stands for no identifier in either form.
        EXPECT_EQ(at(back, {0})->persistentidentifier(), c.withId ? pid : QString());
    }
    // An identifier that could not come off the comments again (too long, blanks, line ends)
    // is neither written nor read.
    for (const QString &bad : {QStringLiteral("an identifier far longer than thirty-six characters"),
                               QStringLiteral("a b"), QStringLiteral("x\n#URL")}) {
        Read r{BmItem::bmItemNodeType(BmItem::Root), {}, {}};
        BmItemPtr item = BmItem::bmItem();
        item->setComments(QStringLiteral("notes"));
        item->setPersistentidentifier(bad);
        item->setToQuendleParent(r.root);
        EXPECT_EQ(write(r), kHeader + "#URL\n\tDESCRIPTION=notes\n\n");
        // The value with a line end cannot be placed in a hand-written line, as its #URL part
        // would start a second item. For it only the writing side is checked.
        if (bad.contains(QLatin1Char('\n')))
            continue;
        // The bad identifier is offered in both places it could be read from, the tail of the note
        // and its own line, and both have to be refused.
        const Read back = readText(kHeader + "#URL\n\tDESCRIPTION=notes\x02\x02QUENDLE_UUID=" + bad.toUtf8() +
                                   "\n\tQUENDLE_UUID=" + bad.toUtf8() + "\n\n");
        EXPECT_EQ(at(back, {0})->persistentidentifier(), QString());
    }
    // Just the marker and the 36 characters after it are cut out. The four 0x02 bytes before it
    // and the text behind it stay, so this call does not trim the line breaks set before the tail.
    EXPECT_EQ(OperaHotlistCodec::removeQuendleUUIDFromEndOfComments(
                  QStringLiteral("x\u0002\u0002\u0002\u0002QUENDLE_UUID=") + pid + QStringLiteral("rest")),
              QStringLiteral("x\u0002\u0002\u0002\u0002rest"));
}

TEST(OperaHotlistCodec, EditedItemKeepsItsOtherLinesInPlace)
{
    Read r = readText(kSmall);
    const BmItemPtr search = at(r, {0, 0});
    search->setName(QStringLiteral("Find"));
    search->setShortcut(QStringLiteral("f"));        // gained: goes before the next key of the table
    search->setOperapersonalbarposition(Value());   // lost: both of its lines go
    at(r, {1})->setComments(Value());
    // The expected bytes are the original with only the edited lines replaced, so a moved or lost
    // neighbour such as PARTNERID would show up.
    QByteArray expected = kSmall;
    expected.replace("\tNAME=Search\n", "\tNAME=Find\n");
    expected.replace("\tON PERSONALBAR=YES\n\tPERSONALBAR_POS=1\n", "");
    // In the key order SHORT NAME comes before ON PERSONALBAR, which followed CREATED in this
    // item. With the personal bar lines gone, the new line ends up directly after CREATED.
    expected.replace("\tCREATED=1390839797\n", "\tCREATED=1390839797\n\tSHORT NAME=f\n");
    expected.replace("\tDESCRIPTION=one\x02\x02two\n", "");
    EXPECT_EQ(write(r), expected);
}

TEST(OperaHotlistCodec, LineEndsInValuesCannotAddLinesOrItems)
{
    // How a line end is defused depends on the key: a blank in names, shortcuts and unique ids,
    // percent encoding in addresses, and a 0x02 pair in comments, where CR LF counts as one break.
    // The comments literal is split into pieces because b and c are hex digits, and \x02b would be
    // read as a single escape.
    const struct {
        const char *key;
        const char *value;
        const char *written;  // the value's line in the file
    } cases[] = {
        {"name", "a\n#URL\n\tURL=http://evil/", "\tNAME=a #URL \tURL=http://evil/\n"},
        {"url", "http://x/\r\n\n#FOLDER", "\tURL=http://x/%0D%0A%0A#FOLDER\n"},
        {"comments", "a\r\nb\rc\n-\n", "\tDESCRIPTION=a\x02\x02" "b\x02\x02" "c\x02\x02-\n"},
        {"shortcut", "s\r-\r", "\tSHORT NAME=s - \n"},
        {"operauniqueid", "u\n\n#URL", "\tUNIQUEID=u  #URL\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        Read r{BmItem::bmItemNodeType(BmItem::Root), {}, {}};
        BmItemPtr item = BmItem::bmItem();
        item->setObject(c.key, QString::fromUtf8(c.value));
        item->setToQuendleParent(r.root);
        const QByteArray bytes = write(r);
        EXPECT_TRUE(bytes.contains(c.written)) << bytes.toStdString();
        const Read back = readText(bytes);
        EXPECT_EQ(back.root->numberOfChildren(), 1);
        // Together with the count above, this shows that no #URL, #FOLDER or - inside a value was
        // taken as structure.
        EXPECT_EQ(at(back, {0})->numberOfChildren(), 0);
    }

    // Kept lines that no longer have the shape of an item are not written as they are.
    Read r{BmItem::bmItemNodeType(BmItem::Root), {}, {}};
    BmItemPtr item = BmItem::bmItem();
    item->setName(QStringLiteral("a"));
    // Written as they stand, these lines would add a second bookmark, b, after the empty line. The
    // writer has to notice this and build the item from its attributes instead.
    item->setObject(OperaHotlistCodec::kLinesKey,
                    platform::Array{Value("#URL"), Value("\tNAME=a"), Value(""), Value("#URL"), Value("\tNAME=b")});
    // The lines kept for after an item need the same check, or this header would open a folder
    // that the tree does not have.
    item->setObject(OperaHotlistCodec::kLinesAfterKey, platform::Array{Value(""), Value("#FOLDER")});
    item->setToQuendleParent(r.root);
    EXPECT_EQ(write(r), kHeader + "#URL\n\tNAME=a\n\n");
}

TEST(OperaHotlistCodec, ExtraFolderEndIsIgnoredAndKept)
{
    const QByteArray text = kHeader + "#FOLDER\n\tNAME=F\n\n#URL\n\tNAME=in\n\n-\n\n-\n\n#URL\n\tNAME=after\n\n-\n\n";
    Read r = readText(text);
    // The first - closes F and brings the level back to 0. The next one and the one after the last
    // item find no open folder, which makes two.
    EXPECT_EQ(r.report.extraCloses, 2);
    ASSERT_EQ(r.root->numberOfChildren(), 2);
    EXPECT_EQ(at(r, {1})->name(), QStringLiteral("after"));
    EXPECT_EQ(write(r), text);

    // Moved into the folder, the item leaves the extra end line at the top level.
    at(r, {1})->moveToQuendleParent(at(r, {0}));
    const Read back = readText(write(r));
    // A stray end line written inside the folder ahead of the moved item would close F early,
    // leaving two items at the top level.
    ASSERT_EQ(back.root->numberOfChildren(), 1);
    EXPECT_EQ(at(back, {0, 1})->name(), QStringLiteral("after"));
}

TEST(OperaHotlistCodec, FolderEndWithoutEmptyLineAndOddLayoutRoundTrip)
{
    const QByteArray text = "Opera Hotlist version 2.0\nOptions:encoding=utf8,version=3\n\n"
                            "#FOLDER   \n        NAME=A  \n\n#URL\n        NAME=u\n        URL=http://u/\n\n"
                            "-\n#FOLDER\n\tNAME=B\n\n\n\n-\n\n";
    Read r = readText(text);
    // Only the first - runs straight into the next header. The second is followed by an empty line
    // and needs no correction.
    EXPECT_EQ(r.report.correctedCloses, 1);
    ASSERT_EQ(r.root->numberOfChildren(), 2);
    EXPECT_TRUE(at(r, {0})->isFolder());
    // Blanks at the end of a value belong to it, while those after the #FOLDER header do not
    // affect the item's kind.
    EXPECT_EQ(at(r, {0})->name(), QStringLiteral("A  "));
    EXPECT_EQ(at(r, {0, 0})->url(), QStringLiteral("http://u/"));
    EXPECT_EQ(at(r, {1})->name(), QStringLiteral("B"));
    EXPECT_EQ(write(r), text);
    // A changed line keeps the file's indentation.
    at(r, {0, 0})->setUrl(QStringLiteral("http://v/"));
    EXPECT_TRUE(write(r).contains("\n        URL=http://v/\n"));
}

TEST(OperaHotlistCodec, FileEndsAndLineEndsAreKept)
{
    const QByteArray crlf = "Opera Hotlist version 2.0\r\nOptions: encoding = utf8, version=3\r\n\r\n"
                            "#URL\r\n\tNAME=a\r\n\tURL=http://a/\r\n\r\n";
    Read r = readText(crlf);
    EXPECT_EQ(r.props[QStringLiteral("endLine")], Value("\r\n"));
    // The CR belongs to the line end and must not stay on the value.
    EXPECT_EQ(at(r, {0})->url(), QStringLiteral("http://a/"));
    EXPECT_EQ(write(r), crlf);

    // A folder never closed and a body without its empty line at the end of the file.
    const QByteArray open = kHeader + "#FOLDER\n\tNAME=F\n\n#URL\n\tNAME=in";
    Read o = readText(open);
    EXPECT_EQ(o.report.finalLevel, 1);
    EXPECT_EQ(write(o), open);
    BmItemPtr added = BmItem::bmItem();
    added->setName(QStringLiteral("top"));
    added->setToQuendleParent(o.root);
    const Read back = readText(write(o));
    // The added item forces the writer to complete what the file left open. Without a line end
    // after NAME=in and a - for F, the new item would run into that line or be read as another
    // child of F.
    ASSERT_EQ(back.root->numberOfChildren(), 2);
    EXPECT_EQ(at(back, {0, 0})->name(), QStringLiteral("in"));
    EXPECT_EQ(at(back, {1})->name(), QStringLiteral("top"));
}

TEST(OperaHotlistCodec, OddFilesComeBackAsTheyWere)
{
    const QByteArray cases[] = {
        "",
        "Opera Hotlist version 2.0",
        "Opera Hotlist version 2.0\n\n",
        "Opera Hotlist version 2.0\n\t\n\n\n#URL\n\tNAME=a\n\n",
        "H\n\n-\n-\n\n#URL\nNAME=a\n-\n\n",
        "H\r\rx\r\r#FOLDER\r\tNAME=f\r\r#URL\r\tNAME=a\r\r-\r\r",
        "H\n\n#URL\n\tno equals sign\n\tNAME=a=b\n\t=\n\tNAME=twice\n\n#F\n\n#FOLDERS\n\n",
        "H\n\n#FOLDER\n\tNAME=f\n\n#FOLDER\n\tNAME=g\n\n#URL\n\tURL=u",
        "H\n\n#URL\n\tNAME=a \t \n \t\n\t\n#URL\n\tNAME=b\r\n\n",
        "H\n\n#URL\n\tNAME=a\n \t\n#URL\n\tNAME=b\n\n",  // the one line after an item holds blanks
    };
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.toStdString());
        Read r = readText(text);
        ASSERT_TRUE(r.root);
        const QByteArray once = write(r);
        // An empty file has no header to keep, so it alone gains the default one. Every other case
        // must come back unchanged, including CR line ends, repeated keys, lines without an equals
        // sign and folders left open.
        EXPECT_EQ(once, text.isEmpty() ? kHeader : text);
        // Writing has to settle at once: a second pass over the written text changes nothing.
        EXPECT_EQ(write(readText(once)), once);
    }
}

TEST(OperaHotlistCodec, NewCollectionGetsOperasHeader)
{
    const Value defaults = platform::PropertyList::read(
        testsupport::readFile(testsupport::sourceDir() + QStringLiteral("/resources/share/fPD_Opera.plist")));
    // Must stop the test here, as the next line uses the value as a Dict.
    ASSERT_TRUE(defaults.isDict());
    Read r{BmItem::bmItemNodeType(BmItem::Root), defaults.dict(), {}};
    EXPECT_EQ(write(r), kHeader);
    BmItemPtr item = BmItem::bmItem();
    item->setName(QStringLiteral("a"));
    item->setToQuendleParent(r.root);
    EXPECT_EQ(write(r), kHeader + "#URL\n\tNAME=a\n\n");
    // The codec's built-in fallback and the shipped defaults have to agree. A change to the header
    // in one of them needs the same change in the other.
    EXPECT_EQ(OperaHotlistCodec::generate(*r.root, Dict()), write(r));
}

TEST(OperaHotlistCodec, SeparatorsTakeTheLocalizedSeparatorName)
{
    // The lookup is shared by the whole process. It answers one key and returns nullopt for the
    // rest, meaning no translation.
    KxSetLocalizedStringsLookup([](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String("001_Camino_separator"))
            return QStringLiteral("— separator —");
        return std::nullopt;
    });
    const Read r = readText(kSmall);
    // Cleared straight after the read, so that the second read below and the tests that follow run
    // without it.
    KxSetLocalizedStringsLookup({});
    EXPECT_EQ(at(r, {0, 1})->name(), QStringLiteral("— separator —"));
    EXPECT_EQ(readText(kSmall).root->childAtIndex(0)->childAtIndex(1)->name(), QString(QLatin1String("")));
    EXPECT_EQ(write(r), kSmall);  // the file's own NAME line stays
}
