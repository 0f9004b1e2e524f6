#include "DocumentTestEnv.h"
#include "support/FailingWrites.h"
#include "support/SleepCopy.h"
#include "support/TestSupport.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/UIManager.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/PlistTypeStore.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxProcesses.h"
#include "framework/KxUndoManager.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::PropertyList;
using platform::Value;

namespace {

const QString kSafariFixture = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");

// Answers the modifier keys of the last dialog.
class FakeAppController : public BmAppControllerServices {
public:
    unsigned modifiers = 0;
    unsigned currentModifierFlags() const override { return modifiers; }
};

class BmDocTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + kSafariFixture);
    }
    void TearDown() override
    {
        platform::FileIO::failWritesAtStepForTesting(platform::FileIO::WriteStep::None);
        DocumentTestEnv::TearDown();
    }

    static Value fixture()
    {
        return PropertyList::read(testsupport::readFile(testsupport::realworldFixturesDir() + kSafariFixture));
    }

    // This user's Safari collection with the given file contents.
    std::shared_ptr<BmDoc> safariDoc(const QByteArray &contents)
    {
        const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
        EXPECT_TRUE(record);
        path = record->filePath();
        if (!contents.isNull())
            write(path, contents);
        return BmDoc::bmDocWithBrowfile(record);
    }
    // A Safari file that reads but does not write back equal: the reader skips a stray
    // string among the root's entries.
    static QByteArray unfaithfulSafariFile()
    {
        Value root = fixture();
        root.mutableDict().find_value(QStringLiteral("Children"))->mutableArray().push_back(Value("stray"));
        return PropertyList::write(root, PlistFormat::Xml);
    }

    QString path;
};

}  // namespace

TEST_F(BmDocTest, RealWorldFilesOpenAndTheirMainRoadOutputReopensEqual)
{
    const QString dir = testsupport::realworldFixturesDir();
    struct Case {
        const char *browser;
        const char *folder;
    };
    int files = 0;
    for (const Case &c : {Case{"Safari", "/safari"}, Case{"Camino", "/camino"}}) {
        for (const QString &name : QDir(dir + QLatin1String(c.folder)).entryList(QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            ++files;
            const QString file = dir + QLatin1String(c.folder) + QLatin1Char('/') + name;
            openSortSaveReopen(QLatin1String(c.browser), file, [](BmDoc &doc) {
                EXPECT_NE(doc.lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Failed);
                EXPECT_NE(doc.lastFetchbackOutcome(), BmDoc::FetchbackOutcome::NotRun);
            });
        }
    }
    EXPECT_GT(files, 5);
}

TEST_F(BmDocTest, ReadBackOutcomes)
{
    const Value value = fixture();
    // Our own XML writes back byte for byte; so does Safari's own binary file.
    auto doc = safariDoc(PropertyList::write(value, PlistFormat::Xml));
    ASSERT_EQ(doc->loadBookmarksFile(), 0);
    EXPECT_EQ(doc->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Identical);
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();

    // XML laid out otherwise (compared as it is written, then made whole once it differs).
    doc = safariDoc(PropertyList::write(value, PlistFormat::Xml).replace("\t", "  "));
    ASSERT_EQ(doc->loadBookmarksFile(), 0);
    EXPECT_EQ(doc->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::EqualAfterParsing);

    doc = safariDoc(testsupport::readFile(testsupport::realworldFixturesDir() + kSafariFixture));
    ASSERT_TRUE(testsupport::readFile(path).startsWith("bplist00"));
    ASSERT_EQ(doc->loadBookmarksFile(), 0);
    EXPECT_EQ(doc->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Identical);
    EXPECT_FALSE(doc->isDocumentEdited());
}

// A file that fails the read-back test, with each way through the repair alerts. Answers:
// first 1, second 0, third -1.
TEST_F(BmDocTest, RepairChoicesAfterAFailedReadBack)
{
    struct Case {
        const char *what;
        std::vector<int> answers;  // first-failure alert, then the final alert and what follows
        unsigned modifiers;
        int result;
        bool edited;
        const char *lastAlert;  // a key in the last question asked
    };
    const Case cases[] = {
        {"cancel the repair", {0}, 0, 185, false, "runToRewriteBookmarks"},
        {"skip, then load anyway", {-1, -1}, 0, 2, true, "fetchbackLoadAnyhow"},
        {"skip, then cancel", {-1, 0}, 0, 185, false, "fetchbackLoadAnyhow"},
        {"skip, then visit, no report", {-1, 1, 1}, 0, 185, false, "bookmarksSend"},
        // The browser is not installed here: its launch times out with an alert of its own.
        {"browser fix, then load anyway", {1, 0, -1}, 0, 2, true, "fetchbackLoadAnyhow"},
        {"skip, then cancel with Command", {-1, 0}, BmAppControllerServices::kCommandKey, 2, true,
         "fetchbackLoadAnyhow"},
        {"skip, then cancel with Option and Command", {-1, 0},
         BmAppControllerServices::kOptionKey | BmAppControllerServices::kCommandKey, 0, false, "fetchbackLoadAnyhow"},
    };
    FakeAppController app;
    BmAppControllerServices::install(&app);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backEnd().clearTranscript();
        app.modifiers = c.modifiers;
        const QByteArray bad = unfaithfulSafariFile();
        const auto doc = safariDoc(bad);
        for (int answer : c.answers)
            backEnd().queueAnswer(answer);
        EXPECT_EQ(doc->loadBookmarksFile(), c.result);
        EXPECT_EQ(backEnd().pendingAnswers(), 0);
        EXPECT_EQ(doc->isDocumentEdited(), c.edited);
        EXPECT_EQ(doc->root() != nullptr, c.result <= 2);
        EXPECT_EQ(doc->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Failed);
        ASSERT_FALSE(backEnd().transcript().isEmpty());
        EXPECT_TRUE(backEnd().transcript().last().contains(QLatin1String(c.lastAlert))) << transcript().toStdString();
        // Only the Option write-back touches the file: it now holds the tree as read.
        const QByteArray now = testsupport::readFile(path);
        if (c.modifiers & BmAppControllerServices::kOptionKey)
            EXPECT_NE(now, bad);
        else
            EXPECT_EQ(now, bad);
    }
    // The Command cancel kept the re-serialised data beside the file.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).absolutePath() + QStringLiteral("/BookmarksQuendle.plist")));
}

