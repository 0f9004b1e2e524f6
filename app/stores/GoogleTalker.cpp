/*
 * Carries out one request to the Google service as a blocking state machine, making sure first
 * that the account the document names is the one logged in. googleTalkerWithURL builds a talker
 * and loops over whatsNext_; each state's method does one step and picks the next state, until
 * success or failure. The usual path finds the logged-in account, compares it with the document's,
 * logs out or in if they differ, then sends the payload. The logged-in email is shared by all
 * exchanges and forgotten when cookies change, while the password travels through the store.
 * Dialogs all use the one shared alert, so each step pushes and pops its configuration.
 */
#include "app/stores/GoogleTalker.h"

#include "app/stores/Browfile.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/Store.h"
#include "framework/KxAlert.h"
#include "framework/KxBase64Codec.h"
#include "framework/KxKeychain.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxSynchronousHTTP.h"
#include "framework/KxSystemUtilities.h"
#include "framework/StringExtras.h"
#include "itemcore/UrlHelpers.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/PersistentCookieJar.h"
#include "platform/UserDefaults.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QThread>
#include <QUrl>

#include <cstdlib>
#include <cstring>

namespace {

// Values of whatsNext_. kSuccess and kFailure end the loop; the others each name the method that
// runs next. The numbers appear in the log and their order carries no meaning for the dispatch.
enum State {
    kSelectAccount = 0,
    kCheckedLoggedIn = 10,
    kRefreshLoggedIn = 15,
    kCompare = 18,
    kLogOut = 20,
    kPayload = 26,
    kOpenInBrowser = 31,
    kAskAccount = 40,
    kKeychain = 50,
    kOtherError = 60,
    kLogIn = 80,
    kSuccess = 90,
    kFailure = 91,
};

// Refused logins after which the exchange stops asking and reports the refusal.
constexpr int kMaxRefusedLogins = 3;

// The remembered login, one per process and not per talker, so later exchanges can skip the
// account page request. Empty means unknown or nobody, and both lead to a fresh check.
QString &loggedInEmail()
{
    static QString email;
    return email;
}

// Any change of the shared cookies forgets which account is logged in.
void observeCookieChanges()
{
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    static int token;
    // The address of the static token serves as the observer's identity, so it has to outlive the
    // registration. The observer stays registered for the rest of the process, and the flag above
    // keeps a second call from adding another.
    platform::NotificationCenter::defaultCenter().addObserver(
        &token, [](const platform::Notification &) { loggedInEmail().clear(); },
        QString::fromLatin1(platform::PersistentCookieJar::kCookiesChangedNotification));
}

// A value of an application/x-www-form-urlencoded body: every character that would end the
// value or the field is escaped, so the value reaches the service as typed.
QString formValue(const QString &value)
{
    // The percent sign is in the list too: a typed "%41" would otherwise be decoded to "A" at the
    // other end. Likewise "a&b" has to travel as "a%26b", or the field would end after "a".
    return urlhelp::encodePercentEscapesPerRFC2396ButNot(value, QString(), QStringLiteral("%&+=@;/?:$,#"));
}

QString trademarkedGoogle()
{
    return QStringLiteral("Google") + QChar(0x2122);
}

// Relies on askUserAccountInfo having already pushed a configuration and set the texts and buttons
// on the shared alert; only the checkbox title is added here before the dialog runs.
GoogleTalker::AccountAnswer askAccountInfoInAlert(const GoogleTalker::AccountQuestion &q)
{
    KxAlert &alert = KxAlert::sharedAlert();
    alert.setCheckboxTitle(q.checkboxTitle);
    alert.runModalDialog();
    GoogleTalker::AccountAnswer answer;
    answer.button = alert.alertReturn();
    answer.email = q.email;
    answer.keepInKeychain = alert.checkboxState() == 1;
    return answer;
}

}  // namespace

// Replaceable hook for the account question, so the dialog can be swapped without touching the
// state machine. askUserAccountInfo tolerates an empty function and then works with a default
// answer.
std::function<GoogleTalker::AccountAnswer(const GoogleTalker::AccountQuestion &)> GoogleTalker::askAccountInfo =
    askAccountInfoInAlert;
