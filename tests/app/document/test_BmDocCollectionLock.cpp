// One writer per collection: a document holds its collection from the load to the close, and
// a document whose collection another process holds neither reads nor writes it: it waits
// briefly, then says who holds it (an alert; a log line where nobody is asked).
#include "DocumentTestEnv.h"
#include "support/TestHolderProcess.h"
#include "support/TestSupport.h"

#include "app/document/BmDocPolicy.h"
#include "platform/CollectionLock.h"

namespace {

const QString kSafariFixture = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");

// Both sides of each lock check use the same key: the document locks it by loading, and a helper
// process is given the same string on its command line. A process can't test its own lock from
// outside, so every refusal here involves a second real process.
class BmDocCollectionLockTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + kSafariFixture);
        safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
        ASSERT_TRUE(safari);
        bytes = testsupport::readFile(testsupport::realworldFixturesDir() + kSafariFixture);
        write(safari->filePath(), bytes);
        key = platform::CollectionLock::keyForFile(safari->filePath());
    }
    void TearDown() override
    {
        // Only tests that call holdElsewhere have a holder, so it may be null. One test has
        // already stopped its holder by this point, and the second stop must be harmless.
        if (holder)
            testsupport::stopTestHolder(*holder, true);
        // The policy is shared by the whole process. Resetting it here also covers a test that
        // stopped at a failed assertion while the headless policy was installed.
        BmDocPolicy::install(nullptr);
        DocumentTestEnv::TearDown();
    }
    // Another process, named Vigilor, that holds the lock of `lockKey`.
    void holdElsewhere(const QString &lockKey)
    {
        // The helper runs from a copy called Vigilor because the alert is expected to name the
        // holding process, as in "Vigilor (process 1234)".
        const QString program = root + QStringLiteral("/bin/Vigilor");
        ASSERT_TRUE(testsupport::copyTestHolderTo(program));
        QString answer;
        holder = testsupport::startTestHolder({QStringLiteral("--lock"), lockKey},
                                              QProcessEnvironment::systemEnvironment(), &answer, program);
        ASSERT_EQ(answer, QStringLiteral("ready"));
    }
    // Returns the helper's answer: "ready" if it got the lock, "refused" if not. The helper is
    // stopped before returning, so a lock it did get does not linger and spoil the next check.
    QString tryLockElsewhere()
    {
        QString answer;
        auto p = testsupport::startTestHolder({QStringLiteral("--lock"), key}, QProcessEnvironment::systemEnvironment(),
                                              &answer);
        testsupport::stopTestHolder(*p, true);
        return answer;
    }

    BrowfilePtr safari;
    QByteArray bytes;
    QString key;
    // Kept as a member because the lock lasts as long as this process: stopping it frees the
    // collection.
    std::unique_ptr<QProcess> holder;
};

TEST_F(BmDocCollectionLockTest, ALoadedDocumentHoldsItsCollectionUntilItCloses)
{
    const auto doc = BmDoc::bmDocWithBrowfile(safari);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    EXPECT_TRUE(doc->holdsCollectionLock());
    EXPECT_EQ(tryLockElsewhere(), QStringLiteral("refused"));
    doc->close();
    EXPECT_FALSE(platform::CollectionLock::isHeldHere(key));
    EXPECT_EQ(tryLockElsewhere(), QStringLiteral("ready"));
}

TEST_F(BmDocCollectionLockTest, HeldElsewhereTheLoadSaysByWhomAndReadsNothing)
{
    holdElsewhere(key);
    const auto doc = BmDoc::bmDocWithBrowfile(safari);
    EXPECT_EQ(doc->loadBookmarksFile(), BmDoc::kLoadCollectionBusy);
    EXPECT_FALSE(doc->root());
    EXPECT_TRUE(transcript().contains(QStringLiteral("collectionInUse"))) << transcript().toStdString();
    EXPECT_TRUE(transcript().contains(QStringLiteral("Vigilor (process %1)").arg(holder->processId())))
        << transcript().toStdString();

    // Where nobody is asked (the watcher), the same without an alert.
    BmDocPolicy::install(std::make_shared<BmDocHeadlessPolicy>());
    // The first load left its alert in the transcript. Without clearing it, the emptiness check
    // below would fail whatever the headless load did.
    backEnd().clearTranscript();
    EXPECT_EQ(BmDoc::bmDocWithBrowfile(safari)->loadBookmarksFile(), BmDoc::kLoadCollectionBusy);
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();

    // Its holder killed, the collection opens at once.
    testsupport::stopTestHolder(*holder, true);
    BmDocPolicy::install(nullptr);
    const auto again = BmDoc::bmDocWithBrowfile(safari);
    EXPECT_EQ(again->loadBookmarksFile(), 0);
    EXPECT_TRUE(again->root());
    again->close();
}

TEST_F(BmDocCollectionLockTest, ASaveToAFileAnotherProcessHoldsWritesNothing)
{
    const auto doc = BmDoc::bmDocWithBrowfile(safari);
    ASSERT_EQ(doc->loadBookmarksFile(), 0);
    const QString elsewhere = root + QStringLiteral("/elsewhere.plist");
    // The known contents "held" let the test show afterwards that the refused save left the file
    // alone.
    write(elsewhere, "held");
    holdElsewhere(platform::CollectionLock::keyForFile(elsewhere));
    // Sorting gives the document an unsaved change, so the save has something to write.
    doc->sort();
    // The document's lock was taken for the Safari path at load. Pointing the browfile elsewhere
    // afterwards makes the save need a second lock, the one the helper holds.
    doc->browfile()->setFilePath(elsewhere);
    doc->browfile()->setFilePathParent(root);
    EXPECT_EQ(doc->saveClose(false), BmDoc::kSaveCollectionBusy);
    EXPECT_EQ(testsupport::readFile(elsewhere), QByteArray("held"));
    EXPECT_TRUE(transcript().contains(QStringLiteral("collectionInUse"))) << transcript().toStdString();
    doc->close();
}

}  // namespace
