/*
 * Checks the settings stored for each collection in its registry entry. A read returns the stored
 * value or else a default, a write creates or changes the entry, and writing nil removes the key
 * so that the default shows again. On top of that come the typed accessors with rules of their
 * own: three-state values, notifications for watch settings, a server date that only advances, and
 * limits by kind of collection. The final test builds and sorts real documents to show what the
 * defaults amount to in use.
 */
#include "CollectionTestEnv.h"
#include "../document/DocumentTestEnv.h"
#include "../../itemcore/QtPrinting.h"
#include "support/TestSupport.h"

#include "app/document/BmDoc.h"
#include "app/document/UIManager.h"
#include "app/stores/Browfile.h"
#include "app/stores/BrowfileDocuments.h"

using platform::Date;
using platform::Dict;
using platform::Value;

namespace {

class BrowfileInnerPrefsTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the record is created inside the prepared
        // environment. A failed assertion in SetUp keeps the test body from running, so tests may
        // use safari without checking it for null.
        CollectionTestEnv::SetUp();
        safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
        ASSERT_NE(safari, nullptr);
    }
    // Reads the raw registry entry, bypassing the defaults. This is how a test tells a stored
    // value from a default that happens to be equal; a collection with no settings gives nil.
    Value entry(const Browfile &b) const { return Browfile::dicOfBrowfileDicsFromUserDefaults()[b.identifier()]; }

    BrowfilePtr safari;
};

// Reads each key from a collection that has stored nothing, then checks that a stored value hides
// the default for that collection alone.
TEST_F(BrowfileInnerPrefsTest, DefaultsTable)
{
    struct Case {
        const char *key;
        Value value;
    };
    // A row with an empty Value expects nil: those settings have no usable default, and code that
    // reads them must cope with that.
    const Case cases[] = {
        {"sortBy", Value(0)},
        {"defaultExpansion", Value(0)},
        {"keyLastOutlineExpansionDepth", Value(3)},
        {"browserVisit", Value(0)},
        {"openOnLaunch", Value(false)},
        {"watchFile", Value(false)},
        {"sortRoot", Value(true)},
        {"sortCollectionsTop", Value(true)},
        {"sortBar", Value(true)},
        {"sortMenu", Value(true)},
        {"invisibleTagsOthers", Value(false)},
        {"addParentNamesAsTags", Value(-1)},
        {"createFoldersFromTags", Value(-1)},
        {"makeBookmarksShared", Value(-1)},
        {"displayHierarchy", Value(1)},
        {"lastSortedWereStored", Value(Date{-63114076800.0})},
        {"lastModifiedAtServer", Value()},
        {"lastSyncedWithServer", Value()},
        {"mainWinSplitState", Value()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(safari->prefObjectForKey(key), c.value);
        // The type is checked as well, so that a 0 cannot pass for false if the two compare as
        // equal.
        EXPECT_EQ(safari->prefObjectForKey(key).type(), c.value.type());
    }
    // Covers the whole set, which is larger than the table above. Adding or removing a default
    // means changing this number too.
    EXPECT_EQ(Browfile::defaultDefaults().size(), 28);
    EXPECT_EQ(safari->prefIntegerForKey(QStringLiteral("keyLastOutlineExpansionDepth")), 3);
    EXPECT_TRUE(safari->prefBoolForKey(QStringLiteral("sortBar")));

    // A stored value wins over the default; other collections keep theirs.
    safari->setPrefInteger(5, QStringLiteral("keyLastOutlineExpansionDepth"));
    safari->setPrefBool(false, QStringLiteral("sortBar"));
    EXPECT_EQ(safari->prefIntegerForKey(QStringLiteral("keyLastOutlineExpansionDepth")), 5);
    EXPECT_FALSE(safari->prefBoolForKey(QStringLiteral("sortBar")));
    const BrowfilePtr opera = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Opera"), QString());
    EXPECT_EQ(opera->prefIntegerForKey(QStringLiteral("keyLastOutlineExpansionDepth")), 3);
    // Nil removes.
    safari->setPrefObject(Value(), QStringLiteral("sortBar"));
    EXPECT_FALSE(entry(*safari).dict().contains(QStringLiteral("sortBar")));
    EXPECT_TRUE(safari->prefBoolForKey(QStringLiteral("sortBar")));
}

// A three-state setting takes 1, 0 or -1, where -1 means not set and is represented by the missing
// key, never by a stored -1.
TEST_F(BrowfileInnerPrefsTest, TristateRules)
{
    const QString key = QStringLiteral("addParentNamesAsTags");
    struct Step {
        int64_t set;
        int64_t reads;
        // Needed beside the value read: -1 reads the same whether it was stored or is just the
        // default, and only the raw entry shows the difference.
        bool stored;
    };
    // The steps share one setting, so each starts from what the last one left. 5 reads as 0
    // because 0 was stored just before it, and -2 reads as -1 because the key had already been
    // removed. Reordering the rows changes the expected values.
    const Step steps[] = {
        {1, 1, true}, {0, 0, true}, {5, 0, true},  // 5 is ignored
        {-1, -1, false},                             // -1 removes: the default shows again
        {-2, -1, false},
    };
    EXPECT_EQ(safari->prefTristateForKey(key), -1);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.set);
        safari->setPrefTristate(s.set, key);
        EXPECT_EQ(safari->prefTristateForKey(key), s.reads);
        EXPECT_EQ(entry(*safari)[key].isNil(), !s.stored);
    }
    // A key without a default also reads as not set.
    EXPECT_EQ(safari->prefTristateForKey(QStringLiteral("noSuchSetting")), -1);
    // Removing from an absent entry makes none.
    const BrowfilePtr opera = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Opera"), QString());
    // Opera has no entry at this point. Removing a key and setting -1 must both leave it that way,
    // not create an empty dictionary.
    opera->removePrefObjectForKey(QStringLiteral("sortBy"));
    opera->setPrefTristate(-1, key);
    EXPECT_TRUE(entry(*opera).isNil());
}

