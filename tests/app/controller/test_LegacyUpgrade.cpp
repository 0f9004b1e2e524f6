// The upgrade of settings left by earlier releases and by Ordinex: which steps a home of each
// earlier version runs, and what each step makes of the settings.
#include "AppControllerTestEnv.h"

#include "support/FakeCrontab.h"
#include "support/LogCapture.h"
#include "app/controller/LegacyPrefsUpgrade.h"
#include "app/controller/QuendleCron.h"
#include "app/stores/Store.h"
#include "framework/KxAppGlobals.h"
#include "platform/PropertyList.h"

#include <QDateTime>

using platform::Array;
using platform::Dict;
using platform::Value;
using testsupport::FakeCrontab;

namespace {

// Leaves settings as an earlier release would have stored them, runs the upgrade and compares the
// settings that result. Some tests go through launchAfter(), which plants the last-run version,
// launches and reads the steps from the log; others call a single LegacyPrefsUpgrade step
// directly, and those for the step to 3 set gPreviousVersion by hand first. Per-collection
// settings sit in the "Browfiles" dictionary under the collection's identifier, read by registry()
// and setting(), while stored() reads top-level keys from the application's own domain.
class LegacyUpgradeTest : public AppControllerTestEnv {
protected:
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
    static Dict registry() { return defaults().dictionaryForKey(QStringLiteral("Browfiles")); }
    // Reads the registry anew on each call, so it shows the state after the step just run. An
    // absent key gives a nil value, which the tests use to check that a setting is gone.
    static Value setting(const QString &identifier, const QString &key) { return registry()[identifier][key]; }
    // A value as the settings file holds it (not the registered defaults).
    static Value stored(const QString &key)
    {
        // Asking for this one domain keeps a registered default from hiding that a key was
        // removed.
        return platform::UserDefaults::objectForKeyInDomain(key, platform::UserDefaults::applicationIdentifier());
    }

    // The steps a launch ran, in order, from their log lines.
    static QStringList stepsIn(const QString &log)
    {
        // Steps are recognised by fixed pieces of their log messages, so rewording those messages
        // means changing the patterns here too. Each matching line adds an entry, so a step that
        // ran twice would be listed twice.
        QStringList steps;
        for (const QString &line : log.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("Upgrading from 1 or 2 to 3: the scheduled run")))
                steps << QStringLiteral("3");
            else if (line.contains(QStringLiteral("Upgrading to 4.2.4:")))
                steps << QStringLiteral("4.2.4");
            else if (line.contains(QStringLiteral("Upgrading to 4.4: collection")))
                steps << QStringLiteral("4.4");
        }
        return steps;
    }

    // Launches with the version last run (null: none) and answers the steps run.
    QStringList launchAfter(const char *version)
    {
        // The version has to be in place before launch(), which decides from it which steps to
        // run. With no version stored the launch counts as a first run.
        if (version)
            defaults().setObject(Value(QString::fromLatin1(version)), QStringLiteral("versionString"));
        else
            defaults().removeObject(QStringLiteral("versionString"));
        // Capturing starts before the launch, since the steps log their lines during it.
        testsupport::LogCapture log(0);
        launch();
        return stepsIn(log.text());
    }

    // Replaces the home's Safari bookmarks with a fixture whose names still carry the old tag
    // suffixes.
    void installLegacySafari()
    {
        write(safariPath, testsupport::readFile(testsupport::fixturesDir()
                                                + QStringLiteral("/safari/legacy-name-tags.bookmarks.plist")));
    }

    // As a member it exists from before SetUp() until after TearDown(), so an upgrade that edits
    // the scheduled runs finds this crontab and not the one of the user running the tests.
    FakeCrontab crontab;
};

}  // namespace

