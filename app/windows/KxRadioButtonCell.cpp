/*
 * Draws a row of radio buttons inside a table cell and turns mouse positions into the index of a
 * button. The cell holds the images, the slot widths and the rectangle of the current tracking;
 * drawing and hit testing walk the same slots, so they agree on where a button lies. In the
 * delegate a press arrives through editorEvent, which remembers the row and model, and the
 * viewport's event filter then follows the moves and the release. Each step updates the cell's own
 * value and passes it to the model through choose, while painting takes the row's value from the
 * model.
 */
#include "app/windows/KxRadioButtonCell.h"

#include "platform/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// The style's radio button, on or off, as a small picture.
QPixmap radioImage(const QStyle *style, bool on)
{
    if (!style)
        style = QApplication::style();
    // Without a style the size falls back to 13 by 13 and the picture stays transparent.
    const int w = style ? style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) : 13;
    const int h = style ? style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight) : 13;
    // A metric of 0 would make a null pixmap, which cannot be painted on, so each side is at least
    // 1.
    QPixmap image(std::max(w, 1), std::max(h, 1));
    image.fill(Qt::transparent);
    if (!style)
        return image;
    QPainter painter(&image);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, w, h);
    option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter);
    return image;
}

}  // namespace

KxRadioButtonCell::KxRadioButtonCell(const QStyle *style)
    : selectedImage_(radioImage(style, true)), deselectedImage_(radioImage(style, false))
{
    widths_.reserve(16);
}

void KxRadioButtonCell::setObjectValue(const platform::Value &value)
{
    if (!value.isNil())
        value_ = value;
}

QString KxRadioButtonCell::stringForObjectValue(const platform::Value &value) const
{
    return value.isNumber() ? QString::number(value.toInt()) : value.toString();
}

void KxRadioButtonCell::setSelectedImage(const QPixmap &image)
{
    // Handing the cell its current image back does nothing, as the cache keys match. Any other
    // pixmap is copied deeply, so the stored one gets a key of its own.
    if (image.cacheKey() != selectedImage_.cacheKey())
        selectedImage_ = image.copy();
}

void KxRadioButtonCell::setDeselectedImage(const QPixmap &image)
{
    if (image.cacheKey() != deselectedImage_.cacheKey())
        deselectedImage_ = image.copy();
}

void KxRadioButtonCell::setWidths(const QVector<double> &widths)
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The first notice goes out while the old widths are still stored and the second once the new
    // ones are. Both carry a null sender, so the notice does not tell which cell changed.
    center.postNotificationName(QString::fromLatin1(kWidthsWillChange), nullptr);
    // triggerKVO passes the member itself; then there is nothing to store and just the two notices
    // remain.
    if (&widths != &widths_)
        widths_ = widths;
    center.postNotificationName(QString::fromLatin1(kWidthsDidChange), nullptr);
}

void KxRadioButtonCell::setWidthForSegment(double width, int index)
{
    if (index < 0 || index >= widths_.size())
        return;
    // With three slots, a width of 20 is stored as 18, 20 and 18. A lone slot is both first and
    // last but loses the 2 pixels once.
    const bool edge = index == 0 || index == widths_.size() - 1;
    widths_[index] = edge ? width - 2 : width;
}

void KxRadioButtonCell::setNumberOfButtons(int n)
{
    numberOfButtons_ = std::max(n, 0);
    // Works on a copy so that setWidths announces the finished list once instead of each step.
    // With an image 13 wide, widths 20, 20 and n = 4 give 20, 20, 14, 14; n = 1 gives 20. The
    // notices go out even if no width changed.
    QVector<double> widths = widths_;
    while (widths.size() < numberOfButtons_)
        widths.append(selectedImage_.width() + 1);
    while (widths.size() > numberOfButtons_)
        widths.removeLast();
    setWidths(widths);
}

int KxRadioButtonCell::usableSlots() const
{
    // setWidths does not touch the button count, so the two can differ; the smaller one keeps the
    // loops inside the widths.
    return std::min<int>(numberOfButtons_, int(widths_.size()));
}

double KxRadioButtonCell::totalWidth() const
{
    double total = 0;
    for (int i = 0; i < usableSlots(); ++i)
        total += widths_.at(i);
    return total;
}

int KxRadioButtonCell::selectionForX(double x) const
{
    // Adds up the right edges until one lies beyond x. With three slots of 20, x = 19.9 gives 0, x
    // = 20 gives 1 and x = 60 gives 0. A position left of the row also gives 0.
    double end = 0;
    for (int i = 0; i < usableSlots(); ++i) {
        end += widths_.at(i);
        if (end > x)
            return i;
    }
    return 0;
}

int KxRadioButtonCell::calculateSelectionForPoint(const QPointF &point) const
{
    // The point and the stored frame must share one coordinate system; the delegate gives both in
    // viewport coordinates.
    return selectionForX(point.x() - currentFrame_.left());
}