TEST_F(BrowfileInnerPrefsTest, WatchSettingsPostEveryTimeAndSortSettingsTellOnlyAnOpenDocument)
{
    QStringList posted;
    // Also checks the sender: the notification must carry the address of the very record that was
    // changed.
    CollectionServices::postNotification = [&](const QString &name, const void *object) {
        EXPECT_EQ(object, safari.get());
        posted.append(name);
    };
    safari->setWatchQuit(Value(true));
    // Sets the same value again on purpose. The setter posts without comparing old and new, as
    // does setting watchFile to the false it already has by default, hence three posts.
    safari->setWatchQuit(Value(true));
    safari->setWatchFile(Value(false));
    EXPECT_EQ(posted, QStringList(3, QStringLiteral("VigilorPossibleRequirementChange")));
    // One watch setting is enough: watchFile is now false, but watchQuit is still true.
    EXPECT_TRUE(safari->isWatchingSomething());

    // No document is open on the collection, so none is told of the new sort.
    struct CountingDocuments : BrowfileDocuments {
        std::shared_ptr<BmDoc> openDocumentFor(const Browfile &) const override { return {}; }
        void sortingRulesChanged(BmDoc &) const override { ++told; }
        void displayHierarchyChanged(BmDoc &, bool) const override {}
        QString displayName(const BmDoc &) const override { return {}; }
        QUrl fileURL(const BmDoc &) const override { return {}; }
        mutable int told = 0;
    } documents;
    Browfile::setDocuments(&documents);
    safari->setSortBy(Value(2));
    Browfile::setDocuments(nullptr);
    EXPECT_EQ(safari->sortBy(), Value(2));
    EXPECT_FALSE(safari->sortedByName());
    EXPECT_EQ(documents.told, 0);

    // Key-value access reaches the same accessors.
    EXPECT_TRUE(safari->setValueForKey(Value(Date{100.0}), QStringLiteral("lastSyncedWithServer")));
    EXPECT_EQ(safari->valueForKey(QStringLiteral("lastSyncedWithServer")), Value(Date{100.0}));
    EXPECT_TRUE(safari->setValueForKey(Value(true), QStringLiteral("watchLogin")));
    // The fourth post comes from watchLogin, which shows that access by key runs the real setter.
    // The server date set just before it posted nothing.
    EXPECT_EQ(posted.size(), 4);
    // An unknown key is refused with false and is not stored as a new setting.
    EXPECT_FALSE(safari->setValueForKey(Value(1), QStringLiteral("noSuchSetting")));
}

// The date is raised only if one is already stored and the new one is later. From 300, a call with
// 200 leaves 300 and a call with 500 gives 500.
TEST_F(BrowfileInnerPrefsTest, ServerDateOnlyMovesForward)
{
    safari->setLastModifiedAtServerToBeNoEarlierThanDate(Date{500.0});
    EXPECT_TRUE(safari->lastModifiedAtServer().isNil());  // absent stays absent
    safari->setLastModifiedAtServer(Value(Date{300.0}));
    safari->setLastModifiedAtServerToBeNoEarlierThanDate(Date{200.0});
    EXPECT_EQ(safari->lastModifiedAtServer(), Value(Date{300.0}));
    safari->setLastModifiedAtServerToBeNoEarlierThanDate(Date{500.0});
    EXPECT_EQ(safari->lastModifiedAtServer(), Value(Date{500.0}));
}

