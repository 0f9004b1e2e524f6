// A Delicious account against the fake service on 127.0.0.1: the request machine's answers to
// what the service does, the download and its 120-second rule, and an account opened, edited
// and saved as a document.

#include "FakeDelicious.h"

#include "app/document/BmPlugInServices.h"
#include "app/document/DocumentTestEnv.h"
#include "app/document/ServiceAccountDialog.h"
#include "framework/KxSynchronousHTTP.h"
#include "platform/UserDefaults.h"
#include "plugin/DeliciousStore.h"
#include "plugin/DeliciousTalker.h"
#include "plugin/KorvelStores.h"
#include "plugin/KxAppCoreDataStack.h"

#include <QTest>

#include <gtest/gtest.h>

using platform::Value;

namespace {

class DeliciousTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        ASSERT_TRUE(loopback::identity().ok) << "openssl could not make a certificate";
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        KxAppCoreDataStack::resetForTesting();
        BmPlugInServices::storeMaker() = [](const QString &className, const QString &, const std::weak_ptr<StoreDocLink> &doc) {
            return KorvelStoreWithClassName(className, doc);
        };
        ServiceAccountDialog::install(&dialog);
        fake.posts.insert(QStringLiteral("http://one.example/"),
                          {QStringLiteral("http://one.example/"), QStringLiteral("One"), QString(), QStringLiteral("a b"),
                           QStringLiteral("2008-07-31T15:44:54Z"), true});
        fake.posts.insert(QStringLiteral("http://two.example/"),
                          {QStringLiteral("http://two.example/"), QStringLiteral("Two"), QStringLiteral("notes"),
                           QStringLiteral("t"), QStringLiteral("2008-07-30T10:00:00Z"), false});
        fake.posts.insert(QStringLiteral("http://three.example/"),
                          {QStringLiteral("http://three.example/"), QStringLiteral("Three"), QString(), QString(),
                           QStringLiteral("2008-07-29T10:00:00Z"), true});
    }
    void TearDown() override
    {
        ServiceAccountDialog::install(nullptr);
        DocumentTestEnv::TearDown();
    }

    BrowfilePtr account()
    {
        BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Delicious"), QString());
        record->setProfileName(QStringLiteral("alice"));
        record->setPrefObject(Value(fake.base()), QStringLiteral("serviceAddress"));
        return record;
    }
    std::shared_ptr<BmDoc> openAccount(int expected = 0)
    {
        auto doc = BmDoc::bmDocWithBrowfile(account());
        docs.push_back(doc);
        EXPECT_EQ(doc->loadBookmarksFile(), expected) << transcript().toStdString();
        return doc;
    }
    DeliciousStore &storeOf(const std::shared_ptr<BmDoc> &doc) { return dynamic_cast<DeliciousStore &>(*doc->store()); }
    // Saves and waits for the upload to end (the duplicates are looked for first, on a thread).
    void saveAndWait(const std::shared_ptr<BmDoc> &doc)
    {
        DeliciousStore &store = storeOf(doc);
        const int finished = store.uploadsFinished();
        ASSERT_EQ(doc->saveClose(false), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.uploadsFinished() > finished; }, 20000));
    }

    FakeDelicious fake;
    FakeClock clock{&fake};
    bool answerAccount = true;
    // The account dialog: keeps each question and answers alice's account, or cancels.
    struct Dialog : ServiceAccountDialog {
        explicit Dialog(DeliciousTest &test) : test(test) {}
        Answer ask(const Question &q) override
        {
            test.questions.push_back(q);
            Answer a;
            a.button = test.answerAccount ? 1 : 0;
            a.account = QStringLiteral("alice");
            a.password = QStringLiteral("secret");
            return a;
        }
        DeliciousTest &test;
    } dialog{*this};
    std::vector<ServiceAccountDialog::Question> questions;
};

QStringList sortedNames(const BmItemPtr &root)
{
    QStringList names;
    for (const BmItemPtr &c : root->children())
        names << c->name();
    names.sort();
    return names;
}

}  // namespace

