#pragma once

// Dates: a colloquial phrase for how long ago a moment was, and conversions between our date
// and the other forms a date takes (the 1904-based UTC date-time of old file formats, a
// POSIX timespec).

#include "platform/Value.h"

#include <QString>

#include <cstdint>
#include <ctime>
#include <optional>

// Seconds since 1904-01-01 00:00:00 UTC in 48 bits (high part times 2^32 plus low part) and
// a fraction in 1/65536 s. All zero stands for "no date".
struct KxUTCDateTime {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;

    bool operator==(const KxUTCDateTime &o) const = default;
};

// 1904-01-01 00:00:00 UTC.
platform::Date KxDateForJan1904();

// Whole seconds from 1904 (the fraction is ignored); nullopt for the all-zero value.
std::optional<platform::Date> KxConvertUTCToNSDate(const KxUTCDateTime &utc);
// The date in 1/65536 s since 1904, truncated. No date gives the all-zero value; a date
// before 1904 is clamped to 1904 (also all zero), one beyond the 48 bits of seconds to the
// largest value.
KxUTCDateTime KxConvertNSDateToUTC(const std::optional<platform::Date> &date);
// -1 when a is earlier, 0 when equal, 1 when later.
int KxCompareUTCDateTimes(const KxUTCDateTime &a, const KxUTCDateTime &b);

platform::Date KxConverttimespecToNSDate(const struct timespec &time);
// Seconds since 1970 truncated toward zero, and the rest in nanoseconds truncated toward zero
// (both negative before 1970). Dates beyond what time_t holds are clamped.
struct timespec KxConvertNSDateTotimespec(platform::Date date);

// "oneSecondAgo", "seconds ago" (with the seconds), "oneMinuteAgo", "minutesAgo" (with the
// minutes) as the flags allow, otherwise "today", "yesterday" or "daysAgo" (with the days)
// followed by the localised "atTime" and the local time; every phrase localised. No date:
// "[<localised notReadable>]". `now` is the moment to measure from (the present when absent).
QString KxColloquialDateAndTime(const std::optional<platform::Date> &date, bool allowSeconds, bool allowMinutes,
                                const std::optional<platform::Date> &now = std::nullopt);

// The file's modification date, symbolic links followed; nullopt when it does not exist.
std::optional<platform::Date> KxModificationDateForPath(const QString &path);
