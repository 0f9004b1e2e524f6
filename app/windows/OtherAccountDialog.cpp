/*
 * Walks the user from a volume to a home folder to a browser, reusing one pop-up on the shared
 * alert for each choice. run() drives the chain: volumes() fills the first list, homesFolderOf()
 * and accountsIn() turn the chosen volume into a home, and browfilesInHome() probes that home for
 * collections. Permission tests on folder mode bits decide which volumes are offered and whether
 * the home is probed at all. Two replaceable hooks stand in the path, one before each modal run
 * and one for the network step. The alert's configuration is pushed at the start and popped on
 * each way out.
 */
#include "app/windows/OtherAccountDialog.h"

#include "app/stores/CollectionRoots.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxSystemUtilities.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString L(const char *key)
{
    return KxLocalized(key);
}

// The noun is itself a key, localized by L() before it goes into the localized "choose" phrase.
QString choose(const char *what)
{
    return KxLocalizedString(QStringLiteral("choose%0"), "@", L(what));
}

// The pop-up's items, tagged 0 to n-1.
void fillPopUp(QComboBox *popUp, const QStringList &titles)
{
    popUp->clear();
    for (int i = 0; i < titles.size(); ++i)
        popUp->addItem(titles.at(i), i);
    // With no titles the index is -1, which runChoice() passes on and run() treats as a cancel.
    popUp->setCurrentIndex(titles.isEmpty() ? -1 : 0);
}

// Runs the alert modally with the pop-up; answers the button and the chosen index.
int runChoice(KxAlert &alert, QComboBox *popUp, int *chosen)
{
    // The hook runs after the pop-up is filled and before the modal loop starts, so an item it
    // selects is the one read back below.
    if (popUp && OtherAccountDialog::beforeEachChoice())
        OtherAccountDialog::beforeEachChoice()(popUp);
    alert.display();
    alert.show();
    alert.runModalDialog();
    // The index is written whichever button ended the dialog, so callers test the answer first.
    // Without a pop-up it is -1.
    if (chosen)
        *chosen = popUp ? popUp->currentIndex() : -1;
    return alert.alertReturn();
}

}  // namespace

// Returns a reference to a function-local static, so assigning to the result installs a hook for
// later choices; it starts empty.
std::function<void(QComboBox *)> &OtherAccountDialog::beforeEachChoice()
{
    static std::function<void(QComboBox *)> hook;
    return hook;
}

std::function<bool(const QString &)> &OtherAccountDialog::connectToServer()
{
    // The default panel shows the steps in its "look in" label. The folder picked is not passed
    // on: accepting only tells run() to list the volumes again.
    static std::function<bool(const QString &)> panel = [](const QString &message) {
        QFileDialog dialog(nullptr, L("connect"), QDir::rootPath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, L("done"));
        dialog.setLabelText(QFileDialog::LookIn, message);
        return dialog.exec() == QDialog::Accepted;
    };
    return panel;
}

namespace {

// Whether the folder's permission bits give the user (uid, gid) all of the access asked:
// the bits of others, of the owner when the user owns it, of the group when it is the user's.
bool folderGrants(const QString &path, uid_t uid, gid_t gid, mode_t others, mode_t owner, mode_t group)
{
    // stat() follows symbolic links, so a link is judged by its target. A missing path or anything
    // but a directory grants nothing.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The whole mask must be present, not just one bit. With mode 0711, search alone (0001) is
    // granted to others, but read and search (0005) leaves 0001 and fails here.
    if ((st.st_mode & others) == others)
        return true;
    if (st.st_uid == uid && (st.st_mode & owner) == owner)
        return true;
    return st.st_gid == gid && (st.st_mode & group) == group;
}

bool consoleUserMayRead(const QString &path)
{
    uid_t uid = 0;
    gid_t gid = 0;
    KxGetConsoleUser(&uid, &gid);
    // Two different questions: isReadable() asks about the running process, folderGrants() about
    // the console user. Both must hold.
    return QFileInfo(path).isReadable()
        && folderGrants(path, uid, gid, S_IROTH | S_IXOTH, S_IRUSR | S_IXUSR, S_IRGRP | S_IXGRP);
}

}  // namespace

bool OtherAccountDialog::userMaySearch(const QString &path, uid_t uid, gid_t gid)
{
    return folderGrants(path, uid, gid, S_IXOTH, S_IXUSR, S_IXGRP);
}

