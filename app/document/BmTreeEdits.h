#pragma once

// The application's undoable tree edits as the document's tools call them. The undoable
// edits install their functions here at start-up; until they do (and in the watcher) the
// slots are empty and a tool that needs one logs and changes nothing.
//
// parentingAction(action, items, parents, indexes): action 0 add, 1 remove, 2 copy, 3 move;
// a removal takes no parents or indexes. changeObjectProperty(key, items, values): one
// undoable change of the attribute key on each item, taking the values in order and
// repeating the last when they run out.
//
// An edit made through these slots registers its undo and tells the document's freshness
// state what changed, but leaves the refresh of the views to the caller's request
// (BmDoc::updateViews, or a refresh queued for when the event loop is idle), so a tool that
// makes many edits at once refreshes once. Main thread only.

#include "itemcore/BmItem.h"
#include "platform/Value.h"

#include <QString>

#include <functional>
#include <vector>

class BmTreeEdits {
public:
    enum Action : int { kAdd = 0, kRemove = 1, kCopy = 2, kMove = 3 };

    using ParentingAction = std::function<void(int action, const BmItemList &items, const BmItemList &parents,
                                               const std::vector<int> &indexes)>;
    using ChangeObjectProperty = std::function<void(const QString &key, const BmItemList &items,
                                                    const std::vector<platform::Value> &values)>;

    static ParentingAction &parentingAction()
    {
        static ParentingAction f;
        return f;
    }
    static ChangeObjectProperty &changeObjectProperty()
    {
        static ChangeObjectProperty f;
        return f;
    }
};
