// The real Vigilor, run as its own process in a temporary home beside a stand-in Quendle that
// records each start. Its minutes are shrunk a hundredfold.
#include "../app/stores/CollectionTestEnv.h"
#include "support/TestSupport.h"

#include "app/stores/Browfile.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>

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
        write(tree + QStringLiteral("/bin/Quendle"),
              QStringLiteral("#!/bin/sh\necho \"started $#\" >> '%1'\n").arg(runs).toUtf8());
        QFile::setPermissions(tree + QStringLiteral("/bin/Quendle"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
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
    QString debugLog() const { return QString::fromUtf8(testsupport::readFile(home() + QStringLiteral("/Desktop/Vigilor.txt"))); }
    Value handedOver() const
    {
        UserDefaults::synchronizeDomain(kQuendle);
        return UserDefaults::objectForKeyInDomain(QStringLiteral("fromVigilor_browfilesWithDupes"), kQuendle);
    }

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
    EXPECT_NE(testsupport::readFile(safari->filePath()), bookmarks);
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
    settings({QStringLiteral("watchFile")});
    QProcess p;
    start(p, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return debugLog().contains(QStringLiteral("Announce: Begin watching")); }))
        << debugLog().toStdString();
    const QString folder = QFileInfo(safari->filePath()).absolutePath();
    write(folder + QStringLiteral("/incoming.tmp"), "x");
    ::rename(QFile::encodeName(folder + QStringLiteral("/incoming.tmp")).constData(),
             QFile::encodeName(folder + QStringLiteral("/renamed.tmp")).constData());
    // 180 s shrunk to 1.8 s; the save's own change is dropped afterwards.
    ASSERT_TRUE(testsupport::waitUntil([&] { return debugLog().contains(QStringLiteral("Announce: Saved")); }, 15000))
        << debugLog().toStdString();
    // The save's rename comes back as a change, dropped once; a later event of the same save
    // may arm another job, which finds the collection sorted.
    testsupport::waitUntil([&] { return debugLog().contains(QStringLiteral("ree armed")); }, 3000);
    QThread::msleep(2500);
    EXPECT_EQ(debugLog().count(QStringLiteral("Announce: sorting ")), 1) << debugLog().toStdString();
    EXPECT_EQ(debugLog().count(QStringLiteral("Announce: Saved")), 1);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Announce: Safari ree armed")));
    EXPECT_NE(testsupport::readFile(safari->filePath()), bookmarks);
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(5000));
}

}  // namespace