// Length of one step of the wait in pauseIfNeededForOtherApps, which makes ten of them: 1.0 gives
// about ten seconds. Zero or less skips the sleeping but still runs the progress bar.
double GoogleTalker::settlingStepSeconds = 1.0;

// ---- The service ----------------------------------------------------------------------------

QString GoogleTalker::serviceHost()
{
    return Browfile::hostNameForServiceName(QStringLiteral("Google"));
}

// The port setting is used only from 1 to 65535 and when it differs from 443. So 8443 appends
// ":8443", while 0, 443 or 70000 leave the address without a port.
QString GoogleTalker::serviceBaseURL()
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The login form carries the password: the service is spoken to over https only,
    // whatever the setting says.
    if (defaults.stringForKey(QStringLiteral("googleServiceScheme")).toLower() == QLatin1String("http"))
        KxLog(3, "googleServiceScheme http is not used: the service is reached over https only");
    const QString scheme = QStringLiteral("https");
    const int64_t port = defaults.integerForKey(QStringLiteral("googleServicePort"));
    QString base = scheme + QStringLiteral("://") + serviceHost();
    const int64_t own = 443;
    if (port > 0 && port < 65536 && port != own)
        base += QLatin1Char(':') + QString::number(port);
    return base;
}

QString GoogleTalker::serviceDomain()
{
    const QString host = serviceHost();
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

// Used both as the target of the login request and as the text logIn searches for in the reply to
// recognise a refused password, so a change here affects both.
QString GoogleTalker::loginURL()
{
    return serviceBaseURL() + QStringLiteral("/accounts/LoginAuth");
}

// ---- Class operations -----------------------------------------------------------------------

QString GoogleTalker::zxRandomBase64()
{
    // Eight bytes encode to twelve base64 characters, the last being "=" padding. Truncating to 11
    // removes just that, and the two replacements give the URL-safe alphabet.
    const int32_t values[2] = {int32_t(random()), int32_t(random())};
    QByteArray bytes(8, Qt::Uninitialized);
    std::memcpy(bytes.data(), values, 8);
    QString text = KxBase64StringFromData(bytes);
    text.truncate(11);
    text.replace(QLatin1Char('+'), QLatin1Char('-'));
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    return text;
}

quint32 GoogleTalker::zxRandomDecimal()
{
    return quint32(random());
}

QString GoogleTalker::currentlyLoggedInGoogleAccountEmail()
{
    // Registered before the value is read or stored, here and in the setter, so that no remembered
    // email exists without an observer that can clear it.
    observeCookieChanges();
    return loggedInEmail();
}

void GoogleTalker::setCurrentlyLoggedInGoogleAccountEmail(const QString &email)
{
    observeCookieChanges();
    loggedInEmail() = email;
}

// Asks the service who is logged in. An empty result means no login cookie, a status other than
// 200, or a login form in place of the account page. Only the request itself can set the error, so
// a missing cookie counts as "nobody logged in" and not as a failure.
QString GoogleTalker::currentlyLoggedinAccountEmailHdlError(KxError *error)
{
    if (error)
        *error = KxError();
    const QString page = serviceBaseURL() + QStringLiteral("/accounts/ManageAccount");
    bool hasLogin = false;
    if (QNetworkCookieJar *jar = KxSynchronousHTTP::sharedCookieJar()) {
        const QString domain = serviceDomain();
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(QUrl(page))) {
            // The leading dot of a domain cookie is removed so that the suffix test below works in
            // both directions: the cookie may belong to the service's domain, a host under it, or
            // a parent of it.
            const QString cookieDomain = cookie.domain().startsWith(QLatin1Char('.')) ? cookie.domain().mid(1)
                                                                                       : cookie.domain();
            if (cookie.name() == "LSID" && cookie.isSecure()
                && (cookieDomain.isEmpty() || cookieDomain.endsWith(domain) || domain.endsWith(cookieDomain))) {
                hasLogin = true;
                break;
            }
        }
    }
    // Without the login cookie the account page could only answer with a login form, so the
    // request is saved.
    if (!hasLogin)
        return QString();
    KxHTTPResponse response;
    QByteArray data;
    KxSynchronousHTTP::KxSynchronousHTTPURL(page, QStringLiteral("GET"), QString(), QString(), QString(), 10.0,
                                            QString::fromLatin1(kUserAgent), 0, &response, &data, error);
    if (response.statusCode != 200)
        return QString();
    const QString text = QString::fromUtf8(data);
    // The login page can arrive with status 200 as well; its password field gives it away. Without
    // this test an email address found in that page could be taken for the account.
    if (text.contains(QLatin1String("id=\"Passwd\"")))
        return QString();
    return KxParseForEmailInHTMLTags(text);
}

