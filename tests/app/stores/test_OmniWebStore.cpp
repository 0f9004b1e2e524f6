/*
 * Drives the OmniWeb store over a collection kept in three HTML files, with visits in a history
 * property list and shortcuts in the user defaults. Tests put fixture files into the record's
 * folder or build trees by hand, load them through the store or the codec, then render a
 * collection and compare bytes, items or properties. Identifiers join a prefix for the collection
 * with a counter read from its file, so a load must come before new numbers are asked for if they
 * are to go on from the file. Visits and shortcuts are not part of the HTML load: separate calls
 * put them onto a loaded tree and write them back from it.
 */
#include "CollectionTestEnv.h"
#include "StoreTestDoc.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/TreeReadBack.h"

#include "app/stores/OmniWebStore.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/FileIO.h"

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

// Installs the three collections the way the document does.
class OmniWebDoc : public StoreTestDoc {
public:
    // The collections become children of the root here, which is what lets the tests find bar,
    // menu and shared at 0, 1 and 2. A null collection is skipped without using up an index, so
    // with no menu the shared one would sit at 1.
    void setTreeWithRoot(const BmItemPtr &root, bool, const BmItemPtr &bar, const BmItemPtr &menu,
                         const BmItemPtr &shared) override
    {
        tree = root;
        const std::pair<BmItemPtr, uint32_t> collections[] = {
            {bar, BmItem::Bar}, {menu, BmItem::Menu}, {shared, BmItem::Shared}};
        int index = 0;
        for (const auto &[item, type] : collections) {
            if (!item)
                continue;
            item->setNodeType(type);
            item->setToQuendleParentAtIndex(root, index++);
        }
    }
};

// The order is bar, menu, shared. The store counts its files from 1, so index i here goes with
// file number i + 1.
const char *const kFileNames[3] = {"Favorites.html", "Bookmarks.html", "Published.html"};

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever was read.
QByteArray fixture(const char *name)
{
    QByteArray data;
    EXPECT_TRUE(platform::FileIO::readAll(testsupport::fixturesDir() + QStringLiteral("/omniweb/") +
                                              QLatin1String(name),
                                          &data));
    return data;
}

// Dictionaries compared without regard to key order (a settings file may keep another order).
bool same(const Value &a, const Value &b)
{
    // Anything but a pair of dictionaries falls to plain equality, so the loose key order does not
    // reach dictionaries held inside an array.
    if (!a.isDict() || !b.isDict())
        return a == b;
    // Equal sizes make the one-way walk below enough. Without this check {x} would match {x, y},
    // as y is never looked up.
    if (a.dict().size() != b.dict().size())
        return false;
    for (const auto &[key, value] : a.dict())
        if (!b.dict().contains(key) || !same(value, b.dict().value(key)))
            return false;
    return true;
}

// The item comes back without a parent. It belongs to no collection until the caller attaches it,
// and its identifier prefix depends on that.
BmItemPtr bookmark(const QString &name, const QString &url)
{
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    item->setName(Value(name));
    item->setUrl(Value(url));
    return item;
}

// The folder follows the current document while the store stays with the one it was made for. A
// test that replaces the document must therefore install the fixtures again and make a new store.
class OmniWebStoreTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        backEnd = installScriptedAlert();
        doc = makeDoc(Browfile::kStoreMediaThisHome);
        store = makeStore(doc);
    }

    // The media kind decides whether identifiers get a leading part and whether shortcuts may be
    // written, so tests choose it here, before a store is made.
    std::shared_ptr<OmniWebDoc> makeDoc(int storeMedia)
    {
        auto d = std::make_shared<OmniWebDoc>();
        d->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("OmniWeb"), QString());
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(d->record);
        d->record->setStoreMedia(storeMedia);
        return d;
    }
    // Each call makes a separate store, which lets a test tell what was read from a file from what
    // an earlier store had counted.
    std::shared_ptr<OmniWebStore> makeStore(const std::shared_ptr<OmniWebDoc> &d)
    {
        return std::static_pointer_cast<OmniWebStore>(Store::storeWithClassName(QStringLiteral("OmniWebStore"), d));
    }
    QString folder() const { return doc->record->filePathParent(); }
    // Puts the fixture files (and the history) into the collection's folder.
    void installFixtures(bool withHistory = true)
    {
        for (const char *name : kFileNames)
            write(folder() + QLatin1Char('/') + QLatin1String(name), fixture(name));
        if (withHistory)
            write(folder() + QStringLiteral("/History.plist"), fixture("History.plist"));
        // Comes after the writes, so the paths are refreshed with the files already in place.
        doc->record->refreshOmniWebFilePaths();
    }
    // The collection and the number must belong together, since the number picks the properties
    // that were read with that file; any number but 1 and 2 takes the shared ones. With asRead
    // true the result should match the file read, and with false it is what a save writes.
    std::optional<QByteArray> render(OmniWebStore &s, const BmItem &collection, int fixtureNumber, bool asRead)
    {
        const Value props = fixtureNumber == 1 ? s.filePropertiesBar()
                            : fixtureNumber == 2 ? s.filePropertiesMenu()
                                                 : s.filePropertiesShared();
        return s.browserXMLDataFromRoot(collection, props.dict(), asRead, fixtureNumber);
    }
    // Returns the whole preferences domain, other settings included; callers pick the shortcuts
    // out with kShortcutsKey.
    static Value shortcutsOfPreferences()
    {
        return platform::UserDefaults::persistentDomainForName(QLatin1String(OmniWebStore::kPreferencesDomain));
    }

    std::shared_ptr<OmniWebDoc> doc;
    std::shared_ptr<OmniWebStore> store;
    KxAlertScriptedBackEnd *backEnd = nullptr;
};

