// The document under the headless policy, as the watcher's jobs drive it: nothing is asked,
// a damaged collection is read again without a dialog, a save gives up where the main
// application would ask, and a job's document leaves nothing behind.
#include "../app/document/DocumentTestEnv.h"
#include "support/LogCapture.h"
#include "support/SleepCopy.h"
#include "support/TestSupport.h"

#include "app/document/BmDocPolicy.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"
#include "app/stores/Store.h"
#include "app/document/DuplicateSearch.h"
#include "framework/KxProcesses.h"
#include "framework/KxUndoManager.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "watcher/JobDocument.h"

#include <QDir>
#include <QProcess>

using platform::PropertyList;
using platform::Value;

namespace {

const QString kSafariFixture = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");

class HeadlessDocTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        BmDocPolicy::install(std::make_shared<BmDocHeadlessPolicy>());
        ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + kSafariFixture);
    }
    void TearDown() override
    {
        BmDocPolicy::install(nullptr);
        CollectionServices::resetToDefaults();
        DocumentTestEnv::TearDown();
    }
    BrowfilePtr record(const QString &browser, const QByteArray &contents)
    {
        const BrowfilePtr b = Browfile::browfileEasyBuiltinWithBrowservName(browser, QString());
        write(b->filePath(), contents);
        return b;
    }
    static QByteArray fixture() { return testsupport::readFile(testsupport::realworldFixturesDir() + kSafariFixture); }
};

TEST_F(HeadlessDocTest, ACollectionThatNeverReadsBackIsReadFiveTimesWithoutADialogAndDropped)
{
    // A stray string among the root's entries: the reader skips it, so the tree never writes
    // back as read.
    Value root = PropertyList::read(fixture());
    root.mutableDict().find_value(QStringLiteral("Children"))->mutableArray().push_back(Value("stray"));
    const auto doc = BmDoc::bmDocWithBrowfile(record(QStringLiteral("Safari"), PropertyList::write(root, platform::PlistFormat::Xml)));
    testsupport::LogCapture log;
    EXPECT_EQ(doc->loadBookmarksFile(), int(BmDoc::kLoadFetchbackFailed));
    EXPECT_EQ(log.text().count(QStringLiteral("Failure due to err 185.")), 5);
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();
    EXPECT_FALSE(doc->root());
}

TEST_F(HeadlessDocTest, ASaveGivesUpWhereTheApplicationWouldAsk)
{
    // The file was written behind the job's back: error 120, and the file stays as written.
    {
        const BrowfilePtr b = record(QStringLiteral("Safari"), fixture());
        const auto doc = BmDoc::bmDocWithBrowfile(b);
        ASSERT_LE(doc->loadBookmarksFile(), 0);
        doc->sort();
        const QByteArray theirs = fixture() + "\n";
        write(b->filePath(), theirs);
        EXPECT_EQ(doc->saveClose(false), int(BmDoc::kSaveFileChangedSinceRead));
        EXPECT_EQ(testsupport::readFile(b->filePath()), theirs);
        doc->close();
    }
    // Camino must be quit before its file is written, and it runs: error 3, nothing written.
    {
        const QString fakeCamino = root + QStringLiteral("/bin/camino");
        QDir().mkpath(root + QStringLiteral("/bin"));
        ASSERT_TRUE(testsupport::copySleepTo(fakeCamino));
        KxSetExecutableNamesForBundleIdentifierLookup([fakeCamino](const QString &id) {
            return id == QLatin1String("org.mozilla.camino") ? QStringList{fakeCamino} : QStringList();
        });
        const QByteArray caminoFile = testsupport::readFile(testsupport::realworldFixturesDir()
                                                            + QStringLiteral("/camino/camino-1.6-default-bookmarks-2008.plist"));
        const BrowfilePtr b = record(QStringLiteral("Camino"), caminoFile);
        const auto doc = BmDoc::bmDocWithBrowfile(b);
        ASSERT_LE(doc->loadBookmarksFile(), 0);
        doc->incrementMyChangeCount();
        QProcess camino;
        camino.start(fakeCamino, {QStringLiteral("30")});
        ASSERT_TRUE(camino.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil([] { return KxPIDOfThisUsersRunningAppWithBundleIdentifier(
                                                           QStringLiteral("org.mozilla.camino")) != 0; }));
        EXPECT_EQ(doc->saveClose(false), int(BmDoc::kSaveBrowserRunning));
        EXPECT_EQ(testsupport::readFile(b->filePath()), caminoFile);
        camino.kill();
        camino.waitForFinished();
        doc->close();
    }
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();
}

