// Quendle and Vigilor find each other by their presence in the session: a name on the session
// bus of their own, followed through the bus's owner changes (or a lock in the runtime folder
// without a bus). Processes that merely go by their names, and programs of another home's
// settings, are nobody.
#include "platform/SessionPresence.h"
#include "support/OwnSession.h"
#include "support/TestHolderProcess.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::SessionPresence;

namespace {

const QString kVigilor = QStringLiteral("org.quendle.Vigilor");

// This test process lives in a session of its own: its bus and runtime folder.
const auto *const kOwnSession = testsupport::enterOwnSession();
QTemporaryDir gFolderStorage;
QTemporaryDir *const gFolder = &gFolderStorage;

class SessionPresenceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto &p : holders)
            testsupport::stopTestHolder(*p, true);
    }
    void SetUp() override { qputenv("XDG_CONFIG_HOME", (gFolder->path() + QStringLiteral("/config")).toUtf8()); }
    QProcess &start(const QStringList &args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                    const QString &expect = QStringLiteral("ready"))
    {
        QString answer;
        holders.push_back(testsupport::startTestHolder(args, env, &answer));
        EXPECT_EQ(answer, expect) << args.join(' ').toStdString();
        return *holders.back();
    }
    std::vector<std::unique_ptr<QProcess>> holders;
};

TEST_F(SessionPresenceTest, AFollowerSeesTheProgramComeAndGoWhateverEndsIt)
{
    SessionPresence vigilor(kVigilor);
    ASSERT_TRUE(vigilor.usesBus());
    EXPECT_FALSE(vigilor.isPresent());
    EXPECT_EQ(vigilor.pid(), 0);
    QSignalSpy appeared(&vigilor, &SessionPresence::appeared);
    QSignalSpy disappeared(&vigilor, &SessionPresence::disappeared);

    QProcess &watcher = start({QStringLiteral("--presence"), kVigilor});
    ASSERT_TRUE(appeared.wait(10000));
    EXPECT_TRUE(vigilor.isPresent());
    EXPECT_EQ(vigilor.pid(), pid_t(watcher.processId()));
    // A second one is refused while the first runs.
    start({QStringLiteral("--presence"), kVigilor}, QProcessEnvironment::systemEnvironment(), QStringLiteral("refused"));

    // Killed, not quit: the bus lets go of its name all the same.
    watcher.kill();
    ASSERT_TRUE(disappeared.count() > 0 || disappeared.wait(10000));
    EXPECT_FALSE(vigilor.isPresent());
    EXPECT_EQ(appeared.count(), 1);
}

TEST_F(SessionPresenceTest, NamesakesAndAnotherHomesProgramAreNobody)
{
    ASSERT_TRUE(testsupport::OwnSessionEnvironment::current()->startDecoy(QStringLiteral("Vigilor")));
    ASSERT_TRUE(testsupport::OwnSessionEnvironment::current()->startDecoy(QStringLiteral("Quendle")));
    SessionPresence vigilor(kVigilor);
    QSignalSpy appeared(&vigilor, &SessionPresence::appeared);
    // A Vigilor of another home's settings on the same bus.
    QProcessEnvironment otherHome = QProcessEnvironment::systemEnvironment();
    otherHome.insert(QStringLiteral("XDG_CONFIG_HOME"), gFolder->path() + QStringLiteral("/other-home/.config"));
    start({QStringLiteral("--presence"), kVigilor}, otherHome);
    // Ours, after it: the only one seen.
    QProcess &ours = start({QStringLiteral("--presence"), kVigilor});
    ASSERT_TRUE(appeared.wait(10000));
    EXPECT_EQ(appeared.count(), 1);
    EXPECT_EQ(vigilor.pid(), pid_t(ours.processId()));
    EXPECT_NE(SessionPresence::nameFor(kVigilor), QString());
}

TEST_F(SessionPresenceTest, WithoutABusTheRuntimeFoldersLockTells)
{
    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    noBus.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const auto check = [&] {
        QString answer;
        auto p = testsupport::startTestHolder({QStringLiteral("--check"), kVigilor}, noBus, &answer);
        p->waitForFinished(10000);
        return answer;
    };
    EXPECT_EQ(check(), QStringLiteral("absent"));
    QProcess &watcher = start({QStringLiteral("--presence"), kVigilor}, noBus);
    EXPECT_EQ(check(), QStringLiteral("present"));
    start({QStringLiteral("--presence"), kVigilor}, noBus, QStringLiteral("refused"));
    watcher.kill();
    watcher.waitForFinished(10000);
    EXPECT_EQ(check(), QStringLiteral("absent"));
}

}  // namespace
