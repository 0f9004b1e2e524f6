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
        QDir().mkpath(root + QStringLiteral("/marker"));
        marker = Browfile::initWithBrowservName(QStringLiteral("Camino"), QString(), Browfile::kStoreMediaStandalone,
                                                QString(), QString(), root + QStringLiteral("/marker/Bookmarks.plist"));
        watch({});
        said.clear();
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
    // Watches the collections and, beside them, the marker.
    void watch(BrowfileList browfiles)
    {
        browfiles.push_back(marker);
        watcher->reviseBrowfilesToWatch(browfiles);
    }
    // Answers the changes seen since the last call, once every change made before has come:
    // a file made in the marker's folder comes after them. Twice, as changes read together
    // reach the main thread in the order of their folders.
    QStringList settle()
    {
        for (int round = 0; round < 2; ++round) {
            write(root + QStringLiteral("/marker/m%1").arg(++markers));
            EXPECT_TRUE(testsupport::waitUntil([&] { return changes.contains(marker->identifier()); }, 10000));
            changes.removeAll(marker->identifier());
            if (round == 0)
                early.append(std::exchange(changes, {}));
        }
        return std::exchange(early, {}) + std::exchange(changes, {});
    }

    std::unique_ptr<DirWatcher> watcher;
    BrowfilePtr marker;
    int markers = 0;
    QStringList changes, early, said;
};

TEST_F(DirWatcherTest, EntriesMadeRemovedOrRenamedAreChangesButARewriteInPlaceIsNot)
{
    QDir().mkpath(root + QStringLiteral("/safari"));
    const BrowfilePtr b = collection(QStringLiteral("/safari"), QStringLiteral("Bookmarks.plist"));
    const QString file = b->filePath();
    write(file, "old");
    watch({b});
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
        {"rename out", [&] {
             ::rename(QFile::encodeName(file).constData(), QFile::encodeName(root + QStringLiteral("/away")).constData());
         }, 1},
        // Saved elsewhere, then moved into the collection's folder.
        {"rename in from another folder", [&] {
             write(root + QStringLiteral("/away"), "moved");
             ::rename(QFile::encodeName(root + QStringLiteral("/away")).constData(), QFile::encodeName(file).constData());
         }, 1},
        {"delete", [&] { QFile::remove(file); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(settle().size(), c.changes);
    }
}

TEST_F(DirWatcherTest, TwoCollectionsShareTheirFolderAndEachGetsTheChange)
{
    QDir().mkpath(root + QStringLiteral("/shared"));
    const BrowfilePtr a = collection(QStringLiteral("/shared"), QStringLiteral("a.plist"));
    const BrowfilePtr b = collection(QStringLiteral("/shared"), QStringLiteral("b.plist"));
    watch({a, b});
    write(root + QStringLiteral("/shared/x"));
    QStringList got = settle();
    got.sort();
    QStringList want{a->identifier(), b->identifier()};
    want.sort();
    EXPECT_EQ(got, want);

    // One leaves: the folder stays watched for the other.
    watch({b});
    EXPECT_FALSE(watcher->isWatchingBrowfile(*a));
    write(root + QStringLiteral("/shared/y"));
    EXPECT_EQ(settle(), QStringList{b->identifier()});
    // Rebuilding with the same list changes nothing and says nothing.
    said.clear();
    watch({b});
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(DirWatcherTest, AMissingFolderIsWatchedOnceItAppears)
{
    const BrowfilePtr b = collection(QStringLiteral("/later/deep"), QStringLiteral("Bookmarks.plist"));
    watch({b});
    EXPECT_FALSE(watcher->isWatchingBrowfile(*b));
    QDir().mkpath(root + QStringLiteral("/later/deep"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return watcher->isWatchingBrowfile(*b); }));
    write(root + QStringLiteral("/later/deep/Bookmarks.plist"));
    EXPECT_EQ(settle(), QStringList{b->identifier()});
}

TEST_F(DirWatcherTest, ChangesWhileSuspendedAreDroppedAndAFolderLeavingWhileItsChangeIsUnderWayIsSafe)
{
    QDir().mkpath(root + QStringLiteral("/s"));
    QDir().mkpath(root + QStringLiteral("/g"));
    const BrowfilePtr b = collection(QStringLiteral("/s"), QStringLiteral("Bookmarks.plist"));
    const BrowfilePtr g = collection(QStringLiteral("/g"), QStringLiteral("Bookmarks.plist"));
    watch({b, g});
    watcher->setWatching(false);
    write(root + QStringLiteral("/s/x"));
    // A folder's loss is told even while suspended: once it has been, the change made before
    // it has been read, and dropped.
    QDir(root + QStringLiteral("/g")).removeRecursively();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !watcher->isWatchingBrowfile(*g); }));
    watcher->setWatching(true);
    EXPECT_TRUE(settle().isEmpty());

    // The change is read by the waiting thread, then the folder leaves before it is delivered.
    write(root + QStringLiteral("/s/y"));
    QThread::msleep(50);
    watch({});
    EXPECT_TRUE(settle().isEmpty());
}

}  // namespace
