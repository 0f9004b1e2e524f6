/*
 * Carries out undoable changes to bookmark trees: adding, removing, copying and moving items,
 * setting properties, and swapping a document's whole tree. Callers reach the long
 * parentingAction, which works out source and destination documents, settles the questions,
 * collects removals and insertions, then detaches, inserts, registers the inverse and tells the
 * documents. Property edits funnel through changeProperties, which calls setProperty for each item
 * and then notifies each affected document once. The inverse of an edit is a closure that calls
 * back into the same methods, so undoing registers the redo in turn. Those closures hold items by
 * shared pointer, which keeps detached items alive until they are put back.
 */
#include "app/document/BmTreeEditor.h"
#include "app/document/BmPasteboard.h"

#include "app/document/BmDoc.h"
#include "app/document/BmMemoryClipboard.h"
#include "app/document/BmTreeEditQuestions.h"
#include "app/document/BmTreeEdits.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Dupes.h"
#include "app/document/ItemListExtras.h"
#include "app/document/UIManager.h"
#include "app/stores/NetscapeStore.h"
#include "app/stores/OmniWebStore.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "itemcore/FirefoxIDGen.h"

#include <QUrl>
#include <QSet>

#include <algorithm>

using platform::Value;

namespace {

// Indexed by the full action code and used for logging, so the order must follow the Action enum.
const char *const kActionNames[8] = {"Add", "Remove", "Copy", "Move", "UndoAdd", "UndoRemove", "UndoCopy", "UndoMove"};
// Indexed by action % 4, so an edit and its undo share one verb. The words are lookup keys for
// KxLocalizedString, not the text shown.
const char *const kVerbs[4] = {"add", "delete", "paste", "move"};

// Null entries come out as "nil", so a log line still shows how many items were passed.
QString itemNames(const BmItemList &items)
{
    QStringList names;
    for (const BmItemPtr &i : items)
        names << (i ? i->name() : QStringLiteral("nil"));
    return names.join(QStringLiteral(", "));
}

QString actionName(const QString &verb, const QString &readable)
{
    return QStringLiteral("%1 (%2)").arg(verb, readable);
}

// Names the step being built. An undo or redo builds its step under the name of the step it
// runs, which the inverse edits keep.
void nameStep(KxUndoManager *undo, const QString &name)
{
    // An empty name leaves the step alone, which lets a caller make several changes and name the
    // whole step once at the end.
    if (undo && !name.isEmpty() && !undo->isUndoing() && !undo->isRedoing())
        undo->setActionName(name);
}

// One element to insert and where.
struct Movee {
    // Either the given item itself or an orphaned copy of it, depending on the action.
    BmItemPtr movee;
    // Its index is still unadjusted: it may be kAppendIndex or lie past the end, and it does not
    // yet allow for items removed from the same parent.
    BmLocation target;
    QStringList oldParentLineage;  // only when parent names become tags
};

// The folder among parent's children that the element goes into when tags become folders:
// the first folder named like a tag (the last tag with one wins), else a new folder named
// after one of the tags, inserted at index. Tags are taken in sorted order, so the choice is
// the same every time.
BmItemPtr folderForTags(const platform::StringSet &tagSet, BmItem *parent, int index, bool *created)
{
    // The set must not be empty, because tags.front() names the new folder; the caller checks this
    // first.
    QStringList tags(tagSet.begin(), tagSet.end());
    tags.sort();
    BmItemPtr folder;
    for (const QString &tag : tags)
        for (const BmItemPtr &child : parent->children())
            if (child->isFolder() && child->name() == tag) {
                // The break ends only the search for this tag, so a later tag can replace the
                // folder. With tags "a" and "b" and folders named for both, the folder "b" is the
                // result.
                folder = child;
                break;
            }
    *created = !folder;
    if (!folder) {
        folder = BmItem::bmItemNodeType(BmItem::Folder);
        folder->setName(Value(tags.front()));
        // The index matters only for a new folder; one that was found stays where it is.
        folder->moveToQuendleParentAtIndex(parent, index);
    }
    return folder;
}

}  // namespace

BmTreeEditor::BmTreeEditor(KxUndoManager *undo)
    : undo_(undo), ownClipboard_(std::make_unique<BmMemoryClipboard>())
{
    // Set in the body because clipboard_ is declared before ownClipboard_ and would be initialised
    // while the owned clipboard does not exist yet.
    clipboard_ = ownClipboard_.get();
}

