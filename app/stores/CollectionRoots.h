#pragma once

// Where collections live on this machine.
//
// Collection identifiers and the browser table speak of homes and volumes in the layout of the
// system the collections came from: another volume is "/Volumes/<volume>", a home on it
// "/Volumes/<volume>/Users/<user>", and a browser's files lie under a home in the same relative
// places ("Library/Safari/Bookmarks.plist"). Here those forms map onto this machine:
//
//   /Volumes/<volume>                 <mount root>/<volume>, for the first mount root holding it
//   /Volumes/<local>/Users/<user>     <homes root>/<user>, another user's home on this machine
//                                     (<local> is this machine's own volume name)
//   /Volumes/<volume>/Users/<user>    <mount root>/<volume>/Users/<user>
//
// A volume mounted elsewhere (a mount point of the mount table) is named by the last part of
// its mount point, and found again by that name after the mount roots. On a volume whose
// homes lie in "home" rather than "Users" (a Linux system's), "<volume>/home/<user>" is
// written "/Volumes/<volume>/Users/<user>" and read back as the "home" folder when the volume
// has no such "Users" folder. A volume whose name holds ":" cannot be named in an identifier.
//
// The roots are a value that tests replace with a temporary tree (setCurrent).

#include <QString>
#include <QStringList>

class CollectionRoots {
public:
    QString home;            // this user's home
    QString homesRoot;       // folder of the users' homes on this machine ("/home")
    QStringList mountRoots;  // where other volumes are mounted, searched in order
    QString localVolume;     // the name this machine's own volume has in identifiers
    QStringList volumeMounts;  // mount points of other mounted volumes (from the mount table)

    // The roots of the running system: $HOME, "/home", "/media/$USER", "/run/media/$USER",
    // "/mnt", the host name as the local volume's name, and the mount points of
    // /proc/self/mountinfo that hold real file systems.
    static CollectionRoots system();
    // The mount points of a mount table in the form of /proc/self/mountinfo, less the pseudo
    // file systems (proc, sysfs, tmpfs, cgroup ...), "/", "/boot" and what lies below them.
    static QStringList mountPointsFromMountInfo(const QByteArray &mountInfo);
    // The folder of a user's home on a volume: "<volume>/Users/<user>", or the "home" folder's
    // when the volume has no such "Users" folder but has that one.
    static QString homeOnVolume(const QString &volumeFolder, const QString &user);

    // The roots in use (the system's unless a test set others).
    static const CollectionRoots &current();
    static void setCurrent(const CollectionRoots &roots);
    static void resetToSystem();

    // The folder on this machine of a home given in the identifier layout: a volume alone,
    // or a volume and a user. The volume maps to the first mount root that holds it (the
    // first mount root when none does), or, for the local volume with a user and no mount
    // holding it, to that user's home on this machine.
    QString folderForVolume(const QString &volume, const QString &user = QString()) const;

    // The path in the identifier layout ("/Volumes/<volume>/...") of a path on this machine:
    // paths under a mount root and other users' homes are translated; any other path comes
    // back unchanged.
    QString identifierLayoutPath(const QString &path) const;
};