std::vector<OtherAccountDialog::Volume> OtherAccountDialog::volumes()
{
    const CollectionRoots &roots = CollectionRoots::current();
    uid_t uid = 0;
    gid_t gid = 0;
    KxGetConsoleUser(&uid, &gid);
    std::vector<Volume> found;
    // Both lists of mounts and the machine's own volume pass through this filter. The first entry
    // with a given path or name wins, so the order of the calls below decides which one is kept.
    const auto offer = [&](const QString &name, const QString &path) {
        // A name with ":" cannot be written in a collection identifier.
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char(':')))
            return;
        const QString clean = QDir::cleanPath(path);
        for (const Volume &v : found)
            if (v.path == clean || v.name == name)
                return;
        if (userMaySearch(clean, uid, gid))
            found.push_back({name, clean});
    };
    // This machine's own volume: its homes are the other users' homes here.
    if (!roots.homesRoot.isEmpty() && QFileInfo(roots.homesRoot).isDir())
        offer(roots.localVolume, QFileInfo(roots.homesRoot).path());
    // cleanPath() drops a trailing slash first, as fileName() would otherwise be empty:
    // "/media/disk/" gives "disk". The root "/" still gives an empty name and is turned away by
    // offer().
    for (const QString &mount : roots.volumeMounts)
        offer(QFileInfo(QDir::cleanPath(mount)).fileName(), mount);
    for (const QString &root : roots.mountRoots) {
        const QDir dir(root);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            offer(name, dir.filePath(name));
    }
    return found;
}

QString OtherAccountDialog::homesFolderOf(const QString &volumePath)
{
    for (const char *name : {"Users", "home"}) {
        const QString folder = volumePath + QLatin1Char('/') + QLatin1String(name);
        // Cleaning matters when the volume is the root: "/" plus "/home" makes "//home", which
        // becomes "/home".
        if (QFileInfo(folder).isDir())
            return QDir::cleanPath(folder);
    }
    return QString();
}

