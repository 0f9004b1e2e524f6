/*
 * Finds the scheduled-sort line in the bytes of a user's crontab, turns it into numbers and
 * rebuilds the crontab with or without such a line. Reading splits the bytes into lines and tests
 * each by its shape and by the name of its program; the matching line becomes the numbers of a
 * ScheduledSortInfo, and the lines that are not empty and do not match are carried along in it.
 * The writer builds the whole new crontab from that struct alone, so a struct that did not come
 * from a successful listing must not be installed, which its listed flag prevents. Removal is a
 * read, a cleared days mask and a write.
 */
#include "app/controller/QuendleCron.h"

#include "framework/KxCronJob.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The command of a scheduled-sort line: an absolute path, single-quoted or bare, and the
// verbosity after "-v".
const QRegularExpression &legacyCommand()
{
    // Group 1 is a quoted path without its quotes, group 2 a bare path. Both ends are anchored, so
    // a command with anything more after it, such as a redirection, does not match and its line is
    // kept as one of the others.
    static const QRegularExpression command(QStringLiteral(R"(^(?:'(/[^']*)'|(/\S*))(?: -v(\d+))?$)"));
    return command;
}

// The digit that follows the last "-v" of the command; 0 when there is none.
int verbosityOf(const QString &command)
{
    // The last "-v" is taken because the path may hold one too: '/opt/app-v3/Quendle' -v2 gives 2,
    // not 3.
    const qsizetype at = command.lastIndexOf(QStringLiteral("-v"));
    if (at < 0 || at + 2 >= command.size() || !command.at(at + 2).isDigit())
        return 0;
    return command.at(at + 2).digitValue();
}

}  // namespace

QString QuendleCronExecutableName()
{
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    const platform::Value name = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable"));
    return name.isString() && !name.toString().isEmpty() ? name.toString() : bundle->name();
}

bool QuendleCronIsLegacyLine(const QByteArray &line, const QString &executableName)
{
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.startsWith(QLatin1Char('#')))
        return false;
    // Empty fields are kept by the split, so two tabs in a row make a seventh field and the line
    // is not taken; a line separated by spaces gives a single field and is not taken either.
    const QStringList fields = text.split(QLatin1Char('\t'));
    if (fields.size() != 6)
        return false;
    // The five time fields must be time fields a crontab can run.
    for (int i = 0; i < 5; ++i) {
        if (!KxCronJob::arrayFromCrontabField(fields.at(i)))
            return false;
    }
    const QRegularExpressionMatch match = legacyCommand().match(fields.at(5));
    if (!match.hasMatch())
        return false;
    // A group that took no part in the match is empty, while a matched path has at least its
    // leading slash, so an empty group 1 means the bare form.
    const QString path = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    const QString program = path.section(QLatin1Char('/'), -1);
    // An empty executable name must match nothing: without that test it would equal the empty last
    // part of a path that ends in a slash, and any program called "Background" would pass.
    return (!executableName.isEmpty()
            && (program == executableName || program == executableName + QStringLiteral("Background")))
           || program == QLatin1String("Ordinex");
}

int QuendleCronDaysMaskFromField(const QString &field)
{
    if (field.contains(QLatin1Char('*')))
        return 127;
    int mask = 0;
    for (const QString &part : field.split(QLatin1Char(','))) {
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        const int a = (dash < 0 ? part : part.left(dash)).trimmed().toInt(&ok1);
        const int b = dash < 0 ? a : part.mid(dash + 1).trimmed().toInt(&ok2);
        // A part that is not a number or a range of numbers is passed over and the rest still
        // count: "1,x,3" sets bits 1 and 3, which is 10.
        if (!ok1 || !ok2 || a < 0)
            continue;
        if (dash < 0) {
            mask |= 1 << (a % 7);
            continue;
        }
        // "1-5" gives 2+4+8+16+32 = 62, and "5-7" sets bits 5, 6 and 0, which is 97. A range that
        // ends before it starts sets nothing, and the stop at 7 bounds the loop for large numbers.
        for (int day = a; day <= b && day <= 7; ++day)
            mask |= 1 << (day % 7);
    }
    return mask;
}