// The output pointers may be null, and they are filled after a failed exchange too. With an empty
// url nothing is sent to yield a status, so 200 is reported and the return value alone tells how
// the exchange ended.
bool GoogleTalker::googleTalkerWithURL(const QString &url, const QString &httpMethod, const QString &bodyString,
                                       int *responseStatusCode, KxHTTPResponse *responseHeaders,
                                       QByteArray *responseData, Store &store)
{
    GoogleTalker talker(url, httpMethod, bodyString, store);
    const bool ok = talker.runStateMachineUntilDone();
    if (responseStatusCode)
        *responseStatusCode = url.isEmpty() ? 200 : talker.response_.statusCode;
    if (responseHeaders)
        *responseHeaders = talker.response_;
    if (responseData)
        *responseData = talker.responseData_;
    return ok;
}

// ---- The exchange ---------------------------------------------------------------------------

GoogleTalker::GoogleTalker(const QString &url, const QString &httpMethod, const QString &bodyString, Store &store)
    : url_(url), bodyString_(bodyString), httpMethod_(httpMethod), store_(store)
{
    // An empty url is the request to show the bookmarks in the browser: once the account matches,
    // compareAccountEmailToCurrentlyLoggedIn goes there and not to tryPayload.
    openInBrowserForViewingOrCaptcha_ = url.isEmpty();
    // Recorded once, at the start, because askUserAccountInfo writes the typed email into the
    // document. Afterwards accountEmail() is no longer empty, and this flag alone still tells a
    // given account from a typed one.
    accountEmailIsFromBmDoc_ = !accountEmail().isEmpty();
}

// Read afresh from the document each time, so an email entered in the dialog counts from the next
// state on. A store without a browfile is treated as having no account.
QString GoogleTalker::accountEmail() const
{
    const BrowfilePtr browfile = store_.browfile();
    return browfile ? browfile->profileName() : QString();
}

// Each method must set whatsNext_, or its state would repeat for ever. Example with account b
// wanted, a logged in and b's password in the keychain: compare, log out, refresh, compare,
// keychain, log in, refresh, compare, payload.
bool GoogleTalker::runStateMachineUntilDone()
{
    for (;;) {
        KxLog(5, "GoogleTalker state %i", whatsNext_);
        switch (whatsNext_) {
        case kSuccess:
            return true;
        case kFailure:
            return false;
        case kSelectAccount:
            askUserToSelectAccountIfNone();
            break;
        case kCheckedLoggedIn:
            checkedIfCurrentlyLoggedInGoogleAccountEmail();
            break;
        case kRefreshLoggedIn:
            refreshCurrentlyLoggedInGoogleAccountEmail();
            break;
        case kCompare:
            compareAccountEmailToCurrentlyLoggedIn();
            break;
        case kLogOut:
            logOut();
            break;
        case kPayload:
            tryPayload();
            break;
        case kOpenInBrowser:
            openBookmarksInBrowser();
            break;
        case kAskAccount:
            askUserAccountInfo();
            break;
        case kKeychain:
            getPasswordFromKeychain();
            break;
        case kOtherError:
            askUserOtherError();
            break;
        case kLogIn:
            logIn();
            break;
        default:
            KxLog(0, "GoogleTalker unknown state %i", whatsNext_);
            return false;
        }
    }
}