TEST_F(LegacyUpgradeTest, EachEarlierVersionRunsItsStepsInOrder)
{
    struct Case {
        const char *version;
        QStringList steps;
    };
    // A step runs when the version last run is older than the step's own: 4.2.3 still gets the
    // step to 4.2.4, while 4.2.4 itself gets only the one to 4.4. The step to 3 is for versions 1
    // and 2, so 3.1 skips it. A first run skips it too in this home, which has no Ordinex
    // settings.
    const QList<Case> cases = {
        {nullptr, {QStringLiteral("4.2.4"), QStringLiteral("4.4")}},
        {"2.0.4", {QStringLiteral("3"), QStringLiteral("4.2.4"), QStringLiteral("4.4")}},
        {"3.1", {QStringLiteral("4.2.4"), QStringLiteral("4.4")}},
        {"4.2.3", {QStringLiteral("4.2.4"), QStringLiteral("4.4")}},
        {"4.2.4", {QStringLiteral("4.4")}},
        {"4.3.9", {QStringLiteral("4.4")}},
        {"4.4.0", {}},
    };
    // The cases share one home, so settings made by one launch are still there for the next; only
    // the version is planted anew each time.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version ? c.version : "first run");
        EXPECT_EQ(launchAfter(c.version), c.steps);
        // The controller and the shared document controller's documents outlast a launch, so both
        // are cleared before launching again in the same process.
        controller.reset();
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
        // The running version is recorded: the next launch upgrades nothing.
        EXPECT_EQ(launchAfter(defaults().stringForKey(QStringLiteral("versionString")).toLatin1().constData()),
                  QStringList());
        controller.reset();
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
    }
}

TEST_F(LegacyUpgradeTest, SettingsOf4_2_3AreRenamedAndGoogleAccountsAsk)
{
    // The two lists share "A ", which shows that the merged list holds it once.
    const Value prefixesSafari(Array{Value(QStringLiteral("The ")), Value(QStringLiteral("A "))});
    const Value prefixesFirefox(Array{Value(QStringLiteral("A ")), Value(QStringLiteral("Der "))});
    // Safari has the old names that begin with "key" next to openOnLaunch, whose name stays. Each
    // Google account has just one of the two old tag settings, so the other has to be filled in by
    // the upgrade.
    defaults().setObject(
        Value(Dict{{QStringLiteral("Safari"), Value(Dict{{QStringLiteral("keySortBy"), Value(int64_t(2))},
                                                         {QStringLiteral("keySortFoldersAt"), Value(int64_t(1))},
                                                         {QStringLiteral("keyFilterIgnoredPrefixes"), Value(true)},
                                                         {QStringLiteral("keyIgnoreDupesInDifferentCollections"), Value(true)},
                                                         {QStringLiteral("keyBookmarksPriorSecsSince2001"), Value(5.0)},
                                                         {QStringLiteral("ignoredPrefixes"), prefixesSafari},
                                                         {QStringLiteral("openOnLaunch"), Value(true)}})},
                   {QStringLiteral("Firefox.default"), Value(Dict{{QStringLiteral("ignoredPrefixes"), prefixesFirefox}})},
                   {QStringLiteral("Google.me@example.com"), Value(Dict{{QStringLiteral("CreateFolderTags"), Value(int64_t(0))}})},
                   {QStringLiteral("Google.you@example.com"), Value(Dict{{QStringLiteral("AddParentTags"), Value(int64_t(1))},
                                                                         {QStringLiteral("sortBy"), Value(int64_t(1))}})}}),
        QStringLiteral("Browfiles"));
    defaults().setObject(Value(QStringLiteral("{{0, 0}, {10, 10}}")), QStringLiteral("NSWindow Frame windowPrefs"));
    // An older top-level list, which the merged one replaces: "Old " does not appear in the
    // result.
    defaults().setObject(Value(Array{Value(QStringLiteral("Old "))}), QStringLiteral("ignoredPrefixes"));

    LegacyPrefsUpgrade::upgradeTo4_2_4();

    // The registry is compared as a whole, so an old key left behind fails as surely as a wrong
    // value. Firefox.default stays as an empty entry once its prefixes have moved out. For the
    // accounts, -1 stands for asking: "me" keeps its 0 for creating folders and gets -1 for parent
    // names, and "you" keeps its 1 and gets the -1 on the other side.
    const Dict expected{
        {QStringLiteral("Safari"), Value(Dict{{QStringLiteral("sortBy"), Value(int64_t(2))},
                                              {QStringLiteral("sortFoldersAt"), Value(int64_t(1))},
                                              {QStringLiteral("filterIgnoredPrefixes"), Value(true)},
                                              {QStringLiteral("ignoreDupesInDifferentCollections"), Value(true)},
                                              {QStringLiteral("bookmarksPriorSecsSince2001"), Value(5.0)},
                                              {QStringLiteral("openOnLaunch"), Value(true)}})},
        {QStringLiteral("Firefox.default"), Value(Dict{})},
        // Asked of the user, unless the old settings said otherwise.
        {QStringLiteral("Google.me@example.com"), Value(Dict{{QStringLiteral("addParentNamesAsTags"), Value(int64_t(-1))},
                                                             {QStringLiteral("createFoldersFromTags"), Value(int64_t(0))}})},
        {QStringLiteral("Google.you@example.com"), Value(Dict{{QStringLiteral("addParentNamesAsTags"), Value(int64_t(1))},
                                                              {QStringLiteral("createFoldersFromTags"), Value(int64_t(-1))},
                                                              {QStringLiteral("sortBy"), Value(int64_t(1))}})}};
    EXPECT_EQ(Value(registry()), Value(expected));
    // Every collection's prefixes, each once, in the order met (the registry's order).
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("ignoredPrefixes")),
              Value(Array{Value(QStringLiteral("A ")), Value(QStringLiteral("Der ")), Value(QStringLiteral("The "))}));
    EXPECT_TRUE(defaults().objectForKey(QStringLiteral("NSWindow Frame windowPrefs")).isNil());
}

