#pragma once

// FindResultsModel: the Find window's results as a table: the items found, arranged by the
// column the user sorted by, with the columns name, collection, parent folder and address.
// The items stay live in their documents. Dragging rows carries the window's whole selection
// (the drag array of the application's own items, and their addresses as text).
//
// Main thread only.

#include "itemcore/BmItem.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>

class FindResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int { kName = 0, kBrowserName = 1, kParentName = 2, kUrl = 3, kColumnCount = 4 };

    explicit FindResultsModel(QObject *parent = nullptr);
    ~FindResultsModel() override;

    // The column identifiers ("name", "browservName", "parentName", "url").
    static QString columnIdentifier(int column);
    // The text a cell shows for an item.
    static QString cellText(const BmItem &item, int column);
    // The tool tip of a cell: the indented ancestry of the item in the parent column of a
    // folder-based collection, else how to get the menu.
    static QString toolTipFor(const BmItem &item, int column);

    // The results, in the order shown.
    const BmItemList &arrangedObjects() const { return items_; }
    // Replaces the results (already arranged by the caller).
    void setArrangedObjects(BmItemList items);
    BmItemPtr itemAtRow(int row) const;
    // The row of an item (compared by identity); -1 when it is not a result.
    int rowOfItem(const BmItem *item) const;

    // The header of the name column ("Name (N found)").
    void setNameHeader(const QString &text);

    // The items a drag takes (the window's whole selection, whatever rows are dragged).
    void setDragSelection(std::function<BmItemList()> selection) { dragSelection_ = std::move(selection); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    BmItemList items_;
    QString nameHeader_;
    std::function<BmItemList()> dragSelection_;
};
