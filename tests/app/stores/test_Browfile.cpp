/*
 * Checks what a Browfile record says about a browser's collection: its paths, flags, names, texts
 * and migration choices. Most tests build records by browser name in the temporary home, through
 * thisHome, or from explicit parts with initWithBrowservName. Files that a lookup depends on, such
 * as Firefox's profiles.ini, have to be written before the record is made. The last test goes
 * further: it copies real bookmark files into the home, opens them as documents and tries what
 * their roots accept.
 */
#include "CollectionTestEnv.h"
#include "../document/DocumentTestEnv.h"
#include "support/TestSupport.h"

#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/stores/Browfile.h"

#include <QDateTime>

namespace {

using BrowfileTest = CollectionTestEnv;

// Gives null for a browser it does not know and for a Firefox profile it cannot find, so a caller
// that is not sure of the record must check it before use.
BrowfilePtr thisHome(const char *browser, const QString &profile = QString())
{
    return Browfile::browfileEasyBuiltinWithBrowservName(QString::fromUtf8(browser), profile);
}

TEST_F(BrowfileTest, BrowserTableFillsPathsAndFlags)
{
    // Firefox gets its path from this list: "Profiles/d.default" is relative to the folder of the
    // ini file, which gives the path in the table below. No bookmark file is written for any
    // browser, so the paths are worked out without the files having to exist.
    write(home() + QStringLiteral("/Library/Application Support/Firefox/profiles.ini"),
          "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/d.default\n");
    struct Case {
        const char *browser;
        const char *file;  // under the home; null: none
        const char *bundle;
        int fileType;
        unsigned maxRoot;
        int minIndex;
        bool nasty, repairable, bar, menu, shared, hierarchical, installable, separators;
    };
    // OmniWeb's least index is the largest int, so no usable position at its root reaches it. The
    // two services share one file type and have neither bar, menu, folders nor separators.
    const Case cases[] = {
        {"Safari", "/Library/Safari/Bookmarks.plist", "com.apple.Safari", 0, 0x1000, 2,
         false, true, true, true, false, true, true, true},
        {"Camino", "/Library/Application Support/Camino/bookmarks.plist", "org.mozilla.camino", 0, 0x100, 2,
         true, true, true, true, false, true, true, true},
        {"Shiira", "/Library/Application Support/Shiira/Shiira.sql", "jp.hmdt.shiira", 4, 0x1000, 1,
         true, false, true, false, false, true, true, false},
        {"Firefox", "/Library/Application Support/Firefox/Profiles/d.default/bookmarks.html", "org.mozilla.firefox",
         1, 0x4000, 1, true, true, true, false, false, true, true, true},
        {"OmniWeb", nullptr, "com.omnigroup.OmniWeb5", 1, 0xFF, 2147483647,
         true, true, true, true, true, true, true, true},
        {"Opera", "/Library/Preferences/Opera Preferences/Bookmarks", "com.operasoftware.Opera", 2, 0x4000, 0,
         true, false, false, false, false, true, true, true},
        {"Google", nullptr, nullptr, 3, 0x1000, 0, false, false, false, false, false, false, false, false},
        {"Delicious", nullptr, nullptr, 3, 0x1000, 0, false, false, false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.browser);
        const BrowfilePtr b = thisHome(c.browser);
        ASSERT_NE(b, nullptr);
        // A null here means only that the path is not compared: Delicious has a null in the table,
        // yet its record answers a service address further down.
        if (c.file) {
            EXPECT_EQ(b->filePath(), home() + QString::fromUtf8(c.file));
        }
        // Unlike the path, a null bundle is checked: the record must then answer an empty string.
        EXPECT_EQ(b->browserBundleIdentifier(), c.bundle ? QString::fromUtf8(c.bundle) : QString());
        EXPECT_EQ(b->quendleFileType(), c.fileType);
        EXPECT_EQ(b->maximumNodeTypeAllowedAtRoot(), c.maxRoot);
        EXPECT_EQ(b->minIndexForInsertionIntoRoot(), c.minIndex);
        EXPECT_EQ(b->hasNastyBrowser(), c.nasty);
        EXPECT_EQ(b->repairable(), c.repairable);
        EXPECT_EQ(b->hasBar(), c.bar);
        EXPECT_EQ(b->hasMenu(), c.menu);
        EXPECT_EQ(b->hasShared(), c.shared);
        EXPECT_EQ(b->isHierarchical(), c.hierarchical);
        EXPECT_EQ(b->isAnInstallableApp(), c.installable);
        EXPECT_EQ(b->allowsSeparators(), c.separators);
    }
    const BrowfilePtr shiira = thisHome("Shiira");
    EXPECT_EQ(shiira->nameOfBundleContainingCode(), QStringLiteral("Korvel"));
    EXPECT_FLOAT_EQ(shiira->minBrowserVersion(), 2.0f);
    EXPECT_FLOAT_EQ(shiira->minAppKitVersionForMinBrowserVersion(), 800.0f);
    EXPECT_TRUE(thisHome("Delicious")->isPublic());
    EXPECT_TRUE(thisHome("Delicious")->catchesChangesDuringSave());
    EXPECT_TRUE(thisHome("Google")->silentlyRemovesDuplicates());
    EXPECT_EQ(thisHome("Delicious")->filePath(), QStringLiteral("https://api.del.icio.us/v1/"));
    EXPECT_TRUE(thisHome("Firefox")->dateRef1970Not2001());
    EXPECT_EQ(thisHome("Firefox")->identifier(), QStringLiteral("Firefox"));  // "default" looked up, not named
    // An unknown browser gives no record at all, rather than one with empty fields.
    EXPECT_EQ(thisHome("Lynx"), nullptr);
}

TEST_F(BrowfileTest, MissingFirefoxProfileGivesNoRecord)
{
    EXPECT_EQ(thisHome("Firefox"), nullptr);  // no profiles.ini at all
    // This folder is searched as well as the one under Library that the table test uses.
    write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"), "[Profile0]\nName=work\nIsRelative=1\nPath=w\n");
    EXPECT_EQ(thisHome("Firefox"), nullptr);  // no "default"
    EXPECT_EQ(thisHome("Firefox", QStringLiteral("gone")), nullptr);
    // An identifier is the browser's name, a dot and the profile, so this asks for the same
    // missing profile by the other way in.
    EXPECT_EQ(Browfile::browfileWithIdentifier(QStringLiteral("Firefox.gone"), false), nullptr);
    // The same ini file does serve the profile it names, so the nulls above come from the profile
    // names and not from a list that was never read.
    ASSERT_NE(thisHome("Firefox", QStringLiteral("work")), nullptr);
    EXPECT_EQ(thisHome("Firefox", QStringLiteral("work"))->displayName(), QStringLiteral("Firefox 1.5-2.x"));
}

TEST_F(BrowfileTest, ServicesHaveAnAddressOnlyInThisHome)
{
    // Service and account are the same in both records; the one made for another home has no
    // address, the one from thisHome has.
    const BrowfilePtr google = Browfile::initWithBrowservName(QStringLiteral("Google"), QStringLiteral("me"), 2,
                                                              root, QString(), QString());
    ASSERT_NE(google, nullptr);
    EXPECT_TRUE(google->filePath().isEmpty());
    EXPECT_EQ(thisHome("Google", QStringLiteral("me"))->filePath(), QStringLiteral("https://www.google.com/bookmarks"));
}

TEST_F(BrowfileTest, StandaloneRecords)
{
    const QString plist = write(root + QStringLiteral("/files/Bookmarks.plist"));
    // A standalone record is given a key and a path of its own. The key alone is the identifier,
    // and the display name is the file's name followed by the key: "Bookmarks.plist (00007)".
    const BrowfilePtr safari = Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(), 4, QString(),
                                                              QStringLiteral("00007"), plist);
    ASSERT_NE(safari, nullptr);
    EXPECT_EQ(safari->displayName(), QStringLiteral("Bookmarks.plist (00007)"));
    EXPECT_EQ(safari->identifier(), QStringLiteral("00007"));
    EXPECT_EQ(safari->filePathParent(), root + QStringLiteral("/files"));
    EXPECT_EQ(safari->representedFilename(), plist);
    EXPECT_EQ(safari->fileName(), plist);

