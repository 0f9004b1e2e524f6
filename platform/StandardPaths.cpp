/*
 * Answers where the user's folders are, mostly by asking Qt and in one case by reading the
 * environment itself. The functions taking a name append it as a single path component and return
 * an empty string for a name that cannot be one. Callers should therefore test for an empty result
 * before building on it.
 */
#include "platform/StandardPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString StandardPaths::homeDirectory()
{
    return QDir::homePath();
}

QString StandardPaths::applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString StandardPaths::applicationSupportDirectory(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return {};
    const QString base = applicationSupportDirectory();
    // An empty base must stay empty, or the result would be "/name" at the root.
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

QString StandardPaths::configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString StandardPaths::stateDirectory(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return {};
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute, so unset and relative
    // values both take the default.
    if (!QDir::isAbsolutePath(base))
        base = homeDirectory() + QStringLiteral("/.local/state");
    return base + QLatin1Char('/') + name;
}

QString StandardPaths::temporaryDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString StandardPaths::runtimeDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace platform
