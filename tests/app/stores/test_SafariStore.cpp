/*
 * Runs small hand-made property lists and real Safari files through a SafariStore and compares
 * what comes back, as bytes or as values. The builder functions make entries, withReplaced alters
 * one spot in a finished tree, and the fixture encodes the tree and hands it to the store, which
 * puts its items into the test document. The store writes from those same items in two modes: as
 * read, which has to restore the file's values, and as a save, which may order them anew. The
 * document is the shared state, so a new read replaces what earlier steps left there.
 */
#include "CollectionTestEnv.h"
#include "StoreTestDoc.h"
#include "support/SmallStack.h"
#include "support/TestSupport.h"

#include "app/stores/SafariStore.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::PropertyList;
using platform::Value;

namespace {

// The address goes in twice, as URLString and as a copy inside URIDictionary, because the store
// compares the two when it reads. A null uuid leaves the identifier key out altogether instead of
// writing an empty one.
Value leaf(const char *title, const char *url, const char *uuid = nullptr)
{
    Dict e{{"WebBookmarkType", Value("WebBookmarkTypeLeaf")},
           {"URLString", Value(url)},
           {"URIDictionary", Value(Dict{{"title", Value(title)}, {"", Value(url)}})}};
    if (uuid)
        e.insert(QStringLiteral("WebBookmarkUUID"), Value(uuid));
    return Value(e);
}

// An empty array and std::nullopt make different files: the first writes a Children key with no
// entries, the second writes no Children key. The store has to tell the two apart to give back the
// same file.
Value list(const char *title, std::optional<Array> children = Array{})
{
    Dict e{{"WebBookmarkType", Value("WebBookmarkTypeList")}, {"Title", Value(title)}};
    if (children)
        e.insert(QStringLiteral("Children"), Value(*children));
    return Value(e);
}

// Has no Children; tests that want a proxy holding entries insert that key afterwards.
Value proxy(const char *title)
{
    return Value(Dict{{"WebBookmarkType", Value("WebBookmarkTypeProxy")}, {"Title", Value(title)}});
}

// Unlike the lists made by list(), the root has no Title but a file version, a key of its own that
// has to survive a round trip.
Value fileRoot(Array children)
{
    return Value(Dict{{"WebBookmarkFileVersion", Value(1)},
                      {"WebBookmarkType", Value("WebBookmarkTypeList")},
                      {"Children", Value(std::move(children))}});
}

// Lists and proxies keep their title in Title, bookmarks keep it in URIDictionary, so the second
// place is asked when the first holds no string.
QString titleOf(const Value &entry)
{
    return entry["Title"].isString() ? entry["Title"].toString() : entry["URIDictionary"]["title"].toString();
}

QStringList rootTitles(const Value &root)
{
    QStringList titles;
    for (const Value &e : root["Children"].array())
        titles << titleOf(e);
    return titles;
}

// Replaces what lies at a path of keys and indexes in a property-list tree.
Value withReplaced(Value tree, const std::vector<Value> &path, const Value &replacement)
{
    // The recursion ends here: with no steps left, the replacement takes the place of whatever was
    // found. An empty path given from outside therefore replaces the whole tree, as the case with
    // an array for a root does.
    if (path.empty())
        return replacement;
    const Value &step = path.front();
    const std::vector<Value> rest(path.begin() + 1, path.end());
    if (step.isString()) {
        // The tree came by value, so changing it leaves the caller's tree as it was and one good
        // tree can serve for many altered ones. Each level changes its own copy and returns it to
        // the level above, which puts it back in place.
        Dict &d = tree.mutableDict();
        d.insert(step.toString(), withReplaced(d.value(step.toString()), rest, replacement));
    } else {
        Array &a = tree.mutableArray();
        // The index has to exist already: a step into an array replaces an entry and does not
        // lengthen the array. To add or drop entries, replace the whole Children list.
        a[size_t(step.toInt())] = withReplaced(a[size_t(step.toInt())], rest, replacement);
    }
    return tree;
}

// Gives each test a document with the built-in Safari record and a store tied to it. A test that
// needs a second, independent reader makes another pair with newDoc and newStore.
class SafariStoreTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        doc = newDoc();
        store = newStore(doc);
    }
    std::shared_ptr<StoreTestDoc> newDoc()
    {
        auto d = std::make_shared<StoreTestDoc>();
        d->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
        return d;
    }
    static std::shared_ptr<SafariStore> newStore(const std::shared_ptr<StoreTestDoc> &d)
    {
        // The factory returns the base pointer type; the cast is right because SafariStore's own
        // factory made the object.
        return std::static_pointer_cast<SafariStore>(SafariStore::storeWithBmDoc(d));
    }
    int readData(const QByteArray &data)
    {
        // Both are cleared so that nothing of an earlier read shows through. After a refused file
        // the tree has to be null, which could not be told from a leftover tree without the reset.
        store->setFileProperties(Value(Dict{}));
        doc->tree.reset();
        return store->setTreeFromPlistData(data);
    }
    int read(const Value &root, PlistFormat format = PlistFormat::Binary)
    {
        // The form matters beyond the reading: the store notes it in its file properties and later
        // writes the same form again.
        return readData(PropertyList::write(root, format));
    }
    Value written(bool restoringAsRead)
    {
        const QByteArray data = store->storeDataFromTreeRestoringAsRead(restoringAsRead);
        // A refused write gives empty bytes, so this tells a refusal apart from a file with the
        // wrong content.
        EXPECT_FALSE(data.isEmpty());
        return PropertyList::read(data);
    }

    // Held here for the whole test because the store's link to its document does not keep the
    // document alive.
    std::shared_ptr<StoreTestDoc> doc;
    std::shared_ptr<SafariStore> store;
};

