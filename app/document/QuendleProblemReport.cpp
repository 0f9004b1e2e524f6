/*
 * Assembles a problem report as one text body and posts it over HTTPS, letting the user retry
 * until the server thanks them or they give up. The body carries a name, the bundle version, a
 * record, filtered settings and any extra blobs, with the binary parts in Base64. The remaining
 * functions supply the address, the progress text, the test of the reply and the list of
 * attachments shown to the user.
 */
#include "app/document/QuendleProblemReport.h"

#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxBase64Codec.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxSynchronousHTTP.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

using platform::Value;

namespace {

// Matches anywhere in the key and in any case, so "SavedPasswordCount" is held back although its
// value may be just a number.
bool isSecretKey(const QString &key)
{
    for (const char *word : {"password", "passwd", "cookie", "signature"})
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

platform::Dict QuendleProblemReport::preferencesForReport()
{
    // What the consent text promises and no more: the switches and numbers of the settings.
    // Texts, lists and tables hold the user's own data (collections' names and accounts,
    // file paths, the comments and shortcuts of items) and stay here.
    const Value domain = platform::UserDefaults::persistentDomainForName(platform::UserDefaults::applicationIdentifier());
    // Stays empty when the domain isn't a dictionary. An entry must pass both tests below, so a
    // new setting holding text is left out without being named anywhere.
    platform::Dict kept;
    if (domain.isDict())
        for (const auto &[key, value] : domain.dict())
            if (value.isNumber() && !isSecretKey(key))
                kept.insert(key, value);
    return kept;
}

QByteArray QuendleProblemReport::makeReportData(const QString &name, const platform::Value &record,
                                                const QList<QByteArray> &blobs)
{
    // Follows every part, the last included: with two blobs the body has four fixed parts and two
    // more, so six separators. A reader depends on this order.
    const QByteArray separator(kSeparator);
    QByteArray body = name.toUtf8() + separator + gCFBundleVersion.toUtf8() + separator;
    // Base64 keeps the binary property list within plain text, which postReport needs because it
    // turns the whole body into a string.
    body += KxBase64DataFromData(platform::PropertyList::writeBinary(record)) + separator;
    const platform::Dict preferences = preferencesForReport();
    KxLog(5, "The report carries %i settings", int(preferences.size()));
    body += KxBase64DataFromData(platform::PropertyList::writeBinary(Value(preferences))) + separator;
    for (const QByteArray &blob : blobs)
        body += KxBase64DataFromData(blob) + separator;
    return body;
}

QString QuendleProblemReport::reportURL(const QString &path)
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    QString host = defaults.stringForKey(QStringLiteral("supportServiceHost"));
    if (host.isEmpty())
        host = QStringLiteral("quendle.org");
    const int64_t port = defaults.integerForKey(QStringLiteral("supportServicePort"));
    QString url = QStringLiteral("https://") + host;
    // 443 is the default for https and is left out, as are values outside the port range: 8443
    // adds ":8443", while 0 or 70000 adds nothing. The path gets its slash below, so pass it
    // without a leading one.
    if (port > 0 && port < 65536 && port != 443)
        url += QLatin1Char(':') + QString::number(port);
    return url + QLatin1Char('/') + path;
}

QString QuendleProblemReport::sendingText(qsizetype bodyLength)
{
    // Whole thousands of bytes, rounded down: 1999 shows as 1 KB and 999 as 0 KB.
    return QStringLiteral("%1: %2 KB").arg(KxLocalized("sending")).arg(bodyLength / 1000);
}

bool QuendleProblemReport::replyIsThanks(const QString &reply)
{
    // Case matters here: "thank you" in small letters doesn't count.
    return reply.contains(QLatin1String("Thank you"));
}

QStringList QuendleProblemReport::attachmentLines(const QStringList &fileDescriptions)
{
    QStringList lines;
    lines << KxLocalized("reportAttachments");
    for (const QString &file : fileDescriptions)
        lines << QStringLiteral("  ") + file;
    // Added whatever the list holds, since the settings go with every report; without files the
    // result is two lines.
    lines << QStringLiteral("  ") + KxLocalized("reportAttachesSettings");
    return lines;
}

bool QuendleProblemReport::postReport(const QByteArray &body, const QString &path)
{
    KxAlert &alert = KxAlert::sharedAlert();
    // Paired with popConfiguration at the end. Both ways out of the loop are breaks, so the pop is
    // always reached; a return inside the loop would skip it.
    const QString id = alert.pushConfiguration(QStringLiteral("QuendlePostReport"));
    const QString url = reportURL(path);
    bool thanked = false;
    for (;;) {
        KxLog(0, "Uploading data...");
        alert.removeAllSubviews();
        alert.setShowsProgressBar(true);
        alert.setIndeterminate(true);
        alert.setProgressBarShouldAnimate(true);
        alert.setSmallText(sendingText(body.size()));
        alert.setSmallTextAlignment(2);
        alert.display();
        alert.show();
        // The whole body again on every try: its bytes are text (UTF-8 and Base64).
        KxSynchronousHTTP request(url, QStringLiteral("POST"), QString::fromUtf8(body), QString(), QString(), 1200.0,
                                  QString());
        request.setRawHeader("Fetchback", "Quendle");
        request.start();
        // Blocks until the request ends; the response is read only after this.
        request.waitUntilDone();
        KxLog(0, "Done sending data");
        const QString reply = QString::fromUtf8(request.responseData());
        // A finished request isn't enough: a reply without the thanks, such as an error page,
        // takes the failure branch.
        thanked = request.responseState() == KxSynchronousHTTP::Done && replyIsThanks(reply);
        // Falls back to the address posted to when the response carries none.
        const QString from = request.response().url.isEmpty() ? url : request.response().url.toString();
        const QString readable = QStringLiteral("Received from:\n%1\n\nMessage:\n%2").arg(from, reply);
        KxLog(5, "readableResult=\n%@", readable);
        alert.removeAllSubviews();
        alert.setSmallText(readable);
        alert.setSmallTextAlignment(0);
        if (thanked) {
            alert.setTitleText(QStringLiteral("Response"));
            alert.setFirstButtonTitle(KxLocalized("ok"));
            // Cleared because a failed try earlier in this loop gave the shared alert a cancel
            // button.
            alert.setSecondButtonTitle(QString());
            alert.display();
            alert.runModalDialog();
            break;
        }
        alert.setTitleText(QStringLiteral("Connection Failed"));
        alert.setFirstButtonTitle(KxLocalized("retry"));
        alert.setSecondButtonTitle(KxLocalized("cancel"));
        alert.display();
        alert.runModalDialog();
        // Only an answer of 1 goes round again with the same body; any other leaves with thanked
        // still false.
        if (alert.alertReturn() != 1)
            break;
    }
    alert.popConfiguration(id);
    return thanked;
}