TEST_F(DeliciousTest, TheRequestMachineAnswersWhatTheServiceDoes)
{
    auto doc = BmDoc::bmDocWithBrowfile(account());
    docs.push_back(doc);
    Store &store = *doc->store();
    DeliciousTalker::Outputs out;

    // 401, then the password from the dialog, then 200.
    EXPECT_TRUE(DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/update"), store, 30, &out));
    EXPECT_EQ(out.statusCode, 200);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(questions[0].accountEditable);  // the collection had its account name
    EXPECT_EQ(store.serverPassword(), QStringLiteral("secret"));
    EXPECT_TRUE(fake.server.seen.last().authorization.startsWith("Basic "));

    // Three 503s: countdowns of 5, 9 and 18 steps, then the answer.
    for (int i = 0; i < 3; ++i)
        fake.script.push_back(loopback::status(503));
    fake.sleepsAtRequest.clear();
    fake.sleeps = 0;
    EXPECT_TRUE(DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/update"), store, 30, &out));
    // The last attempt is asked for the password before it is answered.
    EXPECT_EQ(fake.sleepsAtRequest, (std::vector<int>{0, 5, 14, 32, 32}));

    // Four stalls: three retries, then the failure dialog; Cancel there.
    for (int i = 0; i < 4; ++i) {
        loopback::Answer stall;
        stall.never = true;
        fake.script.push_back(stall);
    }
    const int before = fake.server.requests();
    backEnd().queueAnswer(0);
    EXPECT_FALSE(DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/update"), store, 30, &out));
    EXPECT_EQ(fake.server.requests() - before, 4);
    EXPECT_EQ(out.error.code(), 4);
    EXPECT_EQ(out.error.domain(), QStringLiteral("KxAppErrorDomain"));
    EXPECT_TRUE(transcript().contains(QLatin1String("Response Type: 40")));

    // 404: the dialog names the status with its reason.
    backEnd().clearTranscript();
    backEnd().queueAnswer(0);
    EXPECT_FALSE(DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("nowhere"), store, 30, &out));
    EXPECT_TRUE(transcript().contains(QLatin1String("HTTP Status Code: 404 (Not Found)"))) << transcript().toStdString();

    // A reset and a malformed body: failures the user is asked about; Retry, then the answer.
    loopback::Answer reset;
    reset.drop = true;
    fake.script.push_back(reset);
    backEnd().queueAnswer(1);
    EXPECT_TRUE(DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/update"), store, 30, &out));
}

TEST_F(DeliciousTest, ARedirectElsewhereNeverGetsThePassword)
{
    FakeDelicious other;
    auto doc = BmDoc::bmDocWithBrowfile(account());
    docs.push_back(doc);
    Store &store = *doc->store();
    store.setServerPassword(QStringLiteral("secret"));
    // Another origin (another port) that asks for a password.
    fake.script.push_back(loopback::redirect(302, other.server.base(true) + "/v1/posts/update"));
    answerAccount = false;
    // The whole time-out for the redirect and the other server's handshake: an attempt timed
    // out would be tried again at the first server, which then answers.
    DeliciousClock::shared().attemptTimeout = [](double seconds) { return seconds; };
    DeliciousTalker::Outputs out;
    EXPECT_FALSE(DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/update"), store, 30, &out))
        << fake.server.seen.size() << " " << out.statusCode << " " << transcript().toStdString();
    ASSERT_FALSE(other.server.seen.isEmpty());
    for (const loopback::Request &r : other.server.seen)
        EXPECT_TRUE(r.authorization.isEmpty());
}

TEST_F(DeliciousTest, DownloadsOnlyWhenOutOfDateAndNeverTwiceIn120Seconds)
{
    auto doc = openAccount();
    EXPECT_EQ(sortedNames(doc->root()), (QStringList{"One", "Three", "Two"}));
    EXPECT_EQ(fake.paths().filter(QStringLiteral("posts/all")).size(), 1);
    const BmItemPtr two = find(doc->root(), QStringLiteral("Two"));
    EXPECT_TRUE(two->isshared().isNil());
    EXPECT_EQ(two->comments().toString(), QStringLiteral("notes"));
    doc->close();

    // Up to date: from the cache after one posts/update.
    const int requests = fake.server.requests();
    auto again = openAccount();
    EXPECT_EQ(sortedNames(again->root()), (QStringList{"One", "Three", "Two"}));
    EXPECT_EQ(fake.paths().mid(requests).filter(QStringLiteral("posts/all")).size(), 0);
    again->close();

    // The account changed 30 seconds after the download: wait 90 seconds, and the open fails.
    fake.update = QStringLiteral("2030-01-01T00:00:00Z");
    clock.now.seconds += 30;
    backEnd().clearTranscript();
    auto banned = BmDoc::bmDocWithBrowfile(account());
    docs.push_back(banned);
    EXPECT_EQ(banned->loadBookmarksFile(), 22);
    EXPECT_TRUE(transcript().contains(QLatin1String("cancelOperationBan"))) << transcript().toStdString();
    EXPECT_EQ(storeOf(banned).error()->domain(), QStringLiteral("DeliciousStoreBan"));
    banned->close();

    // Exactly 120 seconds after it: the emptied cache is filled again.
    clock.now.seconds += 90;
    auto filled = openAccount();
    EXPECT_EQ(sortedNames(filled->root()), (QStringList{"One", "Three", "Two"}));
}

TEST_F(DeliciousTest, AnAccountOpensEditsAndSavesItsDifferences)
{
    auto doc = openAccount();
    DeliciousStore &store = storeOf(doc);
    const qsizetype before = fake.paths().size();
    find(doc->root(), QStringLiteral("One"))->setName(QStringLiteral("One renamed"));
    find(doc->root(), QStringLiteral("Three"))->removeFromParent();
    find(doc->root(), QStringLiteral("Two"))->setTags(Value(platform::StringSet{"b", "a"}));
    BmItemPtr added = add(doc->root(), BmItem::Bookmark, QStringLiteral("A&B #1 50% +/;@ caf\u00e9"),
                          QStringLiteral("http://new.example/a?b=c&d=e#f"));
    added->setTags(Value(platform::StringSet{"x", "y"}));
    doc->incrementMyChangeCount();
    saveAndWait(doc);
    EXPECT_FALSE(store.error()) << store.error()->localizedDescription().toStdString();
    EXPECT_FALSE(doc->isDocumentEdited());

    // What was sent besides the questions for the account's last change.
    QStringList sent = fake.paths().mid(before);
    sent.removeAll(QStringLiteral("/v1/posts/update"));
    ASSERT_EQ(sent.size(), 4) << sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sent[0], QStringLiteral("/v1/posts/delete?url=http:%2F%2Fthree.example%2F"));
    EXPECT_TRUE(sent.mid(1).contains(QStringLiteral(
        "/v1/posts/add?url=http:%2F%2Fnew.example%2Fa%3Fb=c%26d=e%23f&description=A%26B%20%231%2050%25%20%2B%2F%3B%40%20caf%C3%A9"
        "&tags=x%20%20y&shared=no")))
        << sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sent.mid(1).filter(QStringLiteral("url=http:%2F%2Ftwo.example%2F")).value(0).contains(
        QLatin1String("&tags=a%20%20b")));
    // The pauses: 1.2 seconds before each step.
    EXPECT_EQ(clock.pauses, (std::vector<double>(5, 1.2)));

    // The service now holds what the document holds, and the cache too: a save with nothing
    // changed sends nothing.
    QStringList service;
    for (const FakePost &p : fake.posts)
        service << p.description;
    service.sort();
    EXPECT_EQ(service, sortedNames(doc->root()));
    const qsizetype after = fake.paths().size();
    saveAndWait(doc);
    sent = fake.paths().mid(after);
    sent.removeAll(QStringLiteral("/v1/posts/update"));
    EXPECT_TRUE(sent.isEmpty()) << sent.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeliciousTest, AnAdditionTheServiceRefusesIsAnError)
{
    auto doc = openAccount();
    DeliciousStore &store = storeOf(doc);
    add(doc->root(), BmItem::Bookmark, QStringLiteral("New"), QStringLiteral("http://refused.example/"));
    fake.addReply = "<?xml version='1.0' standalone='yes'?>\n<result code=\"something went wrong\" />\n";
    saveAndWait(doc);
    ASSERT_TRUE(store.error());
    EXPECT_TRUE(store.error()->localizedDescription().contains(QLatin1String("something went wrong")));
    // Not recorded as sent: the next save tries it again.
    EXPECT_TRUE(store.webmarksWithPredicate([](const WebmarkMO &p) { return p.url() == QLatin1String("http://refused.example/"); }).empty());
}

TEST_F(DeliciousTest, TheCancelButtonEndsTheUploadAtTheNextStep)
{
    auto doc = openAccount();
    DeliciousStore &store = storeOf(doc);
    find(doc->root(), QStringLiteral("One"))->removeFromParent();
    find(doc->root(), QStringLiteral("Two"))->removeFromParent();
    std::vector<std::function<void()>> steps;
    DeliciousClock::shared().after = [&](double, std::function<void()> step) { steps.push_back(std::move(step)); };
    bool wroteSomething = false;
    StorePutCompletion completion;
    completion.invoke = [&](bool did) { wroteSomething = did; };
    store.putThenInvoke(completion);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(store.pendingDeletionPosts().size(), 2u);
    steps[0]();  // the first deletion
    ASSERT_EQ(steps.size(), 2u);
    store.cancel();
    steps[1]();
    EXPECT_FALSE(store.isUploading());
    ASSERT_TRUE(store.error());
    EXPECT_EQ(store.error()->domain(), QStringLiteral("DeliciousStore.uploading"));
    EXPECT_EQ(store.error()->code(), 4);
    EXPECT_TRUE(wroteSomething);
    EXPECT_EQ(fake.posts.size(), 2);  // one of the two was deleted
}

TEST_F(DeliciousTest, BookmarksAreMadeFitForTheService)
{
    auto doc = openAccount();
    DeliciousStore &store = storeOf(doc);
    struct Case {
        const char *url;
        const char *sent;
        bool staysShared;
    };
    for (const Case &c : {Case{"feed://news.example/rss", "http://news.example/rss", true},
                          Case{"feed://", "http:///", true},
                          Case{"javascript:go()", "javascript:go()", false},
                          Case{"https://a.example/", "https://a.example/", true}}) {
        BmItemPtr item = add(nullptr, BmItem::Bookmark, QStringLiteral("x"), QString::fromLatin1(c.url));
        item->setIsshared(Value(true));
        store.tweakForStoreBmItem(*item);
        EXPECT_EQ(item->url(), QString::fromLatin1(c.sent)) << c.url;
        EXPECT_EQ(!item->isshared().isNil(), c.staysShared) << c.url;
        EXPECT_EQ(DeliciousStore::queryForAddingBmItem(*item).contains(QLatin1String("&shared=no")), !c.staysShared);
    }
    // One the user marked as not shared goes as private.
    BmItemPtr unshared = add(nullptr, BmItem::Bookmark, QStringLiteral("x"), QStringLiteral("https://p.example/"));
    unshared->setIsshared(Value(false));
    EXPECT_TRUE(DeliciousStore::queryForAddingBmItem(*unshared).contains(QLatin1String("&shared=no")));
}

TEST_F(DeliciousTest, ClosingTheDocumentEndsItsUpload)
{
    auto doc = openAccount();
    add(doc->root(), BmItem::Bookmark, QStringLiteral("New"), QStringLiteral("http://late.example/"));
    // The steps wait for the test to run them.
    std::vector<std::function<void()>> steps;
    DeliciousClock::shared().after = [&](double, std::function<void()> step) { steps.push_back(std::move(step)); };
    ASSERT_EQ(doc->saveClose(false), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() == 1; }, 20000));
    const int before = fake.server.requests();
    doc->close();
    docs.clear();
    doc.reset();
    steps.front()();  // the store is gone with its document: nothing happens
    EXPECT_EQ(fake.server.requests(), before);
}

