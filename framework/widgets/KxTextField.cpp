/*
 * Turns a text drop into a call of the drop action and leaves the field's own text alone. Entering
 * and moving accept a drag only when it carries text; dropEvent then passes the data to
 * readStringFromPasteboard, which calls the action.
 */
#include "framework/widgets/KxTextField.h"

#include "framework/KxLog.h"

#include <QDragEnterEvent>
#include <QMimeData>

KxTextField::KxTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(true);
    KxLog(5, "KxTextField takes dropped strings");
}

bool KxTextField::readStringFromPasteboard(const QMimeData *data)
{
    if (!data || !data->hasText())
        return false;
    // Text counts as read even when no action is set, so the drop is still accepted.
    if (dropAction_)
        dropAction_(data->text());
    return true;
}

void KxTextField::dragEnterEvent(QDragEnterEvent *event)
{
    // A drop ends any editing in the window.
    if (QWidget *focus = window()->focusWidget())
        focus->clearFocus();
    highlight(true);
    if (event->mimeData()->hasText()) {
        // Copy is set whatever the source proposed, so the source is not asked to remove its text.
        KxLog(5, "propsed drag accepted");
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        KxLog(5, "propsed drag rejected");
        event->ignore();
    }
}

void KxTextField::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KxTextField::dragLeaveEvent(QDragLeaveEvent *event)
{
    KxLog(5, "KxTextField: drag exited");
    event->accept();
}

void KxTextField::dropEvent(QDropEvent *event)
{
    // QLineEdit's own dropEvent is not called, since it would insert the text.
    if (!readStringFromPasteboard(event->mimeData())) {
        KxLog(3, "Error: Could not read from dragging pasteboard");
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
