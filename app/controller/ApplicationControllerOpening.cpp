// Opening collections as documents: the one road to a collection's document, the lookups of
// known collections, the File menu's New-document group and its two self-filling submenus.

#include "app/controller/ApplicationController.h"

#include "app/windows/MenuItemTags.h"
#include "app/document/BmDoc.h"
#include "app/document/BmPlugInServices.h"
#include "app/document/Migration.h"
#include "app/document/QuendleDocumentController.h"
#include "app/windows/QuendleIcons.h"
#include "app/windows/StartPane.h"
#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSortFilterProxyModel>
#include <QTreeView>


using platform::Dict;
using platform::Value;

namespace {

// Reads the CFBundleName entry of the main bundle's info dictionary. Without the hook, without a
// bundle, or when the entry is not a string, the application's built-in name stands in, so the
// alert texts have a name to show.
QString bundleName()
{
    const platform::Bundle *bundle = KxAppHooks::mainBundle ? KxAppHooks::mainBundle() : nullptr;
    const Value name = bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")) : Value();
    return name.isString() ? name.toString() : gAppName;
}

const QChar kEllipsis(0x2026);
const QChar kDownArrow(0x2193);

// The open panel's filter: what the document controller lets through (folders, and files of
// the allowed extensions).
class OpenPanelFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Runs for the rows of the dialog's file system model and asks the document controller about
    // the full path. The answer depends on the extensions openDocument() hands the controller
    // before the panel runs, so the two steps must keep that order.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // Row and parent are in the source model's terms here, so the index is made on that model
        // and not on the proxy. With a source of another type there is no path to ask about and
        // the row stays visible.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        return QuendleDocumentController::sharedDocumentController().shouldShowFilename(
            files->filePath(files->index(row, 0, parent)));
    }
};

// Runs the panel modally and returns the chosen paths, or an empty list when the user cancels. The
// patterns and the proxy filter work together: the first is what the user reads, the second asks
// the document controller.
QStringList runOpenPanel(const QStringList &extensions)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Open"));
    // The proxy model and the child widgets looked up below exist only in Qt's own dialog; a
    // native panel would ignore the one and lack the others.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog is the filter's parent, so the filter goes away with it when the function
    // returns.
    dialog.setProxyModel(new OpenPanelFilter(&dialog));
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // The extensions "a" and "b" give "Bookmark files (*.a *.b)".
    dialog.setNameFilter(QStringLiteral("Bookmark files (%1)").arg(patterns.join(QLatin1Char(' '))));
    // The panel opens where the last one was left, at first in the home folder (never in the
    // folder the program happened to be started from).
    static QString lastFolder;
    dialog.setDirectory(lastFolder.isEmpty() ? QDir::homePath() : lastFolder);
    // The files' sizes, kinds and dates whole beside their names.
    dialog.resize(std::max(dialog.width(), 820), std::max(dialog.height(), 500));
    // The lookup goes by the object name inside Qt's dialog. When no widget has that name the
    // pointer is null and the columns keep their default widths.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        details->header()->setStretchLastSection(false);
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all sections, which would otherwise set the name column back to
        // its contents' width. The name column takes the room the others leave.
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // The places at the left with their whole names (a home folder's is the user's name).
    if (auto *places = dialog.findChild<QWidget *>(QStringLiteral("sidebar")))
        places->setMinimumWidth(160);
    // A cancelled panel returns before the folder is noted, so the next one opens where the last
    // accepted one was.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    lastFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles();
}

}  // namespace

