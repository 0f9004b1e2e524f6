#include "app/document/HeaderGetter.h"
#include "support/FloodServer.h"
#include "support/TestSupport.h"
#include "LoopbackHttpServer.h"
#include "support/FakeJobClock.h"
#include "support/LogCapture.h"

#include <QEventLoop>
#include <QTest>
#include <QNetworkAccessManager>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

using platform::Dict;
using platform::Value;

namespace {

// "F6 c301 a[] retest": the Fix, code, advice and retest mark of a result.
QString summary(const Dict &r)
{
    QStringList parts;
    parts << (r.contains(QStringLiteral("Fix")) ? QStringLiteral("F%1").arg(r["Fix"].toInt()) : QStringLiteral("F-"));
    parts << (r.contains(QStringLiteral("code")) ? QStringLiteral("c%1").arg(r["code"].toInt()) : QStringLiteral("c-"));
    QStringList advice;
    for (const Value &v : r["advice"].array())
        advice << QString::number(v.toInt());
    parts << QStringLiteral("a[%1]").arg(advice.join(QLatin1Char(',')));
    if (r.contains(QStringLiteral("subtype302")))
        parts << QStringLiteral("s%1").arg(r["subtype302"].toInt());
    if (r.contains(QStringLiteral("NeedsRetest")))
        parts << QStringLiteral("retest");
    return parts.join(QLatin1Char(' '));
}

BmItemPtr bookmark(const QString &url)
{
    BmItemPtr item = BmItem::bmItem();
    item->setName(Value(url));
    item->setUrl(Value(url));
    return item;
}

// The result of checking the bookmark; meanwhile, when given, runs once the check has started.
Dict check(const BmItemPtr &item, float timeout = 5.0f, const std::function<void()> &meanwhile = {})
{
    Dict out;
    bool done = false;
    QEventLoop loop;
    HeaderGetter getter(item, 0, [&](VerifyResult r) {
        EXPECT_FALSE(done) << "a second result";
        EXPECT_EQ(r.bookmark, item);
        done = true;
        out = r.keys;
        loop.quit();
    }, timeout, QStringLiteral("QuendleTest/1"));
    getter.start();
    if (!done && meanwhile)
        meanwhile();
    if (!done) {
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(done);
    return out;
}

Dict check(const QByteArray &url, float timeout = 5.0f, const std::function<void()> &meanwhile = {})
{
    return check(bookmark(QString::fromUtf8(url)), timeout, meanwhile);
}

class HeaderGetterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(loopback::identity().ok) << "openssl could not make a certificate";
        // The throw-away certificate is trusted for 127.0.0.1 only; "localhost" does not match it.
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(loopback::identity().certificate);
        QSslConfiguration::setDefaultConfiguration(conf);
        HeaderGetter::setNetworkAccessManager(nullptr);
    }
    void SetUp() override { HeaderGetter::setClock(&clock); }
    void TearDown() override
    {
        HeaderGetter::setHostLookup(nullptr);
        HeaderGetter::setClock(nullptr);
    }

    // Time-outs run on this clock: they come only when the test moves it on.
    FakeJobClock clock;

    loopback::Server server{[this](const loopback::Request &r) { return route(r); }};
    QByteArray other() const { return server.base(false, "localhost"); }

