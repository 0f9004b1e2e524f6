/*
 * Turns volume and user names into folders on this machine, and such folders back into
 * "/Volumes/..." paths, by comparing cleaned path prefixes and checking which directories exist.
 * Both directions try the mount roots first, then the mount points read from the mount table, then
 * the local homes folder, so the two need to change together. The roots they search sit in one
 * process-wide value, read from the system on first use and replaced as a whole afterwards. A
 * reference obtained from current() therefore shows the new roots after a replacement.
 */
#include "app/stores/CollectionRoots.h"

#include "platform/StandardPaths.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QSysInfo>

#include <optional>

namespace {

// Empty until the roots are first asked for or set. Being local to a function, the value is
// constructed on the first call, so code that runs during static initialisation can use it too.
std::optional<CollectionRoots> &override()
{
    static std::optional<CollectionRoots> roots;
    return roots;
}

QString cleanRoot(const QString &path)
{
    QString p = QDir::cleanPath(path);
    // The size test keeps "/" whole, which below() relies on for its special case.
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
    // The closing slash makes the match end at a folder boundary: root "/mnt" holds "/mnt/a" but
    // not "/mntx/a". The root "/" already ends in one.
    const QString prefix = r == QLatin1String("/") ? r : r + QLatin1Char('/');
    // The root itself also gives a null string, so a result that is not null has at least one
    // character. Only root is cleaned here; path must come in clean.
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return QString();
    return path.mid(prefix.size());
}

// "home/<user>/..." of a volume becomes "Users/<user>/..." when the volume keeps its homes
// in "home"; any other rest is unchanged.
QString homesAsUsers(const QString &volumeFolder, const QString &rest)
{
    // With a "Users" folder present the rest must stay as it is, because homeOnVolume() would read
    // a rewritten path back as a folder below "Users", not below "home".
    if (!rest.startsWith(QLatin1String("home/")) || QFileInfo(volumeFolder + QStringLiteral("/Users")).isDir())
        return rest;
    return QStringLiteral("Users/") + rest.mid(5);
}

// The mount table's escapes (\040 for a space ...) undone.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash; "\040" is octal for 32, a space.
        // Anything that does not parse as octal is copied literally. The work is done on bytes and
        // decoded as UTF-8 at the end, so characters of several bytes stay intact.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray octal = field.mid(i + 1, 3);
            bool ok = false;
            const int c = octal.toInt(&ok, 8);
            if (ok && octal.size() == 3) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

}  // namespace

QStringList CollectionRoots::mountPointsFromMountInfo(const QByteArray &mountInfo)
{
    // Types are compared as whole names, so a FUSE type not listed here, such as "fuse.sshfs",
    // still counts as a volume.
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),      QStringLiteral("tmpfs"),
        QStringLiteral("devtmpfs"),   QStringLiteral("devpts"),     QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),    QStringLiteral("securityfs"), QStringLiteral("pstore"),
        QStringLiteral("debugfs"),    QStringLiteral("tracefs"),    QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("bpf"),        QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),       QStringLiteral("efivarfs"),
        QStringLiteral("overlay"),    QStringLiteral("squashfs"),   QStringLiteral("ramfs"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal")};
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so the type is found from the lone dash, while the
        // mount point is always field 4. In "36 35 98:0 / /data rw shared:1 - ext4 /dev/sdb1 rw"
        // the dash is field 7 and the type field 8. The empty piece after the last newline has no
        // dash and is skipped.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QString type = QString::fromUtf8(fields.at(dash + 1));
        const QString point = unescapeMountField(fields.at(4));
        if (pseudo.contains(type) || point == QLatin1String("/") || !point.startsWith(QLatin1Char('/')))
            continue;
        static const QStringList systemTrees = {QStringLiteral("/boot"), QStringLiteral("/proc"), QStringLiteral("/sys"),
                                                QStringLiteral("/dev"), QStringLiteral("/run/user"), QStringLiteral("/snap")};
        // A tree covers itself and what lies below it; the added slash keeps "/devices" from
        // counting as part of "/dev".
        bool system = false;
        for (const QString &tree : systemTrees)
            system = system || point == tree || point.startsWith(tree + QLatin1Char('/'));
        // A point that several file systems are mounted on is listed once, at its first place in
        // the table.
        if (!system && !points.contains(point))
            points.append(point);
    }
    return points;
}

QString CollectionRoots::homeOnVolume(const QString &volumeFolder, const QString &user)
{
    const QString users = volumeFolder + QStringLiteral("/Users/") + user;
    // A "Users" folder decides the matter even when this user has no folder in it. The answer can
    // thus name a folder that does not exist.
    if (QFileInfo(users).isDir() || QFileInfo(volumeFolder + QStringLiteral("/Users")).isDir())
        return users;
    const QString home = volumeFolder + QStringLiteral("/home/") + user;
    return QFileInfo(home).isDir() ? home : users;
}

