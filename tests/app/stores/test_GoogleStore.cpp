/*
 * Exercises the Google bookmarks store against a fake service that keeps its bookmarks in a list
 * and records the requests it receives. A test logs in, fills the service, downloads into the
 * document's tree with get, edits that tree, and uploads with putToEnd. It then checks both ends:
 * the exact requests sent and the bookmarks the service holds afterwards. Uploads depend on an
 * earlier download, because changes are judged against what the store cached then. Tests clear the
 * recorded requests between steps so that counts and paths cover one exchange.
 */
#include "GoogleTestEnv.h"

#include "itemcore/BmItem.h"

namespace {

class GoogleStoreTest : public GoogleTestEnv {
protected:
    // Gives each bookmark its own address, so the count downloaded equals the count added.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            service->add(QStringLiteral("https://example.com/%1").arg(i), QStringLiteral("Page %1").arg(i));
    }
    // The service's bookmarks as (url, title, labels, annotation), sorted by address.
    static QStringList state(const QList<fakegoogle::Bookmark> &bookmarks)
    {
        QStringList list;
        for (const fakegoogle::Bookmark &b : bookmarks)
            list << b.url + QLatin1Char('|') + b.title + QLatin1Char('|') + b.labels.join(QLatin1Char(','))
                    + QLatin1Char('|') + b.annotation;
        list.sort();
        return list;
    }
    // Looks at direct children and returns the first match, or null. Tests that edit through the
    // result dereference it at once, so the name must be present there.
    BmItemPtr named(const QString &name) const
    {
        for (const BmItemPtr &c : doc->tree->children())
            if (c->name() == name)
                return c;
        return nullptr;
    }
};

TEST_F(GoogleStoreTest, DownloadPagesUntilAShortPage)
{
    loggedIn();
    struct Case {
        int count;
        QStringList starts;
    };
    // A page holds 50. With 99 the second page has 49 and ends the download; with 100 the second
    // page is full, so a third, empty one has to be asked for; with 101 the third page brings the
    // last bookmark. Zero still costs one request.
    for (const Case &c : {Case{0, {QStringLiteral("0")}}, Case{99, {QStringLiteral("0"), QStringLiteral("50")}},
                          Case{100, {QStringLiteral("0"), QStringLiteral("50"), QStringLiteral("100")}},
                          Case{101, {QStringLiteral("0"), QStringLiteral("50"), QStringLiteral("100")}}}) {
        // Both lists are emptied for each case, or bookmarks and start values from the previous
        // count would add up.
        service->bookmarks.clear();
        service->requests.clear();
        fill(c.count);
        store->get();
        EXPECT_FALSE(store->error()) << c.count;
        QStringList starts;
        for (const fakegoogle::Request &r : service->requests)
            starts << r.query().queryItemValue(QStringLiteral("start"));
        EXPECT_EQ(starts, c.starts) << c.count;
        ASSERT_TRUE(doc->tree);
        EXPECT_EQ(doc->tree->numberOfChildren(), c.count);
        EXPECT_EQ(int(store->cacheArray().size()), c.count);
    }
    // The download also leaves the service's signature in the account record; the uploads tested
    // further down send it as sig.
    EXPECT_EQ(doc->record->accountSignature(), service->signature);
}

TEST_F(GoogleStoreTest, ItemsMapLabelsCommentsAndApostrophes)
{
    loggedIn();
    // Apostrophes stand in the address, title and note, and an ampersand in the title. They must
    // arrive as plain characters, with no escaping left from the transfer format.
    service->add(QStringLiteral("https://example.com/pat's"), QStringLiteral("Pat's page & more"),
                 {QStringLiteral("news"), QStringLiteral("work")}, QStringLiteral("It's good"));
    store->get();
    ASSERT_EQ(doc->tree->numberOfChildren(), 1);
    const BmItemPtr b = doc->tree->children()[0];
    EXPECT_EQ(b->nodeType(), BmItem::Bookmark);
    EXPECT_EQ(b->name(), QStringLiteral("Pat's page & more"));
    EXPECT_EQ(b->url(), QStringLiteral("https://example.com/pat's"));
    EXPECT_EQ(b->comments().toString(), QStringLiteral("It's good"));
    EXPECT_EQ(b->tags(), platform::StringSet({QStringLiteral("news"), QStringLiteral("work")}));
    EXPECT_EQ(b->persistentidentifier(), service->bookmarks[0].id);
    EXPECT_TRUE(b->adddate().isDate());
    EXPECT_EQ(b->adddate().toDate().toUnix(), 1055217600.0);
}

