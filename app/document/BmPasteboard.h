#pragma once

// The drag and clipboard formats the application exchanges, and the proof that a drag of
// its own items comes from this very process.
//
// The application's own items travel in memory (the drag array below); the item format only
// marks the drag. Its payload is this process's token and the serial of the drag that set
// the array, so a drag left by another running copy of the application, or a payload kept
// from an earlier drag, never passes for the items now in the array: such data is treated
// as coming from outside.
//
// Main thread only.

#include "itemcore/BmItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

class BmPasteboard {
public:
    // The application's own items (the payload is the token, see above).
    static constexpr const char *kItemsType = "QuendleBmItemPboardType";
    // Another browser's bookmark list: a property list, an array of bookmark dictionaries in
    // Safari's file format.
    static constexpr const char *kBookmarkDictionaryListType = "BookmarkDictionaryListPboardType";
    // The tag cloud's tags: one tag, and all selected tags joined by tabs.
    static constexpr const char *kTokenType = "application/x-quendle-token";
    static constexpr const char *kTabularTokenType = "application/x-quendle-tabular-token";
    // File names and URLs (file: URLs are files), plain text, and texts joined by tabs.
    static constexpr const char *kUriListType = "text/uri-list";
    static constexpr const char *kTextType = "text/plain";
    static constexpr const char *kTabularTextType = "text/tab-separated-values";

    // This process's token (random, made once).
    static QByteArray processToken();

    // Makes items the drag array and answers the payload that marks them. Every drag of items
    // (the outline's, the Find window's results) starts here.
    static QByteArray beginItemsDrag(const BmItemList &items);
    // The items of the current drag (empty when none).
    static BmItemList dragArray();
    static void clearDragArray();

    // YES when the data carries the item format with the payload of the current drag array
    // of this process.
    static bool hasOwnItems(const QMimeData *data);
    static bool isOwnItemsPayload(const QByteArray &payload);

    // The payload of the item format on the clipboard for a copy or cut made here (the items
    // are the tree edits' copy array), and the check a paste makes: only this process's own
    // copy pastes its items; any other is outside data.
    static QByteArray copyPayload();
    static bool hasOwnCopiedItems(const QMimeData *data);

    // The local files named by the data's URL list (empty when none).
    static QStringList filePaths(const QMimeData *data);
    // The text of a drop: the plain text, else the URL list's addresses that are not files,
    // one per line. Empty when neither.
    static QString droppedText(const QMimeData *data);
};
