#include <gtest/gtest.h>

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxSynchronousHTTP.h"
#include "platform/UserDefaults.h"
#include "support/FloodServer.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Error and button texts are checked by their keys: no strings table.
const bool kNoStringsTable = [] {
    KxSetLocalizedStringsLookup([](const QString &) -> std::optional<QString> { return std::nullopt; });
    return true;
}();

// A small HTTP/1.1 server on 127.0.0.1: each request is answered by the handler (raw
// response bytes; an empty answer leaves the client waiting) and recorded.
class LoopbackServer {
public:
    struct Request {
        QByteArray method, path, head, body;
        QByteArray header(const QByteArray &name) const
        {
            for (const QByteArray &line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    return line.mid(colon + 1).trimmed();
            }
            return QByteArray();
        }
    };
    using Handler = std::function<QByteArray(const Request &)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        Request r;
                        r.head = buffer->left(end);
                        const QList<QByteArray> first = r.head.left(r.head.indexOf("\r\n")).split(' ');
                        r.method = first.value(0);
                        r.path = first.value(1);
                        const int length = r.header("Content-Length").toInt();
                        if (buffer->size() < end + 4 + length)
                            return;
                        r.body = buffer->mid(end + 4, length);
                        buffer->remove(0, end + 4 + length);
                        requests.append(r);
                        const QByteArray answer = handler_(r);
                        if (answer.startsWith("CLOSE:")) {  // answer, then hang up
                            socket->write(answer.mid(6));
                            socket->disconnectFromHost();
                            return;
                        }
                        if (!answer.isEmpty())
                            socket->write(answer);
                    }
                });
            }
        });
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }
    quint16 port() const { return server_.serverPort(); }

    QList<Request> requests;

private:
    QTcpServer server_;
    Handler handler_;
};

QByteArray answer(int status, const QByteArray &reason, const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

const QByteArray kGoodAuth = "Basic " + QByteArray("ann:open sesame").toBase64();

// Answers with the body "secret" only to ann's credentials.
QByteArray protectedPage(const LoopbackServer::Request &r)
{
    if (r.header("Authorization") == kGoodAuth)
        return answer(200, "OK", "secret");
    return answer(401, "Unauthorized", "no", "WWW-Authenticate: Basic realm=\"bookmarks\"\r\n");
}

struct Outcome {
    int state = -1;
    KxHTTPResponse response;
    QByteArray data = "untouched";
    KxError error;
};

Outcome fetch(const QString &url, const QString &user = QString(), const QString &password = QString(),
              double timeout = 5, int alertOption = 0, const QString &method = QString(), const QString &body = QString())
{
    Outcome o;
    o.state = KxSynchronousHTTP::KxSynchronousHTTPURL(url, method, body, user, password, timeout,
                                                      QStringLiteral("Quendle-test/1.0"), alertOption, &o.response,
                                                      &o.data, &o.error);
    return o;
}

}  // namespace

TEST(KxSynchronousHTTP, SuccessStatusesAndBodies)
{
    LoopbackServer server([](const LoopbackServer::Request &r) {
        if (r.path == "/hello")
            return answer(200, "OK", "hello", "Content-Type: text/plain\r\n");
        if (r.path == "/echo")
            return answer(200, "OK", r.method + ":" + r.body);
        if (r.path == "/empty")
            return answer(204, "No Content", "");
        return answer(404, "Not Found", "missing");
    });

    Outcome o = fetch(server.url("/hello"));
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.data, QByteArray("hello"));
    EXPECT_EQ(o.response.statusCode, 200);
    EXPECT_EQ(o.response.header("content-type"), QByteArray("text/plain"));
    EXPECT_TRUE(o.error.isNull());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].header("User-Agent"), QByteArray("Quendle-test/1.0"));

    o = fetch(server.url("/echo"), {}, {}, 5, 0, QStringLiteral("POST"), QStringLiteral("q=caf\u00e9"));
    EXPECT_EQ(o.data, QByteArray("POST:q=caf\xc3\xa9"));

    // An HTTP error status is a finished request; the caller reads the status.
    o = fetch(server.url("/nothing"));
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.response.statusCode, 404);
    EXPECT_EQ(o.data, QByteArray("missing"));

    // An empty body leaves the caller's variable as it was.
    o = fetch(server.url("/empty"));
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.data, QByteArray("untouched"));
}

