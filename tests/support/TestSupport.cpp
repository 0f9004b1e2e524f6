#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QString sourceDir()
{
    const QByteArray env = qgetenv("QUENDLE_SOURCE_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::currentPath();
}

QString fixturesDir()
{
    return sourceDir() + QStringLiteral("/tests/fixtures");
}

QString realworldFixturesDir()
{
    const QByteArray env = qgetenv("QUENDLE_REALWORLD_FIXTURES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::cleanPath(sourceDir() + QStringLiteral("/../shared/fixtures/realworld"));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

}  // namespace testsupport
