/*
 * The destructor detaches the submenus while the menu's own actions still exist; setMenu(nullptr)
 * takes a submenu off without deleting it.
 */
#include "framework/widgets/KxMenu.h"

KxMenu::KxMenu(QAction *owningMenuItem, QWidget *parent)
    : QMenu(QStringLiteral("notYet"), parent)
    , owningMenuItem_(owningMenuItem)
{
}

KxMenu::~KxMenu()
{
    removeSubmenusFromAllItems();
}

void KxMenu::removeSubmenusFromAllItems()
{
    const QList<QAction *> items = actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (items.at(i)->menu())
            items.at(i)->setMenu(nullptr);
}
