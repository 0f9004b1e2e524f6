// The migration document: its file written and read back (and exchanged with another
// property-list implementation), files that name missing collections or are no migration,
// the rules that tie the options together, the boomerang choice, the statistics and errors of
// a script's run, and the refusal with fewer than two collections.

#include "DocumentTestEnv.h"

#include "app/document/Migration.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QProcess>

using platform::Dict;
using platform::Value;

namespace {

// Turns the option and key constants, which are plain C strings, into the QString the migration's
// methods take.
QString L(const char *key)
{
    return QString::fromLatin1(key);
}

// "key=value ..." in key order, for the statistics.
std::string PropertyListText(const Dict &d)
{
    // The finished parts are sorted as text, so the result does not depend on the order in which
    // the dictionary hands out its keys.
    QStringList parts;
    for (const QString &key : d.keys())
        parts << key + QLatin1Char('=') + QString::number(d.value(key).toInt());
    parts.sort();
    return parts.join(QLatin1Char(' ')).toStdString();
}

// Gives each test a home with three collections and an engine that only records what it is asked
// to do, so the options and statistics can be checked without touching a bookmark tree.
class MigrationTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        // Three collections of this home.
        write(home() + QStringLiteral("/Library/Safari/Bookmarks.plist"));
        write(home() + QStringLiteral("/Library/Application Support/Camino/bookmarks.plist"));
        write(home() + QStringLiteral("/Library/Preferences/Opera Preferences/Bookmarks"));
        Migration::engine() = [this](const MigrationExecution &e) {
            // The run is recorded before the counts are worked out, so the first run sees size 1
            // and reports 10 copied, 1 ignored and 2 deleted, the second 20, 2 and 4. Different
            // numbers for each run and each count show up any mix-up in the statistics.
            runs.push_back(e);
            return MigrationResult{int(runs.size()) * 10, int(runs.size()), int(runs.size()) * 2, !engineFails};
        };
    }
    void TearDown() override
    {
        // The replacement captures this fixture, which is gone after the test, and engine() is
        // shared by all tests, so the real function must go back in.
        Migration::engine() = &MigrationEngine::migrateMigration;
        DocumentTestEnv::TearDown();
    }

    // Makes a migration the way a new window does: init can return null, and setUpValues then
    // fills in the remembered or first-time values. It uses EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::shared_ptr<Migration> made()
    {
        auto m = Migration::init();
        EXPECT_TRUE(m);
        if (m)
            m->setUpValues();
        return m;
    }
    QString file(const QString &name) const { return root + QLatin1Char('/') + name; }

    std::vector<MigrationExecution> runs;
    bool engineFails = false;
};

}  // namespace

TEST_F(MigrationTest, FileWrittenReadsBackTheSameValues)
{
    struct Case {
        const char *what;
        // The index picks the flag's value, so a case needs no list of keys and covers a flag
        // added later.
        std::function<bool(int)> flagOn;  // by index in allBoolKeys
    };
    // The mixed case turns on the flags at odd indexes, which catches a flag stored under its
    // neighbour's key; all on or all off would hide that.
    const Case cases[] = {{"all on", [](int) { return true; }},
                          {"all off", [](int) { return false; }},
                          {"mixed", [](int i) { return i % 2 == 1; }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto m = made();
        m->setIdentifierSource(QStringLiteral("Opera"));
        m->setIdentifierDestination(QStringLiteral("Camino"));
        Dict flags;
        for (int i = 0; i < Migration::allBoolKeys().size(); ++i)
            flags.insert(Migration::allBoolKeys()[i], Value(c.flagOn(i)));
        m->setFixBoomerangs(false);
        m->setAllBoolInstanceValuesFaultlesslyFromDictionary(flags);
        // Taken before the file is written, so the comparison is with the values as they were set
        // and not with what writing might have left behind.
        const Dict written = m->dictionaryRepresentation();
        ASSERT_TRUE(m->writeToFile(file(QStringLiteral("m.quendlemigration"))));
        // Writing counts as saving and clears the edited mark.
        EXPECT_FALSE(m->isDocumentEdited());
        // The first eight bytes of a binary property list; an XML file would begin differently.
        EXPECT_TRUE(testsupport::readFile(file(QStringLiteral("m.quendlemigration"))).startsWith("bplist00"));

        // Each round writes to the same path, so a later case also checks that an existing file is
        // replaced.
        const auto again = Migration::openFile(file(QStringLiteral("m.quendlemigration")));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->loadedFromFile());
        EXPECT_FALSE(again->isDocumentEdited());
        // Wrapped in Value so that the two dictionaries are compared whole, with types as well as
        // contents.
        EXPECT_EQ(Value(again->dictionaryRepresentation()), Value(written));
        // The display name is the file name without its folder and extension.
        EXPECT_EQ(again->displayName(), QStringLiteral("m"));
    }
    // No alert may have been shown in any of the rounds.
    EXPECT_TRUE(transcript().isEmpty()) << transcript().toStdString();
}

