// The duplicate finder: pair order and grouping, what leaves pairs out, edits made while a
// threaded search runs, pruning, and the actions of the Duplicates window.

#include "app/document/BmTreeEdits.h"
#include "app/document/Dupes.h"
#include "app/document/DupesDocLink.h"
#include "framework/KxUndoManager.h"
#include "itemcore/QtPrinting.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using platform::Value;

namespace {

// A document kept in memory that Dupes reaches through DupesDocLink. It holds a real tree and a
// real undo manager, while its counters record the calls that come back, so a test can check both
// the pairs and what the document was told.
class FakeDoc : public DupesDocLink {
public:
    BmItemPtr root_ = BmItem::bmItemNodeType(BmItem::Root);
    bool ignoreAcross = false;
    KxUndoManager undo;
    std::unordered_set<BmItemPtr> pending;
    int viewUpdates = 0, beeps = 0, changeCount = 0, allowedTells = 0;

    BmItemPtr root() const override { return root_; }
    bool ignoreDupesInDifferentCollections() const override { return ignoreAcross; }
    KxUndoManager *undoManager() const override { return const_cast<KxUndoManager *>(&undo); }
    // Adding the bool counts only the calls that report a change of allowed duplicates; other tree
    // messages add 0.
    void tellTreeModified(bool, bool, bool, bool, bool allowedDupes, bool) override { allowedTells += allowedDupes; }
    void incrementMyChangeCount() override { ++changeCount; }
    // Hands out the fake's own set, so entries that Dupes takes out are gone from `pending` too.
    std::unordered_set<BmItemPtr> *pendingAdditions() override { return &pending; }
    void updateViews() override { ++viewUpdates; }
    void beep() override { ++beeps; }

    // A null parent means the root. Children keep the order in which they are added, and the tests
    // rely on that when they fetch one by index.
    BmItemPtr add(const BmItemPtr &parent, uint32_t type, const QString &name, const QString &url = {})
    {
        BmItemPtr item = BmItem::bmItemNodeType(type);
        item->setName(Value(name));
        // Without a url the address is never set, which differs from setting an empty one.
        if (!url.isEmpty())
            item->setUrl(Value(url));
        item->setToQuendleParent(parent ? parent : root_);
        return item;
    }
};

// Shows each pair as "earlier+later". Going through dupedBookmarkPairs() also makes queued
// removals take effect, so calling this can change what Dupes holds.
QStringList pairNames(Dupes &dupes)
{
    QStringList out;
    for (const auto &p : dupes.dupedBookmarkPairs())
        out << p->b1()->name() + QLatin1Char('+') + p->b2()->name();
    return out;
}

// A bar and a menu with the same sites in several folders (addresses that normalise alike):
//   bar:  a1, F: [x (another page), b1, a2, separator]
//   menu: b2, a3, two bookmarks without an address
struct Fixture {
    // Dupes gets only a weak pointer, so the fixture has to own the document for as long as the
    // search and its results are used.
    std::shared_ptr<FakeDoc> doc = std::make_shared<FakeDoc>();
    BmItemPtr bar, menu, folder;
    Fixture()
    {
        bar = doc->add(nullptr, BmItem::Bar, "bar");
        menu = doc->add(nullptr, BmItem::Menu, "menu");
        doc->add(bar, BmItem::Bookmark, "a1", "http://example.com");
        folder = doc->add(bar, BmItem::Folder, "F");
        doc->add(folder, BmItem::Bookmark, "x", "http://example.com/other");
        doc->add(folder, BmItem::Bookmark, "b1", "http://example.org/a/");
        // Counts as the same page as a1: the index page and the bare host normalise alike. The
        // slash at the end of b1's address makes no difference to b2 either.
        doc->add(folder, BmItem::Bookmark, "a2", "http://example.com/index.html");
        doc->add(folder, BmItem::Separator, "sep");
        doc->add(menu, BmItem::Bookmark, "b2", "http://example.org/a");
        // The capitals in the host and the fragment after # are both disregarded, so this matches
        // a1 and a2.
        doc->add(menu, BmItem::Bookmark, "a3", "http://EXAMPLE.com/#top");
        doc->add(menu, BmItem::Bookmark, "none");  // no address: pairs with nothing
        doc->add(menu, BmItem::Bookmark, "none2");
    }
};

}  // namespace

