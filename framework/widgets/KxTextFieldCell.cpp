/*
 * Paints an item view cell in two passes: first one background across icon and text, then the icon
 * and the text, each in its own part. paint() picks the icon, asks layoutFrame to split the cell,
 * and hands the text to the style with the decoration taken out. The work is done on copies, as
 * the view's own option is const.
 */
#include "framework/widgets/KxTextFieldCell.h"

#include "framework/widgets/KxTruncatingTextField.h"

#include <QApplication>
#include <QPainter>

KxTextFieldCell::KxTextFieldCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void KxTextFieldCell::layoutFrame(const QRect &cellFrame, bool overdraws, bool hasIcon, QRect *iconRect,
                                  QRect *textRect)
{
    QRect frame = cellFrame;
    // setLeft keeps the right edge, so the frame widens: one at x 40 and 100 wide becomes x 3 and
    // 137 wide.
    if (overdraws && frame.x() > 3)
        frame.setLeft(3);  // over the disclosure triangle's area
    QRect icon;
    if (hasIcon) {
        icon = QRect(frame.x(), frame.y(), frame.height(), frame.height());
        frame.setLeft(frame.x() + frame.height());
    }
    if (iconRect)
        *iconRect = icon;
    if (textRect)
        *textRect = frame;
}

QIcon KxTextFieldCell::iconFor(const QModelIndex &index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QIcon>()) {
        const QIcon icon = decoration.value<QIcon>();
        // A decoration that converts to a null icon counts as none, and icon1_ is used instead.
        if (!icon.isNull())
            return icon;
    }
    return icon1_;
}

void KxTextFieldCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QIcon icon = iconFor(index);
    QRect iconRect, textRect;
    layoutFrame(option.rect, overdraws_, !icon.isNull(), &iconRect, &textRect);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The background (and selection) under the whole cell, the icon included.
    QStyleOptionViewItem background = opt;
    // Both parts are united so that the selection runs unbroken behind the icon.
    background.rect = iconRect.isNull() ? textRect : iconRect.united(textRect);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    if (!icon.isNull()) {
        const QIcon::Mode mode = (opt.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal;
        icon.paint(painter, iconRect, Qt::AlignCenter, mode);
    }
    opt.rect = textRect;
    // With the icon left in, the style would draw it a second time and shift the text to make
    // room.
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.decorationSize = QSize();
    opt.textElideMode = KxTruncatingTextField::elideModeForStyle(truncationStyle_);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}
