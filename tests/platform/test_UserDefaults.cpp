/*
 * Exercises the settings store through its files: what is read from which domain, when the cache
 * and the file meet, and what happens when a write or a read fails. Tests change values through
 * UserDefaults, call synchronize, and then read the property list directly, so that a value held
 * only in memory cannot pass for a stored one. Resetting the store stands for a new start of the
 * program. Where separate processes matter, the test binary starts itself again with a filter that
 * picks one of the disabled child tests, and passes the settings folder in the environment.
 */
#include <gtest/gtest.h>

#include "framework/KxLog.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using platform::Array;
using platform::Dict;
using platform::PropertyList;
using platform::UserDefaults;
using platform::Value;

namespace {

const QString kMain = QStringLiteral("org.quendle.Quendle");
const QString kWatcher = QStringLiteral("org.quendle.Vigilor");

// Each test has its own settings folder and a fresh cache.
class UserDefaultsTest : public testsupport::SettingsTest {
protected:
    // Tests run as the main application unless they set another identifier before asking for the
    // standard defaults.
    UserDefaultsTest() : SettingsTest(kMain) {}

    // The store puts its files in "quendle" below XDG_CONFIG_HOME, which is why the child
    // processes are given home_ and not this folder.
    QString folder() const { return home_.filePath("quendle"); }
    QString fileOf(const QString &domain) const { return folder() + "/" + domain + ".plist"; }

    // Goes past UserDefaults and its cache, so it shows what is on disk at this moment.
    Value readFileOf(const QString &domain) const
    {
        return PropertyList::read(testsupport::readFile(fileOf(domain)));
    }

    // Writes behind the store's back, as another process would: a domain that is already loaded
    // does not show the change until it is synchronized. The ASSERT here leaves only this helper,
    // and the calling test goes on.
    void writeFileOf(const QString &domain, const Dict &values) const
    {
        QDir().mkpath(folder());
        ASSERT_TRUE(testsupport::writeFile(fileOf(domain), PropertyList::writeXml(Value(values))));
    }

};

}  // namespace

