/*
 * Passes activation, closing, moves and resizes on to a weakly held controller. The base class
 * handles each event first, except a close, where the controller is asked before anything is
 * accepted and may refuse. Without a controller, a close is simply accepted.
 */
#include "framework/widgets/KxDocChildWindow.h"

#include "framework/widgets/KxDocChildWindowController.h"

#include <QCloseEvent>

KxDocChildWindow::KxDocChildWindow(QWidget *parent)
    : QMainWindow(parent)
{
}

KxDocChildWindow::~KxDocChildWindow() = default;

bool KxDocChildWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate && controller_)
        controller_->windowDidBecomeKey();
    return handled;
}

void KxDocChildWindow::closeEvent(QCloseEvent *event)
{
    // The controller may go away while it hears of the close (a closing main window lets
    // its document go); the guard notices.
    const QPointer<KxDocChildWindowController> controller = controller_;
    if (controller && !controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (controller)
        controller->windowWillClose();
}

void KxDocChildWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // KxDocChildWindowController::window() attaches the controller only after makeWindow()
    // returns, so geometry set while the window is being built is not reported.
    if (controller_)
        controller_->windowDidMoveOrResize();
}

void KxDocChildWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (controller_)
        controller_->windowDidMoveOrResize();
}
