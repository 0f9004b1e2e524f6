#include <gtest/gtest.h>

#include "framework/KxLocalizedString.h"
#include "framework/KxPathAliaser.h"
#include "framework/KxSynchronousPathAliaser.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

namespace {

// Error and button texts are checked by their keys: no strings table.
const bool kNoStringsTable = [] {
    KxSetLocalizedStringsLookup([](const QString &) -> std::optional<QString> { return std::nullopt; });
    return true;
}();

class KxPathAliaserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("a/b")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("c/d")));
        file = dir.filePath("a/b/Bookmarks.html");
        ASSERT_TRUE(testsupport::writeFile(file, "<DL>"));
    }
    QTemporaryDir dir;
    QString file;
};

}  // namespace

TEST_F(KxPathAliaserTest, ResolvesInPlaceAndAfterMovesWithinTheVolume)
{
    const QByteArray alias = KxPathAliaser::aliasDataForPath(file);
    ASSERT_FALSE(alias.isEmpty());
    EXPECT_EQ(KxPathAliaser::aliasRecordSize(alias), alias.size());

    KxError error;
    EXPECT_EQ(KxPathAliaser::pathFromAliasData(alias, 5, &error), file);
    EXPECT_TRUE(error.isNull());

    // Renamed in its folder, then moved into another branch of the tree.
    const QString renamed = dir.filePath("a/b/Renamed.html");
    ASSERT_TRUE(QFile::rename(file, renamed));
    EXPECT_EQ(KxPathAliaser::pathFromAliasData(alias, 5, &error), renamed);
    const QString moved = dir.filePath("c/d/Moved.html");
    ASSERT_TRUE(QFile::rename(renamed, moved));
    EXPECT_EQ(KxPathAliaser::pathFromAliasData(alias, 5, &error), moved);

    // The folder the file was in is gone too.
    ASSERT_TRUE(QDir(dir.filePath("a")).removeRecursively());
    EXPECT_EQ(KxPathAliaser::resolveAliasData(alias), moved);
    EXPECT_TRUE(error.isNull());

    // A folder's alias follows the folder.
    const QByteArray folderAlias = KxPathAliaser::aliasDataForPath(dir.filePath("c/d"));
    ASSERT_TRUE(QFile::rename(dir.filePath("c/d"), dir.filePath("e")));
    EXPECT_EQ(KxPathAliaser::resolveAliasData(folderAlias), dir.filePath("e"));
}

TEST_F(KxPathAliaserTest, ReplacedFileResolvesByPath)
{
    const QByteArray alias = KxPathAliaser::aliasDataForPath(file);
    // A save that writes a new file and renames it over the old one changes the inode.
    const QString temp = dir.filePath("a/b/new.tmp");
    ASSERT_TRUE(testsupport::writeFile(temp, "<DL><DT>"));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(temp, file));
    EXPECT_EQ(KxPathAliaser::pathFromAliasData(alias, 5), file);
}

TEST_F(KxPathAliaserTest, DeletedTargetAndBadRecords)
{
    const QByteArray alias = KxPathAliaser::aliasDataForPath(file);
    ASSERT_TRUE(QFile::remove(file));
    KxError error;
    EXPECT_TRUE(KxPathAliaser::pathFromAliasData(alias, 5, &error).isNull());
    EXPECT_EQ(error.domain(), QStringLiteral("KxPathAliaser"));
    EXPECT_EQ(error.code(), 7336);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("notFound"));

    EXPECT_TRUE(KxPathAliaser::aliasDataForPath(QString()).isNull());
    EXPECT_TRUE(KxPathAliaser::aliasDataForPath(dir.filePath("nothing here")).isNull());

    int status = 0;
    QByteArray cut = alias.left(alias.size() - 1);
    EXPECT_TRUE(KxPathAliaser::resolveAliasData(cut, &status).isNull());
    EXPECT_EQ(status, KxPathAliaser::kMalformedRecord);
    QByteArray wrongType = alias;
    wrongType[0] = 'X';
    EXPECT_TRUE(KxPathAliaser::resolveAliasData(wrongType, &status).isNull());
    EXPECT_TRUE(KxPathAliaser::resolveAliasData(QByteArray("KxAl"), &status).isNull());
}

// A resolution that does not finish in time (a volume that does not answer) gives 7335;
// the worker is released afterwards and finishes on its own.
TEST_F(KxPathAliaserTest, TimeOut)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    bool sawAbandon = false;
    bool workerDone = false;
    KxSynchronousPathAliaser::setResolverForTesting([&](const QByteArray &, int *status, const std::atomic<bool> &abandon) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
        sawAbandon = abandon.load();
        *status = 0;
        workerDone = true;
        cv.notify_all();
        return QStringLiteral("/late");
    });
    KxError error;
    const QString path = KxPathAliaser::pathFromAliasData(KxPathAliaser::aliasDataForPath(file), 0.15, &error);
    KxSynchronousPathAliaser::setResolverForTesting({});
    EXPECT_TRUE(path.isNull());
    EXPECT_EQ(error.code(), 7335);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("1001Official"));

    std::unique_lock<std::mutex> lock(m);
    release = true;
    cv.notify_all();
    cv.wait(lock, [&] { return workerDone; });
    EXPECT_TRUE(sawAbandon);
}
