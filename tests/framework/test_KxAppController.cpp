/*
 * Runs the application launch against a temporary settings tree and made-up bundles, and checks
 * what it leaves behind in globals, registered defaults, settings files, alerts and opened
 * addresses. A test writes the state an earlier run would have left, calls launch and reads the
 * results. The hooks installed by SetUp point into the fixture, so they have to be reset before it
 * goes away. Several launches in one test stand for several processes, since launch drops the
 * cached settings first, but the globals keep their values from one launch to the next.
 */
#include <gtest/gtest.h>

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxAppController.h"
#include "framework/KxAppHooks.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxUndoManager.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using platform::Dict;
using platform::PropertyList;
using platform::UserDefaults;
using platform::Value;

namespace {

// Two settings domains: kApp is the program being launched, and kHost is the application whose
// settings it reads when it runs as a watcher.
const QString kApp = QStringLiteral("org.quendle.LaunchTest");
const QString kHost = QStringLiteral("org.quendle.LaunchHost");

// A delegate that records what the launch asked of it.
class TestController : public KxAppController {
public:
    // The launch runs in the constructor body, when the members below have their initial values
    // and virtual calls already reach this class. Started from the base class constructor, it
    // would not reach these overrides. The result is kept because a constructor cannot return it.
    TestController(const QString &host, bool gotGUI) { launched = initWithHostAppBundleIdentifier(host, gotGUI); }
    void handleLaunchVariables(uint32_t flags) override { launchFlags = flags; }
    void removeLegacyCronJob() override { ++cronJobRemovals; }
    void setUpMainMenu() override { ++menuSetUps; }

