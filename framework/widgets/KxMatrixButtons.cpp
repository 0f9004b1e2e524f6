/*
 * Cells are kept in the order they were added, which fixes both their grid place and the order of
 * the reported values. The cells are held weakly, so one deleted elsewhere is skipped by the
 * lookups.
 */
#include "framework/widgets/KxMatrixButtons.h"

#include <QAbstractButton>
#include <QGridLayout>

// addCell divides by the column count, so it is kept at 1 or more.
KxMatrixButtons::KxMatrixButtons(int columns, QWidget *parent)
    : QWidget(parent)
    , grid_(new QGridLayout(this))
    , columns_(std::max(1, columns))
{
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
}

void KxMatrixButtons::addCell(QAbstractButton *cell, int tag)
{
    cell->setCheckable(true);
    const int n = int(cells_.size());
    // Filled row by row: with 7 columns, n = 9 goes to row 1, column 2.
    grid_->addWidget(cell, n / columns_, n % columns_);
    cells_.push_back(Cell{cell, tag});
}

QList<QAbstractButton *> KxMatrixButtons::cells() const
{
    QList<QAbstractButton *> list;
    for (const Cell &c : cells_)
        if (c.button)
            list << c.button.data();
    return list;
}

QAbstractButton *KxMatrixButtons::cellWithTag(int tag) const
{
    for (const Cell &c : cells_)
        if (c.button && c.tag == tag)
            return c.button;
    return nullptr;
}

QList<int> KxMatrixButtons::objectValue() const
{
    QList<int> values;
    for (const Cell &c : cells_)
        if (c.button && c.button->isChecked())
            values << c.tag + tagOffset_;
    return values;
}

void KxMatrixButtons::setObjectValue(const QList<int> &values)
{
    for (const Cell &c : cells_)
        if (c.button)
            c.button->setChecked(values.contains(c.tag + tagOffset_));
}
