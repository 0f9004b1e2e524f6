/*
 * Sends key presses and left or right mouse presses to a delegate before the widget's own
 * handling. What the delegate declines goes on to QWidget::event, and so does everything while no
 * delegate is set. The delegate is held as a plain pointer, so it must outlive the panel or be
 * unset first.
 */
#include "framework/widgets/NSFancyPanel.h"

#include <QKeyEvent>
#include <QMouseEvent>

NSFancyPanel::NSFancyPanel(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

bool NSFancyPanel::event(QEvent *event)
{
    if (delegate_) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            // A shortcut would take the key before the panel sees it: the panel keeps them all.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (delegate_->handlesKeyDown(static_cast<QKeyEvent *>(event), this)) {
                event->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Other buttons, the middle one for instance, are not offered to the delegate.
            if ((mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
                && delegate_->handlesMouseDown(mouse, this)) {
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::event(event);
}
