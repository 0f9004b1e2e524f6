/*
 * Plays both ends of a bookmarks exchange inside one process. On the server side,
 * incomingConnection gathers bytes into a Request, records it and hands it to answer, whose routes
 * read and change the bookmark list and the logged-in flag. The RSS pages give out a signature
 * that every request to the mark page must bring back. On the client side, Session puts its cookie
 * jar and display into the application's static hooks and can set up a login without any traffic.
 * Session keeps a reference to the Service, so the Service has to outlive it.
 */
#pragma once

// A Google Bookmarks service on 127.0.0.1 for the tests, over HTTPS with the throw-away
// certificate of the loopback server (plain HTTP too, when a connection does not start with
// a TLS record). It keeps one account in memory: the account page, login (accepting,
// refusing, or asking for a captcha), logout, the RSS pages, the HTML export, searches, and
// the mark, mass import and delete requests applied to its bookmarks. Every request is
// recorded with its method, path and query, body bytes, cookies, content type and user agent.
// Service() points the application's service settings at it.

#include "../document/LoopbackHttpServer.h"

#include "app/stores/GoogleTalker.h"
#include "framework/KxSynchronousHTTP.h"
#include "platform/PersistentCookieJar.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace fakegoogle {

struct Bookmark {
    QString id;
    QString url;
    QString title;
    QStringList labels;
    QString annotation;
    bool linkOnlyInExport = false;  // the RSS page gives an empty link
    // The id and the export flag are left out, so a bookmark deleted and uploaded again under a
    // new id still equals the old one. Labels compare in order: mark() stores them sorted while
    // add() keeps them as given, so expected lists should be in sorted order.
    bool operator==(const Bookmark &o) const
    {
        return url == o.url && title == o.title && annotation == o.annotation && labels == o.labels;
    }
};

struct Request {
    QByteArray method;
    QByteArray target;  // path and query, as sent
    QByteArray body;
    QByteArray cookie;
    QByteArray contentType;
    QByteArray userAgent;
    QByteArray head;  // the request line and header fields
    bool secure = false;
    // Drops the query: "/bookmarks/find?q=a" gives "/bookmarks/find". The routes and requestsTo()
    // compare against this form.
    QString path() const { return QUrl(QString::fromLatin1(target)).path(); }
    // The query is taken still encoded, so that an encoded "&" or "=" inside a value is not read
    // as a separator when QUrlQuery splits it.
    QUrlQuery query() const { return QUrlQuery(QUrl(QString::fromLatin1(target)).query(QUrl::FullyEncoded)); }
    // The body's fields, each value decoded on its own.
    QMap<QString, QString> form() const
    {
        QMap<QString, QString> fields;
        // Splitting comes before decoding, so an encoded "&" stays within its value. A repeated
        // name keeps its last value, and an empty body still gives one field, with an empty name.
        for (const QByteArray &pair : body.split('&')) {
            // Only the first "=" separates: "a=b=c" gives the field "a" with the value "b=c".
            const qsizetype eq = pair.indexOf('=');
            QByteArray key = eq < 0 ? pair : pair.left(eq);
            QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
            // Has to come before the percent decoding: "a+b%2Bc" becomes "a b+c", while the other
            // order would turn the encoded plus into a space as well.
            value.replace('+', ' ');
            fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
        }
        return fields;
    }
};

class Service : public QTcpServer {
public:
    QString email = QStringLiteral("pat@example.com");
    QString password = QStringLiteral("secret");
    QString signature = QStringLiteral("SIG-0123");
    // Captcha makes the login page ask for characters whatever the credentials are, so no login
    // succeeds until the mode is set back.
    enum class Login { Accept, Captcha } loginMode = Login::Accept;
    QList<Bookmark> bookmarks;
    QList<Request> requests;
    // Answers a request with this status instead (0: served normally).
    std::function<int(const Request &)> failWith;
    // Answers every request with status 200 and this body instead (other servers' tests).
    std::function<QByteArray(const Request &)> respond;
    bool loggedIn = false;
    // Shared by add() and mark(), so ids do not repeat however a bookmark came in; the first one
    // is "1000".
    int nextId = 1000;
    // Addresses the service takes for malformed: an upload of one is answered but not kept.
    QStringList refusedUrls;

