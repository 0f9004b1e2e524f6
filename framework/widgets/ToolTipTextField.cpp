/*
 * Shows plain text and draws a frame over it once QLabel has painted.
 */
#include "framework/widgets/ToolTipTextField.h"

#include <QPainter>

ToolTipTextField::ToolTipTextField(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void ToolTipTextField::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgbF(0.925, 0.925, 0.925, 1.0), 1));
    // A one pixel pen reaches one pixel past the rectangle's size, hence one less each way.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
