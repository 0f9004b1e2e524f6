/*
 * Stacks a label above a control, keeping both frames from the bottom left and flipping them into
 * Qt's coordinates on each layout. Resizing the view or fitting the label ends in applyFrames,
 * which places both parts.
 */
#include "framework/widgets/KxLabelledControl.h"

#include "framework/widgets/KxFlippedGeometry.h"

#include <QLabel>

KxLabelledControl::KxLabelledControl(const QLabel *prototype, QWidget *control, double controlHeight, double gap,
                                     Qt::FocusPolicy focusPolicy, QWidget *parent)
    : QWidget(parent), control_(control)
{
    control_->setParent(this);
    // The cast holds because KxSimilarCopy makes a QLabel when editable is false.
    label_ = static_cast<QLabel *>(KxSimilarCopy(prototype, false, false));
    label_->setParent(this);
    const double width = prototype->width();
    controlFrame_ = QRectF(0, 0, width, controlHeight);
    labelFrame_ = QRectF(0, controlHeight + gap, width, label_->height());
    resize(int(width), int(controlHeight + gap + labelFrame_.height()));
    applyFrames();
    setFocusPolicy(focusPolicy);
    setFocusProxy(control_);
}

void KxLabelledControl::applyFrames()
{
    // Both parts follow the view's width (also before a hidden view hears of its resize).
    controlFrame_.setWidth(width());
    labelFrame_.setWidth(width());
    const double h = height();
    control_->setGeometry(kxgeometry::flipped(controlFrame_, h).toRect());
    label_->setGeometry(kxgeometry::flipped(labelFrame_, h).toRect());
}

void KxLabelledControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyFrames();
}

void KxLabelledControl::setLabel(const QString &text)
{
    label_->setText(text);
}

void KxLabelledControl::sizeHeightToFitAllowShrinking(bool allowShrinking)
{
    // The label needs its current width first, since its text is wrapped at that width.
    applyFrames();
    KxSizeHeightToFit(label_, allowShrinking);
    labelFrame_.setHeight(label_->height());
    // labelFrame_ keeps its y, so the 14 covers the gap below the label and the rest above it: a
    // gap of 7 leaves 7 above.
    resize(width(), int(controlFrame_.height() + 14 + labelFrame_.height()));
    applyFrames();
}