TEST_F(LegacyUpgradeTest, SettingsOf4_3TakeTheNewGoogleIdentifiersAndSortDatesAndLoseWindowFrames)
{
    // The service part of the identifier is shortened to "Google" while the account after the dot
    // is kept, and the settings move along to the new identifier.
    const QString google = QStringLiteral("Google Bookmarks\u2122.me@example.com");
    defaults().setObject(
        Value(Dict{{google, Value(Dict{{QStringLiteral("sortBy"), Value(int64_t(3))}})},
                   {QStringLiteral("Safari"), Value(Dict{{QStringLiteral("bookmarksPriorSecsSince2001"), Value(252460801.0)},
                                                         {QStringLiteral("sortBy"), Value(int64_t(1))}})}}),
        QStringLiteral("Browfiles"));
    // These keys begin with "NSWindow Frame" and a space, the last being nothing but that prefix,
    // and are removed.
    for (const char *key : {"NSWindow Frame MainSafari", "NSWindow Frame windowDupes", "NSWindow Frame "})
        defaults().setObject(Value(QStringLiteral("{{0, 0}, {1, 1}}")), QString::fromLatin1(key));
    // Near misses that must survive: the first two lack the space after "Frame", and the third has
    // nothing to do with windows.
    for (const char *key : {"NSWindow FrameMain", "NSWindow Frames", "sortOnLaunch"})
        defaults().setBool(true, QString::fromLatin1(key));
    defaults().synchronize();

    LegacyPrefsUpgrade::upgradeTo4_4();

    EXPECT_FALSE(registry().contains(google));
    EXPECT_EQ(setting(QStringLiteral("Google.me@example.com"), QStringLiteral("sortBy")), Value(int64_t(3)));
    // 252460801 s after 2001 began is 2009-01-01 00:00:01 UTC (the settings file keeps whole
    // seconds).
    const Value date = setting(QStringLiteral("Safari"), QStringLiteral("lastSortedWereStored"));
    // The plain number must have become a real date value, checked before toDate() is relied on.
    ASSERT_TRUE(date.isDate());
    EXPECT_EQ(date.toDate().seconds, 252460801.0);
    // From 2001 to 2009 there are 2922 days, two of them leap days, which makes 252460800 seconds;
    // the one left over gives 00:00:01. kUnixOffset moves the count from 2001 to the 1970 epoch
    // that Qt uses.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(date.toDate().seconds + platform::Date::kUnixOffset), Qt::UTC)
                  .toString(Qt::ISODate),
              QStringLiteral("2009-01-01T00:00:01Z"));
    EXPECT_TRUE(setting(QStringLiteral("Safari"), QStringLiteral("bookmarksPriorSecsSince2001")).isNil());
    // The other settings of a collection come through the date conversion unchanged.
    EXPECT_EQ(setting(QStringLiteral("Safari"), QStringLiteral("sortBy")), Value(int64_t(1)));
    for (const char *key : {"NSWindow Frame MainSafari", "NSWindow Frame windowDupes", "NSWindow Frame "})
        EXPECT_TRUE(stored(QString::fromLatin1(key)).isNil()) << key;
    for (const char *key : {"NSWindow FrameMain", "NSWindow Frames", "sortOnLaunch"})
        EXPECT_TRUE(defaults().boolForKey(QString::fromLatin1(key))) << key;
}

