#include "DocumentTestEnv.h"
#include "support/DeepChain.h"
#include "support/TestSupport.h"
#include "support/LogCapture.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/QuendleDocumentController.h"
#include "app/stores/OperaStore.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

class BmDocTextStoresTest : public DocumentTestEnv {
protected:
    // Opens every file of a real-world folder as a standalone collection of browser, sorts
    // it, saves it to another file and opens that again: the same bookmarks come back. Every
    // file must open at once; the HTML files must pass the read-back test byte for byte, and
    // an Opera file, which takes no read-back test, must be rendered back byte for byte.
    void mainRoad(const char *browser, const char *folder, int minimumFiles)
    {
        const QString dir = testsupport::realworldFixturesDir() + QLatin1String(folder);
        const QStringList names = QDir(dir).entryList(QDir::Files);
        EXPECT_GE(names.size(), minimumFiles);
        const bool opera = QLatin1String(browser) == QLatin1String("Opera");
        // Copies: a reader that mends a file writes it back at once.
        const QString copies = root + QStringLiteral("/in");
        QDir().mkpath(copies);
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            const QString file = copies + QLatin1Char('/') + name;
            QFile::remove(file);
            EXPECT_TRUE(QFile::copy(dir + QLatin1Char('/') + name, file));
            openSortSaveReopen(QLatin1String(browser), file, [&](BmDoc &doc) {
                if (opera) {
                    auto *store = dynamic_cast<OperaStore *>(doc.store().get());
                    ASSERT_TRUE(store);
                    EXPECT_TRUE(store->storeDataRestoreAsRead(true) == testsupport::readFile(file));
                } else {
                    EXPECT_EQ(doc.lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Identical);
                }
            });
        }
    }
};

}  // namespace

TEST_F(BmDocTextStoresTest, NetscapeHtmlFilesOpenAndTheirMainRoadOutputReopensEqual)
{
    ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + QStringLiteral("/netscape-html"));
    // Several of them hold raw apostrophes: not this user's browser files, they open as they are.
    for (const char *browser : {"Firefox", "Navigator"}) {
        SCOPED_TRACE(browser);
        mainRoad(browser, "/netscape-html", 10);
    }
}

TEST_F(BmDocTextStoresTest, OperaFilesOpenAndTheirMainRoadOutputReopensEqual)
{
    ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + QStringLiteral("/opera"));
    mainRoad("Opera", "/opera", 3);
}

TEST_F(BmDocTextStoresTest, OperaSaveMakesOperaKeepTheFileOrder)
{
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Opera"), QString());
    ASSERT_TRUE(record);
    write(record->filePath(), QByteArray("Opera Hotlist version 2.0\n\n#URL\n\tID=1\n\tNAME=One\n\tURL=http://one.example/\n\n"));
    const QString prefs = write(record->filePathParent() + QStringLiteral("/operaprefs.ini"),
                                QByteArray("[User Prefs]\nA=1\n\n[HotListWindow]\nSortBy=3\n\n[Other]\nB=2\n"));
    const auto doc = BmDoc::bmDocWithBrowfile(record);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    doc->sort();
    ASSERT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
    EXPECT_EQ(testsupport::readFile(prefs), QByteArray("[User Prefs]\nA=1\n\n[HotListWindow]\nSortBy=-1\n\n[Other]\nB=2\n"));
    EXPECT_TRUE(transcript().contains(QStringLiteral("operaprefs.ini"))) << transcript().toStdString();
    EXPECT_TRUE(testsupport::readFile(record->filePath()).contains("http://one.example/"));

    // Already set: no change, no alert.
    backEnd().clearTranscript();
    doc->incrementMyChangeCount();
    ASSERT_EQ(doc->saveClose(false), 0);
    EXPECT_FALSE(transcript().contains(QStringLiteral("operaprefs.ini"))) << transcript().toStdString();
}

