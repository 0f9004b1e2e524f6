#pragma once

// QuendleProblemReport: the report body for the support service and its upload. Only the
// interface is here so far: making a report gives nothing and posting one logs that reports
// cannot be sent.

#include "platform/Value.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QuendleProblemReport {
public:
    // QuendleMakeReportData: the body made from a name, a record and data blobs.
    static QByteArray makeReportData(const QString &name, const platform::Value &record,
                                     const QList<QByteArray> &blobs);
    // QuendlePostReport: posts a body to the support service's report path; true on success.
    static bool postReport(const QByteArray &body, const QString &path);
};
