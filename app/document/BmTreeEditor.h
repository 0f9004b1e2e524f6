#pragma once

// The undoable edits of item trees: every change of a tree that the user can undo goes
// through here. Each edit registers its exact inverse with the application's one undo
// manager and names the step for the Edit menu; undo and redo run the same algorithm with
// the inverse action. Edits work within one document or between two.
//
// Action codes: 0 add, 1 remove, 2 copy, 3 move, 4 undo add, 5 undo remove, 6 undo copy,
// 7 undo move; the inverse of a is (a + 4) % 8.
//
// When items pass between collections of different kinds the edit first settles, from the
// collections' settings or by asking, whether folder names become tags, tags become folders
// and bookmarks become shared (BmTreeEditQuestions); a cancelled question ends the edit
// without any change.
//
// The application controller owns one editor and installs it into BmTreeEdits, so the
// document's tools reach it too. The edits tell each document's freshness state what changed
// and count its changes; refreshing the views is left to the caller.
//
// Main thread only.

#include "app/document/BmClipboard.h"
#include "itemcore/BmItem.h"
#include "itemcore/BmLocation.h"
#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class BmDoc;
class KxUndoManager;

class BmTreeEditor {
public:
    enum Action : int {
        kAdd = 0,
        kRemove = 1,
        kCopy = 2,
        kMove = 3,
        kUndoAdd = 4,
        kUndoRemove = 5,
        kUndoCopy = 6,
        kUndoMove = 7,
    };

    // undo: the application's undo manager; null takes the one the documents use.
    explicit BmTreeEditor(KxUndoManager *undo = nullptr);
    ~BmTreeEditor();
    BmTreeEditor(const BmTreeEditor &) = delete;
    BmTreeEditor &operator=(const BmTreeEditor &) = delete;

    KxUndoManager *undoManager() const;

    // Fills the slots of BmTreeEdits with this editor (and empties them when it goes).
    void installAsTreeEdits();

    // The clipboard (an in-memory one until another is set; the editor does not own it).
    BmClipboard *clipboard() const { return clipboard_; }
    void setClipboard(BmClipboard *clipboard);
    // The items of the last copy or cut inside the application.
    const BmItemList &intraAppCopyArray() const { return intraAppCopyArray_; }
    // Called by copyCut when the items cannot be copied (the alert of the application).
    std::function<void()> &alertCannotCopyHandler() { return alertCannotCopy_; }

    // ---- Structural edits
    void parentingAction(int action, const BmItemList &items, const BmItemList &newParents,
                         const std::vector<int> &newIndexes, int tweaks, const BmItemList &copies,
                         const BmItemList &oldParents, const std::vector<int> &oldIndexes);
    // The entry point of all callers: no copies and no old places. Empty indexes mean [0].
    void parentingAction(int action, const BmItemList &items, const BmItemList &toParents,
                         const std::vector<int> &atIndexes);
    void moveItem(const BmItemPtr &item, const BmItemPtr &parent, int index);
    void moveItem(const BmItemPtr &item, const BmLocation &location);

    // ---- Property changes
    // Values taken in order, the last repeated when they run out; none means nil.
    void changeObjectProperty(const QString &key, const BmItemList &items,
                              const std::vector<platform::Value> &values);
    // One value for all items; nil means no values at all.
    void changeObjectProperty(const QString &key, const BmItemList &items, const platform::Value &value);
    // Nothing when the item is null.
    void changeObjectProperty(const QString &key, const BmItemPtr &item, const platform::Value &value);

    // ---- Whole trees
    void replaceTreeOfBmDoc(const std::shared_ptr<BmDoc> &doc, const BmItemPtr &root, const BmItemPtr &bar,
                            const BmItemPtr &menu, const BmItemPtr &shared, const QString &actionName);

    // ---- Convenience edits made of property changes
    void addTags(const QStringList &tags, const BmItemList &bookmarks);
    void swapPriorAndCurrentURLsOfItems(const BmItemList &items);
    void swapPriorAndCurrentURLsOfItem(const BmItemPtr &item);
    void clearFalseAlarmsOfItems(const BmItemList &items);
    void assignNewPersistentIdentifiersTo(const BmItemList &items);
    // YES when the items went to the clipboard (and, for a cut, were removed undoably).
    bool copyCut(bool cut, const BmItemList &items);
    void prefixNameToSortAtTopItems(const BmItemList &items);
    void prefixNameToSortAtBottomItems(const BmItemList &items);
    void prefixNameToSortNormallyItems(const BmItemList &items);
    void prefixNameToSortAtTopItem(const BmItemPtr &item);
    void prefixNameToSortAtBottomItem(const BmItemPtr &item);
    void prefixNameToSortNormallyItem(const BmItemPtr &item);

    // ---- Checks
    static bool checkOKToInsertItems(const BmItemList &items, const BmItemPtr &parent);
    static bool checkOkToCopyItems(const BmItemList &items);

    // The document of an item (null when detached or not a bookmarks document's).
    static std::shared_ptr<BmDoc> docOf(const BmItemPtr &item);
    static std::shared_ptr<BmDoc> docOf(const BmItem *item);
    // The one item's name, else the localised "items".
    static QString readableName(const BmItemList &items);

private:
    KxUndoManager *undoFor(const std::shared_ptr<BmDoc> &doc) const;
    // Changes one item's key without naming the step; YES (and the item's document) when it
    // changed.
    bool setProperty(const QString &key, const BmItemPtr &item, const platform::Value &value, bool noValues,
                     KxUndoManager *undo, std::shared_ptr<BmDoc> *docOut);
    // Property change over items; answers whether anything changed. Names the step only then.
    bool changeProperties(const QString &key, const BmItemList &items, const std::vector<platform::Value> &values,
                          const QString &actionName);
    void prefixName(const BmItemPtr &item, QChar removeFirst, QChar removeAlso, QChar add);

    KxUndoManager *undo_;
    BmClipboard *clipboard_;
    std::unique_ptr<BmClipboard> ownClipboard_;
    BmItemList intraAppCopyArray_;
    std::function<void()> alertCannotCopy_;
    bool installed_ = false;
};
