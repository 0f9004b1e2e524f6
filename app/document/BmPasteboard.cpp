/*
 * Marks the items this process drags or copies and recognises the mark when data comes back.
 * beginItemsDrag stores the items, raises a serial and returns a payload made from it; a drop
 * passes its data to hasOwnItems and, if that agrees, takes the items from dragArray. The array
 * lives in the application delegate when there is one, else in a local list. Copies use a fixed
 * payload with no serial.
 */
#include "app/document/BmPasteboard.h"

#include "framework/KxAppController.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>

#include <array>

namespace {

// Without an application delegate (tests, tools) the array is kept here.
BmItemList &localDragArray()
{
    static BmItemList items;
    return items;
}

// 0 means that no drag has begun yet. Starting and clearing a drag both raise it.
quint64 &dragSerial()
{
    static quint64 serial = 0;
    return serial;
}

// The token is 16 random bytes in hex, so the first drag's payload is 32 digits followed by "/1".
QByteArray payloadForSerial(quint64 serial)
{
    return BmPasteboard::processToken() + '/' + QByteArray::number(serial);
}

}  // namespace

QByteArray BmPasteboard::processToken()
{
    static const QByteArray token = [] {
        std::array<quint32, 4> words;
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(sizeof(words)));
        return bytes.toHex();
    }();
    return token;
}

QByteArray BmPasteboard::beginItemsDrag(const BmItemList &items)
{
    ++dragSerial();
    if (KxAppController *app = KxAppController::applicationDelegate()) {
        std::vector<std::shared_ptr<void>> array(items.begin(), items.end());
        app->setIntraAppDragArray(std::move(array));
    } else {
        localDragArray() = items;
    }
    return payloadForSerial(dragSerial());
}

BmItemList BmPasteboard::dragArray()
{
    if (KxAppController *app = KxAppController::applicationDelegate()) {
        BmItemList items;
        // The cast back from void is valid because beginItemsDrag stored BmItem pointers; anything
        // else put into that array would break it.
        for (const std::shared_ptr<void> &p : app->intraAppDragArray())
            items.push_back(std::static_pointer_cast<BmItem>(p));
        return items;
    }
    return localDragArray();
}

void BmPasteboard::clearDragArray()
{
    // Raising the serial ends the old payload's validity: after drag 3 is cleared the current
    // serial is 4, and a late drop ending in "/3" is refused.
    ++dragSerial();
    if (KxAppController *app = KxAppController::applicationDelegate())
        app->setIntraAppDragArray({});
    localDragArray().clear();
}

bool BmPasteboard::isOwnItemsPayload(const QByteArray &payload)
{
    return dragSerial() > 0 && payload == payloadForSerial(dragSerial());
}

bool BmPasteboard::hasOwnItems(const QMimeData *data)
{
    const QString type = QString::fromLatin1(kItemsType);
    return data && data->hasFormat(type) && isOwnItemsPayload(data->data(type));
}

QByteArray BmPasteboard::copyPayload()
{
    // Cannot be mistaken for a drag payload, which ends in a number.
    return processToken() + "/copy";
}

bool BmPasteboard::hasOwnCopiedItems(const QMimeData *data)
{
    const QString type = QString::fromLatin1(kItemsType);
    return data && data->hasFormat(type) && data->data(type) == copyPayload();
}

QStringList BmPasteboard::filePaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

QString BmPasteboard::droppedText(const QMimeData *data)
{
    if (!data)
        return {};
    if (data->hasText())
        return data->text();
    QStringList addresses;
    if (data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isValid() && !url.isLocalFile())
                addresses << url.toString();
    return addresses.join(QLatin1Char('\n'));
}

