/*
 * Shows a document's bookmarks as a tree and turns keys, menus and drags into edits. Edits go out
 * through the tree editor, the data source, the controller or BmActions, and reloadData() brings
 * the rows back in line, either by repainting or by a full reset that restores open folders,
 * selection and scroll position. ModelCall marks the stretches in which such a reset must wait.
 * reloading_ and the data source's own state keep selection changes caused by the model from being
 * announced as the user's. The drag handlers share the hint text and the spring-loading timer.
 */
#include "app/windows/QuendleOutlineView.h"

#include "app/document/BmActions.h"
#include "app/document/BmAppControllerServices.h"
#include "app/document/BmClipboard.h"
#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmPasteboard.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/ItemListExtras.h"
#include "app/document/MenuOutlineDataSource.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/ItemContextMenu.h"
#include "app/windows/WindowPanels.h"
#include "app/windows/QuendleTableColumn.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxMoveableToolTip.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <unordered_set>

namespace {

constexpr int kSpringLoadingDelayMs = 700;

}  // namespace

// Lowers the depth that reloadData() tests before a reset. Being a destructor, it also runs on an
// early return or an exception, so the depth cannot stay raised and hold back resets for good.
QuendleOutlineView::ModelCall::~ModelCall()
{
    --view->modelCallDepth_;
}

QuendleOutlineView::QuendleOutlineView(const std::shared_ptr<BmDoc> &doc, BmItemDocChildWindowController *controller,
                                       QWidget *parent)
    : QTreeView(parent), doc_(doc), controller_(controller)
{
    setObjectName(QStringLiteral("bookmarksOutlineView"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAutoExpandDelay(kSpringLoadingDelayMs);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Every row has the table font's height: the view lays out a large tree without asking
    // each row for its size.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);

    menuDataSource_ = std::make_unique<MenuOutlineDataSource>(this, BmItemDocChildWindowController::treeEditor());
    selectionHost_ = std::make_shared<SelectionHost>(this);

    if (doc) {
        // Rows selected before an undo or redo are not carried through it: both signals clear the
        // selection. A view without a document or undo manager skips this.
        if (KxUndoManager *undo = doc->undoManager()) {
            connect(undo, &KxUndoManager::willUndo, this, &QuendleOutlineView::deselectAll);
            connect(undo, &KxUndoManager::willRedo, this, &QuendleOutlineView::deselectAll);
        }
    }
    dataSource_ = new BmDataSource(doc, BmItemDocChildWindowController::treeEditor(), this);
    setModel(dataSource_);
    setItemDelegate(new QuendleTableColumn(this));
    header()->setStretchLastSection(true);
    // The header has no sections until the model is set, so the width can only be given after
    // setModel().
    header()->resizeSection(BmDataSource::kNameColumn, 320);

    reEnableSpringLoadingTimer_.setSingleShot(true);
    connect(&reEnableSpringLoadingTimer_, &QTimer::timeout, this, &QuendleOutlineView::reEnableSpringLoading);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (controller_)
            controller_->visitSelectedItems();
    });
}

// The hint is shown through static calls and is not a child of this view, so a view destroyed in
// the middle of a drag has to take it down itself.
QuendleOutlineView::~QuendleOutlineView()
{
    hideDragHint();
}

// The view holds the document weakly: the result is null once the document is gone, so test it
// before use, as the callers here do.
std::shared_ptr<BmDoc> QuendleOutlineView::doc() const
{
    return doc_.lock();
}

// ---- Rows and selection -----------------------------------------------------------------------

BmItemPtr QuendleOutlineView::itemAtIndex(const QModelIndex &index) const
{
    return dataSource_ ? dataSource_->itemPtrAtIndex(index) : nullptr;
}

QModelIndex QuendleOutlineView::indexOfItem(const BmItem *item) const
{
    return dataSource_ ? dataSource_->indexOfItem(item) : QModelIndex();
}

BmItemList QuendleOutlineView::selectedObjects() const
{
    if (!selectionModel())
        return {};
    // Yields one index per selected row, however many columns the table has.
    QModelIndexList rows = selectionModel()->selectedRows(0);
    // Rows inside collapsed folders have no place on screen: order them by the tree.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        // Each row becomes its path of row numbers from the root, and the paths are compared in
        // turn. The third child of the second top row is [1, 2], which sorts after its parent [1]
        // and before the next top row [2].
        QList<int> pa, pb;
        for (QModelIndex i = a; i.isValid(); i = i.parent())
            pa.prepend(i.row());
        for (QModelIndex i = b; i.isValid(); i = i.parent())
            pb.prepend(i.row());
        return pa < pb;
    });
    BmItemList items;
    for (const QModelIndex &index : rows)
        if (BmItemPtr item = itemAtIndex(index))
            items.push_back(item);
    return items;
}

