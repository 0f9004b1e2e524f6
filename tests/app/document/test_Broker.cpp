#include "app/document/Broker.h"
#include "app/document/BrokerDocument.h"
#include "app/document/BmWindowServices.h"
#include "LoopbackHttpServer.h"
#include "support/FakeJobClock.h"

#include "framework/KxUndoManager.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using platform::Dict;
using platform::Value;

namespace {

struct RecordingDisplay : BmMainWindow {
    QStringList verbs;
    QStringList log;
    QList<const void *> handles;
    int maxWaiting = 0;
    int waiting = 0;
    int doneCount = 0;
    bool indeterminate = false;
    bool stalled = false;  // the bar went indeterminate while checks were waiting at the limit
    void startVerifyProgressWithVerb(const QString &verb, int, Broker *) override { verbs << verb; }
    void setVerifyNWaiting(int n) override
    {
        waiting = n;
        maxWaiting = std::max(maxWaiting, n);
    }
    void appendToVerifyLog(const void *handle, const QString &name) override
    {
        log << name;
        handles << handle;
    }
    void removeFromVerifyLog(const void *handle) override
    {
        const qsizetype i = handles.indexOf(handle);
        if (i >= 0) {
            log.removeAt(i);
            handles.removeAt(i);
        }
    }
    void verifyIsDone() override { ++doneCount; }
    void setProgressIndeterminate(bool on) override
    {
        indeterminate = on;
        if (on && waiting >= Broker::kFirstPassLimit)
            stalled = true;
    }
};

struct FakeDoc : BrokerDocument {
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    KxUndoManager undo;
    RecordingDisplay display;
    bool inProgress = false;
    int verified = 0;
    BmItemPtr verifyRoot() const override { return root; }
    KxUndoManager *verifyUndoManager() override { return &undo; }
    BmMainWindow *verifyMainWindow() override { return &display; }
    void tellVerifyStarted() override { inProgress = true; }
    void tellVerified() override
    {
        display.verifyIsDone();
        inProgress = false;
        ++verified;
    }
    bool verifyInProgress() const override { return inProgress; }

    BmItemPtr add(const QByteArray &url, const BmItemPtr &parent = nullptr)
    {
        BmItemPtr item = BmItem::bmItem();
        item->setName(Value(QString::fromUtf8(url)));
        item->setUrl(Value(QString::fromUtf8(url)));
        item->setToQuendleParent(parent ? parent : root);
        return item;
    }
};

QString str(const Value &v) { return v.isNil() ? QStringLiteral("<nil>") : v.debugDescription(); }

class BrokerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.QuendleTests.Broker"));
    }
    void SetUp() override
    {
        auto &defaults = platform::UserDefaults::standard();
        defaults.setDouble(0.02, QStringLiteral("throttlePeriod"));
        defaults.removeObject(QStringLiteral("dispose302Perm"));
        defaults.removeObject(QStringLiteral("dispose302Unsure"));
        broker.setTimings(fast);
        HeaderGetter::setClock(&clock);
    }
    void TearDown() override { HeaderGetter::setClock(nullptr); }

    bool runToEnd(int maxMs = 15000)
    {
        return QTest::qWaitFor([this] { return doc.verified > 0; }, maxMs);
    }

    loopback::Answer route(const loopback::Request &r)
    {
        using namespace loopback;
        if (r.path == "/ok") return status(200);
        if (r.path == "/perm301") return redirect(301, "/ok");
        if (r.path == "/elsewhere") return redirect(302, server.base(false, "localhost") + "/ok");
        if (r.path == "/gone") return status(404);
        if (r.path == "/flaky") {
            // No answer the first time; the retest gets one.
            if (++flakyCalls == 1) { Answer a; a.never = true; return a; }
            return status(200);
        }
        if (r.path.startsWith("/hang")) { Answer a; a.never = true; return a; }
        return status(404);
    }

    // The checks' time-outs run on the test's clock (below): they come only when the test
    // moves it on.
    Broker::Timings fast{0.01, 0.02, 0.05, 1.5f, 5.0f};
    int flakyCalls = 0;
    FakeJobClock clock;
    loopback::Server server{[this](const loopback::Request &r) { return route(r); }};
    FakeDoc doc;
    Broker broker{&doc};
};