// A file that does not come back byte for byte is compared in value: an XML file as it is read,
// another read whole. Both ways find what differs at any depth, in the items' entries and in a
// collection kept whole.
TEST_F(SafariStoreTest, ReadBackInValueFindsWhatDiffersAtAnyDepth)
{
    // A proxy with entries of its own, a folder among them. It becomes no item but is kept whole,
    // so a difference inside it has to be found in the kept value and not in the items.
    Value history = proxy("History");
    history.mutableDict().insert(QStringLiteral("Children"),
                                 Value(Array{leaf("h", "http://h/"), list("hf", Array{leaf("hh", "http://hh/")})}));
    const Value root = fileRoot(Array{
        history,
        list("BookmarksBar", Array{leaf("a", "http://a/"), list("f", Array{leaf("b", "http://b/"), leaf("c", "http://c/")}),
                                   list("g", Array{leaf("d", "http://d/")})}),
        list("BookmarksMenu", Array{leaf("m", "http://m/")})});
    ASSERT_EQ(read(root, PlistFormat::Xml), 0);
    const auto at = [](std::initializer_list<Value> path) { return std::vector<Value>(path); };
    // The tree read from root stays loaded through all the cases. Each file is compared with it,
    // and equal says whether the two should match.
    struct Case {
        const char *what;
        Value file;
        bool equal;
    };
    // A path runs from the root inward. In the title case, Children 1 is the bar, its Children 1
    // is folder f, and that folder's Children 0 is bookmark b, whose title becomes x. Children 0
    // at the root is the History proxy, so paths starting there reach into the collection kept
    // whole.
    const Case cases[] = {
        {"the same values", root, true},
        {"a title two folders down", withReplaced(root, at({"Children", 1, "Children", 1, "Children", 0, "URIDictionary", "title"}), Value("x")), false},
        {"a bookmark fewer", withReplaced(root, at({"Children", 1, "Children", 1, "Children"}), Value(Array{leaf("b", "http://b/")})), false},
        {"a bookmark more", withReplaced(root, at({"Children", 1, "Children", 2, "Children"}), Value(Array{leaf("d", "http://d/"), leaf("e", "http://e/")})), false},
        {"a bookmark moved to the next folder",
         withReplaced(withReplaced(root, at({"Children", 1, "Children", 1, "Children"}), Value(Array{leaf("b", "http://b/")})),
                      at({"Children", 1, "Children", 2, "Children"}), Value(Array{leaf("c", "http://c/"), leaf("d", "http://d/")})),
         false},
        {"inside the collection kept whole", withReplaced(root, at({"Children", 0, "Children", 1, "Children", 0, "URLString"}), Value("http://x/")), false},
        {"the root's own keys", withReplaced(root, at({"WebBookmarkFileVersion"}), Value(2)), false},
        {"a stray value among the root's entries",
         withReplaced(root, at({"Children"}), Value([&] { Array a = root["Children"].array(); a.push_back(Value("stray")); return a; }())), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Laid out otherwise than the writer lays it out: it never comes back byte for byte.
        const QByteArray xml = PropertyList::write(c.file, PlistFormat::Xml).replace("\t", "  ");
        // Proves that the byte comparison cannot give the answer here, so the two checks below
        // really compare values.
        ASSERT_FALSE(store->writesBackIdentically(xml));
        EXPECT_EQ(store->readBackEqualsInValue(xml), c.equal);
        EXPECT_EQ(store->storeTreeRestoringAsReadEquals(PropertyList::read(xml)), c.equal);
        // The store read XML, and this holds the same case in the binary form. The answer has to
        // be the same, as it depends on the values and not on the encoding.
        const QByteArray binary = PropertyList::write(c.file, PlistFormat::Binary);
        EXPECT_EQ(store->readBackEqualsInValue(binary), c.equal);
    }
}

TEST_F(SafariStoreTest, RealWorldFilesRoundTrip)
{
    const QString dir = testsupport::realworldFixturesDir() + QStringLiteral("/safari");
    ASSERT_REALWORLD_FIXTURE(dir);
    const QStringList names = QDir(dir).entryList(QDir::Files);
    // An empty folder would let the loop pass without having checked anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = testsupport::readFile(dir + QLatin1Char('/') + name);
        ASSERT_EQ(readData(data), 0);
        ASSERT_NE(doc->tree, nullptr);
        // Written before the save below, because reading the saved file back replaces the tree
        // that came from this one.
        const QByteArray out = store->storeDataFromTreeRestoringAsRead(true);
        EXPECT_EQ(PropertyList::sniff(out), PlistFormat::Binary);
        EXPECT_TRUE(PropertyList::read(out) == PropertyList::read(data));
        // Safari's own files come back byte for byte, in the layout of the platform's writer.
        EXPECT_EQ(out, data);
        EXPECT_TRUE(store->writesBackIdentically(data));

        // A real save reads back into the same file.
        const QByteArray saved = store->storeDataFromTreeRestoringAsRead(false);
        // A save need not equal the file it came from, so it is measured against itself: read it,
        // write it as read, and the values have to be those of the saved file.
        ASSERT_EQ(readData(saved), 0);
        EXPECT_TRUE(PropertyList::read(store->storeDataFromTreeRestoringAsRead(true)) == PropertyList::read(saved));
    }
}

