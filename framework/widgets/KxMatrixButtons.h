#pragma once

// KxMatrixButtons: a grid of on/off cells whose value is the list of the tags of the cells
// that are on, each plus a tag offset.

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGridLayout;

class KxMatrixButtons : public QWidget {
    Q_OBJECT

public:
    explicit KxMatrixButtons(int columns, QWidget *parent = nullptr);

    // Adds a cell (made checkable, owned by the matrix) at the next place of the grid.
    void addCell(QAbstractButton *cell, int tag);
    QList<QAbstractButton *> cells() const;
    QAbstractButton *cellWithTag(int tag) const;

    void setTagOffset(int offset) { tagOffset_ = offset; }
    int tagOffset() const { return tagOffset_; }

    // The tag plus the offset of every cell that is on, in cell order.
    QList<int> objectValue() const;
    // Turns each cell on exactly when its tag plus the offset is in the list.
    void setObjectValue(const QList<int> &values);

private:
    struct Cell {
        QPointer<QAbstractButton> button;
        int tag = 0;
    };
    QList<Cell> cells_;
    QGridLayout *grid_ = nullptr;
    int columns_ = 1;
    int tagOffset_ = 0;
};