TEST_F(BrokerTest, RunMergesRetestsFixesAndEmptiesTheCache)
{
    auto *manager = new QNetworkAccessManager();
    HeaderGetter::setNetworkAccessManager(manager);
    QTemporaryDir cacheDir;
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(cacheDir.path());
    manager->setCache(cache);
    QNetworkCacheMetaData meta;
    meta.setUrl(QUrl(QStringLiteral("http://127.0.0.1/cached")));
    meta.setSaveToDisk(true);
    if (QIODevice *d = cache->prepare(meta)) {
        d->write("x");
        cache->insert(d);
    }
    ASSERT_TRUE(cache->metaData(meta.url()).isValid());

    const QByteArray b = server.base();
    BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
    folder->setToQuendleParent(doc.root);
    BmItemPtr ok = doc.add(b + "/ok", folder);
    BmItemPtr moved = doc.add(b + "/perm301", folder);
    BmItemPtr gone = doc.add(b + "/gone");
    BmItemPtr flaky = doc.add(b + "/flaky");
    BmItemPtr elsewhere = doc.add(b + "/elsewhere");
    BmItemPtr mail = doc.add("mailto:someone@example.org");
    // Results of an earlier run: the new result replaces them as a whole.
    mail->setObject("Fix", Value(6));
    mail->setUrlProposed(Value("http://old.example.org/"));
    mail->setObject("subtype302", Value(0));
    mail->setObject("nsErrorDomain", Value("old"));
    ok->setObject("subtype302", Value(2));

    ASSERT_TRUE(broker.verifyAll());
    EXPECT_TRUE(doc.inProgress);
    EXPECT_EQ(broker.sendIntervalMs(), 20);
    // Every check has its answer but the one that gets none, which then times out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return broker.verifyPhase() == 2 && broker.nWaiting() == 1; }, 15000));
    clock.advance(fast.firstTimeout);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(broker.verifyPhase(), 0);
    EXPECT_EQ(doc.display.doneCount, 1);
    EXPECT_EQ(doc.display.verbs.size(), 2);  // the first pass, then the retest pass
    EXPECT_EQ(doc.display.verbs.value(0), QStringLiteral("verifying"));
    EXPECT_TRUE(doc.display.log.isEmpty());
    EXPECT_EQ(doc.display.waiting, 0);
    EXPECT_EQ(broker.nToBeRetested(), 1);
    EXPECT_EQ(flakyCalls, 2);
    EXPECT_EQ(broker.headerGettersCount(), 0u);

    EXPECT_EQ(ok->objectForKey("Fix").toInt(), 3);
    EXPECT_TRUE(ok->objectForKey("subtype302").isNil());
    // Only the retest's result is merged.
    EXPECT_EQ(flaky->objectForKey("Fix").toInt(), 3);
    EXPECT_EQ(flaky->objectForKey("code").toInt(), 200);
    EXPECT_TRUE(flaky->objectForKey("NeedsRetest").isNil());
    EXPECT_EQ(gone->objectForKey("code").toInt(), 404);
    EXPECT_EQ(str(mail->objectForKey("Fix")), str(Value(3)));
    EXPECT_TRUE(mail->urlProposed().isNil());
    EXPECT_TRUE(mail->objectForKey("subtype302").isNil());
    EXPECT_EQ(mail->objectForKey("nsErrorDomain").toString(), QString::fromLatin1(linkjudge::kErrorDomain));

    // The moved page was fixed automatically, and so was the redirect to another site, which
    // by default counts as a permanent move.
    EXPECT_EQ(moved->url(), QString::fromUtf8(b + "/ok"));
    EXPECT_EQ(moved->urlprior().toString(), QString::fromUtf8(b + "/perm301"));
    EXPECT_TRUE(moved->urlProposed().isNil());
    EXPECT_EQ(elsewhere->url(), QString::fromUtf8(server.base(false, "localhost") + "/ok"));
    EXPECT_EQ(elsewhere->urlprior().toString(), QString::fromUtf8(b + "/elsewhere"));
    const BmItemList &fixed = broker.autoFixedBookmarks();
    EXPECT_EQ(fixed.size(), 2u);
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), moved), fixed.end());
    EXPECT_EQ(broker.brokenBookmarks().size(), 6u);

    BrokenBookmarksStatistics s = broker.statisticsFromTree();
    EXPECT_EQ(s[1], 2);   // ok, flaky
    EXPECT_EQ(s[2], 1);   // the mail address
    EXPECT_EQ(s[4], 1);   // 301
    EXPECT_EQ(s[6], 1);   // 302 to another host: disagree
    EXPECT_EQ(s[8], 1);   // 404
    EXPECT_EQ(s[13], 3);
    EXPECT_EQ(s[14], 2);  // 301 and, with no setting, the disagreeing 302
    EXPECT_EQ(s[15], 1);
    platform::UserDefaults::standard().setInteger(9, QStringLiteral("dispose302Perm"));
    s = broker.statisticsFromTree();
    EXPECT_EQ(s[14], 1);
    EXPECT_EQ(s[15], 2);
    platform::UserDefaults::standard().setInteger(3, QStringLiteral("dispose302Perm"));
    EXPECT_EQ(broker.statisticsFromTree()[13], 4);

    // The URL cache was emptied at the end of the run.
    EXPECT_FALSE(cache->metaData(meta.url()).isValid());
    HeaderGetter::setNetworkAccessManager(nullptr);
    delete manager;
}