TEST_F(SafariStoreTest, ProxiesKeptOutAndPlacedInBothWriteModes)
{
    Value visited = leaf("v", "http://v.example/");
    visited.mutableDict().find_value(QStringLiteral("URIDictionary"))->mutableDict().insert(
        QStringLiteral("lastVisitedDate"), Value("123456789.5"));
    // A visit date without a fraction. The item holds a date, yet the file holds text, so writing
    // as read has to give 600000000 again and not some other spelling of the same number, or the
    // comparison with the original fails.
    Value wholeSeconds = leaf("w", "http://w.example/");
    wholeSeconds.mutableDict().find_value(QStringLiteral("URIDictionary"))->mutableDict().insert(
        QStringLiteral("lastVisitedDate"), Value("600000000"));
    // Seven entries at the root, three of them proxies and one of those ahead of the bar. This way
    // the positions the proxies return to differ from the place a save gives them.
    const Value original = fileRoot({proxy("History"), list("BookmarksBar", Array{visited, wholeSeconds}),
                                     list("BookmarksMenu"),
                                     proxy("A"), proxy("B"), list("X"), leaf("Y", "http://y.example/")});
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        SCOPED_TRACE(PropertyList::formatName(format));
        ASSERT_EQ(read(original, format), 0);
        const BmItemList &kids = doc->tree->children();
        // Seven entries less the three proxies: the bar, the menu, X and Y.
        ASSERT_EQ(kids.size(), 4u);
        EXPECT_TRUE(kids[0]->isBookmarksBar());
        EXPECT_TRUE(kids[1]->isBookmarksMenu());
        EXPECT_EQ(kids[2]->name(), QStringLiteral("X"));
        EXPECT_EQ(kids[3]->name(), QStringLiteral("Y"));
        // The text from the file has become a date value in the item, fraction included.
        EXPECT_EQ(kids[0]->childAtIndex(0)->lastvisiteddate(), Value::date(123456789.5));

        const QByteArray asRead = store->storeDataFromTreeRestoringAsRead(true);
        // The form is kept too: what was read as XML is written as XML, and binary as binary.
        EXPECT_EQ(PropertyList::sniff(asRead), format);
        EXPECT_TRUE(PropertyList::read(asRead) == original);
        // A save gathers the proxies right after the menu, in the reverse of their order in the
        // file: History, A, B come out as B, A, History. The folders and bookmarks keep their own
        // order. Reading as read, checked above, puts each proxy back where it stood.
        EXPECT_EQ(rootTitles(written(false)),
                  QStringList({"BookmarksBar", "BookmarksMenu", "B", "A", "History", "X", "Y"}));
    }
}

