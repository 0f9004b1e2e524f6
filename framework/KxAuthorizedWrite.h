#pragma once

// Writing a file the user may not be allowed to write (the system crontab).
//
// KxAuthorizedWriteDataToFile first writes the bytes atomically (a temporary file renamed
// over the target), as any write would. When that fails the write needs administrator
// rights: this system installs no privileged helper and runs none, so the user is told, in
// a critical alert, that the file could not be written, and the write fails. (A helper that
// runs as the super-user would have to live in a folder only the administrator can write,
// and nothing installs one there.) The path is the one file to write; nothing else is
// touched.
//
// Main thread only (the alert).

#include <QByteArray>
#include <QString>

// True when the file now holds the data. False without a main bundle, or when the plain
// write failed (after the alert).
bool KxAuthorizedWriteDataToFile(const QByteArray &data, const QString &path);