TEST_F(GoogleStoreTest, EmptyRssLinksComeFromTheHtmlExportInOrder)
{
    loggedIn();
    // Two bookmarks share a title, so a title lookup in the export cannot tell them apart. The
    // links must be assigned in order: the first Twin gets one.example, the second two.example.
    service->add(QStringLiteral("https://one.example/"), QStringLiteral("Twin"));
    service->add(QStringLiteral("https://two.example/"), QStringLiteral("Twin"));
    service->add(QStringLiteral("https://three.example/"), QStringLiteral("Other"));
    service->bookmarks[0].linkOnlyInExport = true;
    service->bookmarks[1].linkOnlyInExport = true;
    store->get();
    ASSERT_EQ(doc->tree->numberOfChildren(), 3);
    EXPECT_EQ(doc->tree->children()[0]->url(), QStringLiteral("https://one.example/"));
    EXPECT_EQ(doc->tree->children()[1]->url(), QStringLiteral("https://two.example/"));
    // One fetch of the export serves both missing links.
    EXPECT_EQ(service->requestsTo(QStringLiteral("/bookmarks/bookmarks.html")).size(), 1);
}

TEST_F(GoogleStoreTest, PutSendsDeletionsThenCommentedThenOneMassImport)
{
    loggedIn();
    service->add(QStringLiteral("https://a.example/"), QStringLiteral("Same"));
    service->add(QStringLiteral("https://b.example/"), QStringLiteral("Old name"));
    service->add(QStringLiteral("https://c.example/"), QStringLiteral("Commented"));
    service->add(QStringLiteral("https://d.example/"), QStringLiteral("Removed"));
    service->add(QStringLiteral("HTTP://Caps.example/"), QStringLiteral("Capitals"));
    store->get();
    // Saved now because the upload removes this bookmark from the service, and its identifier is
    // needed to check the deletion request.
    const QString removedId = service->bookmarks[3].id;
    ASSERT_EQ(doc->tree->numberOfChildren(), 5);
    named(QStringLiteral("Old name"))->setName(platform::Value(QStringLiteral("New name")));
    named(QStringLiteral("Commented"))->setComments(platform::Value(QStringLiteral("Note & more")));
    named(QStringLiteral("Removed"))->removeFromParent();
    // A new bookmark with characters that matter in a form body: an ampersand in the address and a
    // plus in the label.
    BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
    added->setName(platform::Value(QStringLiteral("Added")));
    added->setUrl(platform::Value(QStringLiteral("https://e.example/x?a=1&b=2")));
    added->setTags(platform::Value(platform::StringSet{QStringLiteral("t+1")}));
    added->setToQuendleParent(doc->tree);
    // This local hides the environment's member of the same name for the rest of the test, so
    // dialog answers cannot be queued through it here.
    BmItemPtr script = BmItem::bmItemNodeType(BmItem::Bookmark);
    script->setName(platform::Value(QStringLiteral("Script")));
    script->setUrl(platform::Value(QStringLiteral("javascript:alert(1)")));
    script->setToQuendleParent(doc->tree);
    // Forgets the download's requests, so the indexes below start at the first request of the
    // upload.
    service->requests.clear();

    ASSERT_TRUE(putToEnd());
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->nDone(), 3);
    // The deletion goes first as a GET, then the bookmark with a note in a POST of its own, and
    // last one POST carrying the renamed and the added bookmark together.
    EXPECT_EQ(service->paths(), QStringList({QStringLiteral("GET /bookmarks/mark"), QStringLiteral("POST /bookmarks/mark"),
                                             QStringLiteral("POST /bookmarks/mark")}));
    // Refers into the request list, so it must not be used after the list is cleared further down.
    const fakegoogle::Request &deletion = service->requests[0];
    EXPECT_EQ(deletion.query().queryItemValue(QStringLiteral("dlq")), removedId);
    EXPECT_EQ(deletion.query().queryItemValue(QStringLiteral("sig")), service->signature);
    // The ampersand in the note becomes %26; left bare, it would start a new form field. Slashes
    // and colons in the address stay as they are.
    EXPECT_EQ(service->requests[1].body, QByteArray("q=&bkmk=https://c.example/&title=Commented"
                                                    "&annotation=Note%20%26%20more&sig=SIG-0123"));
    EXPECT_EQ(service->requests[2].query().queryItemValue(QStringLiteral("op")), QStringLiteral("upload_selection"));
    // Entries are numbered from 1, and each number ties together a bookmark's url, ttl and lbl
    // fields. The label t+1 is sent as t%2B1 because a bare plus in a form body reads as a space.
    // The unchanged Same and Capitals do not appear.
    EXPECT_EQ(service->requests[2].body,
              QByteArray("q=&sig=SIG-0123&btnI=Import&bm_1=X&url_1=https://b.example/&ttl_1=New%20name&lbl_1="
                         "&bm_2=X&url_2=https://e.example/x?a=1%26b=2&ttl_2=Added&lbl_2=t%2B1"));
    // The javascript: bookmark left the document and was never sent; the capitals stayed.
    EXPECT_FALSE(named(QStringLiteral("Script")));
    EXPECT_TRUE(named(QStringLiteral("Capitals")));
    EXPECT_EQ(state(service->bookmarks),
              QStringList({QStringLiteral("HTTP://Caps.example/|Capitals||"), QStringLiteral("https://a.example/|Same||"),
                           QStringLiteral("https://b.example/|New name||"),
                           QStringLiteral("https://c.example/|Commented||Note & more"),
                           QStringLiteral("https://e.example/x?a=1&b=2|Added|t+1|")}));

    // Nothing changed since: the next put sends nothing.
    service->requests.clear();
    // This holds only if the first put brought the store's cache up to date with what it had sent.
    ASSERT_TRUE(putToEnd());
    EXPECT_TRUE(service->requests.isEmpty());
}

