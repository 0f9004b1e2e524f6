// The real Vigilor, run as its own process in a desktop session of its own (its bus, runtime
// folder and home) beside a stand-in Quendle that records each start and then takes Quendle's
// place in the session. Processes named Quendle and Vigilor that are nothing of ours run
// beside them throughout. Its minutes are shrunk a hundredfold.
#include "../app/stores/CollectionTestEnv.h"
#include "support/PrivateSession.h"
#include "support/TestHolderProcess.h"
#include "support/TestSupport.h"

#include "app/stores/Browfile.h"
#include "platform/Bundle.h"
#include "platform/CollectionLock.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

#include <signal.h>

using platform::PropertyList;
using platform::UserDefaults;
using platform::Value;

namespace {

const QString kSafariFixture = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
const QString kQuendle = QStringLiteral("org.quendle.Quendle");

// The first bookmark (leaf) below item, with the list that holds it.
Value *firstLeaf(Value &item, Value **holder)
{
    Value *children = item.isDict() ? item.mutableDict().find_value(QStringLiteral("Children")) : nullptr;
    if (!children || !children->isArray())
        return nullptr;
    for (Value &child : children->mutableArray()) {
        if (child.dict().value(QStringLiteral("WebBookmarkType")).toString() == QLatin1String("WebBookmarkTypeLeaf")) {
            *holder = children;
            return &child;
        }
        if (Value *found = firstLeaf(child, holder))
            return found;
    }
    return nullptr;
}

class VigilorProcessTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        const QString build = qEnvironmentVariable("QUENDLE_BUILD_DIR");
        ASSERT_FALSE(build.isEmpty());
        ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + kSafariFixture);
        // An install tree of our own: a copy of the watcher (so that no other test's look for
        // the build tree's watcher finds it) beside the stand-in Quendle.
        tree = root + QStringLiteral("/tree");
        vigilor = tree + QStringLiteral("/libexec/quendle/Vigilor");
        QDir().mkpath(tree + QStringLiteral("/libexec/quendle"));
        QDir().mkpath(tree + QStringLiteral("/bin"));
        ASSERT_TRUE(QFile::copy(build + QStringLiteral("/libexec/quendle/Vigilor"), vigilor));
        QFile::setPermissions(vigilor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        runs = root + QStringLiteral("/quendle-runs");
        // The stand-in Quendle notes its start and its pid, then holds Quendle's presence in
        // the session until it is stopped.
        const QString standIn = tree + QStringLiteral("/bin/quendle-test-holder");
        ASSERT_TRUE(testsupport::copyTestHolderTo(standIn));
        write(tree + QStringLiteral("/bin/Quendle"),
              QStringLiteral("#!/bin/sh\necho \"started $$\" >> '%1'\nexec '%2' --presence org.quendle.Quendle\n")
                  .arg(runs, standIn)
                  .toUtf8());
        QFile::setPermissions(tree + QStringLiteral("/bin/Quendle"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        session = std::make_unique<testsupport::PrivateSession>(root + QStringLiteral("/session"));
        ASSERT_TRUE(session->isValid());
        session->setHome(home());
        session->setConfig(root + QStringLiteral("/config"));
        ASSERT_TRUE(session->startDecoy(QStringLiteral("Quendle")));
        ASSERT_TRUE(session->startDecoy(QStringLiteral("Vigilor")));

        // Quendle of this version ran last, so the watcher does not hand over at once.
        const Value version = platform::Bundle::mainBundle()->objectForInfoDictionaryKey(
            QStringLiteral("CFBundleShortVersionString"));
        UserDefaults::standard().setObject(version, QStringLiteral("versionString"));
        UserDefaults::standard().synchronize();

        // This home's Safari collection, unsorted, with one bookmark twice.
        Value plist = PropertyList::read(testsupport::readFile(testsupport::realworldFixturesDir() + kSafariFixture));
        Value *holder = nullptr;
        Value *leaf = firstLeaf(plist, &holder);
        ASSERT_TRUE(leaf);
        Value twin = *leaf;
        twin.mutableDict().insert(QStringLiteral("WebBookmarkUUID"), Value("6A1C6C43-6B1C-4BD2-9E5B-2F5E4B0E7A11"));
        holder->mutableArray().push_back(twin);
        safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
        ASSERT_TRUE(safari);
        bookmarks = PropertyList::write(plist, platform::PlistFormat::Xml);
        write(safari->filePath(), bookmarks);
    }

    void TearDown() override
    {
        // The stand-in Quendles the watcher started.
        for (const QString &line : QString::fromUtf8(testsupport::readFile(runs)).split(QLatin1Char('\n')))
            if (const pid_t pid = pid_t(line.section(QLatin1Char(' '), 1).toLong()); pid > 0)
                ::kill(pid, SIGKILL);
        for (auto &p : holders)
            testsupport::stopTestHolder(*p, true);
        session.reset();
        CollectionTestEnv::TearDown();
    }

    void settings(const QStringList &on)
    {
        for (const char *key : {"watchLogin", "watchFile", "watchQuit", "showDupesIfAny", "barkAfterSort"})
            safari->setPrefBool(on.contains(QLatin1String(key)), QLatin1String(key));
        UserDefaults::standard().synchronize();
    }

    void start(QProcess &p, bool debugLog = false)
    {
        if (debugLog) {
            UserDefaults::standard().setBool(true, QStringLiteral("VigilorWriteLogFile"));
            UserDefaults::standard().synchronize();
        }
        QProcessEnvironment env = session->environment();
        env.insert(QStringLiteral("QUENDLE_VIGILOR_TIME_SCALE"), QStringLiteral("0.01"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(vigilor, {});
        ASSERT_TRUE(p.waitForStarted());
    }
    int finish(QProcess &p, int ms = 20000)
    {
        EXPECT_TRUE(p.waitForFinished(ms));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    int quendleStarts() const { return QString::fromUtf8(testsupport::readFile(runs)).count(QStringLiteral("started")); }
    QString debugLog() const { return QString::fromUtf8(testsupport::readFile(home() + QStringLiteral("/.local/state/quendle/Vigilor.txt"))); }
    Value handedOver() const
    {
        UserDefaults::synchronizeDomain(kQuendle);
        return UserDefaults::objectForKeyInDomain(QStringLiteral("fromVigilor_browfilesWithDupes"), kQuendle);
    }

    // Another process of the session that holds what the arguments say (see TestHolder.cpp),
    // with the session's settings or those of another home.
    QProcess &hold(const QStringList &args, bool otherHome = false)
    {
        QProcessEnvironment env = session->environment();
        if (otherHome)
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/other-home/.config"));
        QString answer;
        holders.push_back(testsupport::startTestHolder(args, env, &answer));
        EXPECT_EQ(answer, QStringLiteral("ready"));
        return *holders.back();
    }
    // The watcher, started in debug mode to watch Safari's folder, once it watches.
    void startWatchingTheFile(QProcess &p)
    {
        settings({QStringLiteral("watchFile")});
        start(p, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return debugLog().contains(QStringLiteral("Announce: Begin watching")); }))
            << debugLog().toStdString();
    }
    int count(const QString &what) const { return debugLog().count(what); }
    bool waitForMore(const QString &what, int than, int ms = 15000) const
    {
        return testsupport::waitUntil([&] { return count(what) > than; }, ms);
    }
    QString folder() const { return QFileInfo(safari->filePath()).absolutePath(); }
    // A write in the watched folder that leaves the collection as it is.
    void touchFolder(const QString &name)
    {
        write(folder() + QLatin1Char('/') + name + QStringLiteral(".tmp"), "x");
        ::rename(QFile::encodeName(folder() + QLatin1Char('/') + name + QStringLiteral(".tmp")).constData(),
                 QFile::encodeName(folder() + QLatin1Char('/') + name).constData());
    }

    std::unique_ptr<testsupport::PrivateSession> session;
    std::vector<std::unique_ptr<QProcess>> holders;
    QString tree, vigilor, runs;
    BrowfilePtr safari;
    QByteArray bookmarks;
};

TEST_F(VigilorProcessTest, AtLoginItSortsTheCollectionHandsItsDuplicatesOverAndQuits)
{
    // The bark at the end plays where there is a sound output and is silent here.
    settings({QStringLiteral("watchLogin"), QStringLiteral("showDupesIfAny"), QStringLiteral("barkAfterSort")});
    QProcess p;
    start(p, true);
    EXPECT_EQ(finish(p), 0);
    EXPECT_NE(testsupport::readFile(safari->filePath()), bookmarks) << debugLog().toStdString();
    EXPECT_EQ(quendleStarts(), 1);
    const Value list = handedOver();
    ASSERT_TRUE(list.isArray());
    EXPECT_EQ(list.array(), platform::Array{Value(safari->identifier())});
    // The debug mode's trace, and its key used once.
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Announce: Saved"))) << debugLog().toStdString();
    EXPECT_TRUE(UserDefaults::objectForKeyInDomain(QStringLiteral("VigilorWriteLogFile"), kQuendle).isNil());
}

TEST_F(VigilorProcessTest, StartedByQuendleItRunsNoLoginJob)
{
    settings({QStringLiteral("watchLogin")});
    UserDefaults::standard().setBool(true, QStringLiteral("QuendleLaunchedVigilor"));
    UserDefaults::standard().synchronize();
    QProcess p;
    start(p);
    EXPECT_EQ(finish(p), 0);
    EXPECT_EQ(testsupport::readFile(safari->filePath()), bookmarks);
    EXPECT_EQ(quendleStarts(), 0);
    UserDefaults::synchronizeDomain(kQuendle);
    EXPECT_TRUE(UserDefaults::objectForKeyInDomain(QStringLiteral("QuendleLaunchedVigilor"), kQuendle).isNil());
}

TEST_F(VigilorProcessTest, WithNothingToWatchItQuitsAtOnce)
{
    settings({});
    QProcess p;
    start(p);
    EXPECT_EQ(finish(p, 5000), 0);
    EXPECT_EQ(testsupport::readFile(safari->filePath()), bookmarks);
    EXPECT_EQ(quendleStarts(), 0);
}

TEST_F(VigilorProcessTest, ARenameInTheWatchedFolderGivesOneJobAfterTheDelay)
{
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(startWatchingTheFile(p));
    touchFolder(QStringLiteral("renamed.tmp"));
    // 180 s shrunk to 1.8 s; the save's own change is dropped afterwards.
    ASSERT_TRUE(waitForMore(QStringLiteral("Announce: Saved"), 0)) << debugLog().toStdString();
    // The save's rename comes back as a change, dropped once; a later event of the same save
    // may arm another job, which finds the collection sorted. A write of our own after it
    // gives a job that finds the collection sorted: once it has run, any job the save could
    // have caused has run too.
    ASSERT_TRUE(testsupport::waitUntil([&] { return debugLog().contains(QStringLiteral("ree armed")); }))
        << debugLog().toStdString();
    const int sorted = count(QStringLiteral("Already sorted"));
    touchFolder(QStringLiteral("marker"));
    ASSERT_TRUE(waitForMore(QStringLiteral("Already sorted"), sorted)) << debugLog().toStdString();
    EXPECT_EQ(count(QStringLiteral("Announce: sorting ")), 1) << debugLog().toStdString();
    EXPECT_EQ(count(QStringLiteral("Announce: Saved")), 1);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Announce: Safari ree armed")));
    EXPECT_NE(testsupport::readFile(safari->filePath()), bookmarks);
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(5000));
}

TEST_F(VigilorProcessTest, AfterTheHandOffNothingIsWrittenOrStartedUntilTheQuendleItStartedQuits)
{
    settings({QStringLiteral("watchLogin"), QStringLiteral("watchFile"), QStringLiteral("showDupesIfAny")});
    QProcess p;
    start(p, true);
    // The login job sorts, finds the duplicate and starts Quendle, whose launch is seen.
    ASSERT_TRUE(waitForMore(QStringLiteral("Announce: Quendle launched."), 0)) << debugLog().toStdString();
    EXPECT_EQ(quendleStarts(), 1);
    const QByteArray sortedByTheJob = testsupport::readFile(safari->filePath());
    EXPECT_NE(sortedByTheJob, bookmarks);

    // Quendle saves an edit (the collection as it was, unsorted): the change is seen and
    // dropped, and nothing reads or writes the file.
    const QString dropped = QStringLiteral("while watching is suspended: dropped");
    const int droppedBefore = count(dropped);
    write(safari->filePath() + QStringLiteral(".new"), bookmarks);
    ::rename(QFile::encodeName(safari->filePath() + QStringLiteral(".new")).constData(),
             QFile::encodeName(safari->filePath()).constData());
    ASSERT_TRUE(waitForMore(dropped, droppedBefore)) << debugLog().toStdString();
    EXPECT_EQ(testsupport::readFile(safari->filePath()), bookmarks);
    EXPECT_EQ(count(QStringLiteral("Announce: sorting ")), 1);
    EXPECT_EQ(quendleStarts(), 1);

    // Quendle quits (however it ends): watching goes on, and the next change starts a job.
    const QStringList lines = QString::fromUtf8(testsupport::readFile(runs)).split(QLatin1Char('\n'));
    const int resumed = count(QStringLiteral("Announce: Begin watching"));
    ASSERT_EQ(::kill(pid_t(lines.first().section(QLatin1Char(' '), 1).toLong()), SIGKILL), 0);
    ASSERT_TRUE(waitForMore(QStringLiteral("Announce: Quendle quit."), 0)) << debugLog().toStdString();
    ASSERT_TRUE(waitForMore(QStringLiteral("Announce: Begin watching"), resumed)) << debugLog().toStdString();
    touchFolder(QStringLiteral("after-quit"));
    ASSERT_TRUE(waitForMore(QStringLiteral("Announce: Saved"), 1)) << debugLog().toStdString();
    EXPECT_EQ(count(QStringLiteral("Announce: sorting ")), 2);
    EXPECT_NE(testsupport::readFile(safari->filePath()), bookmarks);
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(5000));
}

