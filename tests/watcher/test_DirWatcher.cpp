// The folder watcher on real folders: what counts as a change, folders shared by two
// collections, a folder that appears later, and changes while suspended.
#include "../app/stores/CollectionTestEnv.h"
#include "support/TestSupport.h"

#include "watcher/DirWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

class DirWatcherTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        watcher = std::make_unique<DirWatcher>([this](const BrowfilePtr &b) { changes << b->identifier(); },
                                               [this](const QStringList &p) { said << p.join(QLatin1Char(' ')); });
        ASSERT_TRUE(watcher->isValid());
        watcher->setWatching(true);
    }
    void TearDown() override
    {
        watcher.reset();
        CollectionTestEnv::TearDown();
    }
    // A standalone collection of a file in folder.
    BrowfilePtr collection(const QString &folder, const QString &name)
    {
        return Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(), Browfile::kStoreMediaStandalone,
                                              QString(), QString(), root + folder + QLatin1Char('/') + name);
    }
    // Lets the waiting thread's deliveries arrive (at least `expected` of them, then a moment
    // for any more); answers the changes seen since the last call.
    QStringList settle(int expected = 0)
    {
        testsupport::waitUntil([&] { return changes.size() >= expected; }, 10000);
        for (int i = 0; i < 20; ++i) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        return std::exchange(changes, {});
    }

    std::unique_ptr<DirWatcher> watcher;
    QStringList changes, said;
};

TEST_F(DirWatcherTest, EntriesMadeRemovedOrRenamedAreChangesButARewriteInPlaceIsNot)
{
    QDir().mkpath(root + QStringLiteral("/safari"));
    const BrowfilePtr b = collection(QStringLiteral("/safari"), QStringLiteral("Bookmarks.plist"));
    const QString file = b->filePath();
    write(file, "old");
    watcher->reviseBrowfilesToWatch({b});
    ASSERT_TRUE(watcher->isWatchingBrowfile(*b));
    EXPECT_EQ(said, QStringList{QStringLiteral("Added Safari to watch.")});

    struct Case {
        const char *name;
        std::function<void()> act;
        int changes;
    };
    const Case cases[] = {
        {"rewrite in place", [&] { write(file, "new"); }, 0},
        {"create", [&] { write(root + QStringLiteral("/safari/new.tmp"), "x"); }, 1},
        {"rename into", [&] {
             ::rename(QFile::encodeName(root + QStringLiteral("/safari/new.tmp")).constData(),
                      QFile::encodeName(file).constData());
         }, 1},
        {"delete", [&] { QFile::remove(file); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(settle(c.changes).size(), c.changes);
    }
}

TEST_F(DirWatcherTest, TwoCollectionsShareTheirFolderAndEachGetsTheChange)
{
    QDir().mkpath(root + QStringLiteral("/shared"));
    const BrowfilePtr a = collection(QStringLiteral("/shared"), QStringLiteral("a.plist"));
    const BrowfilePtr b = collection(QStringLiteral("/shared"), QStringLiteral("b.plist"));
    watcher->reviseBrowfilesToWatch({a, b});
    write(root + QStringLiteral("/shared/x"));
    QStringList got = settle(2);
    got.sort();
    QStringList want{a->identifier(), b->identifier()};
    want.sort();
    EXPECT_EQ(got, want);

    // One leaves: the folder stays watched for the other.
    watcher->reviseBrowfilesToWatch({b});
    EXPECT_FALSE(watcher->isWatchingBrowfile(*a));
    write(root + QStringLiteral("/shared/y"));
    EXPECT_EQ(settle(1), QStringList{b->identifier()});
    // Rebuilding with the same list changes nothing and says nothing.
    said.clear();
    watcher->reviseBrowfilesToWatch({b});
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(DirWatcherTest, AMissingFolderIsWatchedOnceItAppears)
{
    const BrowfilePtr b = collection(QStringLiteral("/later/deep"), QStringLiteral("Bookmarks.plist"));
    watcher->reviseBrowfilesToWatch({b});
    EXPECT_FALSE(watcher->isWatchingBrowfile(*b));
    QDir().mkpath(root + QStringLiteral("/later/deep"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return watcher->isWatchingBrowfile(*b); }));
    write(root + QStringLiteral("/later/deep/Bookmarks.plist"));
    EXPECT_EQ(settle(1), QStringList{b->identifier()});
}

TEST_F(DirWatcherTest, ChangesWhileSuspendedAreDroppedAndAFolderLeavingWhileItsChangeIsUnderWayIsSafe)
{
    QDir().mkpath(root + QStringLiteral("/s"));
    const BrowfilePtr b = collection(QStringLiteral("/s"), QStringLiteral("Bookmarks.plist"));
    watcher->reviseBrowfilesToWatch({b});
    watcher->setWatching(false);
    write(root + QStringLiteral("/s/x"));
    settle();
    watcher->setWatching(true);
    EXPECT_TRUE(settle().isEmpty());

    // The change is read by the waiting thread, then the folder leaves before it is delivered.
    write(root + QStringLiteral("/s/y"));
    QThread::msleep(50);
    watcher->reviseBrowfilesToWatch({});
    EXPECT_TRUE(settle().isEmpty());
}

}  // namespace
