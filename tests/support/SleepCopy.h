#pragma once

#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace testsupport {

// A copy of sleep at path, executable by its owner: a process under a name and path of the
// test's own, which no other process of this user goes by.
inline bool copySleepTo(const QString &path)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    return !sleep.isEmpty() && QFile::copy(sleep, path)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace testsupport
