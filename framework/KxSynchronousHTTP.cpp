#include "framework/KxSynchronousHTTP.h"
#include "framework/KxSystemUtilities.h"

#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/TcpConnections.h"
#include "platform/UserDefaults.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kMaxChallengeFailures = 3;

// What the worker and the caller share. Results are written by the worker before it ends
// and read by the caller only after the worker thread has finished.
struct Shared {
    std::atomic<int> state{KxSynchronousHTTP::Running};
    std::atomic<bool> cancelRequested{false};
    KxHTTPResponse response;
    QByteArray body;
    KxError connectionError;
    // The worker while it exists; the caller posts its cancel only under this lock.
    std::mutex workerMutex;
    class Worker *worker = nullptr;
};

// The process's cookie jar (main thread), set by the application.
QPointer<QNetworkCookieJar> gSharedCookieJar;

// The worker's jar: reads and writes go to the shared jar on its own thread, so the
// request sends and keeps the cookies of every other exchange.
class ForwardingCookieJar : public QNetworkCookieJar {
public:
    explicit ForwardingCookieJar(QNetworkCookieJar *shared) : shared_(shared) {}

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override
    {
        QList<QNetworkCookie> cookies;
        QNetworkCookieJar *shared = shared_.data();
        if (shared)
            QMetaObject::invokeMethod(shared, [&] { cookies = shared->cookiesForUrl(url); }, Qt::BlockingQueuedConnection);
        return cookies;
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        bool stored = false;
        QNetworkCookieJar *shared = shared_.data();
        if (shared)
            QMetaObject::invokeMethod(shared, [&] { stored = shared->setCookiesFromUrl(cookies, url); },
                                      Qt::BlockingQueuedConnection);
        return stored;
    }

private:
    QPointer<QNetworkCookieJar> shared_;
};

struct Params {
    QUrl url;
    QByteArray method;
    QByteArray body;
    bool hasBody = false;
    QString username;
    QString password;
    QString userAgent;
    double timeout = 0;
    QPointer<QNetworkCookieJar> cookieJar;
    QList<std::pair<QByteArray, QByteArray>> rawHeaders;
    qint64 maxReplyBytes = 0;
};

bool sameOrigin(const QUrl &a, const QUrl &b);

int effectivePort(const QUrl &u)
{
    if (u.port(-1) != -1)
        return u.port();
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

// The worker lives on its own thread; every function below runs there.
class Worker : public QObject {
public:
    Worker(Params params, std::shared_ptr<Shared> shared) : p_(std::move(params)), s_(std::move(shared))
    {
        std::lock_guard<std::mutex> lock(s_->workerMutex);
        s_->worker = this;
    }
    ~Worker() override
    {
        std::lock_guard<std::mutex> lock(s_->workerMutex);
        s_->worker = nullptr;
    }

    void start()
    {
        if (s_->cancelRequested.load()) {
            end(KxSynchronousHTTP::Cancelled);
            return;
        }
        nam_ = new QNetworkAccessManager(this);
        if (p_.cookieJar)
            nam_->setCookieJar(new ForwardingCookieJar(p_.cookieJar.data()));
        QNetworkRequest request(p_.url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Each redirect is looked at before it is followed (redirected() below).
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        if (!p_.userAgent.isNull())
            request.setHeader(QNetworkRequest::UserAgentHeader, p_.userAgent);
        for (const auto &[name, value] : p_.rawHeaders)
            request.setRawHeader(name, value);
        if (p_.hasBody && !request.header(QNetworkRequest::ContentTypeHeader).isValid())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        connect(nam_, &QNetworkAccessManager::authenticationRequired, this,
                [this](QNetworkReply *reply, QAuthenticator *auth) { challenge(reply, auth); });
        if (p_.method == "GET" && !p_.hasBody)
            reply_ = nam_->get(request);
        else if (p_.method == "HEAD" && !p_.hasBody)
            reply_ = nam_->head(request);
        else if (p_.hasBody)
            reply_ = nam_->sendCustomRequest(request, p_.method, p_.body);
        else
            reply_ = nam_->sendCustomRequest(request, p_.method);
        if (!reply_) {
            end(KxSynchronousHTTP::NonStarter);
            return;
        }
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
            if (!pastDeadline())
                responseReceived();
        });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { receive(); });
        connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl &to) { redirected(to); });
        connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });

        deadline_ = QDeadlineTimer(qint64(qBound(0.0, p_.timeout * 1000.0, 9.2e15)));
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, [this] { end(KxSynchronousHTTP::TimedOut); });
        timer_->start(int(qBound(0.0, p_.timeout * 1000.0, 2147483647.0)));
    }

    // The caller's cancel; it may arrive after the request has ended.
    void cancel()
    {
        end(KxSynchronousHTTP::Cancelled);
    }