void GoogleTalker::askUserToSelectAccountIfNone()
{
    whatsNext_ = accountEmail().isEmpty() ? kAskAccount : kCheckedLoggedIn;
}

void GoogleTalker::checkedIfCurrentlyLoggedInGoogleAccountEmail()
{
    whatsNext_ = currentlyLoggedInGoogleAccountEmail().isEmpty() ? kRefreshLoggedIn : kCompare;
}

void GoogleTalker::refreshCurrentlyLoggedInGoogleAccountEmail()
{
    KxError error;
    const QString email = currentlyLoggedinAccountEmailHdlError(&error);
    // Stored after the request, so a cookie change announced while it runs clears the old value
    // and not this one.
    setCurrentlyLoggedInGoogleAccountEmail(email);
    if (!error.isNull()) {
        error_ = error;
        // The error's code takes the place of a response type, which askUserOtherError tests
        // against Cancelled before anything else.
        responseType_ = error.code();
        whatsNext_ = kOtherError;
    } else {
        whatsNext_ = kCompare;
    }
}

// Decides from the remembered and the wanted email, compared exactly, letter case included. A
// match goes on to the payload or the browser, another account is logged out first, and no login
// leads to the keychain.
void GoogleTalker::compareAccountEmailToCurrentlyLoggedIn()
{
    const QString loggedIn = currentlyLoggedInGoogleAccountEmail();
    const QString wanted = accountEmail();
    // Tested first because the document's account no longer matters once the user has chosen
    // "New": any login has to go before the browser is opened.
    if (newAccountWanted_) {
        whatsNext_ = loggedIn.isEmpty() ? kOpenInBrowser : kLogOut;
    } else if (!wanted.isEmpty()) {
        if (loggedIn == wanted)
            whatsNext_ = openInBrowserForViewingOrCaptcha_ ? kOpenInBrowser : kPayload;
        else if (!loggedIn.isEmpty())
            whatsNext_ = kLogOut;
        else
            whatsNext_ = kKeychain;
    } else {
        // Neither a new account nor one of the collection: nothing to compare.
        whatsNext_ = kFailure;
    }
}

// Can run more than once in an exchange, after a login or a retry, and then sends the same method
// and body again.
void GoogleTalker::tryPayload()
{
    KxHTTPResponse response;
    QByteArray data;
    KxError error;
    responseType_ = KxSynchronousHTTP::KxSynchronousHTTPURL(url_, httpMethod_, bodyString_, QString(), QString(),
                                                            timeout_, QString::fromLatin1(kUserAgent), 0, &response,
                                                            &data, &error);
    error_ = error;
    // This has to come before the status test: after a redirect the login page can arrive with
    // status 200 and would pass for the payload. The response is cleared so that page's status is
    // not reported as the request's.
    if (responseType_ == KxSynchronousHTTP::NoAccount
        || response.url.path().endsWith(QLatin1String("ServiceLogIn"))) {
        // The service wants a login first.
        response_ = KxHTTPResponse();
        whatsNext_ = kAskAccount;
        return;
    }
    response_ = response;
    if (response.statusCode == 200 && responseType_ == KxSynchronousHTTP::Done) {
        // Filled only on success, so the caller does not receive an error page as data.
        responseData_ = data;
        whatsNext_ = kSuccess;
    } else {
        whatsNext_ = kOtherError;
    }
}

