#pragma once

// The process's shared HTTP cookie store: a cookie jar kept in a file of the application's
// data folder ("Cookies", mode 0600), read when first asked for and written whenever its
// lasting cookies change. Every change of its contents posts
// "NSHTTPCookieManagerCookiesChangedNotification" on the default notification centre. Main
// thread only: other threads reach it through queued calls (see KxSynchronousHTTP).

#include <QString>

class QNetworkCookieJar;

namespace platform {

class PersistentCookieJar {
public:
    static constexpr const char *kCookiesChangedNotification = "NSHTTPCookieManagerCookiesChangedNotification";

    // The shared jar for the application's data folder `applicationName` (made on first use;
    // owned by the process). A later call with another name gives the same jar.
    static QNetworkCookieJar *sharedCookieJar(const QString &applicationName);
    // A jar kept in the file at path (the caller owns it).
    static QNetworkCookieJar *newCookieJarAtPath(const QString &path);
    // Where the shared jar of an application keeps its cookies.
    static QString cookieFilePath(const QString &applicationName);
};

}  // namespace platform
