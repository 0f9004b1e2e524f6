#pragma once

// NoSelectTableView: a table that draws no selection band across its rows. Qt's views draw
// no band of their own (each cell shows its selected state), so this is the plain table
// view, kept as its own class for the windows that ask for it.

#include <QTableView>

class NoSelectTableView : public QTableView {
    Q_OBJECT

public:
    explicit NoSelectTableView(QWidget *parent = nullptr);
};
