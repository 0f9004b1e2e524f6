#include "app/document/HeaderGetter.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/StringExtras.h"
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

using platform::Dict;
using platform::Value;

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
    const QString reason = redirectStatus ? linkjudge::reasonForStatus(redirectStatus) : noCode;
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
            later([this] { didFailWithError(-1003, linkjudge::descriptionForError(-1003)); });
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
                didFailWithError(-1100, linkjudge::descriptionForError(-1100));
        });
        return;
    }
    later([this] { didFailWithError(-1002, linkjudge::descriptionForError(-1002)); });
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
    if (linkjudge::isFollowedRedirect(status) && !location.isEmpty()) {
        const QUrl next = reply_->url().resolved(QUrl(location));
        releaseReply();
        if (++redirects_ > kMaxRedirects) {
            didFailWithError(-1007, linkjudge::descriptionForError(-1007));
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
    didFailWithError(code, code == -1 ? description : linkjudge::descriptionForError(code));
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
    send(linkjudge::judgeAnswer(trail(), httpStatus, location));
}

void HeaderGetter::didFailWithError(int code, const QString &description)
{
    KxLog(5, "HeaderGetter failure %i for %@", code, KxLogPrivate(bookmark_->name()));
    abortConnection();
    send(linkjudge::judgeFailure(trail(), code, description));
}

linkjudge::CheckTrail HeaderGetter::trail() const
{
    return {bookmark_->url(), bookmark_->name(), fallbackProposedURL_, reasonOn1stTry_, errorIn1stResponse_, feedFake_,
            bookmark_->falsealarm().toBool()};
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
    send(linkjudge::judgeTimeout());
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