    explicit Service(bool setSettings = true)
    {
        // Port 0 lets the system choose a free port. serverPort() knows it only after listen(), so
        // the settings have to be written after this line.
        listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        if (setSettings)
            pointSettingsHere();
    }

    // The application's service settings name this server, over https.
    void pointSettingsHere() const
    {
        platform::UserDefaults &d = platform::UserDefaults::standard();
        d.setObject(platform::Value(QStringLiteral("https")), QStringLiteral("googleServiceScheme"));
        d.setObject(platform::Value(QStringLiteral("127.0.0.1")), QStringLiteral("googleServiceHost"));
        d.setInteger(serverPort(), QStringLiteral("googleServicePort"));
    }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }

    // Trusts the throw-away certificate for this process's TLS connections.
    static bool trustCertificate()
    {
        if (!loopback::identity().ok)
            return false;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Replaces the whole list of authorities rather than adding to it: from here on, new
        // connections with the default configuration accept only the loopback certificate's chain.
        // The setting belongs to the process and is not undone here.
        conf.setCaCertificates({loopback::identity().certificate});
        QSslConfiguration::setDefaultConfiguration(conf);
        return true;
    }

    void add(const QString &url, const QString &title, const QStringList &labels = {}, const QString &annotation = {})
    {
        bookmarks.append(Bookmark{QString::number(nextId++), url, title, labels, annotation});
    }
    // The requests whose path is this one.
    QList<Request> requestsTo(const QString &path) const
    {
        QList<Request> found;
        for (const Request &r : requests)
            if (r.path() == path)
                found.append(r);
        return found;
    }
    QStringList paths() const
    {
        QStringList list;
        // Gives entries such as "GET /bookmarks/lookup", without the query, so that a test can
        // compare a whole sequence of requests while ports, signatures and ids vary.
        for (const Request &r : requests)
            list << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path();
        return list;
    }

    // Escapes text for the feed, with apostrophes escaped twice: "it's" goes out as
    // "it&amp;#39;s", and an XML parser hands the reader "it&#39;s", which still has to be
    // decoded. The apostrophes are replaced after toHtmlEscaped(), since that call would otherwise
    // escape their ampersands once more.
    static QByteArray xml(const QString &text)
    {
        QString t = text.toHtmlEscaped();
        t.replace(QLatin1String("&#39;"), QLatin1String("&amp;#39;"));
        t.replace(QLatin1Char('\''), QLatin1String("&amp;#39;"));
        return t.toUtf8();
    }
    // Builds a feed of the given items under the account's signature. The signature is there even
    // when the list is empty, so a client can fetch it from an account without bookmarks.
    QByteArray rss(const QList<Bookmark> &items) const
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                         "xmlns:smh=\"http://www.google.com/searchhistory\">\n<channel>\n<title>Google Bookmarks</title>\n"
                         "<link>"
            + base().toUtf8() + "/bookmarks</link>\n<smh:signature>" + xml(signature) + "</smh:signature>\n";
        for (const Bookmark &b : items) {
            // With linkOnlyInExport set the link element is present but empty, and the address can
            // be had only from the HTML export. Every item carries the same fixed date.
            out += "<item><title>" + xml(b.title) + "</title><link>" + (b.linkOnlyInExport ? QByteArray() : xml(b.url))
                + "</link><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate><smh:bkmk_id>" + xml(b.id) + "</smh:bkmk_id>"
                + "<smh:bkmk_title>" + xml(b.title) + "</smh:bkmk_title>";
            for (const QString &l : b.labels)
                out += "<smh:bkmk_label>" + xml(l) + "</smh:bkmk_label>";
            // An empty annotation leaves the element out altogether, so a reader cannot tell
            // "empty" from "none".
            if (!b.annotation.isEmpty())
                out += "<smh:bkmk_annotation>" + xml(b.annotation) + "</smh:bkmk_annotation>";
            out += "</item>\n";
        }
        return out + "</channel></rss>\n";
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // One request may arrive in several pieces. The callback returns while a request is
        // incomplete and goes on from the same buffer when called again, so the buffer is shared
        // with the callback and lives beyond this function.
        auto buffer = std::make_shared<QByteArray>();
        loopback::acceptPlainOrTls(this, descriptor, [this, buffer](QSslSocket *socket) {
            buffer->append(socket->readAll());
            // One read can also hold more than one request; the loop serves them in order until
            // what is left is not a complete one.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                Request r;
                r.head = head;
                r.secure = socket->isEncrypted();
                // Splitting at "\n" leaves a "\r" on each line, which the trimming below removes.
                // value() gives an empty array for a missing word, so a malformed request line
                // yields an empty method or target instead of an access out of range.
                const QList<QByteArray> lines = head.split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0);
                r.target = first.value(1);
                qsizetype length = 0;
                for (const QByteArray &line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon < 0)
                        continue;
                    // Header names are case-insensitive in HTTP, so they are lowered before the
                    // comparison.
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    if (name == "content-length")
                        length = value.toLongLong();
                    else if (name == "cookie")
                        r.cookie = value;
                    else if (name == "content-type")
                        r.contentType = value;
                    else if (name == "user-agent")
                        r.userAgent = value;
                }
                // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a
                // Content-Length of 20, nothing is taken until 124 bytes are there; until then the
                // head stays in the buffer and is parsed afresh on the next call. Without a
                // Content-Length the body counts as empty.
                if (buffer->size() < end + 4 + length)
                    return;
                r.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                // Recorded before it is answered, so requests that are refused or made to fail are
                // counted too.
                requests.append(r);
                const QByteArray out = answer(r);
                socket->write(out);
                // A redirect ends its connection, as the service's did: the next request
                // (the page it points at) comes on a connection of its own.
                if (out.contains("\r\nConnection: close\r\n")) {
                    socket->disconnectFromHost();
                    return;
                }
            }
        });
    }

