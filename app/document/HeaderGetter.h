#pragma once

// One link check: asks a bookmark's address over HTTP(S), follows its redirects, reads only the
// status line and the header fields of the first answer that is no redirect, and has the
// outcome judged (LinkJudge.h) into a verification result that goes to the target once. Main
// thread only.
//
// Result keys: "Fix" (9 broken, 6 fix automatically, 3 OK, 0 temporary redirect judged by
// "subtype302"), "code", "reason", "advice", "urlProposed", "subtype302", "NeedsRetest",
// "nsErrorDomain". The sender and the bookmark travel beside the keys.

#include "app/document/LinkJudge.h"
#include "framework/JobClock.h"
#include "itemcore/BmItem.h"
#include "platform/Value.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class HeaderGetter;

struct VerifyResult {
    HeaderGetter *sender = nullptr;
    BmItemPtr bookmark;
    platform::Dict keys;
};

class HeaderGetter : public QObject {
public:
    using Target = std::function<void(VerifyResult)>;
    // Answers whether a host name can be found; a host it refuses fails as "cannot find
    // host" without any request. Unset: the network stack resolves.
    using HostLookup = std::function<bool(const QString &host)>;

    static constexpr int kMaxRedirects = 16;
    static constexpr int kConnectionsPerOrigin = 6;  // the network stack's own limit per host

    HeaderGetter(BmItemPtr bookmark, int index, Target target, float timeout, const QString &userAgent,
                 QObject *parent = nullptr);
    ~HeaderGetter() override;
    // Created and started at once.
    static std::unique_ptr<HeaderGetter> headerGetterWithBookmark(BmItemPtr bookmark, int index, Target target,
                                                                  float timeout, const QString &userAgent);

    // Starts the request (the first try). A check that cannot start reports at once.
    void start();
    // Cancels the connection and the time-out; idempotent.
    static void cutConnection(const QUrl &url);
    void abortConnection();

    const BmItemPtr &bookmark() const { return bookmark_; }
    int index() const { return index_; }
    QString userAgent() const { return userAgent_; }
    QString fallbackProposedURL() const { return fallbackProposedURL_; }
    QString reasonOn1stTry() const { return reasonOn1stTry_; }

    // The manager all checks share; created on first use, on the main thread.
    static QNetworkAccessManager *networkAccessManager();
    static void setNetworkAccessManager(QNetworkAccessManager *manager);  // null: a new one on next use
    static void setHostLookup(HostLookup lookup);
    // What times each check's time-out: the event loop's clock when null.
    static void setClock(JobClock *clock);
    // Requests still holding a connection, including short answers being read to their end.
    static int requestsInFlight();

private:
    void doConnectRetryNonsecure(bool retry);
    bool setAndBeginConnectionWithURL(const QString &address);
    void beginRequest(const QUrl &url);
    void later(std::function<void()> step);
    void armTimer();
    void stopTimer();
    void releaseReply();
    void onMetaData();
    void onError();
    void onFinished();
    // One request is about to go out; redirectStatus 0 for one that is no redirect, whose
    // "Location" header was location.
    void willSendRequest(const QUrl &url, int redirectStatus, const QString &location = QString());
    // httpStatus < 0: an answer that is no HTTP answer.
    void didReceiveResponse(int httpStatus, const QString &location);
    void didFailWithError(int code, const QString &description);
    void timeout();
    // What the check saw so far, for the judgement of its outcome.
    linkjudge::CheckTrail trail() const;
    void send(platform::Dict result);

    BmItemPtr bookmark_;
    Target target_;
    JobClock *timerClock_ = nullptr;  // the clock the time-out runs on, while it runs
    JobClock::TimerId timer_ = 0;
    QTimer *pending_ = nullptr;  // a local answer or failure delivered on the next loop turn
    std::function<void()> pendingStep_;
    QString reasonOn1stTry_;
    QString fallbackProposedURL_;
    QString userAgent_;
    QNetworkReply *reply_ = nullptr;
    // The manager of a check whose bookmark carries a user and password: its credential
    // cache and connections are this check's alone.
    QNetworkAccessManager *ownManager_ = nullptr;
    QString replyOrigin_;
    int index_ = 0;
    int errorIn1stResponse_ = 0;
    int redirects_ = 0;
    bool certificateError_ = false;
    bool feedFake_ = false;
    float timeout_ = 20.0f;
    bool cancelled_ = true;
    bool sent_ = false;
    bool started_ = false;
};
