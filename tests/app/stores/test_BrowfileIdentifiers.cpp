/*
 * Checks how Browfile records are named and found again: by decoding identifier text, by reading a
 * number tag in a file's comment, by searching a home folder, and by walking the registry of
 * per-collection dictionaries in the user defaults. Tests lay out files under a test root, seed
 * the registry, replace CollectionServices hooks with lambdas, then call Browfile and compare both
 * the result and what was left in the registry. Several calls change stored state as they answer,
 * such as the lastUsedSI counter or pruned entries, so the order of calls within a test matters. A
 * last group covers two plain string helpers.
 */
#include "CollectionTestEnv.h"

#include "app/stores/Browfile.h"
#include "app/stores/IdentifierStringExtras.h"
#include "platform/ExtendedAttributes.h"

using platform::Dict;
using platform::UserDefaults;
using platform::Value;

namespace {

class BrowfileIdentifiersTest : public CollectionTestEnv {
protected:
    void setRegistry(const Dict &browfiles) { Browfile::inUserDefaultsSetNewBrowfilesDic(browfiles); }
    // Returns a snapshot by value. A test must call it again after an operation that rewrites the
    // registry, because a Dict taken earlier does not follow the change.
    Dict registry() const { return Browfile::dicOfBrowfileDicsFromUserDefaults().dict(); }
    int64_t lastUsedSI() const { return UserDefaults::standard().integerForKey(QStringLiteral("lastUsedSI")); }