    loopback::Answer route(const loopback::Request &r)
    {
        using namespace loopback;
        const QByteArray p = r.path;
        if (p == "/ok" || p == "/self?x=1") return status(200);
        if (p == "/perm301") return redirect(301, "/ok");
        if (p == "/perm308") return redirect(308, "/ok");
        if (p == "/self") return redirect(302, "/self?x=1");
        if (p == "/see303") return redirect(303, "/ok");
        if (p == "/temp307") return redirect(307, "/ok");
        if (p == "/chain1") return redirect(301, "/chain2");
        if (p == "/chain2") return redirect(302, "/ok");
        if (p == "/chain3") return redirect(302, "/chain4");
        if (p == "/chain4") return redirect(301, "/ok");
        if (p == "/away301") return redirect(301, other() + "/ok");
        if (p == "/away302") return redirect(302, other() + "/ok");
        if (p == "/to404page") return redirect(302, "/notfound.html?404");
        if (p == "/toSecure302") return redirect(302, server.base(true) + "/ok");
        if (p == "/awayLong302") return redirect(302, other() + "/" + QByteArray(60, 'p'));
        if (p == "/" + QByteArray(60, 'p')) return status(200);
        if (p == "/loop") return redirect(301, "/loop");
        if (p == "/gone") return status(404);
        if (p == "/gone410") return status(410);
        if (p == "/forbidden") return status(403);
        if (p == "/teapot") return status(401);
        if (p == "/headless") return status(r.method == "HEAD" ? 405 : 200);
        if (p == "/fail500") return status(500);
        if (p == "/fail503") return status(503);
        if (p == "/down") return redirect(301, server.base(false) + "/ok");
        if (p == "/hang") { Answer a; a.never = true; return a; }
        if (p == "/drop") { Answer a; a.drop = true; return a; }
        if (p.startsWith("/keep")) { Answer a = status(200); a.keepAlive = true; a.bodyDelayMs = 100; return a; }
        if (p == "/stall") { Answer a = status(200); a.keepAlive = true; a.declaredLength = 50; return a; }
        if (p == "/huge") { Answer a = status(200); a.keepAlive = true; a.declaredLength = 10'000'000; return a; }
        if (p == "/private") {
            if (r.authorization == "Basic " + QByteArray("user:secret").toBase64()) return status(200);
            Answer a = status(401);
            a.headers.append(QPair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"private\""));
            return a;
        }
        if (p == "/toOtherPrivate") return redirect(302, other() + "/private");
        if (p == "/samePageSecure") return r.secure ? status(200) : redirect(302, server.base(true) + p);
        if (p == "/delicious.com/u") return status(404);
        // Redirects whose targets carry what must stay out of the log.
        if (p == "/toUser301") return redirect(301, "http://joe:hunter2@" + server.base().mid(7) + "/ok");
        if (p == "/toQuery302") return redirect(302, other() + "/ok?acct=99&token=Zq7");
        if (p == "/toFragment307") return redirect(307, "/ok#acct=99");
        return status(404);
    }
};

TEST_F(HeaderGetterTest, ClassifiesAnswersAndRedirects)
{
    const QByteArray b = server.base();
    struct Case {
        QByteArray path;
        QString expected;
        QByteArray proposed;  // empty: not checked; "-": absent
    } cases[] = {
        {"/ok", "F3 c200 a[]", b + "/ok"},
        {"/perm301", "F6 c301 a[]", b + "/ok"},
        {"/perm308", "F6 c308 a[]", b + "/ok"},
        {"/self", "F0 c302 a[12] s1", b + "/self?x=1"},
        {"/see303", "F0 c303 a[8] s2", b + "/ok"},
        {"/temp307", "F0 c307 a[8] s2", b + "/ok"},
        // A chain is judged by the redirect that led to the final request.
        {"/chain1", "F0 c302 a[8] s2", b + "/ok"},
        {"/chain3", "F6 c301 a[]", b + "/ok"},
        {"/away301", "F6 c301 a[]", other() + "/ok"},
        {"/away302", "F0 c302 a[12] s0", other() + "/ok"},
        // The site's front page, on the bookmark's own port.
        {"/to404page", "F0 c302 a[7] s2", b},
        // The same site's other page over another scheme looks like a move.
        {"/toSecure302", "F0 c302 a[8] s0", server.base(true) + "/ok"},
        // The same page over https: not the same-site advice a move within the site gets.
        {"/samePageSecure", "F0 c302 a[12] s0", server.base(true) + "/samePageSecure"},
        // The bookmark service answers 404 for pages that are there.
        {"/delicious.com/u", "F3 c200 a[7,15]", b},
        // A long path and query elsewhere looks like a session page the site sends to each time.
        {"/awayLong302", "F0 c302 a[12] s1", other() + "/" + QByteArray(60, 'p')},
        {"/gone", "F9 c404 a[7,15]", b},
        {"/gone410", "F9 c410 a[0]", ""},
        {"/forbidden", "F9 c403 a[10,11]", ""},
        {"/teapot", "F9 c401 a[10]", ""},
        {"/headless", "F3 c200 a[]", ""},
        {"/fail500", "F9 c500 a[13,15]", ""},
        {"/fail503", "F9 c503 a[13,15]", ""},
        {"/loop", "F9 c-1007 a[9,2]", b + "/loop"},
    };
    for (const Case &c : cases) {
        const Dict r = check(b + c.path);
        EXPECT_EQ(summary(r), c.expected) << c.path.constData();
        if (c.proposed == "-") {
            EXPECT_FALSE(r.contains(QStringLiteral("urlProposed"))) << c.path.constData();
        } else if (!c.proposed.isEmpty()) {
            EXPECT_EQ(r["urlProposed"].toString(), QString::fromUtf8(c.proposed)) << c.path.constData();
        }
        EXPECT_FALSE(r["reason"].toString().isEmpty()) << c.path.constData();
    }
    EXPECT_EQ(check(b + "/perm301")["reason"].toString(), linkjudge::reasonForStatus(301));
    EXPECT_FALSE(server.methods.contains("HEAD"));
}

