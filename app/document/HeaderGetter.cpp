#include "app/document/HeaderGetter.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/StringExtras.h"
#include "itemcore/UrlHelpers.h"
#include "platform/TcpConnections.h"

#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>

using platform::Array;
using platform::Dict;
using platform::Value;

const char *const HeaderGetter::kErrorDomain = "NSURLErrorDomain";

namespace {

QPointer<QNetworkAccessManager> gManager;
bool gManagerOwned = false;
HeaderGetter::HostLookup gHostLookup;
JobClock *gClock = nullptr;

JobClock &timeoutClock()
{
    static EventLoopJobClock eventLoop;
    return gClock ? *gClock : eventLoop;
}
// Requests open per origin. Past the network stack's limit a new request waits in its queue,
// so its time-out starts only once it is really on its way.
QHash<QString, int> gOpenPerOrigin;
// An answer this short whose headers are in is read to its end rather than cut off, so its
// connection can be kept; it is cut off if it takes longer than the limit.
constexpr qlonglong kDrainLimitBytes = 64 * 1024;
constexpr int kDrainLimitMs = 2000;
// How long the network stack has to close an aborted connection itself.
constexpr int kAbortGraceMs = 1000;

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QLatin1Char('|') + url.host().toLower() + QLatin1Char('|') +
           QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The table row a redirect status is judged by: permanent ones as 301, temporary ones as 302.
int redirectRow(int status)
{
    if (status == 308)
        return 301;
    if (status == 303 || status == 307)
        return 302;
    return status;
}

int codeForNetworkError(QNetworkReply::NetworkError error, bool certificateError)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return -1004;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return -1005;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return -1003;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return -1001;
    case QNetworkReply::OperationCanceledError:
        return -999;
    case QNetworkReply::SslHandshakeFailedError:
        return certificateError ? -1202 : -1200;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return -1009;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return -1007;
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return -1012;
    case QNetworkReply::ProtocolUnknownError:
        return -1002;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return -1011;
    default:
        return -1;
    }
}

void appendAdvice(Array &advice, int number)
{
    advice.push_back(Value(int64_t(number)));
}

bool hasAdvice(const Array &advice, int number)
{
    for (const Value &v : advice)
        if (v.toInt() == number)
            return true;
    return false;
}

// The address of a host's front page, on the port the bookmark names.
QString frontPageOfHost(const urlhelp::UrlParts &n, const QString &host)
{
    QString page = n.scheme + QStringLiteral("://") + host;
    if (n.port)
        page += QLatin1Char(':') + QString::number(*n.port);
    return page;
}

QString frontPage(const std::optional<urlhelp::UrlParts> &n)
{
    if (!n || !n->host)
        return QString();
    return frontPageOfHost(*n, *n->host);
}

// Judges a followed temporary redirect from u to p: 1 agree, 0 disagree, 2 unsure. May
// replace p by the site's front page and add advice.
int judge302(const QString &u, const std::optional<urlhelp::UrlParts> &n, QString &p, Array &advice)
{
    using namespace urlhelp;
    if (p.startsWith(u) && p != u)
        return 1;
    if (has_NotFound_Keyword(p)) {
        const QString front = frontPage(n);
        if (!front.isEmpty())
            p = front;
        appendAdvice(advice, 7);
        return 2;
    }
    if (u == p)
        return 1;
    if (isKnownUnnecessaryRedirect(p))
        return 1;
    if (sameHostPathButHTTPvsHTTPS(p, u))
        return 0;
    if (schemeIs_feed(p))
        return 0;
    if (looksLikeVacuumCleaner(p)) {
        appendAdvice(advice, 11);
        return 2;
    }
    if (pathAndQueryTooLong(p))
        return 1;
    if (urlHasSameDomainAs(u, p)) {
        appendAdvice(advice, 8);
        if (looksLikeParallelLoadedHostTo(p, u))
            return 1;
        if (!sameHostAs(p, u))
            return 0;
        if (!sameSchemeAs(p, u))
            return 0;
        if (!hasPath(u) || isProbablyOK(u))
            return 1;
        return 2;
    }
    return 0;
}

}  // namespace

HeaderGetter::HeaderGetter(BmItemPtr bookmark, int index, Target target, float timeout, const QString &userAgent,
                           QObject *parent)
    : QObject(parent), bookmark_(std::move(bookmark)), target_(std::move(target)), userAgent_(userAgent),
      index_(index), timeout_(timeout)
{
}

