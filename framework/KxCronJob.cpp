/*
 * Reads crontabs into KxCronJob objects and appends a job to one. Reading decodes the bytes to
 * text, splits it into lines and fields, and keeps a line that does not parse as its own text.
 * Appending does not use that result: it takes the crontab's bytes afresh, adds the line from
 * crontabLine and writes the whole back, through the crontab tool for the user or
 * KxAuthorizedWriteDataToFile for the system. The text of a time field comes in through setField
 * and goes out through crontabFieldFromArray.
 */
#include "framework/KxCronJob.h"

#include "framework/KxAuthorizedWrite.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTask.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"
#include "platform/UserAccount.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Empty means the standard path. Reading and appending both ask KxSystemCrontabPath, so setting
// this for a test redirects both.
QString gSystemCrontabPath;

// Crontab text: UTF-8 where it is, else the system's 8-bit encoding (which any bytes are).
QString crontabText(const QByteArray &bytes)
{
    QString text;
    if (platform::TextEncoding::decode(bytes, platform::kUTF8StringEncoding, &text))
        return text;
    platform::TextEncoding::decode(bytes, platform::TextEncoding::defaultCStringEncoding(), &text);
    return text;
}

QByteArray readSystemCrontabBytes(bool *ok)
{
    QByteArray bytes;
    *ok = platform::FileIO::readAll(KxSystemCrontabPath(), &bytes);
    return bytes;
}

// A number of a time field: digits only, 0 to 59.
std::optional<int> fieldNumber(const QString &text)
{
    // At most two digits keep toInt from overflowing, and the pattern turns away signs and blanks:
    // "+5" and " 5" fail, while "05" reads as 5.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    return n <= 59 ? std::optional<int>(n) : std::nullopt;
}

bool holdsLineBreakOrTab(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\t'));
}

QString arrayDescription(const KxCronJob::Field &field)
{
    // An unset field shows as "(null)" and a set but empty list as "()", so the log tells the two
    // apart.
    if (!field)
        return QStringLiteral("(null)");
    QStringList items;
    for (int v : *field)
        items << QString::number(v);
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString fieldText(const KxCronJob::Field &field)
{
    return field ? KxCronJob::crontabFieldFromArray(*field) : QString();
}

// Bytes without white space at their end.
QByteArray withoutTrailingWhiteSpace(QByteArray bytes)
{
    while (!bytes.isEmpty() && QChar::isSpace(uchar(bytes.back())))
        bytes.chop(1);
    return bytes;
}

}  // namespace

QString KxLocalizedDayOfWeekFromCronNumber(int number)
{
    // Sunday stands at both ends because cron takes 0 and 7 for it; the range test below keeps the
    // index inside these eight entries.
    static const char *const keys[] = {"weekdaySun", "weekdayMon", "weekdayTue", "weekdayWed",
                                       "weekdayThu", "weekdayFri", "weekdaySat", "weekdaySun"};
    if (number < 0 || number > 7)
        return QString(QLatin1String(""));
    return KxLocalizedString(QString::fromLatin1(keys[number]));
}

QStringList KxLocalizedDaysOfWeekFromCronNumbers(const QList<int> &numbers)
{
    // A number out of range leaves an empty name in its place, so positions still match the input.
    QStringList names;
    for (int n : numbers)
        names << KxLocalizedDayOfWeekFromCronNumber(n);
    return names;
}

QString KxCrontabToolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("crontab"));
}

bool KxListUserCrontab(QByteArray *bytes)
{
    // Cleared first, so that a failure, or a user without a crontab, leaves no bytes from an
    // earlier use.
    bytes->clear();
    const QString tool = KxCrontabToolPath();
    if (tool.isEmpty()) {
        KxLog(1, "There is no crontab tool: no crontab to read");
        return false;
    }
    QByteArray output, errors;
    const int status = KxDoShellTask(tool, {QStringLiteral("-l")}, QString(), nullptr, &output, &errors, true);
    // The tool also ends with an error status when the user has no crontab, so only its message
    // separates that case from a real failure. appendToFileWhichCrontab depends on the difference:
    // it may start a first crontab, but must stop after a failed listing.
    const QString errorText = crontabText(errors).trimmed();
    if (status == 0) {
        *bytes = output;
        return true;
    }
    // No crontab is an answer too.
    if (errorText.contains(QStringLiteral("no crontab for"), Qt::CaseInsensitive))
        return true;
    KxLog(0, "KxReadUserCrontabForCurrentUser read crontab, got stderr: \"%@\" (status %i)", errorText, status);
    return false;
}

