#pragma once

// QuendleProblemReport: a problem report for the support service and its upload. The body is
// the caller's text, the application's version, the reviewed contact and system information,
// the application's settings (without any password, cookie or account signature) and the
// caller's data blobs, each followed by the separator, all but the first two in Base64. The
// upload goes over https to the host of the settings "supportServiceHost" and
// "supportServicePort", behind the shared alert, until the service says "Thank you" or the
// user cancels.

#include "platform/Value.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QuendleProblemReport {
public:
    static constexpr const char *kSeparator = "<<<<>>>>";

    // QuendleMakeReportData: the body made from a name, a record and data blobs.
    static QByteArray makeReportData(const QString &name, const platform::Value &record,
                                     const QList<QByteArray> &blobs);
    // The application's settings as they go with a report: those that are switches or
    // numbers (no text, list or table: they hold names, addresses, paths and comments), none
    // whose key names a password, a cookie or a signature.
    static platform::Dict preferencesForReport();
    // The address of a report path on the support service.
    static QString reportURL(const QString &path);
    // "Sending: 2500 KB" for a body of 2 500 000 bytes.
    static QString sendingText(qsizetype bodyLength);
    // The service's thanks: "Thank you" anywhere in the reply.
    static bool replyIsThanks(const QString &reply);
    // QuendlePostReport: posts a body to the support service's report path; true when the
    // service thanked, false when the user gave up.
    static bool postReport(const QByteArray &body, const QString &path);
    // What the user reviews before a report is sent: one line per attached file and for the
    // settings.
    static QStringList attachmentLines(const QStringList &fileDescriptions);
};
