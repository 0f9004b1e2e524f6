#pragma once

// BmDataSource: the rows of a document's outline. In hierarchical display the rows are the
// tree under the root (the bar and the menu among them, under the names the document gave
// them); in flat display they are the document's bookmarks, filtered and sorted by name.
// Columns: 0 "name", 1 "url". In-place edits become undoable property changes, drags write
// the application's item format, and drops take the application's own items, another
// browser's bookmark lists, web-location files, URLs and text, and tags from the tag cloud.
//
// Rows are served lazily from the tree: an index's internal pointer is the BmItem itself.
// In hierarchical display the document tells the model of each child that comes or goes
// (BmDoc's tree followers), and the model passes it on as inserted or removed rows, so a
// refresh after an edit costs what the edit changed. What it cannot follow row by row (the
// flat list, a list of children replaced or sorted, a change made on another thread, a
// batch of many changes) leaves the rows stale until the window calls reload() when the
// document asks it to refresh (BmMainWindow::reloadOutline), which resets the model. An
// edit made here (a rename, a drop) reaches the document's refresh synchronously, from
// inside setData or dropMimeData: a window should queue the reset it makes then.
//
// A view that moves items must not remove the dragged rows itself after a drop: the drop has
// already moved them (this model answers removeRows with NO).
//
// Main thread only.

#include "framework/KxDocChildObject.h"
#include "itemcore/BmItem.h"
#include "itemcore/BmLocation.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <unordered_map>

class BmDoc;
class BmTreeEditor;
class QMimeData;

class BmDataSource : public QAbstractItemModel, public KxDocChildObject {
    Q_OBJECT
public:
    enum Column : int { kNameColumn = 0, kUrlColumn = 1, kColumnCount = 2 };
    // The identifier of a column ("name", "url") under this role of headerData.
    static constexpr int kColumnIdentifierRole = Qt::UserRole + 1;

    // The drag operations of a drop: none, or copy and move together.
    enum DropOperation : int { kDropNone = 0, kDropCopyOrMove = 1 };
    struct DropValidation {
        DropOperation operation = kDropNone;
        // Where the drop goes when the target may be moved to a better place (the parent
        // may be null for the root).
        bool retargeted = false;
        BmLocation location;
    };

    // editor: the application's undoable edits (not owned); without one, edits are refused.
    explicit BmDataSource(const std::shared_ptr<BmDoc> &doc, BmTreeEditor *editor = nullptr,
                          QObject *parent = nullptr);
    ~BmDataSource() override;

    std::shared_ptr<BmDoc> bmDoc() const;
    BmTreeEditor *editor() const { return editor_; }

    static QString columnIdentifier(int column);
    // The name an item shows: its own, except a browser's special folder that the file names by
    // a key ("com.apple.ReadingList" shows as "Reading List"; the file keeps the key).
    static QString displayedName(const BmItem &item);

    // ---- Display mode and filter
    // The collection's display setting as of the last reset (reload() reads it again).
    bool displaysHierarchy() const { return hierarchical_; }
    const QString &filterString() const { return filterString_; }
    const QStringList &filterTags() const { return filterTags_; }
    int filterLogic() const { return filterLogic_; }
    // Stores the filter (logic: 0 no tag filtering, 1 any of the tags, 2 all of them), marks
    // the flat list stale in the document's freshness state and resets the model.
    void setFilterDisplayedStrings(const QString &text, const QStringList &tags, int logic);
    // The flat list, rebuilt only when there is none or the document's flat view was
    // affected since it was built (a rebuild resets the model). Between resets the rows
    // keep to the list they were built from.
    const BmItemList &flatCache();
    double lastCacheRefreshTime() const { return lastCacheRefreshTime_; }

    // Resets the model after the tree changed (or the display mode).
    void reload();
    // Whether the rows show the tree as it is without a reset: every change since the last
    // reset was followed row by row (the cells read the tree when they are painted).
    bool followsTree() const;
    // Ends a batch of followed changes (the window refreshed).
    void settleChanges() { changesSinceSettled_ = 0; }
    // Whether the model is passing on a change of the tree right now (between its
    // before and after).
    bool isFollowingChange() const { return changeInFlight_; }