TEST_F(OmniWebStoreTest, ThreeFilesWithHistoryAndShortcutsReadAndWriteBack)
{
    installFixtures();
    // The shortcut's format is the very address of the bar's first bookmark, and that is how "ex"
    // finds its item further down.
    platform::UserDefaults::setPersistentDomain(
        Dict{{QLatin1String(OmniWebStore::kShortcutsKey),
              Value(Dict{{"ex", Value(Dict{{"format", Value("http://www.example.com/")},
                                           {"method", Value("GET")}})}})}},
        QLatin1String(OmniWebStore::kPreferencesDomain));

    ASSERT_EQ(store->loadOmniWebFiles(), 0);
    ASSERT_TRUE(doc->tree);
    ASSERT_EQ(doc->tree->children().size(), 3u);
    const BmItemPtr bar = doc->tree->childAtIndex(0);
    const BmItemPtr menu = doc->tree->childAtIndex(1);
    const BmItemPtr shared = doc->tree->childAtIndex(2);
    // The collections themselves have OXB, OXM and OXS identifiers, while the items in them use
    // OWB, OWM and OWS.
    EXPECT_EQ(bar->persistentidentifier(), QStringLiteral("OXB:1"));
    EXPECT_EQ(menu->persistentidentifier(), QStringLiteral("OXM:1"));
    EXPECT_EQ(shared->persistentidentifier(), QStringLiteral("OXS:1"));
    // These are the next free numbers, taken from the files: the menu file, for one, holds
    // nextId=4.
    EXPECT_EQ(store->nextOmniWebBarID(), 57);
    EXPECT_EQ(store->nextOmniWebMenuID(), 4);
    EXPECT_EQ(store->nextOmniWebSharedID(), 2);

    // Bookmark with every attribute, folders with and without heading tags, a separator, a
    // list with a delegate.
    ASSERT_EQ(bar->children().size(), 4u);
    const BmItemPtr example = bar->childAtIndex(0);
    EXPECT_EQ(example->name(), QStringLiteral("Example & Co <home>"));
    EXPECT_EQ(example->url(), QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(example->persistentidentifier(), QStringLiteral("OWB:3"));
    // Attributes from the HTML stay text even when they look like numbers, unlike the visit count
    // from the history, which becomes a number.
    EXPECT_EQ(example->objectForKey("lastcheckedtime"), Value("1136073600"));
    EXPECT_EQ(example->objectForKey("omniwebforms"), Value("1"));
    EXPECT_EQ(example->objectForKey("validator"), Value("W/\"1a2b\""));
    EXPECT_EQ(example->comments(), Value(QStringLiteral("Caf\u00e9 \u0416 notes")));
    const BmItemPtr news = bar->childAtIndex(1);
    EXPECT_TRUE(news->isContainer());
    // The key is set on a folder written without heading tags and is missing on one that has them,
    // so the writer can give each folder its own form back.
    EXPECT_TRUE(news->objectForKey("noH3Tags").isNil());
    EXPECT_EQ(news->comments(), Value("Daily reading"));
    ASSERT_EQ(news->children().size(), 3u);
    EXPECT_TRUE(news->childAtIndex(1)->isSeparator());
    EXPECT_EQ(news->childAtIndex(1)->persistentidentifier(), QStringLiteral("OWB:6"));
    EXPECT_EQ(news->childAtIndex(0)->url(), QStringLiteral("http://news.example.org/?a=1&b=2"));
    const BmItemPtr plain = bar->childAtIndex(2);
    EXPECT_TRUE(plain->objectForKey("noH3Tags").toBool());
    EXPECT_EQ(plain->objectForKey("delegateclass"), Value("OWRSSFeedDelegate"));
    EXPECT_EQ(menu->childAtIndex(0)->childAtIndex(0)->name(), QStringLiteral("A \"blog\""));
    EXPECT_EQ(menu->childAtIndex(0)->childAtIndex(0)->persistentidentifier(), QStringLiteral("OWM:2"));
    EXPECT_EQ(shared->childAtIndex(0)->name(), QStringLiteral("Shared \u2605 site"));
    EXPECT_EQ(shared->childAtIndex(0)->persistentidentifier(), QStringLiteral("OWS:1"));

    // Each file comes back byte for byte (the menu file has CR LF line ends).
    const BmItemPtr collections[3] = {bar, menu, shared};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(render(*store, *collections[i], i + 1, true), fixture(kFileNames[i])) << kFileNames[i];
    EXPECT_TRUE(backEnd->transcript().isEmpty());
    // A save writes a file in its own line ends throughout, the footer read with them too.
    const std::optional<QByteArray> savedMenu = render(*store, *menu, 2, false);
    ASSERT_TRUE(savedMenu);
    // Each CR LF holds one LF, so equal counts mean that no bare LF is left. The first check keeps
    // the second from passing on 0 = 0.
    EXPECT_GT(savedMenu->count("\r\n"), 4);
    EXPECT_EQ(savedMenu->count("\r\n"), savedMenu->count('\n'));

    // Visits and shortcuts go onto the items.
    store->addOmniWebExtrasToTree(*doc->tree, OmniWebStore::omniWebShortcutsFromPreferences());
    // The load alone does not bring these values; they are there because of the call just above.
    EXPECT_EQ(example->shortcut(), Value("ex"));
    EXPECT_EQ(example->objectForKey("visitcount"), Value(12));
    EXPECT_EQ(example->objectForKey("lastvisiteddate"), Value::date(220000000));
    EXPECT_EQ(news->childAtIndex(2)->objectForKey("lastvisiteddate"), Value::date(221000000));
    // Version and format are kept from the history that was read, and the file written further
    // down has the same two.
    EXPECT_EQ(store->omniWebHistoryVersion(), Value(2));
    EXPECT_EQ(store->omniWebHistoryFormat(), platform::PlistFormat::Xml);

    // A save writes them back: a known address is updated, a new one goes first.
    example->setObject("visitcount", Value(13));
    // The fraction shows the rounding: 222000000.6 is written as 222000001, where cutting it off
    // would give 222000000.
    news->childAtIndex(0)->setObject("lastvisiteddate", Value::date(222000000.6));
    news->childAtIndex(0)->setShortcut(Value("fp"));
    store->writeOmniWebExtrasFromTree(*doc->tree);
    QByteArray historyBytes;
    ASSERT_TRUE(platform::FileIO::readAll(folder() + QStringLiteral("/History.plist"), &historyBytes));
    platform::PlistReadInfo info;
    const Value history = platform::PropertyList::read(historyBytes, &info);
    EXPECT_EQ(info.format, platform::PlistFormat::Xml);
    EXPECT_EQ(history["historyVersion"], Value(2));
    const Array &entries = history["entries"].array();
    ASSERT_EQ(entries.size(), 4u);
    // This item was given a date but no visit count, so its entry has no numberOfVisits. The size
    // check in the comparison would fail on any extra key.
    EXPECT_TRUE(same(entries[0], Value(Dict{{"url", Value("http://news.example.org/?a=1&b=2")},
                                            {"timeInterval", Value("222000001")},
                                            {"title", Value("unknownName")}})));
    // The known address keeps its entry, now second behind the new one, with the count changed
    // from 12 to 13 and the date as it was.
    EXPECT_EQ(entries[1]["numberOfVisits"], Value(13));
    EXPECT_EQ(entries[1]["timeInterval"], Value("220000000"));
    const Value shortcuts = shortcutsOfPreferences()[OmniWebStore::kShortcutsKey];
    // Writing from the tree keeps "ex", which is still on its item, and adds "fp".
    EXPECT_EQ(shortcuts.dict().size(), 2);
    EXPECT_TRUE(same(shortcuts["ex"],
                     Value(Dict{{"format", Value("http://www.example.com/")}, {"method", Value("GET")}})));
    EXPECT_TRUE(same(shortcuts["fp"], Value(Dict{{"format", Value("http://news.example.org/?a=1&b=2")},
                                                 {"method", Value("GET")}})));
}

// The files are damaged one at a time, the first, second or third, to show that collections
// already read well are not handed to the document when another fails.
TEST_F(OmniWebStoreTest, OneBadFileFailsTheWholeLoad)
{
    installFixtures(false);
    struct Case {
        const char *what;
        int file;
        QByteArray from, to;  // a replacement in that file; empty "from": the file is a folder
        int result;
    };
    const Case cases[] = {
        {"stray quote in the bar", 0, "href=\"http://www.example.com/search\"", "href=\"http://www.example.com/search",
         NetscapeHtmlCodec::kResultCorrupt},
        {"menu without counter", 1, "nextId=4", "next=4", NetscapeHtmlCodec::kResultCorrupt},
        {"shared file unreadable", 2, "", "", KxDecodeTextFileFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from whole files, so damage done by an earlier row cannot reach this
        // one.
        installFixtures(false);
        const QString path = folder() + QLatin1Char('/') + QLatin1String(kFileNames[c.file]);
        // A folder in the file's place exists but cannot be read as text. Removing the file would
        // not do, since a missing shared file loads as an empty collection.
        if (c.from.isEmpty()) {
            QFile::remove(path);
            QDir().mkpath(path);
        } else {
            write(path, fixture(kFileNames[c.file]).replace(c.from, c.to));
        }
        // The tree and transcript are cleared so that the checks below speak of this load alone.
        doc->tree.reset();
        backEnd->clearTranscript();
        EXPECT_EQ(makeStore(doc)->loadOmniWebFiles(), c.result);
        EXPECT_FALSE(doc->tree);
        // One failure gives one alert, and the size must hold before the first entry is read.
        ASSERT_EQ(backEnd->transcript().size(), 1);
        EXPECT_TRUE(backEnd->transcript()[0].contains(QStringLiteral("err=%1").arg(c.result)));
        // The folder standing in for the shared file has to go before the fixtures are written
        // again. Where the path is a plain file, this does nothing.
        QDir(path).removeRecursively();
    }

    // A missing shared file is an empty shared collection; no file at all is no collection.
    installFixtures(false);
    QFile::remove(folder() + QStringLiteral("/Published.html"));
    doc->tree.reset();
    ASSERT_EQ(makeStore(doc)->loadOmniWebFiles(), 0);
    ASSERT_TRUE(doc->tree);
    // The empty collection still takes its place under the root, so the indexes 0 to 2 hold.
    EXPECT_TRUE(doc->tree->childAtIndex(2)->isBookmarksShared());
    EXPECT_TRUE(doc->tree->childAtIndex(2)->children().empty());
    doc->tree.reset();
    EXPECT_EQ(store->fillBmDoc(nullptr, nullptr, nullptr, nullptr), NetscapeHtmlCodec::kResultNoData);
    EXPECT_FALSE(doc->tree);
}

TEST_F(OmniWebStoreTest, ShortcutsAreWrittenOnlyForThisUsersOwnCollection)
{
    // The three differ on purpose: "g" is a search with a %@ placeholder, "old" is a plain address
    // nobody wants any more, and "ex" carries an extra "note" key.
    const Dict old{
        {"g", Value(Dict{{"format", Value("http://g/?q=%@")}, {"method", Value("GET")}, {"name", Value("Google")}})},
        {"old", Value(Dict{{"format", Value("http://old/")}, {"method", Value("GET")}})},
        {"ex", Value(Dict{{"format", Value("http://www.example.com/")}, {"method", Value("GET")}, {"note", Value(1)}})},
    };
    const Dict domain{{QLatin1String(OmniWebStore::kShortcutsKey), Value(old)}, {"OtherSetting", Value(7)}};
    // This maps address to shortcut, the other way round from the stored dictionary, which is
    // keyed by shortcut.
    const Dict wanted{{"http://www.example.com/", Value("exa")}, {"http://new/", Value("n")}};
    // "g" survives though it is not among the wanted ones, while "old" is dropped. "ex" becomes
    // "exa" because its address matches, and its whole entry moves along, note included. "n" is
    // new and gets just a format and the GET method.
    const Dict expected{
        {"g", old["g"]},
        {"exa", old["ex"]},
        {"n", Value(Dict{{"format", Value("http://new/")}, {"method", Value("GET")}})},
    };
    const struct {
        int media;
        bool written;
    } cases[] = {
        {Browfile::kStoreMediaThisHome, true},
        {Browfile::kStoreMediaOtherHome, false},
        {Browfile::kStoreMediaServer, false},
        {Browfile::kStoreMediaStandalone, false},
    };
    // The domain is set afresh for each row, so shortcuts written under this home cannot be
    // mistaken for a write in the rows after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.media);
        ASSERT_TRUE(
            platform::UserDefaults::setPersistentDomain(domain, QLatin1String(OmniWebStore::kPreferencesDomain)));
        auto d = makeDoc(c.media);
        EXPECT_EQ(makeStore(d)->writeOmniWebShortcutDictionary(wanted), c.written);
        const Value now = shortcutsOfPreferences();
        // The domain is shared with other settings, and these must outlive a write of the
        // shortcuts.
        EXPECT_EQ(now["OtherSetting"], Value(7));
        // Where the write is refused, the stored shortcuts must be the old ones, not merely
        // something other than the new.
        EXPECT_TRUE(same(now[OmniWebStore::kShortcutsKey], Value(c.written ? expected : old)));
    }
}

TEST_F(OmniWebStoreTest, IdentifiersCountersAndTheHeaderOfANewCollection)
{
    // A new collection: the bar file gets OmniWeb's header and the counter after the one
    // identifier handed out; it reads back as written.
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
    bar->setToQuendleParent(root.get());
    BmItemPtr item = bookmark(QStringLiteral("One"), QStringLiteral("http://one/"));
    item->setToQuendleParent(bar.get());
    // A collection's own identifier does not use up a number: the first item after it still gets
    // OWB:1.
    EXPECT_EQ(store->newOmniWebIDForBmItem(*bar), QStringLiteral("OXB:1"));
    item->setPersistentidentifier(Value(store->newOmniWebIDForBmItem(*item)));
    EXPECT_EQ(item->persistentidentifier(), QStringLiteral("OWB:1"));
    // The root lies in none of the three collections and gets the shared prefix. That leaves the
    // bar's counter alone, which is why the header below says 2 and not 3.
    EXPECT_EQ(store->newOmniWebIDForBmItem(*root), QStringLiteral("OWS:1"));
    // The empty properties hold no header from a file, so the writer falls back on its default
    // one.
    const std::optional<QByteArray> written = store->browserXMLDataFromRoot(*bar, Dict{}, false, 1);
    ASSERT_TRUE(written);
    QString header = OmniWebStore::defaultFileHeaderForFixture(1);
    header.replace(QStringLiteral("NEXT_ID_PLACEHOLDER"), QStringLiteral("2"));
    // The file holds the bare number as bookmarkid=1; the prefix OWB: is added again on reading.
    EXPECT_EQ(*written, header.toUtf8() + "<dl>\n<dt><a href=\"http://one/\" bookmarkid=1>One</a>\n</dl>\n"
                                          "</bookmarkInfo>\n</body>\n</html>\n");
    auto again = makeStore(doc);
    // The second argument is the bar file. Leaving out the other two is no error as long as one
    // file is given.
    ASSERT_EQ(again->fillBmDoc(nullptr, &*written, nullptr, nullptr), 0);
    // This store has handed out nothing itself, so the 2 can come only from the file.
    EXPECT_EQ(again->nextOmniWebBarID(), 2);
    EXPECT_EQ(doc->tree->childAtIndex(0)->childAtIndex(0)->persistentidentifier(), QStringLiteral("OWB:1"));
    EXPECT_EQ(again->browserXMLDataFromRoot(*doc->tree->childAtIndex(0), again->filePropertiesBar().dict(), true, 1),
              written);

    // A read counter goes on from where the file left it.
    installFixtures(false);
    // This is the store that handed out OWB:1 above. The load replaces its counter with the
    // file's, so the next number is 57 and not 2.
    ASSERT_EQ(store->loadOmniWebFiles(), 0);
    const BmItemPtr readBar = doc->tree->childAtIndex(0);
    BmItemPtr added = bookmark(QStringLiteral("New"), QStringLiteral("http://new/"));
    added->setToQuendleParent(readBar.get());
    // Asking for an identifier is enough to move the counter to 58, although the result is never
    // set on the item. The save below writes that 58.
    EXPECT_EQ(store->newOmniWebIDForBmItem(*added), QStringLiteral("OWB:57"));
    BmItemPtr inMenu = bookmark(QStringLiteral("M"), QStringLiteral("http://m/"));
    inMenu->setToQuendleParent(doc->tree->childAtIndex(1).get());
    // The menu counts for itself: its file said 4, whatever the bar has used.
    EXPECT_EQ(store->newOmniWebIDForBmItem(*inMenu), QStringLiteral("OWM:4"));
    const std::optional<QByteArray> saved = render(*store, *readBar, 1, false);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains("<bookmarkInfo nextId=58>\n"));

    // In a collection of another home the document identifier leads the identifiers, and
    // the files still read back unchanged.
    doc = makeDoc(Browfile::kStoreMediaOtherHome);
    // The document was just replaced and the folder is asked of its record, so the fixtures are
    // installed for the new one.
    installFixtures(false);
    auto other = makeStore(doc);
    ASSERT_EQ(other->loadOmniWebFiles(), 0);
    const QString prefix = doc->record->identifier();
    ASSERT_FALSE(prefix.isEmpty());
    EXPECT_EQ(doc->tree->childAtIndex(0)->childAtIndex(0)->persistentidentifier(), prefix + QStringLiteral("OWB:3"));
    // The leading part lives in the tree alone. It is stripped on writing, or the file would not
    // come back byte for byte.
    EXPECT_EQ(render(*other, *doc->tree->childAtIndex(0), 1, true), fixture("Favorites.html"));
    BmItemPtr otherAdded = bookmark(QStringLiteral("New"), QStringLiteral("http://new/"));
    otherAdded->setToQuendleParent(doc->tree->childAtIndex(2).get());
    // New identifiers get the leading part too, followed by the shared file's next number, 2.
    EXPECT_EQ(other->newOmniWebIDForBmItem(*otherAdded), prefix + QStringLiteral("OWS:2"));

    // A standalone collection: its five-digit number leads.
    doc = makeDoc(Browfile::kStoreMediaStandalone);
    // This must be set before the load, because the identifiers are put together while the files
    // are read.
    doc->record->setStandaloneIdentifier(QStringLiteral("00003"));
    installFixtures(false);
    auto standalone = makeStore(doc);
    ASSERT_EQ(standalone->loadOmniWebFiles(), 0);
    // The number is used as text, so its leading zeros stay.
    EXPECT_EQ(doc->tree->childAtIndex(2)->childAtIndex(0)->persistentidentifier(), QStringLiteral("00003OWS:1"));
    EXPECT_EQ(render(*standalone, *doc->tree->childAtIndex(2), 3, true), fixture("Published.html"));
}

