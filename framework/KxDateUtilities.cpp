/*
 * Converts dates between platform::Date, the 1904-based KxUTCDateTime and struct timespec, and
 * puts a date's age into words. The arithmetic is done in double seconds, and results are brought
 * into range before they become integers. A missing date travels as nullopt:
 * KxModificationDateForPath returns it when a file cannot be examined, and KxColloquialDateAndTime
 * turns it into a bracketed text.
 */
#include "framework/KxDateUtilities.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// 1904-01-01 to 1970-01-01: 66 years, 17 of them leap years.
constexpr double kSeconds1904To1970 = 2082844800.0;

// A localised text used as a format with one integer directive.
QString localizedFormat(const char *key, int64_t value)
{
    const QByteArray format = KxLocalizedString(QString::fromUtf8(key)).toUtf8();
    return kxlog::format(format.constData(), {kxlog::Arg(value)});
}

// Truncation toward zero into the range of T (NaN gives 0).
template <typename T>
T clampedTruncation(double value)
{
    // Casting NaN or a value out of range to an integer is undefined in C++, so these cases are
    // settled before the cast at the end.
    if (std::isnan(value))
        return 0;
    // The largest value of T is rounded up as a double, so the test is >=.
    if (value >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (value <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(value);
}

QDateTime localDateTime(platform::Date date)
{
    // Rounding down keeps the order of times before 1970: half a millisecond before the epoch
    // gives -1, where truncation would give 0.
    return QDateTime::fromMSecsSinceEpoch(clampedTruncation<qint64>(std::floor(date.toUnix() * 1000.0)), Qt::LocalTime);
}

}  // namespace

platform::Date KxDateForJan1904()
{
    static const platform::Date jan1904 = platform::Date::fromUnix(-kSeconds1904To1970);
    return jan1904;
}

std::optional<platform::Date> KxConvertUTCToNSDate(const KxUTCDateTime &utc)
{
    // All zeros stands for "no date", which is also what KxConvertNSDateToUTC returns for nullopt.
    if (utc == KxUTCDateTime())
        return std::nullopt;
    const uint64_t seconds = (uint64_t(utc.highSeconds) << 32) | utc.lowSeconds;
    return platform::Date::fromUnix(double(seconds) - kSeconds1904To1970);
}

KxUTCDateTime KxConvertNSDateToUTC(const std::optional<platform::Date> &date)
{
    if (!date)
        return {};
    // Ticks are 1/65536 of a second, so the 64-bit count splits into 48 bits of seconds and 16 of
    // fraction. A date 1.5 seconds after the start of 1904 is 98304 ticks: high 0, low 1, fraction
    // 32768.
    const double ticks = (date->toUnix() + kSeconds1904To1970) * 65536.0;
    // Before 1904 (and NaN) there is nothing to count: the epoch itself.
    uint64_t v = 0;
    if (ticks >= 18446744073709551616.0)  // 2^64
        v = std::numeric_limits<uint64_t>::max();
    else if (ticks > 0)
        v = uint64_t(ticks);
    return {uint16_t(v >> 48), uint32_t(v >> 16), uint16_t(v)};
}

int KxCompareUTCDateTimes(const KxUTCDateTime &a, const KxUTCDateTime &b)
{
    // The most significant part is compared first; a lower part counts only when those above it
    // are equal.
    if (a.highSeconds != b.highSeconds)
        return a.highSeconds < b.highSeconds ? -1 : 1;
    if (a.lowSeconds != b.lowSeconds)
        return a.lowSeconds < b.lowSeconds ? -1 : 1;
    if (a.fraction != b.fraction)
        return a.fraction < b.fraction ? -1 : 1;
    return 0;
}

platform::Date KxConverttimespecToNSDate(const struct timespec &time)
{
    // A double holds a present-day time to about a quarter of a microsecond, so the last digits of
    // the nanoseconds are lost.
    return platform::Date::fromUnix(double(time.tv_sec) + double(time.tv_nsec) / 1e9);
}

struct timespec KxConvertNSDateTotimespec(platform::Date date)
{
    const double t = date.toUnix();
    struct timespec result {};
    result.tv_sec = clampedTruncation<time_t>(t);
    // 1.25 gives 1 second and 250000000 nanoseconds. When the seconds were clamped, the remainder
    // is no longer a fraction of a second, and the nanoseconds become 0; an infinite time is
    // caught here for the same reason.
    const double rest = std::isfinite(t) ? (t - double(result.tv_sec)) * 1e9 : 0.0;
    result.tv_nsec = clampedTruncation<long>(std::fabs(rest) < 1e9 ? rest : 0.0);
    return result;
}

QString KxColloquialDateAndTime(const std::optional<platform::Date> &date, bool allowSeconds, bool allowMinutes,
                                const std::optional<platform::Date> &now)
{
    if (!date)
        return QStringLiteral("[%1]").arg(KxLocalizedString(QStringLiteral("notReadable")));

    const platform::Date present = now.value_or(platform::Date::now());
    const int64_t s = clampedTruncation<int64_t>(present.seconds - date->seconds);
    const QDateTime then = localDateTime(*date);
    const QDateTime current = localDateTime(present);
    const int64_t d = int64_t(current.date().dayOfYear() - then.date().dayOfYear()) +
                      int64_t(current.date().year() - then.date().year()) * 365;

    // These tests have only upper bounds, so their order matters. An age of 90 seconds is
    // "oneMinuteAgo" and 150 seconds is 2 minutes. Without allowSeconds, 30 seconds also falls to
    // "oneMinuteAgo"; without either flag the text goes straight to the day and time.
    if (allowSeconds && s <= 1)
        return KxLocalizedString(QStringLiteral("oneSecondAgo"));
    if (allowSeconds && s <= 60)
        return localizedFormat("seconds ago", s);
    if (allowMinutes && s <= 119)
        return KxLocalizedString(QStringLiteral("oneMinuteAgo"));
    if (allowMinutes && s <= 3599)
        return localizedFormat("minutesAgo", s / 60);

    QString day;
    if (d == 0)
        day = KxLocalizedString(QStringLiteral("today"));
    else if (d == 1)
        day = KxLocalizedString(QStringLiteral("yesterday"));
    else
        day = localizedFormat("daysAgo", d);
    return QStringLiteral("%1 %2 %3").arg(day, KxLocalizedString(QStringLiteral("atTime")),
                                          then.toString(QStringLiteral("HH:mm:ss")));
}

std::optional<platform::Date> KxModificationDateForPath(const QString &path)
{
    struct stat st {};
    // stat follows symbolic links, so a link gives its target's date, and a link whose target is
    // gone gives nullopt.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return KxConverttimespecToNSDate(st.st_mtim);
}