private:
    // Content-Length counts the body's bytes, which lets the client find the end of a reply on a
    // connection that stays open. Each extra header is written on a line of its own, and
    // incomingConnection relies on that when it looks for "Connection: close" between line ends.
    static QByteArray response(int status, const QByteArray &body, const QList<QByteArray> &headers = {})
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Status") + "\r\n";
        for (const QByteArray &h : headers)
            out += h + "\r\n";
        out += "Content-Type: text/html; charset=UTF-8\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
        return out;
    }
    // Serves an account page without a session, a failed login and the page the redirect points
    // at. All of these go out with status 200, so a client can tell a refused login only by the
    // body.
    QByteArray loginForm() const
    {
        return "<form action=\"" + base().toUtf8() + "/accounts/LoginAuth\"><input id=\"Passwd\"></form>";
    }
    // Needs both the server's flag and the cookie. After a logout an old cookie no longer works,
    // and a login at the server means nothing to a client without the cookie.
    bool hasSession(const Request &r) const { return loggedIn && r.cookie.contains("LSID=token-" + email.toUtf8()); }

    // The order of the checks is the order of precedence: respond beats failWith, and both come
    // before any route, so a request made to fail changes no bookmarks and no login. The account
    // pages work without a session; a path outside them and outside "/bookmarks" gets 404 whether
    // or not anyone is logged in.
    QByteArray answer(const Request &r)
    {
        if (respond)
            return response(200, respond(r));
        if (failWith)
            if (const int status = failWith(r))
                return response(status, "failure");
        const QString path = r.path();
        if (path == QLatin1String("/accounts/ManageAccount"))
            return hasSession(r) ? response(200, "<p>Signed in as <b>" + email.toUtf8() + "</b></p>")
                                 : response(200, loginForm());
        if (path == QLatin1String("/accounts/LoginAuth")) {
            const QMap<QString, QString> f = r.form();
            if (loginMode == Login::Captcha)
                return response(200, "<p>" + email.toUtf8() + ", please type the characters: captcha</p>"
                                         "<input name=\"logintoken\" value=\"tok-7f3a\">");
            // The form must have exactly three fields, so a login that sends one too many or too
            // few is refused even with the right password.
            if (f.value(QStringLiteral("Email")) != email || f.value(QStringLiteral("Passwd")) != password
                || f.size() != 3)
                return response(200, loginForm());
            // The cookie set here has the value that hasSession() looks for, so the two have to
            // change together.
            loggedIn = true;
            return response(200, "<p>Welcome</p>",
                            {"Set-Cookie: LSID=token-" + email.toUtf8() + "; Path=/; Secure; HttpOnly; Max-Age=86400"});
        }
        if (path == QLatin1String("/accounts/Logout")) {
            loggedIn = false;
            return response(200, "<p>Signed out</p>", {"Set-Cookie: LSID=gone; Path=/; Secure; Max-Age=0"});
        }
        if (path == QLatin1String("/accounts/ServiceLogIn"))
            return response(200, loginForm());
        if (!path.startsWith(QLatin1String("/bookmarks")))
            return response(404, "no such page");
        // Comes before the routes, so even an unknown page under "/bookmarks" redirects while
        // logged out and gives 404 only with a session.
        if (!hasSession(r))
            return response(302, "", {"Location: " + base().toUtf8() + "/accounts/ServiceLogIn?service=bookmarks",
                                      "Connection: close"});
        const QUrlQuery q = r.query();
        if (path == QLatin1String("/bookmarks/lookup")) {
            const int start = q.queryItemValue(QStringLiteral("start")).toInt();
            const int num = q.queryItemValue(QStringLiteral("num")).toInt();
            // "start" counts bookmarks from 0: start=200 and num=100 give the items 200 to 299. A
            // start past the end, or a missing num, which reads as 0, gives a feed without items.
            return response(200, rss(bookmarks.mid(start, num)));
        }
        if (path == QLatin1String("/bookmarks/bookmarks.html")) {
            QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
            for (const Bookmark &b : bookmarks)
                html += "<DT><A HREF=\"" + b.url.toUtf8() + "\" ADD_DATE=\"1\">" + b.title.toHtmlEscaped().toUtf8()
                    + "</A>\n";
            return response(200, html + "</DL><p>\n");
        }
        if (path == QLatin1String("/bookmarks/find")) {
            QString query = q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            // A phrase in quotes is searched without them. The size check keeps a lone quote from
            // serving as both the opening and the closing one. What remains must equal the whole
            // title, not just a part of it.
            if (query.startsWith(QLatin1Char('"')) && query.endsWith(QLatin1Char('"')) && query.size() >= 2)
                query = query.mid(1, query.size() - 2);
            QList<Bookmark> found;
            for (const Bookmark &b : bookmarks)
                if (b.title == query)
                    found.append(b);
            return response(200, rss(found));
        }
        if (path == QLatin1String("/bookmarks/mark")) {
            // On this page a GET deletes, by the id in "dlq", and takes the signature only from
            // the query. An id that is not found still answers 200, with a different body.
            if (r.method == "GET") {
                if (q.queryItemValue(QStringLiteral("sig")) != signature)
                    return response(403, "bad signature");
                const QString id = q.queryItemValue(QStringLiteral("dlq"));
                for (qsizetype i = 0; i < bookmarks.size(); ++i)
                    if (bookmarks[i].id == id) {
                        bookmarks.removeAt(i);
                        return response(200, "deleted");
                    }
                return response(200, "nothing deleted");
            }
            const QMap<QString, QString> f = r.form();
            // A POST may carry the signature in its body or in its query; one right value is
            // enough.
            if (f.value(QStringLiteral("sig")) != signature && q.queryItemValue(QStringLiteral("sig")) != signature)
                return response(403, "bad signature");
            if (q.queryItemValue(QStringLiteral("op")) == QLatin1String("upload_selection")) {
                // Numbering starts at 1 and the walk ends at the first gap: with bm_1 and bm_3,
                // only the first is imported. An import carries no annotations, so it also clears
                // the annotation of a bookmark that is already there.
                for (int n = 1; f.contains(QStringLiteral("bm_%1").arg(n)); ++n)
                    mark(f.value(QStringLiteral("url_%1").arg(n)), f.value(QStringLiteral("ttl_%1").arg(n)),
                         f.value(QStringLiteral("lbl_%1").arg(n)), std::nullopt);
                return response(200, "imported");
            }
            mark(f.value(QStringLiteral("bkmk")), f.value(QStringLiteral("title")), f.value(QStringLiteral("labels")),
                 f.contains(QStringLiteral("annotation")) ? std::optional<QString>(f.value(QStringLiteral("annotation")))
                                                          : std::nullopt);
            return response(200, "marked");
        }
        return response(404, "no such page");
    }
    // The address is the key. A known one has its title, labels and annotation overwritten and
    // keeps its id and place; a new one goes to the end with the next id. A missing annotation and
    // an empty one both end as an empty string.
    void mark(const QString &url, const QString &title, const QString &labels, const std::optional<QString> &annotation)
    {
        if (refusedUrls.contains(url))
            return;
        QStringList list;
        // "b, a,," becomes the labels "a" and "b": blanks are trimmed, empty parts dropped and the
        // rest sorted, so the order sent does not matter.
        for (const QString &l : labels.split(QLatin1Char(',')))
            if (!l.trimmed().isEmpty())
                list << l.trimmed();
        list.sort();
        for (Bookmark &b : bookmarks)
            if (b.url == url) {
                b.title = title;
                b.labels = list;
                b.annotation = annotation.value_or(QString());
                return;
            }
        bookmarks.append(Bookmark{QString::number(nextId++), url, title, list, annotation.value_or(QString())});
    }
};

