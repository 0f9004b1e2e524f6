/*
 * Converts an Opera hotlist file to a bookmark tree and back while keeping the text of unchanged
 * items. parse decodes the data, stores file-wide facts in the property dictionary and hangs on
 * each item the raw lines it was read from. generate turns the tree into a flat list of line
 * chunks, taking the kept lines where they still fit the item and standard ones elsewhere, then
 * joins and encodes them with the recorded line end and encoding. valueForKey and
 * setValuesOfBmItemFromParsingItemBody are the two directions of the same key table and must be
 * changed together.
 */
#include "app/stores/OperaHotlistCodec.h"

#include "framework/FixedNumberFormat.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/TextEncoding.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using platform::Array;
using platform::Dict;
using platform::Value;

// An item's header and body lines as read. Without them, or when their shape is no longer valid,
// the item is written in the standard layout.
const QString OperaHotlistCodec::kLinesKey = QStringLiteral("operaLines");
// The empty lines after an item's body. The attribute is left out when there was exactly one truly
// empty line, the standard case; an empty array means that the file ended right after the body.
const QString OperaHotlistCodec::kLinesAfterKey = QStringLiteral("operaLinesAfter");
// A folder's closing line and the empty lines after it. It is left out for the standard "-" plus
// one empty line; an empty array marks a folder that was still open at the end of the file.
const QString OperaHotlistCodec::kLinesCloseKey = QStringLiteral("operaLinesClose");
// Empty lines and folder ends without an open folder that stood before a top-level item. They are
// written back in front of that item.
const QString OperaHotlistCodec::kLinesBeforeKey = QStringLiteral("operaLinesBefore");
// The digit layout of the date as read, so that the same date is written with the same digits.
const QString OperaHotlistCodec::kAddDateFormatKey = QStringLiteral("addDateFixedNumberFormat");
const QString OperaHotlistCodec::kLastVisitedDateFormatKey = QStringLiteral("lastVisitedDateFixedNumberFormat");

namespace {

// The keys of an item's body, in the order the writer writes them.
enum Key {
    // The numbers index the table in keyNames, and linesForReadItem compares them to find the
    // place of a new line. A new key therefore needs its name at the same position there.
    kID,
    kName,
    kURL,
    kCreated,
    kVisited,
    kDescription,
    kShortName,
    kIconFile,
    kActive,
    kOnPersonalBar,
    kPersonalBarPos,
    kInPanel,
    kPanelPos,
    kTrashFolder,
    kExpanded,
    kSmallScreen,
    kLinkbarFolder,
    kLinkbarStop,
    kOrder,
    kSelected,
    kUniqueID,
    kQuendleUUID,
    kKeyCount
};

const std::array<QString, kKeyCount> &keyNames()
{
    // Same order as enum Key. A name missing at the end would still compile and leave an empty
    // string in the array.
    static const std::array<QString, kKeyCount> names = {
        QStringLiteral("ID"),           QStringLiteral("NAME"),           QStringLiteral("URL"),
        QStringLiteral("CREATED"),      QStringLiteral("VISITED"),        QStringLiteral("DESCRIPTION"),
        QStringLiteral("SHORT NAME"),   QStringLiteral("ICONFILE"),       QStringLiteral("ACTIVE"),
        QStringLiteral("ON PERSONALBAR"), QStringLiteral("PERSONALBAR_POS"), QStringLiteral("IN PANEL"),
        QStringLiteral("PANEL_POS"),    QStringLiteral("TRASH FOLDER"),   QStringLiteral("EXPANDED"),
        QStringLiteral("SMALL SCREEN"), QStringLiteral("LINKBAR FOLDER"), QStringLiteral("LINKBAR STOP"),
        QStringLiteral("ORDER"),        QStringLiteral("SELECTED"),       QStringLiteral("UNIQUEID"),
        QStringLiteral("QUENDLE_UUID"),
    };
    return names;
}

// Exact, case-sensitive match. The result -1 marks an unknown key, which the callers keep as a raw
// line and do not interpret.
int keyIndex(const QString &key)
{
    const auto &names = keyNames();
    for (int k = 0; k < kKeyCount; ++k)
        if (names[size_t(k)] == key)
            return k;
    return -1;
}

// The item attribute of each flag key (ACTIVE=YES and the like); null for other keys.
QString flagAttribute(int k)
{
    // Callers test the result with isNull, so -1 and the keys that carry a value must end in the
    // default branch.
    switch (k) {
    case kActive: return QStringLiteral("active");
    case kTrashFolder: return QStringLiteral("operatrashfolder");
    case kExpanded: return QStringLiteral("expanded");
    case kSmallScreen: return QStringLiteral("operasmallscreen");
    case kLinkbarFolder: return QStringLiteral("operalinkbarfolder");
    case kLinkbarStop: return QStringLiteral("operalinkbarstop");
    case kSelected: return QStringLiteral("operaselected");
    default: return QString();
    }
}

const QString kQuendleUUIDTag = QStringLiteral("QUENDLE_UUID=");
// Number of characters removeQuendleUUIDFromEndOfComments takes off after the tag.
constexpr int kUUIDLength = 36;

bool isBlankLine(const QString &line)
{
    for (QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
            return false;
    return true;
}

// Strips the same three characters isBlankLine accepts, so a line that is not blank has at least
// one character left. The carriage return matters because header and folder end lines are
// recognised by their trimmed length.
QString trimmedBlanks(const QString &line)
{
    qsizetype from = 0, to = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); };
    while (from < to && blank(line[from]))
        ++from;
    while (to > from && blank(line[to - 1]))
        --to;
    return line.mid(from, to - from);
}

