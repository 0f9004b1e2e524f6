#pragma once

// BmItemDocChildWindowController: the common base of the windows that show a document's
// bookmark items and act on the selected ones (the main window, the Find window, the
// fix-by-hand and duplicates windows). A subclass says which items are selected; the
// selection actions, their menu validation and the tests that decide when they are allowed
// are the same in every such window, and every action reaches the undoable tree edits.
//
// The tests are also static functions of a selection and its context, so they can be
// checked without a window.
//
// Main thread only.

#include "framework/widgets/KxDocChildWindowController.h"
#include "itemcore/BmItem.h"

#include <QString>

#include <functional>
#include <memory>

class BmDoc;
class BmTreeEditor;
class WindowPanels;
class QAction;

class BmItemDocChildWindowController : public KxDocChildWindowController {
    Q_OBJECT
public:
    // What the validation needs to know besides the selection.
    struct SelectionContext {
        BmItemList items;
        // The window's keyboard focus is in its table or outline view.
        bool focusInTable = false;
        // The collection is folder-based and shows its hierarchy now.
        bool hierarchicalAndDisplayingHierarchy = false;
        // The collection's "sortBy" setting (0: by name).
        int sortBy = 0;
    };

    BmItemDocChildWindowController(const QString &windowLayoutName, const std::shared_ptr<BmDoc> &doc,
                                   const QString &autosaveIdentifier = {}, QObject *parent = nullptr);
    ~BmItemDocChildWindowController() override;

    // The document; null once it announced that it closes.
    std::shared_ptr<BmDoc> bmDoc() const;

    // ---- Selection (the subclasses answer)
    virtual BmItemPtr selectedObject() const { return {}; }
    virtual BmItemList selectedObjects() const;
    // Whether the window's keyboard focus is in its table or outline view.
    virtual bool focusIsInTable() const { return false; }

    // ---- Actions
    void visitSelectedItems();
    void deleteSelectedItems();
    // A checkable sender toggles: YES when it is off now.
    void setSelectionSorted(bool senderIsOn);
    void setSelectionSortedAction() { setSelectionSortedBool(true); }
    void setSelectionUnsortedAction() { setSelectionSortedBool(false); }
    void setSelectionSortedBool(bool sorted);
    void nudgeSelectionUp();
    void nudgeSelectionDown();
    void sortSelectionAtTop();
    void sortSelectionNormally();
    void sortSelectionAtBottom();
    // Runs one of the application's item actions ("copy", "cut", "showSelectedItemsInMainWindow"
    // ...) on this window's selection: the window is the host of those actions while it is
    // active. False for a name the application's forwarder does not know, or without one.
    virtual bool performSelectionAction(const QString &action);

    // ---- Tests on this window's selection
    SelectionContext selectionContext() const;
    int countOfBookmarksInSelectedObjects() const;
    bool canSetSorted() const;
    bool canNudgeUp() const;
    bool canNudgeDown() const;
    bool maybeCanSortAtTopOrNormallyOrBottom() const;
    bool browfileIsHierarchicalAndIsDisplayingHierarchy() const;
    // Enables or disables a menu item by the action it names (its objectName is the action's
    // name, "visitSelectedItems" ...); answers the verdict.
    virtual bool validateMenuItem(QAction *item) const;

    // ---- The same tests as functions of a selection
    static int countOfBookmarksIn(const BmItemList &items);
    static bool canSetSorted(const BmItemList &items);
    static bool canNudgeUp(const BmItemList &items);
    static bool canNudgeDown(const BmItemList &items);
    static bool maybeCanSortAtTopOrNormallyOrBottom(const SelectionContext &context);
    // Whether the action named may run on the selection; an unknown name logs an internal
    // error and is allowed.
    static bool validateAction(const QString &actionName, const QString &itemTitle, const SelectionContext &context);

    // ---- Where the actions go
    // The application's tree editor (the application controller sets it at launch); the
    // actions do nothing without one.
    static BmTreeEditor *treeEditor();
    static void setTreeEditor(BmTreeEditor *editor);
    // The application's shared panels (the application controller hands them in at launch);
    // null without them.
    static WindowPanels *panels();
    static void setPanels(WindowPanels *panels);
    // Opens the bookmarks of the items in the browser the collection chooses; the
    // application controller sets it. Without it each address goes to the application
    // services' openURL.
    using VisitItems = std::function<void(const BmItemList &items, bool useProposedURL)>;
    static VisitItems &visitItemsHook();

protected:
    // After an edit: the documents of the edited items refresh their views.
    void updateViewsAfterEdit(const BmItemList &items) const;
};