TEST_F(OmniWebStoreTest, CharacterReferences)
{
    // Stops here if the table is empty, since named references such as &eacute; could not be
    // decoded without it.
    ASSERT_FALSE(store->omniWebAmpEscapeNumbersFromSequences().isEmpty()) << "the character reference table is missing from the resources";
    // Decimal and named references are decoded, but hexadecimal ones and unknown names stay as
    // written, and an unknown name does not stop the known one after it. In the last row 65601 is
    // 65536 + 65, so 16 bits leave 65, the letter A.
    const struct {
        const char *file;
        QString text;
    } decodings[] = {
        {"Caf&eacute;", QStringLiteral("Caf\u00e9")},
        {"Caf&#233;", QStringLiteral("Caf\u00e9")},
        {"&#x41;", QStringLiteral("&#x41;")},
        {"&nosuchname; &lt;", QStringLiteral("&nosuchname; <")},
        {"&#65601;", QStringLiteral("A")},  // cut to 16 bits
    };
    for (const auto &c : decodings)
        EXPECT_EQ(store->stringByDecodingAmpEscapes(QLatin1String(c.file)), c.text) << c.file;
    {
        // The capture has to be in place before the call whose message it is to catch.
        testsupport::LogCapture log(0);
        EXPECT_EQ(store->stringByDecodingAmpEscapes(QStringLiteral("&lt;a & b")), QStringLiteral("<a & b"));
        EXPECT_TRUE(log.contains(QStringLiteral("without any following semicolon")));
    }
    // A character with a name in the table is written by name, others by decimal number: U+0416 is
    // 1046 and U+007F is 127. Line ends are written as numbers too, while an apostrophe stays as
    // it is.
    const struct {
        QString text;
        const char *file;
    } encodings[] = {
        {QStringLiteral("a<b>&\"c"), "a&lt;b&gt;&amp;&quot;c"},
        {QStringLiteral("\u00e9\u0416\u007f"), "&eacute;&#1046;&#127;"},
        {QStringLiteral("line\nend\r"), "line&#10;end&#13;"},
        {QStringLiteral("plain 'text'"), "plain 'text'"},
    };
    for (const auto &c : encodings)
        EXPECT_EQ(store->stringByEncodingWithAmpEscapes(c.text), QLatin1String(c.file)) << c.file;
}

