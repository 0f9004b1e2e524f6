/*
 * Moves byte arrays keyed by format name to and from Qt's clipboard; without a clipboard, a write
 * does nothing and a read gives an empty hash.
 */
#include "app/windows/BmSystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void BmSystemClipboard::setContents(const QHash<QString, QByteArray> &contents)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // One object carries all the formats, because setMimeData replaces whatever the clipboard held
    // before.
    auto *data = new QMimeData();
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        data->setData(it.key(), it.value());
    clipboard->setMimeData(data);  // the clipboard owns it
}

QHash<QString, QByteArray> BmSystemClipboard::contents() const
{
    QHash<QString, QByteArray> out;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return out;
    for (const QString &format : data->formats())
        out.insert(format, data->data(format));
    return out;
}
