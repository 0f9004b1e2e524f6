#include "app/stores/NetscapeHtmlCodec.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"
#include "framework/KxTreeTransformer.h"
#include "platform/TextEncoding.h"

#include <QDateTime>

#include <climits>
#include <cmath>

using platform::Dict;
using platform::Value;

const QString NetscapeHtmlCodec::kStringEncodingStated = QStringLiteral("stringEncodingStated");
const QString NetscapeHtmlCodec::kStringEncodingUsed = QStringLiteral("stringEncodingUsed");
const QString NetscapeHtmlCodec::kEndLine = QStringLiteral("endLine");
const QString NetscapeHtmlCodec::kFileHeader = QStringLiteral("fileHeader");
const QString NetscapeHtmlCodec::kFileHeaderLastModifiedDate = QStringLiteral("fileHeaderLastModifiedDate");
const QString NetscapeHtmlCodec::kFileSubheader = QStringLiteral("fileSubheader");
const QString NetscapeHtmlCodec::kPositionBar = QStringLiteral("positionBar");
const QString NetscapeHtmlCodec::kFileFooter = QStringLiteral("fileFooter");

namespace {

constexpr qsizetype kNotFound = 2147483647;

const QString kKeyAddDate = QStringLiteral("adddate");
const QString kKeyAutotab = QStringLiteral("autotab");
const QString kKeyComments = QStringLiteral("comments");
const QString kKeyFavicon = QStringLiteral("favicon");
const QString kKeyFeedurl = QStringLiteral("feedurl");
const QString kKeyInsidebar = QStringLiteral("insidebar");
const QString kKeyLastCharSet = QStringLiteral("lastCharSet");
const QString kKeyLastModified = QStringLiteral("lastmodifieddate");
const QString kKeyLastVisited = QStringLiteral("lastvisiteddate");
const QString kKeyPostdata = QStringLiteral("postdata");
const QString kKeyShortcut = QStringLiteral("shortcut");

inline char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

inline bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || (c > 127 && QChar(c).category() == QChar::Separator_Space);
}

// The decoded text as a plain array, searched the way the format's readers search it: tags
// and end tags without regard to letter case.
class Text {
public:
    explicit Text(const QString &t) : s_(reinterpret_cast<const char16_t *>(t.utf16())), n_(t.size()), str_(t) {}

    qsizetype size() const { return n_; }
    char16_t at(qsizetype i) const { return s_[i]; }

    qsizetype find(char16_t c, qsizetype from) const
    {
        for (qsizetype i = from; i < n_; ++i)
            if (s_[i] == c)
                return i;
        return -1;
    }

    // needle: upper-case ASCII letters and other characters, compared letter case ignored.
    qsizetype findCI(const char16_t *needle, qsizetype len, qsizetype from, qsizetype to = -1) const
    {
        if (to < 0)
            to = n_;
        if (len == 0)
            return from;
        const char16_t first = needle[0];
        const bool firstIsLetter = first >= u'A' && first <= u'Z';
        for (qsizetype i = from; i + len <= to; ++i) {
            const char16_t c = s_[i];
            if (c != first && !(firstIsLetter && upperAscii(c) == first))
                continue;
            qsizetype j = 1;
            while (j < len && upperAscii(s_[i + j]) == needle[j])
                ++j;
            if (j == len)
                return i;
        }
        return -1;
    }
    qsizetype findCI(const QString &needle, qsizetype from, qsizetype to = -1) const
    {
        return findCI(reinterpret_cast<const char16_t *>(needle.utf16()), needle.size(), from, to);
    }

    QStringView view(qsizetype from, qsizetype to) const { return QStringView(s_ + from, to - from); }
    QString mid(qsizetype from, qsizetype to) const
    {
        if (from == 0 && to == n_)
            return str_;
        return QString(reinterpret_cast<const QChar *>(s_ + from), to - from);
    }

private:
    const char16_t *s_;
    qsizetype n_;
    const QString &str_;
};