// Refuses a second Delicious account or a missing file first, then reuses the document already
// open under the same identifier, or makes one and loads it. The outcome is kept in
// lastOpenError_. The caller gets the document only for a code of 0 or less, so an empty result
// doesn't prove that no window was shown.
std::shared_ptr<BmDoc> ApplicationController::openBmDocForBrowfile(const BrowfilePtr &browfile, bool showWindow,
                                                                   bool alertIfFail)
{
    // Cleared before the early returns, so that a null collection or a document that can't be made
    // doesn't leave the error of an earlier open behind.
    lastOpenError_ = KxError();
    if (!browfile)
        return {};

    KxError error;
    // One account of the service per launch: the first asked for is recorded for good.
    if (browfile->browservName() == QLatin1String("Delicious")) {
        // The profile is recorded before anything is loaded, so a first account whose load then
        // fails still holds the place until the program quits.
        if (!deliciousProfileRecorded_) {
            deliciousProfileRecorded_ = true;
            openedDeliciousProfile_ = browfile->profileName();
        } else if (openedDeliciousProfile_ != browfile->profileName()) {
            // The test is for a null name, not an empty one: a null profile reads as "a New or
            // Other account", and other names appear as they are.
            const auto named = [](const QString &profile) {
                return profile.isNull() ? QStringLiteral("a New or Other account") : profile;
            };
            // arg() binds to the last literal alone, before the strings are joined, so both
            // markers have to stay in that literal.
            const QString text = QStringLiteral("Unfortunately, Quendle can only open one ") + QStringLiteral("Delicious")
                               + QStringLiteral(" account per application launch.\n\nYou have already opened %1.  If "
                                                "you wish to open %2, you must quit and relaunch Quendle.")
                                     .arg(named(openedDeliciousProfile_), named(browfile->profileName()));
            error = KxError(QString::fromLatin1(kOpenErrorDomain), kErrorSecondDeliciousAccount, text);
            // Presented at once, whatever alertIfFail says. The test further down leaves this code
            // out so that the user isn't told twice.
            KxAlert::presentError(error);
        }
    }
    if (browfile->filePath() == QLatin1String(Browfile::kPathNotFound)) {
        error = KxError(QString::fromLatin1(kOpenErrorDomain), kErrorFileNotFound,
                        KxLocalizedString(QStringLiteral("fileNotFound")));
    }

    std::shared_ptr<BmDoc> doc;
    if (error.isNull()) {
        // Going by identifier keeps one document per collection: a second request for an open
        // collection gets the same document, and its file isn't loaded again.
        doc = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(browfile->identifier());
        if (doc) {
            KxLog(5, "Document for %@ is already open", browfile->identifier());
        } else {
            doc = BmDoc::bmDocWithBrowfile(browfile);
            if (!doc) {
                // Nothing to register and no window to show for a document that was never made.
                KxLog(0, "Could not create a document for %@", browfile->identifier());
                return {};
            }
            // The loader's number becomes the error's code unchanged, and the thresholds below
            // work on it: above 199 is worth an alert, up to 2 still counts as opened for the
            // window.
            const int result = doc->loadBookmarksFile();
            error = KxError(QString::fromLatin1(kLoadingErrorDomain), result);
        }
    }
    const int code = error.code();
    lastOpenError_ = error;

    if (code != 0 && alertIfFail && code > 199 && code != kErrorSecondDeliciousAccount)
        alertCouldNotRead(*browfile, error);

    // The two limits differ. Code 0 registers the collection, shows the window if asked and
    // returns the document; code 2 does the same but returns an empty pointer; code 250 does none
    // of this and, with alertIfFail, ends in the alert.
    if (code <= 2 && doc) {
        Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(*browfile);
        if (showWindow)
            doc->showWindow();
    }
    return code <= 0 ? doc : std::shared_ptr<BmDoc>();
}

