// Writing the Netscape bookmark file: the text read put back for the items that still mean
// what it says, the browsers' own layout for the others, straight into bytes or compared
// with the file read.

#include "app/stores/NetscapeHtmlCodec.h"

#include "app/stores/NetscapeHtmlText.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"

using platform::Dict;
using platform::Value;
using namespace netscapehtml;

namespace {

// Charset declarations of the meta tag: what a real save, written in UTF-8, must declare.
const QString kDefaultHeader = QStringLiteral(
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n") + kMetaUtf8 + QStringLiteral("<TITLE>Bookmarks</TITLE>");

// Where the writer's text goes: straight into UTF-8 bytes, or into text encoded afterwards.
struct Utf8Sink {
    QByteArray out;
    bool failed = false;  // a lone surrogate, which no encoding holds

    // Room for n more bytes, growing geometrically; answers where they go.
    char *grow(qsizetype n)
    {
        const qsizetype at = size_;
        if (at + n > out.size())
            out.resize(std::max(at + n, out.size() * 2 + 4096));
        size_ += n;
        return out.data() + at;
    }
    QByteArray take()
    {
        out.truncate(size_);
        return std::move(out);
    }
    void ascii(const char *s, qsizetype n) { std::memcpy(grow(n), s, size_t(n)); }
    void ascii(QLatin1String s) { ascii(s.data(), s.size()); }
    void utf8(const char *s, qsizetype n) { ascii(s, n); }
    void ch(char c) { *grow(1) = c; }
    void text(QStringView t)
    {
        const char16_t *s = reinterpret_cast<const char16_t *>(t.utf16());
        const qsizetype n = t.size();
        char *d = grow(n * 3);  // the most a UTF-16 unit takes
        char *const begin = d;
        for (qsizetype i = 0; i < n;) {
            char32_t c = s[i++];
            if (c < 0x80) {
                *d++ = char(c);
                continue;
            }
            if (c >= 0xD800 && c <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                failed = true;
            if (c < 0x800) {
                *d++ = char(0xC0 | (c >> 6));
                *d++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *d++ = char(0xE0 | (c >> 12));
                *d++ = char(0x80 | ((c >> 6) & 0x3F));
                *d++ = char(0x80 | (c & 0x3F));
            } else {
                *d++ = char(0xF0 | (c >> 18));
                *d++ = char(0x80 | ((c >> 12) & 0x3F));
                *d++ = char(0x80 | ((c >> 6) & 0x3F));
                *d++ = char(0x80 | (c & 0x3F));
            }
        }
        size_ -= n * 3 - (d - begin);
    }

    qsizetype size() const { return size_; }
    void clear() { size_ = 0; }

private:
    qsizetype size_ = 0;
};

// Renders and compares with the bytes read in one go, holding only a small window of output.
struct CompareSink {
    explicit CompareSink(const QByteArray &expected) : expected_(expected) { buffer_.out.reserve(kWindow * 2); }

    void ascii(const char *s, qsizetype n) { buffer_.ascii(s, n), check(); }
    void ascii(QLatin1String s) { buffer_.ascii(s), check(); }
    void ch(char c) { buffer_.ch(c), check(); }
    void text(QStringView t) { buffer_.text(t), check(); }
    // A stretch taken from the expected bytes themselves at the place it is compared with is
    // equal as it stands; other long stretches are compared in place.
    void utf8(const char *s, qsizetype n)
    {
        const qsizetype at = compared_ + buffer_.size();
        if (s == expected_.constData() + at && at + n <= expected_.size()) {
            flush();
            compared_ += n;
            return;
        }
        if (n < 256) {
            buffer_.ascii(s, n), check();
            return;
        }
        flush();
        if (same_ && (compared_ + n > expected_.size() ||
                      (s != expected_.constData() + compared_ &&
                       std::memcmp(s, expected_.constData() + compared_, size_t(n)) != 0)))
            same_ = false;
        compared_ += n;
    }
    // Whether everything written equals the expected bytes.
    bool finish()
    {
        flush();
        return same_ && !buffer_.failed && compared_ == expected_.size();
    }

private:
    static constexpr qsizetype kWindow = 1 << 16;
    void check()
    {
        if (buffer_.size() >= kWindow)
            flush();
    }
    void flush()
    {
        const qsizetype n = buffer_.size();
        if (n == 0)
            return;
        if (same_ && (compared_ + n > expected_.size() ||
                      std::memcmp(buffer_.out.constData(), expected_.constData() + compared_, size_t(n)) != 0))
            same_ = false;
        compared_ += n;
        buffer_.clear();
    }

    const QByteArray &expected_;
    Utf8Sink buffer_;
    qsizetype compared_ = 0;
    bool same_ = true;
};

struct TextSink {
    QString out;

    void ascii(const char *s, qsizetype n) { out.append(QLatin1String(s, n)); }
    void ascii(QLatin1String s) { out.append(s); }
    void ch(char c) { out.append(QLatin1Char(c)); }
    void text(QStringView t) { out.append(t); }
    void utf8(const char *s, qsizetype n) { out.append(platform::textOfUtf8(s, n)); }
};


// Lists deeper than this are written with this indentation.
constexpr int kMaxIndentLevel = 64;

template <typename Sink>
class Writer {
public:
    // src: the text read, whose kept stretches may be written back; null for none.
    // reshapeAll: every item read from src is written the way an item that changed is (its
    // text as read with its values put in place), whether it changed or not.
    Writer(Sink &sink, const Dict &props, bool restoring, const BmItem *root, const BmItem *bar, const Source *src,
           bool reshapeAll = false)
        : o_(sink), props_(props), restoring_(restoring), root_(root), bar_(bar), src_(src), reshapeAll_(reshapeAll)
    {
        if (src_) {
            reading_ = props.value(NetscapeHtmlCodec::kSourceReading).toInt();
            table_ = props.value(NetscapeHtmlCodec::kSourceKept).dataIf();
            headerEnd_ = props.value(NetscapeHtmlCodec::kSourceHeaderEnd).toInt();
            trailerStart_ = props.value(NetscapeHtmlCodec::kSourceTrailerStart).toInt();
            if (!src_->holds(0, headerEnd_) || !src_->holds(headerEnd_, trailerStart_))
                src_ = nullptr;
        }
        // The file's own line end throughout, for a save too: text kept as read holds it, in
        // descriptions of several lines as well.
        const Value &endLine = props.value(NetscapeHtmlCodec::kEndLine);
        e_ = endLine.isString() && !endLine.toString().isEmpty() ? endLine.toString() : QStringLiteral("\n");
        eAscii_ = e_.toLatin1();
        if (src_ && src_->bytes)
            bytesText_.emplace(src_->bytes, src_->size);
        else if (src_)
            wideText_.emplace(src_->utf16, src_->size);
    }

    // children: the root's children in the order to write them (null: the item's own).
    // previous: the item written before i under the same parent.
    void item(const BmItem &i, int level, const std::vector<const BmItem *> *children = nullptr,
              const BmItem *previous = nullptr);

private:
    // A container whose beginning is written and whose children are being written: its next
    // child, the child written before that, and how it ends (kept text, or the list's end).
    struct Open {
        const BmItem *item;
        int level;
        const std::vector<const BmItem *> *children;  // null: the item's own
        size_t next;
        const BmItem *previous;
        enum End { KeptEnd, ListEnd } end;
        qsizetype keptStart, keptEnd;
        bool unclosed = false;  // a list read without its end: ended where something follows
    };
    void begin(const BmItem &i, int level, const std::vector<const BmItem *> *children, const BmItem *previous,
               std::vector<Open> &open);
    void end(const Open &o, const std::vector<Open> &open);
    // Whether nothing is written after an item begun now under the open containers but the
    // text after the last item read: it is the last child of each, and each but the root ends
    // with text read that is empty. (The text after the last item was read where that item
    // left off: after the end of a name that runs to the end there is none, and it stands
    // within a list left open.)
    bool nothingFollows(const std::vector<Open> &open) const
    {
        return std::all_of(open.begin(), open.end(), [this](const Open &o) {
            const size_t count = o.children ? o.children->size() : o.item->children().size();
            return o.next == count && (o.item == root_ || (o.end == Open::KeptEnd && o.keptEnd <= o.keptStart));
        });
    }
    void lit(const char *s) { o_.ascii(s, qsizetype(std::strlen(s))); }
    void kept(qsizetype from, qsizetype to)
    {
        if (to <= from)
            return;
        if (src_->bytes)
            o_.utf8(src_->bytes + from, to - from);
        else
            o_.text(QStringView(src_->utf16 + from, to - from));
    }
    // The record of the text the item was read from, when it belongs to the text read; null
    // otherwise.
    const Kept *recordFor(const ItemValues &a, Kept *k) const
    {
        if (!src_)
            return nullptr;
        const Value &held = a[kvKept];
        if (!held.isInteger() || !table_ || (held.toInt() >> 32) != reading_)
            return nullptr;
        const qint64 place = held.toInt() & 0xffffffff;
        if ((place + 1) * qint64(sizeof(Kept)) > table_->size())
            return nullptr;
        std::memcpy(k, table_->constData() + place * qint64(sizeof(Kept)), sizeof(Kept));
        if (k->source != reading_ || !src_->holds(k->ownStart, k->ownEnd) || !src_->holds(k->closeStart, k->closeEnd))
            return nullptr;
        return k;
    }
    // Whether the item's text as read may be written as it stands: the item still has the
    // values it was read with, and a folder read without a list holds no children.
    bool unchanged(const BmItem &i, const ItemValues &a, const Kept &k) const
    {
        if (i.isContainer() && !k.hasList && i.numberOfChildren() > 0)
            return false;
        return keptSignature(i, a, &i == bar_) == k.signature;
    }
    // Writes an item read from the text whose text as read cannot stand as it is: see reshape.
    // False when the item's markup is not found in its text (nothing written then).
    bool reshaped(const BmItem &i, const ItemValues &a, const Kept &k, int level, bool elsewhere)
    {
        return bytesText_ ? reshape(*bytesText_, i, a, k, level, elsewhere)
                          : reshape(*wideText_, i, a, k, level, elsewhere);
    }
    template <typename Ch>
    bool reshape(const Text<Ch> &t, const BmItem &i, const ItemValues &a, const Kept &k, int level, bool elsewhere);
    void endLine() { o_.ascii(eAscii_.constData(), eAscii_.size()); }
    void indent(int level)
    {
        static const char spaces[] = "                                                                ";
        // Deep lists are not indented further: a line's indentation stays short.
        qsizetype n = qsizetype(std::min(level, kMaxIndentLevel)) * 4;
        while (n > 0) {
            const qsizetype k = std::min<qsizetype>(n, sizeof(spaces) - 1);
            o_.ascii(spaces, k);
            n -= k;
        }
    }
    void number(int v)
    {
        char buf[16];
        char *end = buf + sizeof buf;
        char *p = end;
        int64_t n = v;
        const bool negative = n < 0;
        if (negative)
            n = -n;
        do {
            *--p = char('0' + n % 10);
            n /= 10;
        } while (n > 0);
        if (negative)
            *--p = '-';
        o_.ascii(p, end - p);
    }
    // An attribute value as it stands, but nothing in it may end the value (a double quote),
    // the line (line ends) or, in tags cut at their first ">", the tag; nor may it hold the
    // text of a reference the reader would take back.
    void attributeValue(const QString &value, bool escapeGreaterThan)
    {
        o_.text(NetscapeHtmlCodec::escapedAttributeValue(value, true, escapeGreaterThan));
    }
    void attributes(const BmItem &i, const ItemValues &a);
    void description(const ItemValues &a)
    {
        const Value &c = a[kvComments];
        if (c.isNil())
            return;
        lit("<DD>");
        o_.text(encodeEscapes(valueText(c), false));
        endLine();
    }

    Sink &o_;
    const Dict &props_;
    bool restoring_;
    const BmItem *root_;
    const BmItem *bar_;
    const Source *src_;
    bool reshapeAll_;
    std::optional<Text<char>> bytesText_;
    std::optional<Text<char16_t>> wideText_;
    qint64 reading_ = 0;
    const QByteArray *table_ = nullptr;
    qsizetype headerEnd_ = 0;
    qsizetype trailerStart_ = 0;
    QString e_;
    QByteArray eAscii_;
};

template <typename Sink>
void Writer<Sink>::attributes(const BmItem &i, const ItemValues &a)
{
    const bool cutAtGt = !i.isBookmark();
    auto text = [&](const char *name, const Value &v) {
        if (v.isNil())
            return;
        o_.ch(' ');
        lit(name);
        lit("=\"");
        attributeValue(valueText(v), cutAtGt);
        o_.ch('"');
    };
    auto date = [&](const char *name, const Value &v) {
        if (v.isNil())
            return;
        o_.ch(' ');
        lit(name);
        lit("=\"");
        number(wholeSeconds(v));
        o_.ch('"');
    };
    auto flag = [&](const char *name, bool on) {
        if (!on)
            return;
        o_.ch(' ');
        lit(name);
        lit("=\"true\"");
    };
    if (!i.isBookmark())
        text("HREF", a[kvUrl]);  // a bookmark's comes first, written apart
    date("ADD_DATE", a[kvAddDate]);
    date("LAST_VISIT", a[kvLastVisited]);
    date("LAST_MODIFIED", a[kvLastModified]);
    text("SHORTCUTURL", a[kvShortcut]);
    text("ICON", a[kvFavicon]);
    flag("WEB_PANEL", a[kvInsidebar].toBool());
    text("POST_DATA", a[kvPostdata]);
    text("LAST_CHARSET", a[kvLastCharSet]);
    text("FEEDURL", a[kvFeedurl]);
    flag("PERSONAL_TOOLBAR_FOLDER", &i == bar_);
    flag("FOLDER_GROUP", a[kvAutotab].toBool());
    if (!i.isSeparator())
        text("ID", a[kvPersistentIdentifier]);
    if (i.isSeparator()) {
        const Value &name = a[kvName];
        if (!name.isNil() && valueText(name) != separatorName())
            text("NAME", name);
    }
}

// One attribute of a tag as it stands in the text: its blanks before, its name and its value
// (quoted with either quote, unquoted, or none at all), so that the tag can be written again
// piece by piece.
struct TagAttribute {
    qsizetype start, nameStart, nameEnd;
    qsizetype valueStart, valueEnd;  // -1 for a bare name; inside the quotes of a quoted value
    qsizetype end;                   // after the value (and its closing quote)
};

template <typename Ch>
std::vector<TagAttribute> tagAttributes(const Text<Ch> &t, qsizetype from, qsizetype to)
{
    auto blank = [&](qsizetype i) {
        const char16_t c = t.at(i);
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    };
    std::vector<TagAttribute> list;
    qsizetype i = from;
    while (i < to) {
        TagAttribute a{i, i, i, -1, -1, i};
        while (i < to && blank(i))
            ++i;
        if (i >= to)
            break;
        a.nameStart = i;
        while (i < to && !blank(i) && t.at(i) != u'=')
            ++i;
        if (i == a.nameStart)
            ++i;  // a lone "=": taken as a name, so that the scan goes on
        a.nameEnd = a.end = i;
        qsizetype j = i;
        while (j < to && blank(j))
            ++j;
        if (j < to && t.at(j) == u'=' && a.nameEnd > a.nameStart && t.at(a.nameStart) != u'=') {
            ++j;
            while (j < to && blank(j))
                ++j;
            if (j < to && (t.at(j) == u'"' || t.at(j) == u'\'')) {
                const qsizetype close = t.findBefore(t.at(j), j + 1, to);
                a.valueStart = j + 1;
                a.valueEnd = close < 0 ? to : close;
                a.end = close < 0 ? to : close + 1;
            } else {
                a.valueStart = j;
                while (j < to && !blank(j))
                    ++j;
                a.valueEnd = a.end = j;
            }
        }
        i = a.end;
        list.push_back(a);
    }
    return list;
}

// The text before the items of a file read, as a save writes it: as read, but declaring
// UTF-8, with its heading dated unixTime (every other attribute of the heading as read). Null
// when no heading follows the title.
QString headerForSaving(const QString &head, int unixTime)
{
    static const QString titleEnd = QStringLiteral("</TITLE>"), heading = QStringLiteral("<H1");
    const Text<char16_t> t(reinterpret_cast<const char16_t *>(head.utf16()), head.size());
    const qsizetype title = t.findCI(titleEnd, 0);
    const qsizetype h1 = title < 0 ? -1 : t.findCI(heading, title);
    const qsizetype gt = h1 < 0 ? -1 : t.find(u'>', h1);
    if (gt < 0)
        return QString();
    const QString date = QString::number(unixTime);
    QString tag = head.mid(h1, gt - h1);
    bool dated = false;
    const std::vector<TagAttribute> attrs = tagAttributes(t, h1 + 3, gt);
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
        if (it->valueStart < 0 || QStringView(head).mid(it->nameStart, it->nameEnd - it->nameStart)
                                          .compare(QLatin1String("LAST_MODIFIED"), Qt::CaseInsensitive) != 0)
            continue;
        tag.replace(it->valueStart - h1, it->valueEnd - it->valueStart, date);
        dated = true;
        break;
    }
    if (!dated)
        tag.insert((attrs.empty() ? h1 + 3 : attrs.back().end) - h1, QStringLiteral(" LAST_MODIFIED=\"%1\"").arg(date));
    const qsizetype cut = title + titleEnd.size();
    return headerDeclaringUtf8(head.left(cut), true) + head.mid(cut, h1 - cut) + tag + head.mid(gt);
}

// How each attribute the reader knows stands for an item value: the value it is written
// from, and how the reader reads it.
enum class AttrForm { Text, Date, Flag };
struct AttrItemKey {
    ItemKey value;
    AttrForm form;
};
constexpr AttrItemKey kAttrItemKeys[kAttrCount] = {
    {kvUrl, AttrForm::Text},         {kvAddDate, AttrForm::Date},  {kvLastVisited, AttrForm::Date},
    {kvLastModified, AttrForm::Date}, {kvFeedurl, AttrForm::Text}, {kvPostdata, AttrForm::Text},
    {kvShortcut, AttrForm::Text},     {kvFavicon, AttrForm::Text}, {kvInsidebar, AttrForm::Flag},
    {kvLastCharSet, AttrForm::Text},  {kvAutotab, AttrForm::Flag}, {kvPersistentIdentifier, AttrForm::Text},
    {kvName, AttrForm::Text},         {kvCount, AttrForm::Flag},  // the bar's mark: not an item value
};

// An item read from the text whose values changed (or that must move away from markup around
// it) is written from its text as read, so that nothing it was read with is lost: its
// attributes in the order read, each as read unless the item changed its value (one whose
// value the item no longer has goes; those the item gained follow the others, in the
// format's order), its name and description as read unless changed, its blanks, letter case
// and line ends as read.
template <typename Sink>
template <typename Ch>
bool Writer<Sink>::reshape(const Text<Ch> &t, const BmItem &i, const ItemValues &a, const Kept &k, int level,
                           bool elsewhere)
{
    const bool bookmark = i.isBookmark(), separator = i.isSeparator();
    // The item's own tag: the first "<A", "<H3" or "<HR" of its text, as the reader found it
    // (past the markup to no effect before it: a heading up to its end, a tag the reader does
    // not know up to its ">").
    qsizetype l = -1;
    for (qsizetype at = t.findBefore(u'<', k.ownStart, k.ownEnd); at >= 0 && at + 2 < k.ownEnd;) {
        const char16_t c1 = upperAscii(t.at(at + 1)), c2 = upperAscii(t.at(at + 2));
        if (bookmark ? (c1 == u'A' && (c2 == u' ' || c2 == u'>'))
                     : (c1 == u'H' && c2 == (separator ? u'R' : u'3'))) {
            l = at;
            break;
        }
        qsizetype next = at + 1;
        if (c1 == u'H' && c2 == u'1') {
            static const QString headingEnd = QStringLiteral("</H1>");
            const qsizetype gt = t.findBefore(u'>', at, k.ownEnd);
            next = gt < 0 ? -1 : t.findCI(headingEnd, gt + 1, k.ownEnd);
        } else if (!((c1 == u'D' && c2 == u'L') || (c1 == u'/' && c2 == u'D'))) {
            next = t.findBefore(u'>', at, k.ownEnd);
        }
        if (next < 0)
            return false;
        at = t.findBefore(u'<', next, k.ownEnd);
    }
    if (l < 0)
        return false;
    const qsizetype tagName = l + (bookmark ? 2 : 3);
    qsizetype gt, nameEnd = -1, after;  // the tag's ">", where the name ends, where the text after it starts
    if (bookmark) {
        static const QString endTag = QStringLiteral("</A>");
        nameEnd = k.nameUnclosed() ? k.ownEnd : t.findCI(endTag + e_, l + 1);
        if (nameEnd < 0 || nameEnd > k.ownEnd || (nameEnd == k.ownEnd && !k.nameUnclosed()))
            return false;
        gt = t.tagEnd(l, nameEnd);
        after = nameEnd;
    } else if (separator) {
        gt = t.findBefore(u'>', l, k.ownEnd);
        after = gt;
    } else {
        static const QString endTag = QStringLiteral("</H3>");
        nameEnd = k.nameUnclosed() ? k.ownEnd : t.findCI(endTag, l);
        if (nameEnd < 0 || nameEnd > k.ownEnd || (nameEnd == k.ownEnd && !k.nameUnclosed()))
            return false;
        gt = t.findBefore(u'>', l, nameEnd);  // a folder's tag is cut at its first ">"
        after = nameEnd;
    }
    if (gt < 0)
        return false;

    // What the reader took from the tag.
    const AttrValues<Ch> read(t, l, gt);
    const bool cutAtGt = !bookmark;
    auto current = [&](int key) -> const Value & {
        return kAttrItemKeys[key].value == kvCount ? Value::nil() : a[kAttrItemKeys[key].value];
    };
    // Whether the item's value of key is the one read (for the bar's mark: whether it is
    // still there to be written as read).
    auto asRead = [&](int key) {
        const Value &v = current(key);
        if (key == kPersonalToolbarFolder)
            return &i != bar_ || read.isTrue(kPersonalToolbarFolder);
        if (key == kName && separator && !read.has(kName))
            return v.isNil() || valueText(v) == separatorName();
        if (key == kId && separator && !read.has(kId))
            return true;  // never written on separators
        switch (kAttrItemKeys[key].form) {
        case AttrForm::Flag: return v.toBool() == read.isTrue(AttrKey(key));
        case AttrForm::Date:
            return read.has(AttrKey(key)) ? v.isDate() && wholeSeconds(v) == intValue(t, read.start[key], read.end[key])
                                          : v.isNil();
        case AttrForm::Text:
            if (key == kName && !read.has(kName))
                return true;  // the name stands between the tags
            return read.has(AttrKey(key)) ? !v.isNil() && read.sameText(AttrKey(key), valueText(v))
                                          : v.isNil();
        }
        return true;
    };
    auto writeValue = [&](int key) {
        switch (kAttrItemKeys[key].form) {
        case AttrForm::Flag: lit("true"); return;
        case AttrForm::Date: number(wholeSeconds(current(key))); return;
        case AttrForm::Text: attributeValue(valueText(current(key)), cutAtGt); return;
        }
    };
    // Whether the item has a value for key that the format writes.
    auto has = [&](int key) {
        if (key == kPersonalToolbarFolder)
            return &i == bar_;
        if (key == kId && separator)
            return false;
        if (key == kName)
            return separator && !current(key).isNil() && valueText(current(key)) != separatorName();
        return kAttrItemKeys[key].form == AttrForm::Flag ? current(key).toBool() : !current(key).isNil();
    };

    // The text before the tag: the blanks and "<DT>" as read, or the format's own where markup
    // to no effect before it must stay behind.
    if (elsewhere) {
        indent(level);
        lit("<DT>");
    } else {
        kept(k.ownStart, l);
    }
    kept(l, tagName);
    const std::vector<TagAttribute> attrs = tagAttributes(t, tagName, gt);
    bool carried[kAttrCount] = {};
    qsizetype last = tagName;
    for (const TagAttribute &attr : attrs) {
        int key = -1;
        if (attr.valueStart >= 0)
            for (int kk = 0; kk < kAttrCount; ++kk)
                if (read.has(AttrKey(kk)) && read.start[kk] == attr.valueStart) {
                    key = kk;
                    break;
                }
        last = attr.end;
        if (key < 0 || asRead(key)) {
            kept(attr.start, attr.end);
        } else if (has(key) || (key == kName && !separator && !current(key).isNil())) {
            kept(attr.start, attr.valueStart - 1);
            o_.ch('"');
            writeValue(key);
            o_.ch('"');
        }
        if (key >= 0)
            carried[key] = true;
    }
    // Values the item gained, in the format's order.
    static constexpr AttrKey kOrder[] = {kHref,      kAddDate,     kLastVisit,  kLastModified,          kShortcutUrl,
                                         kIcon,      kWebPanel,    kPostData,   kLastCharset,           kFeedUrl,
                                         kPersonalToolbarFolder, kFolderGroup, kId, kName};
    for (const AttrKey key : kOrder) {
        if (carried[key] || asRead(key) || !has(key))
            continue;
        o_.ch(' ');
        static const char *const names[kAttrCount] = {"HREF",      "ADD_DATE",    "LAST_VISIT",   "LAST_MODIFIED",
                                                      "FEEDURL",   "POST_DATA",   "SHORTCUTURL",  "ICON",
                                                      "WEB_PANEL", "LAST_CHARSET", "FOLDER_GROUP", "ID",
                                                      "NAME",      "PERSONAL_TOOLBAR_FOLDER"};
        lit(names[key]);
        lit("=\"");
        writeValue(key);
        o_.ch('"');
    }
    kept(last, gt);

    // The name between the tags.
    if (nameEnd >= 0) {
        kept(gt, gt + 1);
        const QString name = a[kvName].toString();
        if (read.has(kName) ? asRead(kName) : t.same(gt + 1, nameEnd, encodeEscapes(name, true)) ||
                                                  decodeEscapes(t.str(gt + 1, nameEnd), true) == name)
            kept(gt + 1, nameEnd);
        else
            o_.text(encodeEscapes(name, true));
        // The end tag the text lacks, written where the name ends.
        if (k.nameUnclosed()) {
            lit(bookmark ? "</A>" : "</H3>");
            endLine();
        }
    }

    // The description: the one read, the item's own, or none.
    const Value &comments = a[kvComments];
    // The last one read (each replaces the one before), looked for as the reader finds it: a
    // tag it does not know is passed over up to its ">", tags within it unread.
    qsizetype dd = -1;
    for (qsizetype at = t.findBefore(u'<', after + 1, k.ownEnd); at >= 0 && at + 2 < k.ownEnd;) {
        const char16_t c1 = upperAscii(t.at(at + 1)), c2 = upperAscii(t.at(at + 2));
        if (c1 == u'D' && c2 == u'D') {
            dd = at;
            at = t.findBefore(u'<', at + 1, k.ownEnd);
            continue;
        }
        qsizetype next = at + 1;
        if (!((c1 == u'D' && c2 == u'L') || (c1 == u'/' && c2 == u'D'))) {
            next = t.findBefore(u'>', at, k.ownEnd);
            if (next < 0)
                break;
        }
        at = t.findBefore(u'<', next, k.ownEnd);
    }
    ReaderNotes quiet;
    qsizetype textStart = 0, textEnd = 0;
    const QString readText = dd >= 0 ? descriptionText(t, dd, e_, &textStart, &textEnd, quiet) : QString();
    textStart = std::min<qsizetype>(textStart, k.ownEnd);
    textEnd = std::min<qsizetype>(textEnd, k.ownEnd);
    if (dd >= 0 ? !comments.isNil() && decodeEscapes(readText, false) == valueText(comments) : comments.isNil()) {
        kept(after, k.ownEnd);
        return true;
    }
    if (dd >= 0) {
        // Where the description's text as read ends: after its last line end.
        qsizetype stop = textEnd;
        while (stop > textStart && (t.at(stop - 1) == u' ' || t.at(stop - 1) == u'\t'))
            --stop;
        if (stop > textStart && (t.at(stop - 1) == u'\n' || t.at(stop - 1) == u'\r'))
            textEnd = stop;
        if (comments.isNil()) {
            // Gone, with the blanks before it on its line.
            qsizetype from = dd;
            while (from > after && (t.at(from - 1) == u' ' || t.at(from - 1) == u'\t'))
                --from;
            kept(after, from);
        } else {
            kept(after, textStart);
            o_.text(encodeEscapes(valueText(comments), false));
            endLine();
        }
        kept(textEnd, k.ownEnd);
        return true;
    }
    // A new description: after the item's line, before its list.
    qsizetype at = k.ownEnd;
    if (!bookmark && !separator) {
        static const QString listTag = QStringLiteral("<DL");
        const qsizetype list = t.findCI(listTag, after);
        if (list >= 0 && list < k.ownEnd) {
            at = list;
            while (at > after && (t.at(at - 1) == u' ' || t.at(at - 1) == u'\t'))
                --at;
        }
    }
    kept(after, at);
    description(a);
    kept(at, k.ownEnd);
    return true;
}

template <typename Sink>
void Writer<Sink>::item(const BmItem &top, int topLevel, const std::vector<const BmItem *> *topChildren,
                        const BmItem *topPrevious)
{
    // Depth first with a list of open containers in place of the call stack, so a tree of any
    // depth is written: open() writes an item's beginning and, for a container, leaves it
    // open here; its end is written once its children are.
    std::vector<Open> open;
    begin(top, topLevel, topChildren, topPrevious, open);
    while (!open.empty()) {
        Open &o = open.back();
        const size_t count = o.children ? o.children->size() : o.item->children().size();
        if (o.next < count) {
            const BmItem *child = o.children ? (*o.children)[o.next] : o.item->children()[o.next].get();
            const BmItem *previous = o.previous;
            const int level = o.level + 1;
            ++o.next;
            o.previous = child;
            begin(*child, level, nullptr, previous, open);  // o may move from here on
            continue;
        }
        const Open done = o;
        open.pop_back();
        end(done, open);
    }
}

template <typename Sink>
void Writer<Sink>::begin(const BmItem &i, int level, const std::vector<const BmItem *> *children,
                         const BmItem *previous, std::vector<Open> &open)
{
    const uint32_t type = i.nodeType();
    const ItemValues a(i);
    Kept keptText;
    const Kept *k = &i == root_ ? nullptr : recordFor(a, &keptText);
    // Markup to no effect before the item's text is written only between the same neighbours.
    const bool elsewhere = k && k->loose && (k->parent != quintptr(i.parent()) || k->previous != quintptr(previous));
    // Text without its end tag runs to the end of the file: it stands as read only while it
    // is still the last thing written, as the closing text of every container around it.
    if (k && !elsewhere && !reshapeAll_ && unchanged(i, a, *k) && (!k->nameUnclosed() || nothingFollows(open))) {
        kept(k->ownStart, k->ownEnd);
        if (type <= BmItem::kMaxContainerType)
            open.push_back({&i, level, nullptr, 0, nullptr, Open::KeptEnd, k->closeStart, k->closeEnd,
                            k->listUnclosed()});
        return;
    }
    const bool written = type <= BmItem::kMaxContainerType || type == BmItem::Bookmark || type == BmItem::Separator;
    if (k && written && reshaped(i, a, *k, level, elsewhere)) {
        if (type > BmItem::kMaxContainerType)
            return;
        if (k->hasList) {
            open.push_back({&i, level, nullptr, 0, nullptr, Open::KeptEnd, k->closeStart, k->closeEnd, k->listUnclosed()});
            return;
        }
        if (i.numberOfChildren() == 0)
            return;  // read without a list, and still without children
        indent(level);
        lit("<DL><p>");
        endLine();
        open.push_back({&i, level, nullptr, 0, nullptr, Open::ListEnd, 0, 0});
        return;
    }
    if (type == BmItem::Bookmark) {
        indent(level);
        lit("<DT><A");
        const Value &url = a[kvUrl];
        if (!url.isNil()) {
            lit(" HREF=\"");
            attributeValue(valueText(url), false);
            o_.ch('"');
        }
        attributes(i, a);
        o_.ch('>');
        o_.text(encodeEscapes(a[kvName].toString(), true));
        lit("</A>");
        endLine();
        description(a);
        return;
    }
    if (type == BmItem::Separator) {
        indent(level);
        lit("<HR");
        attributes(i, a);
        o_.ch('>');
        endLine();
        return;
    }
    if (type > BmItem::kMaxContainerType) {
        KxLog(0, "In creating XML data, found unknown tree node type");
        return;
    }
    QString savedHeader;
    if (&i == root_ && src_ && !restoring_)
        savedHeader = headerForSaving(bytesText_ ? bytesText_->str(0, headerEnd_) : wideText_->str(0, headerEnd_),
                                      wholeSeconds(Value(platform::Date::now())));
    if (&i == root_ && restoring_ && src_) {
        kept(0, headerEnd_);
    } else if (&i == root_ && !savedHeader.isNull()) {
        o_.text(savedHeader);
    } else if (&i == root_) {
        const Value *lastModified = nullptr;
        const Value now(platform::Date::now());
        if (restoring_) {
            const Value &d = props_.value(NetscapeHtmlCodec::kFileHeaderLastModifiedDate);
            if (!d.isNil())
                lastModified = &d;
        } else {
            lastModified = &now;
        }
        const Value &headerValue = props_.value(NetscapeHtmlCodec::kFileHeader);
        QString header = headerValue.toString();
        if (!restoring_)
            header = headerValue.isNil() ? kDefaultHeader : headerDeclaringUtf8(header, true);
        if (e_ != QLatin1String("\n"))
            header.replace(QLatin1Char('\n'), e_);
        o_.text(header);
        endLine();
        lit("<H1");
        if (lastModified) {
            lit(" LAST_MODIFIED=\"");
            number(wholeSeconds(*lastModified));
            o_.ch('"');
        }
        o_.ch('>');
        o_.text(props_.value(NetscapeHtmlCodec::kFileSubheader).toString());
        lit("</H1>");
        endLine();
        // The collection's own description, read after the heading, goes back there.
        if (a[kvComments].isNil())
            endLine();
        else
            description(a);
        lit("<DL><p>");
        endLine();
    } else {
        indent(level);
        lit("<DT><H3");
        attributes(i, a);
        o_.ch('>');
        o_.text(encodeEscapes(a[kvName].toString(), true));
        lit("</H3>");
        endLine();
        description(a);
        indent(level);
        lit("<DL><p>");
        endLine();
    }
    if (&i == root_ && src_)
        open.push_back({&i, level, children, 0, nullptr, Open::KeptEnd, trailerStart_, src_->size});
    else
        open.push_back({&i, level, children, 0, nullptr, Open::ListEnd, 0, 0});
}

template <typename Sink>
void Writer<Sink>::end(const Open &o, const std::vector<Open> &open)
{
    if (o.end == Open::KeptEnd && !(o.unclosed && !nothingFollows(open))) {
        kept(o.keptStart, o.keptEnd);
        return;
    }
    indent(o.level);
    lit("</DL><p>");
    endLine();
}

}  // namespace

namespace {

// The top-level items in the order they are written: the bar goes back to where it was read,
// or first for a save. Rendering changes nothing, so the items are written as they stand,
// without a working copy.
std::vector<const BmItem *> topLevelItems(const BmItem &root, const Dict &props, bool restoringAsRead,
                                          const BmItem **bar)
{
    std::vector<const BmItem *> list;
    list.reserve(root.children().size());
    *bar = nullptr;
    for (const BmItemPtr &child : root.children()) {
        if (child->isBookmarksBar() && !*bar)
            *bar = child.get();
        else
            list.push_back(child.get());
    }
    if (*bar) {
        const qsizetype at = restoringAsRead ? props.value(NetscapeHtmlCodec::kPositionBar).toInt() : 0;
        list.insert(list.begin() + std::clamp<qsizetype>(at, 0, qsizetype(list.size())), *bar);
    }
    return list;
}

// The text read, whose kept stretches are written back.
std::optional<Source> sourceFor(const Dict &props)
{
    const Value &text = props.value(NetscapeHtmlCodec::kSourceText);
    Source src;
    if (const QByteArray *bytes = text.dataIf()) {
        src.bytes = bytes->constData();
        src.size = bytes->size();
    } else if (const QString *string = text.stringIf()) {
        src.utf16 = reinterpret_cast<const char16_t *>(string->utf16());
        src.size = string->size();
    } else {
        return std::nullopt;
    }
    return src;
}

platform::StringEncoding encodingForWriting(const Dict &props, bool restoringAsRead)
{
    if (restoringAsRead) {
        const Value &used = props.value(NetscapeHtmlCodec::kStringEncodingUsed);
        if (used.isNumber() && platform::TextEncoding::isSupported(platform::StringEncoding(used.toInt())))
            return platform::StringEncoding(used.toInt());
    }
    return platform::kUTF8StringEncoding;
}

}  // namespace

namespace {

// The bytes of a whole file (see browserXMLDataFromRoot); reshapeAll: see Writer.
std::optional<QByteArray> render(const BmItem &root, const Dict &props, bool restoringAsRead, bool reshapeAll)
{
    const BmItem *bar = nullptr;
    const std::vector<const BmItem *> list = topLevelItems(root, props, restoringAsRead, &bar);
    const platform::StringEncoding encoding = encodingForWriting(props, restoringAsRead);
    const std::optional<Source> source = sourceFor(props);
    const Source *src = source ? &*source : nullptr;
    if (encoding == platform::kUTF8StringEncoding) {
        Utf8Sink sink;
        Writer<Utf8Sink>(sink, props, restoringAsRead, &root, bar, src, reshapeAll).item(root, 0, &list);
        if (sink.failed) {
            KxLog(0, "Bookmarks text cannot be written in encoding %@", KxHumanReadableStringEncoding(encoding));
            return std::nullopt;
        }
        return sink.take();
    }
    TextSink sink;
    Writer<TextSink>(sink, props, restoringAsRead, &root, bar, src, reshapeAll).item(root, 0, &list);
    QByteArray bytes;
    if (!platform::TextEncoding::encode(sink.out, encoding, &bytes)) {
        KxLog(0, "Bookmarks text cannot be written in encoding %@", KxHumanReadableStringEncoding(encoding));
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Every item is written the way a save writes an item that changed, so that the test fails
// where a save would lose or change what an item was read with.
bool NetscapeHtmlCodec::readBackIsIdentical(const BmItem &root, const Dict &props, const QByteArray &bytesRead)
{
    if (encodingForWriting(props, true) != platform::kUTF8StringEncoding)
        return render(root, props, true, true) == bytesRead;
    const BmItem *bar = nullptr;
    const std::vector<const BmItem *> list = topLevelItems(root, props, true, &bar);
    CompareSink sink(bytesRead);
    const std::optional<Source> src = sourceFor(props);
    Writer<CompareSink>(sink, props, true, &root, bar, src ? &*src : nullptr, true).item(root, 0, &list);
    return sink.finish();
}

std::optional<QByteArray> NetscapeHtmlCodec::browserXMLDataFromRoot(const BmItem &root, const Dict &props,
                                                                    bool restoringAsRead)
{
    return render(root, props, restoringAsRead, false);
}