    bool launched = false;
    // Starts at a value other than 0, so that a launch without modifier keys, which reports 0, can
    // be told from one that never calls handleLaunchVariables.
    uint32_t launchFlags = 0xffffffff;
    int cronJobRemovals = 0;
    int menuSetUps = 0;
};

// A temporary XDG tree with a fake application bundle and a fake framework bundle.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // qgetenv returns a null array for an unset variable, and TearDown uses that to tell unset
        // from set but empty.
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath("config")));
        qunsetenv("QUENDLE_VERBOSE_LOG");
        // Done after the path has changed, so that settings cached under the previous folder are
        // not carried into this test.
        UserDefaults::resetForTesting();

        QDir().mkpath(root_.filePath("app/en.lproj"));
        QDir().mkpath(root_.filePath("app/help"));
        QDir().mkpath(root_.filePath("fw"));
        ASSERT_TRUE(testsupport::writeFile(root_.filePath("app/en.lproj/Localizable.strings"),
                                           "\"000_language\" = \"en\";\n"));
        ASSERT_TRUE(testsupport::writeFile(root_.filePath("app/help/Support.html"),
                                           "<html><h2 id=\"GettingHelp\">Getting help</h2></html>\n"));
        // The keys are named for the layers that hold them: "onlyFramework" is here alone, "both"
        // is also in the application's file, and "userSet" is in both files and is meant to be
        // overridden by the user's own. The blank forumURL is what SupportAndForumPages starts
        // from.
        writePlist("fw/DefaultDefaults.plist",
                   Dict{{"onlyFramework", "fw"}, {"both", "fw"}, {"userSet", "fw"}, {"forumURL", ""}});
        // A version among the defaults must not count as the user's recorded version.
        writePlist("app/DefaultDefaults.plist", Dict{{"both", "app"}, {"userSet", "app"}, {"versionString", "9.9"}});
        // The two versions differ on purpose: 421 is what gCFBundleVersion and the log show, while
        // 4.2.1 is what gets recorded as versionString and compared for upgrades.
        setInfo(Dict{{"CFBundleIdentifier", kApp},
                     {"CFBundleExecutable", "LaunchTest"},
                     {"CFBundleVersion", "421"},
                     {"CFBundleShortVersionString", "4.2.1"},
                     {"CFBundleHelpBookName", "LaunchTest Help"}});
        frameworkBundle_ = std::make_unique<platform::Bundle>("KxApp", root_.filePath("fw"), QString(), Dict());
        // The hooks capture this fixture, so they must not be called once it is destroyed.
        KxAppHooks::frameworkBundle = [this] { return frameworkBundle_.get(); };
        KxAppHooks::openURL = [this](const QUrl &url) {
            opened_ << url;
            return true;
        };
        // Counts the request and returns, so the test program lives on and the state after a
        // failed launch can be examined.
        KxAppHooks::terminateApplication = [this] { ++terminations_; };

        auto backEnd = std::make_unique<KxAlertScriptedBackEnd>();
        // Taken before the move; the shared alert owns the back end afterwards.
        alertBackEnd_ = backEnd.get();
        KxAlert::sharedAlert().setBackEnd(std::move(backEnd));
    }

    void TearDown() override
    {
        // Has to happen while the fixture still exists, because the hooks installed in SetUp hold
        // pointers to it.
        KxAppHooks::resetToDefaults();
        UserDefaults::resetForTesting();
        // A variable that was unset at the start is removed again; setting it to an empty value
        // would leave it present in the environment.
        if (savedConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        qunsetenv("QUENDLE_VERBOSE_LOG");
    }

    // Replaces the main bundle, which destroys the previous one, so a pointer obtained earlier
    // must not be kept. The hook reads the member at each call, and a later launch therefore sees
    // the new info dictionary.
    void setInfo(const Dict &info)
    {
        mainBundle_ = std::make_unique<platform::Bundle>("LaunchTest", root_.filePath("app"), QString(), info);
        KxAppHooks::mainBundle = [this] { return mainBundle_.get(); };
    }

    void writePlist(const QString &relative, const Dict &values)
    {
        // The settings folder config/quendle does not exist until the first file is written there.
        QDir().mkpath(QFileInfo(root_.filePath(relative)).absolutePath());
        // A failed assertion in a helper leaves only the helper, so the calling test would carry
        // on without its file, though it is marked as failed.
        ASSERT_TRUE(testsupport::writeFile(root_.filePath(relative), PropertyList::writeXml(Value(values))));
    }

    // What another process (or an earlier run) left in a domain's settings file.
    void writeDomainFile(const QString &domain, const Dict &values)
    {
        writePlist("config/quendle/" + domain + ".plist", values);
    }

    // Reads the file itself and bypasses UserDefaults, so it shows what was really saved and not
    // registered or cached values. Contents that are no dictionary give a nil value, and so does
    // an absent key.
    Value domainFileValue(const QString &domain, const QString &key) const
    {
        const QString path = root_.filePath("config/quendle/" + domain + ".plist");
        const Value all = PropertyList::read(testsupport::readFile(path));
        return all.isDict() ? all.dict().value(key) : Value();
    }

    // A new process: nothing cached.
    std::unique_ptr<TestController> launch(const QString &host, bool gotGUI)
    {
        UserDefaults::resetForTesting();
        // In an assignment such as controller = launch(...) the new controller is complete before
        // the old one is destroyed, so both exist for a moment.
        return std::make_unique<TestController>(host, gotGUI);
    }

    QTemporaryDir root_;
    QByteArray savedConfigHome_;
    std::unique_ptr<platform::Bundle> mainBundle_;
    std::unique_ptr<platform::Bundle> frameworkBundle_;
    KxAlertScriptedBackEnd *alertBackEnd_ = nullptr;
    QList<QUrl> opened_;
    int terminations_ = 0;
};

}  // namespace

