/*
 * Passes the parent to QTableView and adds no behaviour itself.
 */
#include "app/windows/NoSelectTableView.h"

NoSelectTableView::NoSelectTableView(QWidget *parent)
    : QTableView(parent)
{
}