TEST(Dupes, PairsInSearchOrderAcrossFolders)
{
    struct Case {
        const char *what;
        bool exceptAllowed, ignoreAcross, markA2Allowed;
        // The search goes backwards from the last bookmark and pairs each with the earlier ones in
        // tree order. With the tree order a1, x, b1, a2, b2, a3, first a3 gives a1+a3 and a2+a3,
        // then b2 gives b1+b2, then a2 gives a1+a2. Within one collection only a1+a2 is left, as
        // both are under the bar while a3 and b2 are in the menu.
        QStringList expected;
    } cases[] = {
        {"all", false, false, false, {"a1+a3", "a2+a3", "b1+b2", "a1+a2"}},
        {"allowed kept without exceptAllowed", false, false, true, {"a1+a3", "a2+a3", "b1+b2", "a1+a2"}},
        {"allowed left out", true, false, true, {"a1+a3", "b1+b2"}},
        {"one collection only", false, true, false, {"a1+a2"}},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.doc->ignoreAcross = c.ignoreAcross;
        // Index 2 in F is a2, after x and b1.
        if (c.markA2Allowed)
            f.folder->childAtIndex(2)->setAlloweddupe(Value(true));
        Dupes dupes{std::weak_ptr<DupesDocLink>(f.doc)};
        bool done = false;
        // With false as the last argument the search runs inside the call, so the callback has
        // come and the object is idle on return, without an event loop.
        dupes.doAnalyzeExceptAllowed(c.exceptAllowed, [&] { done = true; }, false);
        EXPECT_TRUE(done) << c.what;
        EXPECT_TRUE(dupes.isIdle()) << c.what;
        EXPECT_EQ(pairNames(dupes), c.expected) << c.what;
    }
}

