/*
 * Checks how Camino's bookmark property list becomes a bookmark tree and is written out again.
 * Small builders assemble a file as nested Value dictionaries; the fixture serializes it to XML,
 * hands it to the store and leaves the resulting tree in the shared StoreTestDoc for inspection.
 * The opposite direction turns that tree into plist data, which is parsed again for comparison or,
 * for real files, compared as raw bytes. A read has to come before a write, because the writer
 * works from the tree the last read left in the document.
 */
#include "CollectionTestEnv.h"
#include "StoreTestDoc.h"
#include "support/TestSupport.h"

#include "app/stores/CaminoStore.h"
#include "platform/PropertyList.h"

#include <QDir>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::PropertyList;
using platform::Value;

namespace {

// Children is present even when empty. The round-trip test compares whole folder dictionaries, and
// the store writes the key for empty folders too.
Value folder(const char *title, int64_t type, Array children = {})
{
    return Value(Dict{{"Title", Value(title)}, {"FolderType", Value(type)}, {"Children", Value(std::move(children))}});
}

Value bookmark(const char *title, const char *url)
{
    return Value(Dict{{"Title", Value(title)}, {"URL", Value(url)}});
}

Value fileRoot(Array children)
{
    return Value(
        Dict{{"Title", Value("Bookmarks")}, {"FolderType", Value(2)}, {"Children", Value(std::move(children))}});
}

class CaminoStoreTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        doc = std::make_shared<StoreTestDoc>();
        // The record has to be on the document before the store is created from it below. The cast
        // after it is unchecked, so the factory must return a real CaminoStore.
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Camino"), QString());
        store = std::static_pointer_cast<CaminoStore>(CaminoStore::storeWithBmDoc(doc));
    }
    int readData(const QByteArray &data)
    {
        // Drops what an earlier read left, since one test may read several files through the same
        // store. Without the tree reset, a refused file would still show the previous tree.
        store->setFileProperties(Value(Dict{}));
        doc->tree.reset();
        return store->setTreeFromPlistData(data);
    }
    int read(const Value &root) { return readData(PropertyList::write(root, PlistFormat::Xml)); }
    Value written(bool restoringAsRead)
    {
        return PropertyList::read(store->storeDataFromTreeRestoringAsRead(restoringAsRead));
    }

    std::shared_ptr<StoreTestDoc> doc;
    std::shared_ptr<CaminoStore> store;
};

TEST_F(CaminoStoreTest, RealWorldFilesWriteBackByteForByte)
{
    const QString dir = testsupport::realworldFixturesDir() + QStringLiteral("/camino");
    ASSERT_REALWORLD_FIXTURE(dir);
    const QStringList names = QDir(dir).entryList(QDir::Files);
    // An empty directory would let the loop below pass without checking a file.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = testsupport::readFile(dir + QLatin1Char('/') + name);
        ASSERT_EQ(readData(data), 0);
        ASSERT_NE(doc->tree, nullptr);
        EXPECT_TRUE(doc->tree->childAtIndex(0)->isBookmarksBar());
        EXPECT_TRUE(doc->tree->childAtIndex(1)->isBookmarksMenu());
        // Raw bytes are compared, so key order, whitespace and number formatting count as well as
        // content.
        EXPECT_EQ(store->storeDataFromTreeRestoringAsRead(true), data);
    }
}

TEST_F(CaminoStoreTest, BarIsTheFirstFolderWithBit4AndMenuTheFirstOther)
{
    // B carries 4 | 16 = 20. The 4 makes it the bar although it stands second, and A becomes the
    // menu as the first folder without that bit. The tree order is therefore B, A, C.
    const Value original = fileRoot({folder("A", 0), folder("B", 4 | 16), folder("C", 0, {bookmark("x", "http://x/")}),
                                     bookmark("stray", "http://stray/")});
    ASSERT_EQ(read(original), 0);
    const BmItemList &kids = doc->tree->children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_TRUE(kids[0]->isBookmarksBar());
    EXPECT_EQ(kids[0]->name(), QStringLiteral("B"));
    EXPECT_EQ(kids[0]->dockmenu(), Value(true));
    EXPECT_TRUE(kids[1]->isBookmarksMenu());
    EXPECT_EQ(kids[1]->name(), QStringLiteral("A"));
    EXPECT_EQ(kids[2]->name(), QStringLiteral("C"));

    // The bookmark at the root is not read, so neither write has it.
    Array expected = original["Children"].array();
    expected.pop_back();
    EXPECT_TRUE(written(true)["Children"] == Value(expected));
    // Without restoring, the folders come out in tree order: expected[1] is B, then A, then C.
    // With restoring, the file's own order A, B, C returns.
    EXPECT_TRUE(written(false)["Children"] == Value(Array{expected[1], expected[0], expected[2]}));
}