// Has three ways out: the first button logs in with the answer, the third (-1) asks for a new
// account, and anything else ends the exchange as failed. All of them reach the popConfiguration
// at the end.
void GoogleTalker::askUserAccountInfo()
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleTalker.askUserAccountInfo"));
    alert.removeAllSubviews();
    alert.setFirstButtonTitle(KxLocalized("logInCommand"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setThirdButtonTitle(KxLocalized("new"));
    AccountQuestion q;
    q.title = KxLocalizedString(QStringLiteral("loginRequired%0"), "@", trademarkedGoogle());
    q.message = KxLocalizedString(QStringLiteral("loginRequiredToAccess%0%1"), "@@", trademarkedGoogle(),
                                  QStringLiteral("Google"));
    q.emailLabel = QStringLiteral("%1 (%2)").arg(KxCapitalizedString(KxLocalized("email")), KxLocalized("accountWish"));
    q.passwordLabel = KxLocalized("accountPassword");
    q.checkboxTitle = KxLocalized("keychainKeep");
    // An account named by the document is fixed, and only its password is asked for. Otherwise the
    // address book's email is offered as a starting value.
    if (accountEmailIsFromBmDoc_) {
        q.email = accountEmail();
        q.emailEditable = false;
    } else {
        QString email;
        KxGetUserInfoFromAddressBook(nullptr, nullptr, &email);
        q.email = email;
    }
    alert.setTitleText(q.title);
    alert.setSmallText(q.message);
    alert.setSmallTextAlignment(0);
    const AccountAnswer answer = askAccountInfo ? askAccountInfo(q) : AccountAnswer{};
    if (answer.button == -1) {
        // Stays set for the rest of the exchange. The path then leads through the account check to
        // the browser, so a request with a url is not sent and the exchange reports failure.
        newAccountWanted_ = true;
        whatsNext_ = kRefreshLoggedIn;
    } else if (answer.button == 1) {
        // The email and password must be in the document and store before kLogIn, since logIn
        // takes both from there and not from the answer.
        if (BrowfilePtr browfile = store_.browfile())
            browfile->setProfileName(answer.email);
        store_.setServerPassword(answer.password);
        // Kept only once the service has accepted it.
        passwordToKeep_ = answer.keepInKeychain ? answer.password : QString();
        whatsNext_ = kLogIn;
    } else {
        whatsNext_ = kFailure;
    }
    alert.popConfiguration(id);
}

void GoogleTalker::getPasswordFromKeychain()
{
    // A password the service has just refused is not the one the keychain holds to try again.
    if (refusedLogins_ > 0) {
        whatsNext_ = kAskAccount;
        return;
    }
    // Looked up by email and host, the same pair under which logIn saves an accepted password.
    const QString password = KxKeychain::internetPasswordUsername(accountEmail(), serviceHost());
    if (password.isEmpty()) {
        whatsNext_ = kAskAccount;
        return;
    }
    store_.setServerPassword(password);
    // This password is already in the keychain; clearing the field keeps logIn from adding it a
    // second time.
    passwordToKeep_.clear();
    whatsNext_ = kLogIn;
}

// Sends the login form and sorts the reply: a failed request, the form again (refused), a captcha,
// or acceptance. The order matters, as a returned form that also mentions a captcha counts as a
// refusal.
void GoogleTalker::logIn()
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.logIn"));
    alert.removeAllSubviews();
    alert.setSmallText(KxLocalized("loggingIn"));
    alert.setSmallTextAlignment(2);
    alert.setFirstButtonTitle(QString());
    alert.setSecondButtonTitle(QString());
    alert.setThirdButtonTitle(QString());
    alert.display();
    alert.show();
    // Each value is encoded on its own: an e-mail "a+b@x" or a password holding "&Email="
    // reaches the service as typed.
    const QString body = QStringLiteral("Email=") + formValue(accountEmail()) + QStringLiteral("&Passwd=")
        + formValue(store_.serverPassword()) + QStringLiteral("&PersistentCookie=yes");
    KxHTTPResponse response;
    QByteArray data;
    KxError error;
    responseType_ = KxSynchronousHTTP::KxSynchronousHTTPURL(loginURL(), QStringLiteral("POST"), body, QString(),
                                                            QString(), timeout_, QString::fromLatin1(kUserAgent), 1,
                                                            &response, &data, &error);
    error_ = error;
    // The exchange keeps the payload's response; the login's only shows in the error dialog.
    response_ = KxHTTPResponse();
    if (responseType_ != KxSynchronousHTTP::Done || response.statusCode != 200) {
        response_ = response;
        whatsNext_ = kOtherError;
    } else if (QString::fromLatin1(data).contains(loginURL())) {
        // The login form came back: the password was refused.
        ++refusedLogins_;
        passwordToKeep_.clear();
        // The refused password is dropped from the store as well as from passwordToKeep_, so it is
        // neither sent again nor saved.
        store_.setServerPassword(QString());
        // For an account typed by the user, refusals one and two return to the account check,
        // where the skipped keychain leads to the question again; the third shows the error. An
        // account from the document goes to the error dialog at the first refusal.
        if (accountEmailIsFromBmDoc_ || refusedLogins_ >= kMaxRefusedLogins) {
            responseType_ = kLoginRefused;
            // A null response is the sign by which askUserOtherError reports a refused login as
            // status 401.
            response_ = KxHTTPResponse();
            whatsNext_ = kOtherError;
        } else {
            whatsNext_ = kSelectAccount;
        }
    } else if (data.contains("captcha")) {
        KxLog(0, "Google's login reply asks for a CAPTCHA (%i bytes); it is opened in the browser", int(data.size()));
        openInBrowserForViewingOrCaptcha_ = true;
        metCaptcha_ = true;
        whatsNext_ = kOpenInBrowser;
    } else {
        if (!passwordToKeep_.isEmpty()) {
            KxKeychain::addInternetPassword(passwordToKeep_, accountEmail(), QUrl(), serviceHost());
            passwordToKeep_.clear();
        }
        // An accepted login is not taken as proof of the account: the service is asked who is
        // logged in, and the comparison then decides about the payload.
        whatsNext_ = kRefreshLoggedIn;
    }
    settlingNeeded_ = true;
    alert.popConfiguration(id);
}