TEST_F(BmDocTest, LoadFailuresCloseTheDocumentAfterTheirAlert)
{
    struct Case {
        const char *what;
        QByteArray contents;  // null: no file
        int result;
        const char *alert;
    };
    const Case cases[] = {
        {"missing file", QByteArray(), 231, "runToCreateBookmarks"},
        {"not a property list", QByteArray("garbage"), 210, "runToRewriteBookmarks"},
        {"root of the wrong type", PropertyList::write(Value(Array{Value(1)}), PlistFormat::Xml), 210,
         "runToRewriteBookmarks"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backEnd().clearTranscript();
        const auto doc = safariDoc(c.contents);
        backEnd().queueAnswer(0);  // cancel the repair
        EXPECT_EQ(doc->loadBookmarksFile(), c.result);
        EXPECT_FALSE(doc->root());
        EXPECT_TRUE(QuendleDocumentController::sharedDocumentController().bookmarksDocuments().empty());
        EXPECT_TRUE(transcript().contains(QLatin1String(c.alert))) << transcript().toStdString();
    }
}

TEST_F(BmDocTest, TooOldBrowserIsRefusedOnlyWhereItsVersionIsKnown)
{
    // An installed browser whose metadata gives 4.6.
    const QString executable = write(root + QStringLiteral("/opt/safari/safari"));
    write(root + QStringLiteral("/opt/safari/application.ini"), "[App]\nName=Safari\nVersion=4.6.2\n");
    CollectionServices::applicationPathForBundleIdentifier = [&executable](const QString &) { return executable; };
    auto doc = safariDoc(PropertyList::write(fixture(), PlistFormat::Xml));
    doc->browfile()->setMinBrowserVersion(5.0f);
    EXPECT_EQ(doc->loadBookmarksFile(), 160);
    EXPECT_TRUE(transcript().contains(QLatin1String("requiresVersion"))) << transcript().toStdString();
    EXPECT_FALSE(doc->browfile()->openOnLaunch().toBool());

    // Not installed here: nothing to check, and it is not running either.
    CollectionServices::applicationPathForBundleIdentifier = [](const QString &) { return QString(); };
    doc = safariDoc(QByteArray());
    doc->browfile()->setMinBrowserVersion(5.0f);
    EXPECT_EQ(doc->loadBookmarksFile(), 0);
    EXPECT_FALSE(doc->browser().isRunning());
    EXPECT_EQ(doc->browser().quitAndWaitToStabilize(), 0);
}

// A running browser is found by its executable's path and asked to quit (SIGTERM).
TEST_F(BmDocTest, RunningBrowserIsFoundByItsExecutableAndQuits)
{
    const QString executable = root + QStringLiteral("/bin/fakesafari");
    QDir().mkpath(root + QStringLiteral("/bin"));
    ASSERT_TRUE(testsupport::copySleepTo(executable));
    CollectionServices::applicationPathForBundleIdentifier = [&executable](const QString &) { return executable; };
    KxSetExecutableNamesForBundleIdentifierLookup([&executable](const QString &) { return QStringList{executable}; });
    qint64 pid = 0;
    ASSERT_TRUE(QProcess::startDetached(executable, {QStringLiteral("60")}, QString(), &pid));
    BrowserControl::waits() = {0.05, 5, 0};
    backEnd().queueAnswer(0);  // should it not quit: cancel rather than wait on

    const auto doc = safariDoc(PropertyList::write(fixture(), PlistFormat::Xml));
    EXPECT_TRUE(doc->browser().isRunning());
    EXPECT_EQ(doc->browser().quitAndWaitToStabilize(), 0);
    EXPECT_FALSE(doc->browser().isRunning());

    if (doc->browser().isRunning())
        ::kill(pid_t(pid), SIGKILL);
    KxSetExecutableNamesForBundleIdentifierLookup({});
}

// Every browser of the collection table is known by its executable file, as installed on
// this system: a program of the same name elsewhere is not taken for it.
TEST_F(BmDocTest, EveryBrowserOfTheTableIsFoundRunningByItsExecutable)
{
    CollectionServices::resetToDefaults();
    const QString bin = root + QStringLiteral("/path-bin");
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QDir().mkpath(bin);
    QDir().mkpath(elsewhere);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    const std::pair<const char *, const char *> browsers[] = {
        {"com.apple.Safari", "safari"},          {"org.mozilla.camino", "camino"},
        {"org.mozilla.firefox", "firefox"},      {"com.netscape.navigator", "navigator"},
        {"com.omnigroup.OmniWeb5", "omniweb"},   {"com.operasoftware.Opera", "opera"},
    };
    for (const auto &[identifier, name] : browsers) {
        const QString bundle = QString::fromLatin1(identifier);
        const QString installed = bin + QLatin1Char('/') + QString::fromLatin1(name);
        const QString impostor = elsewhere + QLatin1Char('/') + QString::fromLatin1(name);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), installed));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), impostor));

        QProcess other;
        other.start(impostor, {QStringLiteral("60")});
        ASSERT_TRUE(other.waitForStarted());
        EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(bundle), 0) << identifier;

        QProcess browser;
        browser.start(installed, {QStringLiteral("60")});
        ASSERT_TRUE(browser.waitForStarted());
        EXPECT_EQ(KxPIDOfThisUsersRunningAppWithBundleIdentifier(bundle), pid_t(browser.processId())) << identifier;
        EXPECT_EQ(CollectionServices::applicationPathForBundleIdentifier(bundle), installed) << identifier;
        other.kill();
        browser.kill();
        other.waitForFinished();
        browser.waitForFinished();
    }
    qputenv("PATH", savedPath);
}

