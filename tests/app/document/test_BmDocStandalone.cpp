/*
 * Drives standalone bookmark files through the shared document controller: opening, opening again,
 * reverting, saving and renaming. The tests put their files under the folder root, open them by
 * path, and judge the outcome by the returned BmDoc, the alerts in the back end's transcript, the
 * window's count of showings and the list of recent documents. The fake controller and the window
 * maker are put in place before each test, because opening a document reaches both. Questions to
 * the user are answered from a queue, so an answer has to be queued before the call that asks.
 */
#include "DocumentTestEnv.h"
#include "support/TestSupport.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/QuendleDocumentController.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Opens a collection the way the application does, and notes the recent documents.
class FakeAppController : public BmAppControllerServices {
public:
    // Raw addresses, kept for comparison and counting only. The tests do not dereference them, so
    // an entry may outlast its document.
    std::vector<const BmDoc *> recent;
    // Counts calls to openBmDocForBrowfile, including those whose load then fails. An open by path
    // through the document controller does not come this way; the revert test relies on that when
    // it expects 0 after its first open.
    int opened = 0;
    std::shared_ptr<BmDoc> openBmDocForBrowfile(const BrowfilePtr &browfile, bool showWindow, bool) override
    {
        ++opened;
        const auto doc = BmDoc::bmDocWithBrowfile(browfile);
        // Results 0 to 2 still give a document; anything higher, such as 155, gives an empty
        // pointer, and neither the window nor the caller sees the collection.
        if (!doc || doc->loadBookmarksFile() > 2)
            return {};
        if (showWindow)
            doc->showWindow();
        return doc;
    }
    void noteRecentDocument(const BmDoc &doc) override { recent.push_back(&doc); }
};

// One Window serves every document of a test, so its count adds up over all of them.
class Window : public BmMainWindow {
public:
    int shown = 0;
    void showWindow() override { ++shown; }
};

// Holds exactly one bookmark, with the DOCTYPE mark at the very start. Tests put text before it or
// after it to move the mark or to change the bytes without changing the bookmark.
const QByteArray kNetscapeFile = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                 "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                                 "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n\n<DL><p>\n"
                                 "    <DT><A HREF=\"http://one.example/\">One</A>\n"
                                 "</DL><p>\n";
// Ends with a blank line after its single entry, so that another #URL block can simply be
// appended.
const QByteArray kOperaFile = "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n"
                              "#URL\n\tID=1\n\tNAME=One\n\tURL=http://one.example/\n\n";

class BmDocStandaloneTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        BmAppControllerServices::install(&app);
        window = std::make_shared<Window>();
        // The maker holds a pointer to this fixture and hands out the same window whichever
        // document asks.
        BmWindowServices::mainWindowMaker() = [this](BmDoc &) { return window; };
    }
    void TearDown() override
    {
        // Cleared first, since the maker would otherwise outlive the fixture it points to.
        BmWindowServices::mainWindowMaker() = nullptr;
        DocumentTestEnv::TearDown();
    }
    // The path is joined on as it stands, so it must begin with a slash.
    static QString realworld(const char *path) { return testsupport::realworldFixturesDir() + QLatin1String(path); }
    // A copy of a file in the test's folder.
    QString copy(const QString &from, const QString &name)
    {
        // The name may contain a subfolder, which must already exist: QFile::copy neither creates
        // folders nor replaces an existing file.
        const QString to = root + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
        // QFile::copy carries the permissions over as well, so a copy of a read-only fixture could
        // not be written without this.
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return to;
    }
    // Gives an empty pointer when the open fails, and the document already open when the path
    // belongs to one.
    static std::shared_ptr<BmDoc> open(const QString &path)
    {
        return QuendleDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path);
    }
    static std::vector<std::shared_ptr<BmDoc>> openDocuments()
    {
        return QuendleDocumentController::sharedDocumentController().bookmarksDocuments();
    }

    FakeAppController app;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(BmDocStandaloneTest, EachFormatIsFoundBySniffingAndOpens)
{
    ASSERT_REALWORLD_FIXTURE(realworld("/safari"));
    // An OmniWeb folder that holds only Published.html.
    const QString omniWeb = root + QStringLiteral("/My OmniWeb");
    // Must come before the copy below, which needs the folder to be there.
    QDir().mkpath(omniWeb);
    copy(testsupport::fixturesDir() + QStringLiteral("/omniweb/Published.html"), QStringLiteral("My OmniWeb/Published.html"));

    struct Case {
        QString path;
        const char *browser;
        QString typeName;  // empty: by the file's name
    };
    // The two property lists have names that say nothing of a browser, so only their contents can
    // tell Safari from Camino. The documents are left open on purpose, for the count after the
    // loop.
    const Case cases[] = {
        {write(root + QStringLiteral("/exported.html"), kNetscapeFile), "Firefox", {}},
        {copy(realworld("/safari/safari8-2015-defaults-readinglist.bookmarks.plist"), QStringLiteral("s.plist")),
         "Safari", {}},
        {copy(realworld("/camino/camino-1.6-default-bookmarks-2008.plist"), QStringLiteral("c.plist")), "Camino", {}},
        // Opera's file by its own type, and under any other name as a plain document.
        {write(root + QStringLiteral("/hotlist.adr"), kOperaFile), "Opera", {}},
        {write(root + QStringLiteral("/opera6 bookmarks"), kOperaFile), "Opera", {}},
        {omniWeb, "OmniWeb", {}},
        // The type the platform names wins over the file's name.
        {write(root + QStringLiteral("/exported.txt"), kNetscapeFile), "Firefox", QStringLiteral("HTML Document")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        backEnd().clearTranscript();
        // Taken afresh in each pass because the count runs on: the first case goes from 0 to 1 and
        // then 2, the second from 2 to 3 and then 4.
        const int shownBefore = window->shown;
        const auto doc = QuendleDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            c.path, c.typeName);
        ASSERT_TRUE(doc) << transcript().toStdString();
        EXPECT_EQ(doc->browservName(), QLatin1String(c.browser));
        EXPECT_EQ(doc->storeMedia(), int(Browfile::kStoreMediaStandalone));
        EXPECT_EQ(doc->browfile()->definingFilePath(), c.path);
        EXPECT_EQ(doc->lastOpenResult(), 0);
        ASSERT_TRUE(doc->root());
        EXPECT_FALSE(doc->root()->extractBookmarksOnly().empty());
        EXPECT_EQ(window->shown, shownBefore + 1);
        ASSERT_FALSE(app.recent.empty());
        EXPECT_EQ(app.recent.back(), doc.get());
        EXPECT_EQ(QuendleDocumentController::sharedDocumentController().documentWithIdentifier(doc->identifier()),
                  doc);

        // Opening the same file again shows the document that has it.
        EXPECT_EQ(open(c.path), doc);
        // The second open shows the window once more but makes no new document.
        EXPECT_EQ(window->shown, shownBefore + 2);
    }
    // Every file became a collection of its own.
    EXPECT_EQ(openDocuments().size(), std::size(cases));
}