TEST_F(VigilorProcessTest, AJobLeavesACollectionAnotherProcessHoldsForLater)
{
    settings({QStringLiteral("watchLogin")});
    // The application has the collection open (another process of the session holds it).
    QProcess &application =
        hold({QStringLiteral("--lock"), platform::CollectionLock::keyForFile(safari->filePath())});
    QProcess p;
    start(p, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return debugLog().contains(QStringLiteral("in use by another process")); }))
        << debugLog().toStdString();
    EXPECT_EQ(testsupport::readFile(safari->filePath()), bookmarks);
    EXPECT_EQ(count(QStringLiteral("Announce: Saved")), 0);
    // Once it is let go (its holder killed), the job is done the next time round.
    testsupport::stopTestHolder(application, true);
    EXPECT_EQ(finish(p), 0);
    EXPECT_EQ(count(QStringLiteral("Announce: Saved")), 1) << debugLog().toStdString();
    EXPECT_NE(testsupport::readFile(safari->filePath()), bookmarks);
}

TEST_F(VigilorProcessTest, AQuendleOfAnotherHomeNeitherStopsNorSuspendsThisHomesWatcher)
{
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(startWatchingTheFile(p));
    // Another home's Quendle, on this very session bus.
    hold({QStringLiteral("--presence"), QStringLiteral("org.quendle.Quendle")}, true);
    touchFolder(QStringLiteral("renamed.tmp"));
    ASSERT_TRUE(waitForMore(QStringLiteral("Announce: Saved"), 0)) << debugLog().toStdString();
    EXPECT_FALSE(debugLog().contains(QStringLiteral("Quendle launched.")));
    EXPECT_FALSE(debugLog().contains(QStringLiteral("because Quendle is running")));
    EXPECT_EQ(p.state(), QProcess::Running);
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(5000));
}

}  // namespace