// Items without a row are skipped. Unless extending, an empty list clears the selection.
void QuendleOutlineView::selectObjects(const BmItemList &items, bool extendSelection)
{
    if (!selectionModel())
        return;
    QItemSelection selection;
    QModelIndex last;
    for (const BmItemPtr &item : items) {
        const QModelIndex index = indexOfItem(item.get());
        if (index.isValid()) {
            selection.select(index, index.siblingAtColumn(model()->columnCount(index.parent()) - 1));
            last = index;
        }
    }
    const auto flags = extendSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selectionModel()->select(selection, flags | QItemSelectionModel::Rows);
    // The last item found gets the keyboard focus; NoUpdate keeps this from altering the selection
    // just made.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

void QuendleOutlineView::deselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

bool QuendleOutlineView::isVisibleItem(const BmItem *item) const
{
    const QModelIndex index = indexOfItem(item);
    if (!index.isValid())
        return false;
    // A row inside a collapsed folder has no rectangle and counts as not visible.
    const QRect r = visualRect(index);
    if (!r.isValid())
        return false;
    // The row has to fit as a whole: one cut off by the upper edge has a negative top and fails.
    return r.top() >= 0 && r.bottom() <= viewport()->height();
}

void QuendleOutlineView::collapseItem(const BmItem *item, bool collapseChildren)
{
    const QModelIndex index = indexOfItem(item);
    if (index.isValid()) {
        collapse(index);
        // Folders inside are closed as well, so they do not show up open when this one is expanded
        // again.
        if (collapseChildren)
            for (int row = 0; row < model()->rowCount(index); ++row)
                collapseItem(itemAtIndex(model()->index(row, 0, index)).get(), true);
        return;
    }
    // An item without a row stands for the whole tree: all levels are collapsed when children are
    // included, otherwise the top rows only.
    if (collapseChildren) {
        collapseAll();
        return;
    }
    for (int row = 0; row < model()->rowCount(); ++row)
        collapse(model()->index(row, 0));
}

void QuendleOutlineView::expandItem(BmItem &item)
{
    const QModelIndex index = indexOfItem(&item);
    if (index.isValid())
        expand(index);
}

// Takes one of three ways: a repaint when the rows already follow the tree, a queued retry while a
// ModelCall is open, or a full reset with the view's state saved and put back. A call made during
// a reset returns at once, which stops recursion.
void QuendleOutlineView::reloadData()
{
    if (!dataSource_ || reloading_)
        return;
    // The rows have followed the edits one by one: what is left is to paint the cells anew.
    if (dataSource_->followsTree()) {
        dataSource_->settleChanges();
        viewport()->update();
        return;
    }
    // A reset now would invalidate indexes that the running call may still be using. The retry
    // waits for the event loop, and reloadPending_ folds any number of requests into one.
    if (modelCallDepth_ > 0) {
        if (!reloadPending_) {
            reloadPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the retry, so that a retry which finds another ModelCall open
                    // can queue itself again.
                    reloadPending_ = false;
                    reloadData();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    reloading_ = true;
    // What the reset would forget: the open folders (parents first) and the selection.
    BmItemList expanded;
    // The walk starts at the invalid index, which stands for the root, and goes down only into
    // open folders. A folder left open inside a closed one is therefore not recorded.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        const int rows = model()->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model()->index(row, 0, parent);
            if (isExpanded(index)) {
                expanded.push_back(itemAtIndex(index));
                pending.push_back(index);
            }
        }
    }
    // Selection and current row are kept as items, because the reset makes every old index
    // invalid; indexOfItem() finds their new rows afterwards.
    const BmItemList selected = selectedObjects();
    const BmItemPtr current = itemAtIndex(currentIndex());
    const int scroll = verticalScrollBar()->value();

    dataSource_->reload();

    // Right after the reset the view's layout is pending: expanding only records the rows.
    for (const BmItemPtr &item : expanded)
        if (item && item->parent())
            expandItem(*item);
    {
        // With the selection model silenced, restoring the selection raises no notice. The view is
        // not told which rows to repaint either, hence the update at the end.
        const QSignalBlocker block(selectionModel());
        selectObjects(selected, false);
        if (current) {
            const QModelIndex index = indexOfItem(current.get());
            if (index.isValid())
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    // The scroll bar's range comes from the layout. Without laying out first, the old position
    // would be clamped to a range that does not yet count the restored rows.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scroll);
    // Lowered only after everything is restored, since selectionChanged() relies on it to stay
    // quiet.
    reloading_ = false;
    viewport()->update();
}

// Two fixed zones of the viewport come before the rows. At (10, 20) a hierarchical list explains
// the triangle, while a flat one goes on to the item's comments; (40, 20) gives the menu hint in
// both. Below the zones, as at (40, 350), the item's comments are used, or nothing if they are not
// a string.
QString QuendleOutlineView::toolTipAt(const QPoint &point) const
{
    if (dataSource_ && dataSource_->displaysHierarchy() && QRect(0, 0, 35, 100).contains(point))
        return KxLocalizedString(QStringLiteral("disclosureTriangle"));
    if (QRect(35, 0, 50, 300).contains(point))
        return KxLocalizedString(QStringLiteral("ctrlClickOrRightClickToShowMenu"));
    const BmItemPtr item = itemAtIndex(indexAt(point));
    return item && item->comments().isString() ? item->comments().toString() : QString();
}

bool QuendleOutlineView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else  // bookmark data: never read as markup
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport());
        // Reported as handled even when there is no text, so that the base view does not put up a
        // tip of the model's.
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// ---- Editing ----------------------------------------------------------------------------------

bool QuendleOutlineView::shouldEditTableColumn(const QString &column, const BmItem &item)
{
    // Separators and node types below Folder are never edited. A bookmark is editable in every
    // column, and whatever remains in all but "url".
    if (item.nodeType() < BmItem::Folder || item.isSeparator())
        return false;
    if (item.isBookmark())
        return true;
    return column != QLatin1String("url");
}

bool QuendleOutlineView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A refused column returns false, which tells the caller that no editor was opened.
    // NoEditTriggers opens none anyway, so such calls go on to the base unfiltered.
    const BmItemPtr item = itemAtIndex(index);
    if (item && trigger != QAbstractItemView::NoEditTriggers
        && !shouldEditTableColumn(BmDataSource::columnIdentifier(index.column()), *item))
        return false;
    return QTreeView::edit(index, trigger, event);
}

void QuendleOutlineView::paste()
{
    const BmItemList selected = selectedObjects();
    BmTreeEditor *editor = BmItemDocChildWindowController::treeEditor();
    const auto d = doc();
    // Pasting needs a selected row to aim at: with nothing selected it only beeps.
    if (selected.empty() || !editor || !d || !d->root()) {
        QApplication::beep();
        return;
    }
    // After the selected bookmark, or at the top of the selected folder.
    const BmItemPtr target = selected.back();
    // With several rows selected, the last in tree order decides. A bookmark at index 3 gives 4,
    // the place just after it; a folder gives 0.
    const int index = target->nodeType() > 4095 ? target->index() + 1 : 0;
    BmLocation location(target, index);
    // Must come before any use of location: the check and both kinds of insertion below read its
    // parent and index.
    location.retargetIfNeededCheckOutlineView(nullptr);
    const QHash<QString, QByteArray> contents = editor->clipboard()->contents();
    // The clipboard is repacked as mime data so that the tests and the drop code written for drags
    // serve here too.
    QMimeData data;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        data.setData(it.key(), it.value());
    bool pasted = false;
    if (BmPasteboard::hasOwnCopiedItems(&data)) {
        // Copied here: the items themselves, copied again.
        KxLog(5, "Got a paste of type QuendleBmItemPboardType");
        // The items come from the editor's own copy array, not from the clipboard's bytes. If that
        // array is empty or may not go here, the paste fails with a beep; it does not fall back to
        // reading addresses.
        const BmItemList &copies = editor->intraAppCopyArray();
        if (!copies.empty() && BmTreeEditor::checkOKToInsertItems(copies, location.parent())) {
            ModelCall call(this);
            editor->parentingAction(BmTreeEditor::kCopy, copies, {location.parent()}, {location.index()});
            pasted = true;
        }
    } else if (dataSource_) {
        // From another program (or another copy of this one): addresses become bookmarks, as a
        // drop of the same data would.
        data.removeFormat(QString::fromLatin1(BmClipboard::kItemsType));
        // The guard ends with this block, before updateViews() is called, so it does not hold back
        // a reset asked for there.
        ModelCall call(this);
        pasted = dataSource_->acceptDrop(&data, location.parent(), location.index(), false);
    }
    if (!pasted) {
        KxLog(2, "Nothing on the clipboard that pastes here (types: %@)", QStringList(contents.keys()));
        QApplication::beep();
        return;
    }
    d->updateViews();
}

// False means that the action is unknown, no application services are installed, or the action
// itself reported failure. Views are updated in the last case too.
bool QuendleOutlineView::performSelectionAction(const QString &action)
{
    BmAppControllerServices *app = BmAppControllerServices::installed();
    BmActions *actions = app ? app->bmActions() : nullptr;
    if (!actions || !BmActions::respondsToAction(action))
        return false;
    const bool done = actions->performAction(action, selectionHost_);
    if (const auto d = doc())
        d->updateViews();
    return done;
}

void QuendleOutlineView::keyPressEvent(QKeyEvent *event)
{
    // These three are caught before the base class, whose own Copy would put just the current
    // cell's text on the clipboard. The key is used up even if the action does nothing.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        performSelectionAction(QStringLiteral("copy"));
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        performSelectionAction(QStringLiteral("cut"));
        return;
    }
    // While a cell is being edited these keys belong to its text and must not delete the selected
    // items.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && state() != EditingState
        && controller_) {
        controller_->deleteSelectedItems();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// ---- Selection notices --------------------------------------------------------------------------

void QuendleOutlineView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The base comes first so that the view repaints the changed rows before observers are told.
    QTreeView::selectionChanged(selected, deselected);
    // Rows that go with an edit of the tree take their selection along: like a reset, that
    // is no choice of the user's.
    if (!reloading_ && !(dataSource_ && dataSource_->isFollowingChange()))
        onSelectionChanged();
}