private:
    // The time-out also ends a reply whose data never stop coming: the timer may never get
    // its turn between them.
    bool pastDeadline()
    {
        if (!deadline_.hasExpired())
            return false;
        end(KxSynchronousHTTP::TimedOut);
        return true;
    }

    void receive()
    {
        if (ended_ || pastDeadline())
            return;
        s_->body += reply_->readAll();
        if (s_->body.size() > p_.maxReplyBytes) {
            KxLog(0, "KxSynchronousHTTP: the reply from %@ passed %lld bytes and was ended", p_.url.host(),
                  (long long)p_.maxReplyBytes);
            end(KxSynchronousHTTP::TooLarge);
        }
    }

    // A redirect that is no less safe is followed; a request with a body that a 307 or 308
    // would send on to another origin (a login form with its password) is not: the caller
    // gets the redirect as the answer.
    void redirected(const QUrl &to)
    {
        if (ended_ || pastDeadline())
            return;
        KxLog(5, "KxSynchronousHTTP redirected to %@", KxLogAddress(to.toString()));
        if (reply_->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            s_->connectionError = KxError(QStringLiteral("QNetworkReply"), int(QNetworkReply::InsecureRedirectError),
                                          QStringLiteral("Redirected from https to an address that is not"));
            end(KxSynchronousHTTP::ConnectionFailed);
            return;
        }
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (p_.hasBody && (status == 307 || status == 308) && !sameOrigin(to, p_.url)) {
            KxLog(3, "KxSynchronousHTTP: a %i redirect to another origin is not followed with the request's body",
                  status);
            responseReceived();
            s_->body.clear();
            end(KxSynchronousHTTP::Done);
            return;
        }
        s_->body.clear();
        emit reply_->redirectAllowed();
    }

    void responseReceived()
    {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            end(KxSynchronousHTTP::NotHTTP);
            return;
        }
        // A new response starts a new body.
        s_->body.clear();
        KxHTTPResponse r;
        r.url = reply_->url();
        r.statusCode = status.toInt();
        r.reasonPhrase = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        for (const auto &pair : reply_->rawHeaderPairs())
            r.headers.append({pair.first, pair.second});
        s_->response = r;
    }

    void challenge(QNetworkReply *reply, QAuthenticator *auth)
    {
        KxLog(4, "-[KxSynchronousHTTP connection:didReceiveAuthenticationChallenge:] %@ realm %@",
              reply->url().host(), auth->realm());
        if (ended_)
            return;
        const int previousFailures = challenges_++;
        const QUrl from = reply->url();
        // Credentials go only to the request's own origin; the origin's scheme is the
        // request's, so https stays https and http is used only when the request was http.
        const bool ownOrigin = sameOrigin(from, p_.url);
        const bool secureEnough = from.scheme() == QLatin1String("https")
            || (from.scheme() == QLatin1String("http") && p_.url.scheme() == QLatin1String("http"));
        if (previousFailures < kMaxChallengeFailures && !p_.username.isEmpty() && !p_.password.isEmpty() && ownOrigin
            && secureEnough) {
            auth->setUser(p_.username);
            auth->setPassword(p_.password);
            return;
        }
        if (!ownOrigin && !p_.username.isEmpty())
            KxLog(3, "KxSynchronousHTTP: no credentials for a challenge from %@, not the request's origin", from.host());
        // Left unanswered, the reply finishes with an authentication error; end it now.
        pendingState_ = previousFailures >= kMaxChallengeFailures ? KxSynchronousHTTP::AuthenticationFailed
                                                                   : KxSynchronousHTTP::NoAccount;
        QMetaObject::invokeMethod(this, [this] { end(pendingState_); }, Qt::QueuedConnection);
    }

    void finished()
    {
        if (ended_)
            return;
        if (pendingState_) {
            end(pendingState_);
            return;
        }
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A connection that broke off after the head (a body cut short) is a failure, not
        // an answer; the network manager's codes below 200 are those of the network and
        // proxy layers, the others stand for HTTP statuses.
        const QNetworkReply::NetworkError e = reply_->error();
        const bool brokeOff = e != QNetworkReply::NoError && int(e) < 200;
        if (status.isValid() && !brokeOff) {
            if (s_->response.isNull())
                responseReceived();
            receive();
            if (ended_)
                return;
            // Credentials that the server refused again and again: the network manager
            // stops asking once the same ones failed.
            if (reply_->error() == QNetworkReply::AuthenticationRequiredError && challenges_ > 0
                && !p_.username.isEmpty()) {
                end(KxSynchronousHTTP::AuthenticationFailed);
                return;
            }
            end(KxSynchronousHTTP::Done);
            return;
        }
        if (reply_->error() == QNetworkReply::NoError) {
            end(KxSynchronousHTTP::NotHTTP);
            return;
        }
        KxLog(3, "-[KxSynchronousHTTP connection:didFailWithError:] %@", reply_->errorString());
        s_->connectionError = KxError(QStringLiteral("QNetworkReply"), int(reply_->error()), reply_->errorString());
        s_->response = KxHTTPResponse();
        s_->body.clear();
        end(KxSynchronousHTTP::ConnectionFailed);
    }

    // Ends the request once: the first ending event wins, later ones change nothing.
    void end(int state)
    {
        if (ended_)
            return;
        ended_ = true;
        if (timer_)
            timer_->stop();
        if (reply_) {
            disconnect(reply_, nullptr, this, nullptr);
            const bool headersNeverEnded = state == KxSynchronousHTTP::TimedOut && s_->response.isNull();
            const QUrl at = reply_->url();
            if (reply_->isRunning())
                reply_->abort();
            if (headersNeverEnded)
                cutConnection(at);
        }
        // Nothing half-received is handed out for a request that did not finish.
        if (state != KxSynchronousHTTP::Done)
            s_->body.clear();
        s_->state.store(state);
        thread()->quit();
    }

    // A server that sends headers without end keeps the network stack's thread reading them,
    // deaf to the abort: the connection is shut down under it, so that the stack sees its end
    // (and the manager can go).
    static void cutConnection(const QUrl &url)
    {
        const QHostAddress literal(url.host());
        const QList<QHostAddress> addresses =
            literal.isNull() ? QHostInfo::fromName(url.host()).addresses() : QList<QHostAddress>{literal};
        const int port = effectivePort(url);
        if (port > 0 && platform::TcpConnections::shutDownConnectionsTo(addresses, quint16(port)) > 0)
            KxLog(3, "KxSynchronousHTTP: the connection to %@, whose headers did not end, was shut down", url.host());
    }

    Params p_;
    std::shared_ptr<Shared> s_;
    QNetworkAccessManager *nam_ = nullptr;
    QNetworkReply *reply_ = nullptr;
    QTimer *timer_ = nullptr;
    QDeadlineTimer deadline_;
    int challenges_ = 0;
    int pendingState_ = 0;
    bool ended_ = false;
};