    // ---- Following the tree (called by the document on the model's thread)
    void treeWillInsertChild(BmItem &parent, int index);
    void treeDidInsertChild(BmItem &parent, int index);
    void treeWillRemoveChild(BmItem &parent, int index);
    void treeDidRemoveChild(BmItem &parent, int index);
    void treeDidReplaceChildren(BmItem &parent);
    // Any thread: a change the model was not told of row by row.
    void markTreeChangedElsewhere() { changedElsewhere_ = true; }

    // The folders and bookmarks below a container, kept up to date across the changes
    // followed (the root's are the heading's counts).
    BmItem::FolderStatistics statisticsOf(const BmItem *container) const;

    // ---- Items and rows
    BmItem *itemAtIndex(const QModelIndex &index) const;
    BmItemPtr itemPtrAtIndex(const QModelIndex &index) const;
    // The row of an item that the outline shows; invalid when it shows none.
    QModelIndex indexOfItem(const BmItem *item, int column = 0);
    // Whether the outline can show the item: hierarchical, every node but the root; flat,
    // bookmarks and separators.
    bool containsItem(const BmItem *item) const;
    // The text of a cell (the "name" or "url" column).
    QString objectValue(const BmItem *item, int column) const;
    // Applies an in-place edit; YES when the item changed.
    bool setObjectValue(const QString &value, int column, const BmItemPtr &item);

    // ---- Drags and drops by item (the view's drag feedback uses validateDrop directly)
    // proposedItem: the item dropped on or into (null: the top level); childIndex: the index
    // among its children, -1 for a drop onto it.
    DropValidation validateDrop(const QMimeData *data, const BmItemPtr &proposedItem, int childIndex);
    bool acceptDrop(const QMimeData *data, const BmItemPtr &item, int childIndex, bool moveAllowed);
    // The drag data of items: the item format (with this process's token) and their URLs.
    static QMimeData *mimeDataForItems(const BmItemList &items);

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A window may name a column otherwise (the name column's heading with its counts).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    void docWillClose() override;

private:
    // The parent item of a row's index (the root for the top level; null in flat display
    // below the top).
    BmItem *containerOf(const QModelIndex &parent) const;
    // The row of an item among its parent's children, through a cache of the containers'
    // rows (BmItem::index() is a linear search).
    int rowOfContainer(const BmItem *item) const;
    int rowOfItem(const BmItem *item) const;
    const BmItemList &flatRows() const;
    bool flatCacheIsStale() const;
    void rebuildFlatCache();
    bool readDisplayMode() const;
    // Whether a change under this parent may be passed on row by row now.
    bool mayFollowChangeOf(const BmItem &parent);
    QModelIndex indexOfContainer(BmItem &parent) const;
    // Adds (sign 1) or takes away (-1) a subtree's counts from the cached ancestors; a
    // subtree that goes also drops its own cached entries.
    void adjustStatistics(const BmItem &parent, const BmItem &child, int sign);
    void forgetRowsOfChildren(const BmItem &parent);

    BmTreeEditor *editor_;
    QString filterString_;
    QStringList filterTags_;
    int filterLogic_ = 0;
    bool hierarchical_ = false;
    quint64 resets_ = 0;
    BmItemList flatCache_;
    bool hasFlatCache_ = false;
    double lastCacheRefreshTime_ = 0;
    mutable std::unordered_map<const BmItem *, int> containerRows_;
    mutable std::unordered_map<const BmItem *, int> flatRowsOfItems_;
    mutable std::unordered_map<const BmItem *, BmItem::FolderStatistics> statistics_;
    // Set at a reset in hierarchical display; cleared by a change that cannot be followed.
    bool following_ = false;
    bool changeInFlight_ = false;
    int changesSinceSettled_ = 0;
    std::weak_ptr<BmItem> rootAtReset_;
    std::atomic<bool> changedElsewhere_{false};
    QStringList headings_;
};
