#pragma once

// FlowLayout: lays its widgets out left to right in lines, starting a new line when the next
// widget does not fit the width; the layout's height follows the number of lines, so what
// lies below it gives up room as lines are added.

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 7, int vSpacing = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // The number of lines the widgets take at a width.
    int lineCountForWidth(int width) const;

private:
    // Places the items (when apply) and answers the height used and the number of lines.
    int doLayout(const QRect &rect, bool apply, int *lines = nullptr) const;

    QList<QLayoutItem *> items_;
    int hSpacing_;
    int vSpacing_;
};
