/*
 * Stores tags and action names as dynamic properties on QAction and finds items by them, either in
 * one menu or down through its submenus.
 */
#include "app/windows/MenuItemTags.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace {
const char *const kTagProperty = "quendleTag";
const char *const kActionProperty = "quendleAction";
}  // namespace

int menuItemTag(const QAction *item)
{
    // Null and an item without a tag both read as 0, so a search for tag 0 finds the first
    // untagged item.
    return item ? item->property(kTagProperty).toInt() : 0;
}

void setMenuItemTag(QAction *item, int tag)
{
    item->setProperty(kTagProperty, tag);
}

QString menuItemActionName(const QAction *item)
{
    return item ? item->property(kActionProperty).toString() : QString();
}

void setMenuItemActionName(QAction *item, const QString &actionName)
{
    item->setProperty(kActionProperty, actionName);
}

QAction *menuItemWithTag(const QWidget *menu, int tag)
{
    if (!menu)
        return nullptr;
    for (QAction *item : menu->actions())
        if (menuItemTag(item) == tag)
            return item;
    return nullptr;
}

QAction *menuItemWithActionName(const QWidget *menu, const QString &actionName)
{
    if (!menu)
        return nullptr;
    for (QAction *item : menu->actions()) {
        if (menuItemActionName(item) == actionName)
            return item;
        // Tried before the next sibling. An item without a submenu passes null, which the guard
        // above answers, ending the recursion.
        if (QAction *found = menuItemWithActionName(item->menu(), actionName))
            return found;
    }
    return nullptr;
}

QMenu *submenuOfItemWithTag(const QWidget *menu, int tag)
{
    const QAction *item = menuItemWithTag(menu, tag);
    return item ? item->menu() : nullptr;
}

QString menuTitleForName(const QString &name)
{
    // Changes a copy: "R & D" becomes "R && D".
    return QString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}
