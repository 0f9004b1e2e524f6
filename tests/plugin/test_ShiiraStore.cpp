// The Shiira store on a database made from tests/fixtures/shiira/bookmarks.sql: the tree it
// reads, a write and the read after it, and the writes that must leave the file alone.

#include "app/stores/StoreTestDoc.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxAppGlobals.h"
#include "itemcore/BmItem.h"
#include "plugin/KorvelStores.h"
#include "plugin/ShiiraStore.h"
#include "plugin/ShiiraURLKinds.h"
#include "support/LogCapture.h"
#include "support/SavedFileComparison.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

const QString kUUID = QStringLiteral("A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF");

QString uri(int pk)
{
    return QStringLiteral("x-coredata://%1/Bookmark/p%2").arg(kUUID).arg(pk);
}

// Runs SQL on the file; the first column of the first row of a query, as text.
QString sql(const QString &path, const QString &text)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QString first;
    sqlite3_exec(db, text.toUtf8().constData(), [](void *out, int, char **values, char **) {
        if (static_cast<QString *>(out)->isNull())
            *static_cast<QString *>(out) = values[0] ? QString::fromUtf8(values[0]) : QStringLiteral("NULL");
        return 0;
    }, &first, nullptr);
    sqlite3_close(db);
    return first;
}

class ShiiraStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Shiira.sql"));
        sql(path, QString::fromUtf8(testsupport::readFile(testsupport::fixturesDir() + QStringLiteral("/shiira/bookmarks.sql"))));
        gAppName = QStringLiteral("Quendle");
    }

    std::shared_ptr<StoreTestDoc> newDoc(StorePtr *store)
    {
        auto doc = std::make_shared<StoreTestDoc>();
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Shiira"), QString());
        doc->record->setFilePath(path);
        *store = KorvelStoreWithClassName(QStringLiteral("ShiiraStore"), doc);
        return doc;
    }

    QTemporaryDir dir;
    QString path;
};

QStringList names(const BmItemPtr &container)
{
    QStringList out;
    for (const BmItemPtr &child : container->children())
        out << child->name();
    return out;
}

}  // namespace

TEST_F(ShiiraStoreTest, ReadsTheTreeWithItsIdentifiers)
{
    StorePtr store;
    auto doc = newDoc(&store);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->fetch(), 0);
    const BmItemPtr root = doc->tree;
    ASSERT_TRUE(root);
    EXPECT_EQ(names(root), (QStringList{"Bookmarks Bar", "Bookmarks Menu", "Top folder"}));
    const BmItemPtr bar = root->childAtIndex(0);
    EXPECT_EQ(bar->nodeType(), BmItem::Bar);
    EXPECT_EQ(root->childAtIndex(1)->nodeType(), BmItem::Menu);
    // Children by "index", not by row.
    EXPECT_EQ(names(bar), (QStringList{"Nested", "Example"}));
    const BmItemPtr nested = bar->childAtIndex(0);
    EXPECT_EQ(names(nested), (QStringList{"Script", "Deeper"}));
    EXPECT_EQ(nested->childAtIndex(0)->nodeType(), BmItem::Bookmark);
    EXPECT_EQ(nested->childAtIndex(1)->childAtIndex(0)->url(), QStringLiteral("feed://example.org/news.rdf"));
    EXPECT_EQ(bar->childAtIndex(1)->persistentidentifier(), uri(5));
    EXPECT_EQ(nested->persistentidentifier(), uri(6));
    // A flag that is NULL stays absent; 0 stays NO.
    EXPECT_TRUE(bar->autotab().isNil());
    EXPECT_TRUE(nested->autotab().toBool());
    EXPECT_TRUE(nested->childAtIndex(1)->autotab().isBool());
    EXPECT_FALSE(nested->childAtIndex(1)->autotab().toBool());
    // A type Shiira's reader does not know: node type 0, with an empty list of children.
    const BmItemPtr shelf = root->childAtIndex(2)->childAtIndex(0);
    EXPECT_EQ(shelf->nodeType(), 0u);
    EXPECT_TRUE(shelf->hasChildrenList());
}

