/*
 * Edits a list of values through a Qt table in which one list element is one row, whatever the
 * number of columns. The model holds the columns and the values; the view reads them through
 * data(), and its edits go through setData() to the kit's setObjectValue. Adding, removing,
 * editing and sorting change the model first, then end in syncArrayControllerToTableAndDataStore,
 * which sets the selection and passes the list on. Sorting reorders the stored values themselves,
 * so the list and the rows shown have the same order.
 */
#include "framework/widgets/KxTableKit.h"

#include "framework/KxLog.h"
#include "framework/StringExtras.h"
#include "framework/widgets/KxAppImages.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <tuple>

using platform::Value;

namespace {

// The text of a cell whose column has no display function. A value that is not a string, boolean
// or number gives an empty text.
QString valueText(const Value &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isInteger())
        return QString::number(value.toInt());
    if (value.isReal())
        return QString::number(value.toDouble());
    return QString();
}

}  // namespace

// The kit's values and columns as Qt's table sees them.
class KxTableKitModel : public QAbstractTableModel {
    // The kit calls beginInsertRows, beginRemoveRows and their end calls, which are protected in
    // Qt's model class.
    friend class KxTableKit;

public:
    explicit KxTableKitModel(KxTableKit *kit) : QAbstractTableModel(kit), kit_(kit) {}

    // Qt asks for the children of a cell with a valid parent; a flat table must answer 0 there.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(values.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(columns.size()); }

    QString text(int row, int column) const
    {
        const KxTableKit::Column &c = columns[size_t(column)];
        const Value &v = values[size_t(row)];
        return c.display ? c.display(v) : valueText(v);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const KxTableKit::Column &c = columns[size_t(index.column())];
        const Value &v = values[size_t(index.row())];
        // A check box column answers the check state role alone, so no text is drawn beside the
        // box.
        if (c.checked)
            return role == Qt::CheckStateRole ? QVariant(c.checked(v) ? Qt::Checked : Qt::Unchecked) : QVariant();
        // The edit role gives the displayed text too, so an editor opens with what the cell shows
        // and not with the whole value behind it.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return text(index.row(), index.column());
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Each kind of column takes one role only: the check state for a check box, the edit role
        // for text. The kit makes the change and emits dataChanged, so nothing is emitted here.
        const bool checkable = index.isValid() && bool(columns[size_t(index.column())].checked);
        if (!index.isValid() || role != (checkable ? Qt::CheckStateRole : Qt::EditRole))
            return false;
        return kit_->setObjectValue(index.row(), index.column(), value);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!index.isValid())
            return f;
        const KxTableKit::Column &c = columns[size_t(index.column())];
        if (c.checked)
            return c.setChecked ? f | Qt::ItemIsUserCheckable : f;
        return c.editable ? f | Qt::ItemIsEditable : f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount())
            return columns[size_t(section)].title;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The change must run between the two calls, so that attached views drop their indexes and
    // selection and read the new contents. Callers that want the selection kept must save it
    // before and restore it after.
    void reset(std::function<void()> change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

    std::vector<KxTableKit::Column> columns;
    platform::Array values;

private:
    KxTableKit *kit_;
};

