#pragma once

// Files and folders: file comments, the Application Support folders, folder creation, and
// the addresses kept in dropped web-location files.
//
// A file comment is the text kept in the file's extended attribute user.xdg.comment (see
// platform::ExtendedAttributes).

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <cstdint>

inline constexpr int kKxPathCommentFailed = 370;

// File-system domains, by the numbers the settings and callers use. The user's domain (and
// 0, the domain of the application's own disk) is $XDG_DATA_HOME; this system has no shared
// Application Support folder the application could write to.
inline constexpr int16_t kKxOnAppropriateDisk = -32767;
inline constexpr int16_t kKxSystemDomain = -32766;
inline constexpr int16_t kKxLocalDomain = -32765;
inline constexpr int16_t kKxNetworkDomain = -32764;
inline constexpr int16_t kKxUserDomain = -32763;

// Sets the comment (an empty comment removes it): 0, or 370 with a log line. A null path: 0.
int KxSetPathComment(const QString &path, const QString &comment);
// The comment: 0 with the text (empty when the file has none, or lives on a file system that
// keeps none); 0 with a null text when no file exists at path; 370 with a null text and a
// log line when it cannot be read.
int KxGetPathComment(const QString &path, QString *comment);
// The current comment, a line feed when it is not empty, and the addition: 0 or 370.
int KxAppendPathComment(const QString &path, const QString &addition);

// The application's folder (named by the main bundle's "CFBundleExecutable", or the
// executable's name) in the domain's Application Support folder, both created when missing.
// Null, with log lines, when the domain has no such folder or the folder cannot be made.
QString KxApplicationSupportDirectoryPathNameCreateIfNeeded(int16_t domain);
// The folder `name` (null: the main bundle's "CFBundleExecutable") in the user's Application
// Support folder, both created when missing. Null, with a log line, when that fails or the
// name is not a single folder name.
QString KxThisUsersApplicationSupportFolder(const QString &name = QString());

// True when a folder exists at path or was made there; a plain file standing there is
// replaced by the new folder. False with a log line.
bool KxCreateDirectoryIfNotExists(const QString &path);

// For each web-location file that can be read, in path order, a record with "filename" (the
// name without extension) and "url" (the address it keeps; absent when it keeps none). The
// address is read from the file itself when it is a property list with a "URL" string (the
// newer form), otherwise from the 'TEXT' resource 256 of its resource fork, which on this
// system is found in the AppleDouble file "._<name>" beside it (as copies from a Mac leave
// it). Files that are missing or have neither are skipped. An empty array when none gave a
// record.
platform::Array KxWeblocFilenamesAndURLs(const QStringList &paths);
