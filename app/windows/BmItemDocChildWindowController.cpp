/*
 * Gives a document's child windows their actions on the selected items and the tests that enable
 * the matching menu items. An edit action takes the selection, returns early without a tree editor
 * or without items, lets the shared editor make the change and then refreshes the views of the
 * documents concerned. The tests are static functions over an item list or a SelectionContext, and
 * the overloads without arguments feed them from the window's present state. The tree editor, the
 * panels and the visit hook are shared by all these windows, so setting one affects every window.
 */
#include "app/windows/BmItemDocChildWindowController.h"

#include "app/document/BmActions.h"
#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLog.h"
#include "itemcore/BmLocation.h"

#include <QAction>
#include <QPointer>
#include <QSet>

using platform::Value;

namespace {

// Borrowed, not deleted here. While it is null the edit actions silently do nothing, so it has to
// be set before they are used and reset before the editor dies.
BmTreeEditor *gTreeEditor = nullptr;
WindowPanels *gPanels = nullptr;

// An item without a parent counts as unsorted.
bool parentIsSorted(const BmItem &item)
{
    const BmItem *parent = item.parent();
    return parent && parent->sorted().toBool();
}

// Looks at the first item only. validateAction calls it after maybeCanSortAtTopOrNormallyOrBottom,
// which has already limited the selection to one item.
bool nameBeginsWith(const BmItemList &items, QChar c)
{
    return !items.empty() && items.front() && items.front()->name().startsWith(c);
}

}  // namespace

BmItemDocChildWindowController::BmItemDocChildWindowController(const QString &windowLayoutName,
                                                               const std::shared_ptr<BmDoc> &doc,
                                                               const QString &autosaveIdentifier, QObject *parent)
    : KxDocChildWindowController(windowLayoutName, doc, autosaveIdentifier, parent)
{
}

std::shared_ptr<BmDoc> BmItemDocChildWindowController::bmDoc() const
{
    return docAs<BmDoc>();
}

BmItemDocChildWindowController::~BmItemDocChildWindowController() = default;

BmTreeEditor *BmItemDocChildWindowController::treeEditor()
{
    return gTreeEditor;
}

void BmItemDocChildWindowController::setTreeEditor(BmTreeEditor *editor)
{
    gTreeEditor = editor;
}

WindowPanels *BmItemDocChildWindowController::panels()
{
    return gPanels;
}

void BmItemDocChildWindowController::setPanels(WindowPanels *panels)
{
    gPanels = panels;
}

// Returns a reference so that callers can assign the hook. It starts empty, and visitSelectedItems
// then opens the addresses through the application.
BmItemDocChildWindowController::VisitItems &BmItemDocChildWindowController::visitItemsHook()
{
    static VisitItems hook;
    return hook;
}

// Wraps the one selected object in a list. No selection gives an empty list, never a list holding
// null, and the edit actions take that as nothing to do.
BmItemList BmItemDocChildWindowController::selectedObjects() const
{
    if (BmItemPtr item = selectedObject())
        return {item};
    return {};
}

// ---- Actions -------------------------------------------------------------------------------

void BmItemDocChildWindowController::updateViewsAfterEdit(const BmItemList &items) const
{
    // Remembers the documents already refreshed. Three edited items that all belong to this
    // window's document cause one updateViews, not four; an item from another document adds one
    // for that document.
    QSet<const BmDoc *> done;
    auto refresh = [&](const std::shared_ptr<BmDoc> &d) {
        if (d && !done.contains(d.get())) {
            done.insert(d.get());
            d->updateViews();
        }
    };
    refresh(bmDoc());
    for (const BmItemPtr &item : items)
        refresh(BmTreeEditor::docOf(item));
}

void BmItemDocChildWindowController::visitSelectedItems()
{
    const BmItemList items = selectedObjects();
    // A hook that is set replaces the opening of addresses altogether, and it is called even when
    // the selection is empty.
    if (VisitItems &hook = visitItemsHook()) {
        hook(items, false);
        return;
    }
    BmAppControllerServices *app = BmAppControllerServices::installed();
    if (!app)
        return;
    // Each selected item is expanded to its bookmarks, so one selected folder can open many
    // addresses. Bookmarks with an empty address are passed over.
    for (const BmItemPtr &item : items)
        for (const BmItemPtr &bookmark : item->extractBookmarksOnly())
            if (!bookmark->url().isEmpty())
                app->openURL(bookmark->url());
}

void BmItemDocChildWindowController::deleteSelectedItems()
{
    const BmItemList items = selectedObjects();
    if (!gTreeEditor || items.empty())
        return;
    gTreeEditor->parentingAction(BmTreeEditor::kRemove, items, {}, {});
    // Passes no items, so only this window's document is refreshed and the removed items are not
    // asked which document they belong to.
    updateViewsAfterEdit({});
}

void BmItemDocChildWindowController::setSelectionSorted(bool senderIsOn)
{
    // The sender's state is the one before the choice, so it is inverted: a checked item asks for
    // unsorted, an unchecked one for sorted.
    setSelectionSortedBool(!senderIsOn);
}