KxTableKit::KxTableKit(QWidget *parent) : QWidget(parent)
{
    KxLog(5, "Prolog KxTableKit -initWithFrame");
    model_ = new KxTableKitModel(this);
    textTop_ = new QLabel(this);
    textTop_->setTextFormat(Qt::PlainText);
    textTop_->setWordWrap(true);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Header clicks reach sortByColumn through sectionClicked, which needs clickable sections. The
    // view's own sorting stays off, since the kit reorders the list itself.
    table_->horizontalHeader()->setSectionsClickable(true);
    buttonMinus_ = new QToolButton(this);
    buttonPlus_ = new QToolButton(this);
    // Where the application has no image of that name, the button shows the plain sign instead.
    for (auto [button, image, fallback, tip] : {std::tuple{buttonPlus_, "ButtonPlus", "+", "Add"},
                                                std::tuple{buttonMinus_, "ButtonMinus", "\u2212", "Remove"}}) {
        const QIcon icon = KxAppImageNamed(QString::fromLatin1(image));
        if (icon.isNull())
            button->setText(QString::fromUtf8(fallback));
        else
            button->setIcon(icon);
        button->setAccessibleName(QString::fromLatin1(tip));
    }
    connect(buttonPlus_, &QToolButton::clicked, this, [this] { addNew(); });
    connect(buttonMinus_, &QToolButton::clicked, this, [this] { removeSelected(); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { sortByColumn(section); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(textTop_);
    column->addWidget(table_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(buttonMinus_);
    buttons->addWidget(buttonPlus_);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

KxTableKit::~KxTableKit() = default;

void KxTableKit::setColumns(std::vector<Column> columns)
{
    model_->reset([&] { model_->columns = std::move(columns); });
    // The old sort column's number means nothing among the new columns. With -1 the next click on
    // any header counts as a first click and sorts ascending; the values keep their present order
    // until then.
    sortColumn_ = -1;
    table_->horizontalHeader()->setSortIndicatorShown(false);
}

void KxTableKit::setTopText(const QString &text, const Value &defaultNewItem, std::unique_ptr<KxTableKitDataStore> dataStore)
{
    textTop_->setText(text);
    textTop_->setVisible(!text.isEmpty());
    setDefaultNewObject(defaultNewItem);
    setDataStore(std::move(dataStore));
}

void KxTableKit::setDefaultNewObject(const Value &value)
{
    defaultNewObject_ = value;
}

const Value &KxTableKit::defaultNewObject() const
{
    return defaultNewObject_;
}

void KxTableKit::setDataStore(std::unique_ptr<KxTableKitDataStore> dataStore)
{
    // The kit owns the store, and the previous one is destroyed here. The new store is not called
    // until the next change of the list.
    dataStore_ = std::move(dataStore);
}

void KxTableKit::setArray(const platform::Array &array)
{
    KxLog(5, "Prolog: KxTableKit -setArray");
    model_->reset([&] { model_->values = array; });
}

platform::Array KxTableKit::array() const
{
    return model_->values;
}

QList<int> KxTableKit::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() of Qt's selection model lists only rows selected across all columns; a
    // selected current cell still counts as its row.
    if (rows.isEmpty() && table_->currentIndex().isValid() && table_->selectionModel()->isSelected(table_->currentIndex()))
        rows << table_->currentIndex().row();
    // Qt gives the rows in no promised order, while removeSelected depends on ascending numbers.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void KxTableKit::syncArrayControllerToTableAndDataStore(const QList<int> &selectedRows)
{
    // Called once the model's change is complete, so the row numbers are those after the change.
    // An empty list just clears the selection. The store comes last and can read a finished state
    // from the sender.
    QItemSelectionModel *selection = table_->selectionModel();
    selection->clearSelection();
    for (int row : selectedRows)
        if (row >= 0 && row < model_->rowCount())
            selection->select(model_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!selectedRows.isEmpty() && selectedRows.last() < model_->rowCount())
        table_->scrollTo(model_->index(selectedRows.last(), 0));
    if (dataStore_)
        dataStore_->setArray(array(), this);
}

void KxTableKit::addNew()
{
    const int row = model_->rowCount();
    // Qt needs the announcement before the values change and the end call after. The new row goes
    // to the end even in a sorted table, and stays there until a header is clicked again.
    model_->beginInsertRows({}, row, row);
    model_->values.push_back(defaultNewObject_);
    model_->endInsertRows();
    syncArrayControllerToTableAndDataStore({row});
}

void KxTableKit::removeSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Goes from the highest row down, so that a removal does not shift the rows still to go. For
    // rows 1 and 3, row 3 is removed first and row 1 keeps its number; the other way round, the
    // old row 3 would have become row 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        model_->beginRemoveRows({}, *it, *it);
        model_->values.erase(model_->values.begin() + *it);
        model_->endRemoveRows();
    }
    syncArrayControllerToTableAndDataStore({});
}

bool KxTableKit::setObjectValue(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= model_->rowCount() || column < 0 || column >= model_->columnCount())
        return false;
    const Column &c = model_->columns[size_t(column)];
    Value &old = model_->values[size_t(row)];
    Value changed;
    if (c.checked) {
        if (!c.setChecked)
            return false;
        // The check state arrives as a number, and only Qt::Checked counts as on.
        changed = c.setChecked(old, value.toInt() == Qt::Checked);
    } else {
        const QString text = value.toString();
        if (!c.editable || KxIsAllWhite(text))
            return false;
        // The edit function gets the old value as well, so a column that shows one part can
        // replace that part and keep the rest.
        changed = c.edit ? c.edit(old, text) : Value(text);
    }
    old = changed;
    // Reports the whole row, because the other columns show the same value and may have changed
    // with it.
    emit model_->dataChanged(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    syncArrayControllerToTableAndDataStore({row});
    return true;
}

void KxTableKit::sortByColumn(int column)
{
    if (column < 0 || column >= model_->columnCount())
        return;
    // The first click sorts ascending; each further click on the same column turns it round.
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto key = [&](int row) {
        const Column &c = model_->columns[size_t(column)];
        // A check box sorts by "0" or "1", so ascending order puts the unticked rows first.
        return c.checked ? QString::number(int(c.checked(model_->values[size_t(row)]))) : model_->text(row, column);
    };
    // order[i] will be the old row that moves to place i. The keys are made once per row and
    // looked up by old row number, which spares calling the column's functions at every
    // comparison.
    std::vector<int> order(model_->values.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<QString> keys(order.size());
    for (int row : order)
        keys[size_t(row)] = key(row);
    // Both directions compare strictly, as the sort requires. Rows with equal keys therefore keep
    // their present order, also when the direction is turned round.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int compared = collator.compare(keys[size_t(a)], keys[size_t(b)]);
        return sortAscending_ ? compared < 0 : compared > 0;
    });
    // The selected values stay selected where they went.
    const QList<int> selected = selectedRows();
    QList<int> reselected;
    platform::Array sorted;
    sorted.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(model_->values[size_t(order[i])]);
        // With values b, a, c and row 0 selected, ascending order is 1, 0, 2; b is met at i = 1,
        // so row 1 is selected afterwards.
        if (selected.contains(order[i]))
            reselected << int(i);
    }
    // The reset drops the view's selection, which is why the selected rows were read before it.
    model_->reset([&] { model_->values = std::move(sorted); });
    syncArrayControllerToTableAndDataStore(reselected);
}
