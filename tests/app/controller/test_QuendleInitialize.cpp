// Start-up and quit checks of the main application: the login items at quit, the earlier
// product's preferences on a first run. (The watcher stopped for an upgrade: test_VigilorControl.)
#include "app/controller/QuendleInitialize.h"
#include "support/SleepCopy.h"

#include "../document/DocumentTestEnv.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLoginItems.h"
#include "platform/ProcessScanner.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

class QuendleInitializeTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        QuendleSetVigilorExecutablePathForTesting(root + QStringLiteral("/ours/Vigilor"));
    }
    void TearDown() override
    {
        QuendleSetVigilorExecutablePathForTesting(QString());
        DocumentTestEnv::TearDown();
    }
};

}  // namespace

TEST_F(QuendleInitializeTest, QuitLeavesOneWatcherLoginItemAndRemovesTheApplicationsOwn)
{
    gAppName = QStringLiteral("Quendle");
    const QString ours = QuendleVigilorExecutablePath();
    const QString old = root + QStringLiteral("/old/libexec/quendle/Vigilor");
    const QString app = root + QStringLiteral("/old/bin/Quendle");
    const auto isItem = [](const QString &path) {
        bool is = false;
        EXPECT_EQ(KxTryIsLoginItem(path, &is), kKxLoginItemAnswered);
        return is;
    };

    // A single watcher item, wherever it points, stays.
    ASSERT_EQ(KxTryAddDeleteUserLoginItem(old, false, true), kKxLoginItemAdded);
    QuendleCheckLoginItems();
    EXPECT_TRUE(isItem(old));
    EXPECT_TRUE(backEnd().transcript().isEmpty()) << transcript().toStdString();

    // With ours beside it, the other one goes, and ours stays.
    ASSERT_EQ(KxTryAddDeleteUserLoginItem(ours, false, true), kKxLoginItemAdded);
    ASSERT_EQ(KxTryAddDeleteUserLoginItem(app, false, true), kKxLoginItemAdded);
    QuendleCheckLoginItems();
    EXPECT_FALSE(isItem(old));
    EXPECT_TRUE(isItem(ours));
    // The application itself is never a login item: said, removed, reported.
    EXPECT_FALSE(isItem(app));
    ASSERT_EQ(backEnd().transcript().size(), 2) << transcript().toStdString();
    EXPECT_TRUE(backEnd().transcript().at(0).contains(QStringLiteral("QuendleNotAllowedInYour")));
    EXPECT_TRUE(backEnd().transcript().at(1).contains(QStringLiteral("QuendleRemovedFromYour")));
}

TEST_F(QuendleInitializeTest, FirstRunNoticesTheEarlierProductsPreferences)
{
    struct Case {
        const char *name;
        QByteArray contents;  // null: no file
        int stateAfter;
        const char *says;
    };
    const Case cases[] = {
        {"no file", QByteArray(), 5, nullptr},
        {"readable", "<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>", 4, "It worked"},
        {"unreadable", "not a property list at all", 4, "could not read any"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QuendleOrdinexPrefsPath());
        if (!c.contents.isNull())
            write(QuendleOrdinexPrefsPath(), c.contents);
        backEnd().clearTranscript();
        gUpgradeState = 5;
        QuendleNoticeOrdinexPrefs();
        EXPECT_EQ(gUpgradeState, c.stateAfter);
        if (c.says)
            EXPECT_TRUE(transcript().contains(QLatin1String(c.says))) << transcript().toStdString();
        else
            EXPECT_TRUE(transcript().isEmpty());
    }
    // Later launches never look.
    gUpgradeState = 0;
    backEnd().clearTranscript();
    QuendleNoticeOrdinexPrefs();
    EXPECT_EQ(gUpgradeState, 0);
    EXPECT_TRUE(transcript().isEmpty());
}