BmTreeEditor::~BmTreeEditor()
{
    // The registered steps hold a plain pointer to this editor, so they have to leave the manager
    // before the editor goes.
    if (KxUndoManager *undo = undo_)
        undo->removeAllActionsWithTarget(this);
    // The slots capture this as well. An editor that was never installed must leave them alone,
    // since they may belong to another one.
    if (installed_) {
        BmTreeEdits::parentingAction() = nullptr;
        BmTreeEdits::changeObjectProperty() = nullptr;
    }
}

KxUndoManager *BmTreeEditor::undoManager() const
{
    return undoFor(nullptr);
}

// The editor's own manager comes first, then the document's, then a shared fallback. With undo_
// set, edits in different documents therefore land on one stack.
KxUndoManager *BmTreeEditor::undoFor(const std::shared_ptr<BmDoc> &doc) const
{
    if (undo_)
        return undo_;
    if (doc)
        return doc->undoManager();
    // One instance for the whole process, so an edit of detached items still has somewhere to
    // register its inverse.
    static KxUndoManager fallback;
    return &fallback;
}

void BmTreeEditor::installAsTreeEdits()
{
    installed_ = true;
    BmTreeEdits::parentingAction() = [this](int action, const BmItemList &items, const BmItemList &parents,
                                            const std::vector<int> &indexes) {
        parentingAction(action, items, parents, indexes);
    };
    BmTreeEdits::changeObjectProperty() = [this](const QString &key, const BmItemList &items,
                                                 const std::vector<Value> &values) {
        changeObjectProperty(key, items, values);
    };
}

void BmTreeEditor::setClipboard(BmClipboard *clipboard)
{
    // Null switches back to the in-memory clipboard, so clipboard_ is not left null.
    clipboard_ = clipboard ? clipboard : ownClipboard_.get();
}

// The dynamic cast also turns a document of another class into null, so callers must handle null
// for attached items too.
std::shared_ptr<BmDoc> BmTreeEditor::docOf(const BmItem *item)
{
    return item ? std::dynamic_pointer_cast<BmDoc>(item->bmDoc()) : nullptr;
}

std::shared_ptr<BmDoc> BmTreeEditor::docOf(const BmItemPtr &item)
{
    return docOf(item.get());
}

QString BmTreeEditor::readableName(const BmItemList &items)
{
    // The leading :: is needed: without it the call would find this member and recurse.
    return ::readableName(items);
}

// Answers for the list as a whole: one item that does not fit refuses them all. Null items are
// passed over, a null parent refuses, and an empty list is accepted by any other parent.
bool BmTreeEditor::checkOKToInsertItems(const BmItemList &items, const BmItemPtr &parent)
{
    if (!parent)
        return false;
    if (parent->isRoot()) {
        const auto doc = docOf(parent);
        // Only a root limits the node type. Without a document the limit is the largest unsigned
        // value, so no type is refused.
        const unsigned maxType = doc ? doc->maximumNodeTypeAllowedAtRoot() : 0xFFFFFFFFu;
        for (const BmItemPtr &i : items)
            if (i && i->nodeType() > maxType)
                return false;
    }
    for (const BmItemPtr &i : items)
        if (i && parent->hasIncestWithProposedChild(i.get()))
            return false;
    return true;
}

// A null item or one with a node type of 255 or less refuses the whole list; an empty list passes.
bool BmTreeEditor::checkOkToCopyItems(const BmItemList &items)
{
    for (const BmItemPtr &i : items)
        if (!i || i->nodeType() <= 255)
            return false;
    return true;
}

// ---------------------------------------------------------------- structural edits

void BmTreeEditor::parentingAction(int action, const BmItemList &items, const BmItemList &toParents,
                                   const std::vector<int> &atIndexes)
{
    parentingAction(action, items, toParents, atIndexes, 0, {}, {}, {});
}

void BmTreeEditor::moveItem(const BmItemPtr &item, const BmItemPtr &parent, int index)
{
    parentingAction(kMove, {item}, {parent}, {index});
}

void BmTreeEditor::moveItem(const BmItemPtr &item, const BmLocation &location)
{
    moveItem(item, location.parent(), location.index());
}