    // A registered file that cannot be found.
    const BrowfilePtr lost = Browfile::initWithBrowservName(QStringLiteral("Opera"), QString(), 4, QString(),
                                                            QStringLiteral("00009"), QStringLiteral("PathNotFound"));
    ASSERT_NE(lost, nullptr);
    // The marker text comes back unchanged as the path, but it yields no parent folder and no
    // represented file, so it is not treated as a relative file name. Code that uses filePath()
    // has to expect this value.
    EXPECT_EQ(lost->filePath(), QStringLiteral("PathNotFound"));
    EXPECT_TRUE(lost->filePathParent().isEmpty());
    EXPECT_EQ(lost->representedFilename(), QString());

    // OmniWeb's standalone collection is a folder of three files; a newer copy in
    // "ServerBookmarks" wins.
    const QString folder = root + QStringLiteral("/omni");
    write(folder + QStringLiteral("/Favorites.html"));
    write(folder + QStringLiteral("/Bookmarks.html"));
    const QString newerServer = write(folder + QStringLiteral("/ServerBookmarks/Bookmarks.html"));
    const QString olderServer = write(folder + QStringLiteral("/ServerBookmarks/Favorites.html"));
    // Files written moments apart have nearly equal times, so the times are set by hand. The
    // server's Favorites is two days older and loses to the folder's own copy; the server's
    // Bookmarks is a day ahead and wins. setFileTime() works only on an open file.
    QFile older(olderServer);
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    older.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    QFile newer(newerServer);
    ASSERT_TRUE(newer.open(QIODevice::ReadWrite));
    newer.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    // Has no counterpart in the folder itself, so the server copy is taken with nothing to compare
    // it to.
    const QString onlyServer = write(folder + QStringLiteral("/ServerBookmarks/Published.html"));