// A test's side of the exchange with the fake: a cookie jar of its own, requests that show
// the shared alert run without a modal session that could end them, no settling pause, and
// nobody known to be logged in. Undone when it goes.
class Session {
public:
    class QuietDisplay : public KxSynchronousHTTPDisplay {
    public:
        QString begin(int, const QString &) override { return {}; }
        bool sessionContinues() override { return true; }
        void end(int, const QString &) override {}
    };

    Session(Service &service, const QString &cookieFile)
        : service_(service), jar(platform::PersistentCookieJar::newCookieJarAtPath(cookieFile))
    {
        // The application now holds bare pointers to this object's members, so only one Session
        // should be in force at a time.
        KxSynchronousHTTP::setDisplay(&quiet_);
        KxSynchronousHTTP::setSharedCookieJar(jar.get());
        GoogleTalker::settlingStepSeconds = 0;
        GoogleTalker::setCurrentlyLoggedInGoogleAccountEmail(QString());
    }
    ~Session()
    {
        // Sets a fixed pause, not the value found at construction.
        GoogleTalker::settlingStepSeconds = 1.0;
        GoogleTalker::setCurrentlyLoggedInGoogleAccountEmail(QString());
        // The hooks are cleared in the destructor's body, before the jar and the display are
        // destroyed, so neither pointer is left dangling.
        KxSynchronousHTTP::setSharedCookieJar(nullptr);
        KxSynchronousHTTP::setDisplay(nullptr);
    }

    // The account is logged in at the service, the jar holds its session cookie and the
    // application knows (or not) which account it is.
    void loggedIn(bool known = true)
    {
        // Sends no request, so the service's record stays as it was and a test can count its own
        // requests from zero.
        service_.loggedIn = true;
        // Must match what the login page hands out, since hasSession() checks this very name and
        // value.
        QNetworkCookie cookie("LSID", "token-" + service_.email.toUtf8());
        cookie.setSecure(true);
        cookie.setPath(QStringLiteral("/"));
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        // The cookie gets its host from this address, and the https scheme goes with its Secure
        // mark.
        jar->setCookiesFromUrl({cookie}, QUrl(service_.base()));
        GoogleTalker::setCurrentlyLoggedInGoogleAccountEmail(known ? service_.email : QString());
    }

private:
    Service &service_;
    QuietDisplay quiet_;

public:
    // Public so that a test can read or change the cookies directly; the Session stays the owner.
    std::unique_ptr<QNetworkCookieJar> jar;
};

}  // namespace fakegoogle