void KxRadioButtonCell::startTracking(const QRectF &cellFrame, const QPointF &point)
{
    // Just records the frame. The value changes with the first continueTracking, which is why
    // editorEvent calls both on a press.
    currentFrame_ = cellFrame;
    (void)point;
}

void KxRadioButtonCell::continueTracking(const QPointF &point)
{
    value_ = platform::Value(calculateSelectionForPoint(point));
}

void KxRadioButtonCell::stopTracking(const QPointF &point)
{
    value_ = platform::Value(calculateSelectionForPoint(point));
}

void KxRadioButtonCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame) const
{
    drawWithValue(painter, frame, value_);
}

void KxRadioButtonCell::drawWithValue(QPainter &painter, const QRectF &frame, const platform::Value &value) const
{
    if (value.isNil())
        return;
    const int64_t selected = value.toInt();
    const double imageHeight = selectedImage_.height();
    // Centres the image and moves it down one pixel: a frame 20 high with an image 13 high starts
    // at 3.5 + 1 = 4.5.
    const double y = frame.top() + (frame.height() - imageHeight) * 0.5 + 1;
    double x = frame.left();
    painter.save();
    // Intersecting keeps the clip the painter already had, and restore() below brings that clip
    // back.
    painter.setClipRect(frame, Qt::IntersectClip);
    for (int i = 0; i < usableSlots(); ++i) {
        const double width = widths_.at(i);
        const QRectF slot(x, y, width, imageHeight);
        // Advances before the skip below, so a slot that is not drawn still takes its width.
        x += width;
        const QRectF r = slot.intersected(frame);
        if (r.isEmpty())
            continue;
        const QPixmap &image = i == selected ? selectedImage_ : deselectedImage_;
        // An image wider than its slot gets a negative offset and sticks out equally on both
        // sides.
        const QPointF at(slot.left() + (width - image.width()) * 0.5, y);
        painter.drawPixmap(at, image);
    }
    painter.restore();
}

// ---- Delegate ---------------------------------------------------------------------------------------

KxRadioButtonDelegate::KxRadioButtonDelegate(const KxRadioButtonCell &cell, QAbstractItemView *view)
    : QStyledItemDelegate(view), cell_(cell)
{
    // editorEvent serves the row under the mouse; watching the viewport lets the pressed row keep
    // the drag when the mouse leaves it.
    if (view)
        view->viewport()->installEventFilter(this);
}

void KxRadioButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Clears the text so that the style draws the background and selection without the number
    // behind the buttons.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const QVariant data = index.data(Qt::EditRole);
    if (!data.isValid())
        return;
    cell_.drawWithValue(*painter, option.rect, platform::Value(data.toInt()));
}

QSize KxRadioButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // Adding 0.5 rounds the width to the nearest pixel, and the 4 extra pixels leave room above
    // and below the image.
    return QSize(int(cell_.totalWidth() + 0.5), std::max(base.height(), cell_.selectedImage().height() + 4));
}

void KxRadioButtonDelegate::choose(QAbstractItemModel *model, const QModelIndex &index, int button)
{
    // Skipping equal values means a drag within one slot writes once, not at each mouse move. The
    // validity test covers a tracked row that was removed during the drag.
    if (model && index.isValid() && index.data(Qt::EditRole).toInt() != button)
        model->setData(index, button, Qt::EditRole);
}

bool KxRadioButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsEditable))
        return false;
    const QEvent::Type type = event->type();
    // A double click counts as another press, so quick clicking selects a button each time.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        // The viewport's filter finishes a tracking; a release without one is only consumed.
        return true;
    }
    // Both must be set before the next move, as eventFilter uses them. The persistent index
    // follows the row when others are inserted or removed above it.
    model_ = model;
    tracking_ = index;
    cell_.startTracking(option.rect, mouse->position());
    cell_.continueTracking(mouse->position());
    choose(model, index, int(cell_.objectValue().toInt()));
    return true;
}

bool KxRadioButtonDelegate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) || !tracking_.isValid())
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The row being tracked follows the mouse across its slots, wherever the mouse is.
    if (type == QEvent::MouseMove) {
        // The button was released without this filter seeing it: tracking ends and the last value
        // written stays.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            tracking_ = QPersistentModelIndex();
            return false;
        }
        cell_.continueTracking(mouse->position());
        choose(model_, QModelIndex(tracking_), int(cell_.objectValue().toInt()));
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    cell_.stopTracking(mouse->position());
    choose(model_, QModelIndex(tracking_), int(cell_.objectValue().toInt()));
    // From here on the filter leaves moves and releases to the base class until the next press.
    tracking_ = QPersistentModelIndex();
    return true;
}