TEST_F(UserDefaultsTest, FilesLiveInTheXdgConfigFolder)
{
    EXPECT_EQ(UserDefaults::settingsFolder(), folder());
    EXPECT_EQ(UserDefaults::pathForDomain(kMain), fileOf(kMain));
    // A domain name becomes a file name, so names that are empty, hold a slash or start with a dot
    // get no path. Reads and writes of such a domain are turned down as well.
    for (const char *bad : {"", "../escape", "a/b", ".hidden"})
        EXPECT_TRUE(UserDefaults::pathForDomain(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_FALSE(UserDefaults::setObjectInDomain(1, "key", "../escape"));
    EXPECT_TRUE(UserDefaults::persistentDomainForName("../escape").isNil());
}

TEST_F(UserDefaultsTest, SearchListIsOwnDomainThenSuiteThenRegistration)
{
    // Each of the three keys is present in one layer more than the one before: "a" only among the
    // registered values, "b" also in the host's file, "c" in the watcher's own file too. The value
    // found names the layer that won.
    writeFileOf(kMain, Dict{{"b", "host"}, {"c", "host"}, {"Browfiles", Dict{{"Safari", Dict{}}}}});
    writeFileOf(kWatcher, Dict{{"c", "own"}});

    // The watcher reads the main application's settings through a suite.
    UserDefaults::setApplicationIdentifier(kWatcher);
    UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.domain(), kWatcher);
    defaults.addSuite(kMain);
    defaults.addSuite("org.quendle.NoSuchApp");  // no file: reads as empty
    defaults.registerDefaults(Dict{{"a", "registered"}, {"b", "registered"}, {"c", "registered"}});

    EXPECT_EQ(defaults.objectForKey("a"), Value("registered"));
    EXPECT_EQ(defaults.objectForKey("b"), Value("host"));
    EXPECT_EQ(defaults.objectForKey("c"), Value("own"));
    EXPECT_TRUE(defaults.objectForKey("nowhere").isNil());
    EXPECT_TRUE(defaults.dictionaryForKey("Browfiles").contains("Safari"));

    // Removing the own value uncovers the suite's; writes stay in the own domain.
    defaults.removeObject("c");
    EXPECT_EQ(defaults.objectForKey("c"), Value("host"));
    defaults.setObject("mine", "b");
    ASSERT_TRUE(defaults.synchronize());
    // Comparing the whole file shows that neither the suite's values nor the registered ones are
    // copied into the own domain, and that the removed "c" is gone from it.
    EXPECT_EQ(readFileOf(kWatcher), Value(Dict{{"b", "mine"}}));
    EXPECT_EQ(readFileOf(kMain)["b"], Value("host"));

    // Writing into the host's domain is seen through the suite at once and reaches its file.
    ASSERT_TRUE(UserDefaults::setObjectInDomain(Array{"Safari"}, "fromVigilor_browfilesWithDupes", kMain));
    // No synchronize has run since the write, so the suite must be looking at the same cached
    // domain that setObjectInDomain changed.
    EXPECT_EQ(defaults.arrayForKey("fromVigilor_browfilesWithDupes"), Array{"Safari"});
    ASSERT_TRUE(UserDefaults::synchronizeDomain(kMain));
    EXPECT_EQ(readFileOf(kMain)["fromVigilor_browfilesWithDupes"], Value(Array{"Safari"}));
    UserDefaults::removeObjectInDomain("c", kMain);
    ASSERT_TRUE(UserDefaults::synchronizeDomain(kMain));
    EXPECT_TRUE(readFileOf(kMain)["c"].isNil());
    // With "c" removed from the own domain earlier and from the host's now, only the registered
    // value is left to find.
    EXPECT_EQ(defaults.objectForKey("c"), Value("registered"));
}

TEST_F(UserDefaultsTest, TypedReadsGiveNeutralValuesForOtherTypes)
{
    UserDefaults &defaults = UserDefaults::standard();
    const Dict values{{"string", "hello"}, {"integer", 42},          {"real", 2.5},
                      {"yes", "YES"},      {"array", Array{1, 2}},  {"dict", Dict{{"k", 1}}},
                      {"data", QByteArray("\x00\x01", 2)},           {"date", Value::date(1000.0)},
                      {"flag", true}};
    for (const auto &[key, value] : values)
        ASSERT_TRUE(defaults.setObject(value, key));
    ASSERT_TRUE(defaults.synchronize());
    // Read back from the file, so that the types survive the round trip too.
    UserDefaults::resetForTesting();
    UserDefaults &again = UserDefaults::standard();

    // From here on the values come from the file. Some reads convert: the real 2.5 read as an
    // integer gives 2, and the string "YES" read as a flag gives true.
    EXPECT_EQ(again.stringForKey("string"), "hello");
    EXPECT_EQ(again.integerForKey("integer"), 42);
    EXPECT_EQ(again.doubleForKey("real"), 2.5);
    EXPECT_EQ(again.integerForKey("real"), 2);
    EXPECT_TRUE(again.boolForKey("yes"));
    EXPECT_TRUE(again.boolForKey("flag"));
    // Value(true) equals Value(1), so a comparison would not notice a flag that came back as a
    // number; the type has to be asked for.
    EXPECT_TRUE(again.objectForKey("flag").isBool());
    EXPECT_EQ(again.arrayForKey("array"), (Array{1, 2}));
    EXPECT_EQ(again.dictionaryForKey("dict"), (Dict{{"k", 1}}));
    EXPECT_EQ(again.dataForKey("data"), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(again.objectForKey("date").isDate());

    // A missing key and a value of an unsuitable type give the same neutral result, so a caller
    // who must tell them apart has to use objectForKey and isNil.
    for (const char *key : {"array", "dict", "data", "date", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(again.boolForKey(key));
        EXPECT_EQ(again.integerForKey(key), 0);
        EXPECT_TRUE(again.stringForKey(key).isEmpty());
    }
    // Numbers are not turned into text, and in the other direction "hello" gives 0.0.
    EXPECT_TRUE(again.stringForKey("integer").isEmpty());
    EXPECT_TRUE(again.arrayForKey("dict").empty());
    EXPECT_TRUE(again.arrayForKey("string").empty());
    EXPECT_TRUE(again.dictionaryForKey("array").isEmpty());
    EXPECT_TRUE(again.dataForKey("string").isEmpty());
    EXPECT_EQ(again.doubleForKey("string"), 0.0);

    // A change of type alone (true to 1, equal as numbers) reaches the file.
    ASSERT_TRUE(again.setInteger(1, "flag"));
    ASSERT_TRUE(again.synchronize());
    EXPECT_TRUE(readFileOf(kMain)["flag"].isInteger());
}

// The file is one any reader of property lists takes, python's plistlib too: dates in whole
// seconds, a fraction rounded up so that a time read back is never earlier than the one stored.
TEST_F(UserDefaultsTest, DatesGoToTheFileInWholeSecondsRoundedUp)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed (scripts/deps)";
    UserDefaults &defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.setObject(Value::date(1000.25), "date"));
    // Dates inside containers need the same rounding, and one before the reference date shows that
    // a fraction goes up and not away from zero.
    ASSERT_TRUE(defaults.setObject(Dict{{"inner", Array{Value::date(-3.5), Value::date(7.0)}}}, "nested"));
    ASSERT_TRUE(defaults.synchronize());

    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import plistlib, sys\n"
                                    "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                    "print(d['date'].isoformat(), *(x.isoformat() for x in d['nested']['inner']))"),
                     fileOf(kMain)});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Seconds count from the start of 2001. 1000.25 becomes 1001, which is 16 minutes and 41
    // seconds; -3.5 becomes -3, three seconds before midnight; 7.0 has no fraction and stays.
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("2001-01-01T00:16:41 2000-12-31T23:59:57 2001-01-01T00:00:07"));

    UserDefaults::resetForTesting();
    // The cache held 1000.25 until the reset, so this value can only come from the file.
    EXPECT_EQ(UserDefaults::standard().objectForKey("date").toDate().seconds, 1001.0);
}

