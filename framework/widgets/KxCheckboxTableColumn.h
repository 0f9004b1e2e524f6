#pragma once

// KxCheckboxTableColumn: the cells of a table column drawn as small checkboxes without a title
// (the item's check state), ticked and cleared by a click.

#include <QStyledItemDelegate>

class KxCheckboxTableColumn : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit KxCheckboxTableColumn(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The checkbox's rectangle in a cell.
    static QRect checkboxRect(const QStyleOptionViewItem &option);
};