// NSString's intValue: leading blanks, an optional sign, digits; saturated at the int range.
int intValue(QStringView v)
{
    qsizetype i = 0;
    while (i < v.size() && (v[i] == u' ' || v[i] == u'\t' || v[i] == u'\n' || v[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        negative = v[i++] == u'-';
    int64_t n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        n = n * 10 + (v[i].unicode() - u'0');
        if (n > int64_t(INT_MAX) + 1)
            break;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return int(n);
}

Value dateFromText(QStringView v)
{
    return Value(platform::Date::fromUnix(double(intValue(v))));
}

// Whole seconds since 1970 of a date value, fraction cut off.
int wholeSeconds(const Value &v)
{
    const double t = std::trunc(v.toDate().toUnix());
    if (!(t >= double(INT_MIN)))
        return INT_MIN;
    if (t > double(INT_MAX))
        return INT_MAX;
    return int(t);
}

// The attributes the reader knows, in the order it looks for them.
enum AttrKey {
    kHref, kAddDate, kLastVisit, kLastModified, kFeedUrl, kPostData, kShortcutUrl, kIcon, kWebPanel,
    kLastCharset, kFolderGroup, kId, kName, kPersonalToolbarFolder, kAttrCount
};
constexpr const char16_t *kAttrProbes[kAttrCount] = {
    u"HREF=\"", u"ADD_DATE=\"", u"LAST_VISIT=\"", u"LAST_MODIFIED=\"", u"FEEDURL=\"", u"POST_DATA=\"",
    u"SHORTCUTURL=\"", u"ICON=\"", u"WEB_PANEL=\"", u"LAST_CHARSET=\"", u"FOLDER_GROUP=\"", u"ID=\"",
    u"NAME=\"", u"PERSONAL_TOOLBAR_FOLDER=\"",
};

// The quoted attribute values of one tag's attribute text, each as the quoted-value scanner
// finds it: the first occurrence of KEY=" outside double quotes (letter case ignored), the
// value running to the next double quote. One pass over the text for all keys.
struct AttrValues {
    QStringView value[kAttrCount];
    bool found[kAttrCount] = {};

    explicit AttrValues(QStringView t)
    {
        static const struct Probe {
            const char16_t *text;
            qsizetype len;
        } probes[kAttrCount] = {
#define P(i) {kAttrProbes[i], qsizetype(std::char_traits<char16_t>::length(kAttrProbes[i]))}
            P(0), P(1), P(2), P(3), P(4), P(5), P(6), P(7), P(8), P(9), P(10), P(11), P(12), P(13),
#undef P
        };
        const char16_t *s = t.utf16();
        const qsizetype n = t.size();
        bool inQuotes = false;
        int left = kAttrCount;
        for (qsizetype i = 0; i < n && left > 0; ++i) {
            const char16_t c = s[i];
            if (c == u'"') {
                inQuotes = !inQuotes;
                continue;
            }
            if (inQuotes)
                continue;
            const char16_t u = upperAscii(c);
            for (int k = 0; k < kAttrCount; ++k) {
                if (found[k] || probes[k].text[0] != u || i + probes[k].len > n)
                    continue;
                qsizetype j = 1;
                while (j < probes[k].len && upperAscii(s[i + j]) == probes[k].text[j])
                    ++j;
                if (j != probes[k].len)
                    continue;
                const qsizetype start = i + j;
                qsizetype end = start;
                while (end < n && s[end] != u'"')
                    ++end;
                if (end < n) {
                    found[k] = true;
                    value[k] = QStringView(s + start, end - start);
                    --left;
                }
            }
        }
    }
    bool has(AttrKey k) const { return found[k]; }
    QString text(AttrKey k) const { return value[k].toString(); }
};

// Applies the Netscape attributes of one tag to an item.
void applyAttributes(BmItem &item, const AttrValues &a)
{
    if (a.has(kHref))
        item.setUrl(Value(a.text(kHref)));
    if (a.has(kAddDate))
        item.setObject(kKeyAddDate, dateFromText(a.value[kAddDate]));
    if (a.has(kLastVisit))
        item.setObject(kKeyLastVisited, dateFromText(a.value[kLastVisit]));
    if (a.has(kLastModified))
        item.setObject(kKeyLastModified, dateFromText(a.value[kLastModified]));
    if (a.has(kFeedUrl))
        item.setObject(kKeyFeedurl, Value(a.text(kFeedUrl)));
    if (a.has(kPostData))
        item.setObject(kKeyPostdata, Value(a.text(kPostData)));
    if (a.has(kShortcutUrl))
        item.setObject(kKeyShortcut, Value(a.text(kShortcutUrl)));
    if (a.has(kIcon))
        item.setObject(kKeyFavicon, Value(a.text(kIcon)));
    if (a.has(kWebPanel) && a.value[kWebPanel] == u"true")
        item.setObject(kKeyInsidebar, Value(true));
    if (a.has(kLastCharset))
        item.setObject(kKeyLastCharSet, Value(a.text(kLastCharset)));
    if (a.has(kFolderGroup) && a.value[kFolderGroup] == u"true")
        item.setObject(kKeyAutotab, Value(true));
    if (a.has(kId))
        item.setPersistentidentifier(Value(a.text(kId)));
    if (a.has(kName))
        item.setName(Value(a.text(kName)));
}

// The five escapes of names and descriptions; names also carry line ends as references.
QString encodeEscapes(const QString &text, bool lineEnds)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto special = [lineEnds](char16_t c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'' ||
               (lineEnds && (c == u'\n' || c == u'\r'));
    };
    while (i < n && !special(s[i]))
        ++i;
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 16);
    out.append(QStringView(s, i));
    for (; i < n; ++i) {
        switch (s[i]) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'\'': out.append(QLatin1String("&#39;")); break;
        case u'\n': out.append(lineEnds ? QLatin1String("&#10;") : QLatin1String("\n")); break;
        case u'\r': out.append(lineEnds ? QLatin1String("&#13;") : QLatin1String("\r")); break;
        default: out.append(QChar(s[i]));
        }
    }
    return out;
}