TEST_F(ShiiraStoreTest, WriteThenReadKeepsIdentifiersAndTheMenu)
{
    StorePtr store;
    auto doc = newDoc(&store);
    ASSERT_EQ(store->fetch(), 0);
    const BmItemPtr bar = doc->tree->childAtIndex(0);
    bar->childAtIndex(1)->setName(QStringLiteral("Renamed"));
    BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
    added->setName(QStringLiteral("Line\nbreak"));
    added->setUrl(QStringLiteral("javascript:alert(1)"));
    added->setToQuendleParent(bar);

    store->put();
    ASSERT_FALSE(store->error()) << store->error()->localizedDescription().toStdString();
    EXPECT_GT(sql(path, QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY")).toInt(), 11);
    EXPECT_EQ(sql(path, QStringLiteral("SELECT ZTYPE FROM ZBOOKMARK WHERE ZURLSTRING = 'javascript:alert(1)'")),
              QStringLiteral("JaavScript"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT ZTITLE FROM ZBOOKMARK WHERE ZURLSTRING = 'javascript:alert(1)'")),
              QStringLiteral("Line break"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK WHERE ZTYPE = 'BookmarksMenu'")), QStringLiteral("1"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT ZISAUTOTAB FROM ZBOOKMARK WHERE ZTITLE = 'Deeper'")), QStringLiteral("0"));
    // What the store does not show stays as Shiira wrote it: the row of a type it does not
    // know, in its folder, and the icon of a bookmark whose address did not change.
    EXPECT_EQ(sql(path, QStringLiteral("SELECT ZPARENT || ZURLSTRING FROM ZBOOKMARK WHERE ZTYPE = 'Shelf'")),
              QStringLiteral("4shiira://shelf"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT hex(ZICONDATA) FROM ZBOOKMARK WHERE ZTITLE = 'Renamed'")),
              QStringLiteral("89504E47"));
    // Objects read keep their identifiers; the rows of items gone are gone.
    EXPECT_EQ(bar->childAtIndex(1)->persistentidentifier(), uri(5));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK")), QStringLiteral("12"));

    QStringList written;
    doc->tree->visitTree([&](BmItem &item) { written << item.persistentidentifier(); });

    StorePtr again;
    auto reread = newDoc(&again);
    ASSERT_EQ(again->fetch(), 0);
    QStringList read;
    reread->tree->visitTree([&](BmItem &item) { read << item.persistentidentifier(); });
    // The document's root stands for Shiira's root, which the read does not name.
    written.removeFirst();
    read.removeAll(QString());
    written.removeAll(QString());
    EXPECT_EQ(read, written) << read.join(' ').toStdString() << "\n" << written.join(' ').toStdString();
    // The bar is written with the localized bar title (the key, in the tests).
    EXPECT_EQ(names(reread->tree), (QStringList{"000_Safari_bookmarksBar", "Bookmarks Menu", "Top folder"}));
    EXPECT_EQ(names(reread->tree->childAtIndex(1)), QStringList{"In the menu"});
    EXPECT_EQ(names(reread->tree->childAtIndex(0)), (QStringList{"Nested", "Renamed", "Line break"}));

    // A second write in the same store writes over the tree it wrote; a bookmark whose address
    // changed loses the icon of the old one, and one deleted goes with its row.
    bar->childAtIndex(1)->setUrl(QStringLiteral("http://example.net/"));
    bar->childAtIndex(2)->removeFromParent();
    store->put();
    EXPECT_FALSE(store->error());
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK WHERE ZTYPE = 'Root'")), QStringLiteral("1"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT ZICONDATA IS NULL FROM ZBOOKMARK WHERE Z_PK = 5")), QStringLiteral("1"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK")), QStringLiteral("11"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK WHERE ZTYPE = 'Shelf'")), QStringLiteral("1"));
}