int KxInstallUserCrontab(const QByteArray &bytes)
{
    const QString tool = KxCrontabToolPath();
    if (tool.isEmpty()) {
        KxLog(0, "There is no crontab tool: the crontab cannot be written");
        return kKxTaskNoStatus;
    }
    QByteArray errors;
    // "crontab -" replaces the whole crontab with its standard input, so bytes must hold every
    // line that is to stay, not just a new one.
    const int status = KxDoShellTask(tool, {QStringLiteral("-")}, QString(), &bytes, nullptr, &errors, true);
    if (status != 0)
        KxLog(0, "Error %i writing user crontab: %@", status, crontabText(errors).trimmed());
    return status;
}

QString KxReadUserCrontabForCurrentUser()
{
    QByteArray bytes;
    // The result is not looked at, so a failed listing and a missing crontab both give empty text.
    // Code that writes the crontab back must call KxListUserCrontab itself to tell them apart.
    KxListUserCrontab(&bytes);
    const QString text = crontabText(bytes);
    KxLog(5, "got user crontabString:%@", text);
    return text;
}

QString KxSystemCrontabPath()
{
    return gSystemCrontabPath.isEmpty() ? QStringLiteral("/etc/crontab") : gSystemCrontabPath;
}

void KxSetSystemCrontabPathForTesting(const QString &path)
{
    gSystemCrontabPath = path;
}

QString KxReadSystemCrontab()
{
    bool ok = false;
    const QByteArray bytes = readSystemCrontabBytes(&ok);
    return ok ? crontabText(bytes) : QString();
}

// ---- KxCronJob

std::optional<KxCronJob::ParsedField> KxCronJob::arrayFromCrontabField(const QString &field)
{
    ParsedField parsed;
    // Steps are not read, not even after a star: "*/15" is not every minute.
    if (field.contains(QLatin1Char('/')))
        return std::nullopt;
    // The values stay empty for a star, because the range it stands for differs from field to
    // field; setField fills it in.
    if (field.contains(QLatin1Char('*'))) {
        parsed.star = true;
        return parsed;
    }
    // "1,5-7" gives 1, 5, 6, 7. An empty item or range end, as in "1,,2" or "5-", fails in
    // fieldNumber, and the whole field fails with it.
    for (const QString &item : field.split(QLatin1Char(','))) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            const std::optional<int> start = fieldNumber(item.left(dash));
            const std::optional<int> end = fieldNumber(item.mid(dash + 1));
            if (!start || !end)
                return std::nullopt;
            for (int v = *start; v <= *end; ++v)
                parsed.values << v;
        } else {
            const std::optional<int> v = fieldNumber(item);
            if (!v)
                return std::nullopt;
            parsed.values << *v;
        }
    }
    return parsed;
}

bool KxCronJob::setField(Field &field, const QString &text, int low, int high, bool days)
{
    const std::optional<ParsedField> parsed = arrayFromCrontabField(text);
    if (!parsed) {
        // A value set earlier must not survive a failed parse: the unset field makes crontabLine
        // refuse the job.
        field.reset();
        return false;
    }
    QList<int> values = parsed->values;
    if (parsed->star) {
        values.clear();
        for (int v = low; v <= high; ++v)
            values << v;
    } else if (days && values.contains(7)) {
        // Sunday written as 7 reads as 0, in front.
        values.removeAll(7);
        // "5-7" was read as 5, 6, 7 and becomes 0, 5, 6.
        values.prepend(0);
    }
    field = values;
    return true;
}

bool KxCronJob::setMinutesFromCronField(const QString &field)
{
    return setField(minutes_, field, 0, 59, false);
}

bool KxCronJob::setHoursFromCronField(const QString &field)
{
    return setField(hours_, field, 0, 23, false);
}

bool KxCronJob::setDaysFromCronField(const QString &field)
{
    // Only this field passes true: in the others 7 is an ordinary minute, hour, date or month and
    // must stay as it is.
    return setField(days_, field, 0, 6, true);
}

bool KxCronJob::setDatesFromCronField(const QString &field)
{
    return setField(dates_, field, 1, 31, false);
}

bool KxCronJob::setMonthsFromCronField(const QString &field)
{
    return setField(months_, field, 1, 12, false);
}

QString KxCronJob::crontabFieldFromArray(const QList<int> &values)
{
    QStringList items;
    for (int v : values)
        items << QString::number(v);
    return items.join(QLatin1Char(','));
}

QString KxCronJob::crontabMinutesField() const
{
    return fieldText(minutes_);
}