TEST_F(BmDocTextStoresTest, OmniWebFoldersOpenAndSaveTheirThreeFiles)
{
    const QString folder = omniWebCopy(QStringLiteral("omniweb"));

    // The three files read back byte for byte: the load passes without a question.
    const auto doc = standaloneDoc(QStringLiteral("OmniWeb"), folder);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    ASSERT_TRUE(doc->root());
    EXPECT_EQ(doc->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Identical);
    EXPECT_TRUE(doc->root()->firstChildOfNodeType(BmItem::Bar));
    EXPECT_TRUE(doc->root()->firstChildOfNodeType(BmItem::Menu));

    doc->sort();
    const QString out = root + QStringLiteral("/omniweb-out");
    doc->browfile()->setFilePathParent(out);
    doc->browfile()->refreshOmniWebFilePaths();
    ASSERT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
    for (const char *name : {"Favorites.html", "Bookmarks.html"})
        EXPECT_TRUE(QFileInfo::exists(out + QLatin1Char('/') + QLatin1String(name))) << name;

    // What was saved reads back as faithfully.
    const auto again = standaloneDoc(QStringLiteral("OmniWeb"), out);
    ASSERT_EQ(again->loadBookmarksFile(), 0) << transcript().toStdString();
    EXPECT_EQ(again->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Identical);
    EXPECT_EQ(flattenTree(*again->root()), flattenTree(*doc->root()));

    // A folder without any of the three files has nothing to read.
    const auto empty = standaloneDoc(QStringLiteral("OmniWeb"), root + QStringLiteral("/home"));
    EXPECT_EQ(empty->loadBookmarksFile(), int(BmDoc::kLoadNoData));
}

// An OmniWeb collection is three files saved as one: when the second or the third cannot be
// replaced, the ones before it keep what they held, and no temporary file stays behind.
TEST_F(BmDocTextStoresTest, OmniWebSaveWhoseSecondOrThirdFileFailsReplacesNone)
{
    const QStringList names = {QStringLiteral("Favorites.html"), QStringLiteral("Bookmarks.html"),
                               QStringLiteral("Published.html")};
    for (const int failing : {1, 2}) {
        SCOPED_TRACE(names.at(failing).toStdString());
        const QString folder = omniWebCopy(QStringLiteral("omniweb-%1").arg(failing));
        const auto doc = standaloneDoc(QStringLiteral("OmniWeb"), folder);
        ASSERT_TRUE(doc);
        backEnd().queueAnswer(-1);
        doc->loadBookmarksFile();
        ASSERT_TRUE(doc->root());
        doc->sort();

        // The files before the failing one hold old texts; the failing one cannot be replaced
        // (a folder stands in its place).
        const QString out = root + QStringLiteral("/omniweb-out-%1").arg(failing);
        QDir().mkpath(out);
        for (int i = 0; i < failing; ++i)
            ASSERT_TRUE(testsupport::writeFile(out + QLatin1Char('/') + names.at(i), "old " + names.at(i).toUtf8()));
        ASSERT_TRUE(QDir().mkpath(out + QLatin1Char('/') + names.at(failing)));
        doc->browfile()->setFilePathParent(out);
        doc->browfile()->refreshOmniWebFilePaths();
        backEnd().clearTranscript();
        EXPECT_NE(doc->saveClose(false), 0);
        EXPECT_TRUE(doc->isDocumentEdited());
        for (int i = 0; i < failing; ++i)
            EXPECT_EQ(testsupport::readFile(out + QLatin1Char('/') + names.at(i)), "old " + names.at(i).toUtf8());
        QStringList left = QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        left.sort();
        QStringList expected = names.mid(0, failing + 1);
        expected.sort();
        EXPECT_EQ(left, expected);

        // With the way clear, the same save writes all three.
        ASSERT_TRUE(QDir(out + QLatin1Char('/') + names.at(failing)).removeRecursively());
        backEnd().queueAnswer(-1);
        EXPECT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
        for (const QString &name : names)
            EXPECT_TRUE(testsupport::readFile(out + QLatin1Char('/') + name).startsWith("<")) << name.toStdString();
    }
}