void QuendleOutlineView::onSelectionChanged()
{
    const BmItemList items = selectedObjects();
    // Set before the notice and the signal, so observers of either already find the new item, or
    // null for an empty selection.
    clickedItem_ = items.empty() ? nullptr : items.back();
    platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kSelectionDidChange), this);
    emit selectionDidChange();
}

// ---- Context menu ---------------------------------------------------------------------------------

void QuendleOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    // A click below the last row hits no index and opens no menu.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    std::unique_ptr<QMenu> menu(menuForIndex(index));
    if (menu)
        menu->exec(event->globalPos());
}

// Counts only rows on screen: indexBelow() steps over the contents of closed folders. The caller
// owns the returned menu, as in contextMenuEvent().
QMenu *QuendleOutlineView::menuForTableColumnIndex(int column, int row)
{
    if (column < 0 || row < 0)
        return nullptr;
    // The row-th row on screen, counted from the top.
    QModelIndex index = model()->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = indexBelow(index);
    if (!index.isValid())
        return nullptr;
    return menuForIndex(index.siblingAtColumn(column));
}

QMenu *QuendleOutlineView::menuForIndex(const QModelIndex &index)
{
    const BmItemPtr clicked = itemAtIndex(index);
    if (!clicked)
        return nullptr;
    clickedItem_ = clicked;
    BmItemList selected = selectedObjects();
    // A click inside the selection keeps all of it, so the menu acts on every selected item; a
    // click outside first selects the clicked row alone.
    if (std::find(selected.begin(), selected.end(), clicked) == selected.end()) {
        selectObjects({clicked}, false);
        selected = selectedObjects();
    }

    ItemContextMenuSpec spec;
    spec.controller = controller_;
    // The callback captures this, and the folder menus are lent as a bare pointer, so the menu
    // must not outlive the view.
    spec.performSelectionAction = [this](const QString &action) { return performSelectionAction(action); };
    spec.folderMenus = menuDataSource_.get();
    spec.showInspector = [] {
        if (WindowPanels *panels = BmItemDocChildWindowController::panels())
            panels->showInspector();
    };
    spec.withSortPrefixItems = true;
    return makeItemContextMenu(this, selected, spec);
}

