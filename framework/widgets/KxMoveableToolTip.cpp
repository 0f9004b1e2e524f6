/*
 * Static calls manage a single heap-allocated tip: setString makes it when needed and then
 * measures, places and shows it, while the other calls do nothing or return null without one. The
 * offset belongs to the tip, so it is lost at goAway and has to be set again after the next
 * setString.
 */
#include "framework/widgets/KxMoveableToolTip.h"

#include "framework/widgets/KxLayoutHelpers.h"
#include "framework/widgets/ToolTipTextField.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace {

// Returned by reference so that callers can assign and clear the pointer itself.
KxMoveableToolTip *&shared()
{
    static KxMoveableToolTip *tip = nullptr;
    return tip;
}

}  // namespace

KxMoveableToolTip::KxMoveableToolTip()
    : window_(std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint))
{
    QWidget *w = window_.get();
    // Showing the tip must not take the focus from the window being worked in.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setWindowOpacity(0.8);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(1.0, 0.96, 0.76, 1.0));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    w->setGeometry(100, 100, 100, 20);

    textField_ = new ToolTipTextField(w);
    QFont font = QToolTip::font();
    // Scaled from the application's font: 13 points there give 11 here.
    font.setPointSizeF(QApplication::font().pointSizeF() * 11.0 / 13.0);
    textField_->setFont(font);
    textField_->setGeometry(0, 0, 100, 20);
    textField_->setText(QStringLiteral(" "));
    w->show();
}

KxMoveableToolTip::~KxMoveableToolTip() = default;

void KxMoveableToolTip::show(const QString &text, const QPointF &originInWindow, const QWidget *window)
{
    const QPointF point = originInWindow + offset_;
    // Without a window the point is taken as screen coordinates already.
    const QPoint screenPoint = window ? window->mapToGlobal(point.toPoint()) : point.toPoint();
    // An empty but non-null text does replace the old one.
    if (!text.isNull())
        textField_->setText(text);
    const QFont font = textField_->font();
    const QString shown = textField_->text();
    // Rounded up so that no part of a pixel is cut off: a width of 42.3 gives 53.
    const QSize size(int(std::ceil(KxMeasureStringWidth(shown, &font) + 10)),
                     int(std::ceil(QFontMetricsF(font).boundingRect(shown).height() + 1)));
    window_->setGeometry(QRect(screenPoint + QPoint(10, -28), size));
    textField_->setGeometry(0, 0, size.width(), size.height());
    window_->show();
}

void KxMoveableToolTip::setString(const QString &text, const QPointF &originInWindow, const QWidget *window)
{
    if (!shared())
        shared() = new KxMoveableToolTip;
    shared()->show(text, originInWindow, window);
}

void KxMoveableToolTip::setOffset(const QPointF &offset)
{
    if (shared())
        shared()->offset_ = offset;
}

void KxMoveableToolTip::goAway()
{
    delete shared();
    shared() = nullptr;
}

QWidget *KxMoveableToolTip::sharedWindow()
{
    return shared() ? shared()->window_.get() : nullptr;
}

ToolTipTextField *KxMoveableToolTip::sharedTextField()
{
    return shared() ? shared()->textField_ : nullptr;
}
