/*
 * Checks what the stores share: making them by name, tags as text, the walk over a tree, put
 * completion, item properties kept in the user defaults, sync dates and the debug dump. Most tests
 * pair a store with a document holding a browser's record, and some pass no document at all. Item
 * properties travel from an item into the itemProps dictionary under its identifier and back to
 * any item with that identifier. Sync dates reach the record through notifications sent in the
 * store's name.
 */
#include "CollectionTestEnv.h"
#include "StoreTestDoc.h"

#include "app/stores/Browfile.h"
#include "app/stores/CaminoStore.h"
#include "app/stores/NonhierarchicalStore.h"
#include "app/stores/SafariStore.h"
#include "app/stores/Store.h"
#include "itemcore/BmItem.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

using platform::Dict;
using platform::NotificationCenter;
using platform::UserDefaults;
using platform::Value;

namespace {

// A Safari store that counts its whole reads and writes of "itemProps".
class CountingSafariStore : public SafariStore {
public:
    explicit CountingSafariStore(const std::weak_ptr<StoreDocLink> &doc) : SafariStore(doc) {}
    // Mutable because the read it counts is a const method.
    mutable int reads = 0;
    int writes = 0;

protected:
    Dict readItemProps() const override
    {
        // Counted and then passed on, so the real user defaults are still used and the tests can
        // check both the number of accesses and their outcome.
        ++reads;
        return SafariStore::readItemProps();
    }
    bool writeItemProps(Dict props) override
    {
        ++writes;
        return SafariStore::writeItemProps(std::move(props));
    }
};

class StoreTest : public CollectionTestEnv {
protected:
    std::shared_ptr<StoreTestDoc> docFor(const char *browser)
    {
        auto doc = std::make_shared<StoreTestDoc>();
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QString::fromLatin1(browser), QString());
        // An EXPECT, as an ASSERT cannot stand in a function that returns a value.
        EXPECT_NE(doc->record, nullptr);
        return doc;
    }
    // Fetches the dictionary anew on each call, so a test sees what has been stored and not what a
    // store may hold in memory.
    static Dict itemProps() { return UserDefaults::standard().dictionaryForKey(QStringLiteral("itemProps")); }
    // Without an id the bookmark has no persistent identifier. Tests rely on this to see whether a
    // store makes one.
    static BmItemPtr bookmark(const char *name, const char *id = nullptr)
    {
        BmItemPtr b = BmItem::bmItemNodeType(BmItem::Bookmark);
        b->setName(Value(name));
        b->setUrl(Value("http://example.com/"));
        if (id)
            b->setPersistentidentifier(Value(id));
        return b;
    }
};

TEST_F(StoreTest, TagStringsTable)
{
    struct Case {
        QString delimiter;
        QString text;
        QStringList tags;
    };
    // Without a delimiter the text is split at commas, blanks around a tag are dropped and empty
    // parts vanish: " a ,b,, c " gives a, b and c. With a blank as delimiter, the two blanks in "a
    // b" likewise give no empty tag.
    const Case cases[] = {
        {QString(), QStringLiteral(" a ,b,, c "), {"a", "b", "c"}},
        {QString(), QString(), {}},
        {QStringLiteral(","), QStringLiteral("a, b"), {"a", "b"}},
        {QStringLiteral(" "), QStringLiteral("a  b"), {"a", "b"}},  // what tagStringFromSet gives for a, b
    };
    for (const Case &c : cases) {
        const platform::StringSet want(c.tags.begin(), c.tags.end());
        EXPECT_EQ(Store::tagSetFromString(c.text, c.delimiter), want) << c.text.toStdString();
        // The set goes to text and back with the same delimiter and must not change, whatever
        // order or spacing the text has.
        EXPECT_EQ(Store::tagSetFromString(Store::tagStringFromSet(want, c.delimiter), c.delimiter), want);
    }
    EXPECT_EQ(Store::tagStringFromSet({QStringLiteral("solo")}, QString()), QStringLiteral("solo"));
    EXPECT_EQ(Store::tagStringFromSet({}, QString()), QString());
}

