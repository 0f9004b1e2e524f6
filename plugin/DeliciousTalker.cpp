/*
 * Carries out one request by stepping through states: each handler stores the next state in
 * whatsNext_, and runStateMachineUntilDone loops until success or failure. The account name and
 * password are settled first; tryPayload then makes the exchange and sorts its outcome into
 * success, another attempt, a pause or a dialog. The account dialog leads back to the password
 * step, while the pause and the error dialog lead to a new attempt or to failure. The password is
 * kept in the store, so a later request of that store can skip the keychain. The caller is blocked
 * throughout, dialogs and pauses included.
 */
#include "plugin/DeliciousTalker.h"

#include "app/document/ServiceAccountDialog.h"
#include "app/stores/Browfile.h"
#include "app/stores/Store.h"
#include "framework/KxAlert.h"
#include "framework/KxKeychain.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"
#include "framework/KxSynchronousHTTP.h"
#include "framework/KxSystemUtilities.h"
#include "platform/Bundle.h"
#include "plugin/DeliciousClock.h"

#include <QUrl>

namespace {

// Shown as the service's name when there is no collection, and used to derive the host name under
// which the keychain entry is both written and read.
const QString kService = QStringLiteral("Delicious");
// Where a new account is made.
const QString kRegistrationPage = QStringLiteral("https://delicious.com/register");

// Raises the first letter of each word and leaves the rest alone: "not found" becomes "Not Found".
// Double spaces produce empty words, which have no first letter to change but are kept, so that
// joining restores the spacing.
QString capitalizedWords(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

}  // namespace

QString DeliciousTalker::apiAddress(const Store &store)
{
    const BrowfilePtr browfile = store.browfile();
    if (!browfile)
        return QString();
    const platform::Value setting = browfile->prefObjectForKey(QStringLiteral("serviceAddress"));
    const QString address =
        setting.isString() && !setting.toString().isEmpty() ? setting.toString() : browfile->filePath();
    // The account's password goes with every request: over https only. An address of another
    // scheme is asked over https.
    QUrl url(address);
    if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        KxLog(3, "The Delicious service address is not https: it is asked over https");
        // An explicit port 80 belongs to plain http and would be wrong for https, so it is dropped
        // and the https default applies. Another port, such as 8080, is kept.
        if (url.port() == 80)
            url.setPort(-1);
        url.setScheme(QStringLiteral("https"));
        return url.toString();
    }
    return address;
}

// Without a main bundle both halves are empty and the result is just "/".
QString DeliciousTalker::userAgent()
{
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    auto info = [bundle](const char *key) {
        return bundle ? bundle->objectForInfoDictionaryKey(QString::fromLatin1(key)).toString() : QString();
    };
    return QStringLiteral("%1/%2").arg(info("CFBundleExecutable"), info("CFBundleShortVersionString"));
}

// Codes with a phrase of their own come first; the rest fall into their hundred, tested from the
// highest down. So 418 gives "Client Error" and 507 "Server Error", while anything below 200,
// including the 0 of a request that got no answer, gives "Informational".
QString DeliciousTalker::reasonPhraseForStatusCode(int status)
{
    switch (status) {
    case 200: return QStringLiteral("No Error");
    case 201: return QStringLiteral("Created");
    case 204: return QStringLiteral("No Content");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 304: return QStringLiteral("Not Modified");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 408: return QStringLiteral("Request Timed Out");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timed Out");
    default: break;
    }
    if (status >= 500)
        return QStringLiteral("Server Error");
    if (status >= 400)
        return QStringLiteral("Client Error");
    if (status >= 300)
        return QStringLiteral("Redirected");
    if (status >= 200)
        return QStringLiteral("Success");
    return QStringLiteral("Informational");
}

// The outputs are filled on failure too, so the caller can read the status and error; the data
// stays empty then, because tryPayload stores it on success alone. The subpath is joined to the
// address as it stands, so the address has to end in a slash.
bool DeliciousTalker::deliciousTalkerWithSubpathQuery(const QString &subpathQuery, Store &store, float timeout,
                                                      Outputs *out)
{
    DeliciousTalker talker(apiAddress(store) + subpathQuery, store, timeout);
    const bool ok = talker.runStateMachineUntilDone();
    if (out) {
        out->statusCode = talker.response_.statusCode;
        out->headers = talker.response_.headers;
        out->data = talker.responseData_;
        out->error = talker.error_;
    }
    return ok;
}

DeliciousTalker::DeliciousTalker(const QString &url, Store &store, float timeout) : store_(store), url_(url)
{
    // A total of 60 gives 20 seconds an attempt; 24 gives 8, which is raised to 10.
    timeout_ = timeout == 0.0f ? 60.0f : std::max(10.0f, timeout / 3.0f);
    // Settled once, before the dialog can store a name in the collection. A name typed during this
    // request therefore stays editable if the dialog has to ask again.
    usernameIsFromBmDoc_ = !accountName().isEmpty();
}

