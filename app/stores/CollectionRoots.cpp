#include "app/stores/CollectionRoots.h"

#include "platform/StandardPaths.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <optional>

namespace {

std::optional<CollectionRoots> &override()
{
    static std::optional<CollectionRoots> roots;
    return roots;
}

QString cleanRoot(const QString &path)
{
    QString p = QDir::cleanPath(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// The rest of path below root ("a/b" for root "/r" and path "/r/a/b"), or a null string.
QString below(const QString &root, const QString &path)
{
    if (root.isEmpty())
        return QString();
    const QString r = cleanRoot(root);
    const QString prefix = r == QLatin1String("/") ? r : r + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return QString();
    return path.mid(prefix.size());
}

}  // namespace

CollectionRoots CollectionRoots::system()
{
    CollectionRoots roots;
    roots.home = platform::StandardPaths::homeDirectory();
    roots.homesRoot = QStringLiteral("/home");
    QString user = platform::UserAccount::currentUserName();
    if (user.isEmpty())
        user = QFileInfo(roots.home).fileName();
    roots.mountRoots = {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user,
                        QStringLiteral("/mnt")};
    roots.localVolume = QSysInfo::machineHostName();
    return roots;
}

const CollectionRoots &CollectionRoots::current()
{
    auto &o = override();
    if (!o)
        o = system();
    return *o;
}

void CollectionRoots::setCurrent(const CollectionRoots &roots)
{
    override() = roots;
}

void CollectionRoots::resetToSystem()
{
    override() = system();
}

QString CollectionRoots::folderForVolume(const QString &volume, const QString &user) const
{
    for (const QString &root : mountRoots) {
        const QString folder = cleanRoot(root) + QLatin1Char('/') + volume;
        if (QFileInfo(folder).isDir())
            return user.isNull() ? folder : folder + QStringLiteral("/Users/") + user;
    }
    if (!user.isNull() && volume == localVolume && !homesRoot.isEmpty())
        return cleanRoot(homesRoot) + QLatin1Char('/') + user;
    const QString root = mountRoots.isEmpty() ? QStringLiteral("/mnt") : cleanRoot(mountRoots.first());
    const QString folder = root + QLatin1Char('/') + volume;
    return user.isNull() ? folder : folder + QStringLiteral("/Users/") + user;
}

QString CollectionRoots::identifierLayoutPath(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    for (const QString &root : mountRoots) {
        const QString rest = below(root, clean);
        if (!rest.isNull())
            return QStringLiteral("/Volumes/") + rest;
    }
    const QString rest = below(homesRoot, clean);
    if (!rest.isNull())
        return QStringLiteral("/Volumes/") + localVolume + QStringLiteral("/Users/") + rest;
    return path;
}
