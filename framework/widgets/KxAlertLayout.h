#pragma once

// KxAlertLayout: where the shared alert's parts go. The arithmetic is done with the origin at
// the bottom left of the content (y upwards), as the alert's layout was designed; frame()
// hands each rectangle out in Qt's coordinates.
//
// Use: say which parts are present with their sizes, ask textColumnWidth() to fit the heights
// of the texts and of the caller's views to it, give those heights, then lay().

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

class KxAlertLayout {
public:
    enum Part { Icon, HelpButton, Title, ProgressBar, SmallText, Checkbox, FirstButton, SecondButton, ThirdButton, PartCount };

    static constexpr double kMargin = 17;
    static constexpr double kGap = 14;
    static constexpr double kColumnGap = 24;
    static constexpr double kButtonGap = 3;

    // A part's size, or nullopt when the part is absent.
    std::optional<QSizeF> size[PartCount];
    // The caller's views, top to bottom.
    QList<QSizeF> others;
    double iconLeft = 24;
    double minTextFieldWidth = 250;
    // The height of the screen area the window may take; 0 for no limit.
    double visibleScreenHeight = 0;

    bool has(Part p) const { return size[p].has_value(); }
    // The left edge of the text column.
    double textColumnLeft() const;
    // The width of the text column (and of the title, small text, bar and caller's views).
    double textColumnWidth() const;

    // Places every present part.
    void lay();

    QSizeF contentSize() const { return content_; }
    // A part's frame with the origin at the content's bottom left; empty when absent.
    QRectF flippedFrame(Part p) const { return frames_[p]; }
    QRectF flippedOtherFrame(qsizetype i) const { return otherFrames_.value(i); }
    // The same frames in Qt's coordinates (origin top left).
    QRectF frame(Part p) const;
    QRectF otherFrame(qsizetype i) const;

private:
    QRectF frames_[PartCount];
    QList<QRectF> otherFrames_;
    QSizeF content_;
};