    // Tags a file's comment, or skips the test where the file system keeps no comments.
    void setComment(const QString &path, const QString &comment)
    {
        const auto status = platform::ExtendedAttributes::setComment(path, comment);
        if (status == platform::ExtendedAttributes::Status::Unsupported)
            GTEST_SKIP() << "no extended attributes here";
        ASSERT_EQ(status, platform::ExtendedAttributes::Status::Ok);
    }
};

// Runs one table through three steps: classify the identifier, split it into browser, profile and
// home, then build a record and ask it for its identifier again. Rows without a file path stop
// after the lookup has returned null.
TEST_F(BrowfileIdentifiersTest, IdentifierGrammarDecodesAndRoundTrips)
{
    // The two volumes sit under different parents, media and mnt, so the rows for Backup and Old
    // Disk show that a volume name is looked up in both places.
    QDir().mkpath(root + QStringLiteral("/media/Backup"));
    QDir().mkpath(root + QStringLiteral("/mnt/Old Disk"));
    // Maps the profile name "work" to the folder Profiles/w.work. The row
    // ":thishost:bob:Firefox.work" needs this file, since the identifier carries only the name and
    // not the folder.
    write(root + QStringLiteral("/home/bob/Library/Application Support/Firefox/profiles.ini"),
          "[Profile0]\nName=work\nIsRelative=1\nPath=Profiles/w.work\n");

    struct Case {
        const char *identifier;
        // In the rows below, plain browser names and the empty string give 0, a leading colon
        // gives 2, "server:example" gives 3 and a string of digits gives 4.
        int storeMedia;
        const char *browser;  // null: none decoded
        const char *profile;
        const char *home;     // under the test root; null: none
        const char *filePath; // of the record made from the identifier; null: no record
        // Equals the input in each row that yields a record, except "Safari.", whose empty profile
        // is dropped so that it comes back as "Safari".
        const char *roundTrip;
    };
    // A leading colon introduces a volume or host, then an optional user, then the browser.
    // ":Backup:bob:Camino" has its home at /media/Backup/Users/bob, while ":Backup:Safari" names
    // no user and uses the volume itself as home. "thishost" in the volume's place leads to
    // /home/bob instead. Only the first dot separates browser from profile, so
    // "Firefox.my.profile" keeps "my.profile" whole; it decodes, yet gives no record.
    const Case cases[] = {
        {"Safari", 0, "Safari", nullptr, nullptr, "/home/me/Library/Safari/Bookmarks.plist", "Safari"},
        {"Safari.", 0, "Safari", nullptr, nullptr, "/home/me/Library/Safari/Bookmarks.plist", "Safari"},
        {"Firefox.my.profile", 0, "Firefox", "my.profile", nullptr, nullptr, nullptr},
        {":Backup:bob:Camino", 2, "Camino", nullptr, "/media/Backup/Users/bob",
         "/media/Backup/Users/bob/Library/Application Support/Camino/bookmarks.plist", ":Backup:bob:Camino"},
        {":Backup:Safari", 2, "Safari", nullptr, "/media/Backup", "/media/Backup/Library/Safari/Bookmarks.plist",
         ":Backup:Safari"},
        {":Old Disk:ann:Opera", 2, "Opera", nullptr, "/mnt/Old Disk/Users/ann",
         "/mnt/Old Disk/Users/ann/Library/Preferences/Opera Preferences/Bookmarks", ":Old Disk:ann:Opera"},
        {":thishost:bob:Safari", 2, "Safari", nullptr, "/home/bob", "/home/bob/Library/Safari/Bookmarks.plist",
         ":thishost:bob:Safari"},
        {":thishost:bob:Firefox.work", 2, "Firefox", "work", "/home/bob",
         "/home/bob/Library/Application Support/Firefox/Profiles/w.work/bookmarks.html", ":thishost:bob:Firefox.work"},
        {"00007", 4, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"", 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"server:example", 3, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        const QString id = QString::fromUtf8(c.identifier);
        EXPECT_EQ(Browfile::storeMediaForIdentifier(id), c.storeMedia);
        QString browser, profile, home;
        Browfile::decodeFromIdentifier(id, &browser, &profile, &home);
        // For store value 3 the browser and profile results are left unchecked, so this table
        // promises nothing about them. The home must still be empty.
        if (c.storeMedia != 3) {
            // QString treats null and empty as equal, so this passes for either and does not fix
            // which one the decoder hands back.
            EXPECT_EQ(browser, c.browser ? QString::fromUtf8(c.browser) : QString());
            EXPECT_EQ(profile, c.profile ? QString::fromUtf8(c.profile) : QString());
        }
        EXPECT_EQ(home, c.home ? root + QString::fromUtf8(c.home) : QString());

        const BrowfilePtr b = Browfile::browfileWithIdentifier(id, false);
        if (!c.filePath) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        // Fatal on purpose: the next lines dereference the record.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->filePath(), root + QString::fromUtf8(c.filePath));
        EXPECT_EQ(b->identifier(), QString::fromUtf8(c.roundTrip));
        // Compares the records themselves, not their pointers. Looking up the normalised
        // identifier must lead to an equal record, even where the input was spelled differently,
        // as with "Safari.".
        EXPECT_EQ(*Browfile::browfileWithIdentifier(b->identifier(), false), *b);
    }
    // The number is padded with zeros to five digits, but that is a minimum width: 123456 keeps
    // its six digits and is not cut.
    EXPECT_EQ(Browfile::standaloneIdentifierWithIndex(7), QStringLiteral("00007"));
    EXPECT_EQ(Browfile::standaloneIdentifierWithIndex(123456), QStringLiteral("123456"));
}

// Reads, strips and writes the number tag purely on strings, without touching a file. The same
// input goes through all three operations, so a change to how one of them recognises a tag shows
// up against the others.
TEST_F(BrowfileIdentifiersTest, CommentTagTable)
{
    struct Case {
        const char *comment;
        // Zero means that no number was read. It covers a comment without a tag as well as a tag
        // word with no digits after it, as in "Quendle=" and "Quendle=x9".
        int64_t indexRead;
        const char *withoutTag;
        // The old tag is removed before the new one is appended on a line of its own. A newline is
        // added only if the remaining text is not empty and does not already end in one: "notes"
        // and "notes\n" both become "notes\nQuendle=7", and an empty comment becomes just the tag.
        const char *tagged7;
    };
    // Stripping takes out the tag word and its digits and nothing around them. "a Quendle=3 b"
    // therefore keeps both spaces, "notes\nQuendle=7" keeps its newline, and "Quendle=x9" leaves
    // "x9".
    const Case cases[] = {
        {"", 0, "", "Quendle=7"},
        {"notes", 0, "notes", "notes\nQuendle=7"},
        {"notes\n", 0, "notes\n", "notes\nQuendle=7"},
        {"notes\nQuendle=7", 7, "notes\n", "notes\nQuendle=7"},
        {"notes\nQuendle=12", 12, "notes\n", "notes\nQuendle=7"},
        {"a Quendle=3 b", 3, "a  b", "a  b\nQuendle=7"},
        {"Quendle=", 0, "", "Quendle=7"},
        {"Quendle=x9", 0, "x9", "x9\nQuendle=7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comment);
        const QString comment = QString::fromUtf8(c.comment);
        EXPECT_EQ(Browfile::standaloneIndexFromComment(comment), c.indexRead);
        EXPECT_EQ(Browfile::commentWithAnyExistingQuendleCommentRemoved(comment), QString::fromUtf8(c.withoutTag));
        const QString tagged = Browfile::commentWithQuendleTag(comment, 7);
        EXPECT_EQ(tagged, QString::fromUtf8(c.tagged7));
        // Tagging again with the same number must change nothing; otherwise newlines or tags would
        // pile up each time a file is tagged.
        EXPECT_EQ(Browfile::commentWithQuendleTag(tagged, 7), tagged);
    }
}

// Takes the string rules of the tag table to a real file: the record writes its number into the
// file's comment, and the number is then read back from there.
TEST_F(BrowfileIdentifiersTest, StandaloneFileTagsItsComment)
{
    const QString path = write(root + QStringLiteral("/files/Bookmarks.plist"));
    setComment(path, QStringLiteral("my notes"));
    // The identifier is passed in directly, so the record already has number 7 and does not need
    // to find one in the comment, which holds only "my notes" at this point. The store value 4
    // matches what "00007" classifies as.
    const BrowfilePtr b = Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(), 4, QString(),
                                                         QStringLiteral("00007"), path);
    ASSERT_NE(b, nullptr);
    b->setStandaloneIdentifierToFileSpotlightCommentsIfNeeded();
    QString comment;
    platform::ExtendedAttributes::comment(path, &comment);
    // The user's own text survives in front of the tag.
    EXPECT_EQ(comment, QStringLiteral("my notes\nQuendle=7"));
    EXPECT_EQ(b->standaloneIdentifierIndexFromFileSpotlightComments(), 7);
    // The newline that was added with the tag stays behind when the tag is stripped, so the result
    // is not quite the original "my notes".
    EXPECT_EQ(Browfile::fileSpotlightCommentsWithAnyExistingQuendleCommentRemovedForPath(path),
              QStringLiteral("my notes\n"));
    // An empty path is accepted and reads as having no number.
    EXPECT_EQ(Browfile::standaloneIdentifierIndexFromFileSpotlightCommentsForPath(QString()), 0);
}

// A tag travels with a file when it is copied or renamed, so it cannot prove by itself which
// registry entry the file belongs to. Each file here is one way in which tag and registry can
// agree or disagree.
TEST_F(BrowfileIdentifiersTest, CommentIndexIsTakenOnlyWhenTheRegistryAgrees)
{
    const QString original = write(root + QStringLiteral("/files/a.html"));
    const QString copy = write(root + QStringLiteral("/files/copy of a.html"));
    const QString other = write(root + QStringLiteral("/files/b.html"));
    const QString untagged = write(root + QStringLiteral("/files/c.html"));
    const QString moved = write(root + QStringLiteral("/files/renamed.html"));
    const QString aliased = write(root + QStringLiteral("/files/aliased.html"));
    setComment(original, QStringLiteral("Quendle=5"));
    setComment(copy, QStringLiteral("Quendle=5"));
    setComment(other, QStringLiteral("Quendle=40"));
    setComment(moved, QStringLiteral("Quendle=2"));
    setComment(aliased, QStringLiteral("Quendle=3"));
    // The alias bytes in this test are simply the target path, so resolving one means turning the
    // bytes back into text.
    CollectionServices::resolveAlias = [&](const QByteArray &alias, double) { return QString::fromUtf8(alias); };
    auto entry = [](const QString &path, const QByteArray &alias = QByteArray()) {
        Dict d{{QStringLiteral("browserName"), Value("Firefox")}, {QStringLiteral("filePath"), Value(path)}};
        // Tells a null array, the default argument, from one that was given, so that entries
        // without an alias have no aliasData key at all.
        if (!alias.isNull())
            d.insert(QStringLiteral("aliasData"), Value(alias));
        return Value(d);
    };
    // Entry 00002 names a path that is never created, as if the file had been renamed. Entry 00003
    // has the path of a file that does exist, a.html, but an alias that leads to aliased.html, so
    // only following the alias can match it.
    setRegistry(Dict{{QStringLiteral("00005"), entry(original)},
                     {QStringLiteral("00002"), entry(root + QStringLiteral("/files/old name.html"))},
                     {QStringLiteral("00003"), entry(original, aliased.toUtf8())}});

    // Opens a file with no identifier given, which forces the number to come from the tag or the
    // counter. A failed open returns an empty string and so shows up as a mismatch in the
    // comparisons below.
    auto open = [](const QString &path) {
        const BrowfilePtr b = Browfile::initWithBrowservName(QStringLiteral("Firefox"), QString(), 4, QString(),
                                                             QString(), path);
        return b ? b->identifier() : QString();
    };
    // The order of these opens is part of the test, since lastUsedSI rises as they run. After
    // 00005 the counter is 5, so the copy gets 6; the tag 40 then lifts it to 40, so the untagged
    // file gets 41. Moving a line would change the numbers handed out.
    EXPECT_EQ(open(moved), QStringLiteral("00002"));     // the registered path is gone: renamed
    EXPECT_EQ(open(aliased), QStringLiteral("00003"));   // its alias finds this file
    EXPECT_EQ(open(original), QStringLiteral("00005"));  // the registry names this file
    EXPECT_EQ(lastUsedSI(), 5);
    EXPECT_EQ(open(copy), QStringLiteral("00006"));      // 00005 belongs to the original
    EXPECT_EQ(open(other), QStringLiteral("00040"));     // no entry: the tag stands
    EXPECT_EQ(lastUsedSI(), 40);
    EXPECT_EQ(open(untagged), QStringLiteral("00041"));
    // An identifier given from the registry raises the counter too.
    setRegistry(Dict{{QStringLiteral("00077"), Value(Dict{{QStringLiteral("browserName"), Value("Opera")}})}});
    // The entry has neither path nor alias, yet looking it up by identifier still yields a record.
    EXPECT_NE(Browfile::browfileWithIdentifier(QStringLiteral("00077"), false), nullptr);
    EXPECT_EQ(lastUsedSI(), 77);
}

// Looks for browsers in the current home. A candidate is kept if its application is installed or
// its bookmark file exists, and a browser with profiles yields one record for each profile found.
TEST_F(BrowfileIdentifiersTest, DiscoveryInThisHome)
{
    // The second profile is marked as default, yet the expected list still puts "default" before
    // "work", so the mark does not move a profile to the front.
    write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
          "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=x.default\n\n"
          "[Profile1]\nName=work\nIsRelative=1\nPath=y.work\nDefault=1\n");
    write(home() + QStringLiteral("/Library/Safari/Bookmarks.plist"));  // no application, but its file
    installed = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("com.operasoftware.Opera")};
    // Camino, OmniWeb, Shiira: neither application nor file. Navigator: no profiles.

