/*
 * Builds nested copy and move menus one level at a time and carries out the row the user picks. A
 * level is named by its parent item, null meaning the open documents; numberOfItemsInMenu starts
 * it, and entryAtIndex then reads its rows from a folder list kept between calls. A row carries
 * the verdict of actionForFolder, which performEntry turns into an edit or a refusal. The verdict
 * is worked out again just before an edit.
 */
#include "app/document/MenuOutlineDataSource.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/KxHierarchicalMenuHost.h"
#include "app/document/QuendleDocumentController.h"
#include "framework/KxLog.h"

namespace {

void beep()
{
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        app->playSound(QString());
}

bool hasSubfolder(const BmItem &item)
{
    for (const BmItemPtr &child : item.children())
        if (child->isContainer())
            return true;
    return false;
}

}  // namespace

MenuOutlineDataSource::MenuOutlineDataSource(KxHierarchicalMenuHost *host, BmTreeEditor *editor)
    : host_(host), editor_(editor)
{
}

// Keeps the folder children of the last item asked for, so repeated calls for one item do not scan
// again. The returned reference is to that shared list: a call for another item refills it. A null
// item empties the list.
const BmItemList &MenuOutlineDataSource::subfolders(const BmItemPtr &item)
{
    if (item != subfoldersOf_ || !item) {
        subfoldersOf_ = item;
        subfolders_.clear();
        if (item)
            for (const BmItemPtr &child : item->children())
                if (child->isContainer())
                    subfolders_.push_back(child);
    }
    return subfolders_;
}

int MenuOutlineDataSource::numberOfItemsInMenu(const BmItemPtr &representedItem)
{
    if (!representedItem)
        return int(QuendleDocumentController::sharedDocumentController().bookmarksDocuments().size());
    subfoldersOf_.reset();  // a submenu opening: its folders as they are now
    return int(subfolders(representedItem).size());
}

MenuOutlineDataSource::EntryAction MenuOutlineDataSource::actionForFolder(const BmItemPtr &folder) const
{
    // A missing host counts as an empty selection. The copy test comes first, so a selection that
    // fails both tests gets the verdict whose action also runs the explanation handler.
    const BmItemList selection = host_ ? host_->selectedObjects() : BmItemList();
    if (!BmTreeEditor::checkOkToCopyItems(selection))
        return EntryAction::AbortBecauseCopyNotAllowed;
    if (!BmTreeEditor::checkOKToInsertItems(selection, folder))
        return EntryAction::AbortBecauseMoveNotAllowed;
    return EntryAction::MoveOrCopySelection;
}

MenuOutlineDataSource::Entry MenuOutlineDataSource::entryAtIndex(const BmItemPtr &representedItem, int index)
{
    Entry entry;
    // A bad index leaves the default entry: no item, no submenu, and an action that only beeps if
    // performed.
    if (index < 0)
        return entry;
    if (!representedItem) {
        const auto &docs = QuendleDocumentController::sharedDocumentController().bookmarksDocuments();
        if (size_t(index) >= docs.size())
            return entry;
        entry.title = docs[size_t(index)]->displayName();
        entry.representedItem = docs[size_t(index)]->root();
    } else {
        const BmItemList &folders = subfolders(representedItem);
        if (size_t(index) >= folders.size())
            return entry;
        entry.title = folders[size_t(index)]->name();
        entry.representedItem = folders[size_t(index)];
    }
    entry.action = actionForFolder(entry.representedItem);
    entry.hasSubmenu = entry.representedItem && hasSubfolder(*entry.representedItem);
    return entry;
}

std::vector<MenuOutlineDataSource::Entry> MenuOutlineDataSource::entriesOfMenu(const BmItemPtr &representedItem)
{
    std::vector<Entry> entries;
    // This count also drops the kept folder list, so the first row scans the folder afresh and the
    // later rows reuse that scan.
    const int n = numberOfItemsInMenu(representedItem);
    entries.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        entries.push_back(entryAtIndex(representedItem, i));
    return entries;
}

int MenuOutlineDataSource::actionForOwnerTags(const std::vector<int> &tagsUpward)
{
    // {0, 0, 1} gives kMove and {0, 2, 1} gives kCopy, because the nearest tag that is not 0 wins.
    // With no such tag the result is a copy, which leaves the originals in place.
    for (int tag : tagsUpward)
        if (tag != 0)
            return tag == kMoveToTag ? BmTreeEditor::kMove : BmTreeEditor::kCopy;
    return BmTreeEditor::kCopy;
}

void MenuOutlineDataSource::moveOrCopySelectionTo(const BmItemPtr &folder, const std::vector<int> &tagsUpward)
{
    const BmItemList selection = host_ ? host_->selectedObjects() : BmItemList();
    if (!folder || selection.empty() || !editor_) {
        KxLog(1, "Nothing to move or copy, or nowhere to put it.");
        beep();
        return;
    }
    // The selection may have changed since the menu was built.
    if (actionForFolder(folder) != EntryAction::MoveOrCopySelection) {
        beep();
        return;
    }
    // The folder and index lists are parallel: one target folder, one position in it.
    editor_->parentingAction(actionForOwnerTags(tagsUpward), selection, {folder}, {0});
}

void MenuOutlineDataSource::abortBecauseCopyNotAllowed()
{
    beep();
    if (editor_ && editor_->alertCannotCopyHandler())
        editor_->alertCannotCopyHandler()();
}

void MenuOutlineDataSource::abortBecauseMoveNotAllowed()
{
    beep();
}

void MenuOutlineDataSource::performEntry(const Entry &entry, const std::vector<int> &tagsUpward)
{
    switch (entry.action) {
    case EntryAction::MoveOrCopySelection:
        moveOrCopySelectionTo(entry.representedItem, tagsUpward);
        break;
    case EntryAction::AbortBecauseMoveNotAllowed:
        abortBecauseMoveNotAllowed();
        break;
    case EntryAction::AbortBecauseCopyNotAllowed:
        abortBecauseCopyNotAllowed();
        break;
    }
}
