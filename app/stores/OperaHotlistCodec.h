#pragma once

// Opera's hotlist text (bookmarks.adr) to an item tree and back.
//
// The file: a header line, more header lines up to the first empty line, then items. An item
// is a header line ("#URL", "#FOLDER", "#SEPERATOR"), body lines "<indent>KEY=value" and an
// empty line; a line holding only "-" closes the innermost open folder.
//
// Nothing read is lost: each item keeps its own lines as read (header, body lines with their
// indentation, order, unknown keys and trailing spaces, the empty lines after it, a folder's
// closing lines), and the writer puts back every line whose meaning the item still has, so an
// unchanged tree gives back the file byte for byte. Lines of a changed key are rewritten in
// place; keys an item gained are put in the order of the key table. Items without lines of
// their own (new ones) are written in the standard layout.
//
// Values written never hold a line end: a line end inside a description becomes Opera's
// description line break (two U+0002), inside an address or icon address its %-escape
// (%0D, %0A), inside any other value a blank.

#include "itemcore/BmItem.h"
#include "platform/Value.h"

#include <QByteArray>
#include <QString>

class OperaHotlistCodec {
public:
    // Item attributes holding the lines an item was read from (arrays of strings): its header
    // and body lines; the empty lines after its body; for a folder, its closing lines; for an
    // item at the top level, lines before it that belong to no item (extra closing lines).
    static const QString kLinesKey, kLinesAfterKey, kLinesCloseKey, kLinesBeforeKey;
    // Attributes recording the digit layout of the two dates (fixed number formats).
    static const QString kAddDateFormatKey, kLastVisitedDateFormatKey;

    // File properties recorded by the reader: "stringEncodingStated", "stringEncodingUsed"
    // (numbers), "endLine", "fileHeader" (first line), "fileSubheader" (the lines after it up
    // to the first empty line); only when the file has them: "filePreambleEnd" (that empty
    // line when it is not truly empty), "filePreambleOpen" (YES: no empty line ends the
    // header), "fileTrailer" (lines after the last item that belong
    // to no item, as an array) and "fileEndsWithoutLineEnd" (YES).

    // Opera's line break inside a DESCRIPTION value: two U+0002.
    static QString operaCommentsEndLine();

    struct ParseReport {
        int finalLevel = 0;        // folders left open at the end (0 for a sound file)
        int correctedCloses = 0;   // "-" lines directly followed by the next item
        int extraCloses = 0;       // closing lines with no open folder, ignored
    };

    // The result of a file whose folders are nested deeper than any reader accepts: corrupt.
    static constexpr int kResultTooDeep = 232;

    // Decodes data (the framework's bookmark-file text decoding) into a new root (node type 1)
    // and the file properties. Returns 0, or the decoder's failure code or kResultTooDeep with
    // no tree.
    static int parse(const QByteArray &data, BmItemPtr *root, platform::Dict *fileProperties,
                     ParseReport *report = nullptr);

    // The bytes of the whole file for the tree under root, in the line end and encoding of
    // fileProperties ("\n" and UTF-8 when it has none, or when the text cannot be encoded in
    // the encoding read).
    static QByteArray generate(const BmItem &root, const platform::Dict &fileProperties);

    // Reads one item's body lines ("KEY=value", any leading blanks or tabs) into its
    // attributes. Lines without "=" are passed over; keys outside the key table are kept only
    // in the item's lines. quiet: no log lines (re-reading at write time).
    static void setValuesOfBmItemFromParsingItemBody(BmItem &item, const QStringList &bodyLines, bool quiet = false);

    // Removes an identifier tail ("QUENDLE_UUID=" and the identifier, then any line breaks
    // left at the end) from a DESCRIPTION value.
    static QString removeQuendleUUIDFromEndOfComments(const QString &text);

    // The standard clause of one item (header line, key lines, empty line), "\n" line ends.
    static QString operaClauseForItem(const BmItem &item);

    // The node type a header line stands for: by its length without surrounding blanks, up
    // to 4 characters a bookmark, 5 to 8 a folder, 9 or more a separator.
    static uint32_t nodeTypeForHeaderLine(const QString &header);
};
