/*
 * Locates a browser's profiles for a given home and checks whether a bookmarks backup is newer
 * than the main bookmarks file. A profile lookup goes from the home to the browser's folder, to
 * profiles.ini there, and then to the section that holds the profile's name, by plain text search.
 * The backup check is split in two: a scan that inspects dates and composes the texts, and a
 * wrapper that shows them through the CollectionServices hooks. An empty home stands for this
 * user's throughout.
 */
#include "app/stores/FirefoxProfiles.h"

#include "app/stores/CollectionRoots.h"
#include "app/stores/CollectionServices.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/StringExtras.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

QString homeOrThisUsers(const QString &home)
{
    return home.isEmpty() ? CollectionRoots::current().home : home;
}

bool isThisUsersHome(const QString &home)
{
    // Both sides are cleaned, so a trailing slash or a "." in the given home does not make it look
    // like another user's.
    return home.isEmpty() || QDir::cleanPath(home) == QDir::cleanPath(CollectionRoots::current().home);
}

// The browser's folder on this system, in this user's home ("~/.mozilla/firefox").
QString nativeBrowserFolder(const QString &browser)
{
    return CollectionRoots::current().home + QStringLiteral("/.mozilla/") + browser.toLower();
}

bool readText(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(file.readAll());
    // A read that fails midway also answers false, though text has already been overwritten by
    // then.
    return file.error() == QFileDevice::NoError;
}

// The value of "key=" on a line of the section that holds position pos; null when absent.
QString sectionValue(const QString &text, qsizetype pos, const QString &key)
{
    // A section starts at a "[" that begins a line. The search runs backwards from pos; when it
    // finds nothing, the section is taken to start at the top of the text, and otherwise the added
    // 1 steps over the newline.
    qsizetype start = text.lastIndexOf(QStringLiteral("\n["), pos);
    start = start < 0 ? 0 : start + 1;
    qsizetype end = text.indexOf(QStringLiteral("\n["), pos);
    if (end < 0)
        end = text.size();
    const QString prefix = key + QLatin1Char('=');
    qsizetype lineStart = start;
    while (lineStart < end) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        // The key has to begin the line, so "Path" does not match inside a longer key. The first
        // such line of the section wins.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).toString();
        lineStart = lineEnd + 1;
    }
    return QString();
}

// A date as the logs and alerts show it: "2008-01-31 12:00:00 +0100".
QString describeDate(const QDateTime &date)
{
    const int offset = date.offsetFromUtc() / 60;
    // Sign and size are handled apart, because dividing a negative offset would put a minus on
    // both parts: -90 minutes has magnitude 90 and prints as "-0130".
    const int magnitude = offset < 0 ? -offset : offset;
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

struct Candidate {
    QString fileName;
    QDateTime date;  // invalid when unreadable
};

}  // namespace

QString QuendleAppSupportPath(const QString &home)
{
    return homeOrThisUsers(home) + QStringLiteral("/Library/Application Support");
}

QString QuendleBrowserSupportPath(const QString &browser, const QString &home)
{
    // The native folder is built from this user's home, so it must not be offered for another one.
    // It also needs a profiles.ini; otherwise the "Library" layout is used, as for a home brought
    // from another system.
    if (isThisUsersHome(home)) {
        const QString native = nativeBrowserFolder(browser);
        if (QFileInfo(native + QStringLiteral("/profiles.ini")).isFile())
            return native;
    }
    return QuendleAppSupportPath(home) + QLatin1Char('/') + browser;
}

QString QuendleProfilesIniPath(const QString &browser, const QString &home)
{
    return QuendleBrowserSupportPath(browser, home) + QStringLiteral("/profiles.ini");
}

