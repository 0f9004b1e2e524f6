#pragma once

// OtherAccountDialog: opens a browser's collection that lives in another home folder: another
// user's home on this machine, or a home on a mounted volume. A short chain of modal choices on
// the shared alert, each with one pop-up: a volume, an account on it, then a browser whose
// bookmarks file exists there. The collection opens as a record of another home
// (Browfile::kStoreMediaOtherHome) through the opener given.
//
// The volumes are this machine's own (named like the local volume of the collection
// identifiers), the mounted volumes of the mount table and the entries of the mount roots
// (/media/$USER, /run/media/$USER, /mnt), those whose names do not begin with "." and that the
// user may search. A volume's homes are the folders of its "Users" folder (or, without one,
// of its "home" folder) other than "Shared"; a volume without either is a home itself.
//
// Main thread only.

#include "app/stores/Browfile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

class QComboBox;

class OtherAccountDialog {
public:
    struct Volume {
        QString name;
        QString path;
        bool operator==(const Volume &o) const { return name == o.name && path == o.path; }
    };

    // The volumes offered, in order: this machine's, the mounted ones, the mount roots'
    // entries; each once.
    static std::vector<Volume> volumes();
    // Whether the user (uid, gid) may search the folder (symbolic links followed): searchable
    // by others; or owned by the user and searchable by the owner; or of the user's group and
    // searchable by the group.
    static bool userMaySearch(const QString &path, uid_t uid, gid_t gid);
    // The folder of a volume's homes: its "Users", else its "home"; empty without either.
    static QString homesFolderOf(const QString &volumePath);
    // The account folders of a homes folder, other than "Shared", sorted.
    static QStringList accountsIn(const QString &homesFolder);
    // The collections of another home whose bookmarks file exists there, in the order of the
    // supported browsers.
    static BrowfileList browfilesInHome(const QString &home);
    // The advice shown when a home's "Library" cannot be read.
    static QString notLoggedInText();

    // Runs the dialog; opens at most one collection with the opener.
    static void run(const std::function<void(const BrowfilePtr &)> &open);

    // Called with the pop-up before each choice (tests choose an item).
    static std::function<void(QComboBox *popUp)> &beforeEachChoice();
    // The network step: lets the user connect a server; true when the user went on.
    static std::function<bool(const QString &message)> &connectToServer();
};