// Three launches in a row over one settings file: nothing recorded yet, the same version again,
// and then a newer version.
TEST_F(LaunchTest, FirstRunThenSameVersion)
{
    auto controller = launch({}, true);
    ASSERT_TRUE(controller->launched);
    EXPECT_EQ(KxAppController::applicationDelegate(), controller.get());
    EXPECT_TRUE(gGotGUI);
    EXPECT_EQ(UserDefaults::applicationIdentifier(), kApp);
    EXPECT_EQ(gCFBundleVersion, "421");
    EXPECT_EQ(gLanguageCode, "en");
    EXPECT_EQ(gCFHelpBookName, "LaunchTest Help");
    // Nothing is recorded in the user's file, so the previous version is 0.0.0 and the upgrade
    // state 5. The 9.9 among the application's defaults would show up here if registered values
    // were consulted.
    EXPECT_EQ(gPreviousVersion, (KxVersion{0, 0, 0}));
    EXPECT_EQ(gUpgradeState, 5);
    ASSERT_NE(controller->undoManager(), nullptr);
    EXPECT_TRUE(controller->hostAppBundleIdentifier().isNull());
    EXPECT_EQ(oYES, Value(true));
    EXPECT_EQ(oNO, Value(false));
    EXPECT_EQ(oMIXED.toInt(), -1);
    EXPECT_EQ(oNIL.toInt(), 2147483647);
    EXPECT_EQ(terminations_, 0);
    // An ordinary launch must not put up an alert, and the scripted back end would have noted one.
    EXPECT_TRUE(alertBackEnd_->transcript().isEmpty());
    // The running version is on disk at once.
    EXPECT_EQ(domainFileValue(kApp, "versionString"), Value("4.2.1"));

    controller = launch({}, true);
    EXPECT_EQ(gPreviousVersion, (KxVersion{4, 2, 1}));
    EXPECT_EQ(gUpgradeState, 0);

    // A newer build finds the recorded version.
    setInfo(Dict{{"CFBundleIdentifier", kApp}, {"CFBundleVersion", "430"}, {"CFBundleShortVersionString", "4.3"}});
    controller = launch({}, true);
    // Going from 4.2.1 to 4.3 changes the second number and gives 2. The watcher test goes from
    // 3.0 to 4.2.1, changes the first number and gets 3.
    EXPECT_EQ(gUpgradeState, 2);
    EXPECT_EQ(domainFileValue(kApp, "versionString"), Value("4.3"));
}

TEST_F(LaunchTest, DefaultsPrecedenceUserOverApplicationOverFramework)
{
    // Has to be in place before the launch, as the file of a user who changed one setting in an
    // earlier run.
    writeDomainFile(kApp, Dict{{"userSet", "user"}});
    auto controller = launch({}, true);
    UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("onlyFramework"), "fw");
    EXPECT_EQ(defaults.stringForKey("both"), "app");
    EXPECT_EQ(defaults.stringForKey("userSet"), "user");
    // Registered values are not written into the user's file.
    EXPECT_TRUE(domainFileValue(kApp, "both").isNil());
    // Missing resources register nothing and the launch goes on.
    QFile::remove(root_.filePath("fw/DefaultDefaults.plist"));
    // Registered values are dropped at the start of the launch, so a nil "onlyFramework"
    // afterwards means that nothing was registered from the removed file.
    controller = launch({}, true);
    EXPECT_TRUE(controller->launched);
    EXPECT_TRUE(UserDefaults::standard().objectForKey("onlyFramework").isNil());
    EXPECT_EQ(UserDefaults::standard().stringForKey("both"), "app");
}

TEST_F(LaunchTest, WatcherReadsHostSettingsAndLeavesVersionAlone)
{
    // "both" is set here and registered by the application and the framework, which shows where
    // the host ranks. The user's "userSet" in the watcher's own file does the same for the layer
    // above the host.
    writeDomainFile(kHost, Dict{{"hostOnly", "h"}, {"both", "host"}, {"versionString", "3.0"}});
    writeDomainFile(kApp, Dict{{"userSet", "watcher"}});
    auto controller = launch(kHost, false);
    ASSERT_TRUE(controller->launched);
    EXPECT_FALSE(gGotGUI);
    EXPECT_EQ(controller->hostAppBundleIdentifier(), kHost);
    UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.suites(), QStringList{kHost});
    EXPECT_EQ(defaults.stringForKey("hostOnly"), "h");
    EXPECT_EQ(defaults.stringForKey("both"), "host");      // the host's setting beats registered values
    EXPECT_EQ(defaults.stringForKey("userSet"), "watcher");  // its own beats the host's
    // The version recorded by the host counts; the watcher records none of its own.
    EXPECT_EQ(gPreviousVersion, (KxVersion{3, 0, 0}));
    EXPECT_EQ(gUpgradeState, 3);
    EXPECT_TRUE(domainFileValue(kApp, "versionString").isNil());
    EXPECT_EQ(domainFileValue(kHost, "versionString"), Value("3.0"));

    // A host that has no settings yet adds an empty suite.
    controller = launch("org.quendle.NoSuchHost", false);
    EXPECT_TRUE(controller->launched);
    EXPECT_EQ(UserDefaults::standard().suites(), QStringList{"org.quendle.NoSuchHost"});
    // The earlier watcher launch left no version in its own file and this host has none either, so
    // the launch counts as one without a previous version.
    EXPECT_EQ(gUpgradeState, 5);
}

