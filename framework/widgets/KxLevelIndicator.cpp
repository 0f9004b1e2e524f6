/*
 * Paints a value as a filled bar with optional tick marks below. The setters store a number and
 * ask for a repaint; painting works out the filled part, takes its colour from fillColor and then
 * draws the ticks.
 */
#include "framework/widgets/KxLevelIndicator.h"

#include <QPainter>

#include <algorithm>

KxLevelIndicator::KxLevelIndicator(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(40, 12);
}

void KxLevelIndicator::setDoubleValue(double v)
{
    if (v == value_)
        return;
    value_ = v;
    update();
}

QColor KxLevelIndicator::fillColor() const
{
    // The critical colour wins where both thresholds are passed; a threshold of the
    // minimum or below is not one.
    if (critical_ > min_ && value_ >= critical_)
        return criticalColor();
    if (warning_ > min_ && value_ >= warning_)
        return warningColor();
    return normalColor();
}

void KxLevelIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Ticks need 5 rows under the bar, and a single tick counts as none because the spacing
    // divides by ticks_ - 1.
    const int tickSpace = ticks_ > 1 ? 5 : 0;
    const QRect bar(0, 0, width() - 1, std::max(4, height() - tickSpace - 1));
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(bar);
    const double span = max_ - min_;
    // Values outside the range fill nothing or the whole bar; an empty or reversed range fills
    // nothing and avoids dividing by zero.
    const double fraction = span > 0 ? std::clamp((value_ - min_) / span, 0.0, 1.0) : 0.0;
    const int filled = int((bar.width() - 1) * fraction + 0.5);
    if (filled > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor());
        // Drawn without a pen, the fill stays inside the outline.
        p.drawRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 1);
    }
    if (ticks_ > 1) {
        p.setPen(palette().color(QPalette::WindowText));
        // With 11 ticks and 3 major ones, 10 / 2 = 5 makes ticks 0, 5 and 10 major. The lower
        // bound of 1 keeps the remainder below from dividing by 0.
        const int majorEvery = majorTicks_ > 1 ? std::max(1, (ticks_ - 1) / (majorTicks_ - 1)) : 0;
        for (int i = 0; i < ticks_; ++i) {
            const int x = bar.left() + int(double(bar.width()) * i / (ticks_ - 1) + 0.5);
            const bool major = majorEvery && i % majorEvery == 0;
            p.drawLine(x, bar.bottom() + 2, x, bar.bottom() + (major ? 5 : 3));
        }
    }
}