HeaderGetter::~HeaderGetter()
{
    KxLog(5, "Deallocating headerGetter for %@", KxLogPrivate(bookmark_ ? bookmark_->name() : QString()));
    releaseReply();
    stopTimer();
}

std::unique_ptr<HeaderGetter> HeaderGetter::headerGetterWithBookmark(BmItemPtr bookmark, int index, Target target,
                                                                     float timeout, const QString &userAgent)
{
    auto getter = std::make_unique<HeaderGetter>(std::move(bookmark), index, std::move(target), timeout, userAgent);
    getter->start();
    return getter;
}

QNetworkAccessManager *HeaderGetter::networkAccessManager()
{
    if (!gManager) {
        gManager = new QNetworkAccessManager();
        gManagerOwned = true;
    }
    return gManager;
}

int HeaderGetter::requestsInFlight()
{
    int n = 0;
    for (const int open : std::as_const(gOpenPerOrigin))
        n += open;
    return n;
}

void HeaderGetter::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    if (gManagerOwned && gManager && gManager != manager)
        gManager->deleteLater();
    gManager = manager;
    gManagerOwned = false;
}

void HeaderGetter::setHostLookup(HostLookup lookup)
{
    gHostLookup = std::move(lookup);
}

void HeaderGetter::setClock(JobClock *c)
{
    gClock = c;
}

void HeaderGetter::start()
{
    if (started_)
        return;
    started_ = true;
    errorIn1stResponse_ = 0;
    reasonOn1stTry_.clear();
    fallbackProposedURL_.clear();
    doConnectRetryNonsecure(false);
}

void HeaderGetter::doConnectRetryNonsecure(bool retry)
{
    // A secure address is never asked again over plain HTTP: its path, query and
    // credentials would go in clear. The failed secure connection is the result.
    Q_UNUSED(retry);
    QString address = bookmark_->url();
    feedFake_ = false;
    redirects_ = 0;
    if (address.startsWith(QLatin1String("feed://"))) {
        address = QStringLiteral("http") + address.mid(4);
        feedFake_ = true;
    }
    address = KxStringByFixingFirefoxQuicksearch(address);
    if (bookmark_->falsealarm().toBool())
        address = QStringLiteral("guaranteedToFail");
    if (!setAndBeginConnectionWithURL(address)) {
        Dict result;
        result.insert(QStringLiteral("code"), Value(int64_t(9998)));
        result.insert(QStringLiteral("reason"), Value(KxLocalizedString(QStringLiteral("connectionFailed"))));
        send(result);
    }
}

bool HeaderGetter::setAndBeginConnectionWithURL(const QString &address)
{
    if (address.isEmpty())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    cancelled_ = false;
    willSendRequest(url, 0);
    return true;
}

void HeaderGetter::later(std::function<void()> step)
{
    if (!pending_) {
        pending_ = new QTimer(this);
        pending_->setSingleShot(true);
        connect(pending_, &QTimer::timeout, this, [this] {
            auto next = std::move(pendingStep_);
            pendingStep_ = nullptr;
            if (next)
                next();
        });
    }
    pendingStep_ = std::move(step);
    pending_->start(0);
}

void HeaderGetter::willSendRequest(const QUrl &url, int redirectStatus, const QString &location)
{
    KxLog(5, "HeaderGetter request for %@", KxLogPrivate(bookmark_->name()));
    static const QString noCode = KxLocalizedString(QStringLiteral("noCode"));
    const QString reason = redirectStatus ? reasonForStatus(redirectStatus) : noCode;
    const QString a = url.toString(QUrl::FullyEncoded);
    if (KxLogWants(5))
        KxLog(0, "status %i (%@) to %@", redirectStatus, reason, KxLogAddress(a));
    errorIn1stResponse_ = redirectStatus;
    if (!reason.isEmpty())
        reasonOn1stTry_ = reason;
    if (!a.isEmpty() && url.isValid() && a.length() > 3) {
        fallbackProposedURL_ = a;
        beginRequest(url);
        return;
    }
    KxLog(5, "%x Redirect request has bad url.  Sending a fake response which will clear it.\nDescription of request:%@",
          static_cast<const void *>(this), KxLogAddress(a));
    abortConnection();
    didReceiveResponse(redirectStatus, location);
}