    QString log;
    // The log is filled in during the search; the checks below depend on its exact wording and
    // indentation.
    const BrowfileList found = Browfile::allBrowfilesThisHomeLogTo(&log);
    QStringList ids;
    for (const BrowfilePtr &b : found)
        ids.append(b->identifier());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("Firefox.default"), QStringLiteral("Firefox.work"),
                                QStringLiteral("Opera"), QStringLiteral("Safari")}));
    EXPECT_TRUE(log.contains(QStringLiteral("   Got 2 Firefox profiles:\n")));
    // The two omissions give different reasons: a browser with profiles fails for want of a
    // profile, while one without them fails for want of a path.
    EXPECT_TRUE(log.contains(QStringLiteral("   Omitted candidate: Navigator, since none of its profiles were found.\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("      Omitting Camino since path not found.\n")));
    // Fatal because the lines below index into the list.
    ASSERT_EQ(found.size(), 4u);
    // The path from profiles.ini is relative and is joined to the folder that holds that file. The
    // bookmarks.html itself is not written here, so the profile is listed on the strength of
    // profiles.ini alone.
    EXPECT_EQ(found[1]->filePath(), home() + QStringLiteral("/.mozilla/firefox/y.work/bookmarks.html"));
    // The profile name is shown in brackets; a record without a profile, such as Safari's below,
    // shows no brackets.
    EXPECT_EQ(found[1]->displayName(), QStringLiteral("Firefox 1.5-2.x (work)"));
    EXPECT_EQ(found[3]->displayName(), QStringLiteral("Safari"));
}

// Accounts of a web service come from two sources, registry keys of the form service.account and
// account names in the keychain, and are merged into one list.
TEST_F(BrowfileIdentifiersTest, WebServiceAccountsFromRegistryAndKeychain)
{
    // Only "Google.bob" names an account. "Google" and "Google." have none after the service name,
    // and "Safari" is another browser, so none of those three may add a record.
    setRegistry(Dict{{QStringLiteral("Google.bob"), Value(Dict())},
                     {QStringLiteral("Google"), Value(Dict())},
                     {QStringLiteral("Google."), Value(Dict())},
                     {QStringLiteral("Safari"), Value(Dict())}});
    QString askedHost;
    // Returns bob as well, who is also in the registry, to show that an account known to both
    // sources is listed once. The asked host is kept so that the query can be checked afterwards.
    CollectionServices::keychainAccountsForHost = [&](const QString &host) {
        askedHost = host;
        return QStringList{QStringLiteral("alice"), QStringLiteral("bob")};
    };
    QString log;
    const BrowfileList accounts = Browfile::allBrowfilesForWebService(QStringLiteral("Google"), &log);
    EXPECT_EQ(askedHost, Browfile::hostNameForServiceName(QStringLiteral("Google")));
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0]->identifier(), QStringLiteral("Google.alice"));
    EXPECT_EQ(accounts[1]->identifier(), QStringLiteral("Google.bob"));
    // 0x2122 is the trade mark sign. It appears in the display name only, while the identifier
    // stays plain "Google.bob".
    EXPECT_EQ(accounts[1]->displayName(), QStringLiteral("Google") + QChar(0x2122) + QStringLiteral(" (bob)"));
    EXPECT_TRUE(accounts[0]->filePath().endsWith(QStringLiteral("/bookmarks")));
}