QString decodeEscapes(QStringView text, bool lineEnds)
{
    const qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    struct Ref {
        QLatin1String from;
        char16_t to;
        bool lineEnd;
    };
    static const Ref refs[] = {
        {QLatin1String("&#39;"), u'\'', false}, {QLatin1String("&quot;"), u'"', false},
        {QLatin1String("&lt;"), u'<', false},   {QLatin1String("&gt;"), u'>', false},
        {QLatin1String("&amp;"), u'&', false},  {QLatin1String("&#10;"), u'\n', true},
        {QLatin1String("&#13;"), u'\r', true},
    };
    QString out;
    out.reserve(text.size());
    out.append(text.left(amp));
    for (qsizetype i = amp; i < text.size();) {
        if (text[i] == u'&') {
            bool replaced = false;
            for (const Ref &r : refs) {
                if ((r.lineEnd && !lineEnds) || !text.mid(i).startsWith(r.from))
                    continue;
                out.append(QChar(r.to));
                i += r.from.size();
                replaced = true;
                break;
            }
            if (replaced)
                continue;
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

// An attribute value as written: as it stands, but nothing in it may end the value (a double
// quote), the line (line ends) or, in tags cut at their first ">", the tag.
void appendAttributeValue(QString &out, const QString &value, bool escapeGreaterThan)
{
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'\n': out.append(QLatin1String("&#10;")); break;
        case u'\r': out.append(QLatin1String("&#13;")); break;
        case u'>':
            if (escapeGreaterThan)
                out.append(QLatin1String("&gt;"));
            else
                out.append(ch);
            break;
        default: out.append(ch);
        }
    }
}

QString valueText(const Value &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNumber())
        return QString::number(v.toInt());
    return v.debugDescription();
}

const QString &separatorName()
{
    static const QString name = NetscapeHtmlCodec::defaultSeparatorName();
    return name;
}

// ------------------------------------------------------------------ reading

class Parser {
public:
    Parser(const QString &text, const QString &endLine, Dict &props, NetscapeHtmlCodec::ParseOutcome &out)
        : t_(text), e_(endLine), props_(props), out_(out)
    {
        endTagA_ = QStringLiteral("</A>") + endLine;
    }

    bool run(qsizetype from);

private:
    void noteApostrophe(QStringView raw)
    {
        if (raw.contains(u'\''))
            out_.apostropheTexts.append(raw.toString());
    }
    void append(const BmItemPtr &item)
    {
        item->setToQuendleParent(p_);
        t_item_ = item.get();
    }
    bool bookmark(qsizetype l);
    void description(qsizetype l);
    void folder(qsizetype l);
    void heading(qsizetype l);
    void separator(qsizetype l);

    Text t_;
    const QString &e_;
    Dict &props_;
    NetscapeHtmlCodec::ParseOutcome &out_;
    QString endTagA_;
    BmItem *p_ = nullptr;       // current parent
    BmItem *t_item_ = nullptr;  // last item made
    qsizetype pos_ = 0;
};