// ---- Dragging ---------------------------------------------------------------------------------------

QString QuendleOutlineView::dragHint(bool internal, int dragCount, bool ctrlDown, bool shiftDown, bool hierarchical)
{
    // Dragging five of our items over a hierarchical list with no key held gives all three lines.
    // Foreign data over a flat list gives an empty string, which dragMoveEvent() takes as the sign
    // to hide the hint.
    QStringList lines;
    if (internal && dragCount > 3)
        lines << KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("items%0"), dragCount), "i", dragCount);
    if (internal && !ctrlDown)
        lines << KxLocalizedString(QStringLiteral("holdDownOptToCopy"));
    if (!shiftDown && hierarchical)
        lines << KxLocalizedString(QStringLiteral("holdDownShiftToInhibitSpring"));
    return lines.join(QLatin1Char('\n'));
}

Qt::DropAction QuendleOutlineView::dropActionFor(bool internal, bool ctrlDown)
{
    // Data from elsewhere is only copied, whatever keys are held, so its source is not told to
    // remove it.
    if (internal)
        return ctrlDown ? Qt::CopyAction : Qt::MoveAction;
    return Qt::CopyAction;
}

void QuendleOutlineView::resetReEnableSpringLoadingTimer()
{
    // Starting a running timer begins its wait afresh, so the delay counts from the last drag move
    // made with Shift.
    reEnableSpringLoadingTimer_.start(kReEnableSpringLoadingMs);
}