TEST_F(BmDocTest, SaveAfterAnOutsideChangeAsksFirst)
{
    const QByteArray original = PropertyList::write(fixture(), PlistFormat::Xml);
    struct Case {
        const char *what;
        bool sameTime;  // the outside change keeps the modification time
        int answer;     // 1 write, 0 cancel
        int result;
    };
    for (const Case &c : {Case{"changed, write anyway", false, 1, 0}, Case{"changed, cancel", false, 0, 8},
                          Case{"same time, other size", true, 0, 8}}) {
        SCOPED_TRACE(c.what);
        backEnd().clearTranscript();
        const auto doc = safariDoc(original);
        ASSERT_EQ(doc->loadBookmarksFile(), 0);
        doc->sort();
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        QByteArray outside = original;
        if (c.sameTime) {
            outside.chop(1);
            write(path, outside);
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        } else {
            outside.append("\n");
            write(path, outside);
        }
        backEnd().queueAnswer(c.answer);
        EXPECT_EQ(doc->saveClose(false), c.result);
        EXPECT_TRUE(transcript().contains(QLatin1String("bookmarksFileConflict"))) << transcript().toStdString();
        EXPECT_EQ(testsupport::readFile(path) == outside, c.result != 0);
    }
}

TEST_F(BmDocTest, FailedWriteLeavesTheOldFileAndIsReported)
{
    const QByteArray original = PropertyList::write(fixture(), PlistFormat::Xml);
    struct Case {
        const char *what;
        platform::FileIO::WriteStep failAt;
        bool parentIsAFile;
    };
    for (const Case &c : {Case{"full disk", platform::FileIO::WriteStep::Write, false},
                          Case{"rename refused", platform::FileIO::WriteStep::Rename, false},
                          Case{"folder is a file", platform::FileIO::WriteStep::None, true}}) {
        SCOPED_TRACE(c.what);
        backEnd().clearTranscript();
        const auto doc = safariDoc(original);
        ASSERT_EQ(doc->loadBookmarksFile(), 0);
        doc->sort();
        QString target = path;
        if (c.parentIsAFile) {
            target = write(root + QStringLiteral("/plain-file")) + QStringLiteral("/Bookmarks.plist");
            doc->browfile()->setFilePath(target);
        }
        {
            const testsupport::FailingWrites failing(c.failAt);
            backEnd().queueAnswer(1);  // retry: fails again
            backEnd().queueAnswer(0);  // cancel
            EXPECT_NE(doc->saveClose(false), 0);
        }
        EXPECT_EQ(backEnd().transcript().count(), 2);
        EXPECT_TRUE(transcript().contains(QLatin1String("error=244"))) << transcript().toStdString();
        EXPECT_EQ(testsupport::readFile(path), original);
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_FALSE(doc->isSaving());
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).count(), 1);
    }
}

