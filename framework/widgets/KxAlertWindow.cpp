#include "framework/widgets/KxAlertWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

KxAlertWindow::KxAlertWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
}

KxAlertWindow::~KxAlertWindow() = default;

void KxAlertWindow::reject()
{
    // Escape (and the window system's "cancel") is the second button, when there is one.
    if (escapeButton_ && escapeButton_->isVisible() && escapeButton_->isEnabled())
        escapeButton_->click();
}

void KxAlertWindow::keyPressEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (returnButton_ && returnButton_->isVisible() && returnButton_->isEnabled())
            returnButton_->click();
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KxAlertWindow::closeEvent(QCloseEvent *event)
{
    // Only the alert closes its window (KxAlert::goAway); a close asked by the window system
    // would leave a modal run without an answer.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