// Logs the other account out, after asking unless the user has switched the question off.
// Declining ends the exchange as failed with the login untouched.
void GoogleTalker::logOut()
{
    KxAlert &alert = KxAlert::sharedAlert();
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (!defaults.boolForKey(QStringLiteral("logoutGoogleDontAsk"))) {
        const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.logOut1"));
        alert.removeAllSubviews();
        alert.setFirstButtonTitle(KxLocalized("doIt"));
        alert.setSecondButtonTitle(KxLocalized("cancel"));
        alert.setThirdButtonTitle(QString());
        alert.setTitleText(KxLocalized("loggedInDifferentAccount"));
        const QString wanted = newAccountWanted_
            ? KxLocalizedString(QStringLiteral("new%0"), "@", KxLocalized("account"))
            : accountEmail();
        const QString appName = platform::Bundle::mainBundle()->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
        alert.setSmallText(QStringLiteral("%1\n\n%2").arg(
            KxLocalizedString(QStringLiteral("logInChange%0%1%2"), "@@@", wanted, appName,
                              currentlyLoggedInGoogleAccountEmail()),
            KxLocalized("logInChangeSafari")));
        alert.setSmallTextAlignment(0);
        alert.setCheckboxTitle(KxLocalized("dontAskAgain"));
        alert.setCheckboxState(0);
        alert.display();
        alert.runModalDialog();
        const int answer = alert.alertReturn();
        if (alert.checkboxState() == 1)
            defaults.setBool(true, QStringLiteral("logoutGoogleDontAsk"));
        // Popped before the early return below, so both answers leave the shared alert's
        // configurations balanced.
        alert.popConfiguration(id);
        if (answer != 1) {
            settlingNeeded_ = true;
            whatsNext_ = kFailure;
            return;
        }
    }
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.logOut2"));
    alert.removeAllSubviews();
    alert.setSmallText(KxLocalized("loggingOut"));
    alert.setSmallTextAlignment(2);
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(true);
    alert.setProgressBarShouldAnimate(true);
    alert.setFirstButtonTitle(QString());
    alert.setSecondButtonTitle(QString());
    alert.setThirdButtonTitle(QString());
    alert.display();
    alert.show();
    // The result is not examined. On the usual path the refresh that follows finds out whether an
    // account is still logged in; for a new account the browser is opened directly.
    KxSynchronousHTTP::KxSynchronousHTTPURL(serviceBaseURL() + QStringLiteral("/accounts/Logout"),
                                            QStringLiteral("GET"), QString(), QString(), QString(), timeout_,
                                            QString::fromLatin1(kUserAgent), 1);
    alert.popConfiguration(id);
    settlingNeeded_ = true;
    whatsNext_ = newAccountWanted_ ? kOpenInBrowser : kRefreshLoggedIn;
}