TEST_F(CaminoStoreTest, ItemAttributesAndSeparators)
{
    Dict full{{"Title", Value("t")},         {"URL", Value("http://t/")},   {"UUID", Value("U1")},
              {"Description", Value("d")},   {"Keyword", Value("k")},       {"LastVisitedDate", Value::date(1000.0)},
              {"LinkedFaviconURL", Value("http://t/f.ico")}, {"Status", Value(0)}, {"VisitCount", Value(4)}};
    // Status 9 makes this entry a separator. Its title is lost on reading: the tree shows a
    // generated name, and the write has just Status.
    const Value separator(Dict{{"Status", Value(9)}, {"Title", Value("ignored")}});
    const Value original =
        fileRoot({folder("Menu", 0, {Value(full), separator, folder("Tabs", 1 | 16)})});
    ASSERT_EQ(read(original), 0);
    // No root folder here has the 4 bit, so no bar takes index 0 and Menu stands there.
    const BmItemPtr menu = doc->tree->childAtIndex(0);
    const BmItemPtr item = menu->childAtIndex(0);
    EXPECT_EQ(item->comments(), Value("d"));
    EXPECT_EQ(item->shortcut(), Value("k"));
    EXPECT_EQ(item->visitcount(), Value(4));
    EXPECT_EQ(item->lastvisiteddate(), Value::date(1000.0));
    EXPECT_EQ(item->persistentidentifier(), QStringLiteral("U1"));
    EXPECT_TRUE(menu->childAtIndex(1)->isSeparator());
    EXPECT_EQ(menu->childAtIndex(1)->name(), QStringLiteral("001_Camino_separator"));
    EXPECT_EQ(menu->childAtIndex(2)->autotab(), Value(true));

    const Value out = written(false)["Children"].at(0)["Children"];
    EXPECT_TRUE(out.at(0) == Value(full));
    EXPECT_TRUE(out.at(1) == Value(Dict{{"Status", Value(9)}}));
    // 1 | 16 = 17 must survive the trip through the item's separate properties.
    EXPECT_EQ(out.at(2)["FolderType"], Value(17));
}

TEST_F(CaminoStoreTest, MalformedValuesAreRefusedOrSkipped)
{
    struct Case {
        const char *what;
        Value root;
        int result;
    };
    // Puts one odd entry inside an otherwise valid folder, so a refusal can come from that entry
    // alone.
    const auto inFolder = [](Dict entry) { return fileRoot({folder("A", 0, {Value(std::move(entry))})}); };
    // Result 210 refuses the whole file. The last two cases differ by depth: a string among a
    // folder's children refuses the file, while a string at the root is skipped and the rest is
    // read.
    const Case cases[] = {
        {"root is a string", Value("x"), 210},
        {"root's Children is a string", Value(Dict{{"Children", Value("x")}}), 210},
        {"FolderType is a string", inFolder(Dict{{"FolderType", Value("4")}}), 210},
        {"Title is a number", inFolder(Dict{{"Title", Value(1)}, {"URL", Value("u")}}), 210},
        {"URL is an array", inFolder(Dict{{"URL", Value(Array{})}}), 210},
        {"LastVisitedDate is a string", inFolder(Dict{{"LastVisitedDate", Value("x")}}), 210},
        {"VisitCount is a string", inFolder(Dict{{"VisitCount", Value("3")}}), 210},
        {"Status is a date", inFolder(Dict{{"Status", Value::date(1)}}), 210},
        {"nested Children is a dictionary", inFolder(Dict{{"Children", Value(Dict{})}}), 210},
        {"a nested entry is a string", fileRoot({folder("A", 0, {Value("stray")})}), 210},
        {"a root entry is a string", fileRoot({Value("stray"), folder("A", 0)}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.root), c.result);
        // A tree must exist exactly when the result is 0, so a refused file leaves no half-built
        // tree.
        EXPECT_EQ(doc->tree == nullptr, c.result != 0);
    }
}

}  // namespace