TEST_F(LegacyUpgradeTest, AHomeOf3_1EndsWithItsSortDateStored)
{
    // The sort date under its oldest name and as an integer. It takes both steps to convert: the
    // one to 4.2.4 drops the "key" from the name, and the one to 4.4 turns the renamed number into
    // the date lastSortedWereStored.
    defaults().setObject(Value(Dict{{QStringLiteral("Safari"), Value(Dict{{QStringLiteral("keyBookmarksPriorSecsSince2001"),
                                                                             Value(int64_t(300000000))}})}}),
                         QStringLiteral("Browfiles"));
    EXPECT_EQ(launchAfter("3.1"), (QStringList{QStringLiteral("4.2.4"), QStringLiteral("4.4")}));
    EXPECT_EQ(setting(QStringLiteral("Safari"), QStringLiteral("lastSortedWereStored")), Value::date(300000000.0));
    EXPECT_TRUE(setting(QStringLiteral("Safari"), QStringLiteral("keyBookmarksPriorSecsSince2001")).isNil());
}

TEST_F(LegacyUpgradeTest, OrdinexSettingsBecomeSafarisOnTheFirstRun)
{
    // The values cover the different cases: a plain copy (sortBy), new names (keyPutFoldersAtTop,
    // analyze), a minimum without its sort flag (barMin, othersMin), a sort flag without its
    // minimum (sortMenu) and a key the upgrade does not know.
    const Dict ordinex{{QStringLiteral("sortBy"), Value(int64_t(3))},
                       {QStringLiteral("keyPutFoldersAtTop"), Value(true)},
                       {QStringLiteral("barMin"), Value(int64_t(2))},
                       {QStringLiteral("sortMenu"), Value(false)},
                       {QStringLiteral("othersMin"), Value(int64_t(0))},
                       {QStringLiteral("analyze"), Value(true)},
                       {QStringLiteral("ignoredPrefixes"), Value(Array{Value(QStringLiteral("The "))})},
                       {QStringLiteral("unknownToUs"), Value(int64_t(9))}};
    // Written before the launch, because the first run looks for this file to decide whether there
    // are settings to take over.
    write(QuendleOrdinexPrefsPath(), platform::PropertyList::writeXml(Value(ordinex)));
    // With Ordinex settings present a first run also goes through the step to 3, which a first run
    // without them leaves out.
    EXPECT_EQ(launchAfter(nullptr), (QStringList{QStringLiteral("3"), QStringLiteral("4.2.4"), QStringLiteral("4.4")}));

    struct Expected {
        const char *key;
        Value value;
    };
    // othersMin 0 gives sorted with hidden tags, whereas barMin 2 gives unsorted with hidden tags;
    // sortMenu without a minimum stays false and hides nothing. The minimums and the unknown key
    // are not carried over, hence the nil values.
    for (const Expected &e : {Expected{"sortBy", Value(int64_t(3))}, Expected{"sortFoldersAt", Value(int64_t(1))},
                              // "barMin" 2 with "sortBar" absent: the bar is not sorted, its tags hidden.
                              Expected{"sortBar", Value(false)}, Expected{"invisibleTagsBar", Value(true)},
                              Expected{"sortMenu", Value(false)}, Expected{"invisibleTagsMenu", Value(false)},
                              Expected{"sortOthers", Value(true)}, Expected{"invisibleTagsOthers", Value(true)},
                              Expected{"analyzeOnLaunch", Value(true)}, Expected{"barMin", Value()},
                              Expected{"unknownToUs", Value()}}) {
        EXPECT_EQ(setting(QStringLiteral("Safari"), QString::fromLatin1(e.key)), e.value) << e.key;
        // The settings belong to Safari alone, so none of them may also be left at the top level.
        EXPECT_TRUE(stored(QString::fromLatin1(e.key)).isNil()) << e.key;
    }
    // The prefixes are the exception: after the step to 4.2.4 they are one top-level list for all
    // collections.
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("ignoredPrefixes")), Value(Array{Value(QStringLiteral("The "))}));
}