    const BrowfilePtr omni = Browfile::initWithBrowservName(QStringLiteral("OmniWeb"), QString(), 4, QString(),
                                                            QStringLiteral("00008"), folder);
    ASSERT_NE(omni, nullptr);
    // With three files there is no single path: filePath() is empty, the folder is the defining
    // path, and bar, menu and shared part each have their own.
    EXPECT_TRUE(omni->filePath().isEmpty());
    EXPECT_EQ(omni->definingFilePath(), folder);
    EXPECT_EQ(omni->filePathBar(), folder + QStringLiteral("/Favorites.html"));
    EXPECT_EQ(omni->filePathMenu(), newerServer);
    EXPECT_EQ(omni->filePathShared(), onlyServer);
    EXPECT_EQ(omni->filenameDefault(), QStringLiteral("OmniWeb 000_Safari_folder"));
}

TEST_F(BrowfileTest, LongDescriptionLeavesOutTheAccountSignature)
{
    const BrowfilePtr google = thisHome("Google", QStringLiteral("me@example.com"));
    // Set to a text that occurs nowhere else, so that finding it in the description could only
    // mean the signature was written out.
    google->setAccountSignature(QStringLiteral("SECRET-SIGNATURE"));
    const QString text = google->longDescription();
    EXPECT_FALSE(text.contains(QStringLiteral("SECRET-SIGNATURE")));
    // The field's name must be missing too, not just its value.
    EXPECT_FALSE(text.contains(QStringLiteral("accountSignature")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("\nbrowservName:           Google\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nidentifier:             Google.me@example.com")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nbmDoc:                  <nil>")));
    EXPECT_EQ(google->description(), QStringLiteral("Browfile identifier=Google.me@example.com"));
}

TEST_F(BrowfileTest, MigrationOptionsBetweenFoldersAndTags)
{
    const BrowfilePtr safari = thisHome("Safari");
    const BrowfilePtr google = thisHome("Google", QStringLiteral("me"));
    QString title;
    // Safari keeps folders and Google does not, as the flag table shows. Parent names can
    // therefore become tags going from Safari to Google; the other way is refused unless the third
    // argument is true.
    EXPECT_TRUE(Browfile::canAddParentNamesAsTagsBrowfile1(safari.get(), google.get(), false, &title));
    EXPECT_EQ(title, QStringLiteral("migrateAddParentNamesFromSafariAs070_tags_GoogleInGoogle") + QChar(0x2122) +
                         QStringLiteral(" (me)"));
    EXPECT_FALSE(Browfile::canAddParentNamesAsTagsBrowfile1(google.get(), safari.get(), false, nullptr));
    EXPECT_TRUE(Browfile::canAddParentNamesAsTagsBrowfile1(google.get(), safari.get(), true, nullptr));
    // Making folders from tags runs the opposite way: from Google, which has the tags, to Safari,
    // which can hold the folders.
    EXPECT_TRUE(Browfile::canCreateFoldersFromTagsBrowfile1(google.get(), safari.get(), false, nullptr));
    EXPECT_FALSE(Browfile::canCreateFoldersFromTagsBrowfile1(safari.get(), google.get(), false, nullptr));

    // Without collections: the generic titles.
    Browfile::canAddParentNamesAsTagsBrowfile1(nullptr, nullptr, false, &title);
    EXPECT_EQ(title, QStringLiteral("migrateAddParentNamesFrommovePlaceSourceAs070_tags_DeliciousInmovePlaceDestin"));
    Browfile::canCreateFoldersFromTagsBrowfile1(nullptr, nullptr, false, &title);
    EXPECT_EQ(title, QStringLiteral("migrateCreateFoldersInmovePlaceDestinFrom070_tags_DeliciousInmovePlaceSource"));

    // One line for each browser, pairing the string key with the display name, and no line end
    // after the last.
    EXPECT_EQ(Browfile::legendForKey(QStringLiteral("name"), {QStringLiteral("Safari"), QStringLiteral("Firefox")}),
              QStringLiteral("\"070_name_Safari\" (Safari)\n\"070_name_Firefox\" (Firefox 1.5-2.x)"));
}

TEST_F(BrowfileTest, OperaLanguageStrings)
{
    const QString text = QStringLiteral("[Translation]\r\n-773844987=\"Lesezeichen\"\r\n1474179529=\"Ansicht\r\n");
    // The value comes back without its quotes.
    EXPECT_EQ(Browfile::valueForOperaLanguageStringKey(QStringLiteral("-773844987"), text, QStringLiteral("\r\n")),
              QStringLiteral("Lesezeichen"));
    // A key that is not in the text gives the word "unknown", not an empty string.
    EXPECT_EQ(Browfile::valueForOperaLanguageStringKey(QStringLiteral("1585107057"), text, QStringLiteral("\r\n")),
              QStringLiteral("unknown"));
    // The key is there, but with an empty line separator the lookup gives "unknown" as well.
    EXPECT_EQ(Browfile::valueForOperaLanguageStringKey(QStringLiteral("-773844987"), text, QString()),
              QStringLiteral("unknown"));
    EXPECT_TRUE(thisHome("Opera")->localizedStrings().isEmpty());  // no Opera installed
    EXPECT_TRUE(thisHome("Safari")->localizedStrings().isEmpty());
}

using BrowfileDocTest = DocumentTestEnv;

// A home whose browsers left their files where they keep them (Firefox in its own profile
// folder, found through its profiles.ini): each browser's collection of this home reads its
// own file; the tree has a bar and a menu where the browser has them, and its root takes
// only what the browser's root can hold.
TEST_F(BrowfileDocTest, AFixtureHomesCollectionsOpenTheirBrowsersFilesAndTheirRootsTakeWhatTheBrowserCanHold)
{
    const QString realworld = testsupport::realworldFixturesDir();
    const QString firefoxProfiles = home() + QStringLiteral("/.mozilla/firefox");
    // Has to be there before the loop asks for the Firefox record. The profile's path is relative
    // to this folder, which leads to the place given in the Firefox row below.
    write(firefoxProfiles + QStringLiteral("/profiles.ini"),
          "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=x1y2z3.default\n");
    struct Case {
        const char *browser;
        const char *fixture;
        QString placeInHome;
        bool bar, menu;                    // what the tree read has
        bool folder, bookmark, separator;  // what its root takes
    };
    // The root is narrower than the collection: Safari and Camino allow separators, according to
    // the flag table, yet their roots refuse them, and Camino's root refuses single bookmarks too.
    // Firefox's tree has a bar but no menu, and Opera's has neither.
    const Case cases[] = {
        {"Safari", "/safari/safari8-2015-defaults-readinglist.bookmarks.plist",
         home() + QStringLiteral("/Library/Safari/Bookmarks.plist"), true, true, true, true, false},
        {"Camino", "/camino/camino-1.6-default-bookmarks-2008.plist",
         home() + QStringLiteral("/Library/Application Support/Camino/bookmarks.plist"), true, true, true, false, false},
        {"Firefox", "/netscape-html/firefox46-export-nested.html",
         firefoxProfiles + QStringLiteral("/x1y2z3.default/bookmarks.html"), true, false, true, true, true},
        {"Opera", "/opera/opera12-defaults-presync-zh.bookmarks.adr",
         home() + QStringLiteral("/Library/Preferences/Opera Preferences/Bookmarks"), false, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.browser);
        ASSERT_REALWORLD_FIXTURE(realworld + QLatin1String(c.fixture));
        // QFile::copy() neither makes folders nor overwrites a file, so the folder has to be made
        // first and the place must still be free.
        QDir().mkpath(QFileInfo(c.placeInHome).path());
        ASSERT_TRUE(QFile::copy(realworld + QLatin1String(c.fixture), c.placeInHome));

        const BrowfilePtr record = thisHome(c.browser);
        ASSERT_TRUE(record);
        const auto doc = BmDoc::bmDocWithBrowfile(record);
        ASSERT_TRUE(doc);
        docs.push_back(doc);
        ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
        ASSERT_TRUE(doc->root());
        // A tree could have its bar and menu without any content; counting bookmarks shows that
        // the file itself was read.
        EXPECT_GT(doc->root()->addFolderStatistics().bookmarks, 0);
        EXPECT_EQ(bool(doc->bookmarksBar()), c.bar);
        EXPECT_EQ(bool(doc->bookmarksMenu()), c.menu);

        // Asks about one new item of the given type at a time, so a refusal can be put down to
        // that type alone.
        const auto takes = [&](uint32_t type) {
            return BmTreeEditor::checkOKToInsertItems({BmItem::bmItemNodeType(type)}, doc->root());
        };
        EXPECT_EQ(takes(BmItem::Folder), c.folder);
        EXPECT_EQ(takes(BmItem::Bookmark), c.bookmark);
        EXPECT_EQ(takes(BmItem::Separator), c.separator);
    }
}

}  // namespace
