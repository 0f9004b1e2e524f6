// The main menu, built here in code, its validation and the application's actions.

#include "app/controller/ApplicationController.h"
#include "app/controller/VigilorSystemControl.h"
#include "app/controller/VigilorControl.h"
#include "app/document/QuendleProblemReport.h"

#include "app/controller/ControllerWindows.h"
#include "app/windows/PrefsWindowController.h"
#include "app/windows/SearchController.h"
#include "app/windows/MenuItemTags.h"
#include "app/document/BmDoc.h"
#include "app/document/BmDocMenuRules.h"
#include "app/document/Migration.h"
#include "app/document/QuendleDocumentController.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/ItemContextMenu.h"
#include "app/windows/StartPane.h"
#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"
#include "framework/KxUndoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <algorithm>

using platform::Dict;
using platform::Value;

namespace {

const QChar kEllipsis(0x2026);
const QChar kDownArrow(0x2193);

// The actions that act on the current bookmarks document: enabled when there is one and the
// document's own rules allow them.
const QStringList &documentActionNames()
{
    // Names keep the trailing colon here, exactly as buildMainMenu attaches them to its items. An
    // action left out of this list, and not handled elsewhere in validateMenuItem, falls through
    // to that method's final true and stays enabled with no document open. The list is built once,
    // on first use.
    static const QStringList names = {
        QStringLiteral("performClose:"),  QStringLiteral("saveDocument:"),    QStringLiteral("saveDocumentAs:"),
        QStringLiteral("revertDocumentToSaved:"), QStringLiteral("documentInfo:"), QStringLiteral("sort:"),
        QStringLiteral("analyze:"),       QStringLiteral("fixDupes:"),        QStringLiteral("verify:"),
        QStringLiteral("showReport:"),    QStringLiteral("fixManual:"),       QStringLiteral("fixAuto:"),
        QStringLiteral("falseAlarms:"),   QStringLiteral("viewOnline:"),      QStringLiteral("setDisplayHierarchy:")};
    return names;
}

// The actions on the selection of the front document window.
const QStringList &selectionActionNames()
{
    // These names must match those passed to addSelectionAction in buildMainMenu. validateMenuItem
    // uses the match to ask the front item window, rather than the document, whether the command
    // applies.
    static const QStringList names = {QStringLiteral("nudgeSelectionUp:"), QStringLiteral("nudgeSelectionDown:"),
                                      QStringLiteral("sortSelectionAtTop:"), QStringLiteral("sortSelectionNormally:"),
                                      QStringLiteral("sortSelectionAtBottom:")};
    return names;
}

// Each main-menu menu and its items, title-localised as the launch does it.
void localizeMenuTitles(QWidget *menu)
{
    // The parameter is a QWidget because the walk starts at a QMenuBar and goes on into QMenus,
    // and both keep their items in QWidget's action list.
    for (QAction *item : menu->actions()) {
        // Separators normally have no text, and there is nothing to look up for an empty title.
        if (!item->text().isEmpty())
            item->setText(KxAppLocalizedMenuTitle(item->text()));
        if (item->menu())
            localizeMenuTitles(item->menu());
    }
}

}  // namespace

// Puts localised titles in place of those buildMainMenu wrote. The current text of an item is its
// lookup key, so this belongs before tweakMainMenu, which adds an arrow and '&' marks to the
// texts. Without a menu it does nothing.
void ApplicationController::setUpMainMenu()
{
    if (mainMenu_)
        localizeMenuTitles(mainMenu_);
}

// Hands out a reference to a replaceable function, so whoever knows the main window's selection
// can assign its own. Until then it yields no value, which differs from an empty list:
// updateSelectionMenu leaves its items as they are on no value, while Visit treats it as an empty
// list. Callers write two pairs of parentheses, one to get the function and one to run it.
std::function<std::optional<BmItemList>()> &ApplicationController::mainWindowSelection()
{
    static std::function<std::optional<BmItemList>()> selection = [] { return std::optional<BmItemList>(); };
    return selection;
}

// Works like mainWindowSelection: the returned reference can be assigned to, and visitItems and
// send both open their pages through it, so replacing the function redirects both.
std::function<void(const QString &, const QString &, bool)> &ApplicationController::openURLInBrowser()
{
    static std::function<void(const QString &, const QString &, bool)> opener =
        [](const QString &url, const QString &browser, bool activate) { KxOpenURLInBrowser(url, browser, activate); };
    return opener;
}

// The action name is what the validators and menuItemWithActionName later find the item by. A null
// name gives an item that menuNeedsUpdate and the other validators pass over, leaving its enabled
// state alone. The item is returned so the caller can tag it or make it checkable.
QAction *ApplicationController::addAction(QMenu *menu, const QString &title, const char *actionName,
                                          std::function<void()> run, const QKeySequence &shortcut)
{
    QAction *item = menu->addAction(title);
    if (actionName)
        setMenuItemActionName(item, QString::fromLatin1(actionName));
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    // The controller is the context object, so Qt drops the connection when the controller is
    // destroyed and the captured this in the callers' lambdas isn't used afterwards. The wrapping
    // lambda also discards the checked flag that triggered carries.
    if (run)
        QObject::connect(item, &QAction::triggered, this, [run] { run(); });
    return item;
}

