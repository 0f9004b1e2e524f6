#pragma once

// QuendleTableColumn: how a cell of the bookmark tables is drawn (the outline of the main
// window and the Find window's results): the font, background, text colour and icon follow
// the row's item and the column ("name", "url", "browservName"). Containers are bold (the
// collections bold italic) on a turquoise background when sorted and a purple one when not,
// darker the nearer they are to the top; addresses are italic; separators plain.
//
// The table fonts are Helvetica (the system font when it is missing) at the size of the user
// default "tableFontSize" (11 when absent).

#include "itemcore/BmItem.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStyledItemDelegate>

class QuendleTableColumn : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What a cell shows besides its text.
    struct CellStyle {
        QFont font;
        QColor background;  // invalid: none
        bool grayText = false;
        QString iconName;  // empty: none
        bool overdrawsDisclosureTriangle = false;
    };

    explicit QuendleTableColumn(QObject *parent = nullptr);

    // The style of the item's cell in the column; hierarchyShown: the window shows its
    // folders (not the flat list).
    static CellStyle cellStyle(const BmItem &item, const QString &columnIdentifier, bool hierarchyShown);

    static int tableFontSize();
    static QFont tableFont(bool bold = false, bool italic = false);
    // The row background of a container at a depth (1 top level) and sorted state.
    static QColor containerBackground(int depth, bool sorted);
    static QIcon imageNamed(const QString &name);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