// The redirect's target reaches even the verbose log without its query and fragment.
TEST(KxSynchronousHTTP, RedirectWithinOriginGivesOnlyTheFinalBody)
{
    LoopbackServer server([&](const LoopbackServer::Request &r) {
        if (r.path == "/old")
            return answer(302, "Found", "moved away", "Location: /new?acct=99&token=Zq7#top\r\n");
        return answer(200, "OK", "new page");
    });
    testsupport::LogCapture log(5);
    const Outcome o = fetch(server.url("/old"));
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.response.statusCode, 200);
    EXPECT_EQ(o.response.url.path(), QStringLiteral("/new"));
    EXPECT_EQ(o.data, QByteArray("new page"));
    EXPECT_TRUE(log.contains(QStringLiteral("redirected to http://127.0.0.1"))) << log.text().toStdString();
    for (const char *secret : {"acct", "Zq7", "#top"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

TEST(KxSynchronousHTTP, AuthenticationChallenges)
{
    LoopbackServer server(protectedPage);
    struct Case {
        const char *what;
        QString user, password;
        int state;
    };
    const std::vector<Case> cases = {
        {"right credentials", "ann", QStringLiteral("open sesame"), 0},
        {"no credentials", QString(), QString(), 20},
        {"account without password", "ann", QString(), 20},
        {"wrong password", "ann", "guess", 25},
    };
    for (const Case &c : cases) {
        server.requests.clear();
        const Outcome o = fetch(server.url("/private"), c.user, c.password);
        EXPECT_EQ(o.state, c.state) << c.what;
        if (c.state == 0) {
            EXPECT_EQ(o.data, QByteArray("secret")) << c.what;
        } else {
            EXPECT_EQ(o.error.domain(), QStringLiteral("KxSynchronousHTTP")) << c.what;
            EXPECT_EQ(o.error.code(), c.state) << c.what;
            EXPECT_EQ(o.data, QByteArray("untouched")) << c.what;
        }
        // A refused password is not tried again and again.
        EXPECT_LE(server.requests.size(), 4) << c.what;
    }
}

// A redirect to another origin (another port of the same host counts) that then asks for
// credentials gets none: the request ends with 20 and the other server never sees them.
TEST(KxSynchronousHTTP, RedirectToAnotherOriginGetsNoCredentials)
{
    LoopbackServer other(protectedPage);
    LoopbackServer first([&](const LoopbackServer::Request &r) {
        if (r.path == "/go")
            return answer(302, "Found", "", "Location: " + other.url("/private").toLatin1() + "\r\n");
        if (r.path == "/signed-in-go" && r.header("Authorization") == kGoodAuth)
            return answer(302, "Found", "", "Location: " + other.url("/private").toLatin1() + "\r\n");
        return protectedPage(r);
    });
    const Outcome o = fetch(first.url("/go"), "ann", QStringLiteral("open sesame"));
    EXPECT_EQ(o.state, 20);
    ASSERT_FALSE(other.requests.isEmpty());
    for (const auto &r : other.requests)
        EXPECT_TRUE(r.header("Authorization").isEmpty());
    for (const auto &r : first.requests)
        EXPECT_TRUE(r.header("Authorization").isEmpty());

    // The same credentials do reach the request's own origin, and only it: after they
    // were accepted there, the redirect to the other origin still goes without them.
    EXPECT_EQ(fetch(first.url("/private"), "ann", QStringLiteral("open sesame")).state, 0);
    other.requests.clear();
    EXPECT_EQ(fetch(first.url("/signed-in-go"), "ann", QStringLiteral("open sesame")).state, 20);
    ASSERT_FALSE(other.requests.isEmpty());
    for (const auto &r : other.requests)
        EXPECT_TRUE(r.header("Authorization").isEmpty());
}

TEST(KxSynchronousHTTP, TimeOutNonStarterNotHttpAndConnectionFailure)
{
    LoopbackServer silent([](const LoopbackServer::Request &) { return QByteArray(); });
    Outcome o = fetch(silent.url("/never"), {}, {}, 0.2);
    EXPECT_EQ(o.state, 40);
    EXPECT_EQ(o.error.code(), 40);
    EXPECT_EQ(o.error.localizedDescription(), QStringLiteral("1001Official"));
    EXPECT_EQ(o.data, QByteArray("untouched"));

    for (const QString &bad : {QString(), QStringLiteral("::not a url::"), QStringLiteral("relative/path")}) {
        o = fetch(bad);
        EXPECT_EQ(o.state, 70) << bad.toStdString();
        EXPECT_EQ(o.error.localizedDescription(), QStringLiteral("Non-starter"));
    }

    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("page.html"), "<html>"));
    o = fetch(QUrl::fromLocalFile(dir.filePath("page.html")).toString());
    EXPECT_EQ(o.state, 30);
    EXPECT_EQ(o.error.code(), 30);

    // A body cut short by the server is a failed connection, not a page.
    LoopbackServer cut([](const LoopbackServer::Request &) {
        return QByteArray("CLOSE:HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
    });
    o = fetch(cut.url("/"));
    EXPECT_EQ(o.state, 60);
    EXPECT_EQ(o.data, QByteArray("untouched"));

    // A port nobody listens on.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    o = fetch(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    EXPECT_EQ(o.state, 60);
    EXPECT_EQ(o.error.domain(), QStringLiteral("QNetworkReply"));
    EXPECT_FALSE(o.error.localizedDescription().isEmpty());
}

namespace {

// A display whose session ends (the user clicks Cancel) after a number of polls.
class ClickingDisplay : public KxSynchronousHTTPDisplay {
public:
    explicit ClickingDisplay(int pollsBeforeClick) : polls_(pollsBeforeClick) {}
    QString begin(int option, const QString &host) override
    {
        log << QStringLiteral("begin %1 %2").arg(option).arg(host);
        return QStringLiteral("KxSynchronousHTTP_7");
    }
    bool sessionContinues() override { return polls_-- > 0; }
    void end(int option, const QString &identifier) override { log << QStringLiteral("end %1 %2").arg(option).arg(identifier); }
    QStringList log;

private:
    int polls_;
};

}  // namespace

TEST(KxSynchronousHTTP, CancelAtAnyMoment)
{
    LoopbackServer silent([](const LoopbackServer::Request &) { return QByteArray(); });
    LoopbackServer quick([](const LoopbackServer::Request &) { return answer(200, "OK", "done"); });

    // From the display's cancel button while the request runs.
    ClickingDisplay display(1);
    KxSynchronousHTTP::setDisplay(&display);
    Outcome o = fetch(silent.url("/slow"), {}, {}, 30, 3);
    KxSynchronousHTTP::setDisplay(nullptr);
    EXPECT_EQ(o.state, 50);
    EXPECT_EQ(o.error.localizedDescription(), QStringLiteral("cancelled"));
    EXPECT_EQ(display.log, QStringList({"begin 3 127.0.0.1", "end 3 KxSynchronousHTTP_7"}));

    // Option 0 shows nothing and cannot be cancelled from a display.
    ClickingDisplay unused(0);
    KxSynchronousHTTP::setDisplay(&unused);
    EXPECT_EQ(fetch(quick.url("/"), {}, {}, 5, 0).state, 0);
    KxSynchronousHTTP::setDisplay(nullptr);
    EXPECT_TRUE(unused.log.isEmpty());

    // Before the worker has started: nothing is sent.
    {
        const int before = int(quick.requests.size());
        KxSynchronousHTTP request(quick.url("/"), {}, {}, {}, {}, 5, {});
        request.cancel();
        EXPECT_FALSE(request.start());
        EXPECT_EQ(request.responseState(), 50);
        request.waitUntilDone();
        EXPECT_EQ(int(quick.requests.size()), before);
    }
    // Right after starting, before the worker thread has run.
    {
        KxSynchronousHTTP request(silent.url("/"), {}, {}, {}, {}, 30, {});
        ASSERT_TRUE(request.start());
        request.cancel();
        request.waitUntilDone();
        EXPECT_EQ(request.responseState(), 50);
    }
    // During the request, from a timer of the caller's thread.
    {
        KxSynchronousHTTP request(silent.url("/"), {}, {}, {}, {}, 30, {});
        ASSERT_TRUE(request.start());
        QTimer::singleShot(20, [&request] { request.cancel(); });
        request.waitUntilDone();
        EXPECT_EQ(request.responseState(), 50);
    }
    // After it ended: the outcome stays.
    {
        KxSynchronousHTTP request(quick.url("/"), {}, {}, {}, {}, 5, {});
        ASSERT_TRUE(request.start());
        request.waitUntilDone();
        request.cancel();
        request.cancel();
        EXPECT_EQ(request.responseState(), 0);
        EXPECT_EQ(request.responseData(), QByteArray("done"));
    }
    // Destroyed while running, never waited for.
    {
        KxSynchronousHTTP request(silent.url("/"), {}, {}, {}, {}, 30, {});
        ASSERT_TRUE(request.start());
    }
}

// The progress display goes through the shared alert: its cancel button cancels, and a
// display that was up before the request is back afterwards.
TEST(KxSynchronousHTTP, ProgressInTheSharedAlert)
{
    LoopbackServer silent([](const LoopbackServer::Request &) { return QByteArray(); });
    LoopbackServer quick([](const LoopbackServer::Request &) { return answer(200, "OK", "done"); });
    auto owned = std::make_unique<KxAlertScriptedBackEnd>();
    KxAlertScriptedBackEnd *backEnd = owned.get();
    KxAlert &alert = KxAlert::sharedAlert();
    alert.setBackEnd(std::move(owned));
    alert.removeAllSubviews();

    backEnd->queueAnswer(1);  // the user clicks Cancel
    Outcome o = fetch(silent.url("/"), {}, {}, 30, 3);
    EXPECT_EQ(o.state, 50);
    ASSERT_EQ(backEnd->transcript().size(), 1);
    EXPECT_EQ(backEnd->transcript().at(0), QStringLiteral(" | contacting127.0.0.1 | [cancel] -> 1"));
    EXPECT_FALSE(alert.isVisible());
    EXPECT_FALSE(alert.isModalSessionActive());

    // Another caller's display is up: it comes back, with no modal session left running.
    alert.removeAllSubviews();
    alert.setTitleText("Uploading");
    alert.setSecondButtonTitle("Stop");
    alert.display();
    alert.show();
    o = fetch(quick.url("/"), {}, {}, 5, 2);
    EXPECT_EQ(o.state, 0);
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(alert.parts().titleText, QStringLiteral("Uploading"));
    EXPECT_EQ(alert.parts().secondButtonTitle, QStringLiteral("Stop"));
    EXPECT_FALSE(alert.parts().showsProgressBar);
    EXPECT_TRUE(alert.parts().smallText.isNull());
    EXPECT_EQ(alert.configurationCount(), 0);
    EXPECT_FALSE(alert.isModalSessionActive());
    alert.goAway();
    alert.removeAllSubviews();
}

// Requests share the process's cookie jar: they send its cookies and keep the new ones.
TEST(KxSynchronousHTTP, SharedCookieJar)
{
    LoopbackServer server([](const LoopbackServer::Request &r) {
        return answer(200, "OK", "cookie:" + r.header("Cookie"), "Set-Cookie: fresh=1; Path=/\r\n");
    });
    QNetworkCookieJar jar;
    const QUrl url(server.url("/"));
    QNetworkCookie session("session", "abc");
    session.setPath("/");
    ASSERT_TRUE(jar.setCookiesFromUrl({session}, url));
    KxSynchronousHTTP::setSharedCookieJar(&jar);
    const Outcome o = fetch(url.toString());
    KxSynchronousHTTP::setSharedCookieJar(nullptr);
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.data, QByteArray("cookie:session=abc"));
    QStringList names;
    for (const QNetworkCookie &c : jar.cookiesForUrl(url))
        names << QString::fromLatin1(c.name());
    names.sort();
    EXPECT_EQ(names, QStringList({"fresh", "session"}));

    // Without a shared jar nothing is sent.
    EXPECT_EQ(fetch(url.toString()).data, QByteArray("cookie:"));
}