TEST(Dupes, EmptyAndSingleTreesStillFinish)
{
    for (int n : {0, 1}) {
        auto doc = std::make_shared<FakeDoc>();
        for (int i = 0; i < n; ++i)
            doc->add(nullptr, BmItem::Bookmark, "a", "http://example.com");
        Dupes dupes{std::weak_ptr<DupesDocLink>(doc)};
        // A counter and not a flag, so that a second call of the callback would show.
        int done = 0;
        dupes.doAnalyzeExceptAllowed(false, [&] { ++done; }, true);
        // A threaded search delivers its end through this thread's event loop, so events must be
        // processed until it reports idle.
        while (!dupes.isIdle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(dupes.dupedBookmarkPairs().empty());
    }
}

TEST(Dupes, EditsDuringAThreadedSearchDropTheirPairs)
{
    Fixture f;
    Dupes dupes{std::weak_ptr<DupesDocLink>(f.doc)};
    std::function<void()> work;
    // The launcher is one static hook shared by all Dupes objects, so the old one is kept to be
    // put back.
    Dupes::WorkerLauncher saved = Dupes::workerLauncher();
    // Holds the worker's job back instead of starting it, which lets the edits below come at a
    // known point: after the search was set up and before it runs.
    Dupes::workerLauncher() = [&](std::function<void()> w) { work = std::move(w); };
    int done = 0;
    dupes.doAnalyzeExceptAllowed(false, [&] { ++done; }, true);
    // Put back before the first ASSERT, because a failing ASSERT leaves the function at once and
    // later tests would get this launcher with its dangling reference.
    Dupes::workerLauncher() = saved;
    ASSERT_TRUE(work);
    EXPECT_FALSE(dupes.isIdle());

    // The main thread edits the tree before the worker starts: a2 leaves, b2 moves elsewhere.
    const BmItemPtr a2 = f.folder->childAtIndex(2);
    a2->removeFromParent();
    f.menu->childAtIndex(0)->setUrl(Value(QStringLiteral("http://elsewhere.net/")));
    std::thread worker(work);
    worker.join();
    EXPECT_EQ(done, 0);  // the result waits for the main thread
    while (!dupes.isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(done, 1);
    // Of the four pairs, a1+a2 and a2+a3 go because a2 has left the tree, and b1+b2 goes because
    // b2's address no longer matches.
    EXPECT_EQ(pairNames(dupes), QStringList{"a1+a3"});
}

TEST(Dupes, ManyBookmarksManyDuplicates)
{
    // 10,000 bookmarks, 2,000 sites five times each: ten pairs per site.
    auto doc = std::make_shared<FakeDoc>();
    const BmItemPtr bar = doc->add(nullptr, BmItem::Bar, "bar");
    for (int i = 0; i < 10000; ++i)
        doc->add(bar, BmItem::Bookmark, QString::number(i), QStringLiteral("http://site%1.example/").arg(i % 2000));
    Dupes dupes{std::weak_ptr<DupesDocLink>(doc)};
    dupes.doAnalyzeExceptAllowed(false, {}, false);
    const auto &pairs = dupes.dupedBookmarkPairs();
    ASSERT_EQ(pairs.size(), 20000u);
    // The last bookmark's pairs come first, with the earlier bookmarks in tree order.
    EXPECT_EQ(pairs[0]->b1()->name(), "1999");
    EXPECT_EQ(pairs[0]->b2()->name(), "9999");
    // Site 1999 has the bookmarks 1999, 3999, 5999, 7999 and 9999. Number 9999 is taken first and
    // gives pairs 0 to 3, so pair 3 starts with 7999.
    EXPECT_EQ(pairs[3]->b1()->name(), "7999");
    EXPECT_EQ(dupes.nDupedBookmarkPairs(), 20000);
}

TEST(Dupes, TooManyPairsStopTheSearchKeepingWhatWasFound)
{
    // 257 copies of one site make 32,896 pairs; the search stops at 32,769.
    auto doc = std::make_shared<FakeDoc>();
    // 257 is the smallest number of copies that passes the limit: 256 copies make 256 * 255 / 2 =
    // 32,640 pairs.
    for (int i = 0; i < 257; ++i)
        doc->add(nullptr, BmItem::Bookmark, QString::number(i), "http://example.com/");
    Dupes dupes{std::weak_ptr<DupesDocLink>(doc)};
    bool done = false;
    dupes.doAnalyzeExceptAllowed(false, [&] { done = true; }, false);
    EXPECT_TRUE(done);
    // The pair that goes over the limit is still kept, hence the + 1.
    EXPECT_EQ(dupes.dupedBookmarkPairs().size(), size_t(DuplicateSearch::kMaxPairs + 1));
}

TEST(Dupes, RemovedFolderPrunedAtNextReadUnlessUndone)
{
    Fixture f;
    Dupes dupes{std::weak_ptr<DupesDocLink>(f.doc)};
    dupes.doAnalyzeExceptAllowed(false, {}, false);
    f.doc->undo.setGroupsByEvent(false);

    // Queued and undone before anyone reads: nothing is lost.
    f.doc->undo.beginUndoGrouping();
    // Only queues the folder and registers an undo step; the pair list is not touched until
    // someone reads it.
    dupes.removeAllBookmarksDescendingFromBmItem(f.folder);
    f.doc->undo.endUndoGrouping();
    f.doc->undo.undo();
    EXPECT_TRUE(dupes.prunedItems().empty());
    EXPECT_EQ(dupes.dupedBookmarkPairs().size(), 4u);

    // Redone, then read: the pairs with a bookmark in the folder go.
    f.doc->undo.redo();
    // The folder itself is still in the tree; being queued is enough. It holds b1 and a2, so
    // a2+a3, b1+b2 and a1+a2 go.
    EXPECT_EQ(pairNames(dupes), QStringList{"a1+a3"});
}

TEST(Dupes, CurrentPairSkipAllowAndDelete)
{
    Fixture f;
    Dupes dupes{std::weak_ptr<DupesDocLink>(f.doc)};
    dupes.doAnalyzeExceptAllowed(false, {}, false);

    std::vector<std::pair<int, BmItemList>> removals;
    std::vector<std::pair<QString, BmItemList>> changes;
    // Only records the request. The tree stays as it was, so the deletion below is checked by what
    // was asked for.
    BmTreeEdits::parentingAction() = [&](int action, const BmItemList &items, const BmItemList &, const std::vector<int> &) {
        removals.emplace_back(action, items);
    };
    BmTreeEdits::changeObjectProperty() = [&](const QString &key, const BmItemList &items,
                                              const std::vector<Value> &values) {
        changes.emplace_back(key, items);
        // When there are fewer values than items, the last value serves for the rest: three items
        // with one value all get values[0]. The list must hold at least one value.
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->setObject(key, values[std::min(i, values.size() - 1)]);
    };

    BmItemPtr b1, b2;
    ASSERT_TRUE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, &b2));
    EXPECT_EQ(b1->name() + "+" + b2->name(), "a1+a3");
    // Both out pointers are required; with a null one the call returns false even though a pair is
    // active.
    EXPECT_FALSE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, nullptr));

    // Skip: undoable on the window's undo manager, named after the address.
    f.doc->undo.setGroupsByEvent(false);
    f.doc->undo.beginUndoGrouping();
    dupes.skipCurrentPair();
    f.doc->undo.endUndoGrouping();
    EXPECT_EQ(f.doc->undo.undoActionName(), QStringLiteral("skip (http://example.com\u2026)"));
    ASSERT_TRUE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, &b2));
    EXPECT_EQ(b1->name() + "+" + b2->name(), "a2+a3");
    f.doc->undo.undo();
    ASSERT_TRUE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, &b2));
    EXPECT_EQ(b1->name(), "a1");

    // Allow the later one: its pairs turn inactive.
    dupes.markAllowedOneOfCurrentDupePair(2);
    EXPECT_TRUE(b2->alloweddupe().toBool());
    EXPECT_EQ(f.doc->allowedTells, 1);
    EXPECT_EQ(f.doc->changeCount, 1);
    // a3 was the later one of the current pair, so a1+a3 and a2+a3 drop out and b1+b2 and a1+a2
    // stay.
    EXPECT_EQ(dupes.nDupedBookmarkPairs(), 2);

    // Delete the earlier one of the current pair.
    ASSERT_TRUE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, &b2));
    dupes.deleteOneOfCurrentDupePair(1);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].first, BmTreeEdits::kRemove);
    EXPECT_EQ(removals[0].second, BmItemList{b1});

    // With no current pair, delete beeps.
    EXPECT_TRUE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, &b2));
    dupes.clear();
    dupes.deleteOneOfCurrentDupePair(1);
    EXPECT_EQ(f.doc->beeps, 1);

    // The hooks are static and their lambdas refer to locals of this test, so they must not
    // outlive it.
    BmTreeEdits::parentingAction() = nullptr;
    BmTreeEdits::changeObjectProperty() = nullptr;
}