// Works in phases whose order matters: settle documents and questions, walk the items to plan
// removals and insertions, remove, insert, then register the inverse. Places are read during the
// walk, while every item is still attached. The undo forms use oldParents and oldIndexes as
// targets and copies as further items to remove.
void BmTreeEditor::parentingAction(int action, const BmItemList &items, const BmItemList &newParents,
                                   const std::vector<int> &newIndexesIn, int tweaks, const BmItemList &copies,
                                   const BmItemList &oldParents, const std::vector<int> &oldIndexes)
{
    // Also keeps the index into kActionNames within its eight entries.
    if (action < 0 || action > 7) {
        KxLog(0, "Tree edit: unknown action %d", action);
        return;
    }
    if (KxLogWants(5))
        KxLog(5, "Tree edit %@: items=[%@] newParents=[%@] tweaks=%d copies=[%@] oldParents=[%@]",
              QString::fromLatin1(kActionNames[action]), KxLogPrivate(itemNames(items)),
              KxLogPrivate(itemNames(newParents)), tweaks, KxLogPrivate(itemNames(copies)),
              KxLogPrivate(itemNames(oldParents)));
    // The filled-in list is what the inverse records, so a redo starts from the same index.
    const std::vector<int> newIndexes = newIndexesIn.empty() ? std::vector<int>{0} : newIndexesIn;
    // Codes 4 to 7 are the undo forms. For example 7 gives 7 / 4 = 1, so undoForm is true, and 7 %
    // 4 = 3, the verb "move".
    const bool undoForm = (action / 4) % 2 == 1;
    const int kind = action % 4;

    // The documents.
    const std::shared_ptr<BmDoc> itemsDoc = items.empty() ? nullptr : docOf(items.front());
    // Only the first parent is asked, as with the items, so each list is taken to lie within a
    // single document.
    const std::shared_ptr<BmDoc> newParentsDoc = newParents.empty() ? nullptr : docOf(newParents.front());
    const std::shared_ptr<BmDoc> oldParentsDoc = oldParents.empty() ? nullptr : docOf(oldParents.front());
    std::shared_ptr<BmDoc> losing, gaining;
    // losing is the document items leave and gaining the one they enter; either may stay null. An
    // undo swaps the roles: undoing a move takes items out of the new parents' document and back
    // into the old parents'.
    switch (action) {
    case kAdd: gaining = newParentsDoc; break;
    case kRemove: losing = itemsDoc; break;
    case kCopy: gaining = newParentsDoc; break;
    case kMove: losing = itemsDoc; gaining = newParentsDoc; break;
    case kUndoAdd: losing = newParentsDoc; break;
    case kUndoRemove: gaining = oldParentsDoc; break;
    case kUndoCopy: losing = newParentsDoc; break;
    case kUndoMove: losing = newParentsDoc; gaining = oldParentsDoc; break;
    }
    const BrowfilePtr destination = gaining ? gaining->browfile() : nullptr;
    // A copy loses nothing, but the questions still need to know which collection the items come
    // from.
    const std::shared_ptr<BmDoc> sourceDoc = action == kCopy ? itemsDoc : losing;
    const BrowfilePtr source = sourceDoc ? sourceDoc->browfile() : nullptr;

    // The questions between collections of different kinds; undo forms ask nothing.
    BmTreeEditAnswers answers;
    // This comes before any change to the trees, so returning on a cancel needs no clean-up. A
    // redo carries a plain action code and passes through here too.
    if (!undoForm) {
        const std::optional<BmTreeEditAnswers> asked = askTreeEditQuestions(source.get(), destination.get());
        if (!asked)
            return;
        answers = *asked;
    }

    // Target places.
    const BmItemList &targetParents = undoForm ? oldParents : newParents;
    const std::vector<int> &targetIndexes = undoForm ? oldIndexes : newIndexes;
    BmItemPtr rememberedParent;
    int rememberedIndex = 0;
    // Only a single target parent is remembered, for the later correction of indexes when items
    // are removed from that same parent.
    if (targetParents.size() == 1) {
        rememberedParent = targetParents.front();
        rememberedIndex = targetIndexes.empty() ? 0 : targetIndexes.front();
    }

    // Walk the items.
    const BmItemList expanded = BmItem::arrayOfBmItemsWithChildrenOfPermanentFixturesAddedToTop(items);
    // Descendants of items already handled. They travel with their ancestor, so when they also
    // appear later in the list they are skipped instead of being processed twice.
    QSet<const BmItem *> covered;
    BmItemList processed, removals;
    BmItemList recordedOldParents;
    std::vector<int> recordedOldIndexes;
    std::vector<Movee> movees;
    int i = 0;
    int previousIndex = -1;
    for (const BmItemPtr &item : expanded) {
        if (!item || item->nodeType() < BmItem::Folder)
            continue;
        // An undo form receives the list recorded by the forward edit, from which covered
        // descendants were already dropped.
        if (!undoForm) {
            if (covered.contains(item.get()))
                continue;
            item->recursivelyPerformSelector([&](BmItem &d) {
                if (&d != item.get())
                    covered.insert(&d);
            });
        }
        // This filtered list, not the caller's, goes into the inverse.
        processed.push_back(item);
        // The index is read before anything is detached. Items standing at 2 and 4 record 2 and 4,
        // although removing the first would shift the second to 3.
        if (action == kRemove || action == kMove) {
            recordedOldParents.push_back(item->parentPtr());
            recordedOldIndexes.push_back(item->index());
        }
        // An add inserts the item itself, so undoing it removes that item. Undoing a copy or move
        // removes the inserted copies instead, which arrive in copies.
        if (action == kRemove || action == kMove || action == kUndoAdd)
            removals.push_back(item);
        BmItemPtr element;
        // These actions insert the original objects. A copy or move inserts a deep copy, so after
        // a move the original is detached but kept by the inverse, ready to return to its old
        // place.
        if (action == kAdd || action == kUndoRemove || action == kUndoMove)
            element = item;
        else if (action == kCopy || action == kMove)
            element = item->deepOrphanedCopySameIDs(false);

        if (element) {
            BmItemPtr parent;
            // The item at position i takes the parent at position i; when there are fewer parents,
            // the last one serves for the rest.
            if (!targetParents.empty())
                parent = targetParents[std::min<size_t>(size_t(i), targetParents.size() - 1)];
            int index;
            // An item the root will not take is offered to the bookmarks menu and then to the bar;
            // one the menu will not take is offered to the bar. The given index belonged to the
            // first parent, so it is replaced by 0.
            if (!checkOKToInsertItems({element}, parent)) {
                const auto parentDoc = docOf(parent);
                if (parent && parent->isRoot() && parentDoc && checkOKToInsertItems({element}, parentDoc->bookmarksMenu()))
                    parent = parentDoc->bookmarksMenu();
                else if (parent && parentDoc && (parent->isRoot() || parent->isBookmarksMenu())
                         && checkOKToInsertItems({element}, parentDoc->bookmarksBar()))
                    parent = parentDoc->bookmarksBar();
                else
                    KxLog(0, "Internal error 574-8912.\nCould not insert into: %@\nthe item: %@",
                          KxLogPrivate(parent ? parent->name() : QStringLiteral("nil")), KxLogPrivate(element->name()));
                index = 0;
            } else if (size_t(i) < targetIndexes.size()) {
                index = targetIndexes[size_t(i)];
            } else {
                // Items beyond the given indexes follow the one before. Three items with the
                // single index 3 get 3, 4 and 5; after kAppendIndex the rest append as well.
                index = previousIndex == BmItem::kAppendIndex ? previousIndex : previousIndex + 1;
            }
            previousIndex = index;
            BmLocation target(parent, index);
            target.retargetIfNeededCheckOutlineView(nullptr);
            // The index is brought into range when inserting, after the removals: clamped
            // now, several elements past the end would share one index and land reversed.
            if (target.parent() == parent)
                target.setIndex(index);
            // The folder names come from the original item, since a copy has no parents, and must
            // be read now, before the removal detaches the original.
            movees.push_back(Movee{element, target,
                                   answers.parentNamesAsTags ? item->lineageNamesMinimumNodeType(BmItem::Folder, false)
                                                             : QStringList()});
        }
        // Counts handled items only, so a skipped one uses up neither a parent nor an index.
        ++i;
    }
    for (const BmItemPtr &c : copies)
        if (action == kUndoAdd || action == kUndoCopy || action == kUndoMove)
            removals.push_back(c);

    // Items put back at their old places go in ascending order of their old index, so that
    // every one lands at its own index again, whatever the order they were given in.
    if (undoForm)
        std::stable_sort(movees.begin(), movees.end(),
                         [](const Movee &a, const Movee &b) { return a.target.index() < b.target.index(); });

    // Remove, from the end. Indexes given by a caller count the items to remove where they
    // stand; old places recorded by the edit being undone count them gone already.
    int countBelow = 0;
    // Going backwards keeps the places of earlier siblings valid while later ones leave, so
    // index() still gives the original position for items listed in tree order.
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
        const BmItemPtr &item = *it;
        if (losing)
            losing->dupes()->removeAllBookmarksDescendingFromBmItem(item);
        // Each removed item that stood before the insertion point in the same parent moves that
        // point down by one. With siblings A B C D E, moving A and B to index 4 counts 2, so they
        // go in at 2 and 3, giving C D A B E.
        if (!undoForm && rememberedParent && item->parent() == rememberedParent.get() && item->index() < rememberedIndex)
            ++countBelow;
        // A null parent detaches the item.
        item->moveToQuendleParentAtIndex(nullptr, 0);
    }

    // Insert.
    BmItemList shown;
    // The shown list has two uses: the items to reveal in the window, and the inserted elements
    // the inverse must remove. Undo forms leave it empty, because their own inverse works from
    // processed and the new parents.
    const bool collectShown = action == kAdd || action == kCopy || action == kMove;
    for (Movee &m : movees) {
        const BmItemPtr &parent = m.target.parent();
        // kAppendIndex is a marker and must not be shifted; ordinary indexes are lowered by the
        // count and stop at 0.
        const int index = m.target.index() == BmItem::kAppendIndex ? BmItem::kAppendIndex
                                                                   : std::max(0, m.target.index() - countBelow);
        if (!gaining)
            KxLog(0, "Weird case.\nmovee=%@\nbmDocDiminished=%@\nbmDocAugmented=%@", KxLogPrivate(m.movee->name()),
                  losing ? losing->displayName() : QStringLiteral("nil"), QStringLiteral("nil"));
        // Without a known destination collection the element goes in whole, as for one with
        // folders; only a known collection without folders leads to flattening.
        if (!destination || destination->isHierarchical() || !gaining) {
            // A separator the collection does not accept is detached and not added to shown, so it
            // is neither revealed nor recorded for removal.
            if (m.movee->isSeparator() && destination && !destination->allowsSeparators()) {
                m.movee->moveToQuendleParentAtIndex(nullptr, 0);
                continue;
            }
            const platform::StringSet tags = m.movee->tags();
            if (answers.foldersFromTags && !tags.isEmpty() && parent) {
                // Into the folder of its tags; a folder made for it is shown (and taken away
                // by the undo) with it.
                bool created = false;
                const BmItemPtr folder = folderForTags(tags, parent.get(), index, &created);
                // The folder is recorded before its content, and only if it was made here; a
                // folder that already existed must survive the undo.
                if (created && collectShown)
                    shown.push_back(folder);
                m.movee->moveToQuendleParent(folder);
            } else {
                m.movee->moveToQuendleParentAtIndex(parent.get(), index);
            }
            if (collectShown)
                shown.push_back(m.movee);
        } else {
            // A collection without folders: the element's bookmarks, then its separators;
            // with parent names as tags each bookmark takes the names of the folders it was in.
            BmItemList bookmarks, separators;
            m.movee->flattenAndSortByNodeTypeImmoveableContainers(nullptr, nullptr, &bookmarks, &separators,
                                                                  answers.parentNamesAsTags);
            // With no store, or a store that gives no delimiter, a comma is assumed.
            QString delimiter = gaining->store() ? gaining->store()->tagDelimiter() : QString();
            if (delimiter.isEmpty())
                delimiter = QStringLiteral(",");
            // The bookmarks take consecutive places from index, and accepted separators continue
            // after the last one.
            int at = index;
            for (const BmItemPtr &b : bookmarks) {
                // These are the folders above the moved element; folder names inside it are left
                // to the flattening call. Merging into a set keeps a name that is already a tag
                // from appearing twice.
                if (!m.oldParentLineage.isEmpty()) {
                    platform::StringSet withLineage = b->tags();
                    for (const QString &name : m.oldParentLineage)
                        if (!name.isEmpty())
                            withLineage.insert(name);
                    b->setTags(Value(withLineage));
                }
                // When not sharing, the value is set to nil rather than false, so a value brought
                // from the source does not remain.
                b->setIsshared(answers.makeShared ? Value(true) : Value());
                // Has to follow setTags, so that folder names just added as tags are covered too.
                b->replaceDelimiterSpoofsInTagsWithUnderscore(delimiter);
                b->moveToQuendleParentAtIndex(parent.get(), at++);
                if (collectShown)
                    shown.push_back(b);
            }
            for (const BmItemPtr &s : separators) {
                if (destination->allowsSeparators()) {
                    s->moveToQuendleParentAtIndex(parent.get(), at++);
                    if (collectShown)
                        shown.push_back(s);
                } else {
                    s->moveToQuendleParentAtIndex(nullptr, 0);
                }
            }
        }
    }

    // The inverse, and the step's name.
    if (KxUndoManager *undo = undoFor(losing ? losing : gaining)) {
        // Maps 3 to 7 and 7 back to 3, which is how undo and redo alternate.
        const int inverse = (action + 4) % 8;
        // The new parents and indexes are passed on unchanged in both directions, because a redo
        // needs them again. The old places are recorded afresh by each remove or move and are
        // empty after an undo form.
        undo->registerUndoWithTarget(this, [this, inverse, processed, newParents, newIndexes, shown,
                                            recordedOldParents, recordedOldIndexes] {
            parentingAction(inverse, processed, newParents, newIndexes, 0, shown, recordedOldParents,
                            recordedOldIndexes);
        });
        nameStep(undo, actionName(KxLocalizedString(QString::fromLatin1(kVerbs[kind])), readableName(expanded)));
    }

    // The documents.
    if (losing) {
        if (losing->uiManager())
            losing->uiManager()->tellTreeModified(false, false, false, true, false, false);
        losing->incrementMyChangeCount();
        if (auto w = losing->mainWindowController())
            w->deselectAll();
    }
    if (gaining) {
        if (gaining->uiManager())
            gaining->uiManager()->tellTreeModified(false, false, true, false, false, false);
        // A move within one document was already counted above and must count as one change.
        if (gaining != losing)
            gaining->incrementMyChangeCount();
        if (auto w = gaining->mainWindowController()) {
            w->deselectAll();
            w->showItems(shown, true, true);
        }
    }
}