TEST_F(MigrationTest, FileExchangedWithPythonsPlistlib)
{
    auto m = made();
    m->setIdentifierSource(QStringLiteral("Safari"));
    m->setIdentifierDestination(QStringLiteral("Opera"));
    // Two flags are on and the other seven off, so the listing below contains both booleans.
    m->setBoolValue(L(Migration::kMerge), true);
    m->setBoolValue(L(Migration::kAvoidDupes), true);
    const QString ours = file(QStringLiteral("ours.quendlemigration"));
    ASSERT_TRUE(m->writeToFile(ours));

    // plistlib reads our binary file, and writes it again as binary and as XML.
    const QString script = QStringLiteral(
        "import plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "print(sorted((k, v) for k, v in d.items()))\n"
        "plistlib.dump(d, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_BINARY)\n"
        "plistlib.dump(d, open(sys.argv[3], 'wb'), fmt=plistlib.FMT_XML)\n");
    QProcess python;
    // With -c, Python keeps sys.argv[0] for itself, so our file is argv[1], the binary copy
    // argv[2] and the XML copy argv[3].
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, ours, file(QStringLiteral("b.quendlemigration")),
                                             file(QStringLiteral("x.quendlemigration"))});
    // Also false when python3 cannot be started, so a machine without it fails here and not at the
    // exit code.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Python sorts capitals before small letters, which puts Source ahead of addParentNamesAsTags.
    // True and False in the listing show that the flags are stored as booleans; integers would
    // print as 1 and 0.
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
              "[('AvoidDupes', True), ('Bilateral', False), ('Destination', 'Opera'), ('FavorDestination', False), "
              "('Merge', True), ('Source', 'Safari'), ('addParentNamesAsTags', False), ('createFoldersFromTags', "
              "False), ('createFoldersMultiple', False), ('makeSharedDestin', False), ('makeSharedSource', False)]");
    for (const char *name : {"b.quendlemigration", "x.quendlemigration"}) {
        SCOPED_TRACE(name);
        const auto read = Migration::openFile(file(QLatin1String(name)));
        ASSERT_TRUE(read);
        EXPECT_EQ(Value(read->dictionaryRepresentation()), Value(m->dictionaryRepresentation()));
    }
}