// Wraps a document command so that the document is looked up when the item is chosen, not when the
// menu is built. With no current document the click does nothing.
void ApplicationController::addDocumentAction(QMenu *menu, const QString &title, const char *actionName,
                                              std::function<void(BmDoc &)> run, const QKeySequence &shortcut)
{
    addAction(
        menu, title, actionName,
        [this, run] {
            // The shared pointer is held until the command returns, so the document outlives a
            // command that makes others let go of it.
            if (const std::shared_ptr<BmDoc> doc = currentBmDoc())
                run(*doc);
        },
        shortcut);
}

// Creates the menu bar that holds the menus, then the start window that shows them. The action
// names and tags given here are the contract with the rest of the class: validation goes by name,
// and the methods that update titles, check marks and submenus go by tag, so both keep working
// after the titles are localised.
void ApplicationController::buildMainMenu()
{
    mainMenu_ = new QMenuBar();
    // Adds a top-level menu and connects it to menuNeedsUpdate. A tag of 0 means no tag, so a menu
    // made that way can't be looked up by tag later.
    const auto submenu = [this](const QString &title, int tag) {
        QMenu *menu = mainMenu_->addMenu(title);
        if (tag)
            setMenuItemTag(menu->menuAction(), tag);
        // Every menu is validated as it opens; menuNeedsUpdate refreshes the ones it knows.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
        return menu;
    };

    // This menu has to stay first in the bar: localizeQuitVigilorMenuItem finds it by position,
    // since it carries no tag.
    QMenu *app = submenu(QStringLiteral("Quendle"), 0);
    addAction(app, QStringLiteral("About Quendle"), "orderFrontCustomAboutPanel:", [this] { orderFrontCustomAboutPanel(); });
    app->addSeparator();
    addAction(app, QStringLiteral("Preferences") + kEllipsis, "preferences:", [this] { preferences(); },
              QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addAction(app, QStringLiteral("Find Browsers in Great Detail") + kEllipsis, "findBrowsersInGreatDetail:",
              [this] { findBrowsersInGreatDetail(); });
    // No command rebuilds a database of applications: the desktop finds them by their desktop
    // entries, which it reads again by itself.
    app->addSeparator();
    addAction(app, QStringLiteral("Quit Quendle"), "terminate:", [this] { terminate(); },
              QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Localised by the watcher control at launch.
    addAction(app, QStringLiteral("Quit Vigilor"), "quitOtherApp:", [] { VigilorSystemControl::quit(); });

    QMenu *file = submenu(QStringLiteral("File"), kTagFileMenu);
    // The heading is a label and not a command. It gets no action name, and menuNeedsUpdate skips
    // items without one, so the disabled state set here isn't undone when the menu opens.
    QAction *heading = file->addAction(QStringLiteral("Open"));
    setMenuItemTag(heading, kTagFileHeading);
    heading->setEnabled(false);
    file->addSeparator();
    addAction(file, QStringLiteral("Open") + kEllipsis, "openDocument:", [this] { openDocument(); },
              QKeySequence(Qt::CTRL | Qt::Key_O));
    // Made with addMenu rather than the submenu helper, so opening it refills the list of recent
    // documents and doesn't go through menuNeedsUpdate.
    QMenu *recent = file->addMenu(QStringLiteral("Open Recent"));
    setMenuItemTag(recent->menuAction(), kTagOpenRecent);
    QObject::connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentDocumentsSubmenu(recent); });
    file->addSeparator();
    addAction(file, QStringLiteral("New Migration"), "newMigrationDocument:", [this] { newMigrationDocument(); });
    file->addSeparator();
    // Close closes a window in front that is not a document's (Find, Preferences, a report);
    // Close, Save and Save As act on the migration of the active window, else on the current
    // bookmarks document.
    addAction(
        file, QStringLiteral("Close"), "performClose:",
        [this] {
            // The order of these branches has to agree with validateMenuItem, which tests the
            // front window, then the migration, then the document. If one changes without the
            // other, Close can be enabled with nothing to act on, or disabled while it has a
            // target.
            if (QWidget *front = frontWindowThatClosesItself()) {
                front->close();
            } else if (const std::shared_ptr<Migration> m = currentMigration()) {
                // A false answer leaves the migration open.
                if (m->askToSaveBeforeClosing())
                    m->close();
            } else if (const std::shared_ptr<BmDoc> doc = currentBmDoc()) {
                closeBmDoc(doc);
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_W));
    addAction(
        file, QStringLiteral("Save"), "saveDocument:",
        [this] {
            if (const std::shared_ptr<Migration> m = currentMigration())
                m->saveDocument();
            else if (const std::shared_ptr<BmDoc> doc = currentBmDoc())
                doc->saveDocument();
        },
        QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(
        file, QStringLiteral("Save As") + kEllipsis, "saveDocumentAs:",
        [this] {
            if (const std::shared_ptr<Migration> m = currentMigration())
                m->saveDocumentAs();
            else if (const std::shared_ptr<BmDoc> doc = currentBmDoc())
                doc->saveDocumentAs();
        },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Uses addAction because it concerns the document controller and not one current document;
    // validateMenuItem asks canSaveAll for it.
    addAction(file, QStringLiteral("Save All"), "saveAllBookmarksDocuments:",
              [] { QuendleDocumentController::sharedDocumentController().saveAllBookmarksDocuments(); });
    addDocumentAction(file, QStringLiteral("Revert to Saved"), "revertDocumentToSaved:",
                      [](BmDoc &doc) { doc.revertDocumentToSaved(); });
    file->addSeparator();
    addDocumentAction(
        file, QStringLiteral("Document Info"), "documentInfo:", [](BmDoc &doc) { doc.documentInfo(); },
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));

    QMenu *edit = submenu(QStringLiteral("Edit"), 0);
    // The plain title is a starting value: menuNeedsUpdate replaces it with the undo manager's own
    // wording each time the Edit menu opens.
    addAction(
        edit, QStringLiteral("Undo"), "undo:", [this] { undoManager()->undo(); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
    addAction(
        edit, QStringLiteral("Redo"), "redo:", [this] { undoManager()->redo(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    addAction(edit, QStringLiteral("Cut"), "cut:", [this] { copyOrCutFromEditMenu(true); }, QKeySequence::Cut);
    addAction(edit, QStringLiteral("Copy"), "copy:", [this] { copyOrCutFromEditMenu(false); }, QKeySequence::Copy);
    addAction(edit, QStringLiteral("Paste"), "paste:", [this] { pasteFromEditMenu(); }, QKeySequence::Paste);
    addAction(edit, QStringLiteral("Delete"), "delete:", [this] { deleteFromEditMenu(); }, QKeySequence::Delete);
    addAction(edit, QStringLiteral("Select All"), "selectAll:", [this] { selectAllFromEditMenu(); },
              QKeySequence::SelectAll);
    edit->addSeparator();
    addAction(
        edit, QStringLiteral("Find") + kEllipsis, "find:", [this] { find(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(
        edit, QStringLiteral("Inspector"), "inspector:", [this] { inspector(); },
        QKeySequence(Qt::CTRL | Qt::Key_I));

    QMenu *bookmarks = submenu(QStringLiteral("Bookmarks"), kTagSelectionMenu);
    // The selection is read at the moment of the click. With no value an empty list is passed, and
    // visitItems then opens nothing. The false asks for each bookmark's present address rather
    // than its proposed one.
    QAction *visit = addAction(bookmarks, KxLocalized("visit"), "visit:", [this] {
        visitItems(mainWindowSelection()().value_or(BmItemList{}), false);
    });
    setMenuItemTag(visit, kTagVisit);
    QAction *sorted = bookmarks->addAction(QStringLiteral("Keep Sorted"));
    sorted->setCheckable(true);
    // The tag lets updateSelectionMenu set the check mark from the selection and tweakMainMenu
    // attach the tooltip.
    setMenuItemTag(sorted, kTagSorted);
    setMenuItemActionName(sorted, QStringLiteral("setSelectionSorted:"));
    QObject::connect(sorted, &QAction::triggered, this, [](bool checkedNow) {
        // The item toggles: the selection becomes sorted when the item was off.
        if (BmItemDocChildWindowController *c = frontItemWindowController())
            c->setSelectionSorted(!checkedNow);
    });
    // Takes a pointer to a member function, so one helper serves the five selection commands. The
    // front item window is looked up on each click, and without one the command does nothing.
    const auto addSelectionAction = [this](QMenu *menu, const QString &title, const char *actionName,
                                           void (BmItemDocChildWindowController::*run)(), const QKeySequence &key) {
        addAction(
            menu, title, actionName,
            [run] {
                if (BmItemDocChildWindowController *c = frontItemWindowController())
                    (c->*run)();
            },
            key);
    };
    bookmarks->addSeparator();
    // Ctrl+Alt+Up and Down belong to the desktop (they switch workspaces).
    addSelectionAction(bookmarks, QStringLiteral("Nudge Up"), "nudgeSelectionUp:",
                       &BmItemDocChildWindowController::nudgeSelectionUp,
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up));
    addSelectionAction(bookmarks, QStringLiteral("Nudge Down"), "nudgeSelectionDown:",
                       &BmItemDocChildWindowController::nudgeSelectionDown,
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    addSelectionAction(bookmarks, QStringLiteral("Sort at Top"), "sortSelectionAtTop:",
                       &BmItemDocChildWindowController::sortSelectionAtTop, QKeySequence(Qt::CTRL | Qt::Key_Up));
    addSelectionAction(bookmarks, QStringLiteral("Sort Normally"), "sortSelectionNormally:",
                       &BmItemDocChildWindowController::sortSelectionNormally, QKeySequence());
    addSelectionAction(bookmarks, QStringLiteral("Sort at Bottom"), "sortSelectionAtBottom:",
                       &BmItemDocChildWindowController::sortSelectionAtBottom, QKeySequence(Qt::CTRL | Qt::Key_Down));
    bookmarks->addSeparator();
    addDocumentAction(bookmarks, QStringLiteral("Sort"), "sort:", [](BmDoc &doc) { doc.sort(); });
    addDocumentAction(bookmarks, QStringLiteral("Find Duplicates"), "analyze:", [](BmDoc &doc) {
        const std::weak_ptr<BmDoc> weak = doc.shared_from_this();
        // The callback holds the document weakly: a document that goes away before the analysis
        // reports back is neither kept alive by it nor used after its end.
        doc.analyzeQueued(true, true, true, [weak] {
            if (const auto d = weak.lock())
                d->analyzeDoneShowUser();
        });
    });
    addDocumentAction(bookmarks, QStringLiteral("Show Duplicates"), "fixDupes:", [](BmDoc &doc) { doc.fixDupes(); });
    bookmarks->addSeparator();
    addDocumentAction(bookmarks, QStringLiteral("Verify Links"), "verify:", [](BmDoc &doc) { doc.verify(); });
    addDocumentAction(bookmarks, QStringLiteral("Show Report"), "showReport:", [](BmDoc &doc) { doc.showReport(); });
    addDocumentAction(bookmarks, QStringLiteral("Fix by Hand") + kEllipsis, "fixManual:",
                      [](BmDoc &doc) { doc.fixManual(); });
    // Goes through addAction because fixAuto takes the document pointer itself and copes with a
    // null one. The item is still disabled without a document, since its name is in
    // documentActionNames.
    addAction(bookmarks, QStringLiteral("Fix Automatically") + kEllipsis, "fixAuto:", [this] { fixAuto(currentBmDoc()); });
    addDocumentAction(bookmarks, QStringLiteral("False Alarms"), "falseAlarms:", [](BmDoc &doc) { doc.falseAlarms(); });
    bookmarks->addSeparator();
    addDocumentAction(bookmarks, QStringLiteral("View Online"), "viewOnline:", [](BmDoc &doc) { doc.viewOnline(); });

    QMenu *view = submenu(QStringLiteral("View"), kTagHierarchyMenu);
    QAction *hierarchy = nullptr;
    addDocumentAction(view, QStringLiteral("Show Folders"), "setDisplayHierarchy:", [](BmDoc &doc) {
        // The item toggles: on when the collection does not show its folders now.
        const BrowfilePtr b = doc.browfile();
        // The new state comes from the collection and not from the item's check mark, so a stale
        // mark can't reverse the command. With folders shown the argument is false; with folders
        // hidden, or with no collection at all, it is true.
        doc.setDisplayHierarchy(!(b && b->displayHierarchy()));
    });
    // addDocumentAction returns nothing, so the item just added is found again by its name to make
    // it checkable and tag it.
    hierarchy = menuItemWithActionName(view, QStringLiteral("setDisplayHierarchy:"));
    hierarchy->setCheckable(true);
    setMenuItemTag(hierarchy, kTagShowHierarchy);

    QMenu *help = submenu(QStringLiteral("Help"), 0);
    addAction(
        help, QStringLiteral("Quendle Help"), "showHelp:", [] { KxAppOpenHelpPage(QStringLiteral("index")); },
        QKeySequence(QKeySequence::HelpContents));
    addAction(help, QStringLiteral("Getting Started"), "showHelp:", [] { KxAppOpenHelpPage(QStringLiteral("Basics")); });
    help->addSeparator();
    addAction(help, QStringLiteral("Support"), "support:", [this] { support(); });
    addAction(help, QStringLiteral("Forum"), "forum:", [this] { forum(); });
    help->addSeparator();
    addAction(help, QStringLiteral("Report a Problem") + kEllipsis, "send:", [this] { send(); });

    // The window that carries the menus while no document window does: the place to start,
    // with the collections found here.
    auto *window = new QMainWindow();
    window->setObjectName(QStringLiteral("startWindow"));
    // Falls back to a fixed title while the application name is still empty.
    window->setWindowTitle(gAppName.isEmpty() ? QStringLiteral("Quendle") : gAppName);
    // The pane gets its two commands as callbacks, one to open a found collection and one for the
    // general Open command, so it needs no knowledge of this class.
    startPane_ = new StartPane(StartPane::Actions{[this](const BrowfilePtr &b) { activateBmDocForBrowfile(b); },
                                                  [this] { openDocument(); }},
                               window);
    window->setCentralWidget(startPane_);
    window->resize(560, 420);
    // Has to follow the building of the menus above: addMainMenuTo copies the list of top-level
    // items as it stands, and a menu added to mainMenu_ later would be missing from this window.
    addMainMenuTo(window->menuBar());
    menuWindow_ = window;
}

// Shares the top-level items with a window's own bar. A QAction can sit in several widgets without
// changing owner, so the windows show the same menus, and a change of title, check mark or enabled
// state appears in each of them. Items already present are skipped, so a repeated call neither
// doubles nor reorders them.
void ApplicationController::addMainMenuTo(QMenuBar *bar) const
{
    if (!bar || !mainMenu_)
        return;
    for (QAction *item : mainMenu_->actions())
        if (!bar->actions().contains(item))
            bar->addAction(item);
}

// Goes by tag, so the result doesn't depend on the localised title or on the menu's place in the
// bar.
QMenu *ApplicationController::fileMenu() const
{
    return submenuOfItemWithTag(mainMenu_, kTagFileMenu);
}

// Handles titles of the form "format|name": the part before the bar is the key of a format, and
// the part after it is localised by itself and inserted there. A title without a bar is left
// alone, and parts after a second bar are ignored.
void ApplicationController::localizeTwoPartTitle(QAction *item)
{
    const QStringList parts = item->text().split(QLatin1Char('|'));
    if (parts.size() < 2)
        return;
    item->setText(KxLocalizedString(parts.at(0), "@", KxLocalizedString(parts.at(1))));
}

// Finishes the titles after localisation. It is meant to run once, because the heading's new text
// is made from its old one and a second run would build on a title that already ends in an arrow.
void ApplicationController::tweakMainMenu()
{
    QMenu *file = fileMenu();
    if (file) {
        const QList<QAction *> items = file->actions();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction *item = items.at(i);
            if (menuItemTag(item) == kTagFileHeading) {
                item->setText(QStringLiteral("%1 %2").arg(KxLocalizedString(item->text()), kDownArrow));
            } else if (i == 1 && gUpgradeState > 3) {
                // First run: the item says where to start. (Menus here take plain titles, so the
                // welcome is text without colour.)
                item->setText(item->text() + QStringLiteral("        ")
                              + QStringLiteral("%1  %2%3").arg(KxLocalized("welcome"), KxLocalized("startHere"), kEllipsis));
            } else if (item->text().contains(QLatin1Char('|'))) {
                localizeTwoPartTitle(item);
            }
        }
    }
    if (QAction *sorted = menuItemWithTag(submenuOfItemWithTag(mainMenu_, kTagSelectionMenu), kTagSorted))
        sorted->setToolTip(KxLocalized("sortedToolTip"));
    // Comes last because mnemonics are picked from the final wording; a title changed afterwards
    // would lose its mark.
    if (mainMenu_)
        assignMnemonics(mainMenu_);
}

// With the English File menu the heading takes O, so "Open…" becomes "O&pen…" and "Open Recent"
// becomes "Open &Recent". After "Save" has S and "Save As…" has A, "Save All" finds both its first
// letters gone and becomes "Sa&ve All". Letters are compared in lower case.
void ApplicationController::assignMnemonics(QWidget *menu)
{
    // Each item takes the first letter of one of its words that no earlier item of the same
    // menu took, else any free letter of its title, else (a long menu) its first letter, shared:
    // Alt and that letter then go from one item to the next. An item that has one keeps it.
    QList<QChar> taken;
    const QList<QAction *> items = menu->actions();
    // Existing marks are collected before any new one is chosen, so an early item can't take a
    // letter that a later item already has.
    for (QAction *item : items) {
        const QString text = item->text();
        const qsizetype marked = text.indexOf(QLatin1Char('&'));
        if (marked >= 0 && marked + 1 < text.size())
            taken.append(text.at(marked + 1).toLower());
    }
    for (QAction *item : items) {
        // The recursion stands before the skip below, so the submenu of an item that is already
        // marked gets its mnemonics too. Each call has its own list of taken letters, so menus
        // don't compete with one another.
        if (item->menu())
            assignMnemonics(item->menu());
        const QString text = item->text();
        if (item->isSeparator() || text.isEmpty() || text.contains(QLatin1Char('&')))
            continue;
        qsizetype at = -1;
        // The first pass accepts word beginnings, the second any letter or digit. The second runs
        // only if the first found nothing.
        for (int pass = 0; pass < 2 && at < 0; ++pass) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool wordStart = i == 0 || text.at(i - 1).isSpace();
                if ((pass == 0 && !wordStart) || !text.at(i).isLetterOrNumber() || taken.contains(text.at(i).toLower()))
                    continue;
                at = i;
                break;
            }
        }
        // Every letter of the title is taken, so the first one is shared. A title with no letter
        // or digit at all stays unmarked.
        if (at < 0) {
            for (qsizetype i = 0; i < text.size() && at < 0; ++i)
                if (text.at(i).isLetterOrNumber())
                    at = i;
            if (at < 0)
                continue;
        }
        taken.append(text.at(at).toLower());
        item->setText(text.left(at) + QLatin1Char('&') + text.mid(at));
    }
}

// Runs as a top-level menu opens. Contents are filled and titles and check marks set first, and
// the items are validated afterwards, so items added by the filling are validated in the same
// round.
void ApplicationController::menuNeedsUpdate(QMenu *menu)
{
    // This test also protects the comparisons below: a lookup that finds no submenu gives null,
    // and a null menu would match it.
    if (!menu)
        return;
    QMenu *file = fileMenu();
    if (menu == file) {
        // The web-service submenu stands only when this build has a service to offer.
        if (QAction *services = menuItemWithTag(file, kTagAccountWebService)) {
            const QStringList all = Browfile::supportedServices();
            services->setEnabled(std::any_of(all.begin(), all.end(), serviceIsAvailable));
        }
    }
    if (menu == submenuOfItemWithTag(file, kTagAccountMacMy))
        fillBrowsersSubmenu(menu);
    else if (menu == submenuOfItemWithTag(file, kTagAccountWebService))
        fillServicesSubmenu(menu);
    else if (menu == submenuOfItemWithTag(mainMenu_, kTagSelectionMenu)
             || menu == submenuOfItemWithTag(mainMenu_, kTagHierarchyMenu))
        updateSelectionMenu(menu);
    // The action list is read afresh here, after the submenus above may have been refilled.
    for (QAction *item : menu->actions()) {
        const QString action = menuItemActionName(item);
        if (action.isEmpty())
            continue;
        item->setEnabled(validateMenuItem(item));
        // Undo and Redo say what they would undo or redo ("Undo Sort", "Redo Delete").
        if (action == QLatin1String("undo:") && undoManager())
            item->setText(undoManager()->undoMenuItemTitle());
        else if (action == QLatin1String("redo:") && undoManager())
            item->setText(undoManager()->redoMenuItemTitle());
    }
}

// Brings the Bookmarks and View items into line with the selection and the current document. It
// works on whichever of the two menus is passed and acts on the tags it finds there.
void ApplicationController::updateSelectionMenu(QMenu *menu)
{
    const std::optional<BmItemList> selection = mainWindowSelection()();
    if (!selection)
        return;
    for (QAction *item : menu->actions()) {
        switch (menuItemTag(item)) {
        case kTagSorted:
            // A mixed selection gives -1 and so shows no check mark, the same as an unsorted one.
            item->setChecked(areSortedItems(*selection) == 1);
            break;
        case kTagShowHierarchy: {
            const std::shared_ptr<BmDoc> doc = currentBmDoc();
            const BrowfilePtr b = doc ? doc->browfile() : BrowfilePtr();
            // A collection that isn't hierarchical shows no mark, even if its display setting is
            // on.
            item->setChecked(b && b->isHierarchical() && b->displayHierarchy());
            break;
        }
        case kTagVisit:
            item->setText(visitMenuItemTitleItems(*selection));
            break;
        default:
            break;
        }
    }
}

// Decides whether an item is enabled, going by its action name. The tests run in order and the
// first that applies decides, so the window and migration cases for Close and Save have to stand
// before the general document test, which would refuse them when no bookmarks document is open.
bool ApplicationController::validateMenuItem(const QAction *item) const
{
    const QString action = menuItemActionName(item);
    if (action == QLatin1String("quitOtherApp:"))
        return vigilor_->isRunning();
    if (action == QLatin1String("performClose:") && frontWindowThatClosesItself())
        return true;
    // A current migration enables these three without asking any document, matching the order in
    // which their commands choose a target.
    if (currentMigration() && (action == QLatin1String("performClose:") || action == QLatin1String("saveDocument:") ||
                               action == QLatin1String("saveDocumentAs:")))
        return true;
    if (documentActionNames().contains(action)) {
        const std::shared_ptr<BmDoc> doc = currentBmDoc();
        if (!doc)
            return false;
        // The leading colons select the free function with the document rules, not this method.
        // Those rules use names without the colon, so "saveDocument:" is passed as "saveDocument".
        // When they have no opinion on an action, it is allowed.
        return ::validateMenuItem(*doc, action.chopped(1)).value_or(true);
    }
    if (selectionActionNames().contains(action)) {
        const BmItemDocChildWindowController *c = frontItemWindowController();
        // Without a front window, or with one that has no document, the command is disabled before
        // the selection is looked at.
        return c && c->bmDoc()
            && BmItemDocChildWindowController::validateAction(action.chopped(1), item->text(), c->selectionContext());
    }
    if (action == QLatin1String("saveAllBookmarksDocuments:"))
        return QuendleDocumentController::sharedDocumentController().canSaveAll();
    if (action == QLatin1String("setSelectionSorted:")) {
        const BmItemDocChildWindowController *c = frontItemWindowController();
        return c && c->canSetSorted();
    }
    if (action == QLatin1String("paste:"))
        return canPasteFromEditMenu();
    if (action == QLatin1String("undo:"))
        return undoManager() && undoManager()->canUndo();
    if (action == QLatin1String("redo:"))
        return undoManager() && undoManager()->canRedo();
    // Actions with no condition of their own, such as Preferences or Open, are available at any
    // time.
    return true;
}

// Updates every named item in one walk, without waiting for a menu to open. It sets the enabled
// state only; titles, check marks and filled submenus remain the work of menuNeedsUpdate.
void ApplicationController::validateAllMenuItems()
{
    if (!mainMenu_)
        return;
    // A std::function rather than a plain lambda, because the walk has to call itself by name for
    // submenus.
    const std::function<void(QWidget *)> walk = [&](QWidget *menu) {
        for (QAction *item : menu->actions()) {
            if (!menuItemActionName(item).isEmpty())
                item->setEnabled(validateMenuItem(item));
            if (item->menu())
                walk(item->menu());
        }
    };
    walk(mainMenu_);
}

// Refreshes the items that carry one shortcut. Qt doesn't trigger a disabled action from the
// keyboard, and menuNeedsUpdate runs only when a menu opens, so a key pressed with the menus
// closed would otherwise depend on the state left from the last opening.
void ApplicationController::validateMenuItemsWithShortcut(const QKeySequence &shortcut)
{
    if (!mainMenu_ || shortcut.isEmpty())
        return;
    const std::function<void(QWidget *)> walk = [&](QWidget *menu) {
        for (QAction *item : menu->actions()) {
            if (item->menu())
                walk(item->menu());
            else if (!menuItemActionName(item).isEmpty() && item->shortcuts().contains(shortcut))
                item->setEnabled(validateMenuItem(item));
        }
    };
    walk(mainMenu_);
}

// ---- Counting and titles ----------------------------------------------------------------------------

namespace {

// Flattens a selection into bookmarks, in the order given: a bookmark is added itself, and any
// other item appends the bookmarks it contains. Null entries are skipped. Duplicates aren't
// removed, so a bookmark passed twice is listed twice.
BmItemList bookmarksInItems(const BmItemList &items)
{
    BmItemList out;
    for (const BmItemPtr &item : items) {
        if (!item)
            continue;
        if (item->isBookmark())
            out.push_back(item);
        else
            item->extractBookmarksOnly(out);
    }
    return out;
}

}  // namespace

// Folders count through their contents and not as items: one bookmark together with a folder
// holding three gives 4. visitItems flattens in the same way, so the number in the Visit title
// agrees with what that command goes through.
int ApplicationController::countOfBookmarksInItems(const BmItemList &items)
{
    return int(bookmarksInItems(items).size());
}

QString ApplicationController::visitMenuItemTitleItems(const BmItemList &items)
{
    return visitMenuItemTitleForBookmarksCount(countOfBookmarksInItems(items));
}

// Returns 1 if every container is sorted, 0 if none is, and -1 if they differ. Other items and
// nulls don't count. A sorted folder, a bookmark and an unsorted folder give state 1, then a skip,
// then 0 against 1, and so -1.
int ApplicationController::areSortedItems(const BmItemList &items)
{
    // With no container among the items the answer is "not sorted".
    int state = -2;
    for (const BmItemPtr &item : items) {
        if (!item || !item->isContainer())
            continue;
        const int value = item->sorted().toBool() ? 1 : 0;
        if (state == -2)
            state = value;
        else if (state != value)
            return -1;
    }
    return state == -2 ? 0 : state;
}

// ---- Actions -----------------------------------------------------------------------------------------

void ApplicationController::preferences()
{
    prefsController()->showWindow();
}

void ApplicationController::find()
{
    searchController().showWindow();
}

// The preset goes to the Find window first, and the inspector is opened afterwards.
void ApplicationController::findWithSelector(const QString &selector, const QString &object)
{
    windows_->findWithPreset(selector, object);
    inspector();
}

// Shows the explanation instead of the results as long as the preference "dontShowAutoFixExplain"
// has no stored value. What counts is that the value exists, so even a stored false skips the
// explanation. A null document is accepted and gives an empty identifier.
void ApplicationController::fixAuto(const std::shared_ptr<BmDoc> &doc)
{
    if (platform::UserDefaults::standard().objectForKey(QStringLiteral("dontShowAutoFixExplain")).isNil()) {
        windows_->showAutoFixExplain(doc);
        return;
    }
    findWithSelector(QStringLiteral("showAutoFixedIdentifier:"), doc ? doc->identifier() : QString());
}

// Searches for browsers, shows the log and repeats until the user chooses OK. Copy and Retry both
// go back to the top, so the log shown after copying comes from a new search.
void ApplicationController::findBrowsersInGreatDetail()
{
    QString log;
    log.reserve(2048);
    for (;;) {
        // The same string serves each round; without clearing it, a new search could add to the
        // text of the one before.
        log.clear();
        Browfile::allBrowfilesBuiltinLogTo(&log);
        KxAlert &alert = KxAlert::sharedAlert();
        // The alert is shared by the application, so its configuration is saved here and restored
        // by popConfiguration with the same id. Each round pushes and pops once, also when it is
        // going to repeat.
        const QString id = alert.pushConfiguration(QStringLiteral("findBrowsersInGreatDetail"));
        alert.removeAllSubviews();
        alert.setTitleText(KxLocalizedString(QStringLiteral("findBrowsersInGreatDetail")));
        // The log scrolls in a box of its own: a long one would make the window taller than
        // the screen.
        alert.setSmallText(KxLocalized("findBrowsersInGreatDetailIntro"));
        auto *logView = new QPlainTextEdit();
        logView->setObjectName(QStringLiteral("findBrowsersLog"));
        logView->setReadOnly(true);
        logView->setLineWrapMode(QPlainTextEdit::NoWrap);
        logView->setPlainText(log);
        logView->setFixedHeight(360);
        alert.addOtherSubview(logView, 0);
        alert.setFirstButtonTitle(KxLocalized("ok"));
        alert.setSecondButtonTitle(KxLocalized("retry"));
        alert.setThirdButtonTitle(QStringLiteral("%1 %2").arg(KxLocalized("copyTo"), KxLocalized("clipboard")));
        // The log box takes the text column's width.
        alert.setMinTextFieldWidth(620);
        alert.display();
        alert.show();
        alert.runModalDialog();
        const int answer = alert.alertReturn();
        // The log box is taken out of the shared alert before it is deleted below, so the alert
        // isn't left holding a view that no longer exists.
        alert.removeAllOtherSubviews();
        alert.popConfiguration(id);
        delete logView;
        // The answers are 1 for the first button, 0 for the second and -1 for the third: OK, Retry
        // and Copy.
        if (answer == -1) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(log);
            continue;
        }
        if (answer == 0)
            continue;
        break;
    }
    // Posted once, after the last round, and not for each search.
    platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kBuiltInBrowfilesChanged),
                                                                       this, Dict{});
}

// Opens the address of each bookmark in the items, those inside folders included. The browser is
// chosen per bookmark from its own collection, so one call can open pages in several browsers.
void ApplicationController::visitItems(const BmItemList &items, bool useProposedURL)
{
    const BmItemList bookmarks = bookmarksInItems(items);
    // Ten pages open without a question; from eleven on the user has to confirm.
    if (bookmarks.size() > 10) {
        const QString message =
            kxlog::format(KxLocalized("visitNWebPages").toUtf8().constData(), {int(bookmarks.size())});
        // 1 is the first button, here Yes; any other answer opens nothing.
        if (KxAlert::runModalDialogTitle(KxLocalized("areYouSure"), message, {KxLocalized("yes"), KxLocalized("cancel")})
            != 1)
            return;
    }
    // Holding Option opens the pages without bringing the browser to the front. The key is read
    // once, after the question, so the same choice holds for every page.
    const bool activate = !(currentModifierFlags() & kOptionKey);
    for (const BmItemPtr &bookmark : bookmarks) {
        const auto doc = std::dynamic_pointer_cast<BmDoc>(bookmark->rootItem()->bmDoc());
        const BrowfilePtr browfile = doc ? doc->browfile() : BrowfilePtr();
        QString browser;
        // A bookmark whose document or collection can't be found counts as 0. Value 1 takes the
        // browser of the collection itself, which is safe to dereference there because a null
        // collection can't reach that case.
        switch (browfile ? browfile->browserVisit().toInt() : 0) {
        case 0:
            browser = QStringLiteral("com.apple.Safari");
            break;
        case 1:
            browser = browfile->browserBundleIdentifier();
            break;
        default:  // 2, and any other value: the default browser
            break;
        }
        // A proposed address may be missing or not be a string, so both sources go through a Value
        // and the test below skips the bookmark when there is nothing to open.
        const Value url = useProposedURL ? bookmark->urlProposed() : Value(bookmark->url());
        if (!url.isString() || url.toString().isEmpty())
            continue;
        openURLInBrowser()(url.toString(), browser, activate);
    }
}

// Asks the user for contact details, passing along the problem text and the attachment
// descriptions for review. send takes a nil result as the decision not to go on.
platform::Value ApplicationController::userInfoWithProblem(const QString &problem, const QStringList &attachments)
{
    const QStringList apps = {gAppName,          QStringLiteral("Safari"), QStringLiteral("Camino"),
                              QStringLiteral("Firefox"), QStringLiteral("Navigator"), QStringLiteral("Opera"),
                              QStringLiteral("OmniWeb"), QStringLiteral("Markwise")};
    return windows_->reviewContactInfo(KxLocalized("askContactInfo"), apps,
                                       Dict{{QStringLiteral("failed"), Value(problem)}}, attachments);
}

// Sends the current collection's file as a report, after a confirmation and a review of the
// contact details. Nothing is posted if the user declines at either step or the file can't be
// read.
void ApplicationController::send()
{
    const std::shared_ptr<BmDoc> doc = currentBmDoc();
    if (!doc || !doc->browfile()) {
        KxAlert::runModalDialogTitle(KxLocalized("sorry"), KxLocalized("noCollectionToSend"));
        return;
    }
    const QString path = QStringLiteral("support/RororededIdizudo.pl");
    openURLInBrowser()(QuendleProblemReport::reportURL(path), QString(), true);
    const int answer = KxAlert::runModalDialogTitle(
        QString(), KxLocalizedString(QStringLiteral("bookmarksSend"), "@@", KxLocalized("send"), doc->displayName()),
        {KxLocalized("cancel"), KxLocalized("send")}, 1);
    // Cancel is the first button here and Send the second, so 0 means Send, unlike the question in
    // visitItems, where the first button agrees.
    if (answer != 0)
        return;
    const QString file = doc->browfile()->filePath();
    QFile in(file);
    // An empty path is caught before any attempt to open it, and both cases give the user the same
    // message.
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        KxAlert::runModalDialogTitle(KxLocalized("sorry"), KxLocalized("couldNotReadBookmarks"));
        return;
    }
    // The file is read once into memory, so the size named in the attachment line and the data put
    // into the report come from the same bytes.
    const QByteArray data = in.readAll();
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("send"));
    alert.removeAllSubviews();
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(true);
    alert.setProgressBarShouldAnimate(true);
    alert.setSmallText(KxLocalized("creating"));
    alert.setSmallTextAlignment(2);
    alert.display();
    alert.show();
    const Value info = userInfoWithProblem(
        doc->identifier(), QuendleProblemReport::attachmentLines({KxLocalizedString(
                               QStringLiteral("reportAttachedData%0%1"), "@i", file, int(data.size()))}));
    // Without contact details no report is built; the body stays empty and the test below keeps it
    // from being posted.
    const QByteArray body =
        info.isNil() ? QByteArray() : QuendleProblemReport::makeReportData(QStringLiteral("Bookmarks"), info, {data});
    // Restores the shared alert whether or not the user agreed, so the progress display doesn't
    // remain in its next use.
    alert.popConfiguration(id);
    if (!info.isNil())
        QuendleProblemReport::postReport(body, path);
}

// Sets the title by inserting the watcher's localised name into the "quitApp%@" phrase. The item
// is found by its action name, so it doesn't matter what its title was before.
void ApplicationController::localizeQuitVigilorMenuItem()
{
    // Checks each step down to the first menu, so a call before the menu is built does nothing.
    if (!mainMenu_ || mainMenu_->actions().isEmpty() || !mainMenu_->actions().first()->menu())
        return;
    const QString title = KxLocalized("quitApp%@").replace(QStringLiteral("%@"), KxLocalized("080_vigilor"));
    for (QAction *item : mainMenu_->actions().first()->menu()->actions())
        if (menuItemActionName(item) == QLatin1String("quitOtherApp:"))
            item->setText(title);
}
