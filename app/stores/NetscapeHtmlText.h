#pragma once

// What the reader and the writer of the Netscape bookmark file and its OmniWeb dialect share:
// the text searched the way the readers search it, the attribute values of one tag, the
// escapes of names and descriptions, the values an item is written from, the records of the
// text an item was read from, and the notes a reader keeps for its log.

#include "app/stores/NetscapeHtmlCodec.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/TextEncoding.h"
#include "platform/Value.h"

#include <QAnyStringView>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace netscapehtml {

using platform::Dict;
using platform::Value;

constexpr qsizetype kNotFound = 2147483647;

inline const QString kKeyAddDate = QStringLiteral("adddate");
inline const QString kKeyAutotab = QStringLiteral("autotab");
inline const QString kKeyComments = QStringLiteral("comments");
inline const QString kKeyFavicon = QStringLiteral("favicon");
inline const QString kKeyFeedurl = QStringLiteral("feedurl");
inline const QString kKeyInsidebar = QStringLiteral("insidebar");
inline const QString kKeyLastCharSet = QStringLiteral("lastCharSet");
inline const QString kKeyLastModified = QStringLiteral("lastmodifieddate");
inline const QString kKeyLastVisited = QStringLiteral("lastvisiteddate");
inline const QString kKeyPostdata = QStringLiteral("postdata");
inline const QString kKeyShortcut = QStringLiteral("shortcut");

inline char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

inline bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || (c > 127 && QChar(c).category() == QChar::Separator_Space);
}

// The references attribute values are written with: for what would end the value, the tag or
// the line, and for an "&" that would otherwise begin one of them. Readers take them back as
// the characters, so that any value writes and reads back the same; other "&" text stays as
// it stands.
struct AttributeReference {
    QLatin1String text;
    char16_t c;
};
inline constexpr AttributeReference kAttributeReferences[] = {
    {QLatin1String("&quot;"), u'"'}, {QLatin1String("&lt;"), u'<'},  {QLatin1String("&gt;"), u'>'},
    {QLatin1String("&#9;"), u'\t'},  {QLatin1String("&#10;"), u'\n'}, {QLatin1String("&#13;"), u'\r'},
    {QLatin1String("&#32;"), u' '},  {QLatin1String("&#38;"), u'&'},  {QLatin1String("&#61;"), u'='},
};

// The reference at s[i] (an "&"), or null.
inline const AttributeReference *attributeReferenceAt(QStringView s, qsizetype i)
{
    if (i + 3 >= s.size() || s[i] != u'&')
        return nullptr;
    for (const AttributeReference &r : kAttributeReferences)
        if (s.mid(i).startsWith(r.text))
            return &r;
    return nullptr;
}