bool Parser::bookmark(qsizetype l)
{
    qsizetype end = t_.findCI(endTagA_, l);
    if (end < 0)
        end = t_.size();
    // The first ">" outside double quotes ends the tag.
    qsizetype gt = -1;
    bool inQuotes = false;
    for (qsizetype i = l; i < end; ++i) {
        const char16_t c = t_.at(i);
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (c == u'>' && !inQuotes) {
            gt = i;
            break;
        }
    }
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    append(item);
    if (gt < 0) {
        out_.failureName = QStringLiteral("Can't find closing > on token");
        out_.failureReason = QStringLiteral("Corrupt file.  tagEnd=%1.  Maybe the following item has a name which "
                                            "begins with an invalid UTF-8 sequence or a stray (unpaired) "
                                            "double-quote?\n\n%2")
                                 .arg(kNotFound)
                                 .arg(t_.view(l, std::min(end, l + 1024)));
        return false;
    }
    const QStringView raw = t_.view(gt + 1, end);
    noteApostrophe(raw);
    item->setName(Value(decodeEscapes(raw, true)));
    applyAttributes(*item, AttrValues(t_.view(l, gt)));
    pos_ = end + 1;
    return true;
}

void Parser::description(qsizetype l)
{
    qsizetype start = t_.find(u'>', l);
    start = start < 0 ? t_.size() : start + 1;
    qsizetype end = t_.find(u'<', start);
    if (end < 0)
        end = t_.size();
    qsizetype stop = end;
    while (stop > start && isBlank(t_.at(stop - 1)))
        --stop;
    QStringView text = t_.view(start, stop);
    if (text.endsWith(e_))
        text.chop(e_.size());
    else
        KxLog(0, "Error: Description not ending in line ending:\n%@", text.toString());
    noteApostrophe(text);
    t_item_->setComments(Value(decodeEscapes(text, false)));
    pos_ = end;
}

void Parser::folder(qsizetype l)
{
    static const QString endTag = QStringLiteral("</H3>");
    qsizetype end = t_.findCI(endTag, l);
    if (end < 0)
        end = t_.size();
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0 || gt > end)
        gt = end;
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Folder);
    append(item);
    const QStringView raw = gt < end ? t_.view(gt + 1, end) : QStringView();
    if (KxLogWants(5))
        KxLog(5, "Container:%@", raw.toString());
    noteApostrophe(raw);
    item->setName(Value(decodeEscapes(raw, true)));
    const AttrValues attrs(t_.view(l, gt));
    applyAttributes(*item, attrs);
    if (!out_.bar && attrs.has(kPersonalToolbarFolder) && attrs.value[kPersonalToolbarFolder] == u"true") {
        out_.bar = item;
        props_.insert(NetscapeHtmlCodec::kPositionBar, Value(p_->numberOfChildren() - 1));
    }
    pos_ = end + 1;
}

void Parser::heading(qsizetype l)
{
    static const QString endTag = QStringLiteral("</H1>");
    KxLog(5, "File Header!");
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    const AttrValues attrs(t_.view(l, gt));
    if (attrs.has(kLastModified))
        props_.insert(NetscapeHtmlCodec::kFileHeaderLastModifiedDate, dateFromText(attrs.value[kLastModified]));
    const qsizetype start = std::min(gt + 1, t_.size());
    qsizetype end = t_.findCI(endTag, start);
    if (end < 0)
        end = t_.size();
    const QString sub = t_.mid(start, end);
    props_.insert(NetscapeHtmlCodec::kFileSubheader, Value(sub));
    out_.root->setName(Value(sub));
    pos_ = end + 1;
}

void Parser::separator(qsizetype l)
{
    KxLog(5, "Separator!");
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Separator);
    append(item);
    item->setName(Value(separatorName()));
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    applyAttributes(*item, AttrValues(t_.view(l, gt)));
    pos_ = gt + 1;
}

