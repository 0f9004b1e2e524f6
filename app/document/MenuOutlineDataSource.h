#pragma once

// MenuOutlineDataSource: the contents of the Copy To and Move To submenus, as data. The top
// level lists the open bookmarks documents (titled with their display names, each standing
// for its root); below an entry come the folders of the item it stands for (bar, menu,
// shared collection and folders), level by level: a window builds each level only when its
// submenu opens (numberOfItemsInMenu, then entryAtIndex for each row), so the lists always
// show the documents and folders of that moment.
//
// Each entry says what choosing it does: copy or move the host's selection into the folder
// at index 0 as one undoable edit, or refuse with a beep (and, when the selection cannot be
// copied at all, the application's explanation). Which of copy and move is meant comes from
// the tag of the menu item that owns the submenus: 1 Move To, 2 Copy To.
//
// Main thread only.

#include "itemcore/BmItem.h"

#include <QString>

#include <vector>

class BmTreeEditor;
class KxHierarchicalMenuHost;

class MenuOutlineDataSource {
public:
    enum : int { kMoveToTag = 1, kCopyToTag = 2 };
    enum class EntryAction { MoveOrCopySelection, AbortBecauseMoveNotAllowed, AbortBecauseCopyNotAllowed };
    struct Entry {
        QString title;
        BmItemPtr representedItem;  // null for a document that has no tree
        EntryAction action = EntryAction::AbortBecauseMoveNotAllowed;
        bool hasSubmenu = false;  // the item has folders of its own
    };

    // host: held weakly (the host owns this data source); editor: the application's
    // undoable edits (not owned).
    explicit MenuOutlineDataSource(KxHierarchicalMenuHost *host, BmTreeEditor *editor = nullptr);

    KxHierarchicalMenuHost *host() const { return host_; }
    void setHost_Weakly(KxHierarchicalMenuHost *host) { host_ = host; }
    BmTreeEditor *editor() const { return editor_; }
    void setEditor(BmTreeEditor *editor) { editor_ = editor; }

    // The number of entries of the submenu of an item; null: the top level (the open
    // bookmarks documents).
    int numberOfItemsInMenu(const BmItemPtr &representedItem);
    // The entry at an index of that submenu; an entry with no item past the end.
    Entry entryAtIndex(const BmItemPtr &representedItem, int index);
    std::vector<Entry> entriesOfMenu(const BmItemPtr &representedItem);

    // The edit meant by the tags of the owning menu items, from the chosen entry's menu up:
    // the first tag that is not 0 decides, move (BmTreeEditor::kMove) for 1, else copy.
    static int actionForOwnerTags(const std::vector<int> &tagsUpward);

    // Menu actions.
    void moveOrCopySelectionTo(const BmItemPtr &folder, const std::vector<int> &tagsUpward);
    void abortBecauseCopyNotAllowed();
    void abortBecauseMoveNotAllowed();
    // Runs what an entry says.
    void performEntry(const Entry &entry, const std::vector<int> &tagsUpward);

private:
    EntryAction actionForFolder(const BmItemPtr &folder) const;
    const BmItemList &subfolders(const BmItemPtr &item);

    KxHierarchicalMenuHost *host_;
    BmTreeEditor *editor_;
    // The folders of the submenu built last, so building a level costs one pass.
    BmItemPtr subfoldersOf_;
    BmItemList subfolders_;
};