// The progress display in the shared alert.
class AlertDisplay : public KxSynchronousHTTPDisplay {
public:
    QString begin(int alertOption, const QString &host) override
    {
        KxAlert &alert = KxAlert::sharedAlert();
        QString identifier;
        if (alertOption >= 2) {
            // Over whatever the alert holds: a progress bar and the "contacting" text.
            identifier = alert.pushConfiguration(QStringLiteral("KxSynchronousHTTP"));
            alert.setShowsProgressBar(true);
            alert.setIndeterminate(true);
            alert.setProgressBarShouldAnimate(true);
            alert.setSmallTextAlignment(2);
            alert.setSmallText(KxLocalizedString("contacting%0", "@", host));
            if (alertOption == 3)
                alert.setFirstButtonTitle(KxLocalizedString("cancel"));
            alert.display();
            alert.show();
        }
        // A session begun here is ended here, so no modal state outlives the request.
        beganSession_.push_back(!alert.isModalSessionActive());
        alert.runModalSession();
        return identifier;
    }
    bool sessionContinues() override { return KxAlert::sharedAlert().modalSessionRunning(); }
    void end(int alertOption, const QString &identifier) override
    {
        KxAlert &alert = KxAlert::sharedAlert();
        const bool began = !beganSession_.empty() && beganSession_.back();
        if (!beganSession_.empty())
            beganSession_.pop_back();
        if (began)
            alert.endModalSession();
        if (alertOption >= 2)
            alert.popConfiguration(identifier);
    }

private:
    std::vector<bool> beganSession_;  // per request, innermost last
};