// Builds the alert's text and buttons together, since a sentence explaining a button belongs in
// the text only when that button is there. A registered collection can be deleted, and one that
// opens on launch can also have that switched off. The answer is acted on after the shared alert
// has been given back.
void ApplicationController::alertCouldNotRead(const Browfile &browfile, const KxError &error)
{
    const int code = error.code();
    const bool registered = Browfile::hasBrowfileDictionaryForIdentifier(browfile.identifier());
    const Value openOnLaunch =
        Browfile::browfileDictionaryFromUserDefaultsForIdentifier(browfile.identifier()).value(
            QStringLiteral("openOnLaunch"));
    const QString appName = bundleName();

    KxAlert &alert = KxAlert::sharedAlert();
    // The alert is shared, so its present configuration is pushed and the subviews cleared before
    // it is filled. The id must reach popConfiguration() below, or this configuration would stay
    // on the shared alert.
    const QString id = alert.pushConfiguration(QStringLiteral("openBmDocForBrowfile"));
    alert.removeAllSubviews();
    alert.setIconStyle(1);
    alert.setTitleText(KxLocalized("couldNotReadBookmarks"));
    const QString ok = KxLocalized("ok");
    alert.setFirstButtonTitle(ok);

    QString text;
    const QString defining = browfile.definingFilePath();
    if (!defining.isEmpty())
        text += defining + QStringLiteral("\n\n");
    // The string of @ signs has one sign for each value that follows it, here two, and the values
    // fill %0 and %1 in that order. Adding a value means changing the key, the signs and the
    // arguments together.
    text += KxLocalizedString(QStringLiteral("couldNotOpenDocument1%0%1"), "@@", appName, browfile.displayName());
    // Code 320 is logged as an internal error and gets neither the Delete nor the Modify button,
    // even when the collection is registered.
    if (code == 320) {
        KxLog(0, "Internal Error 483-3200.  Load of %@ gave code 320.", browfile.identifier());
    } else if (registered) {
        text += QStringLiteral("\n\n")
              + KxLocalizedString(QStringLiteral("couldNotOpenDocument2Ignore%0"), "@", ok) + QStringLiteral("\n\n")
              + KxLocalizedString(QStringLiteral("couldNotOpenDocument3Delete%0%1"), "@@", KxLocalized("delete"),
                                  KxLocalized("preferences"));
        alert.setSecondButtonTitle(KxLocalized("delete"));
        // Nested under the registered case, so the third button doesn't appear without the second.
        if (openOnLaunch.toBool()) {
            text += QStringLiteral("\n\n")
                  + KxLocalizedString(QStringLiteral("couldNotOpenDocument4Modify%0%1%2"), "@@@", KxLocalized("modify"),
                                      KxLocalized("preferences"), appName);
            alert.setThirdButtonTitle(KxLocalized("modify"));
        }
    }
    text += QStringLiteral("\n\n%1 %2").arg(KxLocalized("errorColon")).arg(code);
    if (!error.localizedDescription().isEmpty())
        text += QLatin1Char(' ') + error.localizedDescription();
    alert.setSmallText(text);
    alert.setSmallTextAlignment(0);
    alert.display();
    alert.show();
    alert.runModalDialog();
    // Read before the pop, while the alert still holds this dialog's state.
    const int answer = alert.alertReturn();
    alert.popConfiguration(id);

    // 0 stands for the second button, Delete, and -1 for the third, Modify. With other answers the
    // collection's registration stays as it is.
    if (answer == 0)
        browfile.removeFromUserDefaultsUndoTarget(nullptr);
    else if (answer == -1)
        browfile.setOpenOnLaunch(Value(false));
}

std::shared_ptr<BmDoc> ApplicationController::activateBmDocForBrowfile(const BrowfilePtr &browfile)
{
    // Opens with the window and with alerts. For load codes 1 and 2 the result is empty although
    // the window was shown, so the block below is skipped for them.
    const std::shared_ptr<BmDoc> doc = openBmDocForBrowfile(browfile, true, true);
    if (doc && doc->root())
        doc->showWindow();
    return doc;
}

BrowfilePtr ApplicationController::knownBrowfileWithIdentifier(const QString &identifier) const
{
    // Asks for the whole list anew at each call and takes the first match; an unknown identifier
    // gives an empty pointer.
    for (const BrowfilePtr &b : allBrowfilesKnown())
        if (b->identifier() == identifier)
            return b;
    return {};
}

BrowfileList ApplicationController::allBrowfilesKnown()
{
    return QuendleDocumentController::allBrowfilesKnown();
}

void ApplicationController::logLongDescriptionsOfAllBrowfilesKnown() const
{
    QString text;
    // Gathered into one string so that the list goes to the log as a single entry.
    for (const BrowfilePtr &b : allBrowfilesKnown())
        text += b->longDescription() + QLatin1Char('\n');
    text += QLatin1Char('\n');
    KxLog(0, "%@", text);
}