// An item Shiira has no form of is left out of the save, and the log gives its kind alone:
// not its name or address.
TEST_F(ShiiraStoreTest, AnItemShiiraHasNoFormOfIsLoggedByItsKindAlone)
{
    StorePtr store;
    auto doc = newDoc(&store);
    ASSERT_EQ(store->fetch(), 0);
    BmItemPtr odd = BmItem::bmItemNodeType(BmItem::Separator);
    odd->setName(QStringLiteral("My bank PIN 4321"));
    odd->setUrl(QStringLiteral("http://joe:hunter2@bank.example/?acct=99"));
    odd->setToQuendleParent(doc->tree->childAtIndex(0));
    testsupport::LogCapture log(5);
    store->put();
    EXPECT_FALSE(store->error());
    EXPECT_TRUE(log.contains(QString::number(BmItem::Separator))) << log.text().toStdString();
    for (const char *secret : {"My bank", "PIN 4321", "joe", "hunter2", "bank.example", "acct"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK WHERE ZTITLE LIKE '%PIN%'")), QStringLiteral("0"));
}

// Nothing of Shiira's database is lost: after a rename in every folder and every folder's order
// turned round, a save leaves every row with every column as it was (read by Python's sqlite3)
// but for the renames, the new places and the bar's title.
TEST_F(ShiiraStoreTest, ASaveKeepsEveryRowAndColumn)
{
    const QString original = dir.filePath(QStringLiteral("original.sql"));
    ASSERT_TRUE(QFile::copy(path, original));
    StorePtr store;
    auto doc = newDoc(&store);
    ASSERT_EQ(store->fetch(), 0);
    testsupport::renameFirstOfEachFolder(*doc->tree);
    doc->tree->visitTree([](BmItem &item) {
        BmItemList children = item.children();
        std::reverse(children.begin(), children.end());
        item.setChildren(std::move(children));
    });
    store->put();
    ASSERT_FALSE(store->error()) << store->error()->localizedDescription().toStdString();
    testsupport::expectSavedFilesKeepEverything({QStringLiteral("shiira"), original, path});
}

TEST_F(ShiiraStoreTest, WritesThatFailLeaveTheFileAndIdentifiers)
{
    // Two roots: refused with 710 before anything changes.
    {
        sql(path, QStringLiteral("INSERT INTO ZBOOKMARK VALUES (12, 1, 1, 1, NULL, NULL, NULL, 'Shiira', 'Root', 'Root', "
                                 "NULL, NULL); UPDATE Z_PRIMARYKEY SET Z_MAX = 12"));
        const QByteArray before = testsupport::readFile(path);
        StorePtr store;
        auto doc = newDoc(&store);
        ASSERT_EQ(store->fetch(), 0);
        store->put();
        ASSERT_TRUE(store->error());
        EXPECT_EQ(store->error()->code(), 710);
        EXPECT_EQ(store->error()->domain(), QStringLiteral("Quendle"));
        EXPECT_EQ(testsupport::readFile(path), before);
        sql(path, QStringLiteral("DELETE FROM ZBOOKMARK WHERE Z_PK = 12"));
    }
    // Another connection holds the database: an error, no row written, identifiers kept.
    platform::ManagedObjectContext::busyTimeoutMs() = 50;
    StorePtr store;
    auto doc = newDoc(&store);
    ASSERT_EQ(store->fetch(), 0);
    BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
    added->setName(QStringLiteral("New"));
    added->setUrl(QStringLiteral("http://new.example/"));
    added->setToQuendleParent(doc->tree->childAtIndex(0));
    sqlite3 *other = nullptr;
    sqlite3_open(path.toUtf8().constData(), &other);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->put();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(store->error());
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK")), QStringLiteral("11"));
    EXPECT_EQ(sql(path, QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY")), QStringLiteral("12"));
    EXPECT_EQ(doc->tree->childAtIndex(0)->childAtIndex(1)->persistentidentifier(), uri(5));
    EXPECT_TRUE(added->persistentidentifier().isEmpty());
    // Once the lock is gone the same store writes.
    store->put();
    EXPECT_FALSE(store->error());
    EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK WHERE ZTITLE = 'New'")), QStringLiteral("1"));
    platform::ManagedObjectContext::busyTimeoutMs() = 5000;
}

TEST_F(ShiiraStoreTest, AMissingDatabaseIsNeverMade)
{
    QFile::remove(path);
    StorePtr store;
    auto doc = newDoc(&store);
    EXPECT_EQ(store->fetch(), 231);
    store->put();
    EXPECT_TRUE(store->error());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SRBookmark, KindsOfURLAndTitles)
{
    struct Case {
        const char *url;
        bool rss;
        bool javaScript;
    };
    const Case cases[] = {
        {"feed://example.org/", true, false},       {"http://example.org/a.rdf", true, false},
        {"http://example.org/a.xml", true, false},  {"http://example.org/a.XML", false, false},
        {"JavaScript:go()", false, false},          {"javascript:go()", false, true},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HMIsRSSURLString(QString::fromUtf8(c.url)), c.rss) << c.url;
        EXPECT_EQ(HMIsJavaScriptURLString(QString::fromUtf8(c.url)), c.javaScript) << c.url;
    }
    EXPECT_EQ(HMTitleCleanedOfNewLines(QStringLiteral("a\r\nb")), QStringLiteral("a\r b"));
}

TEST_F(ShiiraStoreTest, InsertingRenumbersTheFollowingSiblings)
{
    KxError error;
    auto context = platform::ManagedObjectContext::open(path, {SRBookmark::entityDescription()},
                                                        platform::ManagedObjectContext::Open::ExistingOnly, &error);
    ASSERT_TRUE(context);
    SRBookmark::linkChildren(*context);
    const SRBookmarkPtr folder = SRBookmark::folderWithTitle(QStringLiteral("F"), *context);
    std::vector<SRBookmarkPtr> kids;
    for (int index : {0, 1, 5}) {
        kids.push_back(SRBookmark::bookmarkWithTitle(QStringLiteral("k"), QStringLiteral("http://k/"), *context));
        kids.back()->setIndex(platform::Value(index));
        folder->addChildrenObject(kids.back());
    }
    const SRBookmarkPtr a = SRBookmark::bookmarkWithTitle(QStringLiteral("a"), QStringLiteral("http://a/"), *context);
    const SRBookmarkPtr b = SRBookmark::bookmarkWithTitle(QStringLiteral("b"), QStringLiteral("http://b/"), *context);
    folder->insertBookmarks({a, b}, 2);
    EXPECT_EQ(a->index().toInt(), 2);
    EXPECT_EQ(b->index().toInt(), 3);
    EXPECT_EQ(kids[2]->index().toInt(), 4);
    EXPECT_TRUE(a->isDescendantOf(folder.get()) == false);
    EXPECT_TRUE(folder->isDescendantOf(a.get()));
}

// A key at the highest value a key can hold (on a row, or as the table's Z_MAX), or too near
// it for all the new rows of a save: the save fails before it changes anything, and the file
// keeps every row. A save that needs no new key still goes through.
TEST_F(ShiiraStoreTest, KeysAtTheirLimitFailTheSaveAndKeepEveryRow)
{
    const char *cases[] = {
        "UPDATE ZBOOKMARK SET Z_PK = 9223372036854775807 WHERE Z_PK = 10",
        "UPDATE Z_PRIMARYKEY SET Z_MAX = 9223372036854775807",
        "UPDATE Z_PRIMARYKEY SET Z_MAX = 9223372036854775804",
    };
    for (const char *change : cases) {
        SCOPED_TRACE(change);
        QFile::remove(path);
        SetUp();
        sql(path, QString::fromLatin1(change));
        const QByteArray before = testsupport::readFile(path);
        StorePtr store;
        auto doc = newDoc(&store);
        ASSERT_EQ(store->fetch(), 0);
        const QStringList read = names(doc->tree);
        const BmItemPtr bar = doc->tree->childAtIndex(0);
        for (int i = 0; i < 4; ++i) {
            BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
            added->setName(QStringLiteral("new %1").arg(i));
            added->setUrl(QStringLiteral("http://new.example/%1").arg(i));
            added->setToQuendleParent(bar);
        }
        store->put();
        ASSERT_TRUE(store->error());
        EXPECT_EQ(store->error()->code(), platform::ManagedObjectContext::kSaveFailed);
        EXPECT_EQ(testsupport::readFile(path), before);
        EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK")), QStringLiteral("11"));

        StorePtr again;
        auto reread = newDoc(&again);
        ASSERT_EQ(again->fetch(), 0);
        EXPECT_EQ(names(reread->tree), read);
        reread->tree->childAtIndex(0)->childAtIndex(1)->setName(QStringLiteral("Renamed"));
        again->put();
        EXPECT_FALSE(again->error());
        EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK WHERE ZTITLE = 'Renamed'")), QStringLiteral("1"));
        EXPECT_EQ(sql(path, QStringLiteral("SELECT COUNT(*) FROM ZBOOKMARK")), QStringLiteral("11"));
    }
}

// Parent links that lead back to the root, or nest folders deeper than any reader accepts,
// make a corrupt file: it is refused, without a walk per level.
TEST_F(ShiiraStoreTest, ParentCyclesAndDeepChainsAreRefusedAsCorrupt)
{
    auto chain = [](int depth) {
        return QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 12 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                              "INSERT INTO ZBOOKMARK SELECT n, 1, 1, 1, 0, NULL, CASE n WHEN 12 THEN 4 ELSE n - 1 END, "
                              "'Shiira', 'f', 'Folder', NULL, NULL FROM c; UPDATE Z_PRIMARYKEY SET Z_MAX = %1")
            .arg(11 + depth);
    };
    struct Case {
        QString change;
        int result;
    };
    // The top folder stands at depth 1: a chain of 511 more reaches the deepest level read.
    const Case cases[] = {
        {QStringLiteral("UPDATE ZBOOKMARK SET ZPARENT = 9 WHERE Z_PK = 1"), ShiiraStore::kResultCorrupt},
        {chain(30000), ShiiraStore::kResultCorrupt},
        {chain(BmItem::kMaxReadDepth), ShiiraStore::kResultCorrupt},
        {chain(BmItem::kMaxReadDepth - 1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change.left(60).toStdString());
        QFile::remove(path);
        SetUp();
        sql(path, c.change);
        StorePtr store;
        auto doc = newDoc(&store);
        EXPECT_EQ(store->fetch(), c.result);
        EXPECT_EQ(bool(doc->tree), c.result == 0);
    }
}