bool Parser::run(qsizetype from)
{
    pos_ = from;
    p_ = out_.root.get();
    t_item_ = p_;
    const qsizetype n = t_.size();
    while (pos_ < n) {
        const qsizetype l = t_.find(u'<', pos_);
        if (l < 0 || l + 3 >= n)
            break;
        const char16_t c1 = upperAscii(t_.at(l + 1));
        const char16_t c2 = upperAscii(t_.at(l + 2));
        // "<A>" is a bookmark without attributes (written so for one without address).
        if (c1 == u'A' && (c2 == u' ' || c2 == u'>')) {
            if (!bookmark(l))
                return false;
        } else if (c1 == u'D' && c2 == u'D') {
            description(l);
        } else if (c1 == u'H' && c2 == u'3') {
            folder(l);
        } else if (c1 == u'D' && c2 == u'L') {
            if (t_item_->isContainer())
                p_ = t_item_;
            else
                KxLog(0, "A list after an item that holds none; its items stay with the list around it.");
            pos_ = l + 1;
        } else if (c1 == u'/' && c2 == u'D') {
            // A list end beyond the root's own closes nothing: what follows stays at root level.
            if (BmItem *up = p_->parent())
                p_ = up;
            else
                KxLog(0, "Ignoring a list end beyond the root.");
            pos_ = l + 1;
        } else if (c1 == u'H' && c2 == u'1') {
            heading(l);
        } else if (c1 == u'B' && c2 == u'O') {
            KxLog(5, "OmniWeb Bookmark Marker!");
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt + 1;
        } else if (c1 == u'H' && c2 == u'R') {
            separator(l);
        } else if (c1 == u'/' && c2 == u'B') {
            props_.insert(NetscapeHtmlCodec::kFileFooter, Value(t_.mid(l, n)));
            break;
        } else {
            const bool quiet = (c1 == u'D' && c2 == u'T') || (c1 == u'P' && c2 == u'>');
            if (!quiet)
                KxLog(0, "Unknown tokenPrefix: %@", t_.view(l, l + 3).toString().toUpper());
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt;
        }
    }
    return true;
}

// ------------------------------------------------------------------ writing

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
    const Text t(header);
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
        if (t.view(start, end).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return header;
        return header.left(start) + QStringLiteral("UTF-8") + header.mid(end);
    }
    static const QString title = QStringLiteral("<TITLE");
    qsizetype before = t.findCI(title, 0);
    if (before < 0)
        before = header.size();
    return header.left(before) + kMetaUtf8 + header.mid(before);
}

class Writer {
public:
    Writer(const Dict &props, bool restoring, const BmItem *root, const BmItem *bar)
        : props_(props), restoring_(restoring), root_(root), bar_(bar)
    {
        const Value &endLine = props.value(NetscapeHtmlCodec::kEndLine);
        e_ = restoring && endLine.isString() ? endLine.toString() : QStringLiteral("\n");
    }

    void item(const BmItem &i, int level);
    QString out;

private:
    void indent(int level)
    {
        for (int k = 0; k < level; ++k)
            out.append(QLatin1String("    "));
    }
    void attributes(const BmItem &i);
    void description(const BmItem &i)
    {
        const Value &c = i.objectForKey(kKeyComments);
        if (c.isNil())
            return;
        out.append(QLatin1String("<DD>"));
        out.append(encodeEscapes(valueText(c), false));
        out.append(e_);
    }

    const Dict &props_;
    bool restoring_;
    const BmItem *root_;
    const BmItem *bar_;
    QString e_;
};

void Writer::attributes(const BmItem &i)
{
    const bool cutAtGt = !i.isBookmark();
    auto text = [&](const char *name, const Value &v) {
        if (v.isNil())
            return;
        out.append(QLatin1Char(' '));
        out.append(QLatin1String(name));
        out.append(QLatin1String("=\""));
        appendAttributeValue(out, valueText(v), cutAtGt);
        out.append(QLatin1Char('"'));
    };
    auto date = [&](const char *name, const Value &v) {
        if (v.isNil())
            return;
        out.append(QLatin1Char(' '));
        out.append(QLatin1String(name));
        out.append(QLatin1String("=\""));
        out.append(QString::number(wholeSeconds(v)));
        out.append(QLatin1Char('"'));
    };
    auto flag = [&](const char *name, bool on) {
        if (!on)
            return;
        out.append(QLatin1Char(' '));
        out.append(QLatin1String(name));
        out.append(QLatin1String("=\"true\""));
    };
    date("ADD_DATE", i.objectForKey(kKeyAddDate));
    date("LAST_VISIT", i.objectForKey(kKeyLastVisited));
    date("LAST_MODIFIED", i.objectForKey(kKeyLastModified));
    text("SHORTCUTURL", i.objectForKey(kKeyShortcut));
    text("ICON", i.objectForKey(kKeyFavicon));
    flag("WEB_PANEL", i.objectForKey(kKeyInsidebar).toBool());
    text("POST_DATA", i.objectForKey(kKeyPostdata));
    text("LAST_CHARSET", i.objectForKey(kKeyLastCharSet));
    text("FEEDURL", i.objectForKey(kKeyFeedurl));
    flag("PERSONAL_TOOLBAR_FOLDER", &i == bar_);
    flag("FOLDER_GROUP", i.objectForKey(kKeyAutotab).toBool());
    if (!i.isSeparator())
        text("ID", i.objectForKey(BmItem::kPersistentIdentifier));
    if (i.isSeparator()) {
        const Value &name = i.objectForKey(BmItem::kName);
        if (!name.isNil() && valueText(name) != separatorName())
            text("NAME", name);
    }
}