// ---------------------------------------------------------------- property changes

bool BmTreeEditor::setProperty(const QString &key, const BmItemPtr &item, const Value &value, bool noValues,
                               KxUndoManager *undo, std::shared_ptr<BmDoc> *docOut)
{
    // Read before the write: it serves both for the comparison and as the value the inverse
    // restores.
    const Value old = item->valueForKey(key);
    // With no values the request is to clear, which matters only if something is set. Otherwise
    // the new value must differ, so an unchanged item registers no step.
    const bool substantive = noValues ? !old.isNil() : old != value;
    if (KxLogWants(5))
        KxLog(5, "%@ %@ substantive=%d", KxLogPrivate(item->name()), key, int(substantive));
    if (!substantive)
        return false;
    // The "sorted" key is refused for node types above Folder, before anything is written or
    // registered.
    if (key == QLatin1String("sorted") && item->nodeType() > BmItem::Folder)
        return false;
    item->setObject(key, value);
    const auto doc = docOf(item);
    // Each item gets its own inverse holding its own old value. A nil old value reaches
    // changeObjectProperty as no values, which clears the key again.
    if (KxUndoManager *u = undo ? undo : undoFor(doc))
        u->registerUndoWithTarget(this, [this, key, item, old] { changeObjectProperty(key, item, old); });
    // The recorded duplicates were found under the old address, so the item is taken out of them.
    if (doc && key == QLatin1String("url"))
        doc->dupes()->removeAllBookmarksDescendingFromBmItem(item);
    *docOut = doc;
    return true;
}