void HeaderGetter::beginRequest(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (gHostLookup && !gHostLookup(url.host())) {
            later([this] { didFailWithError(-1003, descriptionForError(-1003)); });
            return;
        }
        // The bookmark's own user and password go only to its own origin, over its own
        // scheme, and only through a manager of this check's own, so that no other check
        // answers a challenge with them. Every other request carries none.
        QNetworkAccessManager *manager = networkAccessManager();
        QUrl target = url.adjusted(QUrl::RemoveUserInfo);
        const QUrl own(bookmark_->url());
        if (!own.userInfo().isEmpty() && originOf(url) == originOf(own)) {
            target.setUserName(own.userName());
            target.setPassword(own.password());
            if (!ownManager_)
                ownManager_ = new QNetworkAccessManager(this);
            manager = ownManager_;
        }
        QNetworkRequest request(target);
        if (manager != ownManager_)
            request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setRawHeader("User-Agent", userAgent_.toUtf8());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        certificateError_ = false;
        reply_ = manager->get(request);
        replyOrigin_ = originOf(url);
        const int open = ++gOpenPerOrigin[replyOrigin_];
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
        connect(reply_, &QNetworkReply::errorOccurred, this, [this] { onError(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
        connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &) { certificateError_ = true; });
        connect(reply_, &QNetworkReply::socketStartedConnecting, this, [this] { armTimer(); });
        connect(reply_, &QNetworkReply::requestSent, this, [this] { armTimer(); });
        if (open <= kConnectionsPerOrigin)
            armTimer();
        return;
    }
    // Nothing but http and https goes to the network. A local file is looked at only when it
    // is the bookmark's own address, never when a server redirected to it.
    if (scheme == QLatin1String("file") && redirects_ == 0 && !feedFake_) {
        const bool exists = QFileInfo::exists(url.toLocalFile());
        later([this, exists] {
            if (exists)
                didReceiveResponse(-1, QString());
            else
                didFailWithError(-1100, descriptionForError(-1100));
        });
        return;
    }
    later([this] { didFailWithError(-1002, descriptionForError(-1002)); });
}

void HeaderGetter::armTimer()
{
    if (cancelled_ || timer_)
        return;
    timerClock_ = &timeoutClock();
    timer_ = timerClock_->startTimer(std::max(0.001, double(timeout_)), [this] {
        timer_ = 0;
        timeout();
    });
}

void HeaderGetter::stopTimer()
{
    if (timer_)
        timerClock_->cancelTimer(std::exchange(timer_, 0));
}

void HeaderGetter::releaseReply()
{
    if (!reply_)
        return;
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    const QString origin = replyOrigin_;
    auto release = [origin] {
        auto it = gOpenPerOrigin.find(origin);
        if (it != gOpenPerOrigin.end() && --it.value() <= 0)
            gOpenPerOrigin.erase(it);
    };
    // A short answer whose headers are in is left to finish, so that its connection goes back
    // to the pool for the next check of the same server instead of being torn down; its
    // place counts as taken until then. Anything longer, or still without headers, is
    // aborted on the next turn of the loop: this may run inside one of the reply's own
    // signals, where the network stack is still recording the answer.
    bool ok = false;
    const qlonglong length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && ok && length >= 0
        && length <= kDrainLimitBytes) {
        // Its place is given back when the reply goes, however it goes (also when the
        // network access manager that owns it is deleted first).
        connect(reply, &QObject::destroyed, release);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        QTimer::singleShot(kDrainLimitMs, reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        });
        return;
    }
    release();
    QTimer::singleShot(0, reply, [reply] {
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
    });
}

void HeaderGetter::onMetaData()
{
    if (!reply_)
        return;
    const QVariant statusValue = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    const QString location = QString::fromUtf8(reply_->rawHeader("Location"));
    if (isFollowedRedirect(status) && !location.isEmpty()) {
        const QUrl next = reply_->url().resolved(QUrl(location));
        releaseReply();
        if (++redirects_ > kMaxRedirects) {
            didFailWithError(-1007, descriptionForError(-1007));
            return;
        }
        willSendRequest(next, status, location);
        return;
    }
    didReceiveResponse(status, location);
}