TEST_F(LegacyUpgradeTest, Release2SettingsMoveToSafariAndItsNameTagsAreConverted)
{
    launch();
    // The old state is set up after the launch, so that the step called below is what converts it,
    // with the application already running.
    installLegacySafari();
    // A daily job at 4:30 in the crontab's own format, next to a line that is not Quendle's and
    // has to survive.
    crontab.setCurrent("MAILTO=me\n30\t4\t*\t*\t*\t'/Applications/Quendle.app/Contents/MacOS/"
                       + QuendleCronExecutableName().toUtf8() + "Background' -v1\n");
    // The step is called directly, so the previous version that it consults is set here.
    gPreviousVersion = KxVersion{2, 0, 4};
    platform::UserDefaults &d = defaults();
    d.setObject(Value(QStringLiteral("1 2 3 4")), QStringLiteral("NSWindow Frame windowBrokenFixManual"));
    d.setObject(Value(QStringLiteral("5 6 7 8")), QStringLiteral("NSWindow Frame windowOutline"));
    d.setObject(Value(QStringLiteral("9 9 9 9")), QStringLiteral("NSWindow Frame windowPrefs"));
    // The middle entry has no uuid and so no item to attach to; it must be passed over without
    // stopping the entries after it.
    d.setObject(Value(Array{Value(Dict{{QStringLiteral("uuid"), Value(QStringLiteral("U-1"))}}),
                            Value(Dict{{QStringLiteral("name"), Value(QStringLiteral("no uuid"))}}),
                            Value(Dict{{QStringLiteral("uuid"), Value(QStringLiteral("U-2"))}})}),
                QStringLiteral("falseAlarms"));
    const char *const moved[] = {"bookmarksPriorSecsSince2001", "sortBy", "sortFoldersAt", "sortCollectionsTop",
                                 "sortBar", "sortMenu", "sortOthers", "invisibleTagsBar", "invisibleTagsMenu",
                                 "invisibleTagsOthers", "ignoredPrefixes", "filterIgnoredPrefixes",
                                 "ignoreDupesInDifferentCollections", "sortOnLaunch", "analyzeOnLaunch"};
    // Each key gets its own number, from 1 for bookmarksPriorSecsSince2001 to 15 for
    // analyzeOnLaunch, so a value moved to the wrong key shows up. Even ignoredPrefixes holds a
    // number, 11, since values are moved as they are.
    int64_t n = 0;
    for (const char *key : moved)
        d.setObject(Value(++n), QString::fromLatin1(key));
    // These two old keys are not in the list above: they are dropped, not moved to Safari.
    d.setObject(Value(true), QStringLiteral("sortEveryDay"));
    d.setObject(Value(int64_t(2)), QStringLiteral("barMin"));
    // Messages from the launch are cleared, so the transcript checks below see only what this step
    // said.
    backEnd().clearTranscript();

    // True tells the caller to carry on with the launch; the answer is false when the user chooses
    // to quit instead.
    EXPECT_TRUE(LegacyPrefsUpgrade::upgradeFromQuendle1or2to3());

    // The scheduled run left the crontab, with a word to the user.
    EXPECT_EQ(crontab.installed(), QByteArray("MAILTO=me\n"));
    EXPECT_TRUE(transcript().contains(QStringLiteral("which replaces daily Scheduled Runs")));
    // Window frames under the new names, with Safari's identifier.
    EXPECT_EQ(d.objectForKey(QStringLiteral("NSWindow Frame FixManualSafari")), Value(QStringLiteral("1 2 3 4")));
    // The frame of the old outline window becomes that of Safari's main window, while the
    // preferences window's frame is dropped along with the other old keys.
    EXPECT_EQ(d.objectForKey(QStringLiteral("NSWindow Frame MainSafari")), Value(QStringLiteral("5 6 7 8")));
    for (const char *gone : {"NSWindow Frame windowBrokenFixManual", "NSWindow Frame windowOutline",
                             "NSWindow Frame windowPrefs", "falseAlarms", "sortEveryDay", "barMin"})
        EXPECT_TRUE(stored(QString::fromLatin1(gone)).isNil()) << gone;
    // The false alarms became side properties of Safari's items.
    const Dict itemProps = d.dictionaryForKey(QStringLiteral("itemProps"));
    // Side properties are filed under the item's uuid, and each entry also records the collection
    // that the item belongs to.
    for (const char *uuid : {"U-1", "U-2"}) {
        EXPECT_EQ(itemProps[QString::fromLatin1(uuid)][Store::kPropFalseAlarm], Value(true)) << uuid;
        EXPECT_EQ(itemProps[QString::fromLatin1(uuid)][QStringLiteral("BSN")], Value(QStringLiteral("Safari"))) << uuid;
    }
    // The fifteen sort settings are Safari's now.
    n = 0;
    // Walks the list in the same order as when it was filled, with n started again at 0, so each
    // key is matched with its own number.
    for (const char *key : moved) {
        EXPECT_EQ(setting(QStringLiteral("Safari"), QString::fromLatin1(key)), Value(++n)) << key;
        EXPECT_TRUE(stored(QString::fromLatin1(key)).isNil()) << key;
    }

    // The name tags became properties, and the file was saved without them.
    const Value saved = platform::PropertyList::read(testsupport::readFile(safariPath));
    // Parsing the file and writing it again as XML lets the text be searched whichever property
    // list format the file was saved in.
    const QByteArray xml = platform::PropertyList::writeXml(saved);
    for (const char *tag : {"(&)", "(*)", "(+)", "(OK)"})
        EXPECT_FALSE(xml.contains(tag)) << tag;
    // The whole element is matched, so a name with a suffix still attached, such as "Apple (+)",
    // would not be found.
    for (const char *name : {"<string>Apple</string>", "<string>News</string>", "<string>Later</string>",
                             "<string>Gone</string>"})
        EXPECT_TRUE(xml.contains(name)) << name;
    const Dict after = d.dictionaryForKey(QStringLiteral("itemProps"));
    // The suffixes are not just cut off: their meaning is kept as properties, an allowed duplicate
    // on this item and a false alarm on the next.
    EXPECT_EQ(after[QStringLiteral("CE72C318-DA59-4F53-94EC-AD1F051F7E2A")][Store::kPropAllowedDupe], Value(true));
    EXPECT_EQ(after[QStringLiteral("82DD602D-BCDC-4FA4-8F86-7F0C1464153B")][Store::kPropFalseAlarm], Value(true));
    EXPECT_TRUE(transcript().contains(QStringLiteral("does not use the name tag suffixes")));
}