TEST_F(StoreTest, FactoryDescriptionAndDebugPath)
{
    auto doc = docFor("Safari");
    const StorePtr safari = Store::storeWithClassName(QStringLiteral("SafariStore"), doc);
    ASSERT_NE(safari, nullptr);
    EXPECT_EQ(safari->className(), QStringLiteral("SafariStore"));
    EXPECT_EQ(safari->description(), QStringLiteral("Store for Test collection, class = SafariStore"));
    EXPECT_NE(Store::storeWithClassName(QStringLiteral("CaminoStore"), doc), nullptr);
    // An unknown class name gives null, so callers have to check the result.
    EXPECT_EQ(Store::storeWithClassName(QStringLiteral("NoSuchStore"), doc), nullptr);
    EXPECT_EQ(safari->filePath(), doc->record->filePath());
    // Only the file name comes from the given path; the folder is that of the document's record.
    // The added word goes before the extension, or at the end if there is none, so Bookmarks.plist
    // becomes BookmarksQuendle.plist and hotlist becomes hotlistQuendle.
    EXPECT_EQ(safari->filePathTempDebugForPath(QStringLiteral("/x/Bookmarks.plist")),
              doc->record->filePathParent() + QStringLiteral("/BookmarksQuendle.plist"));
    EXPECT_EQ(safari->filePathTempDebugForPath(QStringLiteral("/x/hotlist")),
              doc->record->filePathParent() + QStringLiteral("/hotlistQuendle"));

    // Without a document every call is harmless.
    const StorePtr orphan = SafariStore::storeWithBmDoc({});
    EXPECT_TRUE(orphan->filePath().isEmpty());
    EXPECT_FALSE(orphan->isSyncedToTruth());
    EXPECT_TRUE(std::static_pointer_cast<PlistTypeStore>(orphan)->storeDataFromTreeRestoringAsRead(true).isEmpty());
}

TEST_F(StoreTest, DefaultFileProperties)
{
    auto doc = docFor("Camino");
    const StorePtr store = CaminoStore::storeWithBmDoc(doc);
    store->setFilePropertiesToBrowsersDefaults();
    ASSERT_FALSE(store->fileProperties().isNil()) << "the browsers' default file properties are missing from the resources";
    EXPECT_EQ(store->fileProperties()["nameBarInFile"], Value("Bookmark Bar"));
    EXPECT_EQ(store->fileProperties()["rootAttributes"]["FolderType"], Value(2));
}

TEST_F(StoreTest, WalkVisitsItemThenChildrenLastToFirst)
{
    const StorePtr store = Store::storeWithBmDoc({});
    BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
    folder->setName(Value("f"));
    BmItemPtr inner = BmItem::bmItemNodeType(BmItem::Folder);
    inner->setName(Value("inner"));
    folder->setChildren(BmItemList{bookmark("a"), inner, bookmark("c")});
    inner->setChildren(BmItemList{bookmark("i1"), bookmark("i2")});
    QStringList order;
    const auto note = [&order](Store &, BmItem &item, const Value &object) {
        order << item.name() + object.toString();
    };
    store->recursivelyPerformSelector(note, *folder, Value("."));
    // The folder itself comes first, then its children from the last: c, then inner with i2 before
    // i1, then a. The dot after each name is the object given to the walk, which reaches every
    // visit unchanged.
    EXPECT_EQ(order, QStringList({"f.", "c.", "inner.", "i2.", "i1.", "a."}));
    order.clear();
    BmItemPtr lone = bookmark("b");
    // A bookmark that was given a child. The walk does not go below a bookmark, so the child must
    // not show up.
    lone->setChildren(BmItemList{bookmark("never")});
    store->recursivelyPerformSelector(note, *lone);
    EXPECT_EQ(order, QStringList({"b"}));
}

TEST_F(StoreTest, PutCompletion)
{
    const StorePtr store = Store::storeWithBmDoc({});
    std::vector<bool> calls;
    store->putThenInvoke({[&calls](bool did) { calls.push_back(did); }, false});  // the base's put only logs
    store->putDidSomething(false);
    store->putDidSomething(true);
    store->putDidSomething(false);  // the flag stays set once set
    EXPECT_EQ(calls, std::vector<bool>({false, true, true}));
    store->putThenInvoke({[&calls](bool did) { calls.push_back(did); }, true});
    store->putDidSomething(false);
    EXPECT_EQ(calls.back(), true);  // the document's own flag is passed on unchanged
}