void HeaderGetter::onError()
{
    if (!reply_)
        return;
    if (reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        onMetaData();
        return;
    }
    const int code = codeForNetworkError(reply_->error(), certificateError_);
    const QString description = reply_->errorString();
    didFailWithError(code, code == -1 ? description : descriptionForError(code));
}

void HeaderGetter::onFinished()
{
    if (!reply_)
        return;
    if (reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        onMetaData();
    else if (reply_->error() != QNetworkReply::NoError)
        onError();
    else
        didReceiveResponse(-1, QString());
}

void HeaderGetter::didReceiveResponse(int httpStatus, const QString &location)
{
    KxLog(5, "HeaderGetter response %i for %@", httpStatus, KxLogPrivate(bookmark_->name()));
    abortConnection();
    Array advice;
    int code;
    QString reason;
    const QString u = bookmark_->url();
    if (httpStatus >= 0) {
        code = httpStatus;
        reason = reasonForStatus(code);
    } else {
        reason = KxLocalizedString(QStringLiteral("noCode"));
        code = u.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? 200 : 0;
    }
    Dict result;
    result.insert(QStringLiteral("Fix"), Value(int64_t(9)));

    QString p;
    bool valid = false;
    if (httpStatus >= 0) {
        p = !location.isEmpty() ? location : fallbackProposedURL_;
        if (!p.isEmpty() && urlhelp::startsWithScheme(p)) {
            if (feedFake_)
                p = QStringLiteral("feed") + p.mid(4);
            valid = true;
        } else {
            p.clear();
        }
    }
    if (errorIn1stResponse_ != 0) {
        code = errorIn1stResponse_;
        if (!reasonOn1stTry_.isEmpty())
            reason = reasonOn1stTry_;
    }

    const auto n = urlhelp::parseURL(u);
    auto setFix = [&result](int fix) { result.insert(QStringLiteral("Fix"), Value(int64_t(fix))); };
    auto needsRetest = [&result] { result.insert(QStringLiteral("NeedsRetest"), Value(true)); };
    const int row = redirectRow(code);
    if (code <= -1200) {
        appendAdvice(advice, 1);  // the user decides; a secure address is never made plain
    } else if (code <= -1100) {
        needsRetest();
        appendAdvice(advice, 3);
    } else if (code == -1007) {
        appendAdvice(advice, 9);
    } else if (code <= -1001) {
        needsRetest();
        appendAdvice(advice, 4);
    } else if (code == -1000) {
        appendAdvice(advice, 6);
    } else if (code == -999) {
        appendAdvice(advice, 5);
    } else if (code == 0 || (code >= 200 && code <= 299)) {
        setFix(3);
    } else if (row == 301) {
        if (valid) {
            setFix(6);
        } else {
            setFix(3);
            needsRetest();
            KxLog(0, "Ignoring %@, due to code 301 or 302 but malformed redirect", KxLogPrivate(bookmark_->name()));
        }
    } else if (row == 302) {
        if (valid) {
            setFix(0);
            const int subtype = judge302(u, n, p, advice);
            result.insert(QStringLiteral("subtype302"), Value(int64_t(subtype)));
        } else {
            setFix(3);
            needsRetest();
            KxLog(0, "Ignoring %@, due to code 301 or 302 but malformed redirect", KxLogPrivate(bookmark_->name()));
        }
        if (advice.empty())
            appendAdvice(advice, 12);
    } else if (code == 403) {
        appendAdvice(advice, 10);
        appendAdvice(advice, 11);
    } else if (code == 404) {
        appendAdvice(advice, 7);
        const QString front = frontPage(n);
        if (!front.isEmpty())
            p = front;
        if (urlhelp::stupidWebmaster404(u)) {
            setFix(3);
            code = 200;
        }
        appendAdvice(advice, 15);
    } else if (code >= 500 && code <= 503) {
        appendAdvice(advice, 13);
        appendAdvice(advice, 15);
    } else if (code <= 402) {
        appendAdvice(advice, 10);
    } else {
        appendAdvice(advice, 0);
    }
    // A secure address is never replaced automatically by a plain one: the user decides.
    if (result.value(QStringLiteral("Fix")).toInt() == 6 && u.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) &&
        p.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) {
        setFix(9);
        if (!hasAdvice(advice, 1))
            appendAdvice(advice, 1);
    }
    if (u.startsWith(QLatin1String("feed")))
        appendAdvice(advice, 14);

    result.insert(QStringLiteral("code"), Value(int64_t(code)));
    result.insert(QStringLiteral("advice"), Value(advice));
    if (!p.isEmpty())
        result.insert(QStringLiteral("urlProposed"), Value(p));
    if (!reason.isEmpty())
        result.insert(QStringLiteral("reason"), Value(reason));
    send(result);
}