// ---- The File menu's New-document group --------------------------------------------------------------

void ApplicationController::changedBuiltInBrowfilesNotification()
{
    // The start pane is refilled only while the menu window is on screen. The rest of the method
    // takes the old group out of the File menu and builds it anew, so it can run any number of
    // times.
    if (startPane_ && menuWindow_ && menuWindow_->isVisible())
        startPane_->setCollections(Browfile::allBrowfilesThisHomeLogTo(nullptr));
    QMenu *file = fileMenu();
    if (!file)
        return;
    for (QAction *item : std::as_const(newDocumentGroup_)) {
        file->removeAction(item);
        // A submenu's item belongs to the submenu.
        if (QMenu *menu = item->menu())
            delete menu;
        else
            delete item;
    }
    // The pointers in the list dangle after the loop, so it is emptied before the method goes on.
    newDocumentGroup_.clear();

    // Positions count from 0, and one past the end appends, because insertAction() with a null
    // action adds at the end. Called for 1, 2, 3 and 4 in rising order, a menu of A, B becomes A,
    // the four new items, B.
    const auto insertAt = [file](int index, QAction *item) {
        const QList<QAction *> items = file->actions();
        file->insertAction(index < items.size() ? items.at(index) : nullptr, item);
    };
    // The submenu starts empty and is filled through menuNeedsUpdate() whenever it is about to
    // open, so its entries follow the collections known at that moment.
    const auto selfFillingSubmenu = [this](const QString &title) {
        auto *menu = new QMenu(title, mainMenu_);
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
        return menu;
    };

    // 1: this account's browsers.
    QMenu *mine = selfFillingSubmenu(QStringLiteral("Bonehead1"));
    // A menu's title and the text of its menuAction() are the same thing, so setText() below
    // replaces the title given at creation.
    QAction *mineItem = mine->menuAction();
    mineItem->setText(KxLocalizedString(QStringLiteral("accountMacMy")));
    setMenuItemTag(mineItem, kTagAccountMacMy);
    insertAt(1, mineItem);

    // 2: another account's browsers.
    auto *other = new QAction(KxLocalized("accountMacOther") + kEllipsis, file);
    setMenuItemActionName(other, QStringLiteral("otherMacAccount:"));
    other->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    QObject::connect(other, &QAction::triggered, this, [this] { otherMacAccount(); });
    insertAt(2, other);

    // 3: web-service accounts.
    QMenu *services = selfFillingSubmenu(QStringLiteral("Bonehead2"));
    QAction *servicesItem = services->menuAction();
    servicesItem->setText(KxLocalized("accountWebService"));
    setMenuItemTag(servicesItem, kTagAccountWebService);
    insertAt(3, servicesItem);

    // 4: a new empty document of a format.
    auto *formats = new QMenu(QStringLiteral("Bonehead3"), mainMenu_);
    QAction *heading = formats->addAction(
        KxLocalizedString(QStringLiteral("choose%0"), "@", KxLocalized("fileFormat")) + QLatin1Char(' ') + kDownArrow);
    // Disabled because it serves as a heading for the formats below it and has nothing to trigger.
    heading->setEnabled(false);
    for (const QString &browser : Browfile::supportedBrowsers()) {
        QAction *item = formats->addAction(browser);
        // Stays in the list, greyed out and without an action connected.
        if (browser == QLatin1String("Shiira")) {
            item->setEnabled(false);
            continue;
        }
        setMenuItemActionName(item, QStringLiteral("newBookmarksDocument:"));
        // The name is captured by value. The loop variable refers into a list that is gone by the
        // time the item is chosen.
        QObject::connect(item, &QAction::triggered, this, [this, browser] { newBookmarksDocument(browser); });
    }
    QAction *formatsItem = formats->menuAction();
    formatsItem->setText(QStringLiteral("new%0|emptyBookmarksDocument"));
    insertAt(4, formatsItem);

    // The next call removes exactly the actions listed here. An item added to the group but left
    // out of this list would stay in the menu and appear twice after a rebuild.
    newDocumentGroup_ = {mineItem, other, servicesItem, formatsItem};
    // After the launch nothing else turns the two-part title into text.
    if (launched_)
        localizeTwoPartTitle(formatsItem);
}