// An empty values list means clearing the key. The result tells callers whether a step was
// registered, which they need before naming it.
bool BmTreeEditor::changeProperties(const QString &key, const BmItemList &items, const std::vector<Value> &values,
                                    const QString &name)
{
    // Chosen once from the first item and passed on for all of them, so that the changes of one
    // call register with the same manager.
    KxUndoManager *undo = undoFor(items.empty() ? nullptr : docOf(items.front()));
    std::vector<std::shared_ptr<BmDoc>> docs;
    bool changed = false;
    size_t v = 0;
    for (const BmItemPtr &item : items) {
        if (!item)
            continue;
        // The last value is repeated: with values x and y, three items get x, y and y.
        const Value value = values.empty() ? Value() : values[std::min(v, values.size() - 1)];
        ++v;
        std::shared_ptr<BmDoc> doc;
        if (!setProperty(key, item, value, values.empty(), undo, &doc))
            continue;
        changed = true;
        // Each document is listed once, so it is notified and its change count raised once,
        // however many of its items changed.
        if (doc && std::find(docs.begin(), docs.end(), doc) == docs.end())
            docs.push_back(doc);
    }
    for (const auto &doc : docs) {
        if (doc->uiManager()) {
            // The flags are derived from the key alone; a key not named here sets none of them.
            doc->uiManager()->tellTreeModified(key == QLatin1String("name"), key == QLatin1String("url"), false, false,
                                               key == QLatin1String("alloweddupe"), key == QLatin1String("code"));
            if (key == QLatin1String("sorted"))
                doc->uiManager()->tellRulesChangedSorting(true, false, false);
        }
        doc->incrementMyChangeCount();
        if (auto w = doc->mainWindowController())
            w->showItems(items, true, true);
    }
    // Naming a step when nothing was registered would rename the previous one.
    if (changed)
        nameStep(undo, name);
    return changed;
}

