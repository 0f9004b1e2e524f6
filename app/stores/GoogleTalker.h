#pragma once

// GoogleTalker: one HTTP exchange with the Google Bookmarks service for a Google collection,
// made sure beforehand that the shared cookie store is logged in to the collection's
// account. A state machine finds out which account is logged in, logs a different one out,
// asks the user for the account and password (or takes the password from the keychain),
// logs in, sends the request, and retries or gives up after errors; with no address it
// opens the service's bookmarks page in the browser instead. Every request blocks the main
// thread through KxSynchronousHTTP with the shared alert showing progress.
//
// The service's scheme, host and port are the settings "googleServiceScheme",
// "googleServiceHost" and "googleServicePort" (https, www.google.com, 443): the session
// cookies and the account signature never cross the network in clear unless the settings
// say so.

#include "framework/KxError.h"
#include "framework/KxHTTPResponse.h"

#include <QByteArray>
#include <QString>

#include <functional>

class Store;

class GoogleTalker {
public:
    static constexpr const char *kUserAgent =
        "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) AppleWebKit/418.9.1 (KHTML, like Gecko) Safari/419.3";
    // This exchange's own response type: the service refused the password.
    static constexpr int kLoginRefused = 27;

    // ---- The service
    // "https://www.google.com" (the port only when it is not the scheme's own).
    static QString serviceBaseURL();
    static QString serviceHost();
    // The host without a leading "www.": the cookies' domain and the name in error titles.
    static QString serviceDomain();
    static QString loginURL();

    // ---- Class operations
    // 11 characters of URL-safe Base64 from two pseudo-random 32-bit values.
    static QString zxRandomBase64();
    static quint32 zxRandomDecimal();
    // The e-mail of the account the shared cookie store is logged in to, or null; *error
    // receives the account page's failure.
    static QString currentlyLoggedinAccountEmailHdlError(KxError *error);
    // One exchange for the store's collection; true when it ended in success. The outs may
    // be null: the payload's status (200 when no address was given), its head and its body.
    static bool googleTalkerWithURL(const QString &url, const QString &httpMethod, const QString &bodyString,
                                    int *responseStatusCode, KxHTTPResponse *responseHeaders,
                                    QByteArray *responseData, Store &store);

    // The account the application believes the shared cookies are logged in to; null when
    // nobody asked the service since the cookies last changed (any change clears it).
    static QString currentlyLoggedInGoogleAccountEmail();
    static void setCurrentlyLoggedInGoogleAccountEmail(const QString &email);

    // ---- What the exchange asks of the user
    struct AccountQuestion {
        QString title;          // "loginRequired%0"
        QString message;        // "loginRequiredToAccess%0%1"
        QString emailLabel;     // "Email (account wish)"
        QString passwordLabel;
        QString checkboxTitle;  // "keychainKeep"
        QString email;          // shown in the e-mail field
        bool emailEditable = true;
    };
    struct AccountAnswer {
        int button = 0;  // 1 log in, 0 cancel, -1 new account
        QString email;
        QString password;
        bool keepInKeychain = false;
    };
    // The account dialog. The application shows it in the shared alert with an e-mail field
    // and a password field; without a window it answers from the shared alert's back end with
    // the e-mail shown and no password.
    static std::function<AccountAnswer(const AccountQuestion &)> askAccountInfo;
    // Seconds of each of the ten steps that let other programs see new cookies before the
    // browser opens the service's page.
    static double settlingStepSeconds;

    GoogleTalker(const QString &url, const QString &httpMethod, const QString &bodyString, Store &store);
    bool runStateMachineUntilDone();

    const KxHTTPResponse &response() const { return response_; }
    const QByteArray &responseData() const { return responseData_; }
    const KxError &error() const { return error_; }

private:
    void tryPayload();
    void askUserToSelectAccountIfNone();
    void getPasswordFromKeychain();
    void askUserAccountInfo();
    void logIn();
    void pauseIfNeededForOtherApps();
    void logOut();
    void openBookmarksInBrowser();
    void checkedIfCurrentlyLoggedInGoogleAccountEmail();
    void refreshCurrentlyLoggedInGoogleAccountEmail();
    void compareAccountEmailToCurrentlyLoggedIn();
    void askUserOtherError();

    QString accountEmail() const;

    int whatsNext_ = 0;
    bool newAccountWanted_ = false;
    bool accountEmailIsFromBmDoc_ = false;
    bool openInBrowserForViewingOrCaptcha_ = false;
    bool settlingNeeded_ = false;
    // A captcha ended the login: the payload was not sent, which is no success.
    bool metCaptcha_ = false;
    // Logins the service refused in this exchange; after one, the keychain's password is
    // not tried again and the user is asked.
    int refusedLogins_ = 0;
    double timeout_ = 60.0;
    QString url_;
    QString bodyString_;
    QString httpMethod_;
    int responseType_ = 0;
    KxHTTPResponse response_;
    QByteArray responseData_;
    KxError error_;
    Store &store_;
    // A typed password to keep in the keychain once a login with it has succeeded.
    QString passwordToKeep_;
};