// A redirect's target reaches even the verbose log without its user, password, query and
// fragment.
TEST_F(HeaderGetterTest, RedirectTargetsAreLoggedWithoutTheirPrivateParts)
{
    for (const char *path : {"/toUser301", "/toQuery302", "/toFragment307"}) {
        testsupport::LogCapture log(5);
        const BmItemPtr item = bookmark(QString::fromUtf8(server.base() + path));
        item->setName(Value(QStringLiteral("Checked")));
        const Dict r = check(item);
        EXPECT_TRUE(r.contains(QStringLiteral("code"))) << path;
        EXPECT_TRUE(log.contains(QStringLiteral("/ok"))) << path << ": " << log.text().toStdString();
        for (const char *secret : {"joe", "hunter2", "acct", "Zq7"})
            EXPECT_FALSE(log.contains(QLatin1String(secret))) << path << ": " << secret;
    }
}

TEST_F(HeaderGetterTest, FailuresAndTimeOut)
{
    const QByteArray b = server.base();
    // No answer by the time-out.
    Dict r = check(b + "/hang", 1.0f, [this] {
        ASSERT_TRUE(QTest::qWaitFor([this] { return clock.pending() == 1; }, 10000));
        clock.advance(0.9);
        EXPECT_EQ(clock.pending(), 1u);
        clock.advance(0.1);
    });
    EXPECT_EQ(summary(r), "F9 c-1001 a[4] retest");
    EXPECT_FALSE(r.contains(QStringLiteral("urlProposed")));
    // The same on the event loop's clock, in use everywhere but here.
    HeaderGetter::setClock(nullptr);
    EXPECT_EQ(summary(check(b + "/hang", 0.05f)), "F9 c-1001 a[4] retest");
    HeaderGetter::setClock(&clock);

    // A refused connection proposes the site's parent domain: an IP address has none.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        closedPort = probe.serverPort();
    }
    r = check("http://127.0.0.1:" + QByteArray::number(closedPort) + "/x");
    EXPECT_EQ(summary(r), "F9 c-1004 a[4] retest");
    EXPECT_FALSE(r.contains(QStringLiteral("urlProposed")));
    EXPECT_EQ(r["nsErrorDomain"].toString(), QString::fromLatin1(linkjudge::kErrorDomain));

    // A server that closes without answering.
    EXPECT_EQ(summary(check(b + "/drop")), "F9 c-1005 a[4] retest");

    // An unresolvable host: no request goes out.
    HeaderGetter::setHostLookup([](const QString &host) { return host != QLatin1String("nowhere.example.org"); });
    const int before = server.requests();
    r = check("http://www.nowhere.example.org:" + QByteArray::number(server.port()) + "/ok");
    EXPECT_EQ(summary(r), "F9 c-1003 a[4] retest");
    EXPECT_EQ(r["urlProposed"].toString(), QStringLiteral("http://example.org:%1").arg(server.port()));
    EXPECT_EQ(server.requests(), before);

    // A redirect whose target cannot be reached: advice 2 and the target proposed.
    HeaderGetter::setHostLookup([](const QString &host) { return host != QLatin1String("localhost"); });
    r = check(b + "/away301");
    EXPECT_EQ(summary(r), "F9 c-1003 a[4,2] retest");
    EXPECT_EQ(r["urlProposed"].toString(), QString::fromUtf8(other() + "/ok"));
}