QString DeliciousTalker::accountName() const
{
    const BrowfilePtr browfile = store_.browfile();
    return browfile ? browfile->profileName() : QString();
}

QString DeliciousTalker::serviceDisplayName() const
{
    const BrowfilePtr browfile = store_.browfile();
    return browfile ? browfile->browservDisplayName() : kService;
}

// Each handler must choose the next state before it returns, otherwise the loop would run the same
// one again. A state without a handler is turned into a failure, so that the loop ends.
bool DeliciousTalker::runStateMachineUntilDone()
{
    while (whatsNext_ != Succeeded && whatsNext_ != Failed) {
        switch (whatsNext_) {
        case AskAccountIfNone: askUserToSelectAccountIfNone(); break;
        case GetPassword: getPasswordFromKeychainIfNeeded(); break;
        case TryPayload: tryPayload(); break;
        case AskAccountInfo: askUserAccountInfo(); break;
        case Wait503: wait503AndRetry(); break;
        case AskOtherError: askUserOtherError(); break;
        default:
            KxLog(0, "DeliciousTalker unknown state %i", whatsNext_);
            whatsNext_ = Failed;
            break;
        }
    }
    return whatsNext_ == Succeeded;
}

void DeliciousTalker::askUserToSelectAccountIfNone()
{
    whatsNext_ = accountName().isEmpty() ? AskAccountInfo : GetPassword;
}

// A password already in the store wins over the keychain. After the account dialog this step finds
// the password just typed; if that was left empty, the keychain is searched for the account name
// just entered.
void DeliciousTalker::getPasswordFromKeychainIfNeeded()
{
    if (!store_.serverPassword().isEmpty()) {
        whatsNext_ = TryPayload;
        return;
    }
    const QString password =
        KxKeychain::internetPasswordUsername(accountName(), Browfile::hostNameForServiceName(kService), QString());
    store_.setServerPassword(password);
    whatsNext_ = password.isEmpty() ? AskAccountInfo : TryPayload;
}

// Makes one attempt and picks the next state. The order of the tests matters: a refused login
// leads to the account dialog whatever the status, and a 503 leads to the pause before time-outs
// are considered.
void DeliciousTalker::tryPayload()
{
    KxHTTPResponse response;
    QByteArray data;
    KxError error;
    // The exchange answers a challenge only from the request's own origin (scheme, host and
    // port), so a redirect elsewhere never receives the password.
    responseType_ = KxSynchronousHTTP::KxSynchronousHTTPURL(
        url_, QStringLiteral("GET"), QString(), accountName(), store_.serverPassword(),
        DeliciousClock::shared().attemptTimeout(double(timeout_)), userAgent(), 0, &response, &data, &error);
    // Overwritten at each attempt, so an error from an earlier time-out does not remain after a
    // success.
    error_ = error;
    if (responseType_ == KxSynchronousHTTP::NoAccount || responseType_ == KxSynchronousHTTP::AuthenticationFailed) {
        whatsNext_ = AskAccountInfo;
    } else if (response.statusCode == 503) {
        response_ = response;
        whatsNext_ = Wait503;
    } else if (responseType_ == KxSynchronousHTTP::TimedOut && nTimeouts_ <= 2) {
        // Time-outs are counted over the whole request: the first three are retried at once, the
        // fourth goes to the error dialog. The count is not reset, so after the user chooses to
        // retry, the next time-out leads straight back to the dialog.
        ++nTimeouts_;
        whatsNext_ = TryPayload;
    } else {
        response_ = response;
        // Both conditions are needed: a 204, or a 200 whose exchange did not complete, goes to the
        // error dialog.
        if (response.statusCode == 200 && responseType_ == KxSynchronousHTTP::Done) {
            responseData_ = data;
            whatsNext_ = Succeeded;
        } else {
            whatsNext_ = AskOtherError;
        }
    }
}