void Writer::item(const BmItem &i, int level)
{
    const uint32_t type = i.nodeType();
    if (type == BmItem::Bookmark) {
        indent(level);
        out.append(QLatin1String("<DT><A"));
        const Value &url = i.objectForKey(BmItem::kUrl);
        if (!url.isNil()) {
            out.append(QLatin1String(" HREF=\""));
            appendAttributeValue(out, valueText(url), false);
            out.append(QLatin1Char('"'));
        }
        attributes(i);
        out.append(QLatin1Char('>'));
        out.append(encodeEscapes(i.name(), true));
        out.append(QLatin1String("</A>"));
        out.append(e_);
        description(i);
        return;
    }
    if (type == BmItem::Separator) {
        indent(level);
        out.append(QLatin1String("<HR"));
        attributes(i);
        out.append(QLatin1Char('>'));
        out.append(e_);
        return;
    }
    if (type > BmItem::kMaxContainerType) {
        KxLog(0, "In creating XML data, found unknown tree node type");
        return;
    }
    if (&i == root_) {
        QString last;
        if (restoring_) {
            const Value &d = props_.value(NetscapeHtmlCodec::kFileHeaderLastModifiedDate);
            if (!d.isNil())
                last = QStringLiteral(" LAST_MODIFIED=\"%1\"").arg(wholeSeconds(d));
        } else {
            last = QStringLiteral(" LAST_MODIFIED=\"%1\"").arg(wholeSeconds(Value(platform::Date::now())));
        }
        const Value &headerValue = props_.value(NetscapeHtmlCodec::kFileHeader);
        QString header = headerValue.toString();
        if (!restoring_)
            header = headerValue.isNil() ? kDefaultHeader : headerDeclaringUtf8(header);
        if (restoring_ && e_ != QLatin1String("\n"))
            header.replace(QLatin1Char('\n'), e_);
        out.append(header);
        out.append(e_);
        out.append(QLatin1String("<H1"));
        out.append(last);
        out.append(QLatin1Char('>'));
        out.append(props_.value(NetscapeHtmlCodec::kFileSubheader).toString());
        out.append(QLatin1String("</H1>"));
        out.append(e_);
        out.append(e_);
        out.append(QLatin1String("<DL><p>"));
        out.append(e_);
    } else {
        indent(level);
        out.append(QLatin1String("<DT><H3"));
        attributes(i);
        out.append(QLatin1Char('>'));
        out.append(encodeEscapes(i.name(), true));
        out.append(QLatin1String("</H3>"));
        out.append(e_);
        description(i);
        indent(level);
        out.append(QLatin1String("<DL><p>"));
        out.append(e_);
    }
    for (const BmItemPtr &child : i.children())
        item(*child, level + 1);
    indent(level);
    out.append(QLatin1String("</DL><p>"));
    out.append(e_);
}

// One item with the same node type, attributes and identifiers, without children.
BmItemPtr reformatToSameFormatSameParentsSameIDs(const BmItemPtr &item, const Value *)
{
    BmItemPtr copy = BmItem::bmItemNodeType(item->nodeType());
    copy->reserveAttributes(item->attributes().size());
    copy->addEntriesFromDictionary(item->attributes());
    if (item->hasChildrenList())
        copy->setChildren(BmItemList{});
    return copy;
}

}  // namespace

// ------------------------------------------------------------------ public

QString NetscapeHtmlCodec::defaultSeparatorName()
{
    static const QString key = QStringLiteral("001_Camino_separator");
    const QString name = KxLocalizedStringForKey(key);
    return name == key ? QString() : name;
}

QString NetscapeHtmlCodec::stringByEncodingWithAmpEscapes(const QString &text)
{
    return encodeEscapes(text, false);
}