TEST_F(LaunchTest, LegacyVersionKey)
{
    // A real old version: the delegate clears the crontab once and the key goes.
    writeDomainFile(kApp, Dict{{"keyVersionString", "2.1"}});
    auto controller = launch({}, true);
    // The key is gone from the file after this launch, and that is what keeps the next one from
    // asking for the removal again.
    EXPECT_EQ(controller->cronJobRemovals, 1);
    EXPECT_TRUE(domainFileValue(kApp, "keyVersionString").isNil());
    controller = launch({}, true);
    EXPECT_EQ(controller->cronJobRemovals, 0);

    // A major version of 0 is left alone.
    writeDomainFile(kApp, Dict{{"keyVersionString", "0.5"}});
    controller = launch({}, true);
    EXPECT_EQ(controller->cronJobRemovals, 0);
    // The key is still there, so the missing call is due to the major version 0 and not to an
    // absent key.
    EXPECT_EQ(domainFileValue(kApp, "keyVersionString"), Value("0.5"));
}

TEST_F(LaunchTest, MissingBundleVersionEndsTheLaunch)
{
    // CFBundleVersion is the entry left out. The short version is present, so it alone is not
    // enough for a launch.
    setInfo(Dict{{"CFBundleIdentifier", kApp}, {"CFBundleShortVersionString", "4.2.1"}});
    // Globals survive from earlier launches, even from other tests. Cleared here, a null value
    // afterwards shows that the launch stopped before it set the language.
    gLanguageCode = QString();
    auto controller = launch({}, true);
    EXPECT_FALSE(controller->launched);
    EXPECT_EQ(terminations_, 1);
    ASSERT_EQ(alertBackEnd_->transcript().size(), 1);
    EXPECT_TRUE(alertBackEnd_->transcript().at(0).startsWith("sorry | couldNotLaunch"))
        << alertBackEnd_->transcript().at(0).toStdString();
    // The alert was shown and answered within the launch, which also has to take it down again.
    EXPECT_FALSE(KxAlert::sharedAlert().isVisible());
    EXPECT_TRUE(gLanguageCode.isNull());
    // The upgrade state is computed anyway, and the defaults are registered.
    EXPECT_EQ(gUpgradeState, 5);
    EXPECT_EQ(UserDefaults::standard().stringForKey("both"), "app");
}

TEST_F(LaunchTest, LaunchModifiers)
{
    auto controller = launch({}, true);
    EXPECT_EQ(controller->launchFlags, 0u);

    // Stands in for the keys held down at launch; the hook is asked anew at each one.
    KxAppHooks::launchModifierFlags = [] { return KxAlternateKeyMask; };
    controller = launch({}, true);
    EXPECT_EQ(controller->launchFlags, KxAlternateKeyMask);

    qputenv("QUENDLE_VERBOSE_LOG", "1");
    controller = launch({}, true);
    // The variable adds the Command and Shift bits to what the hook reports and does not replace
    // it, so the Alternate bit stays. A value of "0" adds nothing, as the last launch here shows.
    EXPECT_EQ(controller->launchFlags, KxAlternateKeyMask | KxCommandKeyMask | KxShiftKeyMask);

    qputenv("QUENDLE_VERBOSE_LOG", "0");
    controller = launch({}, true);
    EXPECT_EQ(controller->launchFlags, KxAlternateKeyMask);
}

// Without a user interface neither the colour and font hooks nor the menu set-up may run. With
// one, the colours and fonts are made during the launch, in that order, while the menu waits for
// applicationDidFinishLaunching.
TEST_F(LaunchTest, UserInterfaceHooksOnlyWithUserInterface)
{
    QStringList calls;
    KxAppHooks::createGlobalColorObjects = [&] { calls << "colours"; };
    KxAppHooks::createGlobalFontObjects = [&] {
        calls << "fonts";
        // Made before the default settings are registered: a size only they hold is not seen.
        EXPECT_TRUE(UserDefaults::standard().objectForKey("both").isNil());
    };

    auto controller = launch(kHost, false);
    controller->applicationDidFinishLaunching();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(controller->menuSetUps, 0);

    controller = launch({}, true);
    EXPECT_EQ(calls, (QStringList{"colours", "fonts"}));
    EXPECT_EQ(controller->menuSetUps, 0);
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(controller->menuSetUps, 1);
}

