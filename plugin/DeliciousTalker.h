#pragma once

// DeliciousTalker: one request to the Delicious API, as a small state machine around one
// blocking, authenticated HTTPS exchange. It finds the account name and password (the
// collection, the store, the keychain or the account dialog), retries after time-outs, waits
// out 503 answers with a growing pause and a countdown the user can cancel, and asks the user
// whether to retry after any other failure.

#include "framework/KxError.h"
#include "framework/KxHTTPResponse.h"

#include <QByteArray>
#include <QString>

class Store;

class DeliciousTalker {
public:
    enum State {
        AskAccountIfNone = 0,
        GetPassword = 17,
        TryPayload = 26,
        AskAccountInfo = 40,
        Wait503 = 53,
        AskOtherError = 60,
        Succeeded = 90,
        Failed = 91,
    };

    struct Outputs {
        int statusCode = 0;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray data;
        KxError error;
    };

    // Runs one request: the subpath and query appended to the collection's API address, for
    // the store's collection, with the total time-out (0: 60 seconds an attempt; else a third
    // of it, at least 10 seconds). True on success; out gets what was asked of it.
    static bool deliciousTalkerWithSubpathQuery(const QString &subpathQuery, Store &store, float timeout,
                                                Outputs *out);
    // The collection's API address: its setting "serviceAddress" when set, else its file path
    // (the service's address, ending in "/v1/").
    static QString apiAddress(const Store &store);
    // "<executable>/<short version>" of the main application.
    static QString userAgent();
    // The reason phrase of an HTTP status ("Not Found").
    static QString reasonPhraseForStatusCode(int status);

    DeliciousTalker(const QString &url, Store &store, float timeout);
    bool runStateMachineUntilDone();
    int state() const { return whatsNext_; }
    const KxError &error() const { return error_; }
    const KxHTTPResponse &response() const { return response_; }
    const QByteArray &responseData() const { return responseData_; }

private:
    void askUserToSelectAccountIfNone();
    void getPasswordFromKeychainIfNeeded();
    void tryPayload();
    void askUserAccountInfo();
    void wait503AndRetry();
    void askUserOtherError();
    void backoff();
    QString accountName() const;
    QString serviceDisplayName() const;

    Store &store_;
    int whatsNext_ = AskAccountIfNone;
    bool usernameIsFromBmDoc_ = false;
    float timeout_ = 60.0f;
    int nTimeouts_ = 0;
    QString url_;
    int responseType_ = 0;
    KxHTTPResponse response_;
    QByteArray responseData_;
    KxError error_;
    float backoffDelay_ = 0.0f;
};
