#pragma once

// KxTextFieldCell: the drawing of a table or outline cell with an icon at its left, as
// square as the row is high, and its text cut in a chosen style. The icon is the item's own
// (its decoration) or else the one set here. The cell can paint over the area of an outline's
// disclosure triangle for rows that should not show one.

#include <QIcon>
#include <QStyledItemDelegate>

class KxTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit KxTextFieldCell(QObject *parent = nullptr);

    void setIcon1(const QIcon &icon) { icon1_ = icon; }
    QIcon icon1() const { return icon1_; }
    // Kept with the cell, not drawn.
    void setIcon2(const QIcon &icon) { icon2_ = icon; }
    QIcon icon2() const { return icon2_; }
    void setOverdrawsRectOfDisclosureTriangle(bool on) { overdraws_ = on; }
    // KxTruncatingTextField's styles; middle by default.
    void setTruncationStyle(int style) { truncationStyle_ = style; }
    int truncationStyle() const { return truncationStyle_; }

    // Where the icon and the text go in a cell's frame (the icon's rectangle is empty
    // without an icon).
    static void layoutFrame(const QRect &cellFrame, bool overdraws, bool hasIcon, QRect *iconRect, QRect *textRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QIcon iconFor(const QModelIndex &index) const;

    QIcon icon1_;
    QIcon icon2_;
    bool overdraws_ = false;
    int truncationStyle_ = 5;
};