// The tag of an item is its index in the list, and open() fetches the list again and looks the
// index up. Both must therefore ask for the same list in the same order.
void ApplicationController::fillBrowsersSubmenu(QMenu *menu)
{
    // clear() also deletes the actions the menu owns, and their connections go with them, so the
    // item pointers captured below don't outlive their items.
    menu->clear();
    const BrowfileList browfiles = Browfile::allBrowfilesThisHomeLogTo(nullptr);
    for (size_t i = 0; i < browfiles.size(); ++i) {
        QAction *item =
            menu->addAction(QuendleIcons::forBrowfile(*browfiles[i]), menuTitleForName(browfiles[i]->displayName()));
        setMenuItemActionName(item, QStringLiteral("open:"));
        setMenuItemTag(item, int(i));
        QObject::connect(item, &QAction::triggered, this, [this, item] { open(item); });
    }
}

// Gives each available service a block of a hundred tags: the base for the New/Other item, and
// base + 1 to base + 99 for its known accounts. open() takes the tag apart by the same rule, so a
// change to one needs the other.
void ApplicationController::fillServicesSubmenu(QMenu *menu)
{
    menu->clear();
    const QStringList services = Browfile::supportedServices();
    for (qsizetype k = 0; k < services.size(); ++k) {
        // Only the services this build can read and write; the tags keep their places.
        if (!serviceIsAvailable(services.at(k)))
            continue;
        // k counts the skipped services too. The third service in the list has base 300 even when
        // the first two are unavailable, and open() finds it again at 300 / 100 - 1 = 2.
        const int base = int(k + 1) * 100;
        const BrowfileList accounts = Browfile::allBrowfilesForWebService(services.at(k), nullptr);
        // i stops at 98, whose tag is base + 99; one more would run into the next service's base.
        // Accounts beyond the 99th are not listed.
        for (size_t i = 0; i < accounts.size() && i < 99; ++i) {
            QAction *item = menu->addAction(menuTitleForName(accounts[i]->displayName()));
            setMenuItemActionName(item, QStringLiteral("open:"));
            setMenuItemTag(item, base + int(i) + 1);
            QObject::connect(item, &QAction::triggered, this, [this, item] { open(item); });
        }
        // The built-in collection supplies the display name when there is one, otherwise the name
        // is derived from the service's own. The item's title then reads like "Name (New/Other)",
        // in the user's language.
        const BrowfilePtr builtin = Browfile::browfileEasyBuiltinWithBrowservName(services.at(k), QString());
        const QString serviceName =
            builtin ? builtin->displayName() : Browfile::displayNameForBrowservName(services.at(k));
        QAction *item = menu->addAction(
            menuTitleForName(QStringLiteral("%1 (%2)").arg(serviceName, QStringLiteral("%1/%2").arg(KxLocalized("new"), KxLocalized("other")))));
        setMenuItemActionName(item, QStringLiteral("open:"));
        setMenuItemTag(item, base);
        QObject::connect(item, &QAction::triggered, this, [this, item] { open(item); });
    }
}

// A service counts as available when it has a built-in collection and something to store it with:
// the plug-in's store maker if its code lives in a bundle, otherwise a registered store class.
bool ApplicationController::serviceIsAvailable(const QString &service)
{
    const BrowfilePtr builtin = Browfile::browfileEasyBuiltinWithBrowservName(service, QString());
    if (!builtin)
        return false;
    // "Delicious" gives "DeliciousStore"; a built-in store has to be registered under a name of
    // this form to be found.
    const QString className = service + QStringLiteral("Store");
    // A store of the plug-in is there when the plug-in is loaded; the others are built in.
    if (!builtin->nameOfBundleContainingCode().isEmpty())
        return static_cast<bool>(BmPlugInServices::storeMaker());
    return Store::hasStoreClass(className);
}