// The account's password goes with every request: an address of the service set to plain
// http is asked over https.
TEST_F(DeliciousTest, TheServiceIsAskedOverHttpsOnly)
{
    const BrowfilePtr record = account();
    record->setPrefObject(Value(QStringLiteral("http://delicious.example:80/v1/")), QStringLiteral("serviceAddress"));
    const auto doc = BmDoc::bmDocWithBrowfile(record);
    docs.push_back(doc);
    ASSERT_TRUE(doc->store());
    EXPECT_EQ(DeliciousTalker::apiAddress(*doc->store()), QStringLiteral("https://delicious.example/v1/"));
}

// Nothing of a post is lost on the service and nothing the user did not change is sent: every
// field the service gives (address, description, notes, tags, date, shared or not) comes back
// as it was after a download, an edit of another field and the upload, on a private post and a
// public one; each upload sends the edited post only.
TEST_F(DeliciousTest, AnEditOfOneFieldKeepsEveryOther)
{
    fake.posts.clear();
    const FakePost privatePost{QStringLiteral("http://private.example/a?b=c"), QStringLiteral("Private & mine"),
                               QStringLiteral("Notes of mine"), QStringLiteral("x y z"),
                               QStringLiteral("2008-07-30T10:00:00Z"), false};
    const FakePost publicPost{QStringLiteral("http://public.example/"), QStringLiteral("Public"),
                              QStringLiteral("Notes for all"), QStringLiteral("p q"),
                              QStringLiteral("2007-01-02T03:04:05Z"), true};
    const FakePost untouched{QStringLiteral("http://untouched.example/"), QStringLiteral("Untouched"),
                             QStringLiteral("Left alone"), QStringLiteral("u"), QStringLiteral("2006-05-04T03:02:01Z"),
                             false};
    for (const FakePost &p : {privatePost, publicPost, untouched})
        fake.posts.insert(p.href, p);
    QMap<QString, FakePost> expected = fake.posts;
    // A post's fields as the service keeps them, its tags in order.
    auto fields = [](const FakePost &p) {
        QStringList tags = p.tag.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        tags.sort();
        return QStringList{p.href, p.description, p.extended, tags.join(QLatin1Char(' ')), p.time,
                           p.shared ? QStringLiteral("shared") : QStringLiteral("private")}
            .join(QLatin1Char('|'));
    };
    auto state = [&](const QMap<QString, FakePost> &posts) {
        QStringList list;
        for (const FakePost &p : posts)
            list << fields(p);
        return list;
    };

    auto doc = openAccount();
    struct Case {
        const char *field;
        std::function<void(BmItem &)> edit;
        std::function<void(FakePost &)> change;
    };
    const Case cases[] = {
        {"description", [](BmItem &b) { b.setName(b.name() + QStringLiteral(" (renamed)")); },
         [](FakePost &p) { p.description += QStringLiteral(" (renamed)"); }},
        {"notes", [](BmItem &b) { b.setComments(Value(QStringLiteral("Other notes"))); },
         [](FakePost &p) { p.extended = QStringLiteral("Other notes"); }},
        {"tags", [](BmItem &b) { b.setTags(Value(platform::StringSet{QStringLiteral("new"), QStringLiteral("x")})); },
         [](FakePost &p) { p.tag = QStringLiteral("new x"); }},
    };
    for (const Case &c : cases) {
        for (const QString &href : {privatePost.href, publicPost.href}) {
            SCOPED_TRACE(std::string(c.field) + " of " + href.toStdString());
            BmItemPtr item;
            for (const BmItemPtr &b : doc->root()->children())
                if (b->url() == href)
                    item = b;
            ASSERT_TRUE(item);
            c.edit(*item);
            c.change(expected[href]);
            doc->incrementMyChangeCount();
            const qsizetype before = fake.paths().size();
            saveAndWait(doc);
            EXPECT_FALSE(storeOf(doc).error());
            EXPECT_EQ(state(fake.posts), state(expected));
            QStringList sent = fake.paths().mid(before);
            sent.removeAll(QStringLiteral("/v1/posts/update"));
            ASSERT_EQ(sent.size(), 1) << sent.join(QLatin1Char('\n')).toStdString();
            const QUrl request(QStringLiteral("https://x") + sent[0]);
            EXPECT_EQ(request.path(), QStringLiteral("/v1/posts/add"));
            EXPECT_EQ(QUrlQuery(request).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), href);
        }
    }
    doc->close();

    // Downloaded again (the account changed since), each post shows what the service keeps.
    fake.update = QStringLiteral("2030-01-01T00:00:00Z");
    clock.now.seconds += 121;
    auto again = openAccount();
    ASSERT_EQ(again->root()->numberOfChildren(), 3);
    QMap<QString, FakePost> read;
    for (const BmItemPtr &b : again->root()->children()) {
        QStringList tags(b->tags().begin(), b->tags().end());
        FakePost p{b->url(), b->name(), b->comments().isString() ? b->comments().toString() : QString(),
                   tags.join(QLatin1Char(' ')),
                   QDateTime::fromSecsSinceEpoch(qint64(b->adddate().toDate().toUnix()), Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")),
                   !b->isshared().isNil() && b->isshared().toBool()};
        read.insert(p.href, p);
    }
    EXPECT_EQ(state(read), state(expected));
}
