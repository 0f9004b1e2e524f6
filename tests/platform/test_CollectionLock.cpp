// One writer per collection across processes: the lock another process holds is refused
// (after the wait) with its holder named, given up when the holder lets go, and left behind
// by no holder however it ends.
#include "platform/CollectionLock.h"
#include "support/PrivateSession.h"
#include "support/TestHolderProcess.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::CollectionLock;

namespace {

class CollectionLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        session = std::make_unique<testsupport::PrivateSession>(tmp.path());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", session->runtime().toUtf8());
        key = CollectionLock::keyForFile(tmp.path() + QStringLiteral("/Bookmarks.plist"));
    }
    void TearDown() override
    {
        if (holder)
            testsupport::stopTestHolder(*holder, true);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    // Another process that holds the lock, named Vigilor.
    void holdElsewhere()
    {
        const QString program = tmp.path() + QStringLiteral("/bin/Vigilor");
        ASSERT_TRUE(testsupport::copyTestHolderTo(program));
        QString answer;
        holder = testsupport::startTestHolder({QStringLiteral("--lock"), key}, session->environment(), &answer, program);
        ASSERT_EQ(answer, QStringLiteral("ready"));
    }

    QTemporaryDir tmp;
    std::unique_ptr<testsupport::PrivateSession> session;
    QByteArray savedRuntime;
    QString key;
    std::unique_ptr<QProcess> holder;
};

TEST_F(CollectionLockTest, HeldHereItIsSharedWithinTheProcessAndRefusedToOthers)
{
    std::shared_ptr<CollectionLock> lock = CollectionLock::acquire(key);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->isHeld());
    EXPECT_EQ(CollectionLock::acquire(key), lock);
    EXPECT_TRUE(CollectionLock::isHeldHere(key));
    // Another collection is another lock.
    EXPECT_NE(CollectionLock::acquire(key + QStringLiteral("2")), lock);

    QString answer;
    auto other = testsupport::startTestHolder({QStringLiteral("--lock"), key}, session->environment(), &answer);
    EXPECT_EQ(answer, QStringLiteral("refused"));
    testsupport::stopTestHolder(*other);

    lock.reset();
    EXPECT_FALSE(CollectionLock::isHeldHere(key));
    other = testsupport::startTestHolder({QStringLiteral("--lock"), key}, session->environment(), &answer);
    EXPECT_EQ(answer, QStringLiteral("ready"));
    testsupport::stopTestHolder(*other);
}

TEST_F(CollectionLockTest, HeldElsewhereItIsRefusedAfterTheWaitWithItsHolderNamed)
{
    holdElsewhere();
    int paused = 0;
    CollectionLock::Holder who;
    EXPECT_FALSE(CollectionLock::acquire(key, 200, [&](int ms) { paused += ms; }, &who));
    EXPECT_EQ(paused, 200);
    EXPECT_EQ(who.pid, pid_t(holder->processId()));
    EXPECT_EQ(who.program, QStringLiteral("Vigilor"));
    EXPECT_EQ(who.description(), QStringLiteral("Vigilor (process %1)").arg(holder->processId()));
}

TEST_F(CollectionLockTest, AHolderThatLetsGoWhileOneWaitsHandsItOver)
{
    holdElsewhere();
    // The holder ends during the wait.
    const auto pause = [&](int) { testsupport::stopTestHolder(*holder); };
    EXPECT_TRUE(CollectionLock::acquire(key, 5000, pause));
}

TEST_F(CollectionLockTest, AKilledHolderLeavesNoLockBehind)
{
    holdElsewhere();
    testsupport::stopTestHolder(*holder, true);
    CollectionLock::Holder who;
    const std::shared_ptr<CollectionLock> lock = CollectionLock::acquire(key, 0, {}, &who);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->isHeld());
    EXPECT_FALSE(who.isValid());
}

TEST_F(CollectionLockTest, AFileAndALinkToItAreOneCollection)
{
    const QString file = tmp.path() + QStringLiteral("/real.plist");
    ASSERT_TRUE(testsupport::writeFile(file, "x"));
    ASSERT_TRUE(QFile::link(file, tmp.path() + QStringLiteral("/link.plist")));
    EXPECT_EQ(CollectionLock::keyForFile(tmp.path() + QStringLiteral("/link.plist")), CollectionLock::keyForFile(file));
    // A file not made yet is named by its clean absolute path.
    EXPECT_EQ(CollectionLock::keyForFile(tmp.path() + QStringLiteral("/sub/../new.plist")),
              tmp.path() + QStringLiteral("/new.plist"));
}

}  // namespace
