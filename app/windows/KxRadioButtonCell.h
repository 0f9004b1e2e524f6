#pragma once

// KxRadioButtonCell: a row of N radio buttons drawn inside one table cell, each in a slot of
// its own width; its value is the index of the selected button. One cell serves every row of
// a column: KxRadioButtonDelegate draws each row's value with it and turns clicks and drags
// across the row into new values written to the model.
//
// Slot widths are in pixels, left to right. Drawing and hit testing use only the slots that
// exist both as buttons and as widths, so a value past the last slot selects nothing and a
// position past the last slot picks the first button.
//
// Main thread only.

#include "platform/Value.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QVector>

class QAbstractItemView;
class QPainter;
class QStyle;

class KxRadioButtonCell {
public:
    static constexpr const char *kWidthsWillChange = "WidthsWillChange";
    static constexpr const char *kWidthsDidChange = "WidthsDidChange";

    // A cell of no buttons whose value is 1, with the style's radio-button images.
    explicit KxRadioButtonCell(const QStyle *style = nullptr);

    // The index of the selected button; nil when the cell has no value.
    const platform::Value &objectValue() const { return value_; }
    // Nil is ignored (the value stays).
    void setObjectValue(const platform::Value &value);
    QString stringForObjectValue(const platform::Value &value) const;

    const QPixmap &selectedImage() const { return selectedImage_; }
    void setSelectedImage(const QPixmap &image);
    const QPixmap &deselectedImage() const { return deselectedImage_; }
    void setDeselectedImage(const QPixmap &image);

    const QVector<double> &widths() const { return widths_; }
    // Announces the change ("WidthsWillChange", "WidthsDidChange") around storing the widths.
    void setWidths(const QVector<double> &widths);
    // The slot of button index: the first and the last lose 2 pixels; an index outside the
    // widths is ignored. No announcement.
    void setWidthForSegment(double width, int index);
    // Announces the widths again without changing them.
    void triggerKVO() { setWidths(widths_); }

    int numberOfButtons() const { return numberOfButtons_; }
    // Missing widths are the selected image's width + 1; extra widths are dropped.
    void setNumberOfButtons(int n);

    // The cell always stays enabled.
    void setEnabled(bool) {}

    // The button under a horizontal position measured from the left edge of the drawing
    // rectangle; 0 at or past the end of the last slot.
    int selectionForX(double x) const;
    // The same for a point in the view, with the rectangle of the last tracking.
    int calculateSelectionForPoint(const QPointF &point) const;

    // Mouse tracking: the start stores the cell's rectangle; each further point and the last
    // one make the button under it the value.
    void startTracking(const QRectF &cellFrame, const QPointF &point);
    void continueTracking(const QPointF &point);
    void stopTracking(const QPointF &point);

    // Draws the buttons of the cell's value into the frame, each image centred in its slot
    // and clipped to the frame; nothing without a value.
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame) const;
    void drawWithValue(QPainter &painter, const QRectF &frame, const platform::Value &value) const;

    // The width the buttons take together (the sum of the slots drawn).
    double totalWidth() const;

private:
    int usableSlots() const;

    QPixmap selectedImage_;
    QPixmap deselectedImage_;
    QVector<double> widths_;
    QRectF currentFrame_;
    int numberOfButtons_ = 0;
    platform::Value value_ = platform::Value(1);
};

// Draws a column's values with a KxRadioButtonCell and lets the user choose one by clicking or
// dragging across the row; the value goes to the model (Qt::EditRole) as an integer.
class KxRadioButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Installs itself on the view's viewport to follow drags across a row.
    KxRadioButtonDelegate(const KxRadioButtonCell &cell, QAbstractItemView *view);

    KxRadioButtonCell &cell() { return cell_; }
    const KxRadioButtonCell &cell() const { return cell_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(QAbstractItemModel *model, const QModelIndex &index, int button);

    KxRadioButtonCell cell_;
    QPersistentModelIndex tracking_;
    QAbstractItemModel *model_ = nullptr;
};
