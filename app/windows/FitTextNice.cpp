/*
 * Divides a row's total width by label length, with the arithmetic kept apart from the buttons so
 * that it works on plain numbers.
 */
#include "app/windows/FitTextNice.h"

#include "framework/widgets/KxLayoutHelpers.h"

#include <QAbstractButton>

#include <cmath>
#include <numeric>

QList<double> fitTextNiceWidths(const QList<double> &segmentWidths, const QList<double> &labelWidths)
{
    const double total = std::accumulate(segmentWidths.cbegin(), segmentWidths.cend(), 0.0);
    const double labels = std::accumulate(labelWidths.cbegin(), labelWidths.cend(), 0.0);
    // Guards the division below and keeps labels and segments paired one to one.
    if (labels <= 0 || labelWidths.size() != segmentWidths.size())
        return segmentWidths;
    QList<double> widths;
    widths.reserve(labelWidths.size());
    // Widths 60, 60, 60 with labels 10, 20, 30 give 180 / 60 = 3 per unit, hence 30, 60, 90.
    for (double w : labelWidths)
        widths << total / labels * w;
    return widths;
}

void fitTextNice(const QList<QAbstractButton *> &segments)
{
    QList<double> current, labels;
    for (const QAbstractButton *b : segments) {
        current << b->width();
        const QFont font = b->font();
        labels << KxMeasureStringWidth(b->text(), &font);
    }
    const QList<double> widths = fitTextNiceWidths(current, labels);
    for (qsizetype i = 0; i < segments.size(); ++i)
        segments.at(i)->setFixedWidth(int(std::lround(widths.at(i))));
}
