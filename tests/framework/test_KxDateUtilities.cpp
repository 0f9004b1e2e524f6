#include <gtest/gtest.h>

#include "framework/KxDateUtilities.h"
#include "framework/KxLocalizedString.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>

using platform::Date;

namespace {

Date utcDate(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return Date::fromUnix(double(QDateTime(QDate(y, m, d), QTime(hh, mm, ss), QTimeZone::utc()).toSecsSinceEpoch()));
}

}  // namespace

TEST(KxDateUtilities, UTCDateTimesFrom1904)
{
    EXPECT_EQ(KxDateForJan1904(), utcDate(1904, 1, 1));
    EXPECT_FALSE(KxConvertUTCToNSDate(KxUTCDateTime()).has_value());
    EXPECT_EQ(KxConvertNSDateToUTC(std::nullopt), KxUTCDateTime());

    struct Case {
        Date date;
        KxUTCDateTime utc;
    };
    const std::vector<Case> cases = {
        {utcDate(1904, 1, 1, 0, 0, 1), {0, 1, 0}},
        {Date::fromUnix(-2082844800.0 + 1.5), {0, 1, 0x8000}},
        {utcDate(1970, 1, 1), {0, 2082844800u, 0}},
        {utcDate(2040, 2, 6, 6, 28, 16), {1, 0, 0}},  // the low 32 bits wrap here
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KxConvertNSDateToUTC(c.date), c.utc) << c.date.toUnix();
        const std::optional<Date> back = KxConvertUTCToNSDate(c.utc);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->toUnix(), std::floor(c.date.toUnix())) << c.date.toUnix();  // whole seconds
    }

    // Before 1904 (and nonsense) clamps to the epoch, far beyond to the largest value.
    for (double unix : {-2082844800.0 - 0.5, -4.0e9, -1.0e300, -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(KxConvertNSDateToUTC(Date::fromUnix(unix)), KxUTCDateTime()) << unix;
    for (double unix : {1.0e15, 1.0e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(KxConvertNSDateToUTC(Date::fromUnix(unix)), (KxUTCDateTime{0xFFFF, 0xFFFFFFFFu, 0xFFFF})) << unix;

    // Comparison orders as the dates do, each field unsigned.
    const std::vector<Date> ordered = {utcDate(1904, 1, 1, 0, 0, 1), utcDate(1969, 12, 31), utcDate(2001, 1, 1),
                                       Date::fromUnix(978307200.25), utcDate(2040, 2, 6, 6, 28, 16),
                                       utcDate(2100, 1, 1)};
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            const KxUTCDateTime a = KxConvertNSDateToUTC(ordered[i]);
            const KxUTCDateTime b = KxConvertNSDateToUTC(ordered[j]);
            EXPECT_EQ(KxCompareUTCDateTimes(a, b), expected)
                << i << " " << j;
        }
    }
}

TEST(KxDateUtilities, Timespecs)
{
    struct Case {
        double unix;
        time_t seconds;
        long nanoseconds;
    };
    for (const Case c : {Case{0.0, 0, 0}, Case{1.5, 1, 500000000}, Case{-1.5, -1, -500000000},
                         Case{1700000000.25, 1700000000, 250000000}}) {
        const struct timespec ts = KxConvertNSDateTotimespec(Date::fromUnix(c.unix));
        EXPECT_EQ(ts.tv_sec, c.seconds) << c.unix;
        EXPECT_NEAR(double(ts.tv_nsec), double(c.nanoseconds), 1000.0) << c.unix;
        EXPECT_NEAR(KxConverttimespecToNSDate(ts).toUnix(), c.unix, 1e-6);
    }
    const struct timespec huge = KxConvertNSDateTotimespec(Date::fromUnix(1.0e300));
    EXPECT_EQ(huge.tv_sec, std::numeric_limits<time_t>::max());
    const struct timespec nan = KxConvertNSDateTotimespec(Date::fromUnix(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(nan.tv_sec, 0);
    EXPECT_EQ(nan.tv_nsec, 0);

    QTemporaryDir dir;
    QFile f(dir.filePath("file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QDateTime stamp(QDate(2005, 6, 7), QTime(8, 9, 10), QTimeZone::utc());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    const std::optional<Date> modified = KxModificationDateForPath(dir.filePath("file"));
    ASSERT_TRUE(modified.has_value());
    EXPECT_EQ(modified->toUnix(), double(stamp.toSecsSinceEpoch()));
    EXPECT_FALSE(KxModificationDateForPath(dir.filePath("missing")).has_value());
}

TEST(KxDateUtilities, ColloquialPhrases)
{
    // The phrases with a number are formats of the strings table.
    KxSetLocalizedStringsLookup([](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String("seconds ago"))
            return QStringLiteral("%i seconds ago");
        if (key == QLatin1String("minutesAgo"))
            return QStringLiteral("%i minutes ago");
        if (key == QLatin1String("daysAgo"))
            return QStringLiteral("%i days ago");
        return std::nullopt;
    });
    // Noon local time, so that minutes either way stay on the same day.
    const QDateTime noon(QDate(2024, 6, 12), QTime(12, 0, 0));
    const Date now = Date::fromUnix(double(noon.toSecsSinceEpoch()));
    auto ago = [&](double seconds) { return Date{now.seconds - seconds}; };
    auto daysAgo = [&](int days) { return Date::fromUnix(double(noon.addDays(-days).toSecsSinceEpoch()) - 3600); };

    struct Case {
        Date date;
        bool seconds;
        bool minutes;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {ago(30), true, true, "30 seconds ago"},
        {ago(60.9), true, true, "60 seconds ago"},
        {ago(30), false, true, "oneMinuteAgo"},
        {ago(30), false, false, "today atTime 11:59:30"},
        {ago(1), true, false, "oneSecondAgo"},
        {ago(-100), true, false, "oneSecondAgo"},  // the future
        {ago(61), true, false, "today atTime 11:58:59"},
        {ago(119), false, true, "oneMinuteAgo"},
        {ago(120), false, true, "2 minutes ago"},
        {ago(3599), true, true, "59 minutes ago"},
        {ago(3600), false, true, "today atTime 11:00:00"},
        {daysAgo(1), false, false, "yesterday atTime 11:00:00"},
        {daysAgo(3), true, true, "3 days ago atTime 11:00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KxColloquialDateAndTime(c.date, c.seconds, c.minutes, now), QString::fromUtf8(c.expected))
            << c.expected << " " << c.date.toUnix();
    EXPECT_EQ(KxColloquialDateAndTime(std::nullopt, true, true), QStringLiteral("[notReadable]"));
    KxSetLocalizedStringsLookup([](const QString &) -> std::optional<QString> { return std::nullopt; });
}