void DeliciousTalker::askUserAccountInfo()
{
    ServiceAccountDialog::Question question;
    question.title = KxLocalizedString(QStringLiteral("loginRequired%0"), "@", serviceDisplayName());
    question.message = KxLocalizedString(QStringLiteral("loginRequiredToAccess%0%1"), "@@", serviceDisplayName(),
                                         KxLocalized("000_Safari_Bookmarks"));
    question.accountLabel = QStringLiteral("%1 (%2)").arg(KxLocalized("account"), KxLocalized("accountWish"));
    question.passwordLabel = KxLocalized("accountPassword");
    // A name that came with the collection is fixed here, and the user can change just the
    // password. Otherwise the address book's e-mail address is offered as a first guess.
    if (usernameIsFromBmDoc_) {
        question.account = accountName();
        question.accountEditable = false;
    } else {
        QString first, last, email;
        KxGetUserInfoFromAddressBook(&first, &last, &email);
        question.account = email;
    }
    const ServiceAccountDialog::Answer answer = ServiceAccountDialog::askUser(question);
    switch (answer.button) {
    case 1: {
        const BrowfilePtr browfile = store_.browfile();
        // The next attempt reads the name through accountName, so it has to be in the collection
        // before the state machine goes on.
        if (browfile)
            browfile->setProfileName(answer.account);
        store_.setServerPassword(answer.password);
        // Stored under the same account and host name that getPasswordFromKeychainIfNeeded looks
        // up.
        if (answer.keepInKeychain)
            KxKeychain::addInternetPassword(answer.password, answer.account, QUrl(),
                                            Browfile::hostNameForServiceName(kService), QString());
        whatsNext_ = GetPassword;
        break;
    }
    // Opens the registration page and then ends the request as cancelled, as there is no account
    // to go on with yet.
    case -1:
        KxOpenURLInBrowser(kRegistrationPage, QStringLiteral("com.apple.Safari"), true);
        [[fallthrough]];
    default:
        error_ = KxError::userCancelledError();
        whatsNext_ = Failed;
        break;
    }
}

// Zero means that no pause has been made yet. The delays are 5, 9.5, 18.05, about 34.3 and about
// 65.2 seconds; the next would be about 123.8 and is held at 120.
void DeliciousTalker::backoff()
{
    if (backoffDelay_ == 0.0f) {
        backoffDelay_ = 5.0f;
    } else {
        backoffDelay_ = backoffDelay_ * 1.9f;
        if (backoffDelay_ >= 120.0f)
            backoffDelay_ = 120.0f;
    }
}

// The pushed alert configuration has to be popped on both ways out, after a cancel and before a
// retry.
void DeliciousTalker::wait503AndRetry()
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("wait503AndRetry"));
    alert.removeAllSubviews();
    alert.setFirstButtonTitle(KxLocalized("cancel"));
    alert.setTitleText(QStringLiteral("%1: %2\n%3  %4")
                           .arg(serviceDisplayName(), KxLocalized("errorColon"), QString(QChar(0x231B)),
                                capitalizedWords(reasonPhraseForStatusCode(503))));
    alert.setSmallTextAlignment(0);
    alert.runModalSession();
    backoff();
    const int steps = int(backoffDelay_);
    // Fractions of the delay are dropped, so 9.5 counts down from 9. A step sleeps 0.95 seconds,
    // which makes the first pause of 5 steps last about 4.75 seconds.
    for (int n = steps; n >= 1; --n) {
        alert.setSmallText(KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("internetGetRetry"), n), "i", n));
        alert.display();
        DeliciousClock::shared().sleep(0.95);
        // The alert's one button is Cancel, so a session that has stopped running means the user
        // pressed it.
        if (!alert.modalSessionRunning()) {
            error_ = KxError::userCancelledError();
            whatsNext_ = Failed;
            alert.popConfiguration(id);
            return;
        }
    }
    alert.endModalSession();
    whatsNext_ = TryPayload;
    alert.popConfiguration(id);
}

void DeliciousTalker::askUserOtherError()
{
    // The user has already cancelled the exchange, so no question follows; error_ still holds what
    // tryPayload received.
    if (responseType_ == KxSynchronousHTTP::Cancelled) {
        whatsNext_ = Failed;
        return;
    }
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("askUserOtherError"));
    alert.removeAllSubviews();
    alert.setFirstButtonTitle(KxLocalized("retry"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setTitleText(KxLocalizedString(QStringLiteral("errorTalkingTo%0"), "@", kService));
    QString text = QStringLiteral("KxSynchronousHTTP Response Type: %1").arg(responseType_);
    text += QStringLiteral("\nHTTP Status Code: %1 (%2)")
                .arg(response_.statusCode)
                .arg(reasonPhraseForStatusCode(response_.statusCode));
    if (!error_.isNull())
        text += QStringLiteral("\n%1 %2 %3 (%4)")
                    .arg(error_.domain(), KxLocalized("errorColon"))
                    .arg(error_.code())
                    .arg(error_.localizedDescription());
    alert.setSmallText(text);
    alert.setSmallTextAlignment(0);
    alert.display();
    alert.runModalDialog();
    if (alert.alertReturn() == 1) {
        whatsNext_ = TryPayload;
    } else {
        // The error shown in the alert is replaced, so the caller sees a cancellation by the user
        // and not the original failure.
        error_ = KxError::userCancelledError();
        whatsNext_ = Failed;
    }
    alert.popConfiguration(id);
}