TEST_F(OmniWebStoreTest, ValuesThatWouldBeMarkupAreWrittenEscaped)
{
    // Values from elsewhere holding quotes, line ends and tags: written, read again, the
    // collection has the same items and no attribute was added.
    BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
    // Written raw, the name would end its anchor and start a second item, and the address would
    // close its quotes and bring in bookmarkid=99.
    BmItemPtr hostile = bookmark(QStringLiteral("a\"b<c>&d\ne</a>\n<dt><a href=\"http://evil/\">x"),
                                 QStringLiteral("http://x/?q=\"a\" bookmarkid=99>\n<dt><a href=\"http://evil/\">y"));
    // The <dt> at the start of a line would begin a new item, and the final &amp; is literal text
    // that must not come back as a bare &.
    hostile->setComments(Value(QStringLiteral("first\n<dt><a href=\"http://evil/\">z</a>\nlast &amp;")));
    hostile->setObject("validator", Value(QStringLiteral("v\" bookmarkid=98>")));
    // The space matters here and in the delegate class below: it ends a value written without
    // quotes, and the rest would then read as another attribute.
    hostile->setObject("omniwebstatus", Value(QStringLiteral("1 xbookmarkid=97>\n<dl>")));
    hostile->setPersistentidentifier(Value(QStringLiteral("OWB:5")));
    hostile->setToQuendleParent(bar.get());
    BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
    folder->setName(Value(QStringLiteral("F</a></h3>\n<dl>")));
    folder->setUrl(Value(QStringLiteral("http://f/\">x</a>")));
    folder->setObject("validator", Value(QStringLiteral("w>\"")));
    folder->setObject("delegateclass", Value(QStringLiteral("D x>\n</dl>")));
    folder->setToQuendleParent(bar.get());
    // The returned pointer is gone at the end of the statement; the item lives on as a child of
    // the folder.
    bookmark(QStringLiteral("inside"), QStringLiteral("http://in/"))->setToQuendleParent(folder.get());
    // A lone CR, which ends a line as a LF does.
    bookmark(QStringLiteral("cr"), QStringLiteral("http://cr/\r<dt>"))->setToQuendleParent(bar.get());

    const std::optional<QByteArray> written = store->browserXMLDataFromRoot(*bar, Dict{}, false, 1);
    ASSERT_TRUE(written);
    // The address may appear in the text, but with raw quotes around it it would be a real href.
    EXPECT_FALSE(written->contains("\"http://evil/\"")) << written->constData();
    EXPECT_FALSE(written->contains('\r')) << written->constData();
    ASSERT_EQ(makeStore(doc)->fillBmDoc(nullptr, &*written, nullptr, nullptr), 0);
    const BmItemPtr read = doc->tree->childAtIndex(0);
    // Three items went in: the bookmark, the folder and the one with the CR. Any <dt> that got
    // through as markup would raise the number.
    ASSERT_EQ(read->children().size(), 3u) << written->constData();
    const BmItemPtr h = read->childAtIndex(0);
    EXPECT_TRUE(h->isBookmark());
    EXPECT_EQ(h->name(), hostile->name());
    EXPECT_EQ(h->comments(), hostile->comments());
    // Still 5, so none of the numbers 99, 98 and 97 planted in the values was taken for the
    // bookmark's own.
    EXPECT_EQ(h->persistentidentifier(), QStringLiteral("OWB:5"));
    // Values come back as they were: the escapes that kept them in their places are taken back.
    EXPECT_EQ(h->url(), hostile->url());
    EXPECT_EQ(h->objectForKey("validator"), hostile->objectForKey("validator"));
    EXPECT_EQ(h->objectForKey("omniwebstatus"), hostile->objectForKey("omniwebstatus"));
    const BmItemPtr f = read->childAtIndex(1);
    EXPECT_TRUE(f->isContainer());
    EXPECT_EQ(f->name(), folder->name());
    // No identifier was set on the folder, and the writer does not make one up.
    EXPECT_TRUE(f->persistentidentifier().isEmpty());
    EXPECT_EQ(f->url(), folder->url());
    EXPECT_EQ(f->objectForKey("delegateclass"), folder->objectForKey("delegateclass"));
    ASSERT_EQ(f->children().size(), 1u);
    EXPECT_EQ(f->childAtIndex(0)->name(), QStringLiteral("inside"));
}

