/*
 * Switches a QTextEdit between wrapping and whole lines, setting the horizontal scroll bar to
 * match.
 */
#include "framework/widgets/KxTextView.h"

KxTextView::KxTextView(QWidget *parent)
    : QTextEdit(parent)
{
}

void KxTextView::setWraps(bool wraps)
{
    setLineWrapMode(wraps ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    viewport()->update();
}