TEST_F(GoogleStoreTest, FailedDeletionIsSentAgainByTheNextPut)
{
    loggedIn();
    service->add(QStringLiteral("https://keep.example/"), QStringLiteral("Keep"));
    service->add(QStringLiteral("https://gone.example/"), QStringLiteral("Gone"));
    store->get();
    named(QStringLiteral("Gone"))->removeFromParent();
    int failures = 1;
    // Fails the first deletion with status 500 and lets later ones through. The counter is tested
    // last, so requests without dlq do not use it up. It is captured by reference and must outlive
    // every request of this test.
    service->failWith = [&failures](const fakegoogle::Request &r) {
        return r.query().hasQueryItem(QStringLiteral("dlq")) && failures-- > 0 ? 500 : 0;
    };
    // Queued before the put, since the dialog appears while the put is running.
    script->queueAnswer(0);  // the exchange's error dialog: cancel
    ASSERT_TRUE(putToEnd());
    // The put runs to its end despite the failure, the store remembers the deletion, and the
    // service still has both bookmarks.
    ASSERT_EQ(store->deletionFailures().size(), 1u);
    EXPECT_EQ(service->bookmarks.size(), 2);
    EXPECT_TRUE(script->transcript().last().contains(QStringLiteral("1 items may not have been deleted")));

    service->requests.clear();
    // The item left the tree before the first put, so this second deletion rests on what the store
    // kept. With failures used up, it now succeeds.
    ASSERT_TRUE(putToEnd());
    EXPECT_EQ(service->paths(), QStringList(QStringLiteral("GET /bookmarks/mark")));
    EXPECT_EQ(state(service->bookmarks), QStringList(QStringLiteral("https://keep.example/|Keep||")));
}