QString NetscapeHtmlCodec::stringByDecodingAmpEscapes(const QString &text)
{
    return decodeEscapes(text, false);
}

NetscapeHtmlCodec::ParseOutcome NetscapeHtmlCodec::parseData(const QByteArray *data, Dict &props)
{
    ParseOutcome out;
    out.root = BmItem::bmItemNodeType(BmItem::Root);
    if (!data) {
        out.result = kResultNoData;
        return out;
    }
    QString text;
    platform::StringEncoding stated = platform::kNoStringEncoding;
    platform::StringEncoding used = platform::kNoStringEncoding;
    QString endLine = KxLineEndingLF;
    const int decoded = KxDecodeTextFileData(data, &text, &stated, &used, &endLine);
    props.insert(kStringEncodingStated, Value(stated));
    props.insert(kStringEncodingUsed, Value(used));
    props.insert(kEndLine, Value(endLine));
    if (text.contains(QLatin1String("<HR ID="))) {
        out.repairFirefoxSeparators = true;
        KxLog(0, "Will repair Firefox bookmarks with identifiers in separators.");
    }
    if (decoded != 0) {
        out.result = decoded;
        return out;
    }

    props.remove(kFileHeaderLastModifiedDate);
    const Text t(text);
    static const QString titleEnd = QStringLiteral("</TITLE>");
    const qsizetype titleAt = t.findCI(titleEnd, 0);
    if (titleAt < 0) {
        out.result = kResultCorrupt;
        out.failureName = QStringLiteral("No title");
        out.failureReason = QStringLiteral("Corrupt file.  The file has no </TITLE> and so no header.");
        return out;
    }
    QString header = text.left(titleAt) + titleEnd;
    if (endLine != KxLineEndingLF)
        header.replace(endLine, KxLineEndingLF);
    if (KxLogWants(5))
        KxLog(5, "fileHeader = %@", header);
    props.insert(kFileHeader, Value(header));

    Parser parser(text, endLine, props, out);
    // The scan goes on at the last character of the title end tag.
    if (!parser.run(titleAt + titleEnd.size() - 1)) {
        out.result = kResultCorrupt;
        return out;
    }
    KxLog(5, "Parsing file data complete.");
    return out;
}

void NetscapeHtmlCodec::installBar(BmItem &root, const BmItemPtr &bar)
{
    if (!bar)
        return;
    bar->setNodeType(BmItem::Bar);
    bar->moveToQuendleParentAtIndex(&root, 0);
}

std::optional<QByteArray> NetscapeHtmlCodec::browserXMLDataFromRoot(const BmItem &root, const Dict &props,
                                                                    bool restoringAsRead)
{
    const KxTreeTransformer<BmItemPtr, BmItemPtr> transformer(
        reformatToSameFormatSameParentsSameIDs, [](const BmItemPtr &item) { return item->children(); },
        [](BmItemPtr &child, BmItemPtr &parent) {
            if (parent)
                child->moveToQuendleParent(parent);
        });
    BmItemList list;
    list.reserve(root.children().size());
    BmItemPtr bar;
    for (const BmItemPtr &child : root.children()) {
        BmItemPtr copy = transformer.deepTransformedCopyOf(child);
        if (!copy)
            continue;
        if (copy->isBookmarksBar() && !bar)
            bar = copy;
        else
            list.push_back(std::move(copy));
    }
    if (bar) {
        const qsizetype at = restoringAsRead ? props.value(kPositionBar).toInt() : 0;
        list.insert(list.begin() + std::clamp<qsizetype>(at, 0, qsizetype(list.size())), bar);
    }
    BmItemPtr top = BmItem::bmItemNodeType(BmItem::Root);
    top->setChildren(std::move(list));

    Writer writer(props, restoringAsRead, top.get(), bar.get());
    writer.item(*top, 0);

    platform::StringEncoding encoding = platform::kUTF8StringEncoding;
    if (restoringAsRead) {
        const Value &used = props.value(kStringEncodingUsed);
        if (used.isNumber() && platform::TextEncoding::isSupported(platform::StringEncoding(used.toInt())))
            encoding = platform::StringEncoding(used.toInt());
    }
    QByteArray bytes;
    if (!platform::TextEncoding::encode(writer.out, encoding, &bytes)) {
        KxLog(0, "Bookmarks text cannot be written in encoding %@", KxHumanReadableStringEncoding(encoding));
        return std::nullopt;
    }
    return bytes;
}
