#pragma once

// The daily scheduled sort that releases 1 and 2 put into the user's crontab, and its
// removal. Such a line reads, fields separated by tabs:
//
//   30	4	*	*	1-5	'/Applications/Quendle.app/Contents/MacOS/QuendleBackground' -v2
//
// minute, hour, two "*" fields, the days of the week, then the old background program's path
// (single-quoted) and its verbosity after "-v". Only a line of exactly that shape whose
// program is the application's executable, that name followed by "Background", or the
// earlier product Ordinex is taken for one; a comment or any other line that merely names the
// program stays.
//
// The crontab is rewritten only when it could be listed (or there was none) and held such a
// line: a listing that fails, or a missing crontab tool, leaves the crontab alone. Every other
// line goes back byte for byte, in order; empty lines are dropped.

#include <QByteArray>
#include <QList>
#include <QString>

struct ScheduledSortInfo {
    int hour = 0;
    int minute = 0;
    int verbosity = 0;
    // Days of the week, bit 0 Sunday; 0 when no scheduled run was found.
    int days = 0;
    // The crontab's other lines, in order, as they were (without line ends).
    QList<QByteArray> othersCrontabLines;
    // Whether the crontab could be listed (no crontab counts as listed), and whether it held
    // a scheduled-sort line.
    bool listed = false;
    bool foundScheduledLine = false;
};

// The executable names whose lines are legacy: the main bundle's "CFBundleExecutable" (its
// name when it has none).
QString QuendleCronExecutableName();
// Whether one crontab line is a scheduled-sort line of an early release (or of Ordinex).
bool QuendleCronIsLegacyLine(const QByteArray &line, const QString &executableName);
// The scheduled run and the other lines of a crontab's bytes.
ScheduledSortInfo QuendleCronScheduledSortInfoFromCrontab(const QByteArray &bytes, const QString &executableName);

// Lists the user's crontab ("crontab -l") and reads it as above; nothing listed: days 0.
ScheduledSortInfo QuendleCronReadScheduledSortInfo();
// Installs the other lines, each followed by a line end, and, only when the days mask is not
// 0, the scheduled line. Nothing is written for a crontab that was not listed.
void QuendleCronWriteToCrontabScheduledSortInfo(const ScheduledSortInfo &info);
// Reads the crontab and, when it held a scheduled-sort line, writes it back without one.
void QuendleCronRemoveLegacyJob();
// A day-of-week field as a mask: "*" 127; each number sets bit (number mod 7); a range a-b
// sets bits a to b, 7 meaning Sunday (bit 0).
int QuendleCronDaysMaskFromField(const QString &field);