// A file is written straight from the items as they are converted: the bytes are those of
// the property-list writers for the same tree, in both forms and both write modes, whole or
// in pieces.
TEST_F(SafariStoreTest, WrittenFromTheItemsAsTheWritersWriteTheTree)
{
    // The title holds the characters XML has to escape, accented letters and one character beyond
    // the 16-bit range, which QString stores as two units. The address adds an ampersand. A writer
    // that goes straight from items to bytes has to encode them just as the property-list writer
    // does.
    Value deep = list("Deep", Array{leaf("<&> \u00e9t\u00e9 \U0001F600", "http://d.example/?a=1&b=2")});
    // Three more levels are wrapped around it, each with a bookmark after the inner folder, so
    // that the writer has to go on correctly at every level it comes back to.
    for (int i = 0; i < 3; ++i)
        deep = list("Deeper", Array{deep, leaf("x", "http://x.example/")});
    const Value original =
        fileRoot({proxy("History"), list("BookmarksBar", Array{leaf("a", "http://a.example/"), deep,
                                                               list("NoKids", std::nullopt), list("Empty")}),
                  list("BookmarksMenu"), proxy("A"), list("X"), leaf("Y", "http://y.example/")});
    ASSERT_EQ(read(original, PlistFormat::Xml), 0);
    for (const bool asRead : {true, false}) {
        SCOPED_TRACE(asRead ? "as read" : "save");
        const QByteArray whole = store->storeDataFromTreeRestoringAsRead(asRead);
        ASSERT_EQ(PropertyList::sniff(whole), PlistFormat::Xml);
        // Parsing the bytes and writing them with the general writer has to give the same bytes,
        // which checks layout, escaping and order at once.
        EXPECT_EQ(whole, PropertyList::writeXml(PropertyList::read(whole)));
        // A save moves the History proxy behind the menu, so it can match the original only when
        // written as read.
        if (asRead) {
            EXPECT_TRUE(PropertyList::read(whole) == original);
        }

        QByteArray pieces;
        // The sink takes each piece by reference and empties it once it is added. Joined in the
        // order they come, the pieces have to equal the file written in one go.
        ASSERT_TRUE(store->writeStoreDataFromTree(asRead, [&](QByteArray &piece) {
            pieces += piece;
            piece.clear();
            return true;
        }));
        EXPECT_EQ(pieces, whole);
    }

    // A large tree is written piece by piece (as XML, item by item into pieces of half a
    // megabyte; in the binary form, made into values a run of siblings at a time and let go):
    // a flat folder larger than a run,
    // folders of every size around it, leaves between them at each level, strings that the
    // conversion makes anew (the visit dates), and more objects than references two bytes wide
    // can name.
    Array flat, mixed;
    // The addresses repeat after 23000, so the last 1000 bookmarks reuse earlier ones. Every third
    // bookmark also gets one of 50 visit dates. The tree thus mixes strings met once with strings
    // met many times, in the items and among those made during conversion.
    for (int i = 0; i < 24000; ++i) {
        Value f = leaf("f", QByteArray("http://f.example/" + QByteArray::number(i % 23000)).constData());
        if (i % 3 == 0)
            f.mutableDict().find_value(QStringLiteral("URIDictionary"))->mutableDict().insert(
                QStringLiteral("lastVisitedDate"), Value(QString::number(600000000 + i % 50)));
        flat.push_back(f);
    }
    // The folders hold 0, 7, 14 and so on up to 273 entries. Within them each eleventh entry,
    // beginning with the first, is a small folder, so that runs of siblings start and break off at
    // many different places.
    for (int i = 0; i < 40; ++i) {
        Array inner;
        for (int j = 0; j < i * 7; ++j)
            inner.push_back(j % 11 ? leaf("m", "http://m.example/") : list("Sub", Array{leaf("s", "http://s/")}));
        mixed.push_back(list("Mixed", inner));
        mixed.push_back(leaf("between", "http://b.example/"));
    }
    const Value large = fileRoot({list("BookmarksBar", Array{list("Flat", flat), leaf("x", "http://x/")}),
                                  proxy("History"), list("Many", mixed), leaf("last", "http://l/")});
    // Both forms in both modes, four rounds. The tree is read anew in each because the form
    // written follows the form read.
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary})
    for (const bool asRead : {true, false}) {
        SCOPED_TRACE(asRead ? "large, as read" : "large, save");
        SCOPED_TRACE(PropertyList::formatName(format));
        ASSERT_EQ(read(large, format), 0);
        const QByteArray whole = store->storeDataFromTreeRestoringAsRead(asRead);
        ASSERT_EQ(PropertyList::sniff(whole), format);
        // For XML and binary alike, the general writer fed with the parsed result is the measure.
        // In the binary form this also fixes the order and numbering of the objects.
        EXPECT_EQ(whole, PropertyList::write(PropertyList::read(whole), format));
        QByteArray pieces;
        int count = 0;
        ASSERT_TRUE(store->writeStoreDataFromTree(asRead, [&](QByteArray &piece) {
            pieces += piece;
            piece.clear();
            ++count;
            return true;
        }));
        EXPECT_EQ(pieces, whole);
        // As a save writes its file: a binary one goes in pieces as it is made, the references
        // that come late written over what went.
        QByteArray file;
        // The second callback lets the writer go back and overwrite bytes it has handed over
        // earlier, as a program can in a file but not in a stream. The call above does without it
        // and has to end with the same bytes.
        ASSERT_TRUE(store->writeStoreDataFromTree(
            asRead,
            [&](QByteArray &piece) {
                file += piece;
                return true;
            },
            [&](qint64 at, const char *bytes, size_t size) {
                // The offset counts from the start of the file, and the patch has to lie within
                // what has arrived so far. It may replace bytes but not add any.
                EXPECT_LE(at + qint64(size), file.size());
                std::memcpy(file.data() + at, bytes, size);
                return true;
            }));
        EXPECT_EQ(file, whole);
        if (asRead) {
            EXPECT_TRUE(PropertyList::read(pieces) == large);
        }
        // A sink that stops taking pieces stops the writing.
        int taken = 0;
        // The sink returns false on its first call and would return true on a second. The count of
        // 1 below therefore shows that the writer stopped at the first refusal and did not try
        // again.
        EXPECT_FALSE(store->writeStoreDataFromTree(asRead, [&](QByteArray &) { return ++taken > 1; }));
        EXPECT_EQ(taken, 1);
    }
    // The small tree in the binary form.
    ASSERT_EQ(read(original, PlistFormat::Binary), 0);
    for (const bool asRead : {true, false}) {
        const QByteArray whole = store->storeDataFromTreeRestoringAsRead(asRead);
        EXPECT_EQ(whole, PropertyList::writeBinary(PropertyList::read(whole)));
    }

    // A root without children, and nesting deeper than a property list may hold.
    ASSERT_EQ(read(Value(Dict{{"WebBookmarkType", Value("WebBookmarkTypeList")}}), PlistFormat::Xml), 0);
    const QByteArray empty = store->storeDataFromTreeRestoringAsRead(false);
    EXPECT_EQ(empty, PropertyList::writeXml(PropertyList::read(empty)));
    // Starts a chain of nested folders: this one and then kMaxDepth more, each inside the one
    // before. The folders alone already go past the permitted depth, whatever the dictionaries and
    // arrays around them add.
    BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
    doc->tree->setChildren(BmItemList{folder});
    for (int i = 0; i < PropertyList::kMaxDepth; ++i) {
        BmItemPtr inner = BmItem::bmItemNodeType(BmItem::Folder);
        folder->setChildren(BmItemList{inner});
        folder = inner;
    }
    // The two ways of writing report a refusal differently: one returns empty bytes, the other
    // returns false.
    EXPECT_TRUE(store->storeDataFromTreeRestoringAsRead(false).isEmpty());
    EXPECT_FALSE(store->writeStoreDataFromTree(false, [](QByteArray &) { return true; }));
    // The same in a tree large enough for runs and helpers.
    BmItemList many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(BmItem::bmItemNodeType(BmItem::Bookmark));
    // By now folder is the innermost one, so the 2000 bookmarks lie beyond the limit and the
    // refusal has to come from deep inside a large tree.
    folder->setChildren(many);
    EXPECT_FALSE(store->writeStoreDataFromTree(false, [](QByteArray &) { return true; }));
    // And in the binary form, whose nesting is counted the same way.
    store->mutableFileProperties().insert(QString::fromLatin1(PlistTypeStore::kPlistFormat),
                                          Value(int(PlistFormat::Binary)));
    EXPECT_TRUE(store->storeDataFromTreeRestoringAsRead(false).isEmpty());
    EXPECT_FALSE(store->writeStoreDataFromTree(false, [](QByteArray &) { return true; }));
}