TEST_F(StoreTest, SideStoreSafariVersusCamino)
{
    auto safariDoc = docFor("Safari");
    auto caminoDoc = docFor("Camino");
    const StorePtr safari = SafariStore::storeWithBmDoc(safariDoc);
    const StorePtr camino = CaminoStore::storeWithBmDoc(caminoDoc);

    BmItemPtr commented = bookmark("c", "ID-C");
    commented->setComments(Value("note"));
    commented->setShortcut(Value("kw"));
    StoreFailureInfo failures;
    // For the Camino store a comment and a shortcut are no reason for an entry in the user
    // defaults, while the Safari store below keeps both there.
    camino->syncToUserDefaultsQuendlePropertiesOfItem(*commented, failures);
    EXPECT_TRUE(itemProps().isEmpty());
    safari->syncToUserDefaultsQuendlePropertiesOfItem(*commented, failures);
    const Value entry = itemProps().value(QStringLiteral("ID-C"));
    EXPECT_EQ(entry["SC"], Value("note"));
    EXPECT_EQ(entry["SK"], Value("kw"));
    // The entry also names the record of the collection it came from.
    EXPECT_EQ(entry["BSN"], Value(safariDoc->record->identifier()));

    // Read back into a fresh item; a false alarm and an allowed duplicate in any collection.
    BmItemPtr fresh = bookmark("c", "ID-C");
    // Reading goes by identifier alone: the Camino store finds the entry the Safari store wrote.
    camino->syncFromUserDefaultsQuendlePropertiesOfItem(*fresh);
    EXPECT_EQ(fresh->comments(), Value("note"));
    BmItemPtr marked = bookmark("m");
    marked->setFalsealarm(Value(true));
    marked->setAlloweddupe(Value(true));
    // These two marks are kept by the Camino store as well. The item had no identifier, so one is
    // made to serve as the key of the entry.
    camino->syncToUserDefaultsQuendlePropertiesOfItem(*marked, failures);
    ASSERT_FALSE(marked->persistentidentifier().isEmpty());  // made for the entry
    const Value markedEntry = itemProps().value(marked->persistentidentifier());
    EXPECT_EQ(markedEntry["FA"], Value(true));
    EXPECT_EQ(markedEntry["AD"], Value(true));
    EXPECT_TRUE(failures.failedItems.empty());

    // Nothing left to keep: the key goes to the document's clearing list; no identifier, no change.
    commented->setComments(Value());
    commented->setShortcut(Value());
    safari->syncToUserDefaultsQuendlePropertiesOfItem(*commented, failures);
    // A single item does not remove its entry directly but leaves the key with the document. The
    // batch in the next test works differently.
    EXPECT_TRUE(safariDoc->keysToClear.contains(QStringLiteral("ID-C")));
    BmItemPtr plain = bookmark("p");
    safari->syncToUserDefaultsQuendlePropertiesOfItem(*plain, failures);
    EXPECT_TRUE(plain->persistentidentifier().isEmpty());
}

