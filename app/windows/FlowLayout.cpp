/*
 * Wraps items into lines in a single pass, doLayout(), which either measures or also places.
 * heightForWidth() and lineCountForWidth() run it without placing and setGeometry() runs it for
 * real, so the measured height and the placement follow the same wrapping rule.
 */
#include "app/windows/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items; takeAt() answers null once the list is empty, which ends the
    // loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

int FlowLayout::lineCountForWidth(int width) const
{
    int lines = 0;
    doLayout(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect &rect, bool apply, int *lines) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    int lineCount = items_.isEmpty() ? 0 : 1;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + hSpacing_;
        // The first item of a line stays there however wide it is, so no line is left empty. The
        // spacing after an item does not count: in a width of 100 with spacing 7, after an item 50
        // wide one of 43 ends at 57 + 43 = 100 and fits, one of 44 wraps.
        if (x > area.x() && nextX - hSpacing_ > area.right() + 1) {
            x = area.x();
            y += lineHeight + vSpacing_;
            nextX = x + hint.width() + hSpacing_;
            lineHeight = 0;
            ++lineCount;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    if (lines)
        *lines = lineCount;
    // y started below the top margin, so only the bottom margin is still to be added.
    return y + lineHeight - rect.y() + m.bottom();
}