// A tree made far deeper than a property list may hold (folders moved into each other by
// hand) is refused by both writers, which stop at that depth instead of walking the whole
// tree's depth first: on a stack that one call per level would overflow.
TEST_F(SafariStoreTest, FarTooDeepTreesAreRefusedWithoutRecursion)
{
    // An empty root is read just to get a tree into the document; the deep chain is then hung
    // below it by hand, as no readable file could hold it.
    ASSERT_EQ(read(Value(Dict{{"WebBookmarkType", Value("WebBookmarkTypeList")}}), PlistFormat::Xml), 0);
    BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
    doc->tree->setChildren(BmItemList{folder});
    for (int i = 0; i < 30000; ++i) {
        BmItemPtr inner = BmItem::bmItemNodeType(BmItem::Folder);
        folder->setChildren(BmItemList{inner});
        folder = inner;
    }
    folder->setChildren(BmItemList{BmItem::bmItem()});
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        // The writer takes its form from this property, so one tree can be tried in both forms
        // without reading a file again.
        store->mutableFileProperties().insert(QString::fromLatin1(PlistTypeStore::kPlistFormat), Value(int(format)));
        // Only the writing runs on the small stack, not the building of the tree. 1024 * 1024
        // bytes spread over 30000 levels leave about 35 bytes for each, too little for even one
        // call per level.
        testsupport::onSmallStack(
            [&] {
                EXPECT_TRUE(store->storeDataFromTreeRestoringAsRead(false).isEmpty());
                EXPECT_FALSE(store->writeStoreDataFromTree(false, [](QByteArray &) { return true; }));
            },
            1024 * 1024);
    }
}

