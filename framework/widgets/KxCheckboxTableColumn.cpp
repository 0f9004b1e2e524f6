/*
 * Draws a cell as background plus a centred checkbox and turns a left click on that box into a
 * change of the model's check state. The delegate keeps no state of its own: painting reads the
 * check state from the index and a click writes it back through the model. Drawing and hit testing
 * share checkboxRect, so the box reacts exactly where it is seen.
 */
#include "framework/widgets/KxCheckboxTableColumn.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

Qt::CheckState stateOf(const QModelIndex &index)
{
    return Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
}

}  // namespace

KxCheckboxTableColumn::KxCheckboxTableColumn(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect KxCheckboxTableColumn::checkboxRect(const QStyleOptionViewItem &option)
{
    QStyleOptionButton box;
    box.rect = option.rect;
    const QRect indicator = styleOf(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    // The style supplies only the indicator's size; its position is recomputed. A 16 by 16
    // indicator in a 40 by 20 cell at the origin lands at (12, 2).
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
}

void KxCheckboxTableColumn::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    QStyle *style = styleOf(option);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    QStyleOptionButton box;
    box.rect = checkboxRect(option);
    box.state = QStyle::State_Enabled;
    if (!(index.flags() & Qt::ItemIsEnabled))
        box.state &= ~QStyle::State_Enabled;
    switch (stateOf(index)) {
    case Qt::Checked:
        box.state |= QStyle::State_On;
        break;
    case Qt::PartiallyChecked:
        box.state |= QStyle::State_NoChange;
        break;
    // Missing check data converts to 0, which is Qt::Unchecked, and so draws an empty box.
    default:
        box.state |= QStyle::State_Off;
    }
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
}

QSize KxCheckboxTableColumn::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    QStyleOptionButton box;
    // Leaves two pixels on each side, so a 16 pixel indicator asks for 20.
    return styleOf(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget).size() + QSize(4, 4);
}

bool KxCheckboxTableColumn::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsEnabled) || !(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    // Presses and double clicks are reported as handled without changing anything; the state
    // changes on release alone, so one click cannot toggle twice.
    if (event->type() != QEvent::MouseButtonRelease)
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !checkboxRect(option).contains(mouse->position().toPoint()))
        return false;
    // A partially checked box becomes checked, and only a checked one is cleared. The result is
    // the model's answer, false when it refuses the change.
    const Qt::CheckState next = stateOf(index) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, int(next), Qt::CheckStateRole);
}
