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
const QString kMetaUtf8 =
    QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n");
const QString kDefaultHeader = QStringLiteral(
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n") + kMetaUtf8 + QStringLiteral("<TITLE>Bookmarks</TITLE>");

// The header of a real save: its charset declaration names UTF-8; one is added before the
// title when it has none.
QString headerDeclaringUtf8(const QString &header)
{
    static const QString charset = QStringLiteral("CHARSET=");
    const Text<char16_t> t(reinterpret_cast<const char16_t *>(header.utf16()), header.size());
    const qsizetype at = t.findCI(charset, 0);
    if (at >= 0) {
        const qsizetype start = at + charset.size();
        qsizetype end = start;
        while (end < t.size()) {
            const char16_t c = t.at(end);
            if (c == u'"' || c == u'\'' || c == u';' || c == u'>' || c == u' ' || c == u'\t' || c == u'\n' ||
                c == u'\r')
                break;
            ++end;
        }
        if (t.str(start, end).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return header;
        return header.left(start) + QStringLiteral("UTF-8") + header.mid(end);
    }
    static const QString title = QStringLiteral("<TITLE");
    qsizetype before = t.findCI(title, 0);
    if (before < 0)
        before = header.size();
    return header.left(before) + kMetaUtf8 + header.mid(before);
}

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
    Writer(Sink &sink, const Dict &props, bool restoring, const BmItem *root, const BmItem *bar, const Source *src)
        : o_(sink), props_(props), restoring_(restoring), root_(root), bar_(bar), src_(src)
    {
        if (src_) {
            reading_ = props.value(NetscapeHtmlCodec::kSourceReading).toInt();
            table_ = props.value(NetscapeHtmlCodec::kSourceKept).dataIf();
            headerEnd_ = props.value(NetscapeHtmlCodec::kSourceHeaderEnd).toInt();
            trailerStart_ = props.value(NetscapeHtmlCodec::kSourceTrailerStart).toInt();
            if (!src_->holds(0, headerEnd_) || !src_->holds(headerEnd_, trailerStart_))
                src_ = nullptr;
        }
        const Value &endLine = props.value(NetscapeHtmlCodec::kEndLine);
        e_ = restoring && endLine.isString() ? endLine.toString() : QStringLiteral("\n");
        eAscii_ = e_.toLatin1();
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
    };
    void begin(const BmItem &i, int level, const std::vector<const BmItem *> *children, const BmItem *previous,
               std::vector<Open> &open);
    void end(const Open &o);
    void lit(const char *s) { o_.ascii(s, qsizetype(std::strlen(s))); }
    void kept(qsizetype from, qsizetype to)
    {
        if (src_->bytes)
            o_.utf8(src_->bytes + from, to - from);
        else
            o_.text(QStringView(src_->utf16 + from, to - from));
    }
    // The item's kept text when it belongs to the text read and the item still has the
    // values it was read with; null otherwise.
    const Kept *keptFor(const BmItem &i, const ItemValues &a, Kept *k) const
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
        // A folder read without a list has no place for children.
        if (i.isContainer() && !k->hasList && i.numberOfChildren() > 0)
            return nullptr;
        if (keptSignature(i, a, &i == bar_) != k->signature)
            return nullptr;
        return k;
    }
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
    // the line (line ends) or, in tags cut at their first ">", the tag.
    void attributeValue(const QString &value, bool escapeGreaterThan)
    {
        qsizetype i = 0;
        const qsizetype n = value.size();
        while (i < n) {
            const char16_t c = value.at(i).unicode();
            if (c == u'"' || c == u'\n' || c == u'\r' || (escapeGreaterThan && c == u'>'))
                break;
            ++i;
        }
        if (i == n) {
            o_.text(value);
            return;
        }
        QString escaped;
        escaped.reserve(n + 16);
        for (const QChar ch : value) {
            switch (ch.unicode()) {
            case u'"': escaped.append(QLatin1String("&quot;")); break;
            case u'\n': escaped.append(QLatin1String("&#10;")); break;
            case u'\r': escaped.append(QLatin1String("&#13;")); break;
            case u'>':
                escaped.append(escapeGreaterThan ? QLatin1String("&gt;") : QLatin1String(">"));
                break;
            default: escaped.append(ch);
            }
        }
        o_.text(escaped);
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
        end(done);
    }
}