void HeaderGetter::didFailWithError(int c, const QString &description)
{
    KxLog(5, "HeaderGetter failure %i for %@", c, KxLogPrivate(bookmark_->name()));
    abortConnection();
    QString reason;
    const int firstTryRow = redirectRow(errorIn1stResponse_);
    const bool afterRedirect = firstTryRow == 301 || firstTryRow == 302;
    if (errorIn1stResponse_ != 0 && c != -1007 && !afterRedirect) {
        KxLog(5, "Replacing new error %i with firstTry error %i for %@ (didFailWithError)", c, errorIn1stResponse_,
              bookmark_->name());
        c = errorIn1stResponse_;
        reason = reasonOn1stTry_;
    } else if (c == -1012) {
        reason = KxLocalizedString(QStringLiteral("siteWantsPassword"));
    } else {
        reason = description;
    }
    Dict result;
    result.insert(QStringLiteral("Fix"), Value(int64_t(9)));
    result.insert(QStringLiteral("code"), Value(int64_t(c)));
    if (!reason.isEmpty())
        result.insert(QStringLiteral("reason"), Value(reason));
    result.insert(QStringLiteral("nsErrorDomain"), Value(QString::fromLatin1(kErrorDomain)));
    const QString u = bookmark_->url();
    Array advice;
    auto setFix = [&result](int fix) { result.insert(QStringLiteral("Fix"), Value(int64_t(fix))); };
    auto needsRetest = [&result] { result.insert(QStringLiteral("NeedsRetest"), Value(true)); };
    if (c <= -1200) {
        appendAdvice(advice, 1);
    } else if (c <= -1100) {
        needsRetest();
        appendAdvice(advice, 3);
    } else if (c == -1012) {
        setFix(3);
    } else if (c == -1007) {
        appendAdvice(advice, 9);
    } else if (c <= -1003) {
        needsRetest();
        appendAdvice(advice, 4);
    } else if (c == -1002) {
        setFix(3);
        KxLog(5, "Unsupported address for %@: %@", KxLogPrivate(bookmark_->name()), KxLogAddress(u));
    } else if (c == -1001) {
        needsRetest();
        appendAdvice(advice, 4);
    } else if (c == -1000) {
        if (u.startsWith(QLatin1String("javascript:")))
            setFix(3);
        else
            appendAdvice(advice, 6);
    } else if (c == -999) {
        appendAdvice(advice, 5);
    }
    if (afterRedirect) {
        appendAdvice(advice, 2);
        if (!fallbackProposedURL_.isEmpty())
            result.insert(QStringLiteral("urlProposed"), Value(fallbackProposedURL_));
        else
            KxLog(0, "No fallback address after a failed redirect for %@", KxLogPrivate(bookmark_->name()));
    } else if (c == -1004 || c == -1003) {
        // The parent domain may answer where its host did not; an IP address has none.
        const auto n = urlhelp::parseURL(u);
        const auto domain = urlhelp::domainOfURL(u);
        if (n && !n->scheme.isEmpty() && domain && n->host && !urlhelp::hostIsIPAddress(*n->host))
            result.insert(QStringLiteral("urlProposed"), Value(frontPageOfHost(*n, *domain)));
    }
    result.insert(QStringLiteral("advice"), Value(advice));
    if (bookmark_->falsealarm().toBool()) {
        setFix(3);
        result.insert(QStringLiteral("reason"), Value(KxLocalizedString(QStringLiteral("080_falseAlarm"))));
        for (const char *key : {"nsErrorDomain", "urlProposed", "code", "advice", "NeedsRetest"})
            result.remove(QString::fromLatin1(key));
    }
    send(result);
}