TEST_F(StoreTest, SideStoreReadOnceWrittenOncePerTree)
{
    auto doc = docFor("Safari");
    auto store = std::make_shared<CountingSafariStore>(doc);
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemList kids;
    for (int i = 0; i < 40; ++i) {
        BmItemPtr b = bookmark("b", QString::number(i).toLatin1().constData());
        b->setComments(Value(QStringLiteral("comment %1").arg(i)));
        kids.push_back(b);
    }
    root->setChildren(kids);
    // An entry for an item that is not in the tree. It must outlast the batch, which makes 1 + 40
    // = 41 entries below.
    UserDefaults::standard().setObject(Value(Dict{{"stale", Value(Dict{{"FA", Value(true)}})}}),
                                       QStringLiteral("itemProps"));

    StoreFailureInfo failures;
    EXPECT_TRUE(store->syncToUserDefaultsQuendlePropertiesOfTree(*root, failures));
    // One read and one write for 40 items: the batch works on a single copy of the dictionary and
    // does not go through the user defaults for each item.
    EXPECT_EQ(store->reads, 1);
    EXPECT_EQ(store->writes, 1);
    EXPECT_EQ(itemProps().size(), 41);  // entries of vanished items stay
    EXPECT_EQ(itemProps().value(QStringLiteral("39"))["SC"], Value("comment 39"));

    for (const BmItemPtr &b : kids) {
        b->setComments(Value());
        b->setFalsealarm(Value(true));
    }
    // Item 0 now has neither comment nor mark, so its entry has to go, while the other 39 trade
    // their comment for a false alarm mark.
    kids[0]->setFalsealarm(Value());
    BmItemPtr readBack = BmItem::bmItemNodeType(BmItem::Root);
    store->reads = store->writes = 0;
    EXPECT_TRUE(store->syncToUserDefaultsQuendlePropertiesOfTree(*root, failures));
    EXPECT_EQ(store->reads, 1);
    EXPECT_EQ(store->writes, 1);
    EXPECT_FALSE(itemProps().contains(QStringLiteral("0")));  // nothing left to keep
    EXPECT_TRUE(doc->keysToClear.isEmpty());                  // the batch cleared it itself

    // Reading a whole tree: one read, no write.
    for (const BmItemPtr &b : kids)
        b->setFalsealarm(Value());
    store->reads = store->writes = 0;
    // The marks were just wiped from the items, so those found afterwards come from the user
    // defaults. Item 0 has no entry and stays without one.
    store->syncFromUserDefaultsQuendlePropertiesOfTree(*root);
    EXPECT_EQ(store->reads, 1);
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(kids[5]->falsealarm(), Value(true));
    EXPECT_TRUE(kids[0]->falsealarm().isNil());

    // Nothing changed: nothing written.
    store->reads = store->writes = 0;
    // The items now hold what is stored, and the batch notices that its dictionary did not change.
    EXPECT_TRUE(store->syncToUserDefaultsQuendlePropertiesOfTree(*root, failures));
    EXPECT_EQ(store->writes, 0);
}

TEST_F(StoreTest, SyncDatesAndTruth)
{
    auto doc = docFor("Safari");
    const QString path = write(doc->record->filePath());
    const StorePtr store = SafariStore::storeWithBmDoc(doc);
    EXPECT_FALSE(store->isSyncedToTruth());  // never synchronised

    auto &center = NotificationCenter::defaultCenter();
    // Posted with the store as sender, which is how the store recognises the messages meant for
    // it.
    center.postNotificationName(QStringLiteral("StoreSyncedWithServer"), store.get());
    EXPECT_TRUE(store->isSyncedToTruth());
    center.postNotificationName(QStringLiteral("ServerSyncedWithStore"), store.get());
    EXPECT_TRUE(store->isSyncedToTruth());
    // The modification date may equal the sync date but not lie after it, or the collection would
    // count as changed since.
    EXPECT_LE(doc->record->lastModifiedAtServer().toDate().seconds,
              doc->record->lastSyncedWithServer().toDate().seconds);

    // Another program writes the file later.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // An hour ahead puts the change clearly after the sync just noted, however coarsely the file
    // system keeps times.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(store->isSyncedToTruth());
}

