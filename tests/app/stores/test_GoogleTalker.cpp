/*
 * Runs GoogleTalker against a fake service in the process and checks both the outcome and the
 * exact requests sent. A test first sets the state: the remembered account, the service's own
 * session, and the answers queued for alerts (script) and for the account question
 * (accountAnswers). It then calls exchange(), which uses up those answers, and reads the results
 * from service->requests, opened, questions and the script's transcript. Answers must be queued
 * before the exchange that needs them, and tests that run two exchanges clear the recorded
 * requests in between.
 */
#include "GoogleTestEnv.h"

#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"

#include <QRegularExpression>

namespace {

// Adds nothing to the environment but a suite name. GoogleTest builds a new fixture object for
// each test, so members such as queued answers do not carry over.
class GoogleTalkerTest : public GoogleTestEnv {};

const QString kPage = QStringLiteral("/bookmarks/lookup?start=0&output=rss&num=50");

TEST_F(GoogleTalkerTest, KnownAccountSendsOnlyThePayloadWithTheBrowserIdentityAndCookie)
{
    loggedIn();
    int status = 0;
    QByteArray data;
    EXPECT_TRUE(exchange(kPage, &status, &data));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(data.contains("<rss"));
    // An assertion that stops the test, since the next line indexes the first request.
    ASSERT_EQ(service->requests.size(), 1);
    const fakegoogle::Request &r = service->requests[0];
    // The target includes the query, which paths() leaves out, so this is where the parameters are
    // checked to arrive unchanged.
    EXPECT_EQ(r.target, kPage.toUtf8());
    EXPECT_TRUE(r.secure);
    EXPECT_EQ(r.userAgent, QByteArray(GoogleTalker::kUserAgent));
    EXPECT_TRUE(r.cookie.contains("LSID=token-pat@example.com"));
}

TEST_F(GoogleTalkerTest, ChangedCookiesMakeTheNextExchangeAskTheAccountPageOnce)
{
    loggedIn();
    // A cookie change may mean another login, so the remembered address is dropped, as the empty
    // value below shows. The first exchange asks the account page again and remembers the answer;
    // the second relies on it, which makes three requests for two exchanges.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(platform::PersistentCookieJar::kCookiesChangedNotification));
    EXPECT_TRUE(GoogleTalker::currentlyLoggedInGoogleAccountEmail().isEmpty());
    EXPECT_TRUE(exchange(kPage));
    EXPECT_TRUE(exchange(kPage));
    EXPECT_EQ(service->paths(), QStringList({QStringLiteral("GET /accounts/ManageAccount"),
                                             QStringLiteral("GET /bookmarks/lookup"),
                                             QStringLiteral("GET /bookmarks/lookup")}));
    EXPECT_EQ(GoogleTalker::currentlyLoggedInGoogleAccountEmail(), service->email);
}

TEST_F(GoogleTalkerTest, ViewingOnlineWithTheRightAccountOpensThePageWithoutRequests)
{
    loggedIn();
    int status = 0;
    // A null page means viewing online: the bookmarks page is opened in the browser, and success
    // is reported as 200 although nothing was fetched.
    EXPECT_TRUE(exchange(QString(), &status));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(service->requests.isEmpty());
    EXPECT_EQ(opened, QStringList(service->base() + QStringLiteral("/bookmarks")));
}

TEST_F(GoogleTalkerTest, AnotherAccountLoggedInAsksBeforeLoggingOutAndCancelSendsNothing)
{
    loggedIn();
    // Only the remembered address changes; the account the document wants stays the same, and that
    // mismatch raises the alert.
    GoogleTalker::setCurrentlyLoggedInGoogleAccountEmail(QStringLiteral("other@example.com"));
    script->queueAnswer(0);
    EXPECT_FALSE(exchange(kPage));
    EXPECT_TRUE(service->requests.isEmpty());
    ASSERT_EQ(script->transcript().size(), 1);
    EXPECT_TRUE(script->transcript()[0].startsWith(QStringLiteral("loggedInDifferentAccount")));

    // Confirmed: the other account is logged out, then the wanted one logs in.
    service->requests.clear();
    // The remembered address is not set again: it is still the other account after the cancel,
    // which is why the second exchange asks once more. Ending the service's session here makes the
    // new login necessary.
    service->loggedIn = false;
    script->queueAnswer(1);
    accountAnswers.push_back({1, service->email, service->password, false});
    EXPECT_TRUE(exchange(kPage));
    // The order matters: the old session ends before the new login, and the account page is asked
    // who is logged in before the payload goes out.
    EXPECT_EQ(service->paths(),
              QStringList({QStringLiteral("GET /accounts/Logout"), QStringLiteral("POST /accounts/LoginAuth"),
                           QStringLiteral("GET /accounts/ManageAccount"), QStringLiteral("GET /bookmarks/lookup")}));
}

TEST_F(GoogleTalkerTest, FullLoginEncodesEachValueOnItsOwn)
{
    service->email = QStringLiteral("a+b@example.com");
    // Each of these characters has a meaning in a form body: a bare "&Email=" would start a second
    // Email field, and a bare "+" would be read as a blank.
    service->password = QStringLiteral("p&Email=x+y=@%");
    // The profile name has to follow the changed address. It also fixes the account, so the
    // question below comes with an address that cannot be edited.
    doc->record->setProfileName(service->email);
    accountAnswers.push_back({1, service->email, service->password, false});
    EXPECT_TRUE(exchange(kPage));
    EXPECT_EQ(service->paths(),
              QStringList({QStringLiteral("POST /accounts/LoginAuth"), QStringLiteral("GET /accounts/ManageAccount"),
                           QStringLiteral("GET /bookmarks/lookup")}));
    const fakegoogle::Request &login = service->requests[0];
    // Only the separators between fields stay bare. Inside the password "&" becomes %26, "=" %3D,
    // "+" %2B, "@" %40 and "%" itself %25, so the service gets back the value typed.
    EXPECT_EQ(login.body.toStdString(), std::string("Email=a%2Bb%40example.com&Passwd=p%26Email%3Dx%2By%3D%40%25&PersistentCookie=yes"));
    EXPECT_EQ(login.contentType, QByteArray("application/x-www-form-urlencoded"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(questions[0].emailEditable);
    EXPECT_EQ(questions[0].email, service->email);
    // The password is the store's for the session, and nowhere in the settings.
    EXPECT_EQ(store->serverPassword(), service->password);
    EXPECT_FALSE(platform::UserDefaults::standard().persistentDomainForName(QStringLiteral("org.quendle.Quendle"))
                     .toString()
                     .contains(service->password));
}

TEST_F(GoogleTalkerTest, RedirectToTheLoginPageLogsInAndSendsAgain)
{
    loggedIn();
    service->loggedIn = false;  // the service forgot the session
    accountAnswers.push_back({1, service->email, service->password, false});
    EXPECT_TRUE(exchange(kPage));
    // The first lookup is redirected to the login page. That page is no answer to the lookup, so
    // after login and the account check the same lookup is sent a second time.
    EXPECT_EQ(service->paths(),
              QStringList({QStringLiteral("GET /bookmarks/lookup"), QStringLiteral("GET /accounts/ServiceLogIn"),
                           QStringLiteral("POST /accounts/LoginAuth"), QStringLiteral("GET /accounts/ManageAccount"),
                           QStringLiteral("GET /bookmarks/lookup")}));
}

TEST_F(GoogleTalkerTest, ServerErrorOffersRetryThatSendsAgain)
{
    loggedIn();
    int failures = 1;
    // Returns 500 while the counter is above zero, then 0, which lets the request through. With
    // one failure the first lookup fails and the retry succeeds. The counter is captured by
    // reference, so setting it to 1 again below arms the same function for the cancel case.
    service->failWith = [&failures](const fakegoogle::Request &) { return failures-- > 0 ? 500 : 0; };
    script->queueAnswer(1);
    int status = 0;
    EXPECT_TRUE(exchange(kPage, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(service->paths(),
              QStringList({QStringLiteral("GET /bookmarks/lookup"), QStringLiteral("GET /bookmarks/lookup")}));
    ASSERT_EQ(script->transcript().size(), 1);
    EXPECT_TRUE(script->transcript()[0].contains(QStringLiteral("HTTP Status Code: 500")));

    // Cancel instead: the exchange fails with the error's status.
    service->requests.clear();
    failures = 1;
    script->queueAnswer(0);
    EXPECT_FALSE(exchange(kPage, &status));
    EXPECT_EQ(status, 500);
    EXPECT_EQ(service->requests.size(), 1);
}

TEST_F(GoogleTalkerTest, CancelledAccountDialogEndsWithoutRequests)
{
    // No account answer is queued, so the question counts as cancelled. It is still asked once.
    EXPECT_FALSE(exchange(kPage));
    EXPECT_TRUE(service->requests.isEmpty());
    EXPECT_EQ(questions.size(), 1u);
}

// The login reply that asks for a CAPTCHA is logged by its size alone: not the account, the
// password sent or the reply's text.
TEST_F(GoogleTalkerTest, CaptchaSendsTheUserToTheBrowserAndIsNoSuccess)
{
    service->loginMode = fakegoogle::Service::Login::Captcha;
    service->password = QStringLiteral("Pw-hunter2");
    accountAnswers.push_back({1, service->email, service->password, false});
    // Start values that differ from the expected ones, so the checks below show that a failed
    // exchange resets both outputs.
    int status = -1;
    QByteArray data("untouched");
    testsupport::LogCapture log(5);
    EXPECT_FALSE(exchange(kPage, &status, &data));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(service->paths(), QStringList(QStringLiteral("POST /accounts/LoginAuth")));
    EXPECT_EQ(opened, QStringList(service->base() + QStringLiteral("/bookmarks")));
    EXPECT_TRUE(log.contains(QStringLiteral("CAPTCHA"))) << log.text().toStdString();
    // Fragments rather than whole values, so that a line quoting only part of the password or of
    // the reply is caught too.
    for (const char *secret : {"pat@example.com", "hunter2", "please type", "logintoken", "tok-7f3a"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

TEST_F(GoogleTalkerTest, RefusedPasswordsEndWithinBoundedTries)
{
    // A typed account: the refusal leads back to the account question, never to a password
    // tried again on its own.
    doc->record->setProfileName(QString());
    // Five answers are ready but only three may be used. The surplus shows that the exchange
    // itself stops after three tries, and not because the answers ran out.
    for (int i = 0; i < 5; ++i)
        accountAnswers.push_back({1, service->email, QStringLiteral("wrong"), true});
    script->queueAnswer(0);  // the refusal's error dialog: cancel
    EXPECT_FALSE(exchange(kPage));
    EXPECT_EQ(service->requestsTo(QStringLiteral("/accounts/LoginAuth")).size(), 3);
    EXPECT_EQ(questions.size(), 3u);
    // One alert for three refusals: the first two lead straight back to the account question, and
    // only the last is reported.
    ASSERT_EQ(script->transcript().size(), 1);
    EXPECT_TRUE(script->transcript()[0].contains(QStringLiteral("Response Type: 27")));
    EXPECT_TRUE(script->transcript()[0].contains(QStringLiteral("HTTP Status Code: 401")));
    // A refused password is not kept.
    EXPECT_TRUE(store->serverPassword().isEmpty());
}

TEST_F(GoogleTalkerTest, ZxTokenIsElevenUrlSafeCharacters)
{
    const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    // The value is random, so one draw proves little: with the ordinary Base64 alphabet, eleven
    // characters would hold neither "+" nor "/" about seven times in ten.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(pattern.match(GoogleTalker::zxRandomBase64()).hasMatch());
}

TEST_F(GoogleTalkerTest, ServiceAddressFollowsTheSettingsAndIsHttpsByDefault)
{
    // Drops the settings that lead to the fake service, so that the registered default host alone
    // decides the first two checks.
    platform::UserDefaults::resetForTesting();
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    platform::UserDefaults::standard().registerDefaults(
        platform::Dict{{QStringLiteral("googleServiceHost"), platform::Value(QStringLiteral("www.google.com"))}});
    EXPECT_EQ(GoogleTalker::serviceBaseURL(), QStringLiteral("https://www.google.com"));
    // The domain is the host without its leading "www".
    EXPECT_EQ(GoogleTalker::serviceDomain(), QStringLiteral("google.com"));
    service->pointSettingsHere();
    EXPECT_EQ(GoogleTalker::serviceBaseURL(), service->base());
    // The login form carries the password: a setting asking for plain http is not followed.
    platform::UserDefaults::standard().setObject(platform::Value(QStringLiteral("http")),
                                                 QStringLiteral("googleServiceScheme"));
    EXPECT_EQ(GoogleTalker::serviceBaseURL(), service->base());
}

}  // namespace
