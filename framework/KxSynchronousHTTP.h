#pragma once

// One HTTP request that the caller waits for, while a progress display can show and cancel
// it. The request runs on a worker thread with its own event loop and network manager; the
// caller checks every 0.05 s, keeping its own events moving, and cancels by a queued call to
// the worker. Cancelling is safe at any moment: before the worker has started, while it
// runs, and after it has ended.
//
// States (also the code of the error of domain "KxSynchronousHTTP"): 80 running, 0 done
// (any HTTP status; the caller judges it), 20 an authentication challenge came and no
// account name or password was given (or the challenge came from another origin), 25 the
// challenge failed three times, 30 the response was not HTTP, 35 the reply's body grew past
// maxReplyBytes(), 40 time-out (also for a reply whose data never stop), 50 cancelled, 60 the
// connection failed (the connection's own error is given), 70 no start.
//
// Redirects are followed unless they lead from https to another scheme (a failed connection);
// a 307 or 308 that would send the request's body to another origin is not followed, and the
// redirect is the answer.
//
// The account and password answer a challenge only from the request's own origin (scheme,
// host, port): over https, or over http when the request's own address is http. A redirect
// to another origin gets no credentials. They are held in memory for the request only.

#include "framework/KxError.h"
#include "framework/KxHTTPResponse.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkCookieJar;

// What the request shows while it runs. The default is the shared alert (KxAlert): option 1
// runs a modal session of the caller's own display; options 2 and 3 push the alert's
// arrangement, add a progress bar and "contacting <host>" (and for 3 a cancel button), and
// pop it at the end.
class KxSynchronousHTTPDisplay {
public:
    virtual ~KxSynchronousHTTPDisplay() = default;
    // Prepares and shows the display for alert option 1 to 3 and begins the alert's modal
    // session; returns the identifier to end with.
    virtual QString begin(int alertOption, const QString &host) = 0;
    // Whether the modal session continues (false once the user clicked a button).
    virtual bool sessionContinues() = 0;
    virtual void end(int alertOption, const QString &identifier) = 0;
};

class KxSynchronousHTTP {
public:
    enum State {
        Done = 0,
        NoAccount = 20,
        AuthenticationFailed = 25,
        NotHTTP = 30,
        TooLarge = 35,
        TimedOut = 40,
        Cancelled = 50,
        ConnectionFailed = 60,
        NonStarter = 70,
        Running = 80,
    };

    // The whole request. httpMethod, bodyString (sent as UTF-8), username, password and
    // userAgent may be null for none. alertOption 0: no display, no cancel; 1: the caller's
    // own display in the shared alert, a modal session begun for it; 2: "contacting <host>"
    // with a progress bar; 3: as 2 with a cancel button. Outs (each may be null): response
    // always written; responseData written only when the body is not empty; error always
    // written (null for state 0 without a connection error). Returns the state.
    static int KxSynchronousHTTPURL(const QString &url, const QString &httpMethod, const QString &bodyString,
                                    const QString &username, const QString &password, double timeout,
                                    const QString &userAgent, int alertOption, KxHTTPResponse *response = nullptr,
                                    QByteArray *responseData = nullptr, KxError *error = nullptr);

    // The largest reply body kept, in bytes: the setting maxServiceReplyBytes, else a few
    // times the largest reply a service sends for a big collection.
    static constexpr const char *kMaxReplyBytesKey = "maxServiceReplyBytes";
    static constexpr qint64 kDefaultMaxReplyBytes = qint64(256) << 20;
    static qint64 maxReplyBytes();

    // The process's cookie jar, living on the application's thread (not owned): requests
    // send its cookies and store the ones they receive in it. Without one, a request keeps
    // cookies for itself only (its redirects).
    static void setSharedCookieJar(QNetworkCookieJar *jar);
    static QNetworkCookieJar *sharedCookieJar();

    // The display used for alert options 1 to 3 (not owned; null restores the default).
    static void setDisplay(KxSynchronousHTTPDisplay *display);
    static KxSynchronousHTTPDisplay *display();

    // The steps of one request, for callers that drive it themselves.
    KxSynchronousHTTP(const QString &url, const QString &httpMethod, const QString &bodyString, const QString &username,
                      const QString &password, double timeout, const QString &userAgent);
    ~KxSynchronousHTTP();  // waits for the worker
    KxSynchronousHTTP(const KxSynchronousHTTP &) = delete;
    KxSynchronousHTTP &operator=(const KxSynchronousHTTP &) = delete;

    // A further header field of the request (before start).
    void setRawHeader(const QByteArray &name, const QByteArray &value);
    // Starts the worker; false (state 70) when the address cannot be used.
    bool start();
    // Asks the worker to cancel (state 50 unless the request has ended already).
    void cancel();
    // The state now (80 while running).
    int responseState() const;
    // Waits until the worker has ended, polling every 0.05 s; with a display, a session that
    // ended cancels the request.
    void waitUntilDone(KxSynchronousHTTPDisplay *display = nullptr);

    // The outcome, once done.
    const KxHTTPResponse &response() const;
    const QByteArray &responseData() const;
    // The connection's error (state 60), else the state's error, else null.
    KxError error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