// A collection whose file does not exist yet has never been modified: no date stands for that
// in its settings (a year-0 date makes other readers refuse the whole settings file), nor one an
// older release wrote.
TEST_F(StoreTest, ADateNeverSetIsNotWritten)
{
    auto doc = docFor("Safari");
    // Plants the placeholder date in the settings before the store exists, to check that it is
    // dropped and not carried on.
    Browfile::inUserDefaultsSetNewBrowfilesDic(Dict{
        {doc->record->identifier(),
         Value(Dict{{QStringLiteral("lastSyncedWithServer"), Value(platform::Date{Browfile::kDistantPast})}})}});
    const StorePtr store = SafariStore::storeWithBmDoc(doc);
    // Asked before the settings are examined, so that the check itself cannot leave such a date
    // behind either.
    EXPECT_FALSE(store->isSyncedToTruth());
    const Value entry = Browfile::dicOfBrowfileDicsFromUserDefaults()[doc->record->identifier()];
    EXPECT_FALSE(entry.dict().contains(QStringLiteral("lastModifiedAtServer")));
    EXPECT_FALSE(entry.dict().contains(QStringLiteral("lastSyncedWithServer")));
    doc->record->setPrefBool(true, QStringLiteral("sortBar"));

    QProcess python;
    // Python's plistlib serves as an independent reader. A date it cannot represent raises an
    // error and gives a nonzero exit code. The script prints how many files it read, and the check
    // against 0 makes sure that there was one.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import os, plistlib, sys\n"
                                 "read = [plistlib.load(open(p, 'rb')) for p in sys.argv[1:] if os.path.exists(p)]\n"
                                 "print(len(read))\n"),
                  UserDefaults::pathForDomain(QStringLiteral("org.quendle.Quendle")),
                  UserDefaults::pathForDomain(QStringLiteral("org.quendle.Vigilor"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_NE(python.readAllStandardOutput().trimmed(), "0");
}

TEST_F(StoreTest, DestroyedStoreStopsObserving)
{
    auto &center = NotificationCenter::defaultCenter();
    const qsizetype before = center.observationCount();
    auto doc = docFor("Safari");
    auto otherDoc = docFor("Camino");
    StorePtr gone = SafariStore::storeWithBmDoc(doc);
    const StorePtr kept = SafariStore::storeWithBmDoc(otherDoc);
    // A store of another class, made and destroyed at once; it too has to take its observers
    // along.
    NonhierarchicalStore::storeWithBmDoc(doc).reset();
    // Kept to post under the destroyed store's address. It serves just to name the sender and must
    // not be used as an object any more.
    const void *goneAddress = gone.get();
    gone.reset();
    // The count was taken before any store was made. Two of the three are gone, so the two
    // observations left belong to the store that was kept.
    EXPECT_EQ(center.observationCount(), before + 2);

    center.postNotificationName(QStringLiteral("StoreSyncedWithServer"), goneAddress);  // no handler left
    EXPECT_TRUE(doc->record->lastSyncedWithServer().isNil());
    center.postNotificationName(QStringLiteral("StoreSyncedWithServer"), kept.get());
    EXPECT_TRUE(otherDoc->record->lastSyncedWithServer().isDate());
}

TEST_F(StoreTest, DebugDumpOnlyWhenAskedAndAccepted)
{
    // The environment belongs to the whole process, so the value is put back at the end for the
    // tests that follow.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home().toUtf8());
    KxAlertScriptedBackEnd *script = installScriptedAlert();
    const StorePtr store = NonhierarchicalStore::storeWithBmDoc({});

    store->initializeOptionalDebugDump();  // no modifier keys: nothing is asked
    EXPECT_TRUE(script->transcript().isEmpty());

    // Stands in for the held modifier keys. The hook is static and shared by all stores, so it is
    // set back to false below.
    Store::currentEventHasCommandAndShift = []() { return true; };
    // The answer 0 declines the first question and no second one follows. The next attempt is
    // answered with 1 twice, so three questions are on record in the end.
    script->queueAnswer(0);
    store->initializeOptionalDebugDump();
    EXPECT_TRUE(store->dumpPath().isEmpty());
    script->queueAnswer(1);
    script->queueAnswer(1);
    store->initializeOptionalDebugDump();
    Store::currentEventHasCommandAndShift = []() { return false; };
    EXPECT_EQ(script->transcript().size(), 3);
    // The dump folder bears the store's class name and lies on the desktop of the test's own home
    // folder.
    EXPECT_EQ(store->dumpPath(), home() + QStringLiteral("/Desktop/NonhierarchicalStore"));
    EXPECT_TRUE(QFileInfo(store->dumpPath()).isDir());
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/Desktop/Read Me (Quendle).txt")));
    qputenv("HOME", savedHome);
}

}  // namespace
