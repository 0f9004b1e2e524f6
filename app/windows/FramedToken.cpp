/*
 * Looks up a token's font size, sizes its box from the measured text and tells how far a point
 * lies from that box.
 */
#include "app/windows/FramedToken.h"

#include <cmath>

float FramedToken::fontSizeForToken(const TfCountedToken &token, const QHash<int, float> &sizes)
{
    return sizes.value(token.count(), 0.0f);
}

QSizeF FramedToken::boxSizeForToken(const TfCountedToken &token, float fontSize, bool appendCount,
                                    const TfTokenMeasurer &measurer)
{
    const QSizeF text = measurer.sizeOfText(appendCount ? token.textWithCountAppended() : token.text(), fontSize);
    // At font size 16 a text of 40 x 18 gives 40 + 4 + 4 = 48 wide and 18 + 4 = 22 high.
    return {text.width() + fontSize * 0.25 + 4, text.height() + 4};
}

double FramedToken::distanceFrom(const QPointF &point) const
{
    // The box's own edges count as inside.
    if (point.x() >= bounds_.left() && point.x() <= bounds_.x() + bounds_.width() && point.y() >= bounds_.top()
        && point.y() <= bounds_.y() + bounds_.height())
        return 0;
    // The distance jumps at the edge: for a 40 x 20 box at the origin, (40, 10) gives 0 but (43,
    // 10) gives 23.
    return std::hypot(point.x() - midX(), point.y() - midY());
}

QString FramedToken::description() const
{
    return QStringLiteral("FramedToken bounds=(%1 %2 %3 %4) fontsize=%5 count=%6 text=%7")
        .arg(bounds_.x())
        .arg(bounds_.y())
        .arg(bounds_.width())
        .arg(bounds_.height())
        .arg(double(fontsize_))
        .arg(count())
        .arg(text());
}