// Runs just before the browser is opened and waits only if a login or logout step came earlier in
// this exchange. It blocks the calling thread while the bar moves from 10 to 100.
void GoogleTalker::pauseIfNeededForOtherApps()
{
    if (!settlingNeeded_)
        return;
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.pause"));
    alert.removeAllSubviews();
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(false);
    alert.setMaxValue(100);
    alert.setDoubleValue(0);
    alert.setFirstButtonTitle(QString());
    alert.setSecondButtonTitle(QString());
    alert.setThirdButtonTitle(QString());
    alert.setSmallText(KxLocalizedString(QStringLiteral("waitingFor%0"), "@", QStringLiteral("NSHTTPCookieManager")));
    alert.setSmallTextAlignment(2);
    alert.display();
    alert.show();
    for (double progress = 0; progress < 100; progress += 10) {
        if (settlingStepSeconds > 0)
            QThread::usleep(static_cast<unsigned long>(settlingStepSeconds * 1e6));
        alert.setDoubleValue(progress + 10);
        alert.display();
    }
    // One wait covers the changes so far; a later login or logout sets the flag again.
    settlingNeeded_ = false;
    alert.popConfiguration(id);
}

// An empty url ends in success, since showing the page was the whole task. With a url the result
// is failure, whether a captcha or the wish for a new account led here.
void GoogleTalker::openBookmarksInBrowser()
{
    pauseIfNeededForOtherApps();
    if (CollectionServices::openURL)
        CollectionServices::openURL(QUrl(serviceBaseURL() + QStringLiteral("/bookmarks")));
    // After a captcha the request itself was not sent: the exchange did not do its work.
    whatsNext_ = openInBrowserForViewingOrCaptcha_ && !(metCaptcha_ && !url_.isEmpty()) ? kSuccess : kFailure;
}

// Reports a failed step and offers a retry. A cancelled request ends without a dialog, as the user
// already knows.
void GoogleTalker::askUserOtherError()
{
    if (responseType_ == KxSynchronousHTTP::Cancelled) {
        whatsNext_ = kFailure;
        return;
    }
    int status = response_.statusCode;
    // logIn and tryPayload clear the response when a login is missing or refused, so there is no
    // status to show and 401 stands in, with "unauthorized" as its phrase.
    if (response_.isNull()) {
        responseType_ = kLoginRefused;
        status = 401;
    }
    QString text = QStringLiteral("KxSynchronousHTTP Response Type: %1").arg(responseType_);
    const QString phrase = response_.reasonPhrase.isEmpty() ? (status == 401 ? QStringLiteral("unauthorized")
                                                                             : QString())
                                                            : QString::fromLatin1(response_.reasonPhrase).toLower();
    text += QStringLiteral("\nHTTP Status Code: %1 (%2)").arg(status).arg(phrase);
    if (!error_.isNull())
        text += QStringLiteral("\n%1 %2 %3 (%4)")
                    .arg(error_.domain(), KxLocalized("errorColon"))
                    .arg(error_.code())
                    .arg(error_.localizedDescription());
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.askUserOtherError"));
    alert.removeAllSubviews();
    alert.setFirstButtonTitle(KxLocalized("retry"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setThirdButtonTitle(QString());
    alert.setTitleText(KxLocalizedString(QStringLiteral("errorTalkingTo%0"), "@", serviceDomain()));
    alert.setSmallText(text);
    alert.setSmallTextAlignment(0);
    alert.display();
    alert.runModalDialog();
    const int answer = alert.alertReturn();
    alert.popConfiguration(id);
    // refusedLogins_ survives a retry, so after a refusal getPasswordFromKeychain goes to the
    // account question and does not offer the stored password again.
    if (answer == 1) {
        // A retry starts again from the account check.
        whatsNext_ = kCheckedLoggedIn;
    } else {
        whatsNext_ = kFailure;
    }
}