// Some answers depend on the kind of collection as well as on its stored settings.
TEST_F(BrowfileInnerPrefsTest, HierarchyDisplayAndWatchability)
{
    const BrowfilePtr google = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Google"), QStringLiteral("me"));
    // Stores 1 explicitly, so the false on the next line comes from the web service itself and not
    // from a setting or default.
    google->setPrefInteger(1, QStringLiteral("displayHierarchy"));
    EXPECT_FALSE(google->displayHierarchy());
    EXPECT_TRUE(safari->displayHierarchy());
    safari->setDisplayHierarchyOn(false);
    EXPECT_FALSE(safari->displayHierarchy());
    EXPECT_EQ(entry(*safari)[QStringLiteral("displayHierarchy")], Value(0));

    // The folder has to exist so that the identifier with volume Backup can be resolved to a
    // record.
    QDir().mkpath(root + QStringLiteral("/media/Backup"));
    const BrowfilePtr otherSafari = Browfile::browfileWithIdentifier(QStringLiteral(":Backup:bob:Safari"), false);
    const BrowfilePtr camino = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Camino"), QString());
    EXPECT_TRUE(safari->canWatchFile());
    EXPECT_FALSE(otherSafari->canWatchFile());
    EXPECT_FALSE(otherSafari->canVigilor());
    // The two abilities are separate: Camino cannot have its file watched but can still use the
    // watcher, whereas the Safari of another home can do neither.
    EXPECT_FALSE(camino->canWatchFile());
    EXPECT_TRUE(camino->canVigilor());
    EXPECT_FALSE(google->canVigilor());
}

using BrowfileDefaultsAtWork = DocumentTestEnv;

// What a collection without settings of its own does: it sorts by name, the root's own items,
// the bar and the menu alike, folders in place among the bookmarks; it shows its folders; nothing is
// watched or done at launch; and a tree it has just read is not taken as sorted (it was never
// written sorted).
TEST_F(BrowfileDefaultsAtWork, ANewCollectionSortsByNameEverywhereShowsItsFoldersAndTrustsNoEarlierSort)
{
    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    ASSERT_TRUE(safari);
    // Makes sure that there is no stored entry, so what follows is the work of the defaults alone.
    ASSERT_TRUE(Browfile::dicOfBrowfileDicsFromUserDefaults()[safari->identifier()].isNil());
    // The bar, the menu and the loose root items are each built out of order, so that each of them
    // shows whether it was sorted. The builder is used twice to give both documents the same
    // start.
    const auto build = [](const BmItemPtr &r) {
        const BmItemPtr bar = add(r, BmItem::Bar, QStringLiteral("Bar"));
        add(bar, BmItem::Bookmark, QStringLiteral("b"), QStringLiteral("http://b.example/"));
        add(bar, BmItem::Folder, QStringLiteral("c"));
        add(bar, BmItem::Bookmark, QStringLiteral("a"), QStringLiteral("http://a.example/"));
        const BmItemPtr menu = add(r, BmItem::Menu, QStringLiteral("Menu"));
        add(menu, BmItem::Bookmark, QStringLiteral("z"), QStringLiteral("http://z.example/"));
        add(menu, BmItem::Bookmark, QStringLiteral("y"), QStringLiteral("http://y.example/"));
        add(r, BmItem::Bookmark, QStringLiteral("q"), QStringLiteral("http://q.example/"));
        add(r, BmItem::Bookmark, QStringLiteral("p"), QStringLiteral("http://p.example/"));
    };
    const auto doc = docWithTree(safari, build);
    doc->sort();
    // Square brackets hold a container's children. The folder c is sorted among the bookmarks by
    // name, while the bar and the menu stay ahead of the loose items p and q.
    EXPECT_EQ(shape(*doc->root()), QStringLiteral("Bar[a,b,c[]],Menu[y,z],p,q"));
    EXPECT_TRUE(safari->displayHierarchy());
    EXPECT_FALSE(safari->isWatchingSomething());
    for (const char *key : {"openOnLaunch", "sortOnLaunch", "analyzeOnLaunch"})
        EXPECT_FALSE(safari->prefBoolForKey(QString::fromLatin1(key))) << key;
    closeDocs();

    // Each of those is the collection's own: the bar left unsorted stays as it was.
    safari->setPrefBool(false, QStringLiteral("sortBar"));
    const auto again = docWithTree(safari, build);
    again->sort();
    // Only the bar keeps its built order of b, c, a; the menu and the root are still sorted, so
    // switching off one part does not affect the others.
    EXPECT_EQ(shape(*again->root()), QStringLiteral("Bar[b,c[],a],Menu[y,z],p,q"));
    closeDocs();

    // Just read from the file: the sort is stale until the tree is sorted here.
    ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() +
                             QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist"));
    // Puts the sample at the path the collection reads from, since loadBookmarksFile takes its
    // input from there.
    write(safari->filePath(), testsupport::readFile(testsupport::realworldFixturesDir() +
                                                    QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist")));
    const auto read = BmDoc::bmDocWithBrowfile(safari);
    docs.push_back(read);
    ASSERT_EQ(read->loadBookmarksFile(), 0) << transcript().toStdString();
    // The earlier sorts ran on other documents in memory and must not make this freshly read tree
    // count as sorted.
    EXPECT_TRUE(read->uiManager()->sortingIsStale());
}

}  // namespace
