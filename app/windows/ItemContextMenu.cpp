/*
 * Builds the right-click menu for a selection of bookmark items and fills its folder submenus on
 * demand. makeItemContextMenu first sorts the selection into lists of bookmarks, containers and
 * items that can take a name prefix; these decide titles, check states and which entries are
 * enabled. A triggered entry runs a closure that either calls a method of the window controller or
 * hands an action name to the function in the spec. The Copy To and Move To submenus start empty:
 * fillFolderMenu fills one level when it is about to show and connects the folders in it to itself
 * for the next level.
 */
#include "app/windows/ItemContextMenu.h"

#include "app/windows/MenuItemTags.h"
#include "app/document/ItemListExtras.h"
#include "app/document/MenuOutlineDataSource.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <QMenu>
#include <QPointer>

#include <unordered_set>

namespace {

// Translates the state numbers of allSorted and allHaveNamePrefix: 1 is checked, -1 is mixed, and
// the rest, 0 included, is unchecked.
Qt::CheckState checkState(int state)
{
    return state == 1 ? Qt::Checked : state == -1 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The quotes keep a prefix made of blanks visible in the title. The prefix shown may differ from
// the one that is tested: the "atTop" item shows two spaces and tests for one.
QString sortPrefixTitle(const QString &shownPrefix, const char *whereKey)
{
    // Passing the three texts to one arg() call replaces the markers in a single pass, so a
    // percent sign inside a translation is not taken for a marker.
    return QStringLiteral("\"%1\": %2 %3")
        .arg(shownPrefix, KxLocalizedString(QStringLiteral("atSort")), KxLocalizedString(QString::fromLatin1(whereKey)));
}

}  // namespace

QString visitMenuItemTitleForBookmarksCount(int count)
{
    // Counts of 0 and 1 share the singular title; the count appears in the title from 2 on.
    if (count < 2)
        return KxLocalized("visit");
    // The UTF-8 bytes belong to a temporary that lives until the end of this statement, long
    // enough for format() to read them.
    return kxlog::format(KxLocalized("visitNWebPages").toUtf8().constData(), {count});
}

QMenu *makeItemContextMenu(QWidget *parent, const BmItemList &selected, const ItemContextMenuSpec &spec)
{
    BmItemList bookmarks, containers, prefixable;
    for (const BmItemPtr &item : selected) {
        // The same list goes into the call for each selected item, so it gathers the bookmarks of
        // the whole selection, nested ones included. The containers list below takes just the
        // selected items themselves, not the folders inside them.
        item->flattenAndSortByNodeTypeImmoveableContainers(nullptr, nullptr, &bookmarks, nullptr, false);
        if (item->isContainer())
            containers.push_back(item);
        if (item->isFolder() || item->isBookmark())
            prefixable.push_back(item);
    }
    // A bookmark below two selected folders is listed once.
    std::unordered_set<const BmItem *> seen;
    // Compares by pointer, so two separate bookmarks with the same address both stay. The set is
    // captured by reference because the algorithm may copy the predicate, and the copies must
    // share what has been seen.
    bookmarks.erase(std::remove_if(bookmarks.begin(), bookmarks.end(),
                                   [&](const BmItemPtr &b) { return !seen.insert(b.get()).second; }),
                    bookmarks.end());

    auto *menu = new QMenu(parent);
    // Adds one entry under its action name. An empty function leaves the entry disabled and
    // unconnected, whatever the enabled argument says, so callers switch an entry off by passing
    // no function. The menu is the context of the connection, which therefore ends with the menu.
    auto add = [&](const QString &title, const char *action, bool enabled, std::function<void()> run) {
        QAction *a = menu->addAction(title);
        a->setObjectName(QString::fromLatin1(action));
        a->setEnabled(enabled && run);
        if (run)
            QObject::connect(a, &QAction::triggered, menu, std::move(run));
        return a;
    };
    // The menu can outlive the controller; the guarded pointer turns null then, and the closure
    // does nothing.
    QPointer<BmItemDocChildWindowController> controller = spec.controller;
    auto toController = [controller](void (BmItemDocChildWindowController::*method)()) {
        return [controller, method] {
            if (controller)
                (controller.data()->*method)();
        };
    };
    // Copied because the closures run after this function has returned, when the caller's spec may
    // be gone.
    const auto perform = spec.performSelectionAction;
    auto toView = [perform](const char *action) {
        // Keeps the bare character pointer, so toView must be given string literals or other text
        // that outlives the menu.
        return [perform, action] {
            if (perform)
                perform(QString::fromLatin1(action));
        };
    };

    QAction *inspector = add(KxLocalizedString(QStringLiteral("inspector")), "inspector", true, spec.showInspector);
    inspector->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    const int nBookmarks = int(bookmarks.size());
    // Without bookmarks the entry keeps the singular title and is disabled; with three it gets the
    // plural title and the number 3.
    QAction *visit = add(visitMenuItemTitleForBookmarksCount(nBookmarks), "visitSelectedItems",
                         nBookmarks > 0, toController(&BmItemDocChildWindowController::visitSelectedItems));
    visit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    if (spec.withShowInMainWindow)
        add(KxLocalizedString(QStringLiteral("showInMainWindow")), "showSelectedItemsInMainWindow", true,
            toView("showSelectedItemsInMainWindow"));
    menu->addSeparator();
    add(KxLocalizedString(QStringLiteral("copy")), "copy", true, toView("copy"))->setShortcut(QKeySequence::Copy);
    add(KxLocalizedString(QStringLiteral("cut")), "cut", true, toView("cut"))->setShortcut(QKeySequence::Cut);
    for (const auto &[key, tag] : {std::pair{"copyTo", int(MenuOutlineDataSource::kCopyToTag)},
                                   std::pair{"moveTo", int(MenuOutlineDataSource::kMoveToTag)}}) {
        QMenu *sub = menu->addMenu(KxLocalizedString(QString::fromLatin1(key)));
        sub->menuAction()->setObjectName(QString::fromLatin1(key));
        // This tag tells a copy from a move: fillFolderMenu reads it back from the submenu's
        // action when it collects the tags for an entry.
        sub->menuAction()->setData(tag);
        MenuOutlineDataSource *folders = spec.folderMenus;
        // The owner widget and the data source are held as plain pointers, so both must live as
        // long as the menu can open. The null item asks the data source for the top level.
        QObject::connect(sub, &QMenu::aboutToShow, menu,
                         [sub, parent, folders] { fillFolderMenu(sub, parent, folders, nullptr); });
    }
    add(KxLocalizedString(QStringLiteral("delete")), "deleteSelectedItems", true,
        toController(&BmItemDocChildWindowController::deleteSelectedItems))
        ->setShortcut(QKeySequence(Qt::Key_Backspace));
    menu->addSeparator();

    const int sortedState = allSorted(containers);
    std::function<void()> sortRun;
    const char *sortAction = "setSelectionSortedAction";
    // With no container selected sortRun stays empty, which leaves the entry disabled. If the
    // state is 1 the entry offers to undo the sorting; a mixed or unsorted selection is sorted as
    // a whole.
    if (!containers.empty()) {
        if (sortedState == 1) {
            sortAction = "setSelectionUnsortedAction";
            sortRun = toController(&BmItemDocChildWindowController::setSelectionUnsortedAction);
        } else {
            sortRun = toController(&BmItemDocChildWindowController::setSelectionSortedAction);
        }
    }
    QAction *sorted = add(KxLocalizedString(QStringLiteral("willBeSorted")), sortAction, true, sortRun);
    sorted->setCheckable(true);
    // A QAction is just on or off, so the mixed state travels in this property; the plain check
    // mark below is set for state 1 alone.
    sorted->setProperty("checkState", int(checkState(sortedState)));
    sorted->setChecked(sortedState == 1);
    sorted->setToolTip(KxLocalizedString(QStringLiteral("sortedToolTip")));

    if (spec.withSortPrefixItems) {
        // Tested on the full selection, while the check state comes from the folders and bookmarks
        // in it.
        const bool accepts = allCanAcceptSortingPrefix(selected);
        for (const auto &[shown, prefix, where, addAction, key] :
             {std::tuple{"  ", " ", "atTop", "addSortAtTopPrefixToNamesOfSelectedItems", Qt::Key_Up},
              std::tuple{"~", "~", "atBottom", "addSortAtBottomPrefixToNamesOfSelectedItems", Qt::Key_Down}}) {
            const int state = allHaveNamePrefix(prefixable, QString::fromLatin1(prefix));
            const char *action = nullptr;
            // Removing wins when the state is 1, even if accepts is false. Otherwise the prefix is
            // added if the selection accepts one. For example, a state of -1 with accepts true
            // gives a mixed mark and the add action; with accepts false the action stays null.
            if (!prefixable.empty()) {
                if (state == 1)
                    action = "removeSortAtPrefixFromNamesOfSelectedItems";
                else if (accepts)
                    action = addAction;
            }
            // A disabled entry still carries the add action's name, so its objectName is not
            // empty.
            QAction *a = add(sortPrefixTitle(QString::fromLatin1(shown), where), action ? action : addAction, true,
                             action ? std::function<void()>(toView(action)) : std::function<void()>());
            a->setCheckable(true);
            a->setProperty("checkState", int(checkState(state)));
            a->setChecked(state == 1);
            a->setShortcut(QKeySequence(key));
        }
    }
    // One flagged bookmark is enough, also when it lies inside a selected folder; an empty list
    // gives false.
    const bool anyFalseAlarm = std::any_of(bookmarks.begin(), bookmarks.end(),
                                           [](const BmItemPtr &b) { return b->falsealarm().toBool(); });
    add(KxLocalizedString(QStringLiteral("clearSwitch%0"), "@", KxLocalizedString(QStringLiteral("080_falseAlarm"))),
        "clearFalseAlarmsOfSelectedItems", true,
        anyFalseAlarm ? std::function<void()>(toView("clearFalseAlarmsOfSelectedItems")) : std::function<void()>());
    const bool anyPrior = std::any_of(bookmarks.begin(), bookmarks.end(),
                                      [](const BmItemPtr &b) { return !b->urlprior().isNil(); });
    add(KxLocalizedString(QStringLiteral("swapPriorAndCurrentURLs")), "swapPriorAndCurrentURLsOfSelectedItems", true,
        anyPrior ? std::function<void()>(toView("swapPriorAndCurrentURLsOfSelectedItems")) : std::function<void()>());
    add(KxLocalizedString(QStringLiteral("new%0"), "@", KxLocalizedString(QStringLiteral("idPersistent"))),
        "newIDsThroughoutSelection", true, toView("newIDsThroughoutSelection"));
    return menu;
}

// Fills a single level, so folders are read as the user opens them rather than the whole tree at
// once. It runs again at each opening and starts from an empty menu; without a data source the
// menu stays empty.
void fillFolderMenu(QMenu *menu, QWidget *contextMenuOwner, MenuOutlineDataSource *folderMenus,
                    const BmItemPtr &representedItem)
{
    menu->clear();
    if (!folderMenus)
        return;
    std::vector<int> tags;
    // Collects tags from this menu outwards and stops below the context menu, which is recognised
    // by its parent being the owner widget. The copy or move tag therefore comes last: a folder
    // inside another folder under Copy To gives 0, 0, 2.
    for (QMenu *m = menu; m;) {
        tags.push_back(m->menuAction()->data().toInt());
        m = qobject_cast<QMenu *>(m->parentWidget());
        if (m && m->parentWidget() == contextMenuOwner)
            m = nullptr;  // the context menu itself has no tag
    }
    for (const MenuOutlineDataSource::Entry &entry : folderMenus->entriesOfMenu(representedItem)) {
        // Names are shown as they are: an ampersand is no keyboard mnemonic.
        const QString title = menuTitleForName(entry.title);
        if (entry.hasSubmenu) {
            QMenu *sub = menu->addMenu(title);
            // Folder levels carry 0, so the tag set by makeItemContextMenu is the one that tells
            // copy from move.
            sub->menuAction()->setData(0);
            // The closure keeps its own shared pointer to the folder item, since the loop's entry
            // is out of reach when the submenu opens.
            const BmItemPtr item = entry.representedItem;
            QObject::connect(sub, &QMenu::aboutToShow, menu, [sub, contextMenuOwner, folderMenus, item] {
                fillFolderMenu(sub, contextMenuOwner, folderMenus, item);
            });
        } else {
            QAction *a = menu->addAction(title);
            // The entry and the tags are copied into the closure because the click comes after
            // this function has returned.
            QObject::connect(a, &QAction::triggered, menu,
                             [folderMenus, entry, tags] { folderMenus->performEntry(entry, tags); });
        }
    }
}