// Leading blanks and tabs of a body line.
qsizetype indentLength(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char('\t') || line[i] == QLatin1Char(' ')))
        ++i;
    return i;
}

// Splits a body line into key and value; false for a line without "=".
bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const qsizetype indent = indentLength(line);
    const qsizetype eq = line.indexOf(QLatin1Char('='), indent);
    if (eq < 0)
        return false;
    *key = line.mid(indent, eq - indent);
    *value = line.mid(eq + 1);
    return true;
}

// The leading integer of a text, as a number reader of text does: blanks, a sign, digits.
int64_t integerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int64_t v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Checked before multiplying: up to this limit v * 10 + 9 still fits in 64 bits. Above it,
        // a further digit saturates the result instead of overflowing.
        if (v > (INT64_MAX - 9) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + (text[i].unicode() - '0');
    }
    return negative ? -v : v;
}

// The leading decimal number of a text; 0 when there is none.
double doubleValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    // Only the first point is taken and there are no exponents: "12.5.3" gives 12.5 and "1e5"
    // gives 1.
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') && !point)
            point = true;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Values written never hold a line end.
QString oneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString s = text;
    // The pair goes first, so that a CR LF becomes one blank and not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// In an address the line ends are percent-encoded, not replaced by a blank, so the characters are
// still represented: CR LF becomes "%0D%0A".
QString oneLineAddress(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString s = text;
    s.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
    s.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return s;
}

// No value means that the key gets no line, while an empty text still gives a line such as
// "NAME=".
std::optional<QString> textAttribute(const BmItem &item, const QString &key, bool address = false)
{
    const Value &v = item.objectForKey(key);
    if (v.isNil())
        return std::nullopt;
    return address ? oneLineAddress(v.toString()) : oneLine(v.toString());
}

std::optional<QString> numberAttribute(const BmItem &item, const QString &key)
{
    const Value &v = item.objectForKey(key);
    if (v.isNil())
        return std::nullopt;
    return QString::number(v.toInt());
}

// Seconds since 1970 laid out in the recorded digit layout.
std::optional<QString> dateAttribute(const BmItem &item, const QString &key, const QString &formatKey)
{
    const Value &v = item.objectForKey(key);
    if (!v.isDate())
        return std::nullopt;
    const Value &format = item.objectForKey(formatKey);
    // Six decimals first, then cut to the recorded layout; 1100000000 seconds starts out as
    // "1100000000.000000". Without a recorded number the formatter is given no layout.
    const QString text = QString::asprintf("%f", v.toDate().toUnix());
    return KxStringByFixedNumberFormat(text, format.isNumber() ? std::optional<int>(int(format.toInt())) : std::nullopt);
}

// Builds the description with the item's identifier hidden at its end. The comments "a\nb" become
// "a", a pair, "b", four pairs, the tag and the identifier. Reading takes off the tag and the
// trailing pairs and turns the inner pair back into a line end.
std::optional<QString> descriptionValue(const BmItem &item)
{
    const QString pid = item.persistentidentifier();
    const Value &comments = item.comments();
    // An item without comments still gets a description when it has a sound identifier to carry.
    if (comments.isNil() && !BmItem::isSafePersistentIdentifier(pid))
        return std::nullopt;
    const QString pair = OperaHotlistCodec::operaCommentsEndLine();
    QString text = comments.toString();
    text.replace(QStringLiteral("\r\n"), pair);
    text.replace(QLatin1Char('\r'), pair);
    text.replace(QLatin1Char('\n'), pair);
    // A tag already in the comments is removed before the new one is added, otherwise tags would
    // pile up. This also drops line ends at the very end of the comments, as reading does.
    text = OperaHotlistCodec::removeQuendleUUIDFromEndOfComments(text);
    if (BmItem::isSafePersistentIdentifier(pid))
        text += pair + pair + pair + pair + kQuendleUUIDTag + pid;
    return text;
}

