#pragma once

// KxTableView: a table whose context menu is asked of its owner per cell. As a drag source
// it offers copy and move; the receiver of a drop does the move (the table removes no rows
// itself), so a drop into another application never takes items out of it.

#include <QTableView>

#include <functional>

class QMenu;

class KxTableView : public QTableView {
    Q_OBJECT

public:
    // The menu of a cell (column, row), or null for none; the caller keeps the menu.
    using MenuProvider = std::function<QMenu *(int column, int row)>;

    explicit KxTableView(QWidget *parent = nullptr);

    void setMenuProvider(MenuProvider provider) { menuProvider_ = std::move(provider); }
    // The menu for a point of the viewport: none outside the cells or without a provider.
    QMenu *menuAt(const QPoint &viewportPoint) const;

    // Copy or move within the application, copy only to other applications.
    static Qt::DropActions draggingSourceOperationMaskForLocal(bool local);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    MenuProvider menuProvider_;
};