void BmTreeEditor::changeObjectProperty(const QString &key, const BmItemList &items, const std::vector<Value> &values)
{
    changeProperties(key, items, values,
                     actionName(KxLocalizedString(QStringLiteral("change%0"), "@", key), readableName(items)));
}

void BmTreeEditor::changeObjectProperty(const QString &key, const BmItemList &items, const Value &value)
{
    // A nil value becomes an empty list, because changeProperties recognises clearing by the empty
    // list.
    changeObjectProperty(key, items, value.isNil() ? std::vector<Value>{} : std::vector<Value>{value});
}

void BmTreeEditor::changeObjectProperty(const QString &key, const BmItemPtr &item, const Value &value)
{
    if (item)
        changeObjectProperty(key, BmItemList{item}, value);
}

// ---------------------------------------------------------------- whole trees

void BmTreeEditor::replaceTreeOfBmDoc(const std::shared_ptr<BmDoc> &doc, const BmItemPtr &root, const BmItemPtr &bar,
                                      const BmItemPtr &menu, const BmItemPtr &shared, const QString &name)
{
    if (!doc || !root)
        return;
    KxUndoManager *undo = undoFor(doc);
    // Taken before setTreeWithRoot replaces them; the closure then keeps the old tree alive.
    const BmItemPtr oldRoot = doc->root(), oldBar = doc->bookmarksBar(), oldMenu = doc->bookmarksMenu(),
                    oldShared = doc->bookmarksShared();
    // When this runs it calls the same method, which captures the tree being replaced at that
    // moment and so registers the redo.
    undo->registerUndoWithTarget(this, [this, doc, oldRoot, oldBar, oldMenu, oldShared, name] {
        replaceTreeOfBmDoc(doc, oldRoot, oldBar, oldMenu, oldShared, name);
    });
    nameStep(undo, name);
    doc->setTreeWithRoot(root, true, bar, menu, shared);
    if (doc->uiManager())
        doc->uiManager()->tellTreeModified(false, false, true, false, false, false);
    doc->incrementMyChangeCount();
}

