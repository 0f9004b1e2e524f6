#pragma once

// A scripted stand-in for the Delicious API on 127.0.0.1 over HTTPS (a throw-away certificate
// that only this test process trusts). It keeps one account's posts, asks for Basic
// authentication, and answers posts/update, posts/all, posts/add and posts/delete in the shape
// of the recorded replies. Answers queued in `script` are played first, one a request (503s,
// stalls, resets, malformed bodies, redirects).

#include "app/document/LoopbackHttpServer.h"
#include "itemcore/UrlHelpers.h"
#include "plugin/DeliciousClock.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <deque>

#include <gtest/gtest.h>

struct FakePost {
    QString href, description, extended, tag, time;
    bool shared = true;
};

class FakeDelicious {
public:
    FakeDelicious() : server([this](const loopback::Request &r) { return route(r); })
    {
        trustOnlyHere();
    }

    static void trustOnlyHere()
    {
        if (!loopback::identity().ok)
            return;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(loopback::identity().certificate);
        QSslConfiguration::setDefaultConfiguration(conf);
    }

    QString base() const { return QString::fromLatin1(server.base(true)) + QStringLiteral("/v1/"); }

    // The paths and queries of the requests the account answered (past its password), as sent.
    QStringList paths() const { return answered; }

    QByteArray allReply() const
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<posts user=\"" + user.toUtf8() + "\" update=\""
                       + update.toUtf8() + "\" tag=\"\" total=\"" + QByteArray::number(posts.size()) + "\">\n";
        for (const FakePost &p : posts) {
            xml += "  <post href=\"" + p.href.toHtmlEscaped().toUtf8() + "\" hash=\""
                 + urlhelp::md5HashAsLowercaseHex(p.href).toUtf8() + "\" description=\""
                 + p.description.toHtmlEscaped().toUtf8() + "\" tag=\"" + p.tag.toHtmlEscaped().toUtf8() + "\" time=\""
                 + p.time.toUtf8() + "\" extended=\"" + p.extended.toHtmlEscaped().toUtf8() + "\""
                 + (p.shared ? QByteArray() : QByteArray(" shared=\"no\"")) + "/>\n";
        }
        return xml + "</posts>\n";
    }

    loopback::Answer route(const loopback::Request &r)
    {
        // What the clock had counted when the request came (the pauses between attempts).
        sleepsAtRequest.push_back(sleeps);
        if (!script.empty()) {
            loopback::Answer a = script.front();
            script.pop_front();
            return a;
        }
        const QByteArray expected = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
        if (r.authorization != expected) {
            loopback::Answer a = loopback::status(401);
            a.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"del.icio.us API\"")));
            a.body = "unauthorized";
            return a;
        }
        answered << QString::fromLatin1(r.path);
        const QUrl url(QString::fromLatin1("https://x" + r.path));
        const QUrlQuery query(url);
        auto value = [&](const char *key) { return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
        const QString path = url.path();
        loopback::Answer a;
        if (path == QLatin1String("/v1/posts/update")) {
            a.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update time=\"" + update.toUtf8() + "\" inboxnew=\"0\"/>\n";
        } else if (path == QLatin1String("/v1/posts/all")) {
            a.body = allReply();
        } else if (path == QLatin1String("/v1/posts/add")) {
            FakePost p;
            p.href = value("url");
            p.description = value("description");
            p.extended = value("extended");
            p.tag = value("tags").split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
            p.time = value("dt");
            p.shared = value("shared") != QLatin1String("no");
            posts.insert(p.href, p);
            a.body = addReply;
        } else if (path == QLatin1String("/v1/posts/delete")) {
            posts.remove(value("url"));
            a.body = addReply;
        } else {
            a = loopback::status(404);
        }
        return a;
    }

    QString user = QStringLiteral("alice");
    QString password = QStringLiteral("secret");
    QString update = QStringLiteral("2008-08-02T11:55:35Z");
    QMap<QString, FakePost> posts;  // by address
    QByteArray addReply = testsupport::readFile(testsupport::realworldFixturesDir()
                                                + QStringLiteral("/delicious/delicious-v1-2008-posts-add.xml"));
    std::deque<loopback::Answer> script;
    QStringList answered;
    int sleeps = 0;
    std::vector<int> sleepsAtRequest;
    loopback::Server server;
};

// The clock of the tests: now moves only when told, the countdown's pauses are counted (and
// move now on), the upload's pauses are recorded and run at once, and an attempt of a request
// waits a hundredth of its time-out.
struct FakeClock {
    explicit FakeClock(FakeDelicious *fake = nullptr)
    {
        DeliciousClock &c = DeliciousClock::shared();
        c.now = [this] { return now; };
        c.sleep = [this, fake](double seconds) {
            now.seconds += seconds;
            if (fake)
                ++fake->sleeps;
        };
        c.after = [this](double seconds, std::function<void()> step) {
            pauses.push_back(seconds);
            QTimer::singleShot(0, std::move(step));
        };
        c.attemptTimeout = [](double seconds) { return seconds / 100.0; };
    }
    ~FakeClock() { DeliciousClock::reset(); }
    platform::Date now = platform::Date{250000000.0};
    std::vector<double> pauses;
};