// An attribute value as the readers take it: its references replaced by their characters.
inline QString decodeAttributeValue(const QString &value)
{
    qsizetype i = value.indexOf(u'&');
    if (i < 0)
        return value;
    QString out = value.left(i);
    out.reserve(value.size());
    for (; i < value.size(); ++i) {
        if (const AttributeReference *r = value[i] == u'&' ? attributeReferenceAt(value, i) : nullptr) {
            out += QChar(r->c);
            i += r->text.size() - 1;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The file as a plain array, searched the way the format's readers search it: tags and end
// tags without regard to letter case. Ch is char16_t for decoded text, or char for the bytes
// of a UTF-8 (or ASCII) file, whose markup characters are all single bytes; values are turned
// into text as they are taken.
template <typename Ch>
class Text {
public:
    Text(const Ch *s, qsizetype n) : s_(s), n_(n) {}

    qsizetype size() const { return n_; }
    char16_t at(qsizetype i) const { return char16_t(std::make_unsigned_t<Ch>(s_[i])); }
    const Ch *data() const { return s_; }

    // The first c at or after from, or -1. Searches to the end of the text are remembered, so
    // that the readers, which ask again and again for the same character from places a little
    // further on, look at each character about once.
    qsizetype find(char16_t c, qsizetype from) const
    {
        Memo &m = memo(c, QString());
        if (m.covers(from))
            return m.result;
        return m.remember(from, findBefore(c, from, n_));
    }

    // The first c in [from, to), or -1.
    qsizetype findBefore(char16_t c, qsizetype from, qsizetype to) const
    {
        to = std::min(to, n_);
        if (from >= to)
            return -1;
        if constexpr (sizeof(Ch) == 1) {
            const void *hit = std::memchr(s_ + from, int(c), size_t(to - from));
            return hit ? static_cast<const Ch *>(hit) - s_ : -1;
        } else {
            for (qsizetype i = from; i < to; ++i)
                if (s_[i] == c)
                    return i;
            return -1;
        }
    }

    // needle: upper-case ASCII letters and other ASCII characters, letter case ignored.
    qsizetype findCI(const char16_t *needle, qsizetype len, qsizetype from, qsizetype to = -1) const
    {
        if (to < 0)
            to = n_;
        if (len == 0)
            return from;
        const char16_t first = needle[0];
        const bool firstIsLetter = first >= u'A' && first <= u'Z';
        for (qsizetype i = from; i + len <= to; ++i) {
            if (!firstIsLetter) {
                i = find(first, i);
                if (i < 0 || i + len > to)
                    return -1;
            } else if (upperAscii(at(i)) != first) {
                continue;
            }
            qsizetype j = 1;
            while (j < len && upperAscii(at(i + j)) == needle[j])
                ++j;
            if (j == len)
                return i;
        }
        return -1;
    }
    qsizetype findCI(const QString &needle, qsizetype from, qsizetype to = -1) const
    {
        const char16_t *chars = reinterpret_cast<const char16_t *>(needle.utf16());
        if (to >= 0 && to < n_)
            return findCI(chars, needle.size(), from, to);
        Memo &m = memo(0, needle);
        if (m.covers(from))
            return m.result;
        return m.remember(from, findCI(chars, needle.size(), from, n_));
    }
    // The first needle (ASCII, letter case as it stands) at or after from, or -1; remembered
    // as find is.
    qsizetype findExact(const QString &needle, qsizetype from) const
    {
        Memo &m = memo(1, needle);
        if (m.covers(from))
            return m.result;
        qsizetype found = -1;
        const qsizetype len = needle.size();
        for (qsizetype i = find(needle.at(0).unicode(), std::max<qsizetype>(from, 0)); i >= 0 && i + len <= n_;
             i = find(needle.at(0).unicode(), i + 1)) {
            qsizetype j = 1;
            while (j < len && at(i + j) == needle.at(j).unicode())
                ++j;
            if (j == len) {
                found = i;
                break;
            }
        }
        return m.remember(from, found);
    }

    // The first ">" in [from, to) outside double quotes, or -1 (none after a quote left open).
    qsizetype tagEnd(qsizetype from, qsizetype to) const
    {
        to = std::min(to, n_);
        if constexpr (sizeof(Ch) == 1) {
            // From one ">" to the next, each taken when an even number of quotes come before it.
            bool quoted = false;
            for (qsizetype i = from; i < to;) {
                const qsizetype close = findBefore(u'>', i, to);
                if (close < 0)
                    return -1;
                quoted ^= oddQuotes(i, close);
                if (!quoted)
                    return close;
                i = close + 1;
            }
            return -1;
        } else {
            bool quoted = false;
            for (qsizetype i = from; i < to; ++i) {
                if (s_[i] == u'"')
                    quoted = !quoted;
                else if (s_[i] == u'>' && !quoted)
                    return i;
            }
            return -1;
        }
    }
    // Whether [from, to) of bytes holds an odd number of double quotes, eight bytes at a time.
    bool oddQuotes(qsizetype from, qsizetype to) const
    {
        static_assert(sizeof(Ch) == 1);
        constexpr quint64 kQuotes = 0x2222222222222222ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        quint64 marks = 0;  // the parity of the quotes at each byte's high bit
        qsizetype i = from;
        for (; i + 8 <= to; i += 8) {
            quint64 w;
            std::memcpy(&w, s_ + i, sizeof w);
            const quint64 x = w ^ kQuotes;                   // a zero byte for each quote
            marks ^= ~(((x & kLow7) + kLow7) | x | kLow7);  // exactly the high bits of those
        }
        marks ^= marks >> 32;
        marks ^= marks >> 16;
        marks ^= marks >> 8;
        bool odd = (marks & 0x80) != 0;
        for (; i < to; ++i)
            odd ^= s_[i] == '"';
        return odd;
    }

    bool contains(char16_t c, qsizetype from, qsizetype to) const
    {
        const qsizetype at = find(c, from);
        return at >= 0 && at < to;
    }
    bool equals(qsizetype from, qsizetype to, const char *ascii) const
    {
        const qsizetype len = qsizetype(std::strlen(ascii));
        if (to - from != len)
            return false;
        for (qsizetype i = 0; i < len; ++i)
            if (at(from + i) != char16_t(ascii[i]))
                return false;
        return true;
    }
    // Whether [from, to) holds exactly the text s (no text made).
    bool same(qsizetype from, qsizetype to, QStringView s) const
    {
        if (to < from)
            return s.isEmpty();
        if constexpr (sizeof(Ch) == 1)
            return QAnyStringView::equal(QUtf8StringView(s_ + from, to - from), s);
        else
            return QStringView(s_ + from, to - from) == s;
    }
    QString str(qsizetype from, qsizetype to) const
    {
        if (to <= from)
            return QString();
        if constexpr (sizeof(Ch) == 1) {
            return platform::textOfUtf8(s_ + from, to - from);
        } else {
            return QString(reinterpret_cast<const QChar *>(s_ + from), to - from);
        }
    }

private:
    // A search to the end of the text, asked from `from`: its answer holds for every start
    // between from and the place found (and for every later start when nothing was found).
    struct Memo {
        char16_t c = 0;
        QString needle;
        qsizetype from = -1;
        qsizetype result = -1;
        bool covers(qsizetype at) const { return from >= 0 && at >= from && (result < 0 || at <= result); }
        qsizetype remember(qsizetype at, qsizetype found)
        {
            from = std::max<qsizetype>(at, 0);
            result = found;
            return found;
        }
    };
    Memo &memo(char16_t c, const QString &needle) const
    {
        for (Memo &m : memos_)
            if (m.from >= 0 && m.c == c && m.needle == needle)
                return m;
        Memo &m = memos_[nextMemo_++ % memos_.size()];
        m = Memo{c, needle};
        return m;
    }

    const Ch *s_;
    qsizetype n_;
    mutable std::array<Memo, 12> memos_;  // more than the readers search for
    mutable size_t nextMemo_ = 0;
};

// NSString's intValue: leading blanks, an optional sign, digits; saturated at the int range.
template <typename Ch>
int intValue(const Text<Ch> &t, qsizetype i, qsizetype end)
{
    while (i < end && (t.at(i) == u' ' || t.at(i) == u'\t' || t.at(i) == u'\n' || t.at(i) == u'\r'))
        ++i;
    bool negative = false;
    if (i < end && (t.at(i) == u'-' || t.at(i) == u'+'))
        negative = t.at(i++) == u'-';
    int64_t n = 0;
    for (; i < end && t.at(i) >= u'0' && t.at(i) <= u'9'; ++i) {
        n = n * 10 + (t.at(i) - u'0');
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

template <typename Ch>
Value dateFromText(const Text<Ch> &t, qsizetype from, qsizetype to)
{
    return Value(platform::Date::fromUnix(double(intValue(t, from, to))));
}

// Whole seconds since 1970 of a date value, fraction cut off.
inline int wholeSeconds(const Value &v)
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
// value running to the next double quote. One pass over the text for all keys, which are
// looked for where a value opens ("=" and a quote outside quotes): a key found there is the
// one the scanner finds first, since no key holds a quote.
template <typename Ch>
struct AttrValues {
    const Text<Ch> &t;
    qsizetype start[kAttrCount];
    qsizetype end[kAttrCount];
    bool found[kAttrCount] = {};

    AttrValues(const Text<Ch> &text, qsizetype from, qsizetype to) : t(text)
    {
        int left = kAttrCount;
        for (qsizetype i = from; i < to && left > 0; ++i) {
            const char16_t c = t.at(i);
            if (c == u'"') {
                // Over the quoted text to its closing quote; keys are looked for outside.
                const qsizetype close = t.find(u'"', i + 1);
                if (close < 0 || close >= to)
                    break;
                i = close;
                continue;
            }
            if (c != u'=' || i + 1 >= to || t.at(i + 1) != u'"' || i == from)
                continue;
            const char16_t u = upperAscii(t.at(i - 1));
            if (u < u'A' || u > u'Z')
                continue;
            for (const int8_t *kp = byLastLetter()[u - u'A'].data(); *kp >= 0; ++kp) {
                const int k = *kp;
                const qsizetype len = nameLength()[k];
                const qsizetype at = i - len;
                if (found[k] || at < from)
                    continue;
                qsizetype j = 0;
                while (j < len && upperAscii(t.at(at + j)) == kAttrProbes[k][j])
                    ++j;
                if (j != len)
                    continue;
                const qsizetype valueEnd = t.find(u'"', i + 2);
                if (valueEnd >= 0 && valueEnd < to) {
                    found[k] = true;
                    start[k] = i + 2;
                    end[k] = valueEnd;
                    --left;
                }
            }
        }
    }
    // The length of each key's name (without its =").
    static const std::array<qsizetype, kAttrCount> &nameLength()
    {
        static const auto lengths = [] {
            std::array<qsizetype, kAttrCount> n;
            for (int k = 0; k < kAttrCount; ++k)
                n[k] = qsizetype(std::char_traits<char16_t>::length(kAttrProbes[k])) - 2;
            return n;
        }();
        return lengths;
    }
    // For each letter, the keys whose name ends with it (-1 ends each list).
    static const std::array<std::array<int8_t, 4>, 26> &byLastLetter()
    {
        static const auto table = [] {
            std::array<std::array<int8_t, 4>, 26> t;
            for (auto &row : t)
                row.fill(-1);
            for (int k = 0; k < kAttrCount; ++k) {
                const size_t len = std::char_traits<char16_t>::length(kAttrProbes[k]);
                auto &row = t[kAttrProbes[k][len - 3] - u'A'];
                int at = 0;
                while (row[at] >= 0)
                    ++at;
                row[at] = int8_t(k);
            }
            return t;
        }();
        return table;
    }

    bool has(AttrKey k) const { return found[k]; }
    bool isTrue(AttrKey k) const { return found[k] && t.equals(start[k], end[k], "true"); }
    // The value, its references taken back (see decodeAttributeValue).
    QString text(AttrKey k) const
    {
        return t.contains(u'&', start[k], end[k]) ? decodeAttributeValue(t.str(start[k], end[k]))
                                                   : t.str(start[k], end[k]);
    }
    // Whether the value is s.
    bool sameText(AttrKey k, const QString &s) const
    {
        return t.contains(u'&', start[k], end[k]) ? text(k) == s : t.same(start[k], end[k], s);
    }
    // Whether the value is ASCII text equal to s (so that s may stand for it, no text made).
    bool holds(AttrKey k, const QString &s) const
    {
        const qsizetype n = end[k] - start[k];
        if (!found[k] || n != s.size() || n == 0)
            return false;
        const char16_t *c = reinterpret_cast<const char16_t *>(s.constData());
        for (qsizetype i = 0; i < n; ++i)
            if (t.at(start[k] + i) >= 0x80 || t.at(start[k] + i) == u'&' || t.at(start[k] + i) != c[i])
                return false;
        return true;
    }
    Value date(AttrKey k) const { return dateFromText(t, start[k], end[k]); }
    int count() const
    {
        int n = 0;
        for (bool f : found)
            n += f;
        return n;
    }
};

// Sets an item's attributes from the Netscape attributes of one tag, with its name (a NAME
// attribute wins) and the place of its kept text (nil: none), in key order, the item's room
// made for them all at once (and for a description that follows, with description).
template <typename Ch>
void setItemAttributes(BmItem &item, const AttrValues<Ch> &a, Value &&name, Value &&kept, bool description = false)
{
    std::array<std::pair<const QString *, Value>, kAttrCount + 2> set;
    const QString *keys[kAttrCount + 3];
    int n = 0;
    auto add = [&](const QString &key, Value &&value) {
        if (value.isNil())
            return;
        keys[n] = &key;
        set[size_t(n++)] = {&key, std::move(value)};
    };
    if (a.has(kAddDate))
        add(kKeyAddDate, a.date(kAddDate));
    if (a.isTrue(kFolderGroup))
        add(kKeyAutotab, Value(true));
    if (a.has(kIcon))
        add(kKeyFavicon, Value(a.text(kIcon)));
    if (a.has(kFeedUrl))
        add(kKeyFeedurl, Value(a.text(kFeedUrl)));
    if (a.isTrue(kWebPanel))
        add(kKeyInsidebar, Value(true));
    if (a.has(kLastCharset)) {
        // Nearly every bookmark names one of a few character sets: share the text.
        static thread_local QString last;
        if (!a.holds(kLastCharset, last))
            last = a.text(kLastCharset);
        add(kKeyLastCharSet, Value(last));
    }
    if (a.has(kLastModified))
        add(kKeyLastModified, a.date(kLastModified));
    if (a.has(kLastVisit))
        add(kKeyLastVisited, a.date(kLastVisit));
    add(BmItem::kName, a.has(kName) ? Value(a.text(kName)) : std::move(name));
    add(NetscapeHtmlCodec::kKeptTextKey, std::move(kept));
    if (a.has(kId))
        add(BmItem::kPersistentIdentifier, Value(a.text(kId)));
    if (a.has(kPostData))
        add(kKeyPostdata, Value(a.text(kPostData)));
    if (a.has(kShortcutUrl))
        add(kKeyShortcut, Value(a.text(kShortcutUrl)));
    if (a.has(kHref))
        add(BmItem::kUrl, Value(a.text(kHref)));
    const int entries = n;
    if (description)
        keys[n++] = &kKeyComments;
    item.reserveAttributesFor(keys, n);
    for (int i = 0; i < entries; ++i)
        item.setAttributeLeavingNormalizedURL(*set[size_t(i)].first, std::move(set[size_t(i)].second));
}

// The five escapes of names and descriptions; names also carry line ends as references.
inline QString encodeEscapes(const QString &text, bool lineEnds)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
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

inline QString decodeEscapes(const QString &text, bool lineEnds)
{
    const qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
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
    out.append(QStringView(text).left(amp));
    for (qsizetype i = amp; i < text.size();) {
        if (text[i] == u'&') {
            bool replaced = false;
            for (const Ref &r : refs) {
                if ((r.lineEnd && !lineEnds) || !QStringView(text).mid(i).startsWith(r.from))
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

inline QString valueText(const Value &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNumber())
        return QString::number(v.toInt());
    return v.debugDescription();
}

inline const QString &separatorName()
{
    static const QString name = NetscapeHtmlCodec::defaultSeparatorName();
    return name;
}

// The attributes the writer uses, found in one pass over the item's attributes.
enum ItemKey {
    kvAddDate, kvAutotab, kvComments, kvFavicon, kvFeedurl, kvInsidebar, kvLastCharSet, kvLastModified,
    kvLastVisited, kvName, kvPersistentIdentifier, kvPostdata, kvShortcut, kvUrl, kvKept, kvCount
};
struct ItemValues {
    const Value *v[kvCount] = {};

    explicit ItemValues(const BmItem &item)
    {
        item.visitAttributes([this](const QString &key, const Value &value) {
            if (const int k = keyIndex(key); k >= 0)
                v[k] = &value;
        });
    }
    const Value &operator[](ItemKey k) const { return v[k] ? *v[k] : Value::nil(); }
    Value::Type type(int k) const { return v[k] ? v[k]->type() : Value::Type::Nil; }

private:
    // The index of an attribute key, -1 for others: compared with the keys of its length only,
    // and by their shared text first.
    static int keyIndex(const QString &key)
    {
        static const QString *const keys[kvCount] = {
            &kKeyAddDate, &kKeyAutotab, &kKeyComments, &kKeyFavicon, &kKeyFeedurl, &kKeyInsidebar, &kKeyLastCharSet,
            &kKeyLastModified, &kKeyLastVisited, &BmItem::kName, &BmItem::kPersistentIdentifier, &kKeyPostdata,
            &kKeyShortcut, &BmItem::kUrl, &NetscapeHtmlCodec::kKeptTextKey,
        };
        constexpr int kLongest = 24;
        static const auto byLength = [] {
            std::array<std::array<int8_t, 6>, kLongest + 1> t;
            for (auto &row : t)
                row.fill(-1);
            for (int k = 0; k < kvCount; ++k) {
                auto &row = t[size_t(keys[k]->size())];
                int at = 0;
                while (row[at] >= 0)
                    ++at;
                row[at] = int8_t(k);
            }
            return t;
        }();
        if (key.size() > kLongest)
            return -1;
        const auto &row = byLength[size_t(key.size())];
        for (const int8_t k : row)
            if (k >= 0 && key.constData() == keys[k]->constData())
                return k;
        for (const int8_t k : row)
            if (k >= 0 && key == *keys[k])
                return k;
        return -1;
    }
};

// A 64-bit digest of values, in rounds of the xxHash kind: signatures are compared only
// within one run, but a changed value must not pass for the one read.
class Digest {
public:
    explicit Digest(quint64 seed) : h_(seed + kP5) {}
    void add(quint64 v)
    {
        h_ ^= rotl(v * kP2, 31) * kP1;
        h_ = rotl(h_, 27) * kP1 + kP4;
    }
    void add(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        add(bits);
    }
    // A text: the digest of its bytes and length, taken 16 bytes at a time (a wide multiply
    // folds each pair of words, three chains at once over long texts), apart from the
    // running value so that the digests of several texts can be worked out side by side.
    void add(QStringView s)
    {
        add(bytes(reinterpret_cast<const unsigned char *>(s.utf16()), size_t(s.size()) * sizeof(char16_t), kP5));
    }
    // A value's content (its type is added apart).
    void addContent(const Value &v)
    {
        switch (v.type()) {
        case Value::Type::Nil:
        case Value::Type::Null: return;
        case Value::Type::Bool: return add(quint64(v.toBool()));
        case Value::Type::Integer: return add(quint64(v.toInt()));
        case Value::Type::Real: return add(v.toDouble());
        case Value::Type::String: return add(QStringView(*v.stringIf()));
        case Value::Type::Date: return add(v.toDate().seconds);
        default: return add(QStringView(v.debugDescription()));
        }
    }
    quint64 value() const
    {
        quint64 h = h_;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        return h ^ (h >> 32);
    }

private:
    static constexpr quint64 kP1 = 11400714785074694791ULL, kP2 = 14029467366897019727ULL,
                             kP3 = 1609587929392839161ULL, kP4 = 9650029242287828579ULL,
                             kP5 = 2870177450012600261ULL;
    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    static quint64 fold(quint64 a, quint64 b)
    {
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        return quint64(r) ^ quint64(r >> 64);
    }
    static quint64 word(const unsigned char *p)
    {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static quint64 half(const unsigned char *p)
    {
        quint32 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static quint64 bytes(const unsigned char *p, size_t n, quint64 seed)
    {
        static constexpr quint64 kS0 = 0xa0761d6478bd642fULL, kS1 = 0xe7037ed1a0b428dbULL,
                                 kS2 = 0x8ebc6af09c88c6e3ULL, kS3 = 0x589965cc75374cc3ULL;
        seed ^= fold(seed ^ kS0, kS1);
        quint64 a = 0, b = 0;
        if (n <= 16) {
            if (n >= 4) {
                a = half(p) << 32 | half(p + ((n >> 3) << 2));
                b = half(p + n - 4) << 32 | half(p + n - 4 - ((n >> 3) << 2));
            } else if (n > 0) {
                a = quint64(p[0]) << 16 | quint64(p[n >> 1]) << 8 | p[n - 1];
            }
        } else {
            size_t i = n;
            if (i > 48) {
                quint64 s1 = seed, s2 = seed;
                do {
                    seed = fold(word(p) ^ kS1, word(p + 8) ^ seed);
                    s1 = fold(word(p + 16) ^ kS2, word(p + 24) ^ s1);
                    s2 = fold(word(p + 32) ^ kS3, word(p + 40) ^ s2);
                    p += 48;
                    i -= 48;
                } while (i > 48);
                seed ^= s1 ^ s2;
            }
            while (i > 16) {
                seed = fold(word(p) ^ kS1, word(p + 8) ^ seed);
                i -= 16;
                p += 16;
            }
            a = word(p + i - 16);
            b = word(p + i - 8);
        }
        return fold(kS1 ^ n, fold(a ^ kS1, b ^ seed));
    }
    quint64 h_;
};

// What an item keeps of the text it was read from, as the stretches of the file's text (kept
// whole in the file properties, shared, not copied) that hold it: its own markup with the
// blanks and line ends before it (for a folder, up to and with its list's opening) and, for a
// folder with a list, the list's end with what comes before it after the last child. The
// table of these records is built while the file is read; the item holds the reading and its
// record's place. The signature sums up the values the item was read with, so the text is
// written back only for the same reading of the same file (whose text never changes), with
// an item that still means what the text says.
struct Kept {
    qint64 ownStart, ownEnd;
    qint64 closeStart, closeEnd;
    quint64 signature;
    quintptr parent, previous;  // when loose: written only under the same parent after the same item
    qint32 source;  // the identifier of the reading the stretches belong to
    bool hasList;
    // The text before the item holds markup that meant nothing where it stood (a list opened
    // or ended to no effect, a description of no item): kept only between the same neighbours.
    bool loose;
    bool usable;  // while the file is read: whether the record may be used (then -1 in source)
    // The item's end tag is missing (its name runs to the end of the text: its text stands as
    // read only where nothing is written after it) or, for a folder with a list, the list's end
    // (written where something follows the folder).
    bool unclosed;

    // The item is written as an item moved elsewhere is, whatever its neighbours: from its own
    // tag on, with the values it has (so with a description read apart from its text).
    void writeApart()
    {
        loose = true;
        parent = 0;
    }
    bool nameUnclosed() const { return unclosed && !hasList; }
    bool listUnclosed() const { return unclosed && hasList; }
};
static_assert(sizeof(Kept) == 64 && std::is_trivially_copyable_v<Kept>);

// The text of a file read, in bytes (UTF-8 or ASCII) or as decoded text.
struct Source {
    const char *bytes = nullptr;
    const char16_t *utf16 = nullptr;
    qsizetype size = 0;

    bool holds(qint64 from, qint64 to) const { return 0 <= from && from <= to && to <= size; }
};

// The values the writer renders an item from (its kind, the attributes it writes, whether it
// is the bar), summed up.
inline quint64 keptSignature(const BmItem &item, const ItemValues &a, bool isBar)
{
    const int kind = item.isSeparator() ? 1 : item.isContainer() ? 2 : item.isBookmark() ? 3 : 4;
    // The kind and the types of all values in one word, then the values that are there.
    quint64 types = quint64(kind * 2 + int(isBar));
    for (int i = 0; i < kvCount; ++i)
        types = types << 4 | quint64(a.type(i));
    Digest d(types);
    for (int i = 0; i < kvCount; ++i)
        if (i != kvKept && a.type(i) != Value::Type::Nil)
            d.addContent(a[ItemKey(i)]);
    return d.value();
}

// Whether the folders a list opens in stand no deeper than any reader accepts; otherwise the
// outcome says why the reading fails.
inline bool depthAccepted(int depth, NetscapeHtmlCodec::ParseOutcome &out)
{
    if (depth <= BmItem::kMaxReadDepth)
        return true;
    out.failureName = QStringLiteral("Folders too deep");
    out.failureReason =
        QStringLiteral("Corrupt file.  Its folders are nested more than %1 deep.").arg(BmItem::kMaxReadDepth);
    return false;
}

// What a reader passed over or mended in one file, told in one log line each at its end
// (never the text itself: it is the user's).
struct ReaderNotes {
    int unknownTags = 0;
    QString firstUnknown;
    int listsAfterLeaves = 0;
    int extraListEnds = 0;
    int descriptionsWithoutLineEnd = 0;
    void unknown(const QString &prefix)
    {
        if (unknownTags++ == 0)
            firstUnknown = prefix.toUpper();
    }
    ~ReaderNotes()
    {
        if (unknownTags > 0)
            KxLog(0, "Passed over %i unknown tags (the first beginning %@)", unknownTags, firstUnknown);
        if (listsAfterLeaves > 0)
            KxLog(0, "%i lists after items that hold none; their items stay with the list around them.",
                  listsAfterLeaves);
        if (extraListEnds > 0)
            KxLog(0, "Ignoring %i list ends beyond the root.", extraListEnds);
        if (descriptionsWithoutLineEnd > 0)
            KxLog(0, "%i descriptions do not end in a line end.", descriptionsWithoutLineEnd);
    }
};

// The next tag at or after pos: where its "<" stands and the two characters after it in upper
// case, by which the readers tell the tags apart. None when no tag with room for those is left.
struct TagStart {
    qsizetype at;
    char16_t c1, c2;
};
template <typename Ch>
std::optional<TagStart> nextTagStart(const Text<Ch> &t, qsizetype pos)
{
    const qsizetype l = t.find(u'<', pos);
    if (l < 0 || l + 3 >= t.size())
        return std::nullopt;
    return TagStart{l, upperAscii(t.at(l + 1)), upperAscii(t.at(l + 2))};
}

// A tag the readers do not know, passed over: noted, unless it is a <DT> or <P>, which carry
// nothing here. Answers where the scan goes on: at its ">", or at the end without one.
template <typename Ch>
qsizetype passUnknownTag(const Text<Ch> &t, const TagStart &tag, ReaderNotes &notes)
{
    const bool quiet = (tag.c1 == u'D' && tag.c2 == u'T') || (tag.c1 == u'P' && tag.c2 == u'>');
    if (!quiet)
        notes.unknown(t.str(tag.at, tag.at + 3));
    const qsizetype gt = t.find(u'>', tag.at);
    return gt < 0 ? t.size() : gt;
}

// The file's heading: its text from start to "</H1>" (to the end without one) is the file's
// subheader and, unless empty, the root's name (a file without a heading is written with an
// empty one, which so reads back the same). Answers where "</H1>" starts (the end without one).
template <typename Ch>
qsizetype readFileSubheader(const Text<Ch> &t, qsizetype start, platform::Dict &props, BmItem &root)
{
    static const QString endTag = QStringLiteral("</H1>");
    qsizetype end = t.findCI(endTag, start);
    if (end < 0)
        end = t.size();
    const QString sub = t.str(start, end);
    props.insert(NetscapeHtmlCodec::kFileSubheader, platform::Value(sub));
    if (!sub.isEmpty())
        root.setName(platform::Value(sub));
    return end;
}

// The text of a <DD> at l: from the end of its tag to the next tag, without the trailing
// blanks and the one line end that close it. *start is where the text starts, *end where
// that next tag starts.
template <typename T>
QString descriptionText(const T &t, qsizetype l, const QString &lineEnd, qsizetype *start, qsizetype *end,
                        ReaderNotes &notes)
{
    *start = t.find(u'>', l);
    *start = *start < 0 ? t.size() : *start + 1;
    *end = t.find(u'<', *start);
    if (*end < 0)
        *end = t.size();
    QString text = t.str(*start, *end);
    qsizetype stop = text.size();
    while (stop > 0 && isBlank(text.at(stop - 1).unicode()))
        --stop;
    text.truncate(stop);
    if (text.endsWith(lineEnd))
        text.chop(lineEnd.size());
    else
        ++notes.descriptionsWithoutLineEnd;
    return text;
}

// The charset declaration a file written in UTF-8 holds.
inline const QString kMetaUtf8 =
    QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n");

// The header of a real save, which is written in UTF-8: its charset declaration names UTF-8;
// with insert, one is added before the title when it has none.
inline QString headerDeclaringUtf8(const QString &header, bool insert)
{
    static const QString charset = QStringLiteral("CHARSET=");
    const Text<char16_t> t(reinterpret_cast<const char16_t *>(header.utf16()), header.size());
    const qsizetype at = t.findCI(charset, 0);
    if (at >= 0) {
        const qsizetype start = at + charset.size();
        qsizetype end = start;
        while (end < t.size()) {
            const char16_t c = t.at(end);
            if (c == u'"' || c == u'\'' || c == u';' || c == u'>' || c == u'<' || c == u' ' || c == u'\t' ||
                c == u'\n' || c == u'\r')
                break;
            ++end;
        }
        if (t.str(start, end).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return header;
        return header.left(start) + QStringLiteral("UTF-8") + header.mid(end);
    }
    if (!insert)
        return header;
    static const QString title = QStringLiteral("<TITLE");
    qsizetype before = t.findCI(title, 0);
    if (before < 0)
        before = header.size();
    return header.left(before) + kMetaUtf8 + header.mid(before);
}

}  // namespace netscapehtml