ScheduledSortInfo QuendleCronScheduledSortInfoFromCrontab(const QByteArray &bytes, const QString &executableName)
{
    ScheduledSortInfo info;
    info.listed = true;
    QList<QByteArray> lines = bytes.split('\n');
    QByteArray scheduled;
    // From the last line to the first: with several scheduled lines, the first in the file
    // wins, and all of them go.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        // The line end that closes the last line leaves an empty piece after the split. It is
        // dropped, since the writer ends each line itself and would otherwise add an empty line at
        // each rewrite. Going backwards keeps the indexes still to be visited valid after a
        // removal.
        if (lines.at(i).isEmpty()) {
            lines.removeAt(i);
        } else if (QuendleCronIsLegacyLine(lines.at(i), executableName)) {
            scheduled = lines.takeAt(i);
            info.foundScheduledLine = true;
        }
    }
    info.othersCrontabLines = lines;
    if (!info.foundScheduledLine)
        return info;

    // Trimmed and split just as in QuendleCronIsLegacyLine, which accepted this line, so there are
    // six fields and the indexes below exist.
    const QStringList fields = QString::fromUtf8(scheduled).trimmed().split(QLatin1Char('\t'));
    info.minute = fields.at(0).toInt();
    info.hour = fields.at(1).toInt();
    info.days = QuendleCronDaysMaskFromField(fields.at(4));
    info.verbosity = verbosityOf(fields.last());
    return info;
}

ScheduledSortInfo QuendleCronReadScheduledSortInfo()
{
    QByteArray bytes;
    if (!KxListUserCrontab(&bytes)) {
        KxLog(0, "Could not list the crontab: no scheduled run read from it, and it is left as it is");
        // A default struct has listed false, which stops both the writer and the removal.
        return {};
    }
    return QuendleCronScheduledSortInfoFromCrontab(bytes, QuendleCronExecutableName());
}

void QuendleCronWriteToCrontabScheduledSortInfo(const ScheduledSortInfo &info)
{
    if (!info.listed) {
        KxLog(0, "The crontab was not read; it is not written");
        return;
    }
    QByteArray bytes;
    for (const QByteArray &line : info.othersCrontabLines)
        bytes += line + '\n';
    // The mask is written as a list, never as a range: 62 becomes "1,2,3,4,5", and Sunday is
    // written as 0.
    if (info.days != 0) {
        QStringList days;
        for (int day = 0; day < 7; ++day) {
            if (info.days & (1 << day))
                days << QString::number(day);
        }
        // The application's folder: the one that holds bin/ of the running program.
        const QString appPath =
            QFileInfo(platform::Bundle::mainBundle()->executablePath()).absoluteDir().absolutePath() + QStringLiteral("/..");
        // The command's path quoted, so that a quote, a space or a % in it stays in it.
        bytes += QStringLiteral("%1\t%2\t*\t*\t%3\t%4 -v%5\n")
                     .arg(info.minute)
                     .arg(info.hour)
                     .arg(days.join(QLatin1Char(',')),
                          KxCronJob::crontabCommandWord(appPath + QStringLiteral("/Contents/MacOS/QuendleBackground")),
                          QString::number(info.verbosity))
                     .toUtf8();
    }
    const int status = KxInstallUserCrontab(bytes);
    KxLog(0, "Wrote the crontab; crontab returned %i", status);
}

void QuendleCronRemoveLegacyJob()
{
    ScheduledSortInfo info = QuendleCronReadScheduledSortInfo();
    if (!info.listed || !info.foundScheduledLine)
        return;
    // A zero mask makes the writer leave out the scheduled line and put back just the others.
    info.days = 0;
    QuendleCronWriteToCrontabScheduledSortInfo(info);
}