CollectionRoots CollectionRoots::system()
{
    CollectionRoots roots;
    roots.home = platform::StandardPaths::homeDirectory();
    roots.homesRoot = QStringLiteral("/home");
    QString user = platform::UserAccount::currentUserName();
    // Without a user name the last part of the home is taken, "ann" for "/home/ann", since two of
    // the mount roots are built from it.
    if (user.isEmpty())
        user = QFileInfo(roots.home).fileName();
    roots.mountRoots = {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user,
                        QStringLiteral("/mnt")};
    roots.localVolume = QSysInfo::machineHostName();
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    // If the table cannot be opened, volumeMounts stays empty and volumes are found through the
    // mount roots alone.
    if (mountInfo.open(QIODevice::ReadOnly)) {
        for (const QString &point : mountPointsFromMountInfo(mountInfo.readAll())) {
            // Homes and the mount roots' volumes are named by their own rules.
            bool known = point == roots.homesRoot || below(roots.homesRoot, point) != QString();
            for (const QString &root : std::as_const(roots.mountRoots))
                known = known || point == root || !below(root, point).isNull();
            // identifierLayoutPath() looks at volumeMounts before homesRoot, so listing a
            // separately mounted "/home" would turn "/home/ann" into "/Volumes/home/ann" instead
            // of a user's home on the local volume.
            if (!known)
                roots.volumeMounts.append(point);
        }
    }
    return roots;
}

const CollectionRoots &CollectionRoots::current()
{
    auto &o = override();
    // The system is read once; a volume mounted later at some other place is noticed after
    // resetToSystem().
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
        // A null user asks for the volume's own folder, so callers must not pass an empty string
        // that is not null for that purpose.
        if (QFileInfo(folder).isDir())
            return user.isNull() ? folder : homeOnVolume(folder, user);
    }
    for (const QString &mount : volumeMounts) {
        const QString folder = cleanRoot(mount);
        // Where two mount points end in the same name, the earlier one in the list is taken.
        if (QFileInfo(folder).fileName() == volume && QFileInfo(folder).isDir())
            return user.isNull() ? folder : homeOnVolume(folder, user);
    }
    // Reached when no mounted volume has this name, so a mounted disk named like this host takes
    // precedence over the local homes.
    if (!user.isNull() && volume == localVolume && !homesRoot.isEmpty())
        return cleanRoot(homesRoot) + QLatin1Char('/') + user;
    // Nothing holds the volume, so the answer is the place where it would appear: volume "Disk"
    // and user "ann" with first root "/media/bob" give "/media/bob/Disk/Users/ann". There is no
    // folder to inspect for "home" here.
    const QString root = mountRoots.isEmpty() ? QStringLiteral("/mnt") : cleanRoot(mountRoots.first());
    const QString folder = root + QLatin1Char('/') + volume;
    return user.isNull() ? folder : folder + QStringLiteral("/Users/") + user;
}

QString CollectionRoots::identifierLayoutPath(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    for (const QString &root : mountRoots) {
        const QString rest = below(root, clean);
        if (rest.isNull())
            continue;
        // The first part of the rest is the volume. With root "/mnt", "/mnt/Disk/home/ann/x"
        // splits into "Disk" and "home/ann/x" and becomes "/Volumes/Disk/Users/ann/x" if the disk
        // has no "Users" folder.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return QStringLiteral("/Volumes/") + rest;
        const QString volume = rest.left(slash);
        return QStringLiteral("/Volumes/") + volume + QLatin1Char('/')
             + homesAsUsers(cleanRoot(root) + QLatin1Char('/') + volume, rest.mid(slash + 1));
    }
    // The deepest mount point that holds the path.
    QString bestMount;
    for (const QString &mount : volumeMounts) {
        const QString m = cleanRoot(mount);
        // All matching mounts are ancestors of the same path, so the longest is the deepest: with
        // "/data" and "/data/photos", the path "/data/photos/a" becomes "/Volumes/photos/a".
        if ((clean == m || !below(m, clean).isNull()) && m.size() > bestMount.size())
            bestMount = m;
    }
    if (!bestMount.isEmpty()) {
        const QString volume = QStringLiteral("/Volumes/") + QFileInfo(bestMount).fileName();
        const QString rest = below(bestMount, clean);
        return rest.isNull() ? volume : volume + QLatin1Char('/') + homesAsUsers(bestMount, rest);
    }
    // This user's own home is translated here as well. The homes folder itself has no rest and
    // comes back unchanged.
    const QString rest = below(homesRoot, clean);
    if (!rest.isNull())
        return QStringLiteral("/Volumes/") + localVolume + QStringLiteral("/Users/") + rest;
    return path;
}
