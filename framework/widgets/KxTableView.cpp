#include "framework/widgets/KxTableView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>

KxTableView::KxTableView(QWidget *parent)
    : QTableView(parent)
{
}

QMenu *KxTableView::menuAt(const QPoint &viewportPoint) const
{
    const int column = columnAt(viewportPoint.x());
    const int row = rowAt(viewportPoint.y());
    if (column < 0 || row < 0 || !menuProvider_)
        return nullptr;
    return menuProvider_(column, row);
}

void KxTableView::contextMenuEvent(QContextMenuEvent *event)
{
    // A scroll area hands its viewport's events on with the viewport's positions.
    if (QMenu *menu = menuAt(event->pos())) {
        menu->exec(event->globalPos());
        event->accept();
    } else {
        event->ignore();
    }
}

Qt::DropActions KxTableView::draggingSourceOperationMaskForLocal(bool local)
{
    return local ? (Qt::CopyAction | Qt::MoveAction) : Qt::CopyAction;
}

void KxTableView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty() || !model())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The receiver of a drop does the move (the table takes no rows out itself), so a drop
    // in another application, which can only copy, never costs this table its items.
    drag->exec(supportedActions & draggingSourceOperationMaskForLocal(true), defaultDropAction());
}