// The question about a Firefox file's raw apostrophes: its Help opens the page that explains
// them, then the question comes back until it is answered.
TEST_F(BmDocTextStoresTest, ApostropheQuestionsHelpOpensItsPageThenAsksAgain)
{
    write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
          "[Profile0]\nName=default\nIsRelative=1\nPath=p\n");
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Firefox"), QString());
    ASSERT_TRUE(record);
    write(record->filePath(), "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
                              "    <DT><A HREF=\"http://one.example/?a='b'\">Joe's</A>\n</DL><p>\n");
    const testsupport::LogCapture log(0);
    auto doc = BmDoc::bmDocWithBrowfile(record);
    backEnd().queueAnswer(-1);  // Help
    backEnd().queueAnswer(0);   // then Cancel
    backEnd().queueAnswer(0);   // and whatever follows a load that did not go through
    doc->loadBookmarksFile();
    EXPECT_TRUE(log.contains(QStringLiteral("would open help anchor FirefoxApostrophes"))) << log.text().toStdString();
    EXPECT_EQ(transcript().count(QStringLiteral("firefoxApostrophes")), 2) << transcript().toStdString();
}

TEST_F(BmDocTextStoresTest, NewerFirefoxBackupStopsTheLoadOfThisUsersFile)
{
    write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
          "[Profile0]\nName=default\nIsRelative=1\nPath=p\n");
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Firefox"), QString());
    ASSERT_TRUE(record);
    const QByteArray file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
                            "    <DT><A HREF=\"http://one.example/\">One</A>\n</DL><p>\n";
    const QString main = write(record->filePath(), file);
    const QDateTime base = QFileInfo(main).lastModified();

    auto doc = BmDoc::bmDocWithBrowfile(record);
    EXPECT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();

    QFile backup(write(QFileInfo(main).absolutePath() + QStringLiteral("/bookmarks-2008-01-02.html"), file));
    ASSERT_TRUE(backup.open(QIODevice::ReadWrite));
    ASSERT_TRUE(backup.setFileTime(base.addSecs(100), QFileDevice::FileModificationTime));
    backup.close();
    backEnd().clearTranscript();
    doc = BmDoc::bmDocWithBrowfile(record);
    backEnd().queueAnswer(0);  // the repair that follows a failed load: cancel
    EXPECT_EQ(doc->loadBookmarksFile(), 155);
    EXPECT_FALSE(doc->root());
    EXPECT_EQ(backEnd().pendingAnswers(), 0);
}

// A tree whose folders are nested deeper than the readers accept (folders moved into each
// other by hand) is not written: the file stays as it was, and the error says why. One level
// less is written and opens again.
TEST_F(BmDocTextStoresTest, TreesDeeperThanTheReadersAcceptAreNotWritten)
{
    // A property list's folder takes two of its levels.
    const std::pair<const char *, int> deepest[] = {
        {"Firefox", BmItem::kMaxReadDepth}, {"Opera", BmItem::kMaxReadDepth}, {"Safari", 254}};
    for (const auto &[browser, limit] : deepest) {
        SCOPED_TRACE(browser);
        const QString file = root + QStringLiteral("/deep-") + QLatin1String(browser);
        const QByteArray old = "old";
        for (const int depth : {limit + 1, limit}) {
            write(file, old);
            const auto doc = docWithTree(standaloneDoc(QLatin1String(browser), file)->browfile(),
                                         [&](const BmItemPtr &r) {
                                             testsupport::hangDeepFolderChain(r.get(), depth)
                                                 ->setUrl(platform::Value(QStringLiteral("http://x/")));
                                         });
            doc->incrementMyChangeCount();
            backEnd().clearTranscript();
            backEnd().queueAnswer(1);  // the file is not as read: write it anyway
            const int result = doc->saveClose(false);
            if (depth > limit) {
                EXPECT_EQ(result, int(BmDoc::kSaveTooDeep));
                EXPECT_EQ(testsupport::readFile(file), old);
                EXPECT_TRUE(transcript().contains(QStringLiteral("nested %1 deep").arg(limit + 1)))
                    << transcript().toStdString();
            } else {
                EXPECT_EQ(result, 0) << transcript().toStdString();
                const auto again = standaloneDoc(QLatin1String(browser), file);
                EXPECT_EQ(again->loadBookmarksFile(), 0) << transcript().toStdString();
                again->close();
            }
        }
    }
}
