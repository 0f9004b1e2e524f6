/*
 * Draws a label's text itself, elided to the contents width, instead of leaving that to QLabel.
 * The cut is worked out anew at each paint, so a resize needs no bookkeeping, and text() still
 * gives the whole string. The style mapping is static, so that other drawing code can use it
 * alone.
 */
#include "framework/widgets/KxTruncatingTextField.h"

#include <QPainter>
#include <QStyle>

KxTruncatingTextField::KxTruncatingTextField(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void KxTruncatingTextField::setTruncationStyle(int style)
{
    style_ = style;
    update();
}

Qt::TextElideMode KxTruncatingTextField::elideModeForStyle(int style)
{
    switch (style) {
    case TruncateHead:
        return Qt::ElideLeft;
    case TruncateTail:
        return Qt::ElideRight;
    case TruncateMiddle:
        return Qt::ElideMiddle;
    // Numbers outside the three truncating styles land here, so an unknown style leaves the text
    // whole.
    default:
        return Qt::ElideNone;
    }
}

QString KxTruncatingTextField::shownText() const
{
    const Qt::TextElideMode mode = elideModeForStyle(style_);
    if (mode == Qt::ElideNone)
        return text();
    return fontMetrics().elidedText(text(), mode, contentsRect().width());
}

QSize KxTruncatingTextField::minimumSizeHint() const
{
    // It cuts its text: any width will do.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void KxTruncatingTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}