TEST_F(HeadlessDocTest, TheDuplicateSearchCountsEveryPairBeyondTheApplicationsLimit)
{
    // 257 bookmarks of one address make 257 * 256 / 2 = 32,896 pairs.
    const auto doc = docWithTree(standaloneFirefox(QStringLiteral("many.html")), [](const BmItemPtr &r) {
        const BmItemPtr bar = add(r, BmItem::Bar, QStringLiteral("bar"));
        for (int i = 0; i < 257; ++i)
            add(bar, BmItem::Bookmark, QStringLiteral("b%1").arg(i), QStringLiteral("http://example.com/"));
    });
    doc->analyzeQueued(false, false, true, {});
    EXPECT_EQ(doc->nDupes(), 257 * 256 / 2);
    EXPECT_GT(doc->nDupes(), DuplicateSearch::kMaxPairs);
    EXPECT_TRUE(backEnd().transcript().isEmpty());
}

TEST_F(HeadlessDocTest, AJobSortsAndWritesTheFileThenLeavesNothingBehind)
{
    const BrowfilePtr b = record(QStringLiteral("Safari"), fixture());
    const std::shared_ptr<JobDocument> job = BmDocJobDocument::make(b);
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->sortingIsStale());
    ASSERT_LE(job->load(), 0);
    job->sort();
    ASSERT_TRUE(job->save());
    EXPECT_NE(testsupport::readFile(b->filePath()), fixture());
    EXPECT_EQ(QuendleDocumentController::sharedDocumentController().bookmarksDocuments().size(), 1u);
    job->release();
    EXPECT_TRUE(QuendleDocumentController::sharedDocumentController().bookmarksDocuments().empty());
    KxUndoManager *undo = BmDoc::bmDocWithBrowfile(b)->undoManager();
    EXPECT_FALSE(undo->canUndo());

    // The next look finds it sorted, reading nothing of the file.
    const std::shared_ptr<JobDocument> again = BmDocJobDocument::make(b);
    EXPECT_FALSE(again->sortingIsStale());
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();
}

// The file's time has a fraction of a second, which the settings keep: after a restart
// (settings read again from their file) a collection sorted and saved is still sorted, the
// watcher leaves it alone and a save sees no change behind its back.
TEST_F(HeadlessDocTest, ASortedCollectionStaysSortedAfterARestart)
{
    const BrowfilePtr b = record(QStringLiteral("Safari"), fixture());
    const std::shared_ptr<JobDocument> job = BmDocJobDocument::make(b);
    ASSERT_LE(job->load(), 0);
    job->sort();
    ASSERT_TRUE(job->save());
    job->release();
    const QByteArray saved = testsupport::readFile(b->filePath());
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());

    platform::UserDefaults::resetForTesting();
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    const BrowfilePtr after = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    ASSERT_TRUE(after);
    const std::shared_ptr<JobDocument> again = BmDocJobDocument::make(after);
    EXPECT_FALSE(again->sortingIsStale());
    again->release();

    const auto doc = BmDoc::bmDocWithBrowfile(after);
    docs.push_back(doc);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    EXPECT_FALSE(doc->uiManager()->sortingIsStale());
    EXPECT_TRUE(doc->store()->isSyncedToTruth());
    EXPECT_EQ(testsupport::readFile(b->filePath()), saved);
}

}  // namespace