QStringList OtherAccountDialog::accountsIn(const QString &homesFolder)
{
    // Hidden folders are not asked for, so they are left out. A folder that cannot be listed gives
    // an empty list, which run() reports as having no home folder.
    QStringList accounts = QDir(homesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    accounts.removeAll(QStringLiteral("Shared"));
    return accounts;
}

BrowfileList OtherAccountDialog::browfilesInHome(const QString &home)
{
    BrowfileList kept;
    KxAlert &alert = KxAlert::sharedAlert();
    for (const QString &browser : Browfile::supportedBrowsers()) {
        // One step for each supported browser, found or not, to match the maximum run() sets on
        // the same shared alert.
        alert.incrementDoubleValueBy(1);
        const BrowfilePtr b =
            Browfile::initWithBrowservName(browser, QString(), Browfile::kStoreMediaOtherHome, home, QString(), QString());
        // A record may be made for a browser that has no bookmarks in this home, so the file
        // itself must exist before the browser is offered.
        if (b && !b->definingFilePath().isEmpty() && QFileInfo::exists(b->definingFilePath()))
            kept.push_back(b);
    }
    return kept;
}

QString OtherAccountDialog::notLoggedInText()
{
    return QStringLiteral(
        "Quendle cannot read this account's home folder: its owner has not let other users read it, or the disk "
        "or network share that holds it is not connected.\n\nFor a network share, connect to the server in your "
        "file manager and log in as the account's owner; the desktop's keyring can remember the password, so that "
        "the share opens by itself from now on. For an account of this computer, ask its owner to let you read "
        "the folders of its browsers.\n\nThen try again.");
}

void OtherAccountDialog::run(const std::function<void(const BrowfilePtr &)> &open)
{
    KxAlert &alert = KxAlert::sharedAlert();
    // The id is needed again by finish() to pop this same configuration.
    const QString id = alert.pushConfiguration(QStringLiteral("oMacAcct"));
    alert.removeAllSubviews();
    auto *popUp = new QComboBox();
    popUp->setFixedSize(100, 26);
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popUp->setMinimumWidth(100);
    alert.addOtherSubview(popUp, 0);
    BrowfilePtr chosenBrowfile;

    // Must run once on each way out after the push. The pop-up leaves the alert before it is
    // deleted, so the alert does not hold a dead widget.
    const auto finish = [&] {
        alert.removeAllOtherSubviews();
        alert.popConfiguration(id);
        delete popUp;
    };
    // Takes the pop-up off the alert, so each use below is followed by finish() and a return. The
    // answer is ignored, as there is one button.
    const auto tell = [&](const QString &title, const QString &smallText, const QString &button) {
        alert.removeAllOtherSubviews();
        alert.setTitleText(title);
        alert.setSmallText(smallText);
        alert.setFirstButtonTitle(button);
        alert.setSecondButtonTitle(QString());
        alert.setThirdButtonTitle(QString());
        runChoice(alert, nullptr, nullptr);
    };

    // 1. The volume.
    QString volume;
    QString volumeName;
    for (;;) {
        // Listed afresh on each pass, so a share connected in the network step appears. The index
        // chosen below is valid only for this pass's list.
        const std::vector<Volume> found = volumes();
        QStringList names;
        for (const Volume &v : found)
            names << v.name;
        fillPopUp(popUp, names);
        alert.setTitleText(choose("volume"));
        alert.setSmallText(QString());
        alert.setFirstButtonTitle(L("ok"));
        alert.setSecondButtonTitle(L("cancel"));
        alert.setThirdButtonTitle(QStringLiteral("%1 (%2)").arg(L("more"), L("network")));
        int chosen = -1;
        const int answer = runChoice(alert, popUp, &chosen);
        if (answer == -1) {
            // 2. The network: connect a server volume, then choose again.
            QStringList lines{choose("volumeServer"),
                              KxLocalizedString(QStringLiteral("choose%0"), "@",
                                                QStringLiteral("%1 %2 %3").arg(L("volume"), L("or"), L("folderHome"))),
                              KxLocalizedString(QStringLiteral("click%0"), "@", L("done"))};
            for (int i = 0; i < lines.size(); ++i)
                lines[i] = QStringLiteral("%1.  %2").arg(i + 1).arg(lines.at(i));
            // An empty hook or a refusal ends the whole dialog instead of going back to the volume
            // choice.
            if (!connectToServer() || !connectToServer()(lines.join(QLatin1Char('\n')))) {
                finish();
                return;
            }
            continue;
        }
        // OK without a volume to choose is a cancel.
        if (answer != 1 || chosen < 0 || size_t(chosen) >= found.size()) {
            finish();
            return;
        }
        volume = found[size_t(chosen)].path;
        volumeName = found[size_t(chosen)].name;
        break;
    }

    // 3. The home folder.
    QString home = volume;
    // When this is empty the account step is skipped and the volume's own path stays as the home.
    const QString homes = homesFolderOf(volume);
    if (!homes.isEmpty()) {
        const QStringList accounts = accountsIn(homes);
        if (accounts.isEmpty()) {
            tell(QString(),
                 QStringLiteral("%1:\n\n%2").arg(homes, KxLocalizedString(QStringLiteral("no%0"), "@", L("homeFolder"))),
                 L("cancel"));
            finish();
            return;
        }
        fillPopUp(popUp, accounts);
        // Clears the network button left from the volume step; the OK and cancel titles carry over
        // unchanged.
        alert.setThirdButtonTitle(QString());
        alert.setTitleText(choose("account"));
        int chosen = -1;
        if (runChoice(alert, popUp, &chosen) != 1 || chosen < 0 || chosen >= accounts.size()) {
            finish();
            return;
        }
        home = homes + QLatin1Char('/') + accounts.at(chosen);
    }

    // 4. Access to the home's Library.
    if (!consoleUserMayRead(home + QStringLiteral("/Library"))) {
        alert.setMinTextFieldWidth(400);
        tell(QString(), notLoggedInText(), L("ok"));
        finish();
        return;
    }

    // 5. The browsers whose bookmarks lie there.
    alert.removeAllOtherSubviews();
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(false);
    // The maximum is the number of supported browsers and the value starts at 0, so with 8
    // browsers each probe moves the bar by an eighth.
    alert.setMaxValue(double(Browfile::supportedBrowsers().size()));
    alert.setDoubleValue(0);
    alert.setSmallText(KxLocalizedString(QStringLiteral("contacting%0"), "@", volumeName));
    alert.setSmallTextAlignment(2);
    alert.setTitleText(choose("browser"));
    // Shown before the probing, which runs in this same call without a modal loop.
    alert.display();
    alert.show();
    const BrowfileList browfiles = browfilesInHome(home);
    alert.setShowsProgressBar(false);

    // 6. The browser.
    if (browfiles.empty()) {
        tell(QStringLiteral("%1:\n\n%2").arg(home, KxLocalizedString(QStringLiteral("no%0"), "@", L("bookmarksBrowser"))),
             QString(), L("cancel"));
        finish();
        return;
    }
    QStringList names;
    for (const BrowfilePtr &b : browfiles)
        names << b->browservDisplayName();
    fillPopUp(popUp, names);
    // The pop-up was taken off the alert for the progress bar and has to be added again. It is
    // still alive because only finish() deletes it.
    alert.addOtherSubview(popUp, 0);
    alert.setTitleText(choose("browser"));
    alert.setSmallText(QString());
    alert.setFirstButtonTitle(L("ok"));
    alert.setSecondButtonTitle(L("cancel"));
    alert.setThirdButtonTitle(QString());
    int chosen = -1;
    if (runChoice(alert, popUp, &chosen) == 1 && chosen >= 0 && size_t(chosen) < browfiles.size())
        chosenBrowfile = browfiles[size_t(chosen)];
    // The alert is handed back before the opener runs, so the opener finds it without this
    // dialog's pop-up or configuration. After a cancel the record is null and nothing opens.
    finish();
    if (chosenBrowfile && open)
        open(chosenBrowfile);
}