QString KxCronJob::crontabHoursField() const
{
    return fieldText(hours_);
}

QString KxCronJob::crontabDaysField() const
{
    return fieldText(days_);
}

QString KxCronJob::crontabDatesField() const
{
    return fieldText(dates_);
}

QString KxCronJob::crontabMonthsField() const
{
    return fieldText(months_);
}

QString KxCronJob::description() const
{
    const auto orNull = [](const QString &s) { return s.isNull() ? QStringLiteral("(null)") : s; };
    // The first arg call fills %1 to %9 and the second %10 to %14. The free texts go in together
    // in the last call, so a "%1" inside a file name or comment is not taken for a place to fill.
    return QStringLiteral("KxCronJob:\n    minutes: %1 (%2)\n     hours: %3 (%4)\n      days: %5 (%6)\n     dates: %7 (%8)\n"
                          "    months: %9 (%10)\ncommentOut: %11\n      user: %12\n directory: %13\n  filename: %14")
        .arg(crontabMinutesField(), arrayDescription(minutes_), crontabHoursField(), arrayDescription(hours_),
             crontabDaysField(), arrayDescription(days_), crontabDatesField(), arrayDescription(dates_),
             crontabMonthsField())
        .arg(arrayDescription(months_), orNull(commentOut_), orNull(user_), orNull(directory_), orNull(filename_));
}

QString KxCronJob::crontabLine(KxWhichCrontab which) const
{
    // An unset time field would leave a column blank, and a job without a file name has no command
    // to run.
    if (!minutes_ || !hours_ || !dates_ || !months_ || !days_ || filename_.isEmpty())
        return QString();
    // A tab or a line break would make fields, or lines, of its own.
    for (const QString *text : {&commentOut_, &user_, &directory_, &filename_}) {
        if (holdsLineBreakOrTab(*text))
            return QString();
    }
    // Cron runs a system job as the user named in its sixth column, so that line cannot be made
    // without one. The user crontab has no such column, and there user_ is left out.
    if (which == KxSystemCrontab && user_.isEmpty())
        return QString();
    // The order in the file (dates, months, days) is not the order of the members. Swapping two
    // columns could still give a valid line, but one that runs at other times.
    QString line = QStringList{crontabMinutesField(), crontabHoursField(), crontabDatesField(), crontabMonthsField(),
                               crontabDaysField()}
                       .join(QLatin1Char('\t'));
    if (which == KxSystemCrontab)
        line += QLatin1Char('\t') + user_;
    // Folder "/usr/bin" and file "tool" give "/usr/bin/tool". The test for a slash at the end
    // keeps the root folder from giving "//tool".
    const QString path = directory_.isEmpty() ? filename_
                         : directory_.endsWith(QLatin1Char('/')) ? directory_ + filename_
                                                                  : directory_ + QLatin1Char('/') + filename_;
    line += QLatin1Char('\t') + crontabCommandWord(path);
    // Null, not merely empty, marks an active job: an empty comment still puts "# " in front of
    // the minutes and so keeps the job switched off.
    if (!commentOut_.isNull())
        line = QLatin1Char('#') + commentOut_ + QLatin1Char(' ') + line;
    return line;
}

