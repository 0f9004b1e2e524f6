#pragma once

// Crontab jobs: reading the current user's crontab and the system crontab into KxCronJob
// objects, writing a job at the end of either, and naming the days of the week.
//
// The user's crontab is listed and installed with the tool "crontab" (the first on PATH) and
// never through a shell; the system crontab is read directly and written with
// KxAuthorizedWriteDataToFile. Crontab bytes are never decoded and encoded again on the way
// back: lines this code does not write go back to the tool byte for byte.
//
// A job line, as read and written here: fields separated by single tabs, in the order
// minutes, hours, days of the month ("dates"), months, days of the week ("days"), then, in
// the system crontab only, the user, and last the command's full path. A job that is
// commented out carries "#", its comment and a space in front of the minutes, in the first
// field ("#off 30\t4\t*\t*\t1-5\t/usr/bin/tool"); a job without a comment is an active job.
// Each time field is "*" or a comma-separated list of numbers and ranges ("1,5-7,30"); steps
// ("*/15") and names ("mon") are not read (the line stays text). Days of the week are 0-6,
// Sunday 0; a 7 reads as 0 (Sunday) at the front.
//
// Main thread only (the tools are waited for).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

enum KxWhichCrontab : int { KxSystemCrontab = 0, KxUserCrontab = 1 };

// The localised name of a day of the week: "weekdaySun" for 0 and 7 ... "weekdaySat" for 6;
// empty for any other number.
QString KxLocalizedDayOfWeekFromCronNumber(int number);
QStringList KxLocalizedDaysOfWeekFromCronNumbers(const QList<int> &numbers);

// The crontab tool (the first "crontab" on PATH); empty when there is none.
QString KxCrontabToolPath();
// Lists the current user's crontab ("crontab -l"): true with its bytes (empty when the user
// has none); false, with a log line, when the tool is missing or the listing failed.
bool KxListUserCrontab(QByteArray *bytes);
// Installs bytes as the current user's crontab ("crontab -"): the tool's exit status, or
// kKxTaskNoStatus when there is no tool.
int KxInstallUserCrontab(const QByteArray &bytes);

// The user's crontab as text (empty when there is none or it cannot be listed).
QString KxReadUserCrontabForCurrentUser();
// The whole system crontab as text; null when it cannot be read.
QString KxReadSystemCrontab();
// The system crontab's path: "/etc/crontab", or the one set for tests (null: back to it).
QString KxSystemCrontabPath();
void KxSetSystemCrontabPathForTesting(const QString &path);

class KxCronJob;
// A crontab line: a job, or the line's own text when it is none.
using KxCrontabEntry = std::variant<KxCronJob, QString>;

class KxCronJob {
public:
    using Field = std::optional<QList<int>>;  // nullopt: not set, or a field that did not parse

    KxCronJob() = default;

    // Null: an active job.
    QString commentOut() const { return commentOut_; }
    void setCommentOut(const QString &comment) { commentOut_ = comment; }
    Field minutes() const { return minutes_; }
    void setMinutes(const Field &values) { minutes_ = values; }
    Field hours() const { return hours_; }
    void setHours(const Field &values) { hours_ = values; }
    Field days() const { return days_; }
    void setDays(const Field &values) { days_ = values; }
    Field dates() const { return dates_; }
    void setDates(const Field &values) { dates_ = values; }
    Field months() const { return months_; }
    void setMonths(const Field &values) { months_ = values; }
    QString user() const { return user_; }
    void setUser(const QString &user) { user_ = user; }
    QString directory() const { return directory_; }
    void setDirectory(const QString &directory) { directory_ = directory; }
    QString filename() const { return filename_; }
    void setFilename(const QString &filename) { filename_ = filename; }

    // The values of a time field: "*" anywhere gives the one string "*"; otherwise the
    // listed numbers and ranges in order (a range whose start is above its end gives none).
    // Nullopt for a step ("/" anywhere), a name, an empty item, or a number above 59.
    struct ParsedField {
        bool star = false;
        QList<int> values;
    };
    static std::optional<ParsedField> arrayFromCrontabField(const QString &field);

    // Parse and store one time field ("*" becomes the field's whole range: minutes 0-59,
    // hours 0-23, dates 1-31, months 1-12, days 0-6); false, and the field unset, when it does
    // not parse.
    bool setMinutesFromCronField(const QString &field);
    bool setHoursFromCronField(const QString &field);
    bool setDaysFromCronField(const QString &field);
    bool setDatesFromCronField(const QString &field);
    bool setMonthsFromCronField(const QString &field);

    // "0,15,30,45".
    static QString crontabFieldFromArray(const QList<int> &values);
    QString crontabMinutesField() const;
    QString crontabHoursField() const;
    QString crontabDaysField() const;
    QString crontabDatesField() const;
    QString crontabMonthsField() const;

    QString description() const;

    // The job's line as appendToFileWhichCrontab writes it (no line end), its program's path
    // as one command word; null when a field is not set, or the comment, user, folder or
    // file name holds a tab or a line break.
    QString crontabLine(KxWhichCrontab which) const;
    // A program's path as one word of the command cron hands the shell: in single quotes, a
    // quote in it written '\'' and each % escaped (cron makes a bare % a line break).
    static QString crontabCommandWord(const QString &path);
    // The path such a word names (a bare word as it stands).
    static QString pathOfCrontabCommandWord(const QString &word);
    // Writes the job at the end of the crontab. False, with a log line, when the line cannot
    // be made, the crontab could not be read (nothing is then written, so nothing is lost),
    // or the write failed.
    bool appendToFileWhichCrontab(KxWhichCrontab which) const;

    // The crontab's lines, each a job or its own text. The user crontab is always the current
    // user's (a warning is logged when user names another). Empty when there is no text.
    static std::vector<KxCrontabEntry> readCronJobsFromWhichCrontab(KxWhichCrontab which, const QString &user);

private:
    bool setField(Field &field, const QString &text, int low, int high, bool days);

    QString commentOut_;
    Field minutes_, hours_, days_, dates_, months_;
    QString user_;
    QString directory_;
    QString filename_;
};
