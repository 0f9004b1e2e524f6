/*
 * Computes the alert's geometry from sizes alone, without touching a widget. lay() first gives
 * each present part its left edge and width, then finds the content's height from the taller
 * column, and only then stacks the rows upward from the bottom margin. frame() and otherFrame()
 * turn the stored results over with that height, so they are meaningful only after lay(), which
 * must run again when a size changes.
 */
#include "framework/widgets/KxAlertLayout.h"

#include "framework/widgets/KxFlippedGeometry.h"

#include <algorithm>

double KxAlertLayout::textColumnLeft() const
{
    // An icon 64 wide gives 24 + 64 + 24 = 112; with only a help button 25 wide it is 17 + 25 + 24
    // = 66.
    if (has(Icon))
        return iconLeft + size[Icon]->width() + kColumnGap;
    if (has(HelpButton))
        return kMargin + size[HelpButton]->width() + kColumnGap;
    return kMargin;
}

// Texts, bar and caller's views have no say in the width, so it can be asked for before their
// heights are known.
double KxAlertLayout::textColumnWidth() const
{
    double row = 0;
    int n = 0;
    for (Part p : {FirstButton, SecondButton, ThirdButton}) {
        if (has(p)) {
            row += size[p]->width();
            ++n;
        }
    }
    if (has(HelpButton) && !has(Icon)) {
        row += size[HelpButton]->width();
        ++n;
    }
    // The 20 is the space between the second button and the group at the right. Buttons of 100, 90
    // and 80 need 270 + 3 + 20 = 293; two of 100 and 90 need 210, which the default minimum raises
    // to 250.
    row += (n - 2) * kButtonGap + 20;
    double w = std::max(row, minTextFieldWidth);
    if (has(Checkbox))
        w = std::max(w, size[Checkbox]->width());
    return w;
}

void KxAlertLayout::lay()
{
    for (QRectF &f : frames_)
        f = QRectF();
    otherFrames_.clear();

    const double left = textColumnLeft();
    const double width = textColumnWidth();
    auto sizeOf = [this](Part p) { return *size[p]; };

    // Widths and left edges.
    if (has(Icon))
        frames_[Icon] = QRectF(QPointF(iconLeft, 0), sizeOf(Icon));
    if (has(HelpButton)) {
        const QSizeF s = sizeOf(HelpButton);
        const double x = has(Icon) ? iconLeft + sizeOf(Icon).width() / 2 - s.width() / 2 : kMargin;
        frames_[HelpButton] = QRectF(QPointF(x, 0), s);
    }
    for (Part p : {Title, ProgressBar, SmallText})
        if (has(p))
            frames_[p] = QRectF(left, 0, width, sizeOf(p).height());
    if (has(Checkbox))
        frames_[Checkbox] = QRectF(QPointF(left, 0), sizeOf(Checkbox));
    for (const QSizeF &s : others)
        otherFrames_ << QRectF(left, 0, width, s.height());
    if (has(FirstButton))
        frames_[FirstButton] = QRectF(QPointF(left + width - sizeOf(FirstButton).width(), 0), sizeOf(FirstButton));
    if (has(SecondButton))
        frames_[SecondButton] = QRectF(QPointF(left, 0), sizeOf(SecondButton));
    if (has(ThirdButton)) {
        const double firstLeft = has(FirstButton) ? frames_[FirstButton].x() : left + width;
        frames_[ThirdButton] = QRectF(QPointF(firstLeft - kButtonGap - sizeOf(ThirdButton).width(), 0), sizeOf(ThirdButton));
    }
    const double contentWidth = left + width + kMargin;

    // The content's height: the taller of the two columns.
    double leftColumn = -kGap;
    for (Part p : {Icon, HelpButton})
        if (has(p))
            leftColumn += sizeOf(p).height() + kGap;
    // Starting at minus one gap leaves gaps only between parts: heights of 20, 40 and 32 give 120,
    // and with both margins 154. The second and third buttons share the first one's row, so only
    // the first counts.
    double rightColumn = -kGap;
    for (Part p : {Title, ProgressBar, SmallText, Checkbox, FirstButton})
        if (has(p))
            rightColumn += sizeOf(p).height() + kGap;
    for (const QSizeF &s : others)
        rightColumn += s.height() + kGap;
    const double height = std::max(leftColumn, rightColumn) + 2 * kMargin;
    // With y upwards, moveTop() sets the lower edge: an icon 64 high in a content of 154 gets 73,
    // which puts its upper edge 17 below the top.
    if (has(Icon))
        frames_[Icon].moveTop(height - kMargin - sizeOf(Icon).height());

    // Rows from the bottom.
    double y = kMargin;
    if (has(FirstButton)) {
        const double rowHeight = sizeOf(FirstButton).height();
        for (Part p : {FirstButton, SecondButton, ThirdButton})
            if (has(p))
                frames_[p].moveTop(kMargin);
        if (has(HelpButton))
            frames_[HelpButton].moveTop(kMargin + rowHeight / 2 - sizeOf(HelpButton).height() / 2);
        y = rowHeight + kGap + kMargin;
    } else if (has(HelpButton)) {
        frames_[HelpButton].moveTop(kMargin);
    }
    auto stack = [&y](QRectF &f) {
        f.moveTop(y);
        y += f.height() + kGap;
    };
    if (has(Checkbox))
        stack(frames_[Checkbox]);
    // Backwards, since the list runs top to bottom and the stacking goes up.
    for (qsizetype i = otherFrames_.size() - 1; i >= 0; --i)
        stack(otherFrames_[i]);
    for (Part p : {SmallText, ProgressBar, Title})
        if (has(p))
            stack(frames_[p]);

    // Taller than the screen: the buttons are raised by the excess.
    if (visibleScreenHeight > 0 && height > visibleScreenHeight - kMargin) {
        // A height of 900 on a screen area of 800 raises the buttons by 117; the content keeps its
        // full height.
        const double excess = height - visibleScreenHeight + kMargin;
        for (Part p : {FirstButton, SecondButton, ThirdButton, HelpButton})
            if (has(p))
                frames_[p].translate(0, excess);
    }
    content_ = QSizeF(contentWidth, height);
}

QRectF KxAlertLayout::frame(Part p) const
{
    return !has(p) ? QRectF() : kxgeometry::flipped(frames_[p], content_.height());
}

QRectF KxAlertLayout::otherFrame(qsizetype i) const
{
    return kxgeometry::flipped(otherFrames_.value(i), content_.height());
}