// Two programs share one registry. When hostAppBundleIdentifier gives an identifier, writes must
// go to that domain and not to the running program's own.
TEST_F(BrowfileIdentifiersTest, RegistryWritesLandInTheHostDomainWhenRunningAsTheWatcher)
{
    UserDefaults::resetForTesting();
    UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Vigilor"));
    // Adding the host's domain as a suite lets ordinary reads find values there. The read of
    // sortOnLaunch further down depends on it.
    UserDefaults::standard().addSuite(QStringLiteral("org.quendle.Quendle"));
    CollectionServices::hostAppBundleIdentifier = [] { return QStringLiteral("org.quendle.Quendle"); };

    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    // Creates the entry with only its browserName; the next call adds sortOnLaunch. The comparison
    // below is with the whole dictionary, so an extra key written by either call would fail it.
    Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(*safari);
    safari->setPrefBool(true, QStringLiteral("sortOnLaunch"));

    const Value host = UserDefaults::persistentDomainForName(QStringLiteral("org.quendle.Quendle"));
    EXPECT_EQ(host[QStringLiteral("Browfiles")][QStringLiteral("Safari")],
              Value(Dict{{QStringLiteral("browserName"), Value("Safari")}, {QStringLiteral("sortOnLaunch"), Value(true)}}));
    EXPECT_TRUE(UserDefaults::persistentDomainForName(QStringLiteral("org.quendle.Vigilor"))[QStringLiteral("Browfiles")]
                    .isNil());
    // The host's domain must also exist as a file, not just in memory, for another process to see
    // it.
    EXPECT_TRUE(QFileInfo::exists(UserDefaults::pathForDomain(QStringLiteral("org.quendle.Quendle"))));
    EXPECT_TRUE(safari->prefBoolForKey(QStringLiteral("sortOnLaunch")));  // read back through the suite

    // Working for itself, the application writes its own domain.
    CollectionServices::hostAppBundleIdentifier = [] { return QString(); };
    safari->setPrefBool(true, QStringLiteral("watchQuit"));
    EXPECT_TRUE(UserDefaults::persistentDomainForName(QStringLiteral("org.quendle.Vigilor"))[QStringLiteral("Browfiles")]
                    [QStringLiteral("Safari")][QStringLiteral("watchQuit")]
                        .toBool());
}

