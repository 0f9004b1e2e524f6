#pragma once

// A stand-in for the bookmarks document in the store tests: it holds a collection record and
// a tree, and installs a read tree the way the document does (bar first, then the menu, each
// with its node type).

#include "app/stores/StoreDocLink.h"
#include "itemcore/BmItem.h"

#include <QSet>

class StoreTestDoc : public StoreDocLink {
public:
    BrowfilePtr record;
    BmItemPtr tree;
    QSet<QString> keysToClear;

    BrowfilePtr browfile() const override { return record; }
    QString displayName() const override { return QStringLiteral("Test collection"); }
    BmItemPtr root() const override { return tree; }
    void setTreeWithRoot(const BmItemPtr &root, bool, const BmItemPtr &bar, const BmItemPtr &menu,
                         const BmItemPtr &) override
    {
        tree = root;
        if (!root)
            return;
        int index = 0;
        if (bar) {
            bar->setNodeType(BmItem::Bar);
            bar->setToQuendleParentAtIndex(root, index++);
        }
        if (menu) {
            menu->setNodeType(BmItem::Menu);
            menu->setToQuendleParentAtIndex(root, index++);
        }
    }
    void addItemKeyToClearFromUserDefaults(const QString &identifier) override { keysToClear.insert(identifier); }
};
