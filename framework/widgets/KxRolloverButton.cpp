#include "framework/widgets/KxRolloverButton.h"

KxRolloverButton::KxRolloverButton(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // No border and no padding: the title fills exactly the frame it is given.
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; background: transparent; }"));
}