// The value the writer gives key k for the item, or nothing when the key is not written.
std::optional<QString> valueForKey(const BmItem &item, int k)
{
    // A flag counts by the presence of its attribute, not by its value, so removing the attribute
    // is what drops the line.
    if (const QString flag = flagAttribute(k); !flag.isNull())
        return item.objectForKey(flag).isNil() ? std::nullopt : std::optional<QString>(QStringLiteral("YES"));
    switch (k) {
    case kID: return numberAttribute(item, QStringLiteral("operaid"));
    // A separator's name is given to it by parse from the localized text, so it is not file
    // content and is not written.
    case kName: return item.isSeparator() ? std::nullopt : textAttribute(item, QStringLiteral("name"));
    case kURL: return item.isBookmark() ? textAttribute(item, QStringLiteral("url"), true) : std::nullopt;
    case kCreated: return dateAttribute(item, QStringLiteral("adddate"), OperaHotlistCodec::kAddDateFormatKey);
    case kVisited: return dateAttribute(item, QStringLiteral("lastvisiteddate"), OperaHotlistCodec::kLastVisitedDateFormatKey);
    case kDescription: return descriptionValue(item);
    case kShortName: return textAttribute(item, QStringLiteral("shortcut"));
    case kIconFile: return textAttribute(item, QStringLiteral("faviconurl"), true);
    case kOnPersonalBar:
        // Derived from the position and not stored by itself, which is why the reader skips this
        // key. The panel key below works the same way.
        return item.operapersonalbarposition().isNil() ? std::nullopt : std::optional<QString>(QStringLiteral("YES"));
    case kPersonalBarPos: return numberAttribute(item, QStringLiteral("operapersonalbarposition"));
    case kInPanel:
        return item.operapanelposition().isNil() ? std::nullopt : std::optional<QString>(QStringLiteral("YES"));
    case kPanelPos: return numberAttribute(item, QStringLiteral("operapanelposition"));
    case kOrder: return numberAttribute(item, QStringLiteral("operaorder"));
    case kUniqueID: return textAttribute(item, QStringLiteral("operauniqueid"));
    // The identifier is written twice, here and inside the description; the reader accepts it from
    // either place.
    case kQuendleUUID: {
        const QString pid = item.persistentidentifier();
        return BmItem::isSafePersistentIdentifier(pid) ? std::optional<QString>(pid) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

enum class Category { Bookmark, Folder, Separator };

Category categoryOfNodeType(uint32_t nodeType)
{
    // Relies on container types having the lowest numbers. Whatever is neither a container nor a
    // separator is written as a bookmark.
    if (nodeType <= BmItem::kMaxContainerType)
        return Category::Folder;
    return nodeType == BmItem::Separator ? Category::Separator : Category::Bookmark;
}

QString headerLineForItem(const BmItem &item)
{
    switch (categoryOfNodeType(item.nodeType())) {
    case Category::Folder: return QStringLiteral("#FOLDER");
    // The reader tells header lines apart by their length alone; the 10 characters of this one put
    // it in the separator range.
    case Category::Separator: return QStringLiteral("#SEPERATOR");
    default: return QStringLiteral("#URL");
    }
}

QString separatorName()
{
    const QString key = QStringLiteral("001_Camino_separator");
    const QString text = KxLocalizedStringForKey(key);
    // Getting the key itself back counts as having no translation; the name is then empty, so the
    // raw key never shows up as a name.
    return text == key ? QString(QLatin1String("")) : text;
}

// Header and key lines of the standard layout (no empty line).
QStringList standardLines(const BmItem &item)
{
    // A bookmark with a name and an address gives "#URL", a tab and "NAME=...", a tab and
    // "URL=...". Keys without a value get no line.
    QStringList lines{headerLineForItem(item)};
    const auto &names = keyNames();
    for (int k = 0; k < kKeyCount; ++k)
        if (const auto v = valueForKey(item, k))
            lines.append(QLatin1Char('\t') + names[size_t(k)] + QLatin1Char('=') + *v);
    return lines;
}

QStringList stringsOf(const Value &v)
{
    QStringList out;
    out.reserve(v.count());
    for (const Value &e : v.array())
        out.append(e.toString());
    return out;
}

Value arrayOf(const QStringList &lines)
{
    Array a;
    a.reserve(size_t(lines.size()));
    for (const QString &l : lines)
        a.emplace_back(l);
    return Value(std::move(a));
}

// The item's lines as read, brought up to date with its attributes: a line whose key still
// gives the same value stays as it was; a changed value is rewritten in place (same
// indentation); a key the item lost goes; a key it gained is put before the first line of a
// later key of the table; unknown keys and other lines stay.
QStringList linesForReadItem(const BmItem &item, const QStringList &raw)
{
    // raw must not be empty; the caller passes only lists that passed isItemShape.
    const QString &header = raw.first();
    const uint32_t readType = OperaHotlistCodec::nodeTypeForHeaderLine(header);
    // The old lines are parsed again into a scratch item, so that old and new values go through
    // the same valueForKey. With "ID=007" both sides give "7" and the line keeps its zeros. The
    // quiet flag stops unknown keys from being logged a second time.
    BmItemPtr asRead = BmItem::bmItemNodeType(readType);
    const QStringList body = raw.mid(1);
    OperaHotlistCodec::setValuesOfBmItemFromParsingItemBody(*asRead, body, true);

    std::array<std::optional<QString>, kKeyCount> now, before;
    // Categories are compared, not node types, because several node types share one header line.
    bool same = categoryOfNodeType(readType) == categoryOfNodeType(item.nodeType());
    for (int k = 0; k < kKeyCount; ++k) {
        now[size_t(k)] = valueForKey(item, k);
        before[size_t(k)] = valueForKey(*asRead, k);
        same = same && now[size_t(k)] == before[size_t(k)];
    }
    if (same)
        return raw;

    const auto &names = keyNames();
    std::array<bool, kKeyCount> hasLine{};
    // The value -1 stands for lines that are copied as they are: unknown keys and lines without
    // "=".
    std::vector<int> lineKeys(size_t(body.size()), -1);
    QString indent;
    bool indentFound = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        QString key, value;
        if (!splitKeyLine(body[i], &key, &value))
            continue;
        // The indentation of the first key line is used for added lines, so they match the rest of
        // the item.
        if (!indentFound) {
            indent = body[i].left(indentLength(body[i]));
            indentFound = true;
        }
        const int k = keyIndex(key);
        lineKeys[size_t(i)] = k;
        if (k >= 0)
            hasLine[size_t(k)] = true;
    }
    if (!indentFound)
        indent = QStringLiteral("\t");

    // Keys already put out. This keeps a key from being added twice and settles repeated keys:
    // with "NAME=a" and "NAME=b" read and the name now "c", the first line becomes "NAME=c" and
    // the second is dropped.
    std::array<bool, kKeyCount> written{};
    QStringList out{categoryOfNodeType(readType) == categoryOfNodeType(item.nodeType()) ? header
                                                                                        : headerLineForItem(item)};
    // Having no line is not enough to count as gained: the value must also differ from the old
    // one. An identifier read from the description gives QUENDLE_UUID a value without a line of
    // its own, and adding that line would alter an item for no reason.
    auto gained = [&](int k) {
        return !hasLine[size_t(k)] && !written[size_t(k)] && now[size_t(k)] && now[size_t(k)] != before[size_t(k)];
    };
    // Adds the gained keys numbered below limit. If the lines are ID, NAME and CREATED and the
    // item gained an address, nothing is added at NAME, and URL goes in just before CREATED.
    auto writeGainedBelow = [&](int limit) {
        for (int g = 0; g < limit; ++g)
            if (gained(g)) {
                out.append(indent + names[size_t(g)] + QLatin1Char('=') + *now[size_t(g)]);
                written[size_t(g)] = true;
            }
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        const int k = lineKeys[size_t(i)];
        if (k < 0) {
            out.append(body[i]);
            continue;
        }
        writeGainedBelow(k);
        const size_t kk = size_t(k);
        // Equal also covers no value on both sides, such as a NAME line in a separator; that line
        // is kept too.
        if (now[kk] == before[kk]) {
            out.append(body[i]);
            written[kk] = written[kk] || now[kk].has_value();
        } else if (now[kk] && !written[kk]) {
            // Reached only for a changed value not yet written. When the key has lost its value or
            // was already put out, neither branch applies and the line disappears.
            out.append(body[i].left(indentLength(body[i])) + names[kk] + QLatin1Char('=') + *now[kk]);
            written[kk] = true;
        }
    }
    // Gained keys that come after the last known key line.
    writeGainedBelow(kKeyCount);
    return out;
}

enum class ChunkKind { Item, After, Close, Loose };
// A run of lines to be written together. An After or Close chunk without lines means that the file
// read ended there; generate decides whether that can still stand.
struct Chunk {
    ChunkKind kind;
    QStringList lines;
};

// One character of whatever kind is a folder end, the same test parse uses. If the two differed,
// kept lines could change the folder structure when read again.
bool isCloseLine(const QString &line)
{
    return !isBlankLine(line) && trimmedBlanks(line).size() <= 1;
}

// Kept lines are written back only when they still have the shape they were read with, so
// that they can add neither items nor folder ends: an item's own lines are a header and
// body lines (no empty line, no folder end first); the lines after it are empty; a folder's
// closing lines are one folder end and empty lines; loose lines are folder ends and empty
// lines.
bool isItemShape(const QStringList &lines)
{
    // The list must not be empty, which lets the caller use an empty list to mean that there are
    // no usable lines.
    if (lines.isEmpty() || isBlankLine(lines.first()) || isCloseLine(lines.first()))
        return false;
    return std::none_of(lines.begin(), lines.end(), isBlankLine);
}

bool isGapShape(const QStringList &lines)
{
    // True for an empty list as well, which stands for a body at the very end of the file.
    return std::all_of(lines.begin(), lines.end(), isBlankLine);
}

bool isCloseShape(const QStringList &lines)
{
    // An empty list is valid and stands for a folder that was never closed.
    return lines.isEmpty() || (isCloseLine(lines.first()) && isGapShape(lines.mid(1)));
}

bool isLooseShape(const QStringList &lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const QString &l) { return isBlankLine(l) || isCloseLine(l); });
}

