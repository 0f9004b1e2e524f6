#pragma once

// Firefox and Navigator profiles, and the check for bookmark backups newer than the main file.
//
// A browser's folder is "<home>/Library/Application Support/<browser>", except that for this
// user's home the browser's own folder on this system ("~/.mozilla/firefox",
// "~/.mozilla/navigator") is taken when it holds a profiles.ini. A home given as an empty
// string means this user's home (CollectionRoots::current().home).

#include <QString>
#include <QStringList>

// Result codes of QuendleFirefoxParanoiaCheck.
enum : int {
    kFirefoxParanoiaNothingFound = 0,
    kFirefoxParanoiaWarned = 155,
    kFirefoxParanoiaUnreadable = 210,
};

// The maker's support site; the backup warning's help opens a page on it.
inline constexpr const char *kQuendleSupportSite = "https://quendle.org/";

QString QuendleAppSupportPath(const QString &home = QString());
QString QuendleBrowserSupportPath(const QString &browser, const QString &home = QString());
QString QuendleProfilesIniPath(const QString &browser, const QString &home = QString());

// The profile names of profiles.ini in file order; when log is given, what was read is
// appended to it. An unreadable file gives an empty list.
QStringList QuendleFirefoxProfileNames(const QString &browser, QString *log = nullptr);
bool QuendleHasMultipleFirefoxProfiles(const QString &browser);

// The folder of the named profile, or an empty string when it is not listed or profiles.ini
// cannot be read.
QString QuendleFirefoxProfilePath(const QString &browser, const QString &profile, const QString &home = QString());

// Before a Netscape-style bookmarks file is read: 0 when no dated backup beside it is newer
// (by more than 3 s), 155 when one is (the user was shown the list), 210 when the folder or
// a date could not be read.
int QuendleFirefoxParanoiaCheck(const QString &mainPath);

// The checking part of QuendleFirefoxParanoiaCheck without the alert: the result, and for 155
// the alert's title and message.
int QuendleFirefoxParanoiaScan(const QString &mainPath, QString *alertTitle = nullptr,
                               QString *alertMessage = nullptr);