QStringList QuendleFirefoxProfileNames(const QString &browser, QString *log)
{
    const QString path = QuendleProfilesIniPath(browser);
    QString ignored;
    // Without a log the text goes into a throwaway string, which spares the code below a test at
    // each step.
    QString &out = log ? *log : ignored;
    out += kxlog::format("   %@ requires profile(s) listed in file:\n%@\n", {browser, path});
    if (log && !QFileInfo::exists(path))
        out += kxlog::format("      %@ does not exist.\n", {path});
    QString text;
    // An unreadable file gives the same empty list as one without names; the log alone tells them
    // apart.
    if (!readText(path, &text)) {
        out += kxlog::format("   Could not read file %@\n", {path});
        return {};
    }
    out += kxlog::format("Read file data -->>>>>\n%@\n<<<<<--end of file\n", {text});

    QStringList names;
    const QString tag = QStringLiteral("Name=");
    qsizetype pos = 0;
    // Each search resumes at the end of the previous name, so names come out in file order,
    // duplicates included. A last line without a newline runs to the end of the text.
    while ((pos = text.indexOf(tag, pos)) >= 0) {
        pos += tag.size();
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = text.size();
        const QString name = text.mid(pos, end - pos);
        out += kxlog::format("   scanned Name=%@\n", {name});
        names.append(name);
        pos = end;
    }
    return names;
}

bool QuendleHasMultipleFirefoxProfiles(const QString &browser)
{
    // A missing or unreadable profiles.ini counts as not having several profiles.
    return QuendleFirefoxProfileNames(browser).size() > 1;
}

QString QuendleFirefoxProfilePath(const QString &browser, const QString &profile, const QString &home)
{
    const QString iniPath = QuendleProfilesIniPath(browser, home);
    QString text;
    if (!readText(iniPath, &text))
        return QString();
    // The newline is part of the search text, so that profile "def" does not match the line
    // "Name=default".
    const QString line = QStringLiteral("Name=") + profile + QLatin1Char('\n');
    qsizetype pos = text.indexOf(line);
    // A hit in the middle of a line is passed over. The loop stops at a hit that begins a line, at
    // position 0, or at -1 when nothing is left.
    while (pos > 0 && text.at(pos - 1) != QLatin1Char('\n'))
        pos = text.indexOf(line, pos + 1);
    if (pos < 0)
        return QString();

    const QString isRelativeText = sectionValue(text, pos, QStringLiteral("IsRelative"));
    bool ok = false;
    const int isRelative = isRelativeText.trimmed().toInt(&ok);
    const QString path = sectionValue(text, pos, QStringLiteral("Path")).trimmed();
    if (path.isEmpty())
        return QString();
    // A missing or non-numeric "IsRelative" leaves ok false and is treated as relative, which puts
    // the path through the folder check below.
    if (!ok || isRelative != 0) {
        // A relative path stays inside the browser's folder: one that climbs out of it
        // ("../..", or an absolute path marked relative) names no profile of this browser.
        const QString base = QDir::cleanPath(QuendleBrowserSupportPath(browser, home));
        // Cleaning resolves each ".." before the comparison: base "/home/ann/.mozilla/firefox"
        // with path "../../x" becomes "/home/ann/x", which is outside the base and is refused.
        const QString joined = QDir::cleanPath(base + QLatin1Char('/') + path);
        if (!KxPathIsDescendantOf(joined, base)) {
            KxLog(0, "Refusing the folder of profile %@ of %@: its relative path leaves the browser's folder", profile,
                  browser);
            return QString();
        }
        return QuendleBrowserSupportPath(browser, home) + QLatin1Char('/') + path;
    }
    // An absolute path: written out as such by the browsers of this system, or an alias record
    // in Base64 by those of the system the home came from.
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    // Text that decodes to nothing is not passed to the resolver. The time-out of 0 asks for an
    // answer at once, and a failure is logged and returned as an empty path.
    const QByteArray alias = QByteArray::fromBase64(path.toLatin1());
    const QString resolved = alias.isEmpty() ? QString() : CollectionServices::resolveAlias(alias, 0);
    if (resolved.isEmpty())
        KxLog(0, "Could not resolve the folder of profile %@ of %@", profile, browser);
    return resolved;
}