// Listing functions also tidy the registry as they go, so this test checks what each call removes
// as well as what it returns. The later steps work on what the earlier ones left behind.
TEST_F(BrowfileIdentifiersTest, RegistryPruningAndLaunchList)
{
    const QString kept = write(root + QStringLiteral("/files/kept.plist"));
    const Value opened(Dict{{QStringLiteral("browserName"), Value("Safari")}, {QStringLiteral("openOnLaunch"), Value(true)}});
    // Each entry stands for one case: a plain browser, one with just a flag, an unknown name, a
    // missing profile, a file with a path, one with neither path nor alias, and one with only an
    // alias.
    setRegistry(Dict{
        {QStringLiteral("Safari"), opened},
        // Preferences > Open writes only the flag for a browser of this account: its browser is in
        // its identifier.
        {QStringLiteral("Camino"), Value(Dict{{QStringLiteral("openOnLaunch"), Value(true)}})},
        {QStringLiteral("Bogus"), Value(Dict())},
        {QStringLiteral("Firefox.gone"), Value(Dict{{QStringLiteral("sortBy"), Value(2)}})},
        {QStringLiteral("00003"), Value(Dict{{QStringLiteral("browserName"), Value("Safari")},
                                             {QStringLiteral("openOnLaunch"), Value(true)},
                                             {QStringLiteral("filePath"), Value(kept)}})},
        {QStringLiteral("00004"), Value(Dict{{QStringLiteral("browserName"), Value("Firefox")},
                                             {QStringLiteral("openOnLaunch"), Value(true)}})},
        {QStringLiteral("00005"), Value(Dict{{QStringLiteral("browserName"), Value("Safari")},
                                             {QStringLiteral("aliasData"), Value(QByteArray("alias"))}})},
    });

    const BrowfileList launch = Browfile::allBrowfilesToOpenOnLaunch();
    QStringList ids;
    for (const BrowfilePtr &b : launch)
        ids.append(b->identifier());
    // The list is in identifier order, with digits before letters. Firefox.gone and 00005 are
    // absent because they do not have openOnLaunch set, and 00004 because its file cannot be
    // located.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("00003"), QStringLiteral("Camino"), QStringLiteral("Safari")}));
    EXPECT_EQ(launch[1]->browservName(), QStringLiteral("Camino"));
    EXPECT_EQ(launch[0]->filePath(), kept);
    EXPECT_FALSE(registry().contains(QStringLiteral("00004")));  // no path, no alias: its file is gone

    // The watcher leaves unrecognisable entries alone.
    CollectionServices::hostAppBundleIdentifier = [] { return QStringLiteral("org.quendle.Quendle"); };
    EXPECT_EQ(Browfile::allBuiltinBrowfilesReferencedInUserDefaults().size(), 4u);  // 00003, 00005, Camino, Safari
    EXPECT_TRUE(registry().contains(QStringLiteral("Bogus")));
    CollectionServices::hostAppBundleIdentifier = [] { return QString(); };

    const BrowfileList referenced = Browfile::allBuiltinBrowfilesReferencedInUserDefaults();
    EXPECT_EQ(referenced.size(), 4u);
    EXPECT_FALSE(registry().contains(QStringLiteral("Bogus")));
    // A Firefox profile that is missing now gives no record but keeps its settings.
    EXPECT_TRUE(registry().contains(QStringLiteral("Firefox.gone")));

    // An entry with an alias that does not resolve stays: its path is "PathNotFound".
    Browfile::removeUnsavedBrowfilesFromUserDefaults();
    EXPECT_TRUE(registry().contains(QStringLiteral("00005")));
    // The marker is an ordinary non-empty string, so a caller has to compare with it; a test for
    // an empty path would miss the failure.
    EXPECT_EQ(Browfile::standalonePathForBrowfileDic(registry().value(QStringLiteral("00005")).dict(), true,
                                                     QStringLiteral("00005")),
              QStringLiteral("PathNotFound"));
}

