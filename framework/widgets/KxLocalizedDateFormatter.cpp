/*
 * The constructor asks the system locale for a date pattern and a time pattern and joins them into
 * one string, which stringForObjectValue applies to each date.
 */
#include "framework/widgets/KxLocalizedDateFormatter.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

QLocale::FormatType formatType(KxLocalizedDateFormatter::Style style)
{
    // This relies on the enum's order: LongStyle and FullStyle take the long form, ShortStyle and
    // MediumStyle the short one.
    return style >= KxLocalizedDateFormatter::LongStyle ? QLocale::LongFormat : QLocale::ShortFormat;
}

}  // namespace

KxLocalizedDateFormatter::KxLocalizedDateFormatter(Style dateStyle, Style timeStyle)
{
    const QLocale locale = QLocale::system();
    QStringList parts;
    if (dateStyle != NoStyle)
        parts << locale.dateFormat(formatType(dateStyle));
    if (timeStyle != NoStyle)
        parts << locale.timeFormat(formatType(timeStyle));
    format_ = parts.join(QLatin1Char(' '));
}

QString KxLocalizedDateFormatter::stringForObjectValue(const platform::Value &value) const
{
    if (!value.isDate())
        return value.debugDescription();
    const double unix = value.toDate().toUnix();
    // Floor keeps times before 1970 from rounding forward: -0.0005 s is -0.5 ms and becomes -1,
    // not 0.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(unix * 1000.0)));
    return QLocale::system().toString(when, format_);
}

bool KxLocalizedDateFormatter::getObjectValue(platform::Value *, const QString &, QString *errorDescription) const
{
    if (errorDescription)
        *errorDescription = QStringLiteral("unimplemented");
    return false;
}
