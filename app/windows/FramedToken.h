#pragma once

// FramedToken: one laid-out token of a tag cloud: the counted token, its box in the cloud
// (y grows downwards) and the font size of its text.

#include "app/windows/TfCountedToken.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Measures the texts of a tag cloud: the size of a text drawn in the label font of a size
// (0: the label font's default size). The cloud measures with its font; tests use fixed
// widths.
class TfTokenMeasurer {
public:
    virtual ~TfTokenMeasurer() = default;
    virtual QSizeF sizeOfText(const QString &text, double fontSize) const = 0;
};

class FramedToken {
public:
    FramedToken() = default;
    FramedToken(const TfCountedToken &token, float fontsize, const QRectF &bounds)
        : token_(token), bounds_(bounds), fontsize_(fontsize)
    {
    }

    // The size kept for the token's count; 0 when the count has none (the ellipsis).
    static float fontSizeForToken(const TfCountedToken &token, const QHash<int, float> &sizes);
    // The box of a token: its shown text's width + size x 0.25 + 4 wide, its height + 4 high.
    static QSizeF boxSizeForToken(const TfCountedToken &token, float fontSize, bool appendCount,
                                  const TfTokenMeasurer &measurer);

    const TfCountedToken &token() const { return token_; }
    const QString &text() const { return token_.text(); }
    int count() const { return token_.count(); }
    const QRectF &bounds() const { return bounds_; }
    void setBounds(const QRectF &bounds) { bounds_ = bounds; }
    float fontsize() const { return fontsize_; }

    double topEdge() const { return bounds_.y(); }
    double bottomEdge() const { return bounds_.y() + bounds_.height(); }
    double midX() const { return bounds_.x() + bounds_.width() * 0.5; }
    double midY() const { return bounds_.y() + bounds_.height() * 0.5; }
    // 0 inside the box, else the distance from the box's centre.
    double distanceFrom(const QPointF &point) const;
    QString description() const;

private:
    TfCountedToken token_;
    QRectF bounds_;
    float fontsize_ = 0;
};