template <typename Sink>
void Writer<Sink>::begin(const BmItem &i, int level, const std::vector<const BmItem *> *children,
                         const BmItem *previous, std::vector<Open> &open)
{
    const uint32_t type = i.nodeType();
    const ItemValues a(i);
    Kept keptText;
    const Kept *k = &i == root_ ? nullptr : keptFor(i, a, &keptText);
    if (k && k->loose && (k->parent != quintptr(i.parent()) || k->previous != quintptr(previous)))
        k = nullptr;
    if (k && type <= BmItem::kMaxContainerType) {
        kept(k->ownStart, k->ownEnd);
        open.push_back({&i, level, nullptr, 0, nullptr, Open::KeptEnd, k->closeStart, k->closeEnd});
        return;
    }
    if (k) {
        kept(k->ownStart, k->ownEnd);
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
    if (&i == root_ && restoring_ && src_) {
        kept(0, headerEnd_);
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
            header = headerValue.isNil() ? kDefaultHeader : headerDeclaringUtf8(header);
        if (restoring_ && e_ != QLatin1String("\n"))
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
        endLine();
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
void Writer<Sink>::end(const Open &o)
{
    if (o.end == Open::KeptEnd) {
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

// The text read, when its kept stretches may be written: always for the read-back rendering;
// for a save, when the file's line end is the one a save writes.
std::optional<Source> sourceFor(const Dict &props, bool restoringAsRead)
{
    const Value &text = props.value(NetscapeHtmlCodec::kSourceText);
    if (!restoringAsRead && props.value(NetscapeHtmlCodec::kEndLine).toString() != KxLineEndingLF)
        return std::nullopt;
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

bool NetscapeHtmlCodec::readBackIsIdentical(const BmItem &root, const Dict &props, const QByteArray &bytesRead)
{
    if (encodingForWriting(props, true) != platform::kUTF8StringEncoding)
        return browserXMLDataFromRoot(root, props, true) == bytesRead;
    const BmItem *bar = nullptr;
    const std::vector<const BmItem *> list = topLevelItems(root, props, true, &bar);
    CompareSink sink(bytesRead);
    const std::optional<Source> src = sourceFor(props, true);
    Writer<CompareSink>(sink, props, true, &root, bar, src ? &*src : nullptr).item(root, 0, &list);
    return sink.finish();
}

std::optional<QByteArray> NetscapeHtmlCodec::browserXMLDataFromRoot(const BmItem &root, const Dict &props,
                                                                    bool restoringAsRead)
{
    const BmItem *bar = nullptr;
    const std::vector<const BmItem *> list = topLevelItems(root, props, restoringAsRead, &bar);
    const platform::StringEncoding encoding = encodingForWriting(props, restoringAsRead);
    const std::optional<Source> source = sourceFor(props, restoringAsRead);
    const Source *src = source ? &*source : nullptr;
    if (encoding == platform::kUTF8StringEncoding) {
        Utf8Sink sink;
        Writer<Utf8Sink>(sink, props, restoringAsRead, &root, bar, src).item(root, 0, &list);
        if (sink.failed) {
            KxLog(0, "Bookmarks text cannot be written in encoding %@", KxHumanReadableStringEncoding(encoding));
            return std::nullopt;
        }
        return sink.take();
    }
    TextSink sink;
    Writer<TextSink>(sink, props, restoringAsRead, &root, bar, src).item(root, 0, &list);
    QByteArray bytes;
    if (!platform::TextEncoding::encode(sink.out, encoding, &bytes)) {
        KxLog(0, "Bookmarks text cannot be written in encoding %@", KxHumanReadableStringEncoding(encoding));
        return std::nullopt;
    }
    return bytes;
}