// ---------------------------------------------------------------- convenience edits

void BmTreeEditor::addTags(const QStringList &tags, const BmItemList &bookmarks)
{
    // One value for each entry, since the result depends on the tags a bookmark already has. A
    // bookmark that has all the new tags gets an equal set and registers no change.
    std::vector<Value> values;
    for (const BmItemPtr &b : bookmarks) {
        platform::StringSet set = b ? b->tags() : platform::StringSet();
        for (const QString &t : tags)
            set.insert(t);
        values.emplace_back(set);
    }
    changeObjectProperty(QStringLiteral("tags"), bookmarks, values);
}

void BmTreeEditor::swapPriorAndCurrentURLsOfItems(const BmItemList &items)
{
    if (items.empty())
        return;
    KxUndoManager *undo = undoFor(docOf(items.back()));
    bool changed = false;
    for (const BmItemPtr &item : items) {
        // An item without a prior address, or with an empty current one, is left as it is, since a
        // swap would leave it without a URL or record an empty prior one.
        if (!item || item->urlprior().isNil() || item->url().isEmpty())
            continue;
        // Both are read before either write, because the first write replaces urlprior. URL A with
        // prior B becomes URL B with prior A.
        const Value prior = item->urlprior();
        const Value current(item->url());
        // The empty names keep the two halves from being named as separate property changes; the
        // step is named once after the loop.
        changed |= changeProperties(QStringLiteral("urlprior"), {item}, {current}, QString());
        changed |= changeProperties(QStringLiteral("url"), {item}, {prior}, QString());
    }
    if (changed)
        nameStep(undo, actionName(KxLocalizedString(QStringLiteral("swapPriorAndCurrentURLs")), readableName(items)));
}

void BmTreeEditor::swapPriorAndCurrentURLsOfItem(const BmItemPtr &item)
{
    swapPriorAndCurrentURLsOfItems({item});
}

void BmTreeEditor::clearFalseAlarmsOfItems(const BmItemList &items)
{
    BmItemList marked;
    // Only items with the flag set are changed, so items that never had one do not gain an
    // explicit false. If none is marked, nothing is registered or named.
    for (const BmItemPtr &item : items)
        if (item && item->falsealarm().toBool())
            marked.push_back(item);
    changeProperties(QStringLiteral("falsealarm"), marked, {Value(false)},
                     actionName(KxLocalizedString(QStringLiteral("clearSwitch%0"), "@",
                                                  KxLocalizedString(QStringLiteral("080_falseAlarm"))),
                                readableName(items)));
}

