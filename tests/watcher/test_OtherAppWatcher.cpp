// The watcher of other applications: a browser known by its executable, seen from /proc; the
// main application known by its presence in the session, never by its process name.
#include "../app/stores/CollectionTestEnv.h"
#include "support/OwnSession.h"
#include "support/SleepCopy.h"
#include "support/TestHolderProcess.h"
#include "support/TestSupport.h"

#include "framework/KxProcesses.h"
#include "watcher/OtherAppWatcher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

namespace {

const auto *const kOwnSession = testsupport::enterOwnSession();

class OtherAppWatcherTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        OtherAppWatcher::Delegate d;
        d.handleQuendleLaunch = [this] { events << QStringLiteral("Quendle launched"); };
        d.handleQuendleQuit = [this] { events << QStringLiteral("Quendle quit"); };
        d.tryJobs = [this](const BrowfileList &list, double delay) {
            for (const BrowfilePtr &b : list)
                events << QStringLiteral("job %1 %2").arg(b->identifier()).arg(delay);
        };
        d.announce = [this](const QStringList &p) { said << p.join(QLatin1Char(' ')); };
        watcher = std::make_unique<OtherAppWatcher>(d, QStringLiteral("org.quendle.Quendle"));
    }
    void TearDown() override
    {
        watcher.reset();
        CollectionServices::resetToDefaults();
        CollectionTestEnv::TearDown();
    }
    std::unique_ptr<OtherAppWatcher> watcher;
    QStringList events, said;
};

TEST_F(OtherAppWatcherTest, ABrowsersProcessStartedAndKilledIsSeenAsLaunchAndQuitWithinTwoPolls)
{
    // A copy of a small program under the browser's executable name.
    const QString safari = root + QStringLiteral("/bin/safari");
    QDir().mkpath(root + QStringLiteral("/bin"));
    ASSERT_TRUE(testsupport::copySleepTo(safari));
    KxSetExecutableNamesForBundleIdentifierLookup([safari](const QString &id) {
        return id == QLatin1String("com.apple.Safari") ? QStringList{safari} : QStringList();
    });
    const BrowfilePtr b = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    // The reads of /proc are made here, one by one, instead of once a second.
    watcher->start(24 * 3600 * 1000);
    watcher->setBrowfilesToWatchQuit({b});
    watcher->setWatchingBrowfiles(true);
    const auto twoPolls = [&](const std::function<bool()> &seen) {
        for (int i = 0; i < 2 && !seen(); ++i)
            watcher->processWatcher().poll();
        return seen();
    };

    // Two processes of one browser: it launches with the first and quits with the last.
    QProcess first, second;
    first.start(safari, {QStringLiteral("30")});
    second.start(safari, {QStringLiteral("30")});
    ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
    EXPECT_TRUE(twoPolls([&] { return said.contains(QStringLiteral("Safari launched.")); }));
    first.kill();
    first.waitForFinished();
    twoPolls([] { return false; });
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char('|')).toStdString();
    second.kill();
    second.waitForFinished();
    EXPECT_TRUE(twoPolls([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("job %1 1").arg(b->identifier())});
    EXPECT_EQ(said.count(QStringLiteral("Safari launched.")), 1);
    EXPECT_EQ(said.count(QStringLiteral("Safari quit.")), 1);
}

TEST_F(OtherAppWatcherTest, QuitsActOnlyWhileWatchingButTheMainApplicationAlways)
{
    const BrowfilePtr b = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    watcher->setBrowfilesToWatchQuit({b});
    watcher->handleAppTerminate(QStringLiteral("com.apple.Safari"));
    watcher->handleAppLaunch(QStringLiteral("org.quendle.Quendle"));
    watcher->handleAppTerminate(QStringLiteral("org.quendle.Quendle"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("Quendle launched"), QStringLiteral("Quendle quit")}));
    // Bundle identifiers of two or four parts are not announced.
    said.clear();
    watcher->handleAppLaunch(QStringLiteral("org.example"));
    watcher->handleAppLaunch(QStringLiteral("org.example.a.b"));
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(OtherAppWatcherTest, TheMainApplicationIsItsPresenceInTheSessionNotAProcessOfItsName)
{
    // The launches of the main application come from the bus; /proc is not read here.
    watcher->start(24 * 3600 * 1000);
    ASSERT_TRUE(testsupport::OwnSessionEnvironment::current()->startDecoy(QStringLiteral("Quendle")));
    // A Quendle of another home, in this very session.
    QProcessEnvironment otherHome = QProcessEnvironment::systemEnvironment();
    otherHome.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/other-home/.config"));
    QString answer;
    auto stranger = testsupport::startTestHolder({QStringLiteral("--presence"), QStringLiteral("org.quendle.Quendle")},
                                                 otherHome, &answer);
    ASSERT_EQ(answer, QStringLiteral("ready"));
    // Then ours: its launch is the first event.
    auto quendle = testsupport::startTestHolder({QStringLiteral("--presence"), QStringLiteral("org.quendle.Quendle")},
                                                QProcessEnvironment::systemEnvironment(), &answer);
    ASSERT_EQ(answer, QStringLiteral("ready"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("Quendle launched")});
    EXPECT_TRUE(said.contains(QStringLiteral("Quendle launched."))) << said.join('|').toStdString();
    EXPECT_TRUE(watcher->mainApplicationIsRunning());
    // Killed: it quit all the same.
    testsupport::stopTestHolder(*quendle, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.last(), QStringLiteral("Quendle quit"));
    EXPECT_FALSE(watcher->mainApplicationIsRunning());
    testsupport::stopTestHolder(*stranger, true);
}

}  // namespace