int QuendleFirefoxParanoiaScan(const QString &mainPath, QString *alertTitle, QString *alertMessage)
{
    const QFileInfo mainInfo(mainPath);
    QDir folder = mainInfo.absoluteDir();
    if (!folder.exists() || !folder.isReadable())
        return kFirefoxParanoiaUnreadable;
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    if (!mainInfo.exists())
        return kFirefoxParanoiaUnreadable;
    const QDateTime mainDate = mainInfo.lastModified();
    if (!mainDate.isValid())
        return kFirefoxParanoiaUnreadable;
    // Three seconds of slack keep a backup saved together with the main file from raising the
    // alert. With the main file at 12:00:00, a backup of exactly 12:00:03 does not count as later,
    // one of 12:00:04 does.
    const QDateTime threshold = mainDate.addMSecs(3000);
    const QString appName = CollectionServices::applicationName();

    int result = kFirefoxParanoiaNothingFound;
    std::vector<Candidate> candidates;
    for (const QString &name : entries) {
        // Names containing the application's own name are left out. The isEmpty() test is needed
        // because every string contains the empty string, so an empty name would exclude all
        // backups.
        if (!name.endsWith(QStringLiteral(".html")) || !name.startsWith(QStringLiteral("bookmarks-")) ||
            (!appName.isEmpty() && name.contains(appName)) || name == QStringLiteral("bookmarks.html"))
            continue;
        const QFileInfo info(folder.filePath(name));
        // A file that has vanished since the folder was listed gets an invalid date.
        Candidate candidate{name, info.exists() ? info.lastModified() : QDateTime()};
        if (!candidate.date.isValid())
            result = kFirefoxParanoiaUnreadable;
        else if (candidate.date > threshold)
            result = kFirefoxParanoiaWarned;
        candidates.push_back(candidate);
    }
    // The title and message are filled in for the warned result alone; with any other result the
    // caller's strings are left untouched.
    if (result != kFirefoxParanoiaWarned)
        return result;

    KxLog(0, "Found backup later than main!:");
    KxLog(0, "Main is: %@\nOthers are:", describeDate(mainDate));
    // Dated first, by date ascending; a candidate without a date sorts first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        // Two undated candidates compare as equal, which keeps the ordering strict, as the sort
        // requires, and leaves them in listing order.
        if (!a.date.isValid() || !b.date.isValid())
            return !a.date.isValid() && b.date.isValid();
        return a.date < b.date;
    });
    QStringList listed;
    for (const Candidate &c : candidates)
        listed.append(c.fileName + QStringLiteral(" ") + (c.date.isValid() ? describeDate(c.date) : QString()));
    KxLog(0, "Found bookmark files:\n%@\n", listed);

    // Either output pointer may be null when the caller does not want that text.
    if (alertTitle)
        *alertTitle = KxLocalizedStringForKey(QStringLiteral("firefoxParanoia")) + QStringLiteral(":\n") +
                      mainPath + QStringLiteral("\n\n") + KxLocalizedStringForKey(QStringLiteral("lastModified")) +
                      QStringLiteral(":\n") + describeDate(mainDate);
    if (alertMessage) {
        QString message = kxlog::format("%@    %@\n\n", {describeDate(mainDate), "bookmarks.html"});
        int lines = 0;
        // Walking the ascending order backwards puts the newest first and stops at 15 lines: of 20
        // candidates the first 5 in sort order are dropped, undated ones before dated ones.
        // Backups older than the main file are listed as well.
        for (auto it = candidates.rbegin(); it != candidates.rend() && lines < 15; ++it, ++lines)
            message += kxlog::format("%@    %@\n",
                                     {it->date.isValid() ? describeDate(it->date) : QString(), it->fileName});
        *alertMessage = message;
    }
    return result;
}

int QuendleFirefoxParanoiaCheck(const QString &mainPath)
{
    QString title;
    QString message;
    const int result = QuendleFirefoxParanoiaScan(mainPath, &title, &message);
    if (result != kFirefoxParanoiaWarned)
        return result;
    // The position in this list is the meaning: index 0 is help and repeats the alert, while any
    // other answer, including the -1 of a process with no one to ask, ends the loop.
    const QStringList buttons = {KxLocalizedStringForKey(QStringLiteral("help")),
                                 KxLocalizedStringForKey(QStringLiteral("cancel"))};
    // Help opens the explanation and asks again; cancel ends the check.
    while (CollectionServices::runAlert(title, message, buttons) == 0)
        CollectionServices::openURL(QUrl(QString::fromLatin1(kQuendleSupportSite) +
                                         QStringLiteral("support/FirefoxParanoia.html")));
    // The button chosen does not alter the result; the caller still learns that a later backup was
    // found.
    return result;
}