TEST_F(LaunchTest, SupportAndForumPages)
{
    auto controller = launch({}, true);
    ASSERT_EQ(KxAppHelpBookFolder(), root_.filePath("app/help"));
    controller->support();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.at(0), QUrl::fromLocalFile(root_.filePath("app/help/Support.html")));
    // Only pages inside the book.
    EXPECT_FALSE(KxAppOpenHelpPage("Missing.html"));
    // This file exists on disk, so its refusal cannot be put down to a missing file.
    EXPECT_FALSE(KxAppOpenHelpPage("../en.lproj/Localizable.strings"));
    EXPECT_EQ(opened_.size(), 1);

    // The registered default has no address, nor has a setting that is no web address: the
    // help book's page on getting help opens instead, never the setting's text.
    opened_.clear();
    controller->forum();
    for (const char *bad : {"http://", "javascript:alert(1)", "file:///etc/passwd", "forum"}) {
        UserDefaults::standard().setObject(Value(bad), "forumURL");
        // Four unusable settings plus the call before the loop, which used the registered blank
        // one, make the five identical addresses expected below.
        controller->forum();
    }
    QUrl gettingHelp = QUrl::fromLocalFile(root_.filePath("app/help/Support.html"));
    // The fragment is the id of the heading that SetUp wrote into Support.html.
    gettingHelp.setFragment(QStringLiteral("GettingHelp"));
    EXPECT_EQ(opened_, QList<QUrl>(5, gettingHelp));
    opened_.clear();
    UserDefaults::standard().setObject(Value("https://forum.example.org/board"), "forumURL");
    controller->forum();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.at(0), QUrl("https://forum.example.org/board"));

    // Without the help folder no page opens.
    opened_.clear();
    QDir(root_.filePath("app/help")).removeRecursively();
    // Launched again so that the help folder is looked for after its removal.
    controller = launch({}, true);
    EXPECT_TRUE(KxAppHelpBookFolder().isEmpty());
    controller->support();
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(LaunchTest, WillTerminateClosesTheLogFile)
{
    auto controller = launch({}, true);
    controller->applicationWillTerminate();  // no log file: nothing

    QFile log(root_.filePath("launch.log"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    // The global only borrows the local file object, and the controller closes the file without
    // clearing the pointer for the test's sake. It is therefore reset below before log goes out of
    // scope.
    gLogFileHandle = &log;
    controller->applicationWillTerminate();
    EXPECT_FALSE(log.isOpen());
    gLogFileHandle = nullptr;
}

TEST_F(LaunchTest, LogFileGetsTheSystemAndSettings)
{
    writeDomainFile(kApp, Dict{{"userSet", "in the file"}});
    QFile log(root_.filePath("launch.log"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    // The log file and the logging level have to be in place before the launch, since the lines
    // checked below are written during it.
    gLogFileHandle = &log;
    const int savedLogging = gLogging;
    gLogging = 5;
    auto controller = launch({}, true);
    // Level and handle are put back before the file is closed, so that later code does not log to
    // a closed file. Closing also flushes the buffered text, and the file can then be read in
    // full.
    gLogging = savedLogging;
    gLogFileHandle = nullptr;
    log.close();

    const QString text = QString::fromUtf8(testsupport::readFile(log.fileName()));
    EXPECT_TRUE(text.contains("Gestalt 'sysv' = 0x")) << text.toStdString();
    EXPECT_TRUE(text.contains("Preferences File:\n")) << text.toStdString();
    // The value comes from the user's settings file, so the log holds that file's contents and not
    // just its heading.
    EXPECT_TRUE(text.contains("in the file"));
    EXPECT_TRUE(text.contains("Running version \"421\""));
    // The file has settings but no versionString, so the state is that of a launch without a
    // previous version.
    EXPECT_TRUE(text.contains("Determined upgradeState = 5"));
}