TEST_F(SafariStoreTest, AddressCopyAndChildrenListCases)
{
    // Three bookmarks show the three states of the address copy: missing here, equal in the one
    // titled same, and different in the next.
    Value noCopy = leaf("none", "http://a.example/");
    noCopy.mutableDict().find_value(QStringLiteral("URIDictionary"))->mutableDict().remove(QStringLiteral(""));
    Value differs = leaf("differs", "http://b.example/");
    differs.mutableDict().find_value(QStringLiteral("URIDictionary"))->mutableDict().insert(QStringLiteral(""),
                                                                                            Value("http://other/"));
    const Value original = fileRoot({list("BookmarksBar", Array{noCopy, leaf("same", "http://c.example/"), differs,
                                                                list("NoKids", std::nullopt), list("Empty")})});
    // Checks the preparation itself: had the copy stayed in, the round trip below would pass
    // without testing a missing one.
    ASSERT_FALSE(noCopy["URIDictionary"].dict().contains(QStringLiteral("")));
    ASSERT_EQ(read(original), 0);
    const BmItemPtr bar = doc->tree->childAtIndex(0);
    ASSERT_EQ(bar->numberOfChildren(), 5);
    // Null records that the file had no copy, nil that the copy equals the address and needs no
    // record, and a string holds a copy that differs. Mixing up null and nil would add a copy on
    // writing, or lose one.
    EXPECT_TRUE(bar->childAtIndex(0)->objectForKey("innerstupidurl").isNull());
    EXPECT_TRUE(bar->childAtIndex(1)->objectForKey("innerstupidurl").isNil());
    EXPECT_EQ(bar->childAtIndex(2)->objectForKey("innerstupidurl"), Value("http://other/"));
    // The folder without a Children key and the one with an empty list both have no children, so
    // this flag alone keeps them apart for the writer.
    EXPECT_FALSE(bar->childAtIndex(3)->hasChildrenList());
    EXPECT_TRUE(bar->childAtIndex(4)->hasChildrenList());
    EXPECT_TRUE(written(true) == original);
}

// Only the first top-level folder titled as the bar (or the menu) is the bar: a second one is
// an ordinary folder, read with its bookmarks and written back where it stood.
TEST_F(SafariStoreTest, ASecondFolderTitledAsTheBarOrMenuIsAnOrdinaryFolder)
{
    const Value original = fileRoot({list("BookmarksBar", Array{leaf("a", "http://a/")}),
                                     list("BookmarksMenu", Array{leaf("m", "http://m/")}),
                                     list("BookmarksBar", Array{leaf("b", "http://b/")}),
                                     list("BookmarksMenu", Array{leaf("n", "http://n/")})});
    ASSERT_EQ(read(original), 0);
    QStringList names;
    // Bookmarks of both pairs of folders have to turn up, in file order. If the second bar or menu
    // were taken for the first or dropped, b or n would be missing.
    for (const BmItemPtr &b : doc->tree->extractBookmarksOnly())
        names << b->name();
    EXPECT_EQ(names, (QStringList{"a", "m", "b", "n"}));
    EXPECT_EQ(doc->tree->childAtIndex(0)->childAtIndex(0)->name(), QStringLiteral("a"));
    EXPECT_TRUE(written(true) == original);
}

