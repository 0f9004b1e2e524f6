#pragma once

// What the item model asks of the document that owns a tree. The root holds the document
// weakly (BmItem::setBmDoc_Weakly); every item reaches it through its root. The document
// implements this interface; the watcher's build does too.

#include "itemcore/BmSortSettings.h"

#include <QString>

class BmItem;

class BmDocLink {
public:
    virtual ~BmDocLink() = default;

    // Class name of the document's store ("SafariStore", "FirefoxStore", "GoogleStore", ...).
    virtual QString storeClass() const = 0;
    // YES while the document deletes duplicates before a save.
    virtual bool isDeletingDupes() const = 0;
    // Lets a service store fetch or cache an identifier for the item; does nothing for others.
    virtual void makeSurePersistentIDGetFromGoogleIfNeededOrCacheForItem(BmItem &item, bool tryHard) = 0;
    // The collection's sort settings.
    virtual BmSortSettings sortSettings() const = 0;

    // Changes of the tree's structure, told just before and just after on the thread that
    // makes them (an outline follows them row by row). A child comes or goes at an index of
    // its parent; a list of children that changes as a whole (a sort, a new list) is told as
    // replaced.
    virtual void treeWillInsertChild(BmItem & /*parent*/, int /*index*/) {}
    virtual void treeDidInsertChild(BmItem & /*parent*/, int /*index*/) {}
    virtual void treeWillRemoveChild(BmItem & /*parent*/, int /*index*/) {}
    virtual void treeDidRemoveChild(BmItem & /*parent*/, int /*index*/) {}
    virtual void treeDidReplaceChildren(BmItem & /*parent*/) {}
    // A bookmark's tags change (told before and after, like the above).
    virtual void treeWillChangeTags(BmItem & /*bookmark*/) {}
    virtual void treeDidChangeTags(BmItem & /*bookmark*/) {}
};
