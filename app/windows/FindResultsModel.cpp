/*
 * Presents a list of live bookmark items to Qt's table views. The caller hands over a complete
 * list, already in order, and setArrangedObjects() swaps it in under a model reset. From then on
 * data() finds the item of a row with itemAtRow() and passes it to the static text functions. They
 * read the item at each call, so the model holds no copy of a name or address that could go stale.
 * A drag asks the window's callback for its items first and falls back on the dragged rows.
 */
#include "app/windows/FindResultsModel.h"

#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmPasteboard.h"
#include "app/windows/QuendleTableColumn.h"
#include "framework/KxLocalizedString.h"

#include <QMimeData>

namespace {

// The way to the document leads over the item's root. The result is null when there is no root or
// its bmDoc() is not a BmDoc, so callers test it.
std::shared_ptr<BmDoc> docOf(const BmItem &item)
{
    const BmItem *root = item.rootItem();
    return root ? std::dynamic_pointer_cast<BmDoc>(root->bmDoc()) : nullptr;
}

}  // namespace

FindResultsModel::FindResultsModel(QObject *parent) : QAbstractTableModel(parent)
{
    nameHeader_ = KxLocalized("name");
}

FindResultsModel::~FindResultsModel() = default;

QString FindResultsModel::columnIdentifier(int column)
{
    switch (column) {
    case kName:
        return QStringLiteral("name");
    case kBrowserName:
        return QStringLiteral("browservName");
    case kParentName:
        return QStringLiteral("parentName");
    case kUrl:
        return QStringLiteral("url");
    default:
        return {};
    }
}

QString FindResultsModel::cellText(const BmItem &item, int column)
{
    switch (column) {
    case kName:
        return BmDataSource::displayedName(item);
    case kBrowserName: {
        const auto doc = docOf(item);
        return doc ? doc->displayName() : QString();
    }
    case kParentName: {
        // The folder as the outline shows it (a browser's special folder by its name).
        const BmItem *parent = item.parent();
        // A parent that has a parent itself is an ordinary folder. Directly under the root, or
        // with no parent, the item's own parentName() serves instead.
        return parent && parent->parent() ? BmDataSource::displayedName(*parent) : item.parentName();
    }
    case kUrl:
        return item.url();
    default:
        return {};
    }
}

QString FindResultsModel::toolTipFor(const BmItem &item, int column)
{
    if (column == kParentName) {
        const auto doc = docOf(item);
        if (doc && doc->browfile() && doc->browfile()->isHierarchical())
            return item.pathIndentedIncludingSelf(false);
    }
    return KxLocalized("ctrlClickOrRightClickToShowMenu");
}

void FindResultsModel::setArrangedObjects(BmItemList items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

BmItemPtr FindResultsModel::itemAtRow(int row) const
{
    // The test for a negative row comes first: the row of an invalid index is -1, which as a
    // size_t would be a huge number.
    return row >= 0 && size_t(row) < items_.size() ? items_[size_t(row)] : nullptr;
}

int FindResultsModel::rowOfItem(const BmItem *item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return int(i);
    return -1;
}

void FindResultsModel::setNameHeader(const QString &text)
{
    nameHeader_ = text;
    // Views keep showing the old title until this signal makes them ask headerData() again.
    emit headerDataChanged(Qt::Horizontal, kName, kName);
}

int FindResultsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children under its cells, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : int(items_.size());
}

int FindResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant FindResultsModel::data(const QModelIndex &index, int role) const
{
    const BmItemPtr item = itemAtRow(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(*item, index.column());
    case Qt::ToolTipRole:
        return toolTipFor(*item, index.column());
    case Qt::FontRole:
        return QuendleTableColumn::tableFont();
    default:
        return {};
    }
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case kName:
        return nameHeader_;
    case kBrowserName:
        return KxLocalized("columnHeadingCollection");
    case kParentName:
        return KxLocalized("columnHeadingParent");
    case kUrl:
        return KxLocalized("columnHeadingURL");
    default:
        return {};
    }
}

Qt::ItemFlags FindResultsModel::flags(const QModelIndex &index) const
{
    // The cells are read-only; rows can be dragged.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QStringList FindResultsModel::mimeTypes() const
{
    return {QString::fromLatin1(BmPasteboard::kItemsType), QString::fromLatin1(BmPasteboard::kTextType)};
}

QMimeData *FindResultsModel::mimeData(const QModelIndexList &indexes) const
{
    BmItemList items = dragSelection_ ? dragSelection_() : BmItemList{};
    // A row selected across its four columns arrives as four indexes. Counting only column 0 takes
    // each item once: two full rows give eight indexes and two items.
    if (items.empty())
        for (const QModelIndex &index : indexes)
            if (index.column() == 0)
                if (BmItemPtr item = itemAtRow(index.row()))
                    items.push_back(item);
    // With null returned, Qt starts no drag.
    if (items.empty())
        return nullptr;
    return BmDataSource::mimeDataForItems(items);
}