TEST_F(UserDefaultsTest, ValuesAPropertyListCannotHoldAreRefused)
{
    UserDefaults &defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.setObject("kept", "key"));
    EXPECT_FALSE(defaults.setObject(Value::null(), "key"));
    // The null sits two levels down, so a check of the outer value alone would let it through.
    EXPECT_FALSE(defaults.setObject(Dict{{"inner", Array{1, Value::null()}}}, "key"));
    EXPECT_FALSE(defaults.setObject(Value(platform::StringSet{"a"}), "key"));
    // One bad value refuses the whole domain: "a" could be stored, but it must not appear in the
    // file either.
    EXPECT_FALSE(UserDefaults::setPersistentDomain(Dict{{"a", 1}, {"b", Value::null()}}, kMain));
    EXPECT_EQ(defaults.objectForKey("key"), Value("kept"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFileOf(kMain), Value(Dict{{"key", "kept"}}));
}

TEST_F(UserDefaultsTest, WriteKeepsWhatAnotherProcessWroteMeanwhile)
{
    writeFileOf(kMain, Dict{{"mine", 1}, {"theirs", 1}, {"NSWindow Frame Main", "0 0 10 10"}});
    UserDefaults &defaults = UserDefaults::standard();
    // This read loads the domain, and what it loads is the state that later edits are measured
    // against. Without it the other process's write would be part of the first load and there
    // would be nothing to merge.
    EXPECT_EQ(defaults.integerForKey("theirs"), 1);  // loaded now

    // Another process changes a key and adds one after we loaded the file.
    writeFileOf(kMain, Dict{{"mine", 1}, {"theirs", 2}, {"new", 3}, {"NSWindow Frame Main", "0 0 10 10"}});

    // Edit the whole domain as read earlier: drop the window frames, change "mine".
    Dict domain = UserDefaults::persistentDomainForName(kMain).dict();
    for (const QString &key : domain.keys())
        if (key.startsWith("NSWindow Frame "))
            domain.remove(key);
    domain.insert("mine", 5);
    // The domain passed in still has "theirs" as 1 and lacks "new". Only its differences from the
    // loaded state count as changes: "mine" goes from 1 to 5 and the window frame is removed.
    // "theirs" is unchanged on our side, so the file's 2 stays, and "new" was never known here, so
    // its absence is not a removal.
    ASSERT_TRUE(UserDefaults::setPersistentDomain(domain, kMain));
    ASSERT_TRUE(defaults.synchronize());

    EXPECT_EQ(readFileOf(kMain), Value(Dict{{"mine", 5}, {"theirs", 2}, {"new", 3}}));
    EXPECT_EQ(defaults.integerForKey("theirs"), 2);
    EXPECT_EQ(defaults.integerForKey("new"), 3);
}