// A file without write permission is locked: the save fails with 244 and the file stays.
// With nobody to answer the retry alert (no window, no answer waiting) the save gives up.
TEST_F(BmDocTest, LockedFileIsNotReplacedAndAnUnansweredRetryGivesUp)
{
    const QByteArray original = PropertyList::write(fixture(), PlistFormat::Xml);
    const auto doc = safariDoc(original);
    ASSERT_EQ(doc->loadBookmarksFile(), 0);
    doc->sort();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    backEnd().clearTranscript();
    backEnd().queueAnswer(1);  // retry once; then nobody answers
    EXPECT_NE(doc->saveClose(false), 0);
    EXPECT_EQ(backEnd().transcript().count(), 2);
    EXPECT_TRUE(transcript().contains(QLatin1String("error=244"))) << transcript().toStdString();
    // The alert says why, in the system's words, so that the user knows what to mend.
    EXPECT_EQ(transcript().count(QLatin1String("is locked: it may not be written")), 2) << transcript().toStdString();
    EXPECT_EQ(testsupport::readFile(path), original);
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->isSaving());

    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(doc->saveClose(false), 0);
    EXPECT_NE(testsupport::readFile(path), original);
    EXPECT_FALSE(doc->isDocumentEdited());
}

TEST_F(BmDocTest, SaveWithoutPlaceOrTreeReportsItsCode)
{
    auto doc = safariDoc(QByteArray());
    EXPECT_EQ(doc->saveClose(false), 130);  // not loaded: no tree
    doc->browfile()->setFilePath(QString());
    doc->browfile()->setFilePathParent(QString());
    EXPECT_EQ(doc->saveClose(false), 140);
    EXPECT_FALSE(doc->isSaving());
}

