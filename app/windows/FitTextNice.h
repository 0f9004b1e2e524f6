#pragma once

// Spreads the total width of a row of segments (the main window's filter switch) over the
// segments in proportion to the widths of their labels.

#include <QList>

class QAbstractButton;

// Segment i gets W / L x w(i), where W is the sum of the current widths and L the sum of the
// label widths w. When every label is empty (L = 0) the widths stay as they are.
QList<double> fitTextNiceWidths(const QList<double> &segmentWidths, const QList<double> &labelWidths);

// The same for a row of buttons: their labels measured in their fonts, their widths fixed to
// the shares.
void fitTextNice(const QList<QAbstractButton *> &segments);