// The kept lines under key when present and of the right shape; otherwise the standard ones.
QStringList keptLines(const BmItem &item, const QString &key, bool (*shape)(const QStringList &),
                      const QStringList &standard)
{
    const Value &v = item.objectForKey(key);
    if (!v.isArray())
        return standard;
    QStringList lines = stringsOf(v);
    return shape(lines) ? lines : standard;
}

void appendItemChunks(const BmItem &top, bool topLevel, std::vector<Chunk> &chunks)
{
    // An item's own chunks, and for a folder, its children's and its close: depth first, with
    // a list of open folders (each with its next child) in place of the call stack, so a tree
    // of any depth is written.
    std::vector<std::pair<const BmItem *, size_t>> open;
    const auto begin = [&](const BmItem &item, bool atTop) {
        if (atTop) {
            // Only at the top level: inside a folder these lines may hold a folder end, which
            // would close the folder around the item.
            const QStringList before = keptLines(item, OperaHotlistCodec::kLinesBeforeKey, isLooseShape, {});
            if (!before.isEmpty())
                chunks.push_back({ChunkKind::Loose, before});
        }
        const QStringList own = keptLines(item, OperaHotlistCodec::kLinesKey, isItemShape, {});
        chunks.push_back({ChunkKind::Item, own.isEmpty() ? standardLines(item) : linesForReadItem(item, own)});
        chunks.push_back({ChunkKind::After, keptLines(item, OperaHotlistCodec::kLinesAfterKey, isGapShape, {QString()})});
        if (item.isContainer())
            open.emplace_back(&item, 0);
    };
    begin(top, topLevel);
    while (!open.empty()) {
        auto &[item, next] = open.back();
        // The index is advanced before begin is called, because begin may grow the list and so
        // invalidate item and next. Neither may be used after that call.
        if (next < item->children().size()) {
            const BmItem &child = *item->children()[next++];
            begin(child, false);
            continue;
        }
        chunks.push_back({ChunkKind::Close, keptLines(*item, OperaHotlistCodec::kLinesCloseKey, isCloseShape,
                                                      {QStringLiteral("-"), QString()})});
        open.pop_back();
    }
}

}  // namespace