// Turns the tag set by the two fill methods back into a collection and activates it. The lists are
// fetched anew, so the bounds are checked again and an index that no longer exists ends in a log
// line.
void ApplicationController::open(const QAction *sender)
{
    if (!sender)
        return;
    const int tag = menuItemTag(sender);
    BrowfilePtr browfile;
    if (tag >= 0 && tag <= 99) {
        const BrowfileList browfiles = Browfile::allBrowfilesThisHomeLogTo(nullptr);
        if (size_t(tag) < browfiles.size())
            browfile = browfiles[size_t(tag)];
    } else if (tag >= 100) {
        const QStringList services = Browfile::supportedServices();
        // Tag 301 gives k = 2 and i = 1: the third service's first account, accounts[0]. Tag 300
        // gives i = 0, the New/Other item. From 100 upward k can't be negative, so testing its
        // upper bound is enough.
        const int k = tag / 100 - 1;
        const int i = tag % 100;
        if (k < services.size()) {
            if (i == 0) {
                browfile = Browfile::browfileEasyBuiltinWithBrowservName(services.at(k), QString());
            } else {
                const BrowfileList accounts = Browfile::allBrowfilesForWebService(services.at(k), nullptr);
                if (size_t(i - 1) < accounts.size())
                    browfile = accounts[size_t(i - 1)];
            }
        }
    }
    // The lists may have changed since the menu opened.
    if (!browfile) {
        KxLog(0, "No collection for the menu item tagged %i", tag);
        return;
    }
    activateBmDocForBrowfile(browfile);
}

// ---- Open..., Open Recent, New empty document -------------------------------------------------------

std::function<QStringList(const QStringList &)> &ApplicationController::openPanel()
{
    // Handed out by reference, so another function can be put in place of the dialog. The static
    // keeps that choice for the rest of the run.
    static std::function<QStringList(const QStringList &)> panel = runOpenPanel;
    return panel;
}

void ApplicationController::openDocument()
{
    QuendleDocumentController &controller = QuendleDocumentController::sharedDocumentController();
    const QStringList types = QuendleDocumentController::openPanelTypes() << QLatin1String(Migration::kFileExtension);
    // Has to come before the panel, whose filter asks the controller what to show.
    controller.setAllowedExtensions(types);
    // An emptied function counts as a cancelled panel: no paths, and openFiles() then does
    // nothing.
    const QStringList paths = openPanel() ? openPanel()(types) : QStringList();
    openFiles(paths);
}

QStringList ApplicationController::recentDocumentPaths() const
{
    QStringList paths;
    // Entries that aren't strings, are empty or repeat an earlier one are dropped. The order is
    // kept, newest first, as noteRecentDocumentPath() writes it.
    for (const Value &v : platform::UserDefaults::standard().arrayForKey(QString::fromLatin1(kRecentDocumentsKey)))
        if (v.isString() && !v.toString().isEmpty() && !paths.contains(v.toString()))
            paths << v.toString();
    return paths;
}

// Moves the path to the front of the stored list. Noting A in the list B, A first removes the old
// A and then prepends it, giving A, B. Beyond kMaxRecentDocuments the oldest entries fall off the
// end.
void ApplicationController::noteRecentDocumentPath(const QString &path)
{
    if (path.isEmpty())
        return;
    // Made absolute so that a relative and an absolute form of one path match. Symbolic links are
    // not resolved: a link and its target count as two entries.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = recentDocumentPaths();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    platform::Array list;
    for (const QString &p : paths.mid(0, kMaxRecentDocuments))
        list.push_back(Value(p));
    platform::UserDefaults::standard().setObject(Value(list), QString::fromLatin1(kRecentDocumentsKey));
}

void ApplicationController::clearRecentDocuments()
{
    platform::UserDefaults::standard().removeObject(QString::fromLatin1(kRecentDocumentsKey));
}

void ApplicationController::noteRecentDocument(const BmDoc &doc)
{
    const BrowfilePtr browfile = doc.browfile();
    // The documents that are files of their own (standalone, another home's browser files).
    if (!browfile || browfile->storeMedia() == Browfile::kStoreMediaThisHome)
        return;
    // The document's own path comes first, the collection's defining path when that is empty. A
    // path that doesn't exist is not noted.
    const QString path = doc.documentFilePath().isEmpty() ? browfile->definingFilePath() : doc.documentFilePath();
    if (QFileInfo::exists(path))
        noteRecentDocumentPath(path);
}