// A reply that never ends is ended: by its size cap, or by the time-out however fast its data
// come; nothing half-received is handed out, and the server sees its connection closed.
TEST(KxSynchronousHTTP, EndlessRepliesEndAtTheCapOrTheTimeOut)
{
    auto &defaults = platform::UserDefaults::standard();
    const QString key = QString::fromLatin1(KxSynchronousHTTP::kMaxReplyBytesKey);
    EXPECT_EQ(KxSynchronousHTTP::maxReplyBytes(), KxSynchronousHTTP::kDefaultMaxReplyBytes);
    struct Case {
        testsupport::FloodServer::Kind kind;
        qint64 cap;
        int state;
    };
    for (const Case &c : {Case{testsupport::FloodServer::Body, 4 << 20, KxSynchronousHTTP::TooLarge},
                          Case{testsupport::FloodServer::Body, qint64(1) << 40, KxSynchronousHTTP::TimedOut},
                          Case{testsupport::FloodServer::Headers, qint64(1) << 40, KxSynchronousHTTP::TimedOut}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.kind)).arg(c.state).toStdString());
        defaults.setObject(platform::Value(int64_t(c.cap)), key);
        testsupport::FloodServer flood(c.kind);
        QElapsedTimer clock;
        clock.start();
        const Outcome o = fetch(QString::fromLatin1(flood.base() + "/endless"), QString(), QString(), 2);
        EXPECT_EQ(o.state, c.state);
        EXPECT_EQ(o.data, "untouched");
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(testsupport::waitUntil([&] { return flood.closedByClient() == flood.accepted(); }, 10000));
    }
    defaults.removeObject(key);
}

// A form sent with a body (a login with its password) is not sent on by a 307 or 308 to
// another origin: the redirect is the answer.
TEST(KxSynchronousHTTP, ABodyGoesOnlyToItsOwnOrigin)
{
    LoopbackServer other([](const LoopbackServer::Request &) { return answer(200, "OK", "other"); });
    LoopbackServer first([&](const LoopbackServer::Request &r) {
        const QByteArray code = r.path.mid(1, 3);
        return answer(code.toInt(), "Redirect", "", "Location: " + other.url("/steal").toLatin1() + "\r\n");
    });
    for (const char *path : {"/307", "/308"}) {
        SCOPED_TRACE(path);
        const Outcome o = fetch(first.url(path), QString(), QString(), 5, 0, QStringLiteral("POST"),
                                QStringLiteral("Passwd=open+sesame"));
        EXPECT_EQ(o.state, 0) << o.error.localizedDescription().toStdString();
        EXPECT_EQ(o.response.statusCode, QByteArray(path + 1).toInt());
        EXPECT_TRUE(other.requests.isEmpty());
    }
    // A GET goes on to the other origin.
    EXPECT_EQ(fetch(first.url("/307")).data, "other");
    EXPECT_EQ(other.requests.size(), 1);
}