void BmItemDocChildWindowController::setSelectionSortedBool(bool sorted)
{
    const BmItemList items = selectedObjects();
    if (!gTreeEditor || items.empty())
        return;
    // Off is written as an explicit false, not as a nil value.
    gTreeEditor->changeObjectProperty(QStringLiteral("sorted"), items, sorted ? Value(true) : Value(false));
    updateViewsAfterEdit(items);
}

void BmItemDocChildWindowController::nudgeSelectionUp()
{
    const BmItemPtr item = selectedObject();
    if (!gTreeEditor || !item)
        return;
    // A location without a parent means there is no place to move to. The refusal for a sorted
    // parent is in canNudgeUp and is not repeated here, so callers should validate first.
    const BmLocation location = item->locationUp1();
    if (!location.parent())
        return;
    gTreeEditor->moveItem(item, location);
    updateViewsAfterEdit({item});
}

void BmItemDocChildWindowController::nudgeSelectionDown()
{
    const BmItemPtr item = selectedObject();
    if (!gTreeEditor || !item)
        return;
    // The item model's place one down already counts the item that leaves its old place,
    // and the move takes indexes as they stand before it: the location is used as it is.
    const BmLocation location = item->locationDown1();
    if (!location.parent())
        return;
    gTreeEditor->moveItem(item, location);
    updateViewsAfterEdit({item});
}

void BmItemDocChildWindowController::sortSelectionAtTop()
{
    const BmItemList items = selectedObjects();
    if (!gTreeEditor || items.empty())
        return;
    // The outcome shows in the names themselves: validateAction later reads the first character to
    // tell which of the three sort placements an item has.
    gTreeEditor->prefixNameToSortAtTopItems(items);
    updateViewsAfterEdit(items);
}

void BmItemDocChildWindowController::sortSelectionNormally()
{
    const BmItemList items = selectedObjects();
    if (!gTreeEditor || items.empty())
        return;
    gTreeEditor->prefixNameToSortNormallyItems(items);
    updateViewsAfterEdit(items);
}

void BmItemDocChildWindowController::sortSelectionAtBottom()
{
    const BmItemList items = selectedObjects();
    if (!gTreeEditor || items.empty())
        return;
    gTreeEditor->prefixNameToSortAtBottomItems(items);
    updateViewsAfterEdit(items);
}

namespace {

// A window's selection as the application's item actions take it.
class WindowSelectionHost : public BmSelectionHost {
public:
    explicit WindowSelectionHost(const BmItemDocChildWindowController *c) : controller_(c) {}
    BmItemList selectedObjects() const override { return controller_ ? controller_->selectedObjects() : BmItemList(); }

private:
    // The host is handed on as a shared pointer and may outlive the window. The QPointer turns
    // null when the window is destroyed, and selectedObjects then answers with an empty list.
    QPointer<const BmItemDocChildWindowController> controller_;
};

}  // namespace

bool BmItemDocChildWindowController::performSelectionAction(const QString &action)
{
    BmAppControllerServices *app = BmAppControllerServices::installed();
    BmActions *actions = app ? app->bmActions() : nullptr;
    // An unknown action, or no application or actions object, returns false before any view is
    // refreshed.
    if (!actions || !BmActions::respondsToAction(action))
        return false;
    // Taken before the action runs, because the action may change the selection. The documents of
    // the items it started from are refreshed, whether or not it reports success.
    const BmItemList items = selectedObjects();
    const bool done = actions->performAction(action, std::make_shared<WindowSelectionHost>(this));
    updateViewsAfterEdit(items);
    return done;
}

// ---- Tests -----------------------------------------------------------------------------------

int BmItemDocChildWindowController::countOfBookmarksIn(const BmItemList &items)
{
    // One list receives the bookmarks of every item; the null arguments leave the other kinds
    // uncollected. Null items are skipped.
    BmItemList bookmarks;
    for (const BmItemPtr &item : items)
        if (item)
            item->flattenAndSortByNodeTypeImmoveableContainers(nullptr, nullptr, &bookmarks, nullptr, false);
    return int(bookmarks.size());
}

bool BmItemDocChildWindowController::canSetSorted(const BmItemList &items)
{
    // One container is enough, so a selection of folders and bookmarks together passes.
    for (const BmItemPtr &item : items)
        if (item && item->isContainer())
            return true;
    return false;
}

bool BmItemDocChildWindowController::canNudgeUp(const BmItemList &items)
{
    // The size and null tests must stay ahead of parentIsSorted, which dereferences the item. In a
    // sorted parent the order follows from sorting, so a nudge is refused.
    if (items.size() != 1 || !items.front() || parentIsSorted(*items.front()))
        return false;
    return items.front()->locationUp1().parent() != nullptr;
}

bool BmItemDocChildWindowController::canNudgeDown(const BmItemList &items)
{
    if (items.size() != 1 || !items.front() || parentIsSorted(*items.front()))
        return false;
    return items.front()->locationDown1().parent() != nullptr;
}

