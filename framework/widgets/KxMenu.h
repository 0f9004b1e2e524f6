#pragma once

// KxMenu: a submenu that knows the menu item it hangs from, without owning it. Its items are
// filled in when it is about to open (aboutToShow); it takes the submenus off its items when
// it goes.

#include <QAction>
#include <QMenu>
#include <QPointer>

class KxMenu : public QMenu {
    Q_OBJECT

public:
    // Titled "notYet" until filled.
    explicit KxMenu(QAction *owningMenuItem, QWidget *parent = nullptr);
    ~KxMenu() override;

    QAction *owningMenuItem() const { return owningMenuItem_; }
    void setOwningMenuItem_Weakly(QAction *item) { owningMenuItem_ = item; }

    // From the last item to the first, each item's submenu is taken off it.
    void removeSubmenusFromAllItems();

private:
    QPointer<QAction> owningMenuItem_;
};
