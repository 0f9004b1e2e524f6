#pragma once

// The user's login items: the desktop's autostart entries,
// $XDG_CONFIG_HOME/autostart/<bundle id>.desktop, whose Exec line starts the application.
//
// An application is a login item when an enabled entry starts exactly its executable path
// (the first word of the Exec line, compared with the path as given after removing "." and
// ".." and doubled slashes): never by a part of a path or a name. The list runs in the order
// of the entries' file names. A new entry is named after the application's bundle identifier
// (its file name when it has no bundle); when that name is taken by another application's
// entry, a number is added.
//
// Result codes for adding or removing: 0 nothing to do, 1 failure, 2 added, 3 removed; for
// the membership test 6 answered, 1 failure. The error of a failure is an errno value.
// There is no process to restart when the autostart folder fails, so the calls with and
// without "Try" differ only in that KxAddDeleteUserLoginItem refuses an empty path.

#include <QString>
#include <QStringList>

inline constexpr int kKxLoginItemNothingToDo = 0;
inline constexpr int kKxLoginItemFailed = 1;
inline constexpr int kKxLoginItemAdded = 2;
inline constexpr int kKxLoginItemRemoved = 3;
inline constexpr int kKxLoginItemAnswered = 6;

// The executable paths of the login items whose executable's name without its extension
// equals appName, in list order. False (and *paths untouched) when the items cannot be read;
// true with an empty list when none matches.
bool KxLoginItemPathsWithAppName(const QString &appName, QStringList *paths);

int KxTryIsLoginItem(const QString &path, bool *isLoginItem, int *error = nullptr);
// Adds (add) or removes the login item of the application at path. When several entries
// start it, removal takes the last in list order. `hide` has no effect.
int KxTryAddDeleteUserLoginItem(const QString &path, bool hide, bool add, int *error = nullptr);

int KxIsLoginItem(const QString &path, bool *isLoginItem);
int KxAddDeleteUserLoginItem(const QString &path, bool hide, bool add);