TEST_F(GoogleStoreTest, IdentifierSearchTriesSixVariationsOfTheName)
{
    loggedIn();
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    item->setName(platform::Value(QStringLiteral("a.b-c")));
    item->setUrl(platform::Value(QStringLiteral("https://nowhere.example/")));
    // The service is empty, so no search can match and the whole series of queries is run.
    EXPECT_EQ(store->makeSureHasPersistentIDGetFromGoogleIfNeededOrCacheItem(*item, true), GoogleStore::kNoIdentifier);
    QStringList queries;
    for (const fakegoogle::Request &r : service->requestsTo(QStringLiteral("/bookmarks/find")))
        queries << r.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    // Three spellings are tried: the name as it is, with the period as a space, and with the
    // hyphen as a space. They go out first in quotes, then without. Both characters are never
    // replaced at once.
    EXPECT_EQ(queries, QStringList({QStringLiteral("\"a.b-c\""), QStringLiteral("\"a b-c\""),
                                    QStringLiteral("\"a.b c\""), QStringLiteral("a.b-c"), QStringLiteral("a b-c"),
                                    QStringLiteral("a.b c")}));

    // Found by the first search that lists its address.
    service->add(QStringLiteral("https://nowhere.example/"), QStringLiteral("a.b-c"));
    service->requests.clear();
    // The result 0 means an identifier was found, and it is stored on the item itself. One request
    // shows that the search stops at the first hit.
    EXPECT_EQ(store->makeSureHasPersistentIDGetFromGoogleIfNeededOrCacheItem(*item, true), 0);
    EXPECT_EQ(item->persistentidentifier(), service->bookmarks[0].id);
    EXPECT_EQ(service->requests.size(), 1);
}

TEST_F(GoogleStoreTest, RefreshHeuristicWeighsSearchesAgainstADownload)
{
    loggedIn();
    // For the same 10 items, a cache of 300 makes the full download worthwhile and one of 400 does
    // not, so the turning point lies between them.
    for (const auto &[cacheSize, refreshes] : {std::pair{300, true}, std::pair{400, false}}) {
        BmItemList cache;
        for (int i = 0; i < cacheSize; ++i) {
            BmItemPtr b = BmItem::bmItemNodeType(BmItem::Bookmark);
            b->setUrl(platform::Value(QStringLiteral("https://x.example/%1").arg(i)));
            cache.push_back(b);
        }
        // Set again in each pass, as a download in the previous one may have replaced it.
        store->setCacheArray(cache);
        service->requests.clear();
        EXPECT_EQ(store->ifItWouldHelpSpeedThenDownloadAllInsteadOfGettingPersistentIDsIndividually(10), refreshes);
        // The service holds no bookmarks, so a full download is a single short page and counts as
        // one request.
        EXPECT_EQ(service->requests.size(), refreshes ? 1 : 0);
    }
}

TEST_F(GoogleStoreTest, CancelBetweenPagesEndsTheDownloadWithoutTree)
{
    loggedIn();
    // 60 bookmarks need two pages, so there is a gap between requests in which the cancel can take
    // effect.
    fill(60);
    script->queueAnswer(1);  // the progress display's cancel button, clicked during the first page
    store->get();
    ASSERT_TRUE(store->error());
    EXPECT_EQ(store->error()->code(), GoogleStore::kCancelled);
    // The first page had already arrived, yet no partial tree is handed to the document.
    EXPECT_FALSE(doc->tree);
    EXPECT_EQ(service->requests.size(), 1);
}

}  // namespace