TEST_F(BmDocTest, SortThenUndoRestoresTheVeryTreeAndRedoSortsAgain)
{
    const auto doc = safariDoc(PropertyList::write(fixture(), PlistFormat::Xml));
    ASSERT_EQ(doc->loadBookmarksFile(), 0);
    KxUndoManager *undo = doc->undoManager();
    undo->removeAllActions();
    const BmItemPtr before = doc->root();
    const QStringList beforeItems = flattenTree(*before);

    doc->sort();
    QCoreApplication::processEvents();  // closes the undo group of this event
    EXPECT_NE(doc->root(), before);
    EXPECT_NE(flattenTree(*doc->root()), beforeItems);
    EXPECT_EQ(doc->myChangeCount(), 1);
    EXPECT_EQ(doc->uiManager()->sortStatus(), 1);
    const QStringList sortedItems = flattenTree(*doc->root());

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(doc->root(), before);
    EXPECT_EQ(flattenTree(*doc->root()), beforeItems);
    EXPECT_EQ(doc->root()->bmDoc().get(), static_cast<BmDocLink *>(doc.get()));
    EXPECT_TRUE(doc->uiManager()->sortingIsStale());
    EXPECT_FALSE(doc->isDocumentEdited());  // every change undone

    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(flattenTree(*doc->root()), sortedItems);
    EXPECT_EQ(doc->myChangeCount(), 1);
    EXPECT_TRUE(doc->isDocumentEdited());
}

namespace {

// Remembers the problem a read-back report is about and the blobs it would carry, and
// declines to send it.
class ReportingAppController : public BmAppControllerServices {
public:
    std::function<QList<QByteArray>()> blobs;
    QString problem;
    QList<QByteArray> sentBlobs;
    QStringList attachments;
    platform::Value userInfoWithProblem(const QString &p, const QStringList &attached) override
    {
        problem = p;
        attachments = attached;
        if (blobs)
            sentBlobs = blobs();
        return {};
    }
};

}  // namespace

TEST_F(BmDocTest, OmniWebReadBackFailureNamesTheFileThatFailed)
{
    // This user's OmniWeb folder: the bar and the shared file write back as read, the menu file
    // does not (a character reference the writer spells otherwise).
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("OmniWeb"), QString());
    ASSERT_TRUE(record);
    const QString folder = record->filePathParent();
    ASSERT_FALSE(folder.isEmpty());
    const QString fixtures = testsupport::fixturesDir() + QStringLiteral("/omniweb/");
    for (const char *name : {"Favorites.html", "Published.html"})
        write(folder + QLatin1Char('/') + QLatin1String(name), testsupport::readFile(fixtures + QLatin1String(name)));
    QByteArray menu = testsupport::readFile(fixtures + QStringLiteral("Bookmarks.html"));
    menu.replace("A &quot;blog&quot;", "A &#34;blog&#34;");
    const QString menuPath = write(folder + QStringLiteral("/Bookmarks.html"), menu);

    ReportingAppController app;
    BmAppControllerServices::install(&app);
    const auto doc = BmDoc::bmDocWithBrowfile(record);
    app.blobs = [&doc] { return doc->fetchbackBlobs(); };
    // Skip the browser fix, then visit the support page and offer the report.
    for (int answer : {-1, 1, 0})
        backEnd().queueAnswer(answer);
    EXPECT_EQ(doc->loadBookmarksFile(), BmDoc::kLoadFetchbackFailed);
    BmAppControllerServices::install(nullptr);
    EXPECT_EQ(backEnd().pendingAnswers(), 0);
    // The alerts name the menu file alone.
    const QString said = transcript();
    EXPECT_TRUE(said.contains(menuPath)) << said.toStdString();
    EXPECT_FALSE(said.contains(folder + QStringLiteral("/Favorites.html"))) << said.toStdString();
    EXPECT_FALSE(said.contains(folder + QStringLiteral("/Published.html"))) << said.toStdString();
    // The report is about the menu, and carries the bytes of each file as read and as written
    // back, in pairs: bar, menu, shared.
    EXPECT_EQ(app.problem, QStringLiteral("OmniWeb.Menu"));
    ASSERT_EQ(app.sentBlobs.size(), 6);
    EXPECT_EQ(app.sentBlobs[0], app.sentBlobs[1]);
    EXPECT_EQ(app.sentBlobs[2], menu);
    EXPECT_NE(app.sentBlobs[3], menu);
    EXPECT_EQ(app.sentBlobs[4], app.sentBlobs[5]);
    // The user is told what goes with the report before anything is sent: each stream and the
    // settings.
    EXPECT_EQ(app.attachments.size(), 8);
    EXPECT_TRUE(app.attachments.join(QLatin1Char('\n')).contains(QString::number(menu.size())));
}