// What the reader accepts is written and reads back the same, the way a save and the read-back
// test write it; the tree read back is written the same again, so nothing kept only to be
// written back (attributes the store does not know) is lost. Each row is a file the writer
// once got wrong.
TEST_F(OmniWebStoreTest, WhatIsReadWritesAndReadsBackTheSame)
{
    const QByteArray header = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
                              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                              "<title>Favorites</title>\n</head>\n<body>\n<bookmarkInfo nextId=9>\n";
    const QByteArray footer = "</bookmarkInfo>\n</body>\n</html>\n";
    struct Case {
        const char *what;
        QByteArray file;
        std::function<void(const BmItem &root)> check;  // of the tree read
        // Looked for in the save alone, not in the rendering as read.
        const char *saved;                               // a line the save holds, or null
    };
    // Hands out a reference into the tree, valid while the parse outcome that holds the root is in
    // scope.
    auto child = [](const BmItem &root, int i) -> const BmItem & { return *root.childAtIndex(i); };
    // Each row is a whole file, parsed as the bar, so the root given to a check is the collection
    // itself and its child 0 is the first item in the list. In the last row the byte E9 is one
    // ISO-8859-1 character, which makes the name four characters long before the save turns to
    // UTF-8.
    const Case cases[] = {
        {"attributes the store does not know stay in their places",
         header + "<dl>\n<dt><h3><a zz=1 bookmarkid=4 yy=\"q r\">News</a></h3>\n<dl foo=bar delegateClass=X>\n"
                  "<dt><a href=\"http://a/\" data-x=\"1\" bookmarkid=5 extra>A</a>\n</dl>\n</dl>\n" + footer,
         [&](const BmItem &root) { EXPECT_EQ(child(root, 0).objectForKey("delegateclass"), Value("X")); },
         "<dl foo=bar delegateClass=X>"},
        {"a heading after the header names nothing",
         header + "<h1>Title</h1>\n<dl>\n<dt><a href=\"http://a/\">A</a>\n</dl>\n" + footer,
         [](const BmItem &root) { EXPECT_TRUE(root.objectForKey(BmItem::kName).isNil()); }, nullptr},
        {"a folder whose anchor has no name",
         header + "<dl>\n<dt><a bookmarkid=3></a>\n<dl>\n</dl>\n</dl>\n" + footer,
         [&](const BmItem &root) {
             // The list that follows makes this a folder, for an empty anchor with no list after
             // it is read as a separator. The missing name stays nil instead of becoming empty
             // text.
             EXPECT_TRUE(child(root, 0).isContainer());
             EXPECT_TRUE(child(root, 0).objectForKey(BmItem::kName).isNil());
         },
         nullptr},
        {"a folder told by its list alone, described after it",
         header + "<dl>\n<dt><a>F</a>\n<dl>\n<dd>about F\n<dt><a href=\"http://x/\">x</a>\n</dl>\n</dl>\n" + footer,
         [&](const BmItem &root) {
             EXPECT_TRUE(child(root, 0).isContainer());
             // The description stands inside the folder's own list, before its first item, and
             // still belongs to the folder. In the outermost list the same place describes
             // nothing, as the next row shows.
             EXPECT_EQ(child(root, 0).comments(), Value("about F"));
         },
         nullptr},
        {"a description before the first item describes none",
         header + "<dl>\n<dd>stray\n<dt><a href=\"http://a/\">A</a>\n</dl>\n" + footer,
         [](const BmItem &root) { EXPECT_TRUE(root.comments().isNil()); }, nullptr},
        {"an address the reader cannot take is empty",
         header + "<dl>\n<dt><a href=x bookmarkid=9>B</a>\n</dl>\n" + footer,
         [&](const BmItem &root) {
             EXPECT_TRUE(child(root, 0).isBookmark());
             // The item remains a bookmark and its address is empty text, not nil.
             EXPECT_EQ(child(root, 0).objectForKey(BmItem::kUrl), Value(""));
         },
         nullptr},
        {"values come back without the references they were written with",
         header + "<dl>\n<dt><a href=\"http://x/?a=&quot;b&quot;&#38;quot;\" validator=\"&#10;\">V</a>\n</dl>\n" +
             footer,
         [&](const BmItem &root) {
             // References are decoded once: &#38; gives &, and the quot; behind it is left alone,
             // so the result ends in a literal &quot;.
             EXPECT_EQ(child(root, 0).url(), QStringLiteral("http://x/?a=\"b\"&quot;"));
             EXPECT_EQ(child(root, 0).objectForKey("validator"), Value("\n"));
         },
         "<dt><a href=\"http://x/?a=&quot;b&quot;&#38;quot;\" validator=\"&#10;\">V</a>"},
        {"a separator keeps its description, and an address stays in its tag",
         header + "<dl>\n<dt><a bookmarkid=6 href=\"http://s/\"></a>\n<dd>under the line\n</dl>\n" + footer,
         [&](const BmItem &root) {
             // An anchor without text is a separator even if it has an address. The address does
             // not go onto the item but stays in the kept tag text, from which the save writes it.
             EXPECT_TRUE(child(root, 0).isSeparator());
             EXPECT_TRUE(child(root, 0).objectForKey(BmItem::kUrl).isNil());
             EXPECT_EQ(child(root, 0).comments(), Value("under the line"));
         },
         "<dt><a bookmarkid=6 href=\"http://s/\"></a>"},
        {"a bookmark's list attributes stay on its anchor",
         header + "<dl>\n<dt><a href=\"http://x/\" delegateClass=D<x>x</a>\n</dl>\n" + footer,
         [&](const BmItem &root) { EXPECT_EQ(child(root, 0).objectForKey("delegateclass"), Value("D<x")); },
         "delegateClass=D&lt;x"},
        {"a list tag is read for list attributes only, the others stay in it",
         header + "<dl bookmarkid=5 z=1>\n<dt><a href=\"http://a/\">A</a>\n</dl>\n" + footer,
         [](const BmItem &root) { EXPECT_TRUE(root.objectForKey(BmItem::kPersistentIdentifier).isNil()); },
         "<dl bookmarkid=5 z=1>"},
        {"header lines keep their own line ends",
         QByteArray(header).replace("\n", "\r\n").replace("<head>\r\n", "<head>\n") +
             "<dl>\r\n<dt><a href=\"http://a/\">A</a>\r\n</dl>\r\n" + QByteArray(footer).replace("\n", "\r\n"),
         [](const BmItem &root) { EXPECT_EQ(root.numberOfChildren(), 1); }, "<head>\n<meta"},
        {"a save declares the UTF-8 it is written in",
         QByteArray(header).replace("charset=UTF-8", "charset=ISO-8859-1") + "<dl>\n<dt><a href=\"http://a/\">Caf\xe9</a>\n</dl>\n" + footer,
         [&](const BmItem &root) { EXPECT_EQ(child(root, 0).name().size(), 4); },
         "charset=UTF-8\">\n"},
    };
    // These two keys hold the text of the tags themselves. A save may spell that text differently,
    // as D<x becomes D&lt;x, so they are named to the comparison apart from the item's real
    // values.
    const auto kept = [](const QString &key) {
        return key == OmniWebStore::kAnchorTagTextKey || key == OmniWebStore::kListTagTextKey;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Parsing fills these properties with what surrounds the list, and the writer needs the
        // same ones, so each row has its own.
        Dict props;
        const NetscapeHtmlCodec::ParseOutcome read =
            NetscapeHtmlCodec::parseOmniWebData(&c.file, props, *store, 1, QStringLiteral("/x/Favorites.html"));
        // The root is used on the next line, so a failed parse has to stop the test here.
        ASSERT_EQ(read.result, 0);
        c.check(*read.root);
        for (const bool asRead : {true, false}) {
            const std::optional<QByteArray> written = store->browserXMLDataFromRoot(*read.root, props, asRead, 1);
            ASSERT_TRUE(written);
            Dict againProps;
            const NetscapeHtmlCodec::ParseOutcome again = NetscapeHtmlCodec::parseOmniWebData(
                &*written, againProps, *store, 1, QStringLiteral("/x/Favorites.html"));
            ASSERT_EQ(again.result, 0) << written->constData();
            // The difference comes back as text, so a failure shows where the two trees part.
            EXPECT_EQ(fuzzsupport::firstDifference(*read.root, *again.root, kept), QString()) << written->constData();
            EXPECT_EQ(store->browserXMLDataFromRoot(*again.root, againProps, asRead, 1), written);
            if (c.saved && !asRead) {
                EXPECT_TRUE(written->contains(c.saved)) << written->constData();
            }
        }
    }
}

