#pragma once

// The Netscape bookmark file (bookmarks.html of Firefox and Navigator): bytes to an item tree
// plus the file properties needed to write the file back, and an item tree plus those
// properties back to bytes. Nothing read is lost: each item keeps where in the text read its
// own markup stands (with the blanks and line ends before it), and the writer puts that text
// back while the item still has the values it was read with. An item that changed is written
// from that text too, with what changed put in place: every attribute it was read with stays,
// in the order read and with the value read unless the item changed it (unknown attributes
// included). New items and items from elsewhere are written in the browsers' own layout. A
// file read and written again with restoringAsRead comes back byte for byte, whatever its
// layout; a save writes the file's own line end throughout.
//
// Reading keeps no state between calls; the caller (the store) shows the alerts the outcome
// asks for: the corrupt-file alert for a non-zero result other than 231, the apostrophe
// alert when apostropheTexts is not empty.
//
// Escapes. Names and descriptions use the five character escapes of the format (& > < " ');
// names also write line ends as "&#10;" and "&#13;" (read back as line ends). Attribute
// values are written as they stand except for what could end the value or the tag early:
// a double quote becomes "&quot;", line ends "&#10;" / "&#13;", and in the tags whose
// reader cuts at the first ">" (folders, separators) ">" becomes "&gt;" (see
// escapedAttributeValue). The reader takes those references back, so a value read, written
// and read again is the same; text kept as read is written back unchanged.

#include "itemcore/BmItem.h"
#include "platform/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class NetscapeHtmlCodec {
public:
    // Results of parseData besides 0 and the decoder's own code (234).
    static constexpr int kResultNoData = 231;
    static constexpr int kResultCorrupt = 232;

    struct ParseOutcome {
        int result = 0;
        BmItemPtr root;  // node type 1; holds whatever was read, even on failure
        BmItemPtr bar;   // the first folder marked as the toolbar folder, or null
        // The text holds separators with identifiers: the document repairs them.
        bool repairFirefoxSeparators = false;
        // Names and descriptions holding a raw apostrophe, in reading order.
        QStringList apostropheTexts;
        // For the corrupt-file alert when result is 232.
        QString failureName;
        QString failureReason;
    };

    // Parses one file. data null: result 231 and nothing else. fileProperties receives the
    // keys below (the caller empties it before a load).
    static ParseOutcome parseData(const QByteArray *data, platform::Dict &fileProperties);

    // What the document does with the bar when it takes a parsed tree: the bar gets its node
    // type and goes first among the root's children.
    static void installBar(BmItem &root, const BmItemPtr &bar);

    // The bytes of a whole file for the tree under root. restoringAsRead: the read-back
    // rendering (line end, encoding, heading date and bar position as read); otherwise a real
    // save (UTF-8 with a matching charset declaration, the current time, bar first).
    // nullopt when the text cannot be encoded.
    static std::optional<QByteArray> browserXMLDataFromRoot(const BmItem &root, const platform::Dict &fileProperties,
                                                            bool restoringAsRead);

    // The read-back test: whether the rendering restoring as read gives exactly bytesRead,
    // with every item read written the way a save writes an item that changed (so that it
    // fails where a save would lose or change what an item was read with).
    static bool readBackIsIdentical(const BmItem &root, const platform::Dict &fileProperties,
                                    const QByteArray &bytesRead);

    // The OmniWeb dialect (the bar, menu and shared files, fixtures 1 to 3): lower-case tags,
    // no indentation, a next-identifier counter in the header ("nextId="), unquoted attributes
    // and lists opened by "<dl". Its store supplies the attributes, the character references
    // and the counters.
    class OmniWebDialect {
    public:
        virtual ~OmniWebDialect() = default;
        // The "nextId=" value of a file's header, read.
        virtual void setNextID(int nextID, int fixture) = 0;
        // What replaces "NEXT_ID_PLACEHOLDER" in a header written (null: left as it is).
        virtual QString nextIDStringForFixture(int fixture) const = 0;
        virtual QString stringByDecodingAmpEscapes(const QString &text) const = 0;
        virtual QString stringByEncodingWithAmpEscapes(const QString &text) const = 0;
        // attributeText: a tag from "<a" or "<dl" up to its ">"; collection: the first
        // character of the file's name. The tag's attributes are kept with the item, so that
        // those the dialect does not know are written back.
        virtual void setValueOfBmItem(BmItem &item, const QString &attributeText, QChar collection) = 0;
        // The attributes of "<a" (the address among them), each with a leading blank.
        virtual void appendAllAvailableOptionalAttributes(const BmItem &item, QString &out) const = 0;
        // The attributes of a "<dl" tag.
        virtual void appendDLAttributes(const BmItem &item, QString &out) const = 0;
    };

    // Parses one OmniWeb file; path: the file's path (its name gives the collection
    // character). Results as parseData; a file without "nextId=" is corrupt (232).
    static ParseOutcome parseOmniWebData(const QByteArray *data, platform::Dict &fileProperties,
                                         OmniWebDialect &dialect, int fixture, const QString &path);
    // The bytes of one OmniWeb file for the tree under root, in the file's own line end (restoringAsRead:
    // in the encoding read; a save is UTF-8). nullopt when the text cannot be encoded.
    static std::optional<QByteArray> omniWebDataFromRoot(const BmItem &root, const platform::Dict &fileProperties,
                                                         bool restoringAsRead, const OmniWebDialect &dialect,
                                                         int fixture);
    // An attribute value as it may stand in a tag: a double quote, a line end and, where the
    // reader ends the tag at the first ">" (cutAtGreaterThan) or the value is not quoted, ">"
    // are written as references; an unquoted value also has its blanks and "<" so written (the
    // reader of a list tag goes on scanning for tags inside it), and an "&" that would begin
    // one of those references is written as one too. decodedAttributeValue takes them back,
    // so every value reads back as it was written.
    static QString escapedAttributeValue(const QString &value, bool quoted, bool cutAtGreaterThan);
    static QString decodedAttributeValue(const QString &value);

    static QString stringByEncodingWithAmpEscapes(const QString &text);
    static QString stringByDecodingAmpEscapes(const QString &text);

    // The localized default name of separators (empty without a translation).
    static QString defaultSeparatorName();

    // File property keys.
    static const QString kStringEncodingStated;
    static const QString kStringEncodingUsed;
    static const QString kEndLine;
    static const QString kFileHeader;
    static const QString kFileHeaderLastModifiedDate;
    static const QString kFileSubheader;
    static const QString kPositionBar;
    static const QString kFileFooter;
    // The text read (data or string, shared with what was read), an identifier of the
    // reading, the table of where each item's text stands in it, where the header ends (after
    // the root's list opening) and where the text after the last item starts.
    static const QString kSourceText;
    static const QString kSourceReading;
    static const QString kSourceKept;
    static const QString kSourceHeaderEnd;
    static const QString kSourceTrailerStart;
    // Item attribute (a number: the reading and a place in kSourceKept) locating the text the
    // item was read from.
    static const QString kKeptTextKey;
};