TEST_F(MigrationTest, FilesThatCannotOpen)
{
    // No flags: every flag reads as off.
    Dict sides;
    sides.insert(L(Migration::kSource), Value("Camino"));
    sides.insert(L(Migration::kDestination), Value("Safari"));
    // A string under a flag's key must read as off and must not stop the file from opening.
    sides.insert(L(Migration::kMerge), Value("YES"));  // not a boolean
    write(file(QStringLiteral("sides.quendlemigration")), platform::PropertyList::writeBinary(Value(sides)));
    const auto m = Migration::openFile(file(QStringLiteral("sides.quendlemigration")));
    ASSERT_TRUE(m);
    for (const QString &key : Migration::allBoolKeys())
        EXPECT_FALSE(m->boolValue(key)) << key.toStdString();
    EXPECT_EQ(m->identifierSource(), QStringLiteral("Camino"));

    // A side that is not on this computer, a missing side, and what is no migration at all.
    struct Case {
        const char *what;
        QByteArray data;
        const char *alert;
    };
    Dict gone = sides;
    // The destination is present and a string, but names a collection this home does not have;
    // that is a different failure from the missing key below.
    gone.insert(L(Migration::kDestination), Value("Camino:nobody"));
    Dict noDestination = sides;
    noDestination.remove(L(Migration::kDestination));
    // Two kinds of failure with two alerts: a readable dictionary whose side cannot be found, and
    // data that gives no dictionary at all. The truncated case cuts a good binary file to its
    // first 40 bytes, so its signature is intact but the rest is not.
    const Case cases[] = {
        {"a collection not here", platform::PropertyList::writeBinary(Value(gone)), "browser%@NotAvailable"},
        {"no destination", platform::PropertyList::writeBinary(Value(noDestination)), "browser%@NotAvailable"},
        {"an array", platform::PropertyList::writeBinary(Value(platform::Array{Value("Safari")})), "couldNotOpenMigration"},
        {"truncated", platform::PropertyList::writeBinary(Value(sides)).left(40), "couldNotOpenMigration"},
        {"garbage", QByteArray("\x01\x02 no property list {"), "couldNotOpenMigration"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, or an alert left by an earlier one could satisfy the check.
        backEnd().clearTranscript();
        write(file(QStringLiteral("bad.quendlemigration")), c.data);
        EXPECT_FALSE(Migration::openFile(file(QStringLiteral("bad.quendlemigration"))));
        EXPECT_TRUE(transcript().contains(QLatin1String(c.alert))) << transcript().toStdString();
    }
    // Still empty although the first file opened and m holds it, so openFile does not enter a
    // migration in the controller's list by itself.
    EXPECT_TRUE(QuendleDocumentController::sharedDocumentController().migrationDocuments().empty());
}

TEST_F(MigrationTest, BothWaysForcesMergeAvoidAndFavourAndTheChoicesAreRemembered)
{
    auto m = made();
    // Nothing remembered yet: the first migration merges, it never replaces unasked.
    EXPECT_TRUE(m->merge());
    EXPECT_FALSE(m->bilateral());
    m->setIdentifierSource(QStringLiteral("Safari"));
    m->setIdentifierDestination(QStringLiteral("Camino"));
    // Turned off first, so that the values seen after the next call can only come from choosing
    // both ways.
    for (const char *k : {Migration::kMerge, Migration::kAvoidDupes, Migration::kFavorDestination})
        m->setBoolValue(L(k), false, L(k));
    m->setBoolValue(L(Migration::kBilateral), true, L(Migration::kBilateral));
    EXPECT_TRUE(m->merge());
    EXPECT_TRUE(m->avoidDupes());
    EXPECT_TRUE(m->favorDestination());
    EXPECT_TRUE(m->isDocumentEdited());
    const Migration::ControlState c = m->controlState();
    // The three options are forced on while both ways is chosen, so their controls are disabled
    // and cannot contradict it.
    EXPECT_FALSE(c.mergeEnabled);
    EXPECT_FALSE(c.avoidDupesEnabled);
    EXPECT_FALSE(c.favorEnabled);
    // Between two collections with folders there are no folder and tag options.
    m->setBoolValue(L(Migration::kAddParentNamesAsTags), true, L(Migration::kAddParentNamesAsTags));
    // The option holds when set on its own; it is cleared by the next change, when both ways is
    // turned off and the options are fitted to each other again.
    EXPECT_TRUE(m->boolValue(L(Migration::kAddParentNamesAsTags)));
    m->setBoolValue(L(Migration::kBilateral), false, L(Migration::kBilateral));
    EXPECT_FALSE(m->boolValue(L(Migration::kAddParentNamesAsTags)));
    EXPECT_TRUE(m->controlState().mergeEnabled);

    // Every choice is written to the user defaults at once, without saving the document.
    const Dict last = platform::UserDefaults::standard().dictionaryForKey(L(Migration::kLastValuesKey));
    EXPECT_EQ(Value(last), Value(m->dictionaryRepresentation()));
    // A new window starts from the remembered values.
    const auto next = made();
    EXPECT_EQ(Value(next->dictionaryRepresentation()), Value(last));
    // Values taken over from the last time are a starting point and not an edit.
    EXPECT_FALSE(next->isDocumentEdited());
}

TEST_F(MigrationTest, ChoosingTheOtherSidesCollectionMovesTheOtherSideOn)
{
    auto m = made();
    ASSERT_EQ(m->browfiles().size(), 3u);
    const QString first = m->browfiles()[0]->identifier(), second = m->browfiles()[1]->identifier(),
                  last = m->browfiles()[2]->identifier();
    m->setIdentifierSource(first);
    m->setIdentifierDestination(second);
    // The source takes the destination's collection, so the destination moves to the next in the
    // list: from second to last.
    m->setIdentifierSource(second);
    EXPECT_EQ(m->identifierDestination(), last);
    // The same rule the other way round: the source holds second and gives way to last.
    m->setIdentifierDestination(second);
    EXPECT_EQ(m->identifierSource(), last);
    m->setIdentifierSource(second);
    EXPECT_EQ(m->identifierDestination(), last);
    // Nothing follows the last collection, so the search wraps round to the first.
    m->setIdentifierSource(last);
    EXPECT_EQ(m->identifierDestination(), first);  // the first after the last
    // A script may name one collection on both sides, and is told so by migrate.
    QString error;
    // Unlike the setters above, the script ones leave the other side alone, so both can end up as
    // Opera.
    EXPECT_EQ(m->setScriptSource(QStringLiteral("Opera"), &error), 0);
    EXPECT_EQ(m->setScriptDestination(QStringLiteral("Opera"), &error), 0);
    EXPECT_EQ(m->identifierSource(), m->identifierDestination());
    EXPECT_EQ(m->handleMigrateScriptCommand(&error), Migration::kErrorSameCollection);
    EXPECT_EQ(error, QStringLiteral("Source and destination must be different."));
    // The check comes before any work, so the engine has not been called.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(m->setScriptSource(QStringLiteral("Nowhere"), &error), Migration::kErrorNotAvailable);
    EXPECT_EQ(error, QStringLiteral("Bookmarks are not available for Nowhere."));
    // A name that is not found returns an error and leaves the earlier source in place.
    EXPECT_EQ(m->scriptSource(), QStringLiteral("Opera"));
}

TEST_F(MigrationTest, ScriptRunsFillTheStatistics)
{
    auto m = made();
    m->setIdentifierSource(QStringLiteral("Safari"));
    m->setIdentifierDestination(QStringLiteral("Camino"));
    m->setBoolValue(L(Migration::kBilateral), false);
    QString error;
    ASSERT_EQ(m->handleMigrateScriptCommand(&error), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].source->identifier(), QStringLiteral("Safari"));
    // A one-way run carries empty folders over; the two-way runs below do not.
    EXPECT_TRUE(runs[0].copyEmptyFolders);
    // The second direction did not run, yet its three counts are present as 0.
    EXPECT_EQ(PropertyListText(m->resultStatistics()), "nCopied1=10 nCopied2=0 nDeleted1=2 nDeleted2=0 nIgnored1=1 nIgnored2=0");

    // The counts the engine gives depend on the number of recorded runs, so clearing makes the
    // next one start at 10, 1 and 2 again.
    runs.clear();
    m->setBoolValue(L(Migration::kBilateral), true);
    // Sharing on the source side concerns what is written into the source, so it must show in the
    // second run, where Safari is the destination, and not in the first.
    m->setBoolValue(L(Migration::kMakeSharedSource), true);
    ASSERT_EQ(m->handleMigrateScriptCommand(&error), 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].source->identifier(), QStringLiteral("Camino"));
    EXPECT_EQ(runs[1].destination->identifier(), QStringLiteral("Safari"));
    EXPECT_FALSE(runs[0].makeShared);
    EXPECT_TRUE(runs[1].makeShared);
    EXPECT_FALSE(runs[1].copyEmptyFolders);
    EXPECT_EQ(PropertyListText(m->resultStatistics()), "nCopied1=10 nCopied2=20 nDeleted1=2 nDeleted2=4 nIgnored1=1 nIgnored2=2");

    // From here the engine reports no success, which must reach the script as an error code with
    // its text.
    engineFails = true;
    EXPECT_EQ(m->handleMigrateScriptCommand(&error), Migration::kErrorFailed);
    EXPECT_EQ(error, QStringLiteral("Could not migrate."));
}

TEST_F(MigrationTest, FewerThanTwoCollectionsMakeNoMigration)
{
    // Taking away Camino and Opera leaves Safari alone, and a migration needs two sides.
    QFile::remove(home() + QStringLiteral("/Library/Application Support/Camino/bookmarks.plist"));
    QFile::remove(home() + QStringLiteral("/Library/Preferences/Opera Preferences/Bookmarks"));
    // Init returns null here, so a caller must check it before using the migration.
    EXPECT_FALSE(Migration::init());
    EXPECT_TRUE(transcript().contains(QStringLiteral("migrationCannotOnly%i%@"))) << transcript().toStdString();
}