// Nothing of a bookmark is lost on the service and nothing the user did not change is sent:
// every field the service gives (title, labels, note, identifier) comes back as it was after
// a download, an edit of another field and the upload, for a bookmark with a note (sent on its
// own) and one without (sent in the mass import); the bookmark beside them that was not edited
// is not sent.
TEST_F(GoogleStoreTest, AnEditOfOneFieldKeepsEveryOther)
{
    loggedIn();
    using fakegoogle::Bookmark;
    // The first has a note and the second has none, which sends them by different upload routes.
    // The third is never edited. Labels are listed alphabetically because the comparison below
    // joins them in list order.
    const QList<Bookmark> original = {
        {QStringLiteral("7001"), QStringLiteral("https://noted.example/a?b=1"), QStringLiteral("Noted & co"),
         {QStringLiteral("news"), QStringLiteral("work")}, QStringLiteral("Pat's note")},
        {QStringLiteral("7002"), QStringLiteral("https://plain.example/"), QStringLiteral("Plain"),
         {QStringLiteral("a+b"), QStringLiteral("home")}, QString()},
        {QStringLiteral("7003"), QStringLiteral("https://untouched.example/"), QStringLiteral("Untouched"),
         {QStringLiteral("news")}, QStringLiteral("Left alone")},
    };
    // The edit acts on the document's item and expected makes the same change to a copy of the
    // service's bookmark. A new case must keep the two in step.
    struct Case {
        const char *field;
        std::function<void(BmItem &)> edit;
        std::function<void(Bookmark &)> expected;
    };
    const Case cases[] = {
        {"title", [](BmItem &b) { b.setName(platform::Value(b.name() + QStringLiteral(" (renamed)"))); },
         [](Bookmark &b) { b.title += QStringLiteral(" (renamed)"); }},
        {"labels", [](BmItem &b) { b.setTags(platform::Value(platform::StringSet{QStringLiteral("zeta")})); },
         [](Bookmark &b) { b.labels = {QStringLiteral("zeta")}; }},
        {"note", [](BmItem &b) { b.setComments(platform::Value(QStringLiteral("New note"))); },
         [](Bookmark &b) { b.annotation = QStringLiteral("New note"); }},
    };
    // Each bookmark's fields as the service keeps them, identifier first.
    auto fields = [](const Bookmark &b) {
        return QStringList{b.id, b.url, b.title, b.labels.join(QLatin1Char(',')), b.annotation}.join(QLatin1Char('|'));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // Starts each case from the same data; the get that follows then builds a fresh tree
        // without the previous case's edits.
        service->bookmarks = original;
        store->get();
        ASSERT_FALSE(store->error());
        ASSERT_EQ(doc->tree->numberOfChildren(), 3);
        QList<Bookmark> expected = original;
        for (int i : {0, 1}) {
            // Looked up by the original title, which is still valid here because the rename
            // happens inside the edit.
            c.edit(*named(original[i].title));
            c.expected(expected[i]);
        }
        service->requests.clear();
        ASSERT_TRUE(putToEnd());
        EXPECT_FALSE(store->error());
        QStringList now, wanted;
        for (const Bookmark &b : service->bookmarks)
            now << fields(b);
        for (const Bookmark &b : expected)
            wanted << fields(b);
        // Compared unsorted and with identifiers, so a bookmark that was deleted and added anew
        // under another identifier would show up as a difference.
        EXPECT_EQ(now, wanted);
        for (const fakegoogle::Request &r : service->requests)
            EXPECT_FALSE(r.target.contains("untouched") || r.body.contains("untouched")) << r.body.toStdString();

        // Downloaded again, each bookmark shows what the service keeps.
        store->get();
        ASSERT_EQ(doc->tree->numberOfChildren(), 3);
        for (const Bookmark &b : expected) {
            // Uses the expected title, as the title case has renamed two of the bookmarks by now.
            const BmItemPtr item = named(b.title);
            ASSERT_TRUE(item) << b.title.toStdString();
            EXPECT_EQ(item->url(), b.url);
            EXPECT_EQ(item->persistentidentifier(), b.id);
            EXPECT_EQ(item->tags(), platform::StringSet(b.labels.begin(), b.labels.end()));
            // A bookmark without a note may hold a value that is not a string, which is counted as
            // an empty annotation.
            EXPECT_EQ(item->comments().isString() ? item->comments().toString() : QString(), b.annotation);
        }
    }
}
