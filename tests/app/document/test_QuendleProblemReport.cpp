/*
 * Builds problem reports, takes one apart field by field and posts another to a local HTTPS
 * service, checking both what leaves the machine and which dialogs come up. The body test fills a
 * version global and the user defaults first, then splits the result at the separator and decodes
 * the fields. The posting test points the host and port defaults at the fake service and queues
 * the dialog answers before the call. A hook run ahead of a dialog lets it start the service
 * between the failed attempt and the retry.
 */
#include "../stores/CollectionTestEnv.h"
#include "../stores/FakeGoogleService.h"

#include "app/document/QuendleProblemReport.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxBase64Codec.h"
#include "platform/PropertyList.h"

#include <functional>

using platform::Value;

namespace {

class ProblemReportTest : public CollectionTestEnv {};

// The scripted alert, with something the test does when a dialog comes up.
class BackEndWithHook : public KxAlertScriptedBackEnd {
public:
    // May stay empty, in which case the back end behaves as the plain scripted one.
    std::function<void()> beforeDialog;
    void runModalDialog(KxAlert &alert) override
    {
        // The hook comes before the scripted answer, so what it changes is already in effect when
        // the code that raised the dialog goes on.
        if (beforeDialog)
            beforeDialog();
        KxAlertScriptedBackEnd::runModalDialog(alert);
    }
};

TEST_F(ProblemReportTest, BodyIsTheFieldsEachFollowedByTheSeparator)
{
    gCFBundleVersion = QStringLiteral("500");
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(Value(int64_t(11)), QStringLiteral("tableFontSize"));
    defaults.setObject(Value(QStringLiteral("hunter2")), QStringLiteral("serverPassword"));
    // The nested dictionary holds a switch, openOnLaunch, yet the whole entry must stay out of the
    // report: being a number or switch counts at the top level of the settings.
    defaults.setObject(Value(platform::Dict{{QStringLiteral("Google-pat"),
                                             Value(platform::Dict{{QStringLiteral("accountSignature"), Value(QStringLiteral("S"))},
                                                                  {QStringLiteral("openOnLaunch"), Value(true)}})}}),
                       QStringLiteral("Browfiles"));
    const platform::Dict info{{QStringLiteral("Email"), Value(QStringLiteral("me@example.com"))},
                              {QStringLiteral("ProblemWith"), Value(QStringLiteral("Safari"))}};
    // The index runs past 255 and wraps, so the blob has all 256 byte values, zero and newline
    // among them, and the first 44 twice. Its 300 bytes make 400 base64 characters, enough to need
    // line breaks.
    QByteArray bigBlob;
    for (int i = 0; i < 300; ++i)
        bigBlob += char(i);
    const QByteArray body =
        QuendleProblemReport::makeReportData(QStringLiteral("Fetchback"), Value(info), {bigBlob, QByteArray("nil data")});

    QList<QByteArray> parts;
    // Each pass takes the text up to the next separator and drops both. A last field without its
    // separator gives -1 and ends the test at the assertion.
    for (QByteArray rest = body; !rest.isEmpty();) {
        const qsizetype at = rest.indexOf(QuendleProblemReport::kSeparator);
        ASSERT_GE(at, 0) << "every field ends with the separator";
        parts << rest.left(at);
        // The 8 has to match the length of kSeparator, or the following fields would start at the
        // wrong byte.
        rest = rest.mid(at + 8);
    }
    // Name, version, info, settings and the two attachments. The first two are plain text, the
    // other four base64.
    ASSERT_EQ(parts.size(), 6);
    EXPECT_EQ(parts[0], QByteArray("Fetchback"));
    EXPECT_EQ(parts[1], QByteArray("500"));
    for (int i = 2; i < 6; ++i)
        for (const QByteArray &line : parts[i].split('\n'))
            EXPECT_LE(line.size(), 76) << i;
    // Compared as parsed values, so the test does not depend on how the property list was laid out
    // as text.
    EXPECT_EQ(platform::PropertyList::read(*KxBase64DecodedData(parts[2])), Value(info));
    const Value prefs = platform::PropertyList::read(*KxBase64DecodedData(parts[3]));
    ASSERT_TRUE(prefs.isDict());
    EXPECT_EQ(prefs.dict().value(QStringLiteral("tableFontSize")), Value(int64_t(11)));
    // Only switches and numbers leave with the settings: no password, and none of the user's
    // own texts (collections and their accounts, paths, the items' comments).
    EXPECT_EQ(prefs.dict().size(), 1);
    EXPECT_FALSE(prefs.dict().contains(QStringLiteral("serverPassword")));
    EXPECT_FALSE(prefs.dict().contains(QStringLiteral("Browfiles")));
    EXPECT_EQ(*KxBase64DecodedData(parts[4]), bigBlob);
    EXPECT_EQ(*KxBase64DecodedData(parts[5]), QByteArray("nil data"));
}

TEST_F(ProblemReportTest, ThanksAndSendingTexts)
{
    // The phrase may stand anywhere in the page, but its case counts: the lower-case reply below
    // is refused, as is an empty one.
    EXPECT_TRUE(QuendleProblemReport::replyIsThanks(QStringLiteral("<p>Thank you for the report</p>")));
    EXPECT_FALSE(QuendleProblemReport::replyIsThanks(QStringLiteral("thank you")));
    EXPECT_FALSE(QuendleProblemReport::replyIsThanks(QString()));
    // A kilobyte is 1000 bytes here and the rest is cut off: 2500000 gives 2500, and 999 gives 0.
    EXPECT_EQ(QuendleProblemReport::sendingText(2500000), QStringLiteral("sending: 2500 KB"));
    EXPECT_EQ(QuendleProblemReport::sendingText(999), QStringLiteral("sending: 0 KB"));
    platform::UserDefaults::standard().setObject(Value(QStringLiteral("support.example")),
                                                 QStringLiteral("supportServiceHost"));
    EXPECT_EQ(QuendleProblemReport::reportURL(QStringLiteral("cgi/quendle/FetchbackFetcher.pl")),
              QStringLiteral("https://support.example/cgi/quendle/FetchbackFetcher.pl"));
}

TEST_F(ProblemReportTest, ClosedPortThenRetrySendsTheSameBodyOverHttps)
{
    ASSERT_TRUE(fakegoogle::Service::trustCertificate());
    fakegoogle::Service service(false);
    // Read while the service still listens, because a closed server no longer reports its port;
    // the hook needs the same number to open it again.
    const quint16 port = service.serverPort();
    service.close();  // nobody listens there yet
    service.respond = [](const fakegoogle::Request &) { return QByteArray("<p>Thank you, we got it.</p>"); };
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(Value(QStringLiteral("127.0.0.1")), QStringLiteral("supportServiceHost"));
    defaults.setInteger(port, QStringLiteral("supportServicePort"));

    // The shared alert takes ownership, so the raw pointer kept beside it is good only while this
    // back end stays installed.
    auto owned = std::make_unique<BackEndWithHook>();
    BackEndWithHook *script = owned.get();
    KxAlert::sharedAlert().setBackEnd(std::move(owned));
    // At the first dialog the port is closed and the service starts; at the second it is already
    // listening and is left alone. The locals are captured by reference, so the hook must not
    // outlive this test.
    script->beforeDialog = [&] {
        if (!service.isListening())
            service.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
    };
    script->queueAnswer(1);  // "Connection Failed": retry
    script->queueAnswer(1);  // "Response": ok

    const QByteArray body = QuendleProblemReport::makeReportData(QStringLiteral("Bookmarks"), Value(platform::Dict{}),
                                                                 {QByteArray("<xml>&</xml>")});
    // Returns after both dialogs are answered, which is why the answers and the hook had to be set
    // up beforehand.
    EXPECT_TRUE(QuendleProblemReport::postReport(body, QStringLiteral("cgi/quendle/FetchbackFetcher.pl")));
    ASSERT_EQ(script->transcript().size(), 2);
    EXPECT_TRUE(script->transcript()[0].startsWith(QStringLiteral("Connection Failed")));
    EXPECT_TRUE(script->transcript()[1].startsWith(QStringLiteral("Response")));
    // The first attempt found nobody listening, so one request means one retry and no repeat after
    // the reply. The assertion also guards the index below.
    ASSERT_EQ(service.requests.size(), 1);
    const fakegoogle::Request &r = service.requests[0];
    EXPECT_TRUE(r.secure);
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.target, QByteArray("/cgi/quendle/FetchbackFetcher.pl"));
    // The retry has to send the body whole again, from its first byte.
    EXPECT_EQ(r.body, body);
    EXPECT_TRUE(r.head.contains("Fetchback: Quendle"));
}

}  // namespace