// A server that does not answer in the first pass gets the retest's longer time-out.
TEST_F(BrokerTest, TheRetestWaitsLongerThanTheFirstPass)
{
    BmItemPtr silent = doc.add(server.base() + "/hang");
    broker.verifyAll();
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests() == 1; }, 10000));
    clock.advance(fast.firstTimeout);
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests() == 2; }, 10000));
    EXPECT_EQ(broker.nToBeRetested(), 1);
    // Past the first pass's time-out the retest still waits.
    clock.advance(fast.firstTimeout + 0.5);
    EXPECT_EQ(doc.display.waiting, 1);
    EXPECT_EQ(doc.verified, 0);
    clock.advance(fast.retestTimeout - fast.firstTimeout - 0.5);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(silent->objectForKey("code").toInt(), -1001);
}

// The retest is gentler: twelve checks at a time at the most.
TEST_F(BrokerTest, TheRetestSendsAFewAtATime)
{
    for (int i = 0; i < 20; ++i)
        doc.add(server.base() + "/hang?" + QByteArray::number(i));
    broker.verifyAll();
    // The first pass: the checks time out as many at a time as the network stack connects.
    while (broker.verifyPhase() < 3) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return clock.pending() > 0 || broker.verifyPhase() >= 3; }, 10000));
        if (broker.verifyPhase() < 3) {
            doc.display.maxWaiting = 0;
            clock.advance(fast.firstTimeout);
        }
    }
    EXPECT_EQ(broker.nToBeRetested(), 20);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return broker.verifyPhase() == 3 && doc.display.waiting > 0 && doc.display.indeterminate; }, 10000));
    EXPECT_EQ(doc.display.waiting, Broker::kRetestLimit);
    EXPECT_EQ(doc.display.maxWaiting, Broker::kRetestLimit);
    broker.abortLongTask();
}

// The report's totals from the results the tree holds: every bookmark counts once, as good,
// fixed automatically or left to fix by hand; redirects that disagree or are unsure go where
// their settings put them (automatic fixing when there is none).
TEST_F(BrokerTest, TotalsCountEveryBookmarkOnceWhereItsResultBelongs)
{
    struct Kind {
        const char *what;
        std::optional<int> fix, code, subtype302;
        bool falseAlarm;
        int slot;
    };
    const Kind kinds[] = {
        {"never checked", {}, {}, {}, false, 0},
        {"good", 3, 200, {}, false, 1},
        {"good without a code", 3, 0, {}, false, 2},
        {"false alarm", 9, 404, {}, true, 3},
        {"moved for good", 6, 301, {}, false, 4},
        {"temporary redirect that agrees", 0, 302, 1, false, 5},
        {"temporary redirect that disagrees", 0, 302, 0, false, 6},
        {"temporary redirect, unsure", 0, 302, 2, false, 7},
        {"not found", 9, 404, {}, false, 8},
    };
    for (const Kind &k : kinds) {
        const BmItemPtr b = doc.add(k.what);
        if (k.fix)
            b->setObject("Fix", Value(*k.fix));
        if (k.code)
            b->setCode(Value(int64_t(*k.code)));
        if (k.subtype302)
            b->setObject("subtype302", Value(*k.subtype302));
        if (k.falseAlarm)
            b->setFalsealarm(Value(true));
    }
    const BrokenBookmarksStatistics s = broker.statisticsFromTree();
    for (const Kind &k : kinds)
        EXPECT_EQ(s[k.slot], 1) << k.what;
    EXPECT_EQ(s[13], 5);  // never checked, good, good without a code, false alarm, agreeing redirect
    EXPECT_EQ(s[14], 3);  // moved for good, disagreeing and unsure redirects
    EXPECT_EQ(s[15], 1);
    EXPECT_EQ(s[13] + s[14] + s[15], int(std::size(kinds)));
}