// Stands for a line end inside a description, since a value has to stay on one line of the file.
QString OperaHotlistCodec::operaCommentsEndLine()
{
    return QStringLiteral(u"\u0002\u0002");
}

uint32_t OperaHotlistCodec::nodeTypeForHeaderLine(const QString &header)
{
    // The trimmed length alone decides: "#URL" has 4 characters, "#FOLDER" 7 and "#SEPERATOR" 10.
    const qsizetype n = trimmedBlanks(header).size();
    if (n <= 4)
        return BmItem::Bookmark;
    if (n <= 8)
        return BmItem::Folder;
    return BmItem::Separator;
}

QString OperaHotlistCodec::removeQuendleUUIDFromEndOfComments(const QString &text)
{
    QString s = text;
    const qsizetype at = s.indexOf(kQuendleUUIDTag);
    // Takes off the 13 characters of the tag and up to 36 after it, fewer when the text ends
    // sooner. Text further on stays.
    if (at >= 0)
        s.remove(at, std::min<qsizetype>(kQuendleUUIDTag.size() + kUUIDLength, s.size() - at));
    const QString pair = operaCommentsEndLine();
    // Removes the pairs the writer put before the tag, and with them pairs that ended the comments
    // themselves.
    while (s.endsWith(pair))
        s.chop(pair.size());
    return s;
}

