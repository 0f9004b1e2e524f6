#include "app/document/QuendleProblemReport.h"

#include "framework/KxLog.h"

QByteArray QuendleProblemReport::makeReportData(const QString &, const platform::Value &, const QList<QByteArray> &)
{
    KxLog(0, "Problem reports are not available");
    return {};
}

bool QuendleProblemReport::postReport(const QByteArray &, const QString &path)
{
    KxLog(0, "Problem reports cannot be sent (%@)", path);
    return false;
}
