/*
 * Keeps a Qt cookie jar in step with a text file that holds one cookie per line. The constructor
 * loads the file; after that each overridden method copies the cookies, lets the base class act
 * and passes the copy to changed(), which saves and posts only when the contents differ. A save
 * rewrites the whole file. The static functions at the end give out one process-wide jar or a new
 * jar for a path.
 */
#include "platform/PersistentCookieJar.h"

#include "platform/NotificationCenter.h"
#include "platform/StandardPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSaveFile>

namespace platform {
namespace {

class FileCookieJar : public QNetworkCookieJar {
public:
    explicit FileCookieJar(const QString &path) : path_(path) { load(); }

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        const QList<QNetworkCookie> before = allCookies();
        const bool stored = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
        changed(before);
        return stored;
    }
    bool insertCookie(const QNetworkCookie &cookie) override
    {
        const QList<QNetworkCookie> before = allCookies();
        // The result cannot stand in for the comparison: given an expired cookie, the base class
        // removes the stored one and returns false, though the contents changed.
        const bool done = QNetworkCookieJar::insertCookie(cookie);
        changed(before);
        return done;
    }
    bool deleteCookie(const QNetworkCookie &cookie) override
    {
        const QList<QNetworkCookie> before = allCookies();
        const bool done = QNetworkCookieJar::deleteCookie(cookie);
        changed(before);
        return done;
    }

private:
    // Compares without regard to order, by identifier (name, domain, path), value and expiry;
    // other attributes are not looked at. Equal sizes and a match for each cookie of a are enough,
    // as the jar holds one cookie per identifier.
    static bool same(const QList<QNetworkCookie> &a, const QList<QNetworkCookie> &b)
    {
        if (a.size() != b.size())
            return false;
        for (const QNetworkCookie &c : a) {
            bool found = false;
            for (const QNetworkCookie &d : b)
                if (c.hasSameIdentifier(d) && c.value() == d.value() && c.expirationDate() == d.expirationDate()) {
                    found = true;
                    break;
                }
            if (!found)
                return false;
        }
        return true;
    }
    // A change to session cookies alone also counts. The save comes before the post, so observers
    // run after the write was tried.
    void changed(const QList<QNetworkCookie> &before)
    {
        if (same(before, allCookies()))
            return;
        save();
        NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(PersistentCookieJar::kCookiesChangedNotification), this);
    }
    void load()
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QList<QNetworkCookie> cookies;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            for (const QNetworkCookie &c : QNetworkCookie::parseCookies(line))
                if (!c.isSessionCookie() && c.expirationDate() > now)
                    cookies.append(c);
        }
        // Goes around the overrides, so loading neither saves nor posts.
        setAllCookies(cookies);
    }
    void save() const
    {
        // Session cookies end with the process; the lasting ones go to the file, which only
        // its owner may read.
        QByteArray text;
        for (const QNetworkCookie &c : allCookies())
            if (!c.isSessionCookie())
                text += c.toRawForm(QNetworkCookie::Full) + '\n';
        // QSaveFile does not create missing folders.
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Set before the text is written, so the cookies do not lie in a file with wider
        // permissions meanwhile. The old file stays in place until commit().
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(text);
        file.commit();
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QString path_;
};

}  // namespace

QString PersistentCookieJar::cookieFilePath(const QString &applicationName)
{
    return StandardPaths::applicationSupportDirectory(applicationName) + QStringLiteral("/Cookies");
}

QNetworkCookieJar *PersistentCookieJar::sharedCookieJar(const QString &applicationName)
{
    static QNetworkCookieJar *jar = new FileCookieJar(cookieFilePath(applicationName));
    return jar;
}

QNetworkCookieJar *PersistentCookieJar::newCookieJarAtPath(const QString &path)
{
    return new FileCookieJar(path);
}

}  // namespace platform
