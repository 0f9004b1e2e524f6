#pragma once

// QuendleOutlineView: the outline of a document's main window. It shows the document's items
// through the document's outline data source (BmDataSource, rows served lazily from the
// tree), and adds what is particular to bookmarks: a context menu built anew for every right
// click, paste of the application's own items, hints while items are dragged over it (Ctrl
// copies, Shift holds back the opening of folders under the pointer), the Copy To and Move To
// folder menus, selection notices and the selection actions of the whole application.
//
// The model is reset when the document refreshes its views; the view keeps its expanded
// folders and its selection across a reset. A reset asked for while the model itself is
// applying an edit (an in-place rename, a drop) waits until the edit has returned.
//
// Main thread only.

#include "app/document/BmSelectionHost.h"
#include "app/document/KxHierarchicalMenuHost.h"
#include "itemcore/BmItem.h"
#include "itemcore/BmOutlineLink.h"

#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <memory>

class BmDataSource;
class BmDoc;
class BmItemDocChildWindowController;
class MenuOutlineDataSource;
class QMenu;

class QuendleOutlineView : public QTreeView, public KxHierarchicalMenuHost, public BmOutlineLink {
    Q_OBJECT
public:
    static constexpr const char *kSelectionDidChange = "KxAppSelectionDidChange";
    static constexpr int kReEnableSpringLoadingMs = 250;

    // controller: the window's controller (double-click visits, the context menu's window
    // actions go there).
    QuendleOutlineView(const std::shared_ptr<BmDoc> &doc, BmItemDocChildWindowController *controller,
                       QWidget *parent = nullptr);
    ~QuendleOutlineView() override;

    BmDataSource *dataSource() const { return dataSource_; }
    MenuOutlineDataSource *bookmarksHierarchicalMenuDataSource() const { return menuDataSource_.get(); }

    // ---- Selection
    BmItemList selectedObjects() const override;
    int countOfSelectedObjects() const { return int(selectedObjects().size()); }
    BmItemPtr clickedItem() const { return clickedItem_; }
    void setClickedItem(const BmItemPtr &item) { clickedItem_ = item; }
    // Selects the rows of those items that have one; without extending, the selection is
    // cleared first.
    void selectObjects(const BmItemList &items, bool extendSelection);
    void deselectAll();

    // ---- Rows
    QModelIndex indexOfItem(const BmItem *item) const;
    BmItemPtr itemAtIndex(const QModelIndex &index) const;
    // Whether the item's row lies wholly inside the visible area.
    bool isVisibleItem(const BmItem *item) const;
    // Collapses the item; an item that has no row (the root) collapses every top-level row.
    void collapseItem(const BmItem *item, bool collapseChildren);
    void expandItem(BmItem &item) override;

    // Expansions from here to the next layout only record the rows to open (a large tree
    // opens in one layout pass).
    void beginBatchExpansion() { scheduleDelayedItemsLayout(); }
    // Resets the model, keeping the expanded folders and the selection.
    void reloadData();

    // ---- Editing
    using QTreeView::edit;
    // Whether an item's cell of a column may be edited in place.
    static bool shouldEditTableColumn(const QString &columnIdentifier, const BmItem &item);
    void paste();

    // The tool tip at a point of the viewport: the disclosure triangles' meaning and how to
    // get the context menu near the left edge, else the comments of the item under the point.
    QString toolTipAt(const QPoint &point) const;

    // ---- Context menu (a new one each time; the caller owns it)
    QMenu *menuForTableColumnIndex(int column, int row);
    QMenu *menuForIndex(const QModelIndex &index);

    // ---- Dragging
    bool springLoadingEnabled() const { return springLoadingEnabled_; }
    void resetReEnableSpringLoadingTimer();
    void reEnableSpringLoading();
    // The hint lines shown while dragging: more than three own items, Ctrl to copy, Shift to
    // keep folders closed.
    static QString dragHint(bool internal, int dragCount, bool ctrlDown, bool shiftDown, bool hierarchical);
    // The operation of a drop the model allows (copy or move): own items move unless Ctrl
    // is held; items from elsewhere are copied.
    static Qt::DropAction dropActionFor(bool internal, bool ctrlDown);

    // Passes one of the application's item actions (BmActions: "copy", "cut",
    // "newIDsThroughoutSelection" ...) on with this view's selection; false for another name
    // or without the application's forwarder.
    bool performSelectionAction(const QString &action);

signals:
    void selectionDidChange();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class QuendleTableColumn;
    void onSelectionChanged();
    void hideDragHint();
    std::shared_ptr<BmDoc> doc() const;
    // Counts calls into the model that may ask for a reset; the reset waits for them.
    struct ModelCall {
        explicit ModelCall(QuendleOutlineView *v) : view(v) { ++view->modelCallDepth_; }
        ~ModelCall();
        QuendleOutlineView *view;
    };

    // This view's selection as the application's item actions take it.
    class SelectionHost : public BmSelectionHost {
    public:
        explicit SelectionHost(QuendleOutlineView *view) : view_(view) {}
        BmItemList selectedObjects() const override { return view_ ? view_->selectedObjects() : BmItemList(); }

    private:
        QPointer<QuendleOutlineView> view_;
    };

    std::weak_ptr<BmDoc> doc_;
    QPointer<BmItemDocChildWindowController> controller_;
    std::shared_ptr<SelectionHost> selectionHost_;
    BmDataSource *dataSource_ = nullptr;
    std::unique_ptr<MenuOutlineDataSource> menuDataSource_;
    BmItemPtr clickedItem_;
    bool springLoadingEnabled_ = true;
    QTimer reEnableSpringLoadingTimer_;
    QString dragHint_;
    QWidget *dragHintLabel_ = nullptr;
    int modelCallDepth_ = 0;
    bool reloadPending_ = false;
    bool reloading_ = false;
};