TEST_F(LegacyUpgradeTest, WithoutSafarisBookmarksTheUserLosesTheTagsOrQuitsToUpgradeLater)
{
    launch();
    // With the file gone the Safari collection cannot be loaded, so its name tags cannot be
    // converted.
    QFile::remove(safariPath);
    gPreviousVersion = KxVersion{2, 0, 4};

    backEnd().clearTranscript();
    EXPECT_TRUE(LegacyPrefsUpgrade::upgradeFromQuendle1or2to3());  // the default: lose the tags and go on
    ASSERT_FALSE(backEnd().transcript().isEmpty());
    // Loading fails with its own messages first; the choice between losing the tags and quitting
    // is the last thing asked.
    EXPECT_TRUE(backEnd().transcript().last().contains(QStringLiteral("could not read your Safari bookmarks")));
    EXPECT_EQ(terminations, 0);

    // The same questions of the failed load, then: Quit Quendle and Upgrade Later.
    const qsizetype before = backEnd().transcript().size() - 1;
    // A version that matches neither the old nor the running one, so that finding 2.0.4 at the end
    // proves the step wrote it back.
    defaults().setObject(Value(QStringLiteral("9.9.9")), QStringLiteral("versionString"));
    // Answers are used up in the order queued. The first call showed how many entries come before
    // the final question, so with three entries in its transcript, two answers of 1 are queued and
    // then the 0 that chooses to quit.
    for (qsizetype i = 0; i < before; ++i)
        backEnd().queueAnswer(1);
    backEnd().queueAnswer(0);
    // False stops the rest of the upgrade, and the application is asked to terminate exactly once.
    EXPECT_FALSE(LegacyPrefsUpgrade::upgradeFromQuendle1or2to3());
    EXPECT_EQ(terminations, 1) << transcript().toStdString();
    // The next launch finds the old version and upgrades.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("versionString")), QStringLiteral("2.0.4"));
}