TEST_F(BrokerTest, FixAutoWithdrawsAFixThatNoLongerApplies)
{
    const QByteArray b = server.base();
    BmItemPtr moved = doc.add(b + "/perm301");
    broker.verifyAll();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(moved->url(), QString::fromUtf8(b + "/ok"));

    // The user marks it OK: the automatic fix is taken back, the new address kept as proposal.
    moved->setObject("Fix", Value(3));
    broker.doFixAuto();
    EXPECT_EQ(moved->url(), QString::fromUtf8(b + "/perm301"));
    EXPECT_EQ(moved->urlProposed().toString(), QString::fromUtf8(b + "/ok"));
    EXPECT_TRUE(moved->urlprior().isNil());
    EXPECT_TRUE(broker.autoFixedBookmarks().empty());

    // A secure address is never replaced by a plain one, whatever an old result says.
    BmItemPtr secure = doc.add("https://secure.example.org/page");
    secure->setObject("Fix", Value(6));
    secure->setUrlProposed(Value("http://secure.example.org/page"));
    broker.restoreBrokenBookmark(secure);
    broker.doFixAuto();
    EXPECT_EQ(secure->url(), QStringLiteral("https://secure.example.org/page"));
    EXPECT_TRUE(secure->urlprior().isNil());

    // Taking a bookmark off the list can be undone.
    doc.undo.setGroupsByEvent(false);
    const size_t before = broker.brokenBookmarks().size();
    doc.undo.beginUndoGrouping();
    broker.removeBrokenBookmark(moved);
    doc.undo.endUndoGrouping();
    EXPECT_EQ(broker.brokenBookmarks().size(), before - 1);
    doc.undo.undo();
    EXPECT_EQ(broker.brokenBookmarks().size(), before);
    EXPECT_EQ(broker.brokenBookmarks().back(), moved);
}

TEST_F(BrokerTest, InFlightLimitStallAndCancel)
{
    platform::UserDefaults::standard().setDouble(0.001, QStringLiteral("throttlePeriod"));
    Broker::Timings slow = fast;
    slow.firstTimeout = 60.0f;
    broker.setTimings(slow);
    const QByteArray b = server.base();
    BmItemPtr first = doc.add(b + "/ok");
    for (int i = 0; i < 70; ++i)
        doc.add(b + "/hang?" + QByteArray::number(i));
    BmItemPtr deleted = doc.add(b + "/gone");
    broker.verifyAll();
    ASSERT_TRUE(QTest::qWaitFor([this] { return doc.display.stalled; }, 10000));
    EXPECT_EQ(doc.display.maxWaiting, Broker::kFirstPassLimit);
    EXPECT_EQ(broker.verifyPhase(), 1);
    EXPECT_EQ(first->objectForKey("Fix").toInt(), 0);  // not merged before the run ends

    broker.abortLongTask();
    EXPECT_EQ(doc.verified, 1);
    EXPECT_EQ(broker.verifyPhase(), 0);
    EXPECT_EQ(broker.headerGettersCount(), 0u);
    EXPECT_EQ(broker.sendIntervalMs(), 0);
    // What came in is merged; what did not leaves the items alone.
    EXPECT_EQ(first->objectForKey("Fix").toInt(), 3);
    EXPECT_EQ(broker.brokenBookmarks().size(), 1u);
    EXPECT_TRUE(deleted->objectForKey("Fix").isNil());
    // Nothing runs on afterwards: what was already posted changes nothing, and none of the
    // broker's timers is left running to start more.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (const QTimer *timer : broker.findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive()) << timer->interval();
    EXPECT_EQ(doc.verified, 1);
}

TEST_F(BrokerTest, ThrottleNotchesSetThePace)
{
    for (int i = 0; i < 3; ++i)
        doc.add(server.base() + "/hang?" + QByteArray::number(i));
    auto &defaults = platform::UserDefaults::standard();
    defaults.setDouble(1.0, QStringLiteral("throttlePeriod"));
    broker.verifyAll();
    EXPECT_EQ(broker.sendIntervalMs(), 1000);
    EXPECT_EQ(doc.display.maxWaiting, 0);  // the first check goes out on the first tick
    for (double period : {0.5, 0.2, 0.1, 0.05, 0.02}) {
        defaults.setDouble(period, QStringLiteral("throttlePeriod"));
        broker.restartThrottle();
        EXPECT_EQ(broker.sendIntervalMs(), int(period * 1000 + 0.5));
    }
    broker.abortLongTask();
}

TEST_F(BrokerTest, DeletedBookmarkAndEmptyDocument)
{
    BmItemPtr kept = doc.add(server.base() + "/ok");
    BmItemPtr removed = doc.add(server.base() + "/gone");
    broker.verifyAll();
    removed->removeFromParent();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(removed->objectForKey("code").toInt(), 404);  // merged all the same
    ASSERT_EQ(broker.brokenBookmarks().size(), 1u);
    EXPECT_EQ(broker.brokenBookmarks().front(), kept);

    FakeDoc empty;
    Broker idle(&empty);
    idle.verifyAll();
    EXPECT_EQ(empty.verified, 1);  // finished at once
    EXPECT_EQ(idle.verifyPhase(), 0);
}

}  // namespace