TEST_F(UserDefaultsTest, SynchronizeReadsWhatOthersWrote)
{
    UserDefaults &defaults = UserDefaults::standard();
    // A file that does not exist is remembered as well: the nil found here is still given after
    // the file has been written, until synchronize looks again.
    EXPECT_TRUE(defaults.objectForKey("throttlePeriod").isNil());
    EXPECT_TRUE(UserDefaults::persistentDomainForName(kMain).isNil());
    writeFileOf(kMain, Dict{{"throttlePeriod", 0.5}});
    EXPECT_TRUE(defaults.objectForKey("throttlePeriod").isNil()) << "cached until synchronize";
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.doubleForKey("throttlePeriod"), 0.5);
    EXPECT_EQ(UserDefaults::persistentDomainForName(kMain), Value(Dict{{"throttlePeriod", 0.5}}));
}

TEST_F(UserDefaultsTest, FailedWriteIsReportedAndTriedAgain)
{
    // The settings folder cannot be made: a file is in its place.
    ASSERT_TRUE(testsupport::writeFile(folder(), "in the way"));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(6, "dispose302Perm");
    // The failure must not cost the value, which stays readable and stays marked as unwritten.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("dispose302Perm"), 6);

    ASSERT_TRUE(QFile::remove(folder()));
    // Nothing was set again after the failure, so this write can only come from the change that
    // was still pending.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFileOf(kMain), Value(Dict{{"dispose302Perm", 6}}));
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAsideAndTheDomainStartsEmpty)
{
    struct Case {
        const char *name;
        QByteArray contents;
    };
    const Case cases[] = {
        {"not a property list", "this is not a property list\n"},
        {"truncated", PropertyList::writeXml(Value(Dict{{"a", 1}, {"b", "text"}})).left(60)},
        {"an array, not a dictionary", PropertyList::writeXml(Value(Array{1, 2}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cache would otherwise still hold the domain from the previous case, and its
        // set-aside file would upset the count of one below, so both are cleared.
        UserDefaults::resetForTesting();
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        ASSERT_TRUE(testsupport::writeFile(fileOf(kMain), c.contents));

        QTemporaryDir logDir;
        QFile log(logDir.filePath("log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // The global points at a local file and must be cleared before that goes out of scope. No
        // ASSERT stands in between, since it would return early and leave the pointer dangling.
        gLogFileHandle = &log;
        UserDefaults &defaults = UserDefaults::standard();
        // The bad file is met on loading, so the first read has to happen while the log is being
        // caught.
        const Value first = defaults.objectForKey("a");
        gLogFileHandle = nullptr;
        log.close();

        EXPECT_TRUE(first.isNil());
        EXPECT_TRUE(UserDefaults::persistentDomainForName(kMain).isNil());
        const QStringList aside = QDir(folder()).entryList({"org.quendle.Quendle.plist.corrupt-*"});
        ASSERT_EQ(aside.size(), 1);
        // The bytes are kept exactly as they were, so the user's settings can still be recovered
        // by hand, and the log names the file to look for.
        EXPECT_EQ(testsupport::readFile(folder() + "/" + aside.first()), c.contents);
        EXPECT_TRUE(testsupport::readFile(logDir.filePath("log")).contains(aside.first().toUtf8()));

        // The domain works again.
        defaults.setObject("fresh", "a");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(readFileOf(kMain), Value(Dict{{"a", "fresh"}}));
    }
}

TEST_F(UserDefaultsTest, ChangeHandlersHearTheOwnDomainsChanges)
{
    UserDefaults &defaults = UserDefaults::standard();
    QStringList heard;
    // The handler holds a reference to a local list, so it has to be removed before the test ends.
    const int token = defaults.addChangeHandler([&](const QString &key) { heard << key; });
    defaults.setBool(true, "dontShowAutoFixExplain");
    defaults.removeObject("dontShowAutoFixExplain");
    defaults.setObject(Value::null(), "refused");
    defaults.removeChangeHandler(token);
    defaults.setInteger(1, "after");
    // One call for the set and one for the removal. The refused null changed nothing and is not
    // announced, and "after" came once the handler was gone.
    EXPECT_EQ(heard, QStringList({"dontShowAutoFixExplain", "dontShowAutoFixExplain"}));
}

// Run by ConcurrentProcessesLoseNoKeys in child processes: writes its own keys one at a
// time, each followed by a synchronize, half of the children as the main application and
// half as the watcher writing into the main application's domain.
TEST(UserDefaultsChild, DISABLED_WritesItsKeys)
{
    const QByteArray index = qgetenv("QUENDLE_DEFAULTS_CHILD");
    // The index comes from the parent test. Started on its own with disabled tests enabled, this
    // one stops here.
    ASSERT_FALSE(index.isEmpty());
    const int child = index.toInt();
    const bool asWatcher = child % 2 == 1;
    // This is a plain test without the fixture, so it keeps the settings folder from the parent's
    // environment and has to set its own identifier. Children with an odd index act as the
    // watcher.
    UserDefaults::setApplicationIdentifier(asWatcher ? kWatcher : kMain);
    UserDefaults &defaults = UserDefaults::standard();
    for (int i = 0; i < 25; ++i) {
        // The child's number is part of the key, so no two processes write the same one, and a
        // missing key means that one process overwrote another's file with an older state.
        const QString key = QStringLiteral("child%1-key%2").arg(child).arg(i);
        if (asWatcher) {
            ASSERT_TRUE(UserDefaults::setObjectInDomain(i, key, kMain));
            ASSERT_TRUE(UserDefaults::synchronizeDomain(kMain));
        } else {
            ASSERT_TRUE(defaults.setInteger(i, key));
            ASSERT_TRUE(defaults.synchronize());
        }
    }
}

TEST_F(UserDefaultsTest, ConcurrentProcessesLoseNoKeys)
{
    writeFileOf(kMain, Dict{{"shared", "before"}});
    const int children = 8;
    std::vector<std::unique_ptr<QProcess>> processes;
    // All children are started before the first is waited for, so that their writes overlap.
    for (int child = 0; child < children; ++child) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home_.path());
        env.insert("QUENDLE_DEFAULTS_CHILD", QString::number(child));
        process->setProcessEnvironment(env);
        // Error output goes straight through to the parent's, while standard output is kept for
        // the message of a failed check.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both arguments are needed: the filter picks the test, but a disabled one does not run
        // without the first.
        process->start(QCoreApplication::applicationFilePath(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=UserDefaultsChild.DISABLED_WritesItsKeys"});
        processes.push_back(std::move(process));
    }
    for (auto &process : processes) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().toStdString();
    }

    const Dict written = readFileOf(kMain).dict();
    EXPECT_EQ(written["shared"], Value("before"));
    for (int child = 0; child < children; ++child)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(written[QStringLiteral("child%1-key%2").arg(child).arg(i)], Value(i)) << child << " " << i;
    // The key that was there before plus 8 times 25 new ones makes 201; a higher count would mean
    // keys that nobody wrote.
    EXPECT_EQ(written.size(), 1 + children * 25);
    // Only the settings files and their lock files are left.
    QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, QStringList({"org.quendle.Quendle.plist", "org.quendle.Quendle.plist.lock"}));
}

// Run by PendingChangesAreWrittenAtExit in a child process: sets a key and never synchronizes.
TEST(UserDefaultsChild, DISABLED_LeavesAChangePending)
{
    UserDefaults::setApplicationIdentifier(kMain);
    // The value comes before the key, so the file should hold "pending" with the value
    // "unsynchronized". Returning from here lets the process end normally, which is when the
    // change has to be written.
    ASSERT_TRUE(UserDefaults::standard().setObject("unsynchronized", "pending"));
}

TEST_F(UserDefaultsTest, PendingChangesAreWrittenAtExit)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home_.path());
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=UserDefaultsChild.DISABLED_LeavesAChangePending"});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    // The child has ended by now and never called synchronize, so whatever is in the file was
    // written on its way out.
    EXPECT_EQ(readFileOf(kMain), Value(Dict{{"pending", "unsynchronized"}}));
}