void BmTreeEditor::assignNewPersistentIdentifiersTo(const BmItemList &items)
{
    // Each item's identifier is made for the store of the item's own document (a selection
    // may span documents of different formats).
    BmItemList changedItems;
    // Filled in step with changedItems, one identifier for each, so the positions match when both
    // are passed on.
    std::vector<Value> values;
    for (const BmItemPtr &item : items) {
        const auto doc = docOf(item);
        if (!doc)
            continue;
        QString fresh;
        if (std::dynamic_pointer_cast<NetscapeStore>(doc->store())) {
            // Without a generator the identifier stays empty and the item is skipped below, as is
            // an item of any other format.
            if (firefoxIDGen)
                fresh = firefoxIDGen->generate();
        } else if (doc->browservName() == QLatin1String("OmniWeb")) {
            if (auto omni = std::dynamic_pointer_cast<OmniWebStore>(doc->store()))
                fresh = omni->newOmniWebIDForBmItem(*item);
        }
        if (fresh.isEmpty())
            continue;
        // Must be read before changeProperties overwrites it; the document is handed the old
        // identifier as a key to clear.
        const QString old = item->persistentidentifier();
        if (!old.isEmpty())
            doc->addItemKeyToClearFromUserDefaults(old);
        changedItems.push_back(item);
        values.emplace_back(fresh);
    }
    changeProperties(QStringLiteral("persistentidentifier"), changedItems, values,
                     actionName(KxLocalizedString(QStringLiteral("new%0"), "@",
                                                  KxLocalizedString(QStringLiteral("idPersistent"))),
                                readableName(items)));
}

bool BmTreeEditor::copyCut(bool cut, const BmItemList &items)
{
    // Checked before the clipboard is touched: a refused copy leaves it as it was.
    if (!checkOkToCopyItems(items)) {
        if (alertCannotCopy_)
            alertCannotCopy_();
        return false;
    }
    // May be empty, for instance when no item gives an address; then only the application's own
    // format goes on the clipboard.
    const QString urls = urlsFormattedAsList(items);
    QHash<QString, QByteArray> contents;
    // The item format carries this process's token: only a paste here takes the items.
    contents.insert(QString::fromLatin1(BmClipboard::kItemsType), BmPasteboard::copyPayload());
    if (!urls.isEmpty()) {
        // For other programs: the addresses one per line, and as a list of URLs (lines ended
        // by CR LF).
        contents.insert(QString::fromLatin1(BmClipboard::kTextType), urls.toUtf8());
        QByteArray uriList;
        for (const QString &url : urls.split(QLatin1Char('\n')))
            uriList += QUrl(url).toEncoded() + "\r\n";
        contents.insert(QString::fromLatin1(BmClipboard::kUriListType), uriList);
    }
    clipboard_->setContents(contents);
    // Holds the live items, not copies, so later changes to them show here too. It is set along
    // with the clipboard contents, whose payload marks them as coming from this process.
    intraAppCopyArray_ = items;
    // Runs after the clipboard is filled, while the addresses were gathered from items still in
    // place. The removal is an ordinary undoable edit; undoing it leaves the clipboard alone.
    if (cut)
        parentingAction(kRemove, items, {}, {});
    return true;
}

// Takes off at most one leading character, then puts one on. A null removeAlso or add means that
// part is skipped.
void BmTreeEditor::prefixName(const BmItemPtr &item, QChar removeFirst, QChar removeAlso, QChar add)
{
    if (!item)
        return;
    QString name = item->name();
    if (name.startsWith(removeFirst) || (!removeAlso.isNull() && name.startsWith(removeAlso)))
        name.remove(0, 1);
    if (!add.isNull())
        name.prepend(add);
    // A name that comes out the same is dropped by setProperty, so no empty undo step arises.
    changeObjectProperty(QStringLiteral("name"), item, Value(name));
}

void BmTreeEditor::prefixNameToSortAtTopItem(const BmItemPtr &item)
{
    // A space comes before the other printable ASCII characters. "~News" becomes " News".
    prefixName(item, QLatin1Char('~'), QChar(), QLatin1Char(' '));
}

void BmTreeEditor::prefixNameToSortAtBottomItem(const BmItemPtr &item)
{
    // A tilde comes after the other printable ASCII characters. " News" becomes "~News".
    prefixName(item, QLatin1Char(' '), QChar(), QLatin1Char('~'));
}

void BmTreeEditor::prefixNameToSortNormallyItem(const BmItemPtr &item)
{
    // Either mark is taken off and none is added, so both " News" and "~News" become "News".
    prefixName(item, QLatin1Char('~'), QLatin1Char(' '), QChar());
}

void BmTreeEditor::prefixNameToSortAtTopItems(const BmItemList &items)
{
    // Each item is a separate property change, since its new name depends on its old one; null
    // items are ignored by prefixName.
    for (const BmItemPtr &item : items)
        prefixNameToSortAtTopItem(item);
}

void BmTreeEditor::prefixNameToSortAtBottomItems(const BmItemList &items)
{
    for (const BmItemPtr &item : items)
        prefixNameToSortAtBottomItem(item);
}

void BmTreeEditor::prefixNameToSortNormallyItems(const BmItemList &items)
{
    for (const BmItemPtr &item : items)
        prefixNameToSortNormallyItem(item);
}
