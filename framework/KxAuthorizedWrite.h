#pragma once

// Writing a file the user may not be allowed to write (the system crontab).
//
// KxAuthorizedWriteDataToFile first writes the bytes atomically (a temporary file renamed
// over the target), as any write would. When that fails it hands the write to the privileged
// helper KxAuthorizedTool (libexec/quendle/ of this installation), started through polkit's
// pkexec, which asks for an administrator's password in the desktop's authentication dialog
// and then runs the helper as the super-user with the request
//
//   pkexec <helper> WriteFile <path>      the bytes on its standard input
//
// The helper writes nothing but the system crontab: any other path is refused, whoever asks.
// Its exit status is its reply's error number (0: written).
//
// The user is alerted when the helper could not be run: pkexec or the helper missing, or no
// administrator authorised the run (the dialog cancelled, or no authentication agent runs in
// this session). An error the helper itself reports is only logged. The caller waits, with
// its windows still drawn, while the dialog is up and the helper runs. Main thread only.

#include <QByteArray>
#include <QString>
#include <QStringList>

// True when the file now holds the data. False without a main bundle, or when neither the
// plain write nor the helper wrote it.
bool KxAuthorizedWriteDataToFile(const QByteArray &data, const QString &path);

// The helper of this installation, and the program that runs it as the super-user (pkexec on
// $PATH); empty when there is none.
QString KxAuthorizedToolPath();
QString KxAuthorizedToolLauncherPath();
// The launcher's arguments for writing path: the helper, "WriteFile" and the path.
QStringList KxAuthorizedToolArguments(const QString &path);
// Tests put a launcher and a helper of their own in place; null strings restore the real ones.
void KxSetAuthorizedToolForTesting(const QString &launcher, const QString &tool);