TEST(Dupes, SkipActionNameCutsLongAddresses)
{
    const struct {
        QString url;
        // The address is cut to 25 characters, and the ellipsis is added even when nothing was
        // cut, as in the first case.
        QString shown;
    } cases[] = {
        {"http://example.com/abcdef", "http://example.com/abcdef\u2026"},              // 25 characters
        {"http://example.com/abcdefghijk", "http://example.com/abcdef\u2026"},         // 30
    };
    for (const auto &c : cases) {
        auto doc = std::make_shared<FakeDoc>();
        doc->add(nullptr, BmItem::Bookmark, "1", c.url);
        doc->add(nullptr, BmItem::Bookmark, "2", c.url);
        Dupes dupes{std::weak_ptr<DupesDocLink>(doc)};
        dupes.doAnalyzeExceptAllowed(false, {}, false);
        BmItemPtr b1, b2;
        ASSERT_TRUE(dupes.getFirstActiveDuplicateBookmarkPair(&b1, &b2));
        doc->undo.setGroupsByEvent(false);
        doc->undo.beginUndoGrouping();
        dupes.skipCurrentPair();
        doc->undo.endUndoGrouping();
        EXPECT_EQ(doc->undo.undoActionName(), "skip (" + c.shown + ")") << c.url;
    }
}