TEST_F(SafariStoreTest, SeparatorsComeBackThroughTheSideStore)
{
    ASSERT_EQ(read(fileRoot({list("BookmarksBar"), list("BookmarksMenu")})), 0);
    const BmItemPtr bar = doc->tree->childAtIndex(0);
    const BmItemPtr menu = doc->tree->childAtIndex(1);
    for (const BmItemPtr &parent : {bar, menu}) {
        BmItemPtr separator = BmItem::bmItemNodeType(BmItem::Separator);
        separator->setToQuendleParent(parent);
    }
    StoreFailureInfo failures;
    // Must come before the file is written. A separator is written as a bookmark with an empty
    // address, so what it really is goes into the user defaults, to be found again by its
    // identifier.
    ASSERT_TRUE(store->syncToUserDefaultsQuendlePropertiesOfTree(*doc->tree, failures));
    const QByteArray data = store->storeDataFromTreeRestoringAsRead(false);
    const Value file = PropertyList::read(data);
    const Value barSeparator = file["Children"].at(0)["Children"].at(0);
    // In the bar a separator's title is one vertical box-drawing character, in the menu it is five
    // horizontal ones.
    EXPECT_EQ(barSeparator["URIDictionary"]["title"], Value(QString(QChar(0x2507))));
    EXPECT_EQ(barSeparator["URLString"], Value(""));
    // The identifier in the file is the link to the entry in the user defaults; without it the
    // separator could not be recognised later.
    EXPECT_EQ(barSeparator["WebBookmarkUUID"], Value(bar->childAtIndex(0)->persistentidentifier()));
    EXPECT_EQ(file["Children"].at(1)["Children"].at(0)["URIDictionary"]["title"],
              Value(QString(5, QChar(0x2500))));

    // A second document and store know nothing of the first tree, so what they learn comes from
    // the file and the user defaults.
    auto otherDoc = newDoc();
    auto other = newStore(otherDoc);
    other->setFileProperties(Value(Dict{}));
    ASSERT_EQ(other->setTreeFromPlistData(data), 0);
    const BmItemPtr readBack = otherDoc->tree->childAtIndex(0)->childAtIndex(0);
    // From the file alone the entry is an ordinary bookmark with an empty address.
    EXPECT_TRUE(readBack->isBookmark());
    EXPECT_EQ(readBack->url(), QString());
    // This step turns the bookmark back into a separator and replaces the drawn title with the
    // separator's name.
    other->syncFromUserDefaultsQuendlePropertiesOfTree(*otherDoc->tree);
    EXPECT_TRUE(readBack->isSeparator());
    EXPECT_EQ(readBack->name(), QStringLiteral("001_Camino_separator"));
}

TEST_F(SafariStoreTest, MalformedValuesAreRefusedOrSkipped)
{
    const Value good = fileRoot({list("BookmarksBar", Array{leaf("a", "http://a/"),
                                                            list("F", Array{leaf("b", "http://b/")})}),
                                 leaf("c", "http://c/")});
    struct Case {
        const char *what;
        std::vector<Value> path;  // into good
        Value replacement;
        // 210 means the whole file is refused and no tree is set, 0 that it is read and the odd
        // entry left out.
        int result;
        int rootItems;  // items under the tree's root when read (bar included)
    };
    // A known key with a value of the wrong type refuses the file. An entry that is no dictionary,
    // or whose type is an unknown string, is merely skipped. The number 5 in place of bookmark c
    // thus leaves just the bar, one item at the root, while a stray string inside the bar leaves
    // two.
    const Case cases[] = {
        {"root is an array", {}, Value(Array{}), 210, 0},
        {"root's Children is a dictionary", {"Children"}, Value(Dict{}), 210, 0},
        {"folder's Title is a number", {"Children", 0, "Children", 1, "Title"}, Value(3), 210, 0},
        {"folder's Children is a string", {"Children", 0, "Children", 1, "Children"}, Value("x"), 210, 0},
        {"URIDictionary is a string", {"Children", 1, "URIDictionary"}, Value("x"), 210, 0},
        {"URI title is a number", {"Children", 0, "Children", 0, "URIDictionary", "title"}, Value(1), 210, 0},
        {"URI address is an array", {"Children", 1, "URIDictionary", ""}, Value(Array{}), 210, 0},
        {"last visit is no number", {"Children", 1, "URIDictionary", "lastVisitedDate"}, Value("soon"), 210, 0},
        {"URLString is data", {"Children", 1, "URLString"}, Value(QByteArray("x")), 210, 0},
        {"type is a number", {"Children", 1, "WebBookmarkType"}, Value(7), 210, 0},
        {"UUID is a dictionary", {"Children", 1, "WebBookmarkUUID"}, Value(Dict{}), 210, 0},
        {"a nested entry is a string", {"Children", 0, "Children", 0}, Value("stray"), 0, 2},
        {"a root entry is a number", {"Children", 1}, Value(5), 0, 1},
        {"an entry of unknown type", {"Children", 1, "WebBookmarkType"}, Value("WebBookmarkTypeOther"), 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Value bad = withReplaced(good, c.path, c.replacement);
        for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            EXPECT_EQ(read(bad, format), c.result);
            if (c.result == 0) {
                ASSERT_NE(doc->tree, nullptr);
                EXPECT_EQ(doc->tree->numberOfChildren(), c.rootItems);
            } else {
                EXPECT_EQ(doc->tree, nullptr);
            }
        }
    }
    // Bytes that cannot be parsed and no bytes at all end in the same refusal as a wrong value.
    EXPECT_EQ(readData(QByteArray("no property list")), 210);
    EXPECT_EQ(readData(QByteArray()), 210);
}