// An entry can hold both a path and an alias. Depending on the flag passed in, the lookup returns
// the stored path as it is, or follows the alias and repairs the entry.
TEST_F(BrowfileIdentifiersTest, StandalonePathFollowsItsAlias)
{
    const QString moved = write(root + QStringLiteral("/files/moved.plist"));
    // Only the alias "a1" resolves; other bytes give an empty path.
    CollectionServices::resolveAlias = [&](const QByteArray &alias, double) {
        return alias == "a1" ? moved : QString();
    };
    CollectionServices::makeAlias = [](const QString &) { return QByteArray("made"); };
    setRegistry(Dict{{QStringLiteral("00001"), Value(Dict{{QStringLiteral("filePath"), Value("/old/place.plist")},
                                                          {QStringLiteral("aliasData"), Value(QByteArray("a1"))}})},
                     {QStringLiteral("00002"), Value(Dict{{QStringLiteral("filePath"), Value("/some/file.plist")}})}});

    // With false the alias is ignored and the stored path comes back, although this test creates
    // no file there. This check has to precede the one with true, which rewrites the stored path.
    EXPECT_EQ(Browfile::standalonePathForBrowfileDic(registry().value(QStringLiteral("00001")).dict(), false,
                                                     QStringLiteral("00001")),
              QStringLiteral("/old/place.plist"));
    EXPECT_EQ(Browfile::standalonePathForBrowfileDic(registry().value(QStringLiteral("00001")).dict(), true,
                                                     QStringLiteral("00001")),
              moved);
    // Following the alias also saved the new location, so a later lookup without the alias would
    // find the moved file too.
    EXPECT_EQ(registry()[QStringLiteral("00001")][QStringLiteral("filePath")], Value(moved));

    EXPECT_EQ(Browfile::standalonePathForBrowfileDic(registry().value(QStringLiteral("00002")).dict(), true,
                                                     QStringLiteral("00002")),
              QStringLiteral("/some/file.plist"));
    // Here the repair goes the other way: the entry had a path but no alias, so one was made from
    // the path and stored, and the path itself was returned unchanged.
    EXPECT_EQ(registry()[QStringLiteral("00002")][QStringLiteral("aliasData")], Value(QByteArray("made")));
}

}  // namespace