void HeaderGetter::timeout()
{
    // A server still sending headers at the time-out may send them without end: the network
    // stack's thread then reads them for ever, deaf to the abort, and every other check waits
    // behind it. A stack that heard the abort has closed the connection a moment later; one
    // still there then, with no other check of the origin running, is shut down under it.
    QUrl stalled;
    if (reply_ && !reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        stalled = reply_->url();
    abortConnection();
    if (stalled.isValid())
        QTimer::singleShot(kAbortGraceMs, networkAccessManager(), [stalled] {
            if (!gOpenPerOrigin.contains(originOf(stalled)))
                cutConnection(stalled);
        });
    Dict result;
    result.insert(QStringLiteral("code"), Value(int64_t(-1001)));
    result.insert(QStringLiteral("reason"), Value(KxLocalizedString(QStringLiteral("1001Official"))));
    result.insert(QStringLiteral("Fix"), Value(int64_t(9)));
    result.insert(QStringLiteral("NeedsRetest"), Value(true));
    Array advice;
    appendAdvice(advice, 4);
    result.insert(QStringLiteral("advice"), Value(advice));
    send(result);
}

void HeaderGetter::cutConnection(const QUrl &url)
{
    const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    auto cut = [port, host = url.host()](const QList<QHostAddress> &addresses) {
        if (platform::TcpConnections::shutDownConnectionsTo(addresses, quint16(port)) > 0)
            KxLog(3, "The connection to %@, whose headers did not end, was shut down", host);
    };
    const QHostAddress literal(url.host());
    if (!literal.isNull())
        cut({literal});
    else
        QHostInfo::lookupHost(url.host(), networkAccessManager(), [cut](const QHostInfo &info) { cut(info.addresses()); });
}

void HeaderGetter::abortConnection()
{
    if (!cancelled_) {
        releaseReply();
        cancelled_ = true;
    }
    if (pending_)
        pending_->stop();
    pendingStep_ = nullptr;
    stopTimer();
}

void HeaderGetter::send(Dict result)
{
    if (sent_)
        return;
    sent_ = true;
    abortConnection();
    if (target_)
        target_(VerifyResult{this, bookmark_, std::move(result)});
}

QString HeaderGetter::reasonForStatus(int status)
{
    switch (status) {
    case 200: return QStringLiteral("no error");
    case 201: return QStringLiteral("created");
    case 204: return QStringLiteral("no content");
    case 300: return QStringLiteral("multiple choices");
    case 301: return QStringLiteral("moved permanently");
    case 302: return QStringLiteral("found");
    case 303: return QStringLiteral("see other");
    case 304: return QStringLiteral("not modified");
    case 307: return QStringLiteral("temporarily redirected");
    case 308: return QStringLiteral("permanently redirected");
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 402: return QStringLiteral("payment required");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 408: return QStringLiteral("request timed out");
    case 410: return QStringLiteral("no longer exists");
    case 500: return QStringLiteral("internal server error");
    case 501: return QStringLiteral("unimplemented");
    case 502: return QStringLiteral("bad gateway");
    case 503: return QStringLiteral("service unavailable");
    case 504: return QStringLiteral("gateway timed out");
    default: break;
    }
    if (status >= 100 && status < 200)
        return QStringLiteral("informational");
    if (status >= 200 && status < 300)
        return QStringLiteral("success");
    if (status >= 300 && status < 400)
        return QStringLiteral("redirected");
    if (status >= 400 && status < 500)
        return QStringLiteral("client error");
    return QStringLiteral("server error");
}

QString HeaderGetter::descriptionForError(int code)
{
    switch (code) {
    case -999: return QStringLiteral("The request was cancelled.");
    case -1000: return QStringLiteral("The address is malformed.");
    case -1001: return QStringLiteral("The request timed out.");
    case -1002: return QStringLiteral("The address is not supported.");
    case -1003: return QStringLiteral("A server with the specified hostname could not be found.");
    case -1004: return QStringLiteral("Could not connect to the server.");
    case -1005: return QStringLiteral("The network connection was lost.");
    case -1007: return QStringLiteral("Too many redirects.");
    case -1009: return QStringLiteral("The Internet connection appears to be offline.");
    case -1011: return QStringLiteral("The server returned a bad response.");
    case -1012: return QStringLiteral("The server requires a password.");
    case -1100: return QStringLiteral("The file does not exist.");
    case -1200: return QStringLiteral("A secure connection to the server cannot be made.");
    case -1202: return QStringLiteral("The certificate for this server is invalid.");
    default: return QStringLiteral("An unknown error occurred.");
    }
}