TEST_F(BmDocStandaloneTest, RealWorldFilesAreFoundBySniffing)
{
    ASSERT_REALWORLD_FIXTURE(realworld("/safari"));
    const std::pair<const char *, const char *> folders[] = {
        {"/netscape-html", "Firefox"}, {"/opera", "Opera"}, {"/safari", "Safari"}, {"/camino", "Camino"}};
    int opened = 0;
    for (const auto &[folder, browser] : folders) {
        const QString dir = realworld(folder);
        for (const QString &name : QDir(dir).entryList(QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            backEnd().clearTranscript();
            // The running number keeps names apart when two folders hold files of the same name,
            // which QFile::copy would refuse to overwrite.
            const auto doc = open(copy(dir + QLatin1Char('/') + name, QString::number(opened) + QLatin1Char('-') + name));
            // Google's export has no Netscape mark near its start.
            if (name.startsWith(QLatin1String("google-bookmarks-export"))) {
                EXPECT_FALSE(doc);
                EXPECT_TRUE(transcript().contains(QLatin1String("noRecognize")));
                continue;
            }
            ASSERT_TRUE(doc) << transcript().toStdString();
            EXPECT_EQ(doc->browservName(), QLatin1String(browser));
            ++opened;
        }
    }
    // The local pointer is gone after each pass, so this also shows that the controller itself
    // keeps the documents open, and that refused files left none behind.
    EXPECT_EQ(openDocuments().size(), size_t(opened));
}

TEST_F(BmDocStandaloneTest, FilesThatAreNotRecognisedFailTheOpen)
{
    const QString neither = write(root + QStringLiteral("/other.plist"),
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                                  "<dict><key>Something</key><string>else</string></dict>\n</plist>\n");
    // Netscape's mark beyond the first 256 characters.
    const QString late = write(root + QStringLiteral("/late.html"),
                               QByteArray(300, ' ') + kNetscapeFile);
    // The folder is what gets opened below, not this file. Having one of OmniWeb's file names is
    // not enough when the contents are a plain Netscape export: the alert is still noRecognize.
    const QString bookmarkInfoInAFile = write(root + QStringLiteral("/folder/Favorites.html"), kNetscapeFile);

    for (const QString &path : {neither, late, QFileInfo(bookmarkInfoInAFile).path()}) {
        SCOPED_TRACE(path.toStdString());
        backEnd().clearTranscript();
        EXPECT_FALSE(open(path));
        // The alert names the application and every browser it can open.
        ASSERT_EQ(backEnd().transcript().size(), 1) << transcript().toStdString();
        const QString alert = backEnd().transcript()[0];
        EXPECT_TRUE(alert.contains(QLatin1String("noRecognize"))) << alert.toStdString();
        for (const QString &browser : Browfile::supportedBrowsers())
            EXPECT_TRUE(alert.contains(browser)) << browser.toStdString();
    }

    // An empty file fails without a word; a folder without OmniWeb's files says what it needs.
    backEnd().clearTranscript();
    EXPECT_FALSE(open(write(root + QStringLiteral("/empty.html"), QByteArray())));
    EXPECT_TRUE(transcript().isEmpty()) << transcript().toStdString();
    QDir().mkpath(root + QStringLiteral("/nothing"));
    EXPECT_FALSE(open(root + QStringLiteral("/nothing")));
    EXPECT_TRUE(transcript().contains(QLatin1String("Cannot open the selected folder")));
    EXPECT_TRUE(transcript().contains(QLatin1String("\"Favorites.html\", \"Bookmarks.html\", and/or \"Published.html\".")))
        << transcript().toStdString();
    // A file that is not there is named in the alert.
    backEnd().clearTranscript();
    EXPECT_FALSE(open(root + QStringLiteral("/missing.html")));
    EXPECT_TRUE(transcript().contains(root + QStringLiteral("/missing.html"))) << transcript().toStdString();

    // Covers every failed open above: none may leave a document, a recent entry or a shown window.
    EXPECT_TRUE(openDocuments().empty());
    EXPECT_TRUE(app.recent.empty());
    EXPECT_EQ(window->shown, 0);
}

TEST_F(BmDocStandaloneTest, ARecognisedFileThatDoesNotReadBackFailsTheOpen)
{
    const QString fixture = realworld("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
    ASSERT_REALWORLD_FIXTURE(fixture);
    // The reader passes over a stray string among the root's entries: the file does not read back.
    platform::Value plist = platform::PropertyList::read(testsupport::readFile(fixture));
    // The fixture must have a Children array, as the value found is used at once. The file is
    // still recognised as Safari's, so the open fails at the read-back and not at the sniffing.
    plist.mutableDict().find_value(QStringLiteral("Children"))->mutableArray().push_back(platform::Value("stray"));
    const QString path = write(root + QStringLiteral("/unfaithful.plist"),
                               platform::PropertyList::write(plist, platform::PlistFormat::Xml));

    // Not this user's browser file: one piece of advice, and no document.
    EXPECT_FALSE(open(path));
    ASSERT_EQ(backEnd().transcript().size(), 1) << transcript().toStdString();
    EXPECT_TRUE(transcript().contains(QLatin1String("fixed by opening them in your web browser")));
    EXPECT_TRUE(openDocuments().empty());
    EXPECT_EQ(window->shown, 0);
    EXPECT_TRUE(app.recent.empty());
}

TEST_F(BmDocStandaloneTest, ATaggedFileKeepsItsCollectionWhenMoved)
{
    const QString path = write(root + QStringLiteral("/exported.html"), kNetscapeFile);
    auto doc = open(path);
    ASSERT_TRUE(doc);
    const QString identifier = doc->identifier();
    doc->browfile()->setStandaloneIdentifierToFileSpotlightCommentsIfNeeded();
    // An index of 0 or less means that no tag could be read back from the file. Without the tag
    // nothing would tie the renamed file to its collection, so the test is skipped.
    if (Browfile::standaloneIdentifierIndexFromFileSpotlightCommentsForPath(path) <= 0)
        GTEST_SKIP() << "no extended attributes here";
    // Closed and released before the rename, so that the identifier has to come from the file and
    // not from a document still open.
    doc->close();
    doc.reset();

    const QString moved = root + QStringLiteral("/renamed.html");
    ASSERT_TRUE(QFile::rename(path, moved));
    doc = open(moved);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->identifier(), identifier);

    // Another file is another collection.
    const auto other = open(write(root + QStringLiteral("/other.html"), kNetscapeFile));
    ASSERT_TRUE(other);
    // The contents are the same bytes as the first file's, so identity does not come from what a
    // file holds.
    EXPECT_NE(other->identifier(), identifier);
}

// A file opened again before it was ever saved (so before its comment holds a tag), and a
// collection saved under another name, stay the same collection with the same settings.
TEST_F(BmDocStandaloneTest, AFileKeepsItsCollectionWhenOpenedAgainUnsavedAndWhenSavedAs)
{
    const QString path = write(root + QStringLiteral("/exported.html"), kNetscapeFile);
    auto doc = open(path);
    ASSERT_TRUE(doc);
    const QString identifier = doc->identifier();
    // The value comes first and the key second. The 2 is looked for again after the reopen and
    // after the save.
    doc->browfile()->setPrefInteger(2, QStringLiteral("sortBy"));
    doc->close();
    doc.reset();
    // The collection's record has to survive this clean-up, or the next open would give a new
    // identifier and lose sortBy.
    Browfile::removeUnsavedBrowfilesFromUserDefaults();  // as at quit

    doc = open(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->identifier(), identifier);
    EXPECT_EQ(doc->browfile()->sortBy(), platform::Value(2));

    const QString savedAs = root + QStringLiteral("/saved-as.html");
    // The lambda refers to local variables, so the panel is reset as soon as the save returns.
    BmWindowServices::savePanel() = [&](BmDoc &, const QString &) { return savedAs; };
    doc->saveDocumentAs();
    BmWindowServices::savePanel() = nullptr;
    EXPECT_TRUE(QFileInfo::exists(savedAs));
    EXPECT_EQ(doc->identifier(), identifier);
    EXPECT_EQ(doc->browfile()->filePath(), savedAs);
    EXPECT_EQ(doc->browfile()->sortBy(), platform::Value(2));
    // The stored record keeps its identifier and now points to the new file.
    EXPECT_EQ(Browfile::browfileDictionaryFromUserDefaultsForIdentifier(identifier).value(QStringLiteral("filePath")),
              platform::Value(savedAs));
}

// Save As onto a file the user chose to replace writes it, with no question of a file changed
// behind the document's back.
TEST_F(BmDocStandaloneTest, SaveAsOverAFileTheUserChoseToReplaceWritesIt)
{
    const auto doc = open(write(root + QStringLiteral("/mine.html"), kNetscapeFile));
    ASSERT_TRUE(doc);
    // Holds no bookmarks, so finding the address in it afterwards proves that the save replaced
    // it.
    const QString chosen = write(root + QStringLiteral("/old-export.html"), "<DL><p>\n</DL><p>\n");
    BmWindowServices::savePanel() = [&](BmDoc &, const QString &) { return chosen; };
    backEnd().clearTranscript();
    doc->saveDocumentAs();
    BmWindowServices::savePanel() = nullptr;
    EXPECT_FALSE(doc->lastSaveError()) << transcript().toStdString();
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();
    EXPECT_TRUE(testsupport::readFile(chosen).contains("http://one.example/"));
}

TEST_F(BmDocStandaloneTest, RevertReadsTheFileAgainInANewDocument)
{
    const QString path = write(root + QStringLiteral("/hotlist.adr"), kOperaFile);
    const auto doc = open(path);
    ASSERT_TRUE(doc);
    doc->incrementMyChangeCount();
    // The file now has two bookmarks while the open document still has one, so the count of 2 at
    // the end can only come from a fresh read.
    write(path, kOperaFile + "#URL\n\tID=2\n\tNAME=Two\n\tURL=http://two.example/\n\n");

    // Declined: nothing happens, and the document is as edited as before.
    backEnd().queueAnswer(0);
    doc->revertDocumentToSaved();
    EXPECT_EQ(app.opened, 0);
    EXPECT_EQ(doc->myChangeCount(), 1);
    EXPECT_EQ(openDocuments(), std::vector<std::shared_ptr<BmDoc>>{doc});

    // Drops the entry made by the first open, so that the one counted at the end comes from the
    // revert.
    app.recent.clear();
    backEnd().queueAnswer(1);
    doc->revertDocumentToSaved();
    EXPECT_EQ(app.opened, 1);
    const auto docs = openDocuments();
    ASSERT_EQ(docs.size(), 1u);
    const auto reverted = docs[0];
    // The old document is still held here, so its address cannot have been reused: the revert
    // really made another object, under the same identifier.
    EXPECT_NE(reverted, doc);
    EXPECT_EQ(reverted->identifier(), doc->identifier());
    EXPECT_FALSE(reverted->isDocumentEdited());
    EXPECT_EQ(reverted->root()->extractBookmarksOnly().size(), 2u);
    EXPECT_EQ(app.recent.size(), 1u);
}

// A standalone file changed by someone else since it was read is not overwritten unasked.
TEST_F(BmDocStandaloneTest, SaveAfterAnOutsideChangeAsksFirst)
{
    const QString path = write(root + QStringLiteral("/exported.html"), kNetscapeFile);
    const auto doc = open(path);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->storeMedia(), int(Browfile::kStoreMediaStandalone));
    doc->root()->childAtIndex(0)->setName(platform::Value(QStringLiteral("Renamed")));
    doc->incrementMyChangeCount();
    // One newline longer than what was read, and without the new name, so the last check can tell
    // an untouched file from an overwritten one.
    const QByteArray outside = kNetscapeFile + "\n";
    write(path, outside);
    backEnd().clearTranscript();
    backEnd().queueAnswer(0);  // cancel
    // 8 is what the save returns when the question is cancelled.
    EXPECT_EQ(doc->saveClose(false), 8);
    EXPECT_TRUE(transcript().contains(QLatin1String("bookmarksFileConflict"))) << transcript().toStdString();
    EXPECT_EQ(testsupport::readFile(path), outside);
}