QString KxCronJob::crontabCommandWord(const QString &path)
{
    // The path /opt/it's 5% becomes '/opt/it'\''s 5\%'. A single-quoted shell string cannot hold a
    // quote, so the string is closed, an escaped quote added and the string opened again.
    QString word = path;
    word.replace(QLatin1String("'"), QLatin1String("'\\''"));
    word.replace(QLatin1String("%"), QLatin1String("\\%"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

QString KxCronJob::pathOfCrontabCommandWord(const QString &word)
{
    // The size test keeps a lone quote, which is both the first and the last character, from
    // passing as a quoted word.
    if (word.size() < 2 || !word.startsWith(QLatin1Char('\'')) || !word.endsWith(QLatin1Char('\'')))
        return word;
    QString path = word.mid(1, word.size() - 2);
    path.replace(QLatin1String("'\\''"), QLatin1String("'"));
    path.replace(QLatin1String("\\%"), QLatin1String("%"));
    return path;
}

bool KxCronJob::appendToFileWhichCrontab(KxWhichCrontab which) const
{
    // The line is made before the crontab is read, so a job that cannot be written ends here
    // without touching it.
    const QString line = crontabLine(which);
    if (line.isNull()) {
        KxLog(0, "Not writing a crontab job with a missing field, or a tab or line break in a field:\n%@",
              description());
        return false;
    }
    bool read = false;
    QByteArray current;
    if (which == KxUserCrontab)
        read = KxListUserCrontab(&current);
    else
        current = readSystemCrontabBytes(&read);
    if (!read) {
        // Writing now would lose what the crontab holds.
        KxLog(0, "Could not read the crontab; the job was not written");
        return false;
    }
    // The lines already there go back as they were; cron wants a line end after the last.
    QByteArray bytes = withoutTrailingWhiteSpace(current);
    if (!bytes.isEmpty())
        bytes += "\n\n";
    // A crontab holding one line "A" becomes "A", a blank line and the job with its line feed; an
    // empty crontab gets just the job.
    bytes += line.toUtf8() + '\n';

    if (which == KxUserCrontab)
        return KxInstallUserCrontab(bytes) == 0;
    if (!KxAuthorizedWriteDataToFile(bytes, KxSystemCrontabPath())) {
        KxLog(0, "Error writing system crontab");
        return false;
    }
    return true;
}

std::vector<KxCrontabEntry> KxCronJob::readCronJobsFromWhichCrontab(KxWhichCrontab which, const QString &user)
{
    QString text;
    if (which == KxUserCrontab) {
        if (user != platform::UserAccount::currentUserName())
            KxLog(0, "WARNING!! readCronJobsFromWhichFile:KxUserCrontab can only get crontab for current user!");
        text = KxReadUserCrontabForCurrentUser();
    } else {
        text = KxReadSystemCrontab();
    }
    std::vector<KxCrontabEntry> entries;
    if (text.isEmpty())
        return entries;

    // Five time fields and the command; the system crontab has the user between them.
    const int fieldCount = which == KxUserCrontab ? 6 : 7;
    // Text that ends in a line feed gives one last empty piece, which is returned as an empty text
    // entry.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        qsizetype begin = 0, end = line.size();
        while (begin < end && (line.at(begin) == QLatin1Char(' ') || line.at(begin) == QLatin1Char('\t')))
            ++begin;
        while (end > begin && (line.at(end - 1) == QLatin1Char(' ') || line.at(end - 1) == QLatin1Char('\t')))
            --end;
        // Only tabs separate fields: a line laid out with spaces stays a single field, fails the
        // count and is kept as text. The trimming serves the parse alone, since a text entry gets
        // the line untrimmed.
        const QStringList fields = line.mid(begin, end - begin).split(QLatin1Char('\t'));
        KxLog(5, "cronJobFields:\n%@", fields);

        KxCronJob job;
        bool ok = fields.size() == fieldCount;
        if (ok) {
            // "#comment 30": a job commented out; "30": an active one.
            QStringList words = fields.at(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The last word is the minutes and the words before it are the comment: "#off for now
            // 30" gives "off for now" and 30. In "#30" nothing stands apart from the number, so
            // "#30" itself is tried as the minutes, fails, and the line stays text.
            const QString minutes = words.isEmpty() ? QString() : words.takeLast();
            const QString comment = words.join(QLatin1Char(' '));
            if (!comment.isEmpty()) {
                ok = comment.startsWith(QLatin1Char('#'));
                job.setCommentOut(comment.mid(1));
            }
            ok = ok && job.setMinutesFromCronField(minutes) && job.setHoursFromCronField(fields.at(1))
                 && job.setDatesFromCronField(fields.at(2)) && job.setMonthsFromCronField(fields.at(3))
                 && job.setDaysFromCronField(fields.at(4));
        }
        if (ok) {
            const QString path = pathOfCrontabCommandWord(fields.last());
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            // "/usr/bin/tool" splits into "/usr/bin" and "tool", "/tool" into "/" and "tool", and
            // a bare "tool" gets an empty folder; crontabLine joins each of them back to the same
            // path. A path ending in a slash has no file name, and its line is kept as text.
            job.setDirectory(slash < 0 ? QString(QLatin1String("")) : slash == 0 ? QStringLiteral("/") : path.left(slash));
            job.setFilename(path.mid(slash + 1));
            // In a system line fieldCount - 2 is index 5, the column just before the command. A
            // user line names no user, so the caller's name is stored.
            job.setUser(which == KxSystemCrontab ? fields.at(fieldCount - 2) : user);
            ok = !job.filename().isEmpty();
        }
        if (ok) {
            entries.emplace_back(std::move(job));
        } else {
            entries.emplace_back(line);
        }
    }
    KxLog(5, "Found %i cron jobs", int(entries.size()));
    return entries;
}
