/*
 * Judges a drag by its type names when it enters and reads the data only on the drop, when
 * draggedValue() converts it and a nil result refuses it. Both steps choose the type through
 * firstSupportedType(). Setting the target and types separately does not switch drops on;
 * setTargetCanSwallowDraggedTypes() does.
 */
#include "framework/widgets/KxDropView.h"

#include "framework/KxLog.h"
#include "platform/PropertyList.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace {

// What a mail program puts on the pasteboard for a dragged message.
const QString kMailMessageType = QStringLiteral("MV Super-secret message transfer pasteboard type");

}  // namespace

KxDropView::KxDropView(QWidget *parent)
    : QWidget(parent)
{
}

void KxDropView::setTargetCanSwallowDraggedTypes(Swallow target, const QStringList &types)
{
    target_ = std::move(target);
    types_ = types;
    setAcceptDrops(true);
}

QString KxDropView::firstSupportedType(const QMimeData *data) const
{
    if (!data)
        return {};
    // The order of types_ is the order of preference: with "text/html" listed before "text/plain",
    // data offering both is read as HTML.
    for (const QString &type : types_)
        if (data->hasFormat(type))
            return type;
    return {};
}

platform::Value KxDropView::draggedValue(const QMimeData *data) const
{
    const QString type = firstSupportedType(data);
    if (type.isEmpty())
        return {};
    // This only logs; the bytes are then converted like those of any other type.
    if (type == kMailMessageType)
        KxLog(0, "Tried drag of Apple Mail message: not supported yet.");
    const QByteArray bytes = data->data(type);
    // Only data that says it is a property list is read as one; text is not guessed at.
    const platform::PlistFormat format = platform::PropertyList::sniff(bytes);
    // Data that looks like a property list but fails to parse, or holds nil, falls through and is
    // handed over as text or raw bytes.
    if (format == platform::PlistFormat::Xml || format == platform::PlistFormat::Binary) {
        platform::PlistError error;
        const platform::Value plist = platform::PropertyList::read(bytes, nullptr, &error);
        if (error.ok() && !plist.isNil())
            return plist;
    }
    // For plain text Qt does the decoding; other text types are taken as UTF-8. Empty text still
    // returns a string value, while other empty data gives nil.
    if (type.startsWith(QLatin1String("text/")))
        return platform::Value(data->hasText() && type == QLatin1String("text/plain") ? data->text()
                                                                                      : QString::fromUtf8(bytes));
    if (bytes.isEmpty())
        return {};
    return platform::Value(bytes);
}

void KxDropView::setHighlight(bool on)
{
    highlight_ = on;
    update();
}

void KxDropView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!highlight_)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::gray, 10));
    painter.drawRect(event->rect());
}

void KxDropView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!target_ || firstSupportedType(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    if (QWidget *w = window()) {
        w->raise();
        w->activateWindow();
    }
    setHighlight(true);
    // Copy is forced so that a source offering a move does not remove its original.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KxDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlight(false);
    event->accept();
}

void KxDropView::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the outline has to be cleared here, whether or
    // not the drop is then taken.
    setHighlight(false);
    const platform::Value value = draggedValue(event->mimeData());
    if (!target_ || value.isNil()) {
        event->ignore();
        return;
    }
    target_(value);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