void ApplicationController::fillRecentDocumentsSubmenu(QMenu *menu)
{
    menu->clear();
    const QStringList paths = recentDocumentPaths();
    for (const QString &path : paths) {
        QAction *item = menu->addAction(menuTitleForName(QFileInfo(path).fileName()));
        // The title is just the file name, so two files of the same name in different folders can
        // be told apart by this tip.
        item->setToolTip(path);
        setMenuItemActionName(item, QStringLiteral("openRecentDocument:"));
        QObject::connect(item, &QAction::triggered, this, [this, path] {
            if (!QFileInfo::exists(path)) {
                // Gone since: it leaves the list, and the open says why.
                QStringList left = recentDocumentPaths();
                // The shortened list is stored by clearing and noting again from the back, since
                // noting puts a path in front. With B, C left, C is noted first and then B, which
                // restores B, C.
                left.removeAll(path);
                clearRecentDocuments();
                for (auto it = left.crbegin(); it != left.crend(); ++it)
                    noteRecentDocumentPath(*it);
            }
            openFiles({path});
        });
    }
    menu->addSeparator();
    QAction *clear = menu->addAction(QStringLiteral("Clear Menu"));
    setMenuItemActionName(clear, QStringLiteral("clearRecentDocuments:"));
    clear->setEnabled(!paths.isEmpty());
    QObject::connect(clear, &QAction::triggered, this, [this] { clearRecentDocuments(); });
}

std::shared_ptr<BmDoc> ApplicationController::newBookmarksDocument(const QString &browservName)
{
    // A standalone collection, not tied to this home's browser files. The open below shows its
    // window but passes false for alertIfFail, so a load failure shows up just in lastOpenError_
    // and the empty result.
    const BrowfilePtr browfile = Browfile::initWithBrowservName(browservName, QString(),
                                                                Browfile::kStoreMediaStandalone, QString(), QString(),
                                                                QString());
    if (!browfile) {
        KxLog(0, "No empty document of the format %@", browservName);
        return {};
    }
    return openBmDocForBrowfile(browfile, true, false);
}

// ---- Files from the command line -------------------------------------------------------------------

std::shared_ptr<Migration> ApplicationController::newMigrationDocument()
{
    const std::shared_ptr<Migration> m = Migration::init();
    if (!m)
        return {};
    // The values are set before the document is registered and its window shown.
    m->setUpValues();
    insertInOrderedMigrationDocuments(m);
    return m;
}

// New and opened migrations both arrive here, after their callers have checked for null: the
// pointer is used without a test. The document joins the controller's list before its window
// appears.
void ApplicationController::insertInOrderedMigrationDocuments(const std::shared_ptr<Migration> &migration)
{
    QuendleDocumentController::sharedDocumentController().addMigration(migration);
    migration->showWindow();
}

// The result holds just the collections that opened. Migrations are shown but not returned, and a
// failed file is left out, so the result can be shorter than the paths and doesn't match them by
// index.
std::vector<std::shared_ptr<BmDoc>> ApplicationController::openFiles(const QStringList &paths)
{
    // Each file opens by its sniffed format as a standalone collection, with its window; the
    // document controller alerts about a file it cannot open.
    // A migration file opens as a migration document.
    std::vector<std::shared_ptr<BmDoc>> opened;
    for (const QString &path : paths) {
        // The suffix is the text after the last dot, compared with regard to case. A migration
        // file that fails to open is skipped by the continue and not tried as a collection.
        if (QFileInfo(path).suffix() == QLatin1String(Migration::kFileExtension)) {
            if (const std::shared_ptr<Migration> m = Migration::openFile(path))
                insertInOrderedMigrationDocuments(m);
            continue;
        }
        if (std::shared_ptr<BmDoc> doc = QuendleDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path))
            opened.push_back(doc);
    }
    return opened;
}