TEST_F(HeaderGetterTest, SecureConnections)
{
    // A trusted certificate answers like plain HTTP.
    EXPECT_EQ(summary(check(server.base(true) + "/ok")), "F3 c200 a[]");

    // A certificate error is the result, never ignored, and the address is never asked
    // again over plain HTTP: nothing of it (path, query, user, password) goes out in clear.
    const QByteArray untrusted = server.base(true, "localhost");
    const QByteArray withUser = "https://user:secret@localhost:" + QByteArray::number(server.port());
    for (const QByteArray &address : {untrusted + "/ok?q=1", untrusted + "/perm301", withUser + "/private"}) {
        const Dict r = check(address);
        EXPECT_EQ(summary(r), "F9 c-1202 a[1]") << address.constData();
        EXPECT_FALSE(r.contains(QStringLiteral("urlProposed"))) << address.constData();
        EXPECT_FALSE(r["reason"].toString().isEmpty());
    }
    for (const loopback::Request &request : server.seen)
        EXPECT_TRUE(request.secure) << request.path.constData();

    // A secure page that moved permanently to a plain address is not fixed automatically.
    const Dict r = check(server.base(true) + "/down");
    EXPECT_EQ(summary(r), "F9 c301 a[1]");
    EXPECT_EQ(r["urlProposed"].toString(), QString::fromUtf8(server.base(false) + "/ok"));
}

// A bookmark's own user and password answer its own server's challenge, and nothing else's:
// not a later check of the same server, not the server a redirect leads to.
TEST_F(HeaderGetterTest, CredentialsGoOnlyToTheirOwnBookmarksOrigin)
{
    const QByteArray port = QByteArray::number(server.port());
    EXPECT_EQ(summary(check("http://user:secret@127.0.0.1:" + port + "/private")), "F3 c200 a[]");
    const QList<loopback::Request> own = server.seen;
    ASSERT_FALSE(own.isEmpty());
    EXPECT_FALSE(own.last().authorization.isEmpty());

    server.seen.clear();
    EXPECT_EQ(summary(check("http://127.0.0.1:" + port + "/private")), "F9 c401 a[10]");
    EXPECT_EQ(summary(check("http://127.0.0.1:" + port + "/ok")), "F3 c200 a[]");
    EXPECT_EQ(summary(check("http://user:secret@127.0.0.1:" + port + "/toOtherPrivate")), "F0 c302 a[12] s0");
    EXPECT_EQ(summary(check("http://user:wrong@127.0.0.1:" + port + "/private")), "F9 c401 a[10]");
    EXPECT_EQ(summary(check("http://127.0.0.1:" + port + "/private")), "F9 c401 a[10]");
    ASSERT_FALSE(server.seen.isEmpty());
    const QByteArray good = "Basic " + QByteArray("user:secret").toBase64();
    for (const loopback::Request &request : server.seen) {
        EXPECT_NE(request.authorization, good) << request.path.constData() << " " << request.host.constData();
        if (request.host.startsWith("localhost") || request.path == "/ok") {
            EXPECT_TRUE(request.authorization.isEmpty()) << request.path.constData();
        }
    }
}

TEST_F(HeaderGetterTest, OtherSchemesNeverReachTheNetwork)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const int before = server.requests();
    const int connections = server.connections();
    EXPECT_EQ(summary(check(QUrl::fromLocalFile(file.fileName()).toEncoded())), "F3 c200 a[]");
    EXPECT_EQ(summary(check("file:///no/such/file/here.html")), "F9 c-1100 a[3] retest");
    EXPECT_EQ(summary(check("ftp://127.0.0.1:" + QByteArray::number(server.port()) + "/ok")), "F3 c-1002 a[]");
    EXPECT_EQ(summary(check("javascript:void(0)")), "F3 c-1002 a[]");
    EXPECT_EQ(summary(check("mailto:someone@example.org")), "F3 c-1002 a[]");
    EXPECT_EQ(server.requests(), before);
    EXPECT_EQ(server.connections(), connections);

    // No address, or one that does not parse: no connection at all, no Fix.
    Dict r = check("");
    EXPECT_EQ(summary(r), "F- c9998 a[]");
    EXPECT_FALSE(r.contains(QStringLiteral("advice")));
    EXPECT_EQ(summary(check("http://exa mple.org/")), "F- c9998 a[]");
}