// Sets attributes from the key lines in order, so the last of several equal keys wins. Keys that
// do not occur leave the item untouched. linesForReadItem also calls this to rebuild the item as
// it was read.
void OperaHotlistCodec::setValuesOfBmItemFromParsingItemBody(BmItem &item, const QStringList &bodyLines, bool quiet)
{
    for (const QString &line : bodyLines) {
        QString key, value;
        if (!splitKeyLine(line, &key, &value))
            continue;
        // A carriage return can be left over when the file mixes line ends. It comes off the value
        // only; the kept line still has it.
        while (value.endsWith(QLatin1Char('\r')) || value.endsWith(QLatin1Char('\n')))
            value.chop(1);
        const int k = keyIndex(key);
        if (const QString flag = flagAttribute(k); !flag.isNull()) {
            item.setObject(flag, Value(true));
            continue;
        }
        switch (k) {
        case kID: item.setObject(QStringLiteral("operaid"), Value(integerValue(value))); break;
        case kName: item.setName(value); break;
        case kURL: item.setUrl(value); break;
        case kCreated:
            item.setAdddate(platform::Date::fromUnix(doubleValue(value)));
            // The layout is stored beside the date, as the date alone does not tell how many
            // digits the file used.
            item.setObject(kAddDateFormatKey, Value(KxFixedNumberFormatOfString(value)));
            break;
        case kVisited:
            item.setLastvisiteddate(platform::Date::fromUnix(doubleValue(value)));
            item.setObject(kLastVisitedDateFormatKey, Value(KxFixedNumberFormatOfString(value)));
            break;
        case kDescription: {
            const qsizetype at = value.indexOf(kQuendleUUIDTag);
            if (at >= 0) {
                const qsizetype from = at + kQuendleUUIDTag.size();
                // The identifier runs to the next pair, or to the end of the value when none
                // follows.
                qsizetype to = value.indexOf(operaCommentsEndLine(), from);
                if (to < 0)
                    to = value.size();
                // Only a sound identifier: a longer text would not come off the comments again.
                const QString pid = value.mid(from, to - from);
                if (BmItem::isSafePersistentIdentifier(pid))
                    item.setPersistentidentifier(pid);
            }
            // The tag must go before the pairs become line ends, because the removal recognises
            // the trailing filler by those pairs.
            QString comments = removeQuendleUUIDFromEndOfComments(value);
            comments.replace(operaCommentsEndLine(), QStringLiteral("\n"));
            item.setComments(comments);
            break;
        }
        case kShortName: item.setShortcut(value); break;
        case kIconFile: item.setObject(QStringLiteral("faviconurl"), value); break;
        case kOnPersonalBar:
        // Nothing to store: the writer derives both keys from the positions.
        case kInPanel: break;
        case kPersonalBarPos: item.setOperapersonalbarposition(Value(integerValue(value))); break;
        case kPanelPos: item.setOperapanelposition(Value(integerValue(value))); break;
        case kOrder: item.setObject(QStringLiteral("operaorder"), Value(integerValue(value))); break;
        case kUniqueID: item.setObject(QStringLiteral("operauniqueid"), value); break;
        case kQuendleUUID:
            if (BmItem::isSafePersistentIdentifier(value))
                item.setPersistentidentifier(value);
            break;
        default:
            // Kept in the item's lines and written back as read.
            if (!quiet)
                KxLog(5, "Unrecognized Opera key:%@", key);
            break;
        }
    }
}

