#pragma once

// A tree far deeper than a file may be read, as folders moved into each other by hand make it:
// for the tests that show a walk or a writer needs no call per level.

#include "itemcore/BmItem.h"

#include <functional>

namespace testsupport {

// Hangs under top a chain of depth folders, each the only child of the one above and named
// folderName(level), with a bookmark named "deep" at the bottom; returns that bookmark.
inline BmItemPtr hangDeepFolderChain(BmItem *top, int depth,
                                     const std::function<QString(int)> &folderName = [](int) {
                                         return QStringLiteral("f");
                                     })
{
    BmItem *p = top;
    for (int i = 0; i < depth; ++i) {
        BmItemPtr f = BmItem::bmItemNodeType(BmItem::Folder);
        f->setName(platform::Value(folderName(i)));
        f->setToQuendleParent(p);
        p = f.get();
    }
    BmItemPtr leaf = BmItem::bmItem();
    leaf->setName(platform::Value(QStringLiteral("deep")));
    leaf->setToQuendleParent(p);
    return leaf;
}

}  // namespace testsupport