TEST_F(HeaderGetterTest, FeedsAndFalseAlarms)
{
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server.port());
    Dict r = check("feed://" + host + "/ok");
    EXPECT_EQ(summary(r), "F3 c200 a[14]");
    EXPECT_EQ(r["urlProposed"].toString(), QString::fromUtf8("feed://" + host + "/ok"));

    const int before = server.requests();
    BmItemPtr item = bookmark(QString::fromUtf8(server.base() + "/gone"));
    item->setFalsealarm(Value(true));
    r = check(item);
    EXPECT_EQ(summary(r), "F3 c- a[]");
    EXPECT_FALSE(r.contains(QStringLiteral("advice")));
    EXPECT_FALSE(r.contains(QStringLiteral("urlProposed")));
    EXPECT_FALSE(r.contains(QStringLiteral("nsErrorDomain")));
    EXPECT_FALSE(r["reason"].toString().isEmpty());
    EXPECT_EQ(server.requests(), before);
}

TEST_F(HeaderGetterTest, TimeOutCountsFromTheRealStartNotFromTheQueue)
{
    // Six checks hold every connection the network stack opens to this server; a seventh
    // waits in its queue longer than its own time-out (until theirs), then gets its answer.
    const QByteArray b = server.base();
    std::vector<std::unique_ptr<HeaderGetter>> holders;
    int timedOut = 0;
    for (int i = 0; i < HeaderGetter::kConnectionsPerOrigin; ++i) {
        holders.push_back(std::make_unique<HeaderGetter>(
            bookmark(QString::fromUtf8(b + "/hang")), i,
            [&](VerifyResult r) { timedOut += r.keys["code"].toInt() == -1001; }, 3.0f, QStringLiteral("t")));
        holders.back()->start();
    }
    ASSERT_EQ(clock.pending(), size_t(HeaderGetter::kConnectionsPerOrigin));
    const Dict r = check(b + "/ok", 2.0f, [this] { clock.advance(3.0); });
    EXPECT_EQ(summary(r), "F3 c200 a[]");
    EXPECT_EQ(timedOut, HeaderGetter::kConnectionsPerOrigin);
}

TEST_F(HeaderGetterTest, ShortAnswersKeepTheirConnectionLongOrStalledOnesAreCutOff)
{
    HeaderGetter::setNetworkAccessManager(nullptr);
    const QByteArray b = server.base();
    // A short answer is read to its end (even when its body comes after the headers), so the next check of the server reuses the connection.
    EXPECT_EQ(summary(check(b + "/keep1")), "F3 c200 a[]");
    EXPECT_TRUE(testsupport::waitUntil([] { return HeaderGetter::requestsInFlight() == 0; }, 15000))
        << HeaderGetter::requestsInFlight();
    EXPECT_EQ(summary(check(b + "/keep2")), "F3 c200 a[]");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.closed(), 0);

    // A long body, or one that stops coming, does not hold the connection: the result comes
    // from the headers and the client closes the connection.
    for (const char *path : {"/huge", "/stall"}) {
        const int closedBefore = server.closed();
        EXPECT_EQ(summary(check(b + path)), "F3 c200 a[]") << path;
        EXPECT_TRUE(testsupport::waitUntil([&] { return server.closed() > closedBefore; }, 15000)) << path;
    }
}

}  // namespace

// A server that sends header lines without end: the time-out ends the check (counted as timed
// out, to be tested again) and its connection, which is not read on afterwards.
TEST_F(HeaderGetterTest, HeadersWithoutEndAreEndedByTheTimeOut)
{
    testsupport::FloodServer flood(testsupport::FloodServer::Headers);
    const Dict r = check(flood.base() + "/endless", 1.0f, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return flood.accepted() > 0 && clock.pending() == 1; }, 10000));
        clock.advance(1.0);
    });
    EXPECT_EQ(summary(r), "F9 c-1001 a[4] retest");
    EXPECT_TRUE(testsupport::waitUntil([&] { return flood.accepted() > 0 && flood.closedByClient() == flood.accepted(); },
                                       5000));
}
