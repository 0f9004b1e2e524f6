/*
 * Fills a seven-column matrix with 32 toggle buttons, then looks some up by tag to explain them.
 */
#include "framework/widgets/KxMonthMatrix.h"

#include "framework/KxLocalizedString.h"

#include <QToolButton>

KxMonthMatrix::KxMonthMatrix(QWidget *parent)
    : KxMatrixButtons(7, parent)
{
    // Tags start at 0 and days at 1: tag 14 is reported as 15.
    setTagOffset(1);
    for (int tag = 0; tag < 32; ++tag) {
        auto *cell = new QToolButton;
        cell->setText(tag < 31 ? QString::number(tag + 1) : KxLocalizedString(QStringLiteral("last")));
        cell->setAutoRaise(true);
        addCell(cell, tag);
    }
    // Days that not every month has run on its last day instead.
    cellWithTag(31)->setToolTip(KxLocalizedString(QStringLiteral("lastDayOfTheMonth")));
    // These tags are days 29, 30 and 31.
    for (int tag : {28, 29, 30})
        cellWithTag(tag)->setToolTip(KxLocalizedString(QStringLiteral("warningWillRunOnLastDay")));
}