AlertDisplay gAlertDisplay;
std::atomic<KxSynchronousHTTPDisplay *> gDisplay{nullptr};

bool onApplicationThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Waits for the worker thread to end. The worker may be asking this thread for cookies, so
// on the application's thread its events keep being served meanwhile.
void waitForThread(QThread *thread)
{
    if (!onApplicationThread()) {
        thread->wait();
        return;
    }
    while (!thread->wait(QDeadlineTimer(5)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

struct KxSynchronousHTTP::Private {
    QString urlString;
    Params params;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    QThread *thread = nullptr;
};

KxSynchronousHTTP::KxSynchronousHTTP(const QString &url, const QString &httpMethod, const QString &bodyString,
                                     const QString &username, const QString &password, double timeout,
                                     const QString &userAgent)
    : d(std::make_unique<Private>())
{
    d->urlString = url;
    d->params.method = httpMethod.isEmpty() ? QByteArrayLiteral("GET") : httpMethod.toLatin1();
    d->params.hasBody = !bodyString.isNull();
    d->params.body = bodyString.toUtf8();
    d->params.username = username;
    d->params.password = password;
    d->params.userAgent = userAgent;
    d->params.timeout = timeout;
    d->params.maxReplyBytes = maxReplyBytes();
}

qint64 KxSynchronousHTTP::maxReplyBytes()
{
    const int64_t set = platform::UserDefaults::standard().integerForKey(QString::fromLatin1(kMaxReplyBytesKey));
    return set > 0 ? qint64(set) : kDefaultMaxReplyBytes;
}

KxSynchronousHTTP::~KxSynchronousHTTP()
{
    if (d->thread) {
        cancel();
        waitForThread(d->thread);
        delete d->thread;
    }
}

void KxSynchronousHTTP::setRawHeader(const QByteArray &name, const QByteArray &value)
{
    d->params.rawHeaders.append({name, value});
}

bool KxSynchronousHTTP::start()
{
    if (d->thread || d->shared->state.load() != Running)
        return d->thread != nullptr;
    const QUrl url(d->urlString, QUrl::StrictMode);
    if (d->urlString.isEmpty() || !url.isValid() || url.isRelative()) {
        d->shared->state.store(NonStarter);
        return false;
    }
    d->params.url = url;
    d->params.cookieJar = gSharedCookieJar;
    d->thread = new QThread;
    Worker *worker = new Worker(d->params, d->shared);
    worker->moveToThread(d->thread);
    QObject::connect(d->thread, &QThread::started, worker, [worker] { worker->start(); }, Qt::DirectConnection);
    QObject::connect(d->thread, &QThread::finished, worker, &QObject::deleteLater);
    d->thread->start();
    return true;
}

void KxSynchronousHTTP::cancel()
{
    d->shared->cancelRequested.store(true);
    if (!d->thread) {
        // Not started: nothing runs, so the cancel ends the request here.
        int running = Running;
        d->shared->state.compare_exchange_strong(running, Cancelled);
        return;
    }
    // The worker deletes itself when its thread ends; the lock keeps it alive while the
    // cancel is posted, and a posted cancel that it never handles goes with it.
    std::lock_guard<std::mutex> lock(d->shared->workerMutex);
    if (Worker *worker = d->shared->worker)
        QMetaObject::invokeMethod(worker, [worker] { worker->cancel(); }, Qt::QueuedConnection);
}

int KxSynchronousHTTP::responseState() const
{
    return d->shared->state.load();
}

void KxSynchronousHTTP::waitUntilDone(KxSynchronousHTTPDisplay *display)
{
    if (!d->thread)
        return;
    bool cancelSent = false;
    // On the application's thread each poll also ends when the worker's thread does, so a
    // quick answer is not held back for the rest of the period.
    QEventLoop loop;
    if (onApplicationThread())
        QObject::connect(d->thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    while (d->shared->state.load() == Running && !cancelSent) {
        if (onApplicationThread()) {
            QTimer::singleShot(kPollMilliseconds, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            KxPollWait(kPollMilliseconds);
        }
        if (display && d->shared->state.load() == Running && !display->sessionContinues()) {
            cancel();
            cancelSent = true;
        }
    }
    waitForThread(d->thread);
}

const KxHTTPResponse &KxSynchronousHTTP::response() const
{
    return d->shared->response;
}

const QByteArray &KxSynchronousHTTP::responseData() const
{
    return d->shared->body;
}

KxError KxSynchronousHTTP::error() const
{
    if (!d->shared->connectionError.isNull())
        return d->shared->connectionError;
    const char *key = nullptr;
    switch (d->shared->state.load()) {
    case NoAccount: key = "No account info to meet authentication challenge"; break;
    case AuthenticationFailed: key = "Account info failed authentication challenge"; break;
    case NotHTTP: key = "Response was not HTTP"; break;
    case TooLarge: key = "The reply was too large"; break;
    case TimedOut: key = "1001Official"; break;
    case Cancelled: key = "cancelled"; break;
    case NonStarter: key = "Non-starter"; break;
    case Done:
    case Running: return KxError();
    default: key = "Non-starter"; break;
    }
    return KxError(QStringLiteral("KxSynchronousHTTP"), d->shared->state.load(), KxLocalizedString(QString::fromLatin1(key)));
}

void KxSynchronousHTTP::setSharedCookieJar(QNetworkCookieJar *jar)
{
    gSharedCookieJar = jar;
}

QNetworkCookieJar *KxSynchronousHTTP::sharedCookieJar()
{
    return gSharedCookieJar.data();
}

void KxSynchronousHTTP::setDisplay(KxSynchronousHTTPDisplay *display)
{
    gDisplay.store(display);
}

KxSynchronousHTTPDisplay *KxSynchronousHTTP::display()
{
    KxSynchronousHTTPDisplay *display = gDisplay.load();
    return display ? display : &gAlertDisplay;
}

int KxSynchronousHTTP::KxSynchronousHTTPURL(const QString &url, const QString &httpMethod, const QString &bodyString,
                                            const QString &username, const QString &password, double timeout,
                                            const QString &userAgent, int alertOption, KxHTTPResponse *response,
                                            QByteArray *responseData, KxError *error)
{
    KxSynchronousHTTP request(url, httpMethod, bodyString, username, password, timeout, userAgent);
    if (request.start()) {
        KxSynchronousHTTPDisplay *shown = alertOption > 0 ? display() : nullptr;
        QString identifier;
        if (shown)
            identifier = shown->begin(alertOption, request.d->params.url.host());
        request.waitUntilDone(shown);
        if (shown)
            shown->end(alertOption, identifier);
    }
    if (response)
        *response = request.response();
    if (responseData && !request.responseData().isEmpty())
        *responseData = request.responseData();
    if (error)
        *error = request.error();
    return request.responseState();
}
