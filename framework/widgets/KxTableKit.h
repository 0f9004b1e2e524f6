#pragma once

// KxTableKit: a list of simple values (strings, numbers) edited in a table, with a text above
// it and add and remove buttons below. Every column shows the same value of its row, each in
// its own way (a column may show a part of the value, or a check box for one of its
// properties). Clicking a column's header sorts the rows by that column, ascending first, then
// the other way at each further click. After every change (add, remove, edit, sort) the whole
// list, in the order shown, goes to the kit's data store.
//
// A cell edited to nothing but white space keeps its value, and the data store is not told.
//
// Main thread only.

#include "platform/Value.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTableView;
class QToolButton;
class KxTableKit;
class KxTableKitModel;

// Receives the kit's whole list after each change.
class KxTableKitDataStore {
public:
    virtual ~KxTableKitDataStore() = default;
    virtual void setArray(const platform::Array &array, KxTableKit *sender) = 0;
};

class KxTableKit : public QWidget {
    Q_OBJECT

public:
    struct Column {
        QString identifier;
        QString title;
        // The cell's text for a row's value; by default the value's own text.
        std::function<QString(const platform::Value &)> display;
        // The new value for a row whose cell was edited to the text; none: the cell is not
        // editable. By default (with editable) the text itself.
        bool editable = true;
        std::function<platform::Value(const platform::Value &old, const QString &text)> edit;
        // A check box in place of text: whether it is ticked for a value, and the value a
        // click makes.
        std::function<bool(const platform::Value &)> checked;
        std::function<platform::Value(const platform::Value &old, bool on)> setChecked;
    };

    explicit KxTableKit(QWidget *parent = nullptr);
    ~KxTableKit() override;

    void setColumns(std::vector<Column> columns);
    // The text above the table, the value the add button inserts and the data store.
    void setTopText(const QString &text, const platform::Value &defaultNewItem,
                    std::unique_ptr<KxTableKitDataStore> dataStore);
    void setDefaultNewObject(const platform::Value &value);
    const platform::Value &defaultNewObject() const;
    void setDataStore(std::unique_ptr<KxTableKitDataStore> dataStore);
    KxTableKitDataStore *dataStore() const { return dataStore_.get(); }

    // Shows a copy of the list (the data store is not told).
    void setArray(const platform::Array &array);
    // The list in the order shown.
    platform::Array array() const;

    // The add and remove buttons' actions: a new row with the default value, selected; the
    // selected rows removed.
    void addNew();
    void removeSelected();
    // A click on a column's header.
    void sortByColumn(int column);
    // What an edit of a cell does (also the table's own editing): false when ignored.
    bool setObjectValue(int row, int column, const QVariant &value);

    QLabel *textTop() const { return textTop_; }
    QTableView *table() const { return table_; }
    QToolButton *buttonPlus() const { return buttonPlus_; }
    QToolButton *buttonMinus() const { return buttonMinus_; }

private:
    friend class KxTableKitModel;
    // Selects the given rows, then hands the list to the data store.
    void syncArrayControllerToTableAndDataStore(const QList<int> &selectedRows);
    QList<int> selectedRows() const;

    QLabel *textTop_ = nullptr;
    QTableView *table_ = nullptr;
    QToolButton *buttonMinus_ = nullptr;
    QToolButton *buttonPlus_ = nullptr;
    KxTableKitModel *model_ = nullptr;
    platform::Value defaultNewObject_;
    std::unique_ptr<KxTableKitDataStore> dataStore_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
};