// A file is read a list at a time, each entry made into its item as it comes; what that
// cannot take (a collection kept whole with entries of its own, a refused entry under one that
// is skipped) is read whole instead. Either way the tree, the file properties and the file
// written back are those of the whole tree's reading.
TEST_F(SafariStoreTest, ReadAListAtATimeAsTheWholeTreeIsRead)
{
    Value proxyWithEntries = proxy("History");
    proxyWithEntries.mutableDict().insert(QStringLiteral("Children"), Value(Array{leaf("h", "http://h/")}));
    // The address is a number, which would refuse the file in a bookmark that is read. Here it
    // lies under an entry of unknown type, which is skipped, so it must not count. Reading a list
    // at a time meets the bad entry as part of its parent.
    Value skippedHoldingBad = list("Other", Array{withReplaced(leaf("x", "http://x/"), {"URLString"}, Value(3))});
    skippedHoldingBad.mutableDict().insert(QStringLiteral("WebBookmarkType"), Value("WebBookmarkTypeOther"));
    Value bookmarkWithEntries = leaf("p", "http://p/");
    bookmarkWithEntries.mutableDict().insert(QStringLiteral("Children"), Value(Array{leaf("q", "http://q/")}));
    Value noRootList = fileRoot({});
    noRootList.mutableDict().remove(QStringLiteral("Children"));
    const Value bar = list("BookmarksBar", Array{leaf("a", "http://a/"), list("F", Array{leaf("b", "http://b/")})});
    const struct {
        const char *what;
        Value root;
    } cases[] = {
        {"ordinary", fileRoot({bar, list("BookmarksMenu"), proxy("Bonjour"), list("E", std::nullopt)})},
        {"a collection kept whole with entries", fileRoot({proxyWithEntries, bar})},
        {"a refused entry under a skipped one", fileRoot({bar, skippedHoldingBad})},
        {"a bookmark holding entries", fileRoot({list("BookmarksBar", Array{bookmarkWithEntries})})},
        {"a list that is a string", withReplaced(fileRoot({bar}), {"Children", 0, "Children", 1, "Children"}, Value("x"))},
        {"no root list", noRootList},
    };
    for (const auto &c : cases) {
        for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            SCOPED_TRACE(std::string(c.what) + " " + PropertyList::formatName(format));
            const QByteArray data = PropertyList::write(c.root, format);
            auto wholeDoc = newDoc();
            auto whole = newStore(wholeDoc);
            // The comparison store starts from empty file properties, as readData gives the
            // fixture's store, so that both can be compared afterwards.
            whole->setFileProperties(Value(Dict{}));
            // The reference takes two steps: parse the file into one value, then turn that into
            // items. readData goes through the reading that takes a list at a time.
            const Value parsed = whole->parsePlistData(data);
            const int wholeResult = whole->takeStoreTree(Value(parsed));
            ASSERT_EQ(readData(data), wholeResult);
            // Both refused the file with the same result, and there is no tree left to compare.
            if (wholeResult != 0)
                continue;
            EXPECT_EQ(store->fileProperties(), whole->fileProperties());
            EXPECT_EQ(doc->tree->numberOfChildren(), wholeDoc->tree->numberOfChildren());
            EXPECT_EQ(store->storeDataFromTreeRestoringAsRead(true), whole->storeDataFromTreeRestoringAsRead(true));
            // The two answers need only agree with each other; whether the file compares equal is
            // not the question here.
            EXPECT_EQ(store->readBackEqualsInValue(data), whole->readBackEqualsInValue(data));
        }
    }
}

TEST_F(SafariStoreTest, OldTextFormIsWrittenAsXml)
{
    // The old text form of property lists, with braces for dictionaries and parentheses for
    // arrays. It can be read, but a save writes it as XML, with the same values.
    const QByteArray text = "{ WebBookmarkType = WebBookmarkTypeList; Children = ( { WebBookmarkType = "
                            "WebBookmarkTypeList; Title = BookmarksBar; Children = (); } ); }";
    ASSERT_EQ(readData(text), 0);
    ASSERT_EQ(doc->tree->numberOfChildren(), 1);
    const QByteArray out = store->storeDataFromTreeRestoringAsRead(false);
    EXPECT_EQ(PropertyList::sniff(out), PlistFormat::Xml);
    EXPECT_TRUE(PropertyList::read(out) == PropertyList::read(text));
}

}  // namespace
