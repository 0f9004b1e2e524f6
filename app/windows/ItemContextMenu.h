#pragma once

// The context menu of a view of bookmark items (a document's outline, the Find window's
// results), built anew for every right click from the selection: inspector, visit, copy,
// cut, Copy To and Move To folder menus, delete, keep sorted, the sort-at prefixes (the
// outline only), Show in Main Window (the results only), clear false alarm, swap addresses,
// new identifiers. An item that cannot act on the selection is shown disabled; each item's
// objectName is the name of its action.
//
// Main thread only.

#include "itemcore/BmItem.h"

#include <QString>

#include <functional>

class BmItemDocChildWindowController;
class MenuOutlineDataSource;
class QMenu;
class QWidget;

struct ItemContextMenuSpec {
    // The window whose selection actions (visit, delete, keep sorted) the menu sends.
    BmItemDocChildWindowController *controller = nullptr;
    // Runs one of the application's item actions ("copy", "cut" ...) on the view's selection.
    std::function<bool(const QString &action)> performSelectionAction;
    // The Copy To and Move To menus' contents.
    MenuOutlineDataSource *folderMenus = nullptr;
    // The inspector item's action (none: shown disabled).
    std::function<void()> showInspector;
    bool withSortPrefixItems = false;
    bool withShowInMainWindow = false;
};

// The visit item's title for this many bookmarks ("visit", or "visitNWebPages" with the count).
QString visitMenuItemTitleForBookmarksCount(int count);

// The menu for a selection (the caller owns it; its parent is the given widget).
QMenu *makeItemContextMenu(QWidget *parent, const BmItemList &selected, const ItemContextMenuSpec &spec);

// Fills a Copy To or Move To submenu (or one of its folder levels) from the data source; the
// tag of the item each submenu hangs from says copy (2) or move (1).
void fillFolderMenu(QMenu *menu, QWidget *contextMenuOwner, MenuOutlineDataSource *folderMenus,
                    const BmItemPtr &representedItem);