TEST_F(BmDocStandaloneTest, RenameKeepsTheFolderOfTheFileAndOmniWebsFileNames)
{
    const QString from = testsupport::fixturesDir() + QStringLiteral("/omniweb");
    const QString folder = root + QStringLiteral("/OmniWeb Bookmarks");
    QDir().mkpath(folder);
    // Published.html is left out, yet the record must still give it a path in the renamed folder.
    for (const char *name : {"Favorites.html", "Bookmarks.html"})
        copy(from + QLatin1Char('/') + QLatin1String(name), QStringLiteral("OmniWeb Bookmarks/") + QLatin1String(name));
    const auto omniWeb = open(folder);
    ASSERT_TRUE(omniWeb) << transcript().toStdString();
    // For a folder the last component is the folder's own name; the three file names inside it
    // stay fixed.
    omniWeb->setLastComponentOfFileName(QStringLiteral("Renamed"));
    const BrowfilePtr record = omniWeb->browfile();
    const QString renamed = root + QStringLiteral("/Renamed");
    EXPECT_EQ(record->filePathParent(), renamed);
    EXPECT_EQ(record->filePathBar(), renamed + QStringLiteral("/Favorites.html"));
    EXPECT_EQ(record->filePathMenu(), renamed + QStringLiteral("/Bookmarks.html"));
    EXPECT_EQ(record->filePathShared(), renamed + QStringLiteral("/Published.html"));
    // The next save writes the three files apart into the renamed folder.
    omniWeb->incrementMyChangeCount();
    ASSERT_EQ(omniWeb->saveClose(false), 0) << transcript().toStdString();
    for (const char *name : {"Favorites.html", "Bookmarks.html"})
        EXPECT_TRUE(QFileInfo::exists(renamed + QLatin1Char('/') + QLatin1String(name))) << name;

    const auto file = open(write(root + QStringLiteral("/exported.html"), kNetscapeFile));
    ASSERT_TRUE(file);
    file->setLastComponentOfFileName(QStringLiteral("new.html"));
    EXPECT_EQ(file->browfile()->filePath(), root + QStringLiteral("/new.html"));
    // A name that would leave the folder is refused.
    file->setLastComponentOfFileName(QStringLiteral("../elsewhere.html"));
    // Still the path from the rename before, so a refused name changes nothing.
    EXPECT_EQ(file->browfile()->filePath(), root + QStringLiteral("/new.html"));

    // This user's own browser file keeps its name.
    const BrowfilePtr own = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Opera"), QString());
    ASSERT_TRUE(own);
    write(own->filePath(), kOperaFile);
    const auto ownDoc = BmDoc::bmDocWithBrowfile(own);
    ASSERT_EQ(ownDoc->loadBookmarksFile(), 0);
    const QString before = own->filePath();
    ownDoc->setLastComponentOfFileName(QStringLiteral("new.adr"));
    EXPECT_EQ(own->filePath(), before);
}