// An item renamed and given another address keeps, in a save, every attribute of its tags
// the store does not know, in the order read.
TEST_F(OmniWebStoreTest, AnEditedItemKeepsTheAttributesTheStoreDoesNotKnow)
{
    const QByteArray file =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<body>\n<bookmarkInfo nextId=9>\n"
        "<dl>\n<dt><h3><a zz=1 bookmarkid=4 yy=\"q r\">News</a></h3>\n<dl foo=bar delegateClass=X>\n"
        "<dt><a href=\"http://a/\" data-x=\"1\" bookmarkid=5 extra>A</a>\n</dl>\n</dl>\n</bookmarkInfo>\n</body>\n"
        "</html>\n";
    Dict props;
    const NetscapeHtmlCodec::ParseOutcome read =
        NetscapeHtmlCodec::parseOmniWebData(&file, props, *store, 1, QStringLiteral("/x/Favorites.html"));
    ASSERT_EQ(read.result, 0);
    // Both references point into the tree held by the parse outcome, so the edits show in the save
    // made from its root.
    BmItem &news = *read.root->childAtIndex(0);
    BmItem &a = *news.childAtIndex(0);
    news.setName(Value(QStringLiteral("Today")));
    news.setObject("delegateclass", Value(QStringLiteral("Y")));
    a.setName(Value(QStringLiteral("B")));
    a.setUrl(Value(QStringLiteral("http://b/")));
    // A nil identifier takes bookmarkid=5 out of the tag, while data-x and extra around it stay in
    // order. The folder keeps its identifier, so its bookmarkid=4 remains between zz and yy.
    a.setPersistentidentifier(Value());
    // The properties are those filled by the parse, and asRead is false because the edits are to
    // be written as a save would.
    const std::optional<QByteArray> saved = store->browserXMLDataFromRoot(*read.root, props, false, 1);
    ASSERT_TRUE(saved);
    // The changed delegate class is put where the old one stood, after foo=bar, and not added at
    // the end of a rebuilt tag.
    EXPECT_TRUE(saved->contains("<dt><h3><a zz=1 bookmarkid=4 yy=\"q r\">Today</a></h3>\n<dl foo=bar delegateClass=Y>\n"
                                "<dt><a href=\"http://b/\" data-x=\"1\" extra>B</a>\n"))
        << saved->constData();
}

}  // namespace
