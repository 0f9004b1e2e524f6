#pragma once

// Menu items as the application's menus use them: each item (a QAction) may carry an integer
// tag and the name of the action it sends ("open:", "saveDocument:"), kept as properties of
// the QAction. A main-menu item is the menu action of a submenu.

#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

int menuItemTag(const QAction *item);
void setMenuItemTag(QAction *item, int tag);
QString menuItemActionName(const QAction *item);
void setMenuItemActionName(QAction *item, const QString &actionName);

// The first item of the menu, menu bar or other widget with this tag; null when none.
QAction *menuItemWithTag(const QWidget *menu, int tag);
// The first item anywhere under the menu (submenus searched depth-first) whose action name is
// this; null when none.
QAction *menuItemWithActionName(const QWidget *menu, const QString &actionName);
// The submenu of the item with this tag; null when none.
QMenu *submenuOfItemWithTag(const QWidget *menu, int tag);

// A name from outside (a folder's, a collection's, an account's) as the title of a menu item:
// an ampersand shows as itself and never marks a keyboard mnemonic.
QString menuTitleForName(const QString &name);