namespace {

// Uses TEST without a fixture because both helpers depend only on their arguments.
TEST(IdentifierStringExtras, GoogleLegacyAndFirstCharacter)
{
    const QString legacy = QStringLiteral("Google Bookmarks") + QChar(0x2122);
    // The old service name is replaced and whatever follows it, here a dot and the account, is
    // kept. The trade mark sign is part of the match: "Google Bookmarks.me" without it is left
    // alone.
    EXPECT_EQ(convertGoogleLegacy(legacy + QStringLiteral(".me@example.com")), QStringLiteral("Google.me@example.com"));
    EXPECT_EQ(convertGoogleLegacy(legacy), QStringLiteral("Google"));
    EXPECT_EQ(convertGoogleLegacy(QStringLiteral("Google Bookmarks.me")), QStringLiteral("Google Bookmarks.me"));
    EXPECT_EQ(convertGoogleLegacy(QStringLiteral("Safari")), QStringLiteral("Safari"));

    const platform::CharacterSet digits = platform::CharacterSet::decimalDigits();
    EXPECT_TRUE(beginsWithCharacterFromSet(QStringLiteral("00007"), digits));
    EXPECT_FALSE(beginsWithCharacterFromSet(QStringLiteral("Safari"), digits));
    // An empty string has no first character and must give false instead of being indexed.
    EXPECT_FALSE(beginsWithCharacterFromSet(QString(), digits));
}

}  // namespace