TEST(Dupes, DeleteOneOfEachKeepsOneWithAllTagsInOneEditAndOneIdleRefresh)
{
    auto doc = std::make_shared<FakeDoc>();
    BmItemList copies;
    // A different tag on each copy, so the one that is kept shows whether the tags of the deleted
    // ones were carried over.
    const char *tags[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        copies.push_back(doc->add(nullptr, BmItem::Bookmark, QString::number(i), "http://example.com/"));
        copies.back()->setTags(Value(platform::StringSet{QString::fromLatin1(tags[i])}));
        doc->pending.insert(copies.back());
    }
    doc->add(nullptr, BmItem::Bookmark, "x", "http://x.example/");
    doc->add(nullptr, BmItem::Bookmark, "x2", "http://x.example");

    int removeCalls = 0, changeCalls = 0;
    BmItemList removed;
    // Unlike a mere recorder this hook really takes the items out, so the tree can be checked
    // afterwards.
    BmTreeEdits::parentingAction() = [&](int, const BmItemList &items, const BmItemList &, const std::vector<int> &) {
        ++removeCalls;
        removed = items;
        for (const auto &i : items)
            i->removeFromParent();
    };
    BmTreeEdits::changeObjectProperty() = [&](const QString &key, const BmItemList &items,
                                              const std::vector<Value> &values) {
        ++changeCalls;
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->setObject(key, values[std::min(i, values.size() - 1)]);
    };

    Dupes dupes{std::weak_ptr<DupesDocLink>(doc)};
    dupes.doAnalyzeExceptAllowed(false, {}, false);
    // Three copies make three pairs, and x with x2 makes the fourth.
    ASSERT_EQ(dupes.dupedBookmarkPairs().size(), 4u);
    // Four pairs but three deletions: two of the three copies and one of the x bookmarks. Once two
    // copies are gone, their remaining pair needs no further deletion.
    EXPECT_EQ(dupes.deleteOneOfEachRemainingDupePair(), 3);
    // One call carries the deletions for both sites, so they form a single edit.
    EXPECT_EQ(removeCalls, 1);
    EXPECT_EQ(changeCalls, 1);
    ASSERT_EQ(doc->root_->numberOfChildren(), 2);
    const BmItemPtr kept = doc->root_->childAtIndex(0);
    EXPECT_EQ(kept->tags(), (platform::StringSet{"red", "green", "blue"}));
    // The deleted copies must leave the pending additions as well; only the surviving one stays.
    EXPECT_EQ(doc->pending, std::unordered_set<BmItemPtr>{kept});
    EXPECT_EQ(dupes.nDupedBookmarkPairs(), 0);

    // The views are refreshed once, when the event loop comes round.
    EXPECT_EQ(doc->viewUpdates, 0);
    // Several passes, so that a second refresh queued by mistake would be counted too.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(doc->viewUpdates, 1);

    BmTreeEdits::parentingAction() = nullptr;
    BmTreeEdits::changeObjectProperty() = nullptr;
}