void QuendleOutlineView::reEnableSpringLoading()
{
    reEnableSpringLoadingTimer_.stop();
    springLoadingEnabled_ = true;
    setAutoExpandDelay(kSpringLoadingDelayMs);
}

void QuendleOutlineView::hideDragHint()
{
    dragHint_.clear();
    KxMoveableToolTip::goAway();
}

void QuendleOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    dragHint_.clear();
    KxMoveableToolTip::setString(QString(), mapTo(window(), event->position().toPoint()), window());
    KxMoveableToolTip::setOffset(QPointF(0, sizeHintForRow(0)));
    if (controller_ && controller_->isWindowLoaded())
        controller_->window()->raise();
    QTreeView::dragEnterEvent(event);
}

void QuendleOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base goes first: it decides whether this place accepts the drop, and the code below
    // adjusts only the action.
    QTreeView::dragMoveEvent(event);
    // The items' format carries this process's token: a drag that has it comes from here.
    const bool internal = BmPasteboard::hasOwnItems(event->mimeData());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // A negative delay turns the base view's automatic expanding off. It comes back through the
    // timer, not on the release of Shift.
    if (shift) {
        springLoadingEnabled_ = false;
        setAutoExpandDelay(-1);
        resetReEnableSpringLoadingTimer();
    }
    const auto d = doc();
    const bool hierarchical = d && d->browfile() && d->browfile()->isHierarchical();
    dragHint_ = dragHint(internal, int(BmPasteboard::dragArray().size()), ctrl, shift, hierarchical);
    if (dragHint_.isEmpty())
        KxMoveableToolTip::goAway();
    else
        KxMoveableToolTip::setString(dragHint_, viewport()->mapTo(window(), event->position().toPoint()), window());
    if (event->isAccepted()) {
        // Replaces the proposed action, so that the cursor shows the same move or copy that
        // dropEvent() will carry out.
        event->setDropAction(dropActionFor(internal, ctrl));
        event->accept();
    }
}

void QuendleOutlineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    hideDragHint();
    QTreeView::dragLeaveEvent(event);
}

void QuendleOutlineView::dropEvent(QDropEvent *event)
{
    hideDragHint();
    const bool internal = BmPasteboard::hasOwnItems(event->mimeData());
    const Qt::DropAction action = dropActionFor(internal, event->modifiers() & Qt::ControlModifier);
    // Set before the base runs, because the base passes the event's action on to the model.
    event->setDropAction(action);
    {
        // The base class holds indexes while the model takes the drop, so a reset asked for
        // meanwhile has to wait until this block ends.
        ModelCall call(this);
        QTreeView::dropEvent(event);
    }
    // The base accepts the platform's proposed action: the source learns what was done.
    if (event->isAccepted())
        event->setDropAction(action);
}

void QuendleOutlineView::startDrag(Qt::DropActions supportedActions)
{
    // Returns only when the drag is over, wherever it ended. The clean-up here thus also covers a
    // cancelled drag or a drop in another window, which do not reach dropEvent().
    QTreeView::startDrag(supportedActions);
    hideDragHint();
    BmPasteboard::clearDragArray();
}