QString OperaHotlistCodec::operaClauseForItem(const BmItem &item)
{
    // Always the standard layout, without regard to kept lines. For a folder this is its own entry
    // only, without children or folder end.
    return standardLines(item).join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

// Returns the decoder's code, or kResultTooDeep. On failure the root is reset and the report is
// left unset, but props may already hold entries.
int OperaHotlistCodec::parse(const QByteArray &data, BmItemPtr *rootOut, Dict *props, ParseReport *report)
{
    QString text, lineEnd;
    platform::StringEncoding stated = platform::kNoStringEncoding, used = platform::kNoStringEncoding;
    const int result = KxDecodeTextFileData(data, &text, &stated, &used, &lineEnd);
    // Recorded before the result is checked, so a caller has both encodings after a failed
    // decoding too.
    props->insert(QStringLiteral("stringEncodingStated"), Value(int64_t(stated)));
    props->insert(QStringLiteral("stringEncodingUsed"), Value(int64_t(used)));
    if (!lineEnd.isEmpty())
        props->insert(QStringLiteral("endLine"), lineEnd);
    if (result > 0) {
        if (rootOut)
            rootOut->reset();
        return result;
    }
    if (lineEnd.isEmpty())
        lineEnd = QStringLiteral("\n");

    // A final line end leaves an empty last piece, which is not a line: "a\nb\n" splits into "a",
    // "b" and "". When that piece is absent, the missing line end is recorded so that generate can
    // leave it out again.
    QStringList lines = text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    else if (!text.isEmpty())
        props->insert(QStringLiteral("fileEndsWithoutLineEnd"), Value(true));
    const qsizetype n = lines.size();

    // The file header: the first line, then the lines up to the first empty one.
    // (An empty file has none: it is written with the standard header.)
    qsizetype j = 0;
    if (n > 0) {
        props->insert(QStringLiteral("fileHeader"), lines[0]);
        j = 1;
        while (j < n && !isBlankLine(lines[j]))
            ++j;
        props->insert(QStringLiteral("fileSubheader"), lines.mid(1, j - 1).join(lineEnd));
        // The file stopped inside its header. Otherwise the line that ended the header is consumed
        // here, and kept if it holds blanks instead of being truly empty.
        if (j == n)
            props->insert(QStringLiteral("filePreambleOpen"), Value(true));
        else if (!lines[j++].isEmpty())
            props->insert(QStringLiteral("filePreambleEnd"), lines[j - 1]);
    }

    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    root->setChildren(BmItemList{});
    // The chain of open folders, innermost last. The root at index 0 is never taken off, so a size
    // of 1 means the top level.
    std::vector<BmItem *> open{root.get()};
    ParseReport r;

    // Empty lines go to whatever came last: the empty lines after an item's body, the lines
    // closing a folder, or the loose lines at the top level.
    enum class GapOwner { Loose, After, Close } owner = GapOwner::Loose;
    // Read only while the owner is After or Close, and set whenever the owner becomes one of
    // these.
    BmItem *gapItem = nullptr;
    QStringList gap, closeLines, loose;
    // Hands the collected empty lines to their owner. Only what differs from the standard is
    // stored, since a missing attribute makes keptLines choose the standard lines.
    auto flushGap = [&] {
        switch (owner) {
        case GapOwner::Loose: loose += gap; break;
        case GapOwner::After:
            if (gap.size() > 1)
                KxLog(5, "Found %i extra endLine chars after item %@", int(gap.size() - 1), KxLogPrivate(gapItem->name()));
            // A single line that holds blanks is stored too; only one truly empty line is
            // standard.
            if (gap.size() != 1 || !gap[0].isEmpty())
                gapItem->setObject(kLinesAfterKey, arrayOf(gap));
            break;
        case GapOwner::Close: {
            closeLines += gap;
            // A folder end followed directly by the next item gives just "-", which differs from
            // the standard and is therefore kept.
            if (closeLines != QStringList{QStringLiteral("-"), QString()})
                gapItem->setObject(kLinesCloseKey, arrayOf(closeLines));
            break;
        }
        }
        gap.clear();
    };

    const QString separator = separatorName();
    while (j < n) {
        const QString &line = lines[j];
        if (isBlankLine(line)) {
            gap.append(line);
            ++j;
            continue;
        }
        // Must come before the line is handled, because handling it changes the owner and the item
        // the gap belongs to.
        flushGap();
        const QString trimmed = trimmedBlanks(line);
        // Blank lines were dealt with above, so exactly one character is left here. Another
        // character than "-" is logged but still closes the folder.
        if (trimmed.size() <= 1) {
            // A folder end.
            if (j + 1 < n && !isBlankLine(lines[j + 1]))
                ++r.correctedCloses;
            if (trimmed != QLatin1String("-"))
                KxLog(0, "Error 1.  itemHeader: \"%@\" where \"-\" was expected", KxLogPrivate(line));
            if (open.size() > 1) {
                gapItem = open.back();
                open.pop_back();
                closeLines = QStringList{line};
                owner = GapOwner::Close;
            } else {
                // With no folder open the line is kept as loose text, so it is written back
                // without affecting the tree.
                ++r.extraCloses;
                KxLog(0, "Folder end at line %i of the Opera file has no open folder; ignored", int(j + 1));
                loose.append(line);
                owner = GapOwner::Loose;
            }
            ++j;
            continue;
        }
        // An item: its header line, then body lines up to an empty line.
        qsizetype end = j + 1;
        // The body ends only at an empty line; a one-character line directly below a body belongs
        // to that body and closes nothing.
        while (end < n && !isBlankLine(lines[end]))
            ++end;
        const QStringList itemLines = lines.mid(j, end - j);
        BmItemPtr item = BmItem::bmItemNodeType(nodeTypeForHeaderLine(line));
        // Room for the body's attributes and a few more, capped so that a very long body does not
        // reserve memory in step with its length.
        item->reserveAttributes(std::min<qsizetype>(end - j + 2, 24));
        item->setToQuendleParent(open.back());
        // Loose lines gather only while no folder is open, so the item receiving them is at the
        // top level, where appendItemChunks looks for them.
        if (!loose.isEmpty()) {
            item->setObject(kLinesBeforeKey, arrayOf(loose));
            loose.clear();
        }
        item->setObject(kLinesKey, arrayOf(itemLines));
        setValuesOfBmItemFromParsingItemBody(*item, itemLines.mid(1));
        if (item->isSeparator())
            item->setName(separator);
        if (item->isFolder()) {
            item->setChildren(BmItemList{});
            open.push_back(item.get());
            // The root is not counted. A folder beyond the limit fails the whole load, so no
            // partly read tree is handed out.
            if (int(open.size()) - 1 > BmItem::kMaxReadDepth) {
                KxLog(0, "The Opera file's folders are nested more than %i deep (line %i); it is not read",
                      BmItem::kMaxReadDepth, int(j + 1));
                if (rootOut)
                    rootOut->reset();
                return kResultTooDeep;
            }
        }
        gapItem = item.get();
        owner = GapOwner::After;
        j = end;
    }
    // No empty line after the last body. The empty array records this, since a missing attribute
    // would mean one empty line.
    if (owner == GapOwner::After && gap.isEmpty())
        gapItem->setObject(kLinesAfterKey, Value(Array{}));  // the file ends right after a body
    else
        flushGap();
    // Loose lines that no item followed go into the file's properties, as there is no item to hold
    // them.
    if (!loose.isEmpty())
        props->insert(QStringLiteral("fileTrailer"), arrayOf(loose));
    // Folders still open at the end were never closed: they stay so when written back.
    for (size_t f = 1; f < open.size(); ++f)
        open[f]->setObject(kLinesCloseKey, Value(Array{}));
    // The number of folders left open; 0 when none is. Folder ends without a folder are counted
    // apart in extraCloses and do not lower it.
    r.finalLevel = int(open.size() - 1);

    if (r.correctedCloses > 0)
        KxLog(0, "Evil was here! Correcting %i Pop-Ups without 2nd endLine", r.correctedCloses);
    KxLog(r.finalLevel == 0 ? 5 : 0, "final level in Opera file = %i (should be 0)", r.finalLevel);
    if (report)
        *report = r;
    if (rootOut)
        *rootOut = root;
    return result;
}

QByteArray OperaHotlistCodec::generate(const BmItem &root, const Dict &props)
{
    KxLog(5, "Will use fileProperties:\n%@", KxLogPrivate(Value(props).debugDescription()));
    const Value &endLine = props[QStringLiteral("endLine")];
    QString le = endLine.toString();
    // Only the three usual line ends are accepted; a missing or odd value falls back to a line
    // feed.
    if (le != QLatin1String("\r\n") && le != QLatin1String("\r"))
        le = QStringLiteral("\n");

    std::vector<Chunk> chunks;
    for (const BmItemPtr &child : root.children())
        appendItemChunks(*child, true, chunks);
    const Value &trailer = props[QStringLiteral("fileTrailer")];
    // The same shape check as for lines kept on items, so that the trailer cannot bring in items.
    if (trailer.isArray() && isLooseShape(stringsOf(trailer)))
        chunks.push_back({ChunkKind::Loose, stringsOf(trailer)});

    // Lines kept for the end of the file must not run into what now follows them: a body
    // needs its empty line, and a folder left open at the end of the file read is closed
    // when items follow it.
    bool contentFollows = false, structureFollows = false;
    // Goes backwards because each decision depends on what comes later. If two nested folders were
    // open at the end and a top-level item was added behind them, both get their "-" line. Loose
    // lines alone call for the empty line after a body, but not for a folder end.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        if (it->lines.isEmpty()) {
            if (it->kind == ChunkKind::After && contentFollows)
                it->lines = QStringList{QString()};
            else if (it->kind == ChunkKind::Close && structureFollows)
                it->lines = QStringList{QStringLiteral("-"), QString()};
        }
        // Tested after the filling above, so a chunk that has just received lines counts for the
        // chunks before it.
        if (!it->lines.isEmpty()) {
            contentFollows = true;
            structureFollows = structureFollows || it->kind == ChunkKind::Item || it->kind == ChunkKind::Close;
        }
    }

    const Value &header = props[QStringLiteral("fileHeader")];
    const Value &subheader = props[QStringLiteral("fileSubheader")];
    QString out;
    if (header.isString()) {
        out += oneLine(header.toString()) + le;
        // The subheader may be several lines, already joined with the line end found on reading.
        if (!subheader.toString().isEmpty())
            out += subheader.toString() + le;
    } else {
        out += QStringLiteral("Opera Hotlist version 2.0") + le + QStringLiteral("Options: encoding = utf8, version=3") + le;
    }
    // The empty line ending the header, unless the file had none and still has no items.
    if (!props[QStringLiteral("filePreambleOpen")].toBool() || !chunks.empty()) {
        // The recorded line is used only if it is still blank; other text here would be read as
        // part of the header.
        const QString end = props[QStringLiteral("filePreambleEnd")].toString();
        out += (isBlankLine(end) ? end : QString()) + le;
    }
    for (const Chunk &chunk : chunks)
        for (const QString &line : chunk.lines) {
            // Lines kept from another file may hold this file's line end.
            out += line.contains(le) ? QString(line).replace(le, QStringLiteral(" ")) : line;
            out += le;
        }
    // The loop ends each line with a line end, so the last one is taken off for a file that had
    // none.
    if (props[QStringLiteral("fileEndsWithoutLineEnd")].toBool() && out.endsWith(le))
        out.chop(le.size());
    KxLog(5, "After building body, Opera string is %i chars.", int(out.size()));

    const Value &usedValue = props[QStringLiteral("stringEncodingUsed")];
    platform::StringEncoding encoding = platform::kUTF8StringEncoding;
    if (usedValue.isNumber() && platform::TextEncoding::isSupported(platform::StringEncoding(usedValue.toInt())))
        encoding = platform::StringEncoding(usedValue.toInt());
    QByteArray bytes;
    // Text the chosen encoding cannot hold does not fail the save: the whole file is then written
    // as UTF-8.
    if (!platform::TextEncoding::encode(out, encoding, &bytes)) {
        encoding = platform::kUTF8StringEncoding;
        bytes = out.toUtf8();
    }
    KxLog(5, "Created Opera dataOut, %i bytes, with %i-character line endings and encoding %i", int(bytes.size()),
          int(le.size()), int(encoding));
    return bytes;
}
