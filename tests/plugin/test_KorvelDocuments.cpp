// The plug-in as Quendle meets it: loaded from lib/quendle/Korvel.so, making the stores of its
// collections, and a Shiira collection opened, edited and saved as a document.

#include "app/document/BmPlugInServices.h"
#include "app/document/DocumentTestEnv.h"
#include "app/document/StandaloneFormat.h"
#include "support/SavedFileComparison.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

void loadPlugInOnce()
{
    static const bool loaded = BmPlugInServices::loadPlugIn(qEnvironmentVariable("QUENDLE_BUILD_DIR")
                                                            + QStringLiteral("/lib/quendle/Korvel.so"));
    ASSERT_TRUE(loaded);
}

void makeDatabase(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray script = testsupport::readFile(testsupport::fixturesDir() + QStringLiteral("/shiira/bookmarks.sql"));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

class KorvelDocumentsTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        loadPlugInOnce();
    }
};

}  // namespace

TEST_F(KorvelDocumentsTest, ThePlugInMakesItsStoresByName)
{
    auto doc = std::make_shared<StoreDocLink>();
    const auto &maker = BmPlugInServices::storeMaker();
    ASSERT_TRUE(maker);
    for (const char *name : {"ShiiraStore", "DeliciousStore"}) {
        const StorePtr store = maker(QString::fromLatin1(name), QStringLiteral("Korvel"), doc);
        ASSERT_TRUE(store) << name;
        EXPECT_EQ(store->className(), QString::fromLatin1(name));
    }
    EXPECT_FALSE(maker(QStringLiteral("SafariStore"), QStringLiteral("Korvel"), doc));
    EXPECT_FALSE(maker(QStringLiteral("ShiiraStore"), QStringLiteral("Other"), doc));
}

TEST_F(KorvelDocumentsTest, AShiiraCollectionOpensEditsAndSaves)
{
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Shiira"), QString());
    ASSERT_TRUE(record);
    makeDatabase(record->filePath());
    auto doc = BmDoc::bmDocWithBrowfile(record);
    ASSERT_TRUE(doc);
    docs.push_back(doc);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    EXPECT_EQ(shape(*doc->root()).count(QStringLiteral("Example")), 1);
    const BmItemPtr example = find(doc->root(), QStringLiteral("Example"));
    ASSERT_TRUE(example);
    example->setName(QStringLiteral("Changed"));
    doc->incrementMyChangeCount();
    ASSERT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
    EXPECT_FALSE(doc->isDocumentEdited());
    QStringList saved = flattenTree(*doc->root());
    const QString savedID = find(doc->root(), QStringLiteral("Changed"))->persistentidentifier();
    // The object of a type Shiira's reader does not know stays as it was.
    EXPECT_EQ(saved.count(QStringLiteral("0|Shelf|shiira://shelf")), 1);
    // The bar is written with the application's bar title (its key in the tests).
    ASSERT_EQ(saved.value(0), QStringLiteral("2|Bookmarks Bar|"));
    saved[0] = QStringLiteral("2|000_Safari_bookmarksBar|");

    auto again = BmDoc::bmDocWithBrowfile(Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Shiira"), QString()));
    docs.push_back(again);
    ASSERT_EQ(again->loadBookmarksFile(), 0);
    EXPECT_EQ(flattenTree(*again->root()), saved) << saved.join(QStringLiteral(" ; ")).toStdString();
    const BmItemPtr changed = find(again->root(), QStringLiteral("Changed"));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->persistentidentifier(), savedID);
}

TEST_F(KorvelDocumentsTest, AMissingShiiraDatabaseFailsToOpen)
{
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Shiira"), QString());
    auto doc = BmDoc::bmDocWithBrowfile(record);
    docs.push_back(doc);
    EXPECT_GT(doc->loadBookmarksFile(), 199);
    EXPECT_FALSE(QFileInfo::exists(record->filePath()));
}

// A Shiira database the user opens from the file manager (under any name) is a collection of
// its own: read, edited and saved in that file as Shiira's own is, with nothing of it lost.
TEST_F(KorvelDocumentsTest, AShiiraDatabaseFileOpensOnItsOwn)
{
    const QString path = root + QStringLiteral("/Backups/Shiira bookmarks 2009.db");
    makeDatabase(path);
    const QString original = root + QStringLiteral("/original.sql");
    ASSERT_TRUE(QFile::copy(path, original));
    QuendleDocumentController &controller = QuendleDocumentController::sharedDocumentController();
    EXPECT_EQ(QuendleDocumentController::typeForContentsOfFile(path), QLatin1String(StandaloneFormat::kTypeShiiraDatabase));

    const auto doc = controller.openDocumentWithContentsOfFile(path);
    ASSERT_TRUE(doc) << transcript().toStdString();
    EXPECT_EQ(doc->browservName(), QStringLiteral("Shiira"));
    EXPECT_EQ(doc->storeMedia(), int(Browfile::kStoreMediaStandalone));
    EXPECT_EQ(doc->browfile()->filePath(), path);
    EXPECT_EQ(shape(*doc->root()).count(QStringLiteral("Example")), 1);
    // Opening it again shows the same document.
    EXPECT_EQ(controller.openDocumentWithContentsOfFile(path), doc);

    testsupport::renameFirstOfEachFolder(*doc->root());
    doc->sort();
    ASSERT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
    EXPECT_FALSE(doc->isDocumentEdited());
    testsupport::expectSavedFilesKeepEverything({QStringLiteral("shiira"), original, path});
    // This account's own Shiira database was neither read nor made.
    const BrowfilePtr own = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Shiira"), QString());
    EXPECT_FALSE(QFileInfo::exists(own->filePath()));
    QStringList saved = flattenTree(*doc->root());
    doc->close();

    const auto again = controller.openDocumentWithContentsOfFile(path);
    ASSERT_TRUE(again) << transcript().toStdString();
    docs.push_back(again);
    // What the store writes on purpose: the bar's title, and the object of a type it does not
    // know as it was.
    ASSERT_EQ(saved.value(0), QStringLiteral("2|Bookmarks Bar|"));
    saved[0] = QStringLiteral("2|000_Safari_bookmarksBar|");
    saved.replaceInStrings(QStringLiteral("0|Shelf (renamed)|"), QStringLiteral("0|Shelf|"));
    EXPECT_EQ(flattenTree(*again->root()), saved) << saved.join(QStringLiteral(" ; ")).toStdString();
}

// An SQLite file of another program is not taken for Shiira's: the open fails with the alert
// that names what Quendle opens, and the file is not touched.
TEST_F(KorvelDocumentsTest, AnotherSQLiteFileIsNotRecognised)
{
    const QString path = root + QStringLiteral("/places.sqlite");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, title TEXT);"
                     "INSERT INTO moz_bookmarks VALUES (1, 'a');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray before = testsupport::readFile(path);
    backEnd().clearTranscript();
    EXPECT_FALSE(QuendleDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path));
    EXPECT_TRUE(transcript().contains(QLatin1String("noRecognize"))) << transcript().toStdString();
    EXPECT_EQ(testsupport::readFile(path), before);
}