bool BmItemDocChildWindowController::maybeCanSortAtTopOrNormallyOrBottom(const SelectionContext &c)
{
    if (c.items.size() != 1 || !c.items.front() || !c.focusInTable)
        return false;
    // Needs a sorted parent, where canNudgeUp and canNudgeDown need an unsorted one, so for the
    // same item nudging and these name prefixes are never offered together.
    const BmItem &item = *c.items.front();
    return parentIsSorted(item) && c.sortBy == 0 && (item.isFolder() || item.isBookmark());
}

bool BmItemDocChildWindowController::validateAction(const QString &action, const QString &itemTitle,
                                                    const SelectionContext &c)
{
    // Actions are matched by exact name, so renaming one means changing its string here too.
    const BmItemList &items = c.items;
    if (action == QLatin1String("visitSelectedItems"))
        return countOfBookmarksIn(items) > 0;
    if (action == QLatin1String("deleteSelectedItems"))
        return !items.empty();
    if (action == QLatin1String("setSelectionSorted"))
        return canSetSorted(items);
    if (action == QLatin1String("nudgeSelectionUp"))
        return c.hierarchicalAndDisplayingHierarchy && canNudgeUp(items);
    if (action == QLatin1String("nudgeSelectionDown"))
        return c.hierarchicalAndDisplayingHierarchy && canNudgeDown(items);
    // A leading space comes before the other printable ASCII characters and a tilde after them.
    // For " News" the top action is off while normal and bottom are on; for "News" top and bottom
    // are on and normal is off.
    if (action == QLatin1String("sortSelectionAtTop"))
        return maybeCanSortAtTopOrNormallyOrBottom(c) && !nameBeginsWith(items, QLatin1Char(' '));
    if (action == QLatin1String("sortSelectionNormally"))
        return maybeCanSortAtTopOrNormallyOrBottom(c)
            && (nameBeginsWith(items, QLatin1Char(' ')) || nameBeginsWith(items, QLatin1Char('~')));
    if (action == QLatin1String("sortSelectionAtBottom"))
        return maybeCanSortAtTopOrNormallyOrBottom(c) && !nameBeginsWith(items, QLatin1Char('~'));
    if (action == QLatin1String("swapPriorAndCurrentURLsOfSelectedItems")) {
        // A single item without a prior address disables the swap for the whole selection.
        for (const BmItemPtr &item : items)
            if (!item || item->urlprior().isNil())
                return false;
        return true;
    }
    if (action == QLatin1String("copy") || action == QLatin1String("cut")
        || action == QLatin1String("showSelectedItemsInMainWindow")
        || action == QLatin1String("newIDsThroughoutSelection"))
        return true;
    // An unlisted action is logged but stays enabled, so a new action works before it has a test
    // of its own.
    KxLog(0, "Internal Error 584-9914 Cannot validate item %@.  action=%@", itemTitle, action);
    return true;
}

BmItemDocChildWindowController::SelectionContext BmItemDocChildWindowController::selectionContext() const
{
    SelectionContext c;
    c.items = selectedObjects();
    c.focusInTable = focusIsInTable();
    c.hierarchicalAndDisplayingHierarchy = browfileIsHierarchicalAndIsDisplayingHierarchy();
    // Without a document or a collection record, sortBy keeps the default of SelectionContext.
    if (const auto d = bmDoc(); d && d->browfile())
        c.sortBy = int(d->browfile()->prefIntegerForKey(QStringLiteral("sortBy")));
    return c;
}

int BmItemDocChildWindowController::countOfBookmarksInSelectedObjects() const
{
    return countOfBookmarksIn(selectedObjects());
}

bool BmItemDocChildWindowController::canSetSorted() const
{
    return canSetSorted(selectedObjects());
}

bool BmItemDocChildWindowController::canNudgeUp() const
{
    return canNudgeUp(selectedObjects());
}

bool BmItemDocChildWindowController::canNudgeDown() const
{
    return canNudgeDown(selectedObjects());
}

bool BmItemDocChildWindowController::maybeCanSortAtTopOrNormallyOrBottom() const
{
    // Builds the full context, because this test also depends on the table focus and the sort
    // preference and not only on the items.
    return maybeCanSortAtTopOrNormallyOrBottom(selectionContext());
}

bool BmItemDocChildWindowController::browfileIsHierarchicalAndIsDisplayingHierarchy() const
{
    const auto d = bmDoc();
    // A window without a document or record counts as not hierarchical, which turns both nudge
    // actions off in validateAction.
    const BrowfilePtr b = d ? d->browfile() : nullptr;
    return b && b->isHierarchical() && b->displayHierarchy();
}

bool BmItemDocChildWindowController::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    // The action's object name must be the action string that validateAction compares; the visible
    // text is used only in its log message. The result is returned and also applied to the menu
    // item.
    const bool ok = validateAction(item->objectName(), item->text(), selectionContext());
    item->setEnabled(ok);
    return ok;
}
