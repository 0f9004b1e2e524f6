#include "app/stores/NetscapeHtmlCodec.h"

#include "platform/HeapReservation.h"
#include "platform/ShareOut.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"
#include "itemcore/UrlHelpers.h"
#include "platform/TextEncoding.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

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
const QString NetscapeHtmlCodec::kSourceText = QStringLiteral("sourceText");
const QString NetscapeHtmlCodec::kSourceReading = QStringLiteral("sourceReading");
const QString NetscapeHtmlCodec::kSourceKept = QStringLiteral("sourceKept");
const QString NetscapeHtmlCodec::kSourceHeaderEnd = QStringLiteral("sourceHeaderEnd");
const QString NetscapeHtmlCodec::kSourceTrailerStart = QStringLiteral("sourceTrailerStart");
const QString NetscapeHtmlCodec::kKeptTextKey = QStringLiteral("netscapeKeptText");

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
    QString str(qsizetype from, qsizetype to) const
    {
        if (to <= from)
            return QString();
        if constexpr (sizeof(Ch) == 1) {
            QString text = QString::fromUtf8(s_ + from, to - from);
            // The conversion drops a byte-order mark at the start; the file keeps it.
            if (to - from >= 3 && std::memcmp(s_ + from, "\xEF\xBB\xBF", 3) == 0 && !text.startsWith(QChar(0xFEFF)))
                text.prepend(QChar(0xFEFF));
            return text;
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
    QString text(AttrKey k) const { return t.str(start[k], end[k]); }
    // Whether the value is ASCII text equal to s (so that s may stand for it, no text made).
    bool holds(AttrKey k, const QString &s) const
    {
        const qsizetype n = end[k] - start[k];
        if (!found[k] || n != s.size() || n == 0)
            return false;
        const char16_t *c = reinterpret_cast<const char16_t *>(s.constData());
        for (qsizetype i = 0; i < n; ++i)
            if (t.at(start[k] + i) >= 0x80 || t.at(start[k] + i) != c[i])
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

// An item's attributes from the Netscape attributes of one tag, with its name (a NAME
// attribute wins) and the place of its kept text (nil: none), made in key order, with room
// for more entries (a description that follows).
template <typename Ch>
Dict itemAttributes(const AttrValues<Ch> &a, Value &&name, Value &&kept, int room = 0)
{
    Dict d;
    d.reserve(a.count() + 2 + room);
    auto add = [&d](const QString &key, Value &&value) { d.append(QString(key), std::move(value)); };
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
    return d;
}

// The five escapes of names and descriptions; names also carry line ends as references.
QString encodeEscapes(const QString &text, bool lineEnds)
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

QString decodeEscapes(const QString &text, bool lineEnds)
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

// The attributes the writer uses, found in one pass over the item's attributes.
enum ItemKey {
    kvAddDate, kvAutotab, kvComments, kvFavicon, kvFeedurl, kvInsidebar, kvLastCharSet, kvLastModified,
    kvLastVisited, kvName, kvPersistentIdentifier, kvPostdata, kvShortcut, kvUrl, kvKept, kvCount
};
struct ItemValues {
    const Value *v[kvCount] = {};

    explicit ItemValues(const BmItem &item)
    {
        for (const auto &[key, value] : item.attributes())
            if (const int k = keyIndex(key); k >= 0)
                v[k] = &value;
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
quint64 keptSignature(const BmItem &item, const ItemValues &a, bool isBar)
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

// ------------------------------------------------------------------ reading

// Whether bytes hold markup, an ASCII text of two characters or more starting with "<" (exact
// case): a search from one "<" to the next, quicker than a general search in markup, where
// "<" is frequent.
bool holdsMarkup(const QByteArray &bytes, const char *markup)
{
    const size_t len = std::strlen(markup);
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (size_t(end - p) >= len) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p) - len + 1));
        if (!p)
            return false;
        if (p[1] == markup[1] && std::memcmp(p, markup, len) == 0)
            return true;
        ++p;
    }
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

template <typename Ch>
class Parser {
public:
    Parser(const Text<Ch> &text, const QString &endLine, Dict &props, NetscapeHtmlCodec::ParseOutcome &out)
        : t_(text), e_(endLine), props_(props), out_(out)
    {
        endTagA_ = QStringLiteral("</A>") + endLine;
    }

    bool run(qsizetype from);
    // Room for the records of about that many items.
    void reserve(qsizetype items)
    {
        table_.reserve(items * qsizetype(sizeof(Kept)));
        items_.reserve(size_t(items));
    }

    // Once the reading is over (whether it went through or not), the items made get their
    // normalised addresses and their records their signatures: work on each item apart, shared
    // out among a few threads for a large file (the tree is not touched otherwise meanwhile).
    void finishItems()
    {
        Kept *const records = reinterpret_cast<Kept *>(table_.data());
        const BmItem *const bar = out_.bar.get();
        // Enough items for a thread to be worth starting: a few ten thousand.
        platform::shareOut(count_, 16384, [this, records, bar](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                BmItem *item = items_[size_t(i)];
                item->recomputeNormalizedURL();
                records[i].signature = keptSignature(*item, ItemValues(*item), item == bar);
            }
        });
    }

    // The records of the items' text (see Kept), in reading order, in the table they are kept
    // in, signed by finishItems. Answers the table, its records only.
    QByteArray finishTable(const Source &src)
    {
        // An item whose record may not be used loses its place in the table.
        for (qsizetype i = 0; i < count_; ++i) {
            Kept &k = rec(i);
            if (!k.usable || !src.holds(k.ownStart, k.ownEnd) || !src.holds(k.closeStart, k.closeEnd)) {
                k.signature = 0;
                k.source = -1;
                items_[size_t(i)]->removeObjectForKey(NetscapeHtmlCodec::kKeptTextKey);
            }
        }
        table_.resize(count_ * qsizetype(sizeof(Kept)));
        table_.squeeze();
        return std::move(table_);
    }
    qsizetype headerEnd() const { return count_ == 0 ? lastEnd_ : headerEnd_; }
    qsizetype trailerStart() const { return lastEnd_; }
    void setReading(qint32 reading) { reading_ = reading; }

private:
    // Past the blanks and one line end at p (and a "<p>" first when paragraph is set); p
    // itself when no line end follows the blanks.
    qsizetype finishLine(qsizetype p, bool paragraph = false) const
    {
        const qsizetype n = t_.size();
        p = std::min(p, n);
        if (paragraph && p + 2 < n && t_.at(p) == u'<' && upperAscii(t_.at(p + 1)) == u'P' && t_.at(p + 2) == u'>')
            p += 3;
        qsizetype q = p;
        while (q < n && (t_.at(q) == u' ' || t_.at(q) == u'\t'))
            ++q;
        if (q < n && t_.at(q) == u'\r')
            return q + 1 < n && t_.at(q + 1) == u'\n' ? q + 2 : q + 1;
        if (q < n && t_.at(q) == u'\n')
            return q + 1;
        return p;
    }
    // Whether a description tag follows at p, after blanks and line ends: the item made
    // just before it gets room for it in its attributes.
    int descriptionRoom(qsizetype p) const
    {
        const qsizetype n = t_.size();
        while (p < n && (t_.at(p) == u' ' || t_.at(p) == u'\t' || t_.at(p) == u'\n' || t_.at(p) == u'\r'))
            ++p;
        return p + 2 < n && t_.at(p) == u'<' && upperAscii(t_.at(p + 1)) == u'D' && upperAscii(t_.at(p + 2)) == u'D';
    }
    bool empty() const { return count_ == 0; }
    Kept &rec(qsizetype i) { return reinterpret_cast<Kept *>(table_.data())[i]; }
    Kept &back() { return rec(count_ - 1); }
    BmItem *itemOf(qsizetype i) const { return items_[size_t(i)]; }
    // Starts the record of a new item; answers the item's attribute that locates it.
    Value startRec(BmItem *item, qsizetype l)
    {
        if (empty())
            headerEnd_ = lastEnd_;
        // The table grows within room made ahead, a stretch at a time (so the memory touched
        // stays about that of the records made).
        constexpr qsizetype kRecord = qsizetype(sizeof(Kept));
        const qsizetype size = (count_ + 1) * kRecord;
        if (size > table_.size()) {
            if (size > table_.capacity())
                table_.reserve(std::max<qsizetype>(table_.capacity() * 2, 64 * kRecord));
            table_.resize(std::min(table_.capacity(), size + 1024 * kRecord));
        }
        items_.push_back(item);
        Kept &rec = reinterpret_cast<Kept *>(table_.data())[count_];
        const int children = p_->numberOfChildren();
        rec = Kept{lastEnd_, lastEnd_, 0, 0, 0, quintptr(p_),
                   quintptr(children >= 2 ? p_->children()[size_t(children - 2)].get() : nullptr), reading_, false,
                   stray_, lastEnd_ <= l};
        stray_ = false;
        return Value(qint64(reading_) << 32 | count_++);
    }
    void noteStray()
    {
        if (!empty())
            stray_ = true;
    }
    // Whether the last item's own text ends where the text read so far ends.
    bool lastIsOpen(const BmItem *item)
    {
        return !empty() && itemOf(count_ - 1) == item && back().ownEnd == lastEnd_ && !back().hasList;
    }
    void endOwn(qsizetype end)
    {
        back().ownEnd = std::max(end, lastEnd_);
        lastEnd_ = back().ownEnd;
    }
    // Text that belongs to no item before the first item is the file's header.
    void extendHeader(qsizetype end)
    {
        if (empty())
            lastEnd_ = std::max(lastEnd_, end);
    }

    void noteApostrophe(const QString &raw)
    {
        if (raw.contains(u'\''))
            out_.apostropheTexts.append(raw);
    }
    void append(const BmItemPtr &item)
    {
        item->setToQuendleParent(p_);
        t_item_ = item.get();
        tDepth_ = pDepth_ + 1;
    }
    // The list of item t_item_ opens: false (the reading fails) past the deepest nesting read.
    bool enterList()
    {
        p_ = t_item_;
        pDepth_ = tDepth_;
        if (pDepth_ <= BmItem::kMaxReadDepth)
            return true;
        out_.failureName = QStringLiteral("Folders too deep");
        out_.failureReason = QStringLiteral("Corrupt file.  Its folders are nested more than %1 deep.")
                                 .arg(BmItem::kMaxReadDepth);
        return false;
    }
    bool bookmark(qsizetype l);
    void description(qsizetype l);
    void folder(qsizetype l);
    void heading(qsizetype l);
    void separator(qsizetype l);

    const Text<Ch> &t_;
    const QString &e_;
    Dict &props_;
    NetscapeHtmlCodec::ParseOutcome &out_;
    QString endTagA_;
    BmItem *p_ = nullptr;       // current parent
    BmItem *t_item_ = nullptr;  // last item made
    int pDepth_ = 0;            // the folders p_ stands in
    int tDepth_ = 0;            // the folders t_item_ stands in
    qsizetype pos_ = 0;
    QByteArray table_;  // the records, Kept after Kept
    std::vector<BmItem *> items_;  // the item of each record
    qsizetype count_ = 0;
    qint32 reading_ = 0;
    std::vector<qsizetype> open_;  // the records of the folders whose lists are open (-1: none)
    qsizetype lastEnd_ = 0;        // where the text of the next item starts
    qsizetype headerEnd_ = 0;
    bool stray_ = false;  // markup to no effect since the last item's text
    ReaderNotes notes_;
};

template <typename Ch>
bool Parser<Ch>::bookmark(qsizetype l)
{
    // The end tag is looked for after the "<A" at l.
    qsizetype end = t_.findCI(endTagA_, l + 1);
    if (end < 0)
        end = t_.size();
    const qsizetype gt = t_.tagEnd(l, end);
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    append(item);
    if (gt < 0) {
        startRec(item.get(), l);
        out_.failureName = QStringLiteral("Can't find closing > on token");
        out_.failureReason = QStringLiteral("Corrupt file.  tagEnd=%1.  Maybe the following item has a name which "
                                            "begins with an invalid UTF-8 sequence or a stray (unpaired) "
                                            "double-quote?\n\n%2")
                                 .arg(kNotFound)
                                 .arg(t_.str(l, end).left(1024));
        return false;
    }
    Value kept = startRec(item.get(), l);
    const QString raw = t_.str(gt + 1, end);
    noteApostrophe(raw);
    item->addEntriesFromDictionaryLeavingNormalizedURL(
        itemAttributes(AttrValues<Ch>(t_, l, gt), Value(decodeEscapes(raw, true)), std::move(kept),
                       descriptionRoom(end + endTagA_.size())));
    endOwn(std::min(t_.size(), end + endTagA_.size()));
    pos_ = end + 1;
    return true;
}

template <typename Ch>
void Parser<Ch>::description(qsizetype l)
{
    qsizetype start = 0, end = 0;
    QString text = descriptionText(t_, l, e_, &start, &end, notes_);
    noteApostrophe(text);
    t_item_->setComments(Value(decodeEscapes(text, false)));
    // The description's text runs to the end of its last line; the blanks after it indent what follows.
    qsizetype textEnd = end;
    while (textEnd > start && (t_.at(textEnd - 1) == u' ' || t_.at(textEnd - 1) == u'\t'))
        --textEnd;
    if (textEnd > start && (t_.at(textEnd - 1) == u'\n' || t_.at(textEnd - 1) == u'\r'))
        end = textEnd;
    if (lastIsOpen(t_item_))
        endOwn(end);
    else
        extendHeader(end), noteStray();
    pos_ = std::max(pos_, end);
}

template <typename Ch>
void Parser<Ch>::folder(qsizetype l)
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
    Value kept = startRec(item.get(), l);
    const QString raw = gt < end ? t_.str(gt + 1, end) : QString();
    if (KxLogWants(5))
        KxLog(5, "Container:%@", KxLogPrivate(raw));
    noteApostrophe(raw);
    const AttrValues<Ch> attrs(t_, l, gt);
    item->addEntriesFromDictionaryLeavingNormalizedURL(
        itemAttributes(attrs, Value(decodeEscapes(raw, true)), std::move(kept), descriptionRoom(end + endTag.size())));
    if (!out_.bar && attrs.isTrue(kPersonalToolbarFolder)) {
        out_.bar = item;
        props_.insert(NetscapeHtmlCodec::kPositionBar, Value(p_->numberOfChildren() - 1));
    }
    endOwn(finishLine(end + endTag.size()));
    pos_ = end + 1;
}

template <typename Ch>
void Parser<Ch>::heading(qsizetype l)
{
    static const QString endTag = QStringLiteral("</H1>");
    KxLog(5, "File Header!");
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    const AttrValues<Ch> attrs(t_, l, gt);
    if (attrs.has(kLastModified))
        props_.insert(NetscapeHtmlCodec::kFileHeaderLastModifiedDate, attrs.date(kLastModified));
    const qsizetype start = std::min(gt + 1, t_.size());
    qsizetype end = t_.findCI(endTag, start);
    if (end < 0)
        end = t_.size();
    const QString sub = t_.str(start, end);
    props_.insert(NetscapeHtmlCodec::kFileSubheader, Value(sub));
    out_.root->setName(Value(sub));
    extendHeader(finishLine(end + endTag.size()));
    pos_ = end + 1;
}

template <typename Ch>
void Parser<Ch>::separator(qsizetype l)
{
    KxLog(5, "Separator!");
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Separator);
    append(item);
    Value kept = startRec(item.get(), l);
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    item->addEntriesFromDictionaryLeavingNormalizedURL(
        itemAttributes(AttrValues<Ch>(t_, l, gt), Value(separatorName()), std::move(kept)));
    endOwn(finishLine(gt + 1));
    pos_ = gt + 1;
}

template <typename Ch>
bool Parser<Ch>::run(qsizetype from)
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
            const qsizetype gt = t_.find(u'>', l);
            const qsizetype lineEnd = finishLine(gt < 0 ? n : gt + 1, true);
            if (t_item_->isContainer()) {
                if (t_item_ == out_.root.get()) {
                    extendHeader(lineEnd);
                } else if (p_ != t_item_) {
                    const bool own = lastIsOpen(t_item_);
                    if (own)
                        endOwn(lineEnd);
                    else if (!empty() && itemOf(count_ - 1) == t_item_)
                        back().usable = false;  // a list opened again after its end
                    open_.push_back(own ? count_ - 1 : -1);
                    if (own)
                        back().hasList = true;
                } else {
                    noteStray();
                }
                if (!enterList())
                    return false;
            } else {
                ++notes_.listsAfterLeaves;
                noteStray();
            }
            pos_ = l + 1;
        } else if (c1 == u'/' && c2 == u'D') {
            // A list end beyond the root's own closes nothing: what follows stays at root level.
            if (BmItem *up = p_->parent()) {
                p_ = up;
                --pDepth_;
                const qsizetype at = open_.empty() ? -1 : open_.back();
                if (!open_.empty())
                    open_.pop_back();
                if (at >= 0) {
                    const qsizetype gt = t_.find(u'>', l);
                    Kept &rec = this->rec(at);
                    rec.closeStart = lastEnd_;
                    if (stray_)
                        rec.usable = false;
                    stray_ = false;
                    rec.closeEnd = std::max(lastEnd_, finishLine(gt < 0 ? n : gt + 1, true));
                    lastEnd_ = rec.closeEnd;
                }
            } else {
                ++notes_.extraListEnds;
                noteStray();
            }
            pos_ = l + 1;
        } else if (c1 == u'H' && c2 == u'1') {
            heading(l);
        } else if (c1 == u'B' && c2 == u'O') {
            KxLog(5, "OmniWeb Bookmark Marker!");
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt + 1;
            extendHeader(finishLine(pos_));
        } else if (c1 == u'H' && c2 == u'R') {
            separator(l);
        } else if (c1 == u'/' && c2 == u'B') {
            props_.insert(NetscapeHtmlCodec::kFileFooter, Value(t_.str(l, n)));
            break;
        } else {
            const bool quiet = (c1 == u'D' && c2 == u'T') || (c1 == u'P' && c2 == u'>');
            if (!quiet)
                notes_.unknown(t_.str(l, l + 3));
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt;
        }
    }
    return true;
}

// Reads the file from the header on; false when the file has no title end.
template <typename Ch>
bool parseText(const Text<Ch> &t, const QString &endLine, Dict &props, NetscapeHtmlCodec::ParseOutcome &out)
{
    static const QString titleEnd = QStringLiteral("</TITLE>");
    const qsizetype titleAt = t.findCI(titleEnd, 0);
    if (titleAt < 0) {
        out.result = NetscapeHtmlCodec::kResultCorrupt;
        out.failureName = QStringLiteral("No title");
        out.failureReason = QStringLiteral("Corrupt file.  The file has no </TITLE> and so no header.");
        return false;
    }
    QString header = t.str(0, titleAt) + titleEnd;
    if (endLine != KxLineEndingLF)
        header.replace(endLine, KxLineEndingLF);
    if (KxLogWants(5))
        KxLog(5, "fileHeader = %@", header);
    props.insert(NetscapeHtmlCodec::kFileHeader, Value(header));

    Parser<Ch> parser(t, endLine, props, out);
    // The records of all items in one table; an item holds the reading and its place in it.
    const qint32 reading = qint32(QRandomGenerator::global()->generate() & 0x7fffffff);
    parser.setReading(reading);
    // Room for the records up front (a guess by size; untouched room costs no memory, and
    // what is left over is given back at the end).
    parser.reserve(t.size() / 128 + 16);
    // The scan goes on at the last character of the title end tag.
    const bool read = parser.run(titleAt + titleEnd.size() - 1);
    parser.finishItems();
    if (!read) {
        out.result = NetscapeHtmlCodec::kResultCorrupt;
        return false;
    }

    Source src;
    src.size = t.size();
    QByteArray table = parser.finishTable(src);
    props.insert(NetscapeHtmlCodec::kSourceReading, Value(qint64(reading)));
    props.insert(NetscapeHtmlCodec::kSourceKept, Value(std::move(table)));
    props.insert(NetscapeHtmlCodec::kSourceHeaderEnd, Value(qint64(parser.headerEnd())));
    props.insert(NetscapeHtmlCodec::kSourceTrailerStart, Value(qint64(parser.trailerStart())));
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
    void utf8(const char *s, qsizetype n) { out.append(QString::fromUtf8(s, n)); }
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
void Writer<Sink>::item(const BmItem &i, int level, const std::vector<const BmItem *> *children,
                        const BmItem *previous)
{
    const uint32_t type = i.nodeType();
    const ItemValues a(i);
    Kept keptText;
    const Kept *k = &i == root_ ? nullptr : keptFor(i, a, &keptText);
    if (k && k->loose && (k->parent != quintptr(i.parent()) || k->previous != quintptr(previous)))
        k = nullptr;
    if (k && type <= BmItem::kMaxContainerType) {
        kept(k->ownStart, k->ownEnd);
        const BmItem *before = nullptr;
        for (const BmItemPtr &child : i.children()) {
            item(*child, level + 1, nullptr, before);
            before = child.get();
        }
        kept(k->closeStart, k->closeEnd);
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
    const BmItem *before = nullptr;
    if (children) {
        for (const BmItem *child : *children) {
            item(*child, level + 1, nullptr, before);
            before = child;
        }
    } else {
        for (const BmItemPtr &child : i.children()) {
            item(*child, level + 1, nullptr, before);
            before = child.get();
        }
    }
    if (&i == root_ && src_) {
        kept(trailerStart_, src_->size);
        return;
    }
    indent(level);
    lit("</DL><p>");
    endLine();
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
    // The decoder checks the bytes and names their encoding; a UTF-8 or ASCII file is then read
    // in place, any other is turned into text first.
    platform::StringEncoding stated = platform::kNoStringEncoding;
    platform::StringEncoding used = platform::kNoStringEncoding;
    QString endLine = KxLineEndingLF;
    const int decoded = KxDecodeTextFileData(data, nullptr, &stated, &used, &endLine);
    props.insert(kStringEncodingStated, Value(stated));
    props.insert(kStringEncodingUsed, Value(used));
    props.insert(kEndLine, Value(endLine));
    const bool inPlace = used == platform::kUTF8StringEncoding || used == platform::kASCIIStringEncoding;
    QString text;
    if (decoded == 0 && !inPlace && !platform::TextEncoding::decode(*data, used, &text)) {
        KxLog(0, "Bookmarks text does not decode again with encoding %@", KxHumanReadableStringEncoding(used));
        out.result = KxDecodeTextFileFailed;
        return out;
    }
    static const char kSeparatorWithID[] = "<HR ID=";
    if (decoded == 0 &&
        (inPlace ? holdsMarkup(*data, kSeparatorWithID) : text.contains(QLatin1String(kSeparatorWithID)))) {
        out.repairFirefoxSeparators = true;
        KxLog(0, "Will repair Firefox bookmarks with identifiers in separators.");
    }
    if (decoded != 0) {
        out.result = decoded;
        return out;
    }

    props.remove(kFileHeaderLastModifiedDate);
    for (const QString *key : {&kSourceText, &kSourceReading, &kSourceKept, &kSourceHeaderEnd, &kSourceTrailerStart})
        props.remove(*key);
    // The items, their attributes and texts take about five times the bytes of the file.
    const platform::HeapReservation forItems(size_t(data->size()) * 5);
    const bool parsed =
        inPlace ? parseText(Text<char>(data->constData(), data->size()), endLine, props, out)
                : parseText(Text<char16_t>(reinterpret_cast<const char16_t *>(text.utf16()), text.size()), endLine,
                            props, out);
    if (!parsed)
        return out;
    // The text read, shared with the caller's bytes or the decoded text, for the items' kept text.
    // Bytes the caller only lends (raw data, a mapped file) are copied: the properties outlive them.
    const bool lent = !data->isEmpty() && data->capacity() == 0;  // holds no memory of its own
    props.insert(kSourceText, !inPlace ? Value(text) : lent ? Value(QByteArray(data->constData(), data->size()))
                                                            : Value(*data));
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

// ------------------------------------------------------------------ the OmniWeb dialect

namespace {

// The token loop of the OmniWeb dialect over decoded text. Tags are found as in the Netscape
// dialect; what a line holds (an anchor with or without address, an empty anchor, a list
// opened on the next line) decides between bookmark, folder and separator.
class OmniWebParser {
public:
    OmniWebParser(const Text<char16_t> &text, const QString &endLine, Dict &props,
                  NetscapeHtmlCodec::OmniWebDialect &dialect, QChar collection, NetscapeHtmlCodec::ParseOutcome &out)
        : t_(text), e_(endLine), props_(props), d_(dialect), collection_(collection), out_(out)
    {
        endTagA_ = QStringLiteral("</A>") + endLine;
    }

    void run(qsizetype from);
    bool failed() const { return failed_; }

private:
    void append(const BmItemPtr &item)
    {
        item->setToQuendleParent(p_);
        last_ = item.get();
        lastDepth_ = pDepth_ + 1;
    }
    qsizetype lineEndFrom(qsizetype l) const
    {
        const qsizetype at = t_.findCI(e_, l);
        return at < 0 ? t_.size() : at;
    }
    // Whether the rest of the line from l (l not before the places asked before) holds
    // "></a>" outside double quotes, quotes counted from l. The line is looked at once: where
    // the closings stand and the quotes before each; l's own count goes along with l.
    bool emptyAnchorFrom(qsizetype l, qsizetype lineEnd);
    bool enterList()
    {
        p_ = last_;
        pDepth_ = lastDepth_;
        if (pDepth_ <= BmItem::kMaxReadDepth)
            return true;
        out_.failureName = QStringLiteral("Folders too deep");
        out_.failureReason = QStringLiteral("Corrupt file.  Its folders are nested more than %1 deep.")
                                 .arg(BmItem::kMaxReadDepth);
        return false;
    }
    bool bookmark(qsizetype l);
    void description(qsizetype l);
    void folder(qsizetype l, bool h3Prefix);
    void separator(qsizetype l);
    void heading(qsizetype l);

    const Text<char16_t> &t_;
    const QString &e_;
    Dict &props_;
    NetscapeHtmlCodec::OmniWebDialect &d_;
    QChar collection_;
    NetscapeHtmlCodec::ParseOutcome &out_;
    QString endTagA_;
    BmItem *p_ = nullptr;
    BmItem *last_ = nullptr;
    int pDepth_ = 0;     // the folders p_ stands in
    int lastDepth_ = 0;  // the folders last_ stands in
    qsizetype pos_ = 0;
    bool failed_ = false;
    // The line emptyAnchorFrom looked at: its end, the place its quotes are counted to and
    // their parity there, and for each parity the last closing with quotes of that parity
    // before it (-1: none).
    qsizetype lineEnd_ = -1;
    qsizetype countedTo_ = 0;
    bool oddQuotes_ = false;
    qsizetype lastClosing_[2] = {-1, -1};
    ReaderNotes notes_;
};

bool OmniWebParser::emptyAnchorFrom(qsizetype l, qsizetype lineEnd)
{
    auto closingAt = [this](qsizetype i) {
        return t_.at(i) == u'>' && t_.at(i + 1) == u'<' && t_.at(i + 2) == u'/' && upperAscii(t_.at(i + 3)) == u'A' &&
               t_.at(i + 4) == u'>';
    };
    if (lineEnd != lineEnd_ || l < countedTo_) {
        lineEnd_ = lineEnd;
        countedTo_ = l;
        oddQuotes_ = false;
        lastClosing_[0] = lastClosing_[1] = -1;
        bool odd = false;
        for (qsizetype i = l; i + 5 <= lineEnd; ++i) {
            const char16_t c = t_.at(i);
            if (closingAt(i))
                lastClosing_[odd] = i;
            odd ^= c == u'"';
        }
    }
    for (; countedTo_ < l; ++countedTo_)
        oddQuotes_ ^= t_.at(countedTo_) == u'"';
    return lastClosing_[oddQuotes_] >= l;
}

// Index of the first ">" of s at or after from that lies outside double quotes, or -1.
qsizetype unquotedGreaterThan(const QString &s, qsizetype from)
{
    bool inQuotes = false;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == u'"')
            inQuotes = !inQuotes;
        else if (s[i] == u'>' && !inQuotes)
            return i;
    }
    return -1;
}

bool OmniWebParser::bookmark(qsizetype l)
{
    qsizetype end = t_.findCI(endTagA_, l);
    if (end < 0)
        end = t_.size();
    const QString capture = t_.str(l, end);
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    append(item);
    const qsizetype gt = unquotedGreaterThan(capture, 0);
    if (gt < 0) {
        out_.failureName = QStringLiteral("Can't find closing > on token");
        out_.failureReason = QStringLiteral("Corrupt file.  tagEnd=%1.  Maybe the following item has a name which "
                                            "begins with an invalid UTF-8 sequence or a stray (unpaired) "
                                            "double-quote?\n\n%2")
                                 .arg(kNotFound)
                                 .arg(capture.left(1024));
        return false;
    }
    item->setName(Value(d_.stringByDecodingAmpEscapes(capture.mid(gt + 1))));
    d_.setValueOfBmItem(*item, capture.left(gt), collection_);
    pos_ = end + 1;
    return true;
}

void OmniWebParser::description(qsizetype l)
{
    qsizetype start = 0, end = 0;
    QString text = descriptionText(t_, l, e_, &start, &end, notes_);
    last_->setComments(Value(d_.stringByDecodingAmpEscapes(text)));
    pos_ = end;
}

void OmniWebParser::folder(qsizetype l, bool h3Prefix)
{
    static const QString endTag = QStringLiteral("</H3>");
    qsizetype end = h3Prefix ? t_.findCI(endTag, l) : lineEndFrom(l);
    if (end < 0)
        end = t_.size();
    const QString capture = t_.str(l, end);
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Folder);
    append(item);
    const qsizetype anchor = capture.indexOf(QLatin1String("<a"));
    const QString prefix = anchor < 0 ? capture : capture.left(anchor);
    if (anchor >= 0) {
        qsizetype gt = capture.indexOf(u'>', anchor);
        if (gt < 0)
            gt = capture.size();
        d_.setValueOfBmItem(*item, capture.mid(anchor, gt - anchor), collection_);
        qsizetype nameEnd = capture.indexOf(QLatin1String("</a>"), gt);
        if (nameEnd < 0)
            nameEnd = capture.size();
        item->setName(Value(d_.stringByDecodingAmpEscapes(capture.mid(gt + 1, nameEnd - gt - 1))));
    }
    if (!prefix.endsWith(QLatin1String("<h3>")))
        item->setObject(QStringLiteral("noH3Tags"), Value(true));
    pos_ = end + 1;
}

void OmniWebParser::separator(qsizetype l)
{
    static const QString emptyAnchorEnd = QStringLiteral("></A>");
    KxLog(5, "Separator!");
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Separator);
    append(item);
    item->setName(Value(separatorName()));
    qsizetype end = t_.findCI(emptyAnchorEnd, l);
    if (end < 0)
        end = t_.size();
    d_.setValueOfBmItem(*item, t_.str(l, end), collection_);
    pos_ = std::min(end + emptyAnchorEnd.size(), t_.size());
}

void OmniWebParser::heading(qsizetype l)
{
    static const QString endTag = QStringLiteral("</H1>");
    KxLog(5, "File Header!");
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    const std::optional<QString> modified =
        urlhelp::quotedAttributeValueForKey(t_.str(l, gt), QStringLiteral("LAST_MODIFIED"));
    if (modified)
        props_.insert(NetscapeHtmlCodec::kFileHeaderLastModifiedDate,
                      Value(platform::Date::fromUnix(double(modified->toInt()))));
    const qsizetype start = std::min(gt + 1, t_.size());
    qsizetype end = t_.findCI(endTag, start);
    if (end < 0)
        end = t_.size();
    const QString sub = t_.str(start, end);
    props_.insert(NetscapeHtmlCodec::kFileSubheader, Value(sub));
    out_.root->setName(Value(sub));
    pos_ = end + 1;
}

void OmniWebParser::run(qsizetype from)
{
    pos_ = from;
    p_ = out_.root.get();
    last_ = p_;
    const qsizetype n = t_.size();
    while (pos_ < n) {
        const qsizetype l = t_.find(u'<', pos_);
        if (l < 0 || l + 3 >= n)
            break;
        const char16_t c1 = upperAscii(t_.at(l + 1));
        const char16_t c2 = upperAscii(t_.at(l + 2));
        const bool anchor = c1 == u'A' && c2 == u' ';

        // What the rest of the line holds.
        static const QString anchorOpen = QStringLiteral("<a ");
        static const QString href = QStringLiteral("href=");
        const qsizetype lineEnd = lineEndFrom(l);
        bool noHref = true;
        const qsizetype a = t_.findExact(anchorOpen, l);
        if (a >= 0 && a < lineEnd) {
            qsizetype i = a + 3;
            while (i < lineEnd && QChar(t_.at(i)).isSpace())
                ++i;
            noHref = !(i + href.size() <= lineEnd && t_.equals(i, i + href.size(), "href="));
        }
        const bool emptyAnchor = emptyAnchorFrom(l, lineEnd);
        const qsizetype next = lineEnd + e_.size();
        const bool listFollows = next + 3 <= n && t_.equals(next, next + 3, "<dl");

        if (anchor && !noHref && !listFollows) {
            if (!bookmark(l)) {
                failed_ = true;
                return;
            }
        } else if (c1 == u'D' && c2 == u'D') {
            description(l);
        } else if ((c1 == u'H' && c2 == u'3') || listFollows || (anchor && noHref && !emptyAnchor)) {
            folder(l, c1 == u'H' && c2 == u'3');
        } else if (c1 == u'D' && c2 == u'L') {
            // The tag's attributes run to its ">", or to the next tag when that comes first
            // (the writer escapes "<" in them).
            qsizetype gt = t_.find(u'>', l);
            const qsizetype nextTag = t_.find(u'<', l + 1);
            if (gt < 0)
                gt = n;
            if (nextTag >= 0)
                gt = std::min(gt, nextTag);
            if (last_->isContainer()) {
                d_.setValueOfBmItem(*last_, t_.str(l, gt), collection_);
                if (!enterList()) {
                    failed_ = true;
                    return;
                }
            } else {
                ++notes_.listsAfterLeaves;
            }
            pos_ = l + 1;
        } else if (c1 == u'/' && c2 == u'D') {
            if (BmItem *up = p_->parent())
                p_ = up, --pDepth_;
            else
                ++notes_.extraListEnds;
            pos_ = l + 1;
        } else if (c1 == u'H' && c2 == u'1') {
            heading(l);
        } else if (c1 == u'B' && c2 == u'O') {
            KxLog(5, "OmniWeb Bookmark Marker!");
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt + 1;
        } else if ((c1 == u'H' && c2 == u'R') || ((anchor || (c1 == u'A' && c2 == u'>')) && noHref)) {
            separator(l);
        } else if (c1 == u'/' && c2 == u'B') {
            props_.insert(NetscapeHtmlCodec::kFileFooter, Value(t_.str(l, n)));
            break;
        } else {
            const bool quiet = (c1 == u'D' && c2 == u'T') || (c1 == u'P' && c2 == u'>');
            if (!quiet)
                notes_.unknown(t_.str(l, l + 3));
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt;
        }
    }
}

class OmniWebWriter {
public:
    OmniWebWriter(const Dict &props, bool restoring, const NetscapeHtmlCodec::OmniWebDialect &dialect, int fixture,
                  const BmItem *root)
        : props_(props), restoring_(restoring), d_(dialect), fixture_(fixture), root_(root)
    {
        const Value &endLine = props.value(NetscapeHtmlCodec::kEndLine);
        e_ = restoring && endLine.isString() ? endLine.toString() : QStringLiteral("\n");
    }

    void item(const BmItem &i);
    QString out;

private:
    void href(const BmItem &i, bool cutAtGt)
    {
        const Value &url = i.objectForKey(BmItem::kUrl);
        if (url.isNil())
            return;
        out += QLatin1String(" href=\"");
        out += NetscapeHtmlCodec::escapedAttributeValue(valueText(url), true, cutAtGt);
        out += u'"';
    }
    void description(const BmItem &i)
    {
        const Value &c = i.objectForKey(kKeyComments);
        if (c.isNil())
            return;
        out += QLatin1String("<dd>");
        out += d_.stringByEncodingWithAmpEscapes(valueText(c));
        out += e_;
    }

    const Dict &props_;
    bool restoring_;
    const NetscapeHtmlCodec::OmniWebDialect &d_;
    int fixture_;
    const BmItem *root_;
    QString e_;
};

void OmniWebWriter::item(const BmItem &i)
{
    const uint32_t type = i.nodeType();
    if (type == BmItem::Bookmark) {
        out += QLatin1String("<dt><a");
        href(i, false);
        d_.appendAllAvailableOptionalAttributes(i, out);
        out += u'>';
        out += d_.stringByEncodingWithAmpEscapes(i.name());
        out += QLatin1String("</a>");
        out += e_;
        description(i);
        return;
    }
    if (type == BmItem::Separator) {
        out += QLatin1String("<dt><a");
        d_.appendAllAvailableOptionalAttributes(i, out);
        out += QLatin1String("></a>");
        out += e_;
        return;
    }
    if (type > BmItem::kMaxContainerType) {
        KxLog(0, "In creating XML data, found unknown tree node type");
        return;
    }
    if (&i == root_) {
        const Value &headerValue = props_.value(NetscapeHtmlCodec::kFileHeader);
        if (headerValue.isString()) {
            QString header = headerValue.toString();
            const QString next = d_.nextIDStringForFixture(fixture_);
            if (!next.isNull())
                header.replace(QLatin1String("NEXT_ID_PLACEHOLDER"), next);
            if (restoring_ && e_ != QLatin1String("\n"))
                header.replace(QLatin1Char('\n'), e_);
            out += header;
        }
    } else {
        const bool h3 = !i.objectForKey(QStringLiteral("noH3Tags")).toBool();
        out += QLatin1String("<dt>");
        if (h3)
            out += QLatin1String("<h3>");
        out += QLatin1String("<a");
        href(i, true);
        d_.appendAllAvailableOptionalAttributes(i, out);
        out += u'>';
        out += d_.stringByEncodingWithAmpEscapes(i.name());
        out += QLatin1String("</a>");
        if (h3)
            out += QLatin1String("</h3>");
        out += e_;
        description(i);
    }
    const bool list = !i.children().empty() || !i.objectForKey(QStringLiteral("archivedictionary")).isNil();
    if (list) {
        out += QLatin1String("<dl");
        d_.appendDLAttributes(i, out);
        out += u'>';
        out += e_;
    }
    for (const BmItemPtr &child : i.children())
        item(*child);
    if (list) {
        out += QLatin1String("</dl>");
        out += e_;
    }
}

}  // namespace

QString NetscapeHtmlCodec::escapedAttributeValue(const QString &value, bool quoted, bool cutAtGreaterThan)
{
    auto special = [&](QChar c) {
        switch (c.unicode()) {
        case u'"': case u'\n': case u'\r': return true;
        case u'>': return cutAtGreaterThan || !quoted;
        case u'<': case u' ': case u'\t': return !quoted;
        default: return false;
        }
    };
    if (std::none_of(value.cbegin(), value.cend(), special))
        return value;
    QString escaped;
    escaped.reserve(value.size() + 16);
    for (const QChar c : value) {
        if (!special(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        default: escaped += QStringLiteral("&#%1;").arg(int(c.unicode()));
        }
    }
    return escaped;
}

NetscapeHtmlCodec::ParseOutcome NetscapeHtmlCodec::parseOmniWebData(const QByteArray *data, Dict &props,
                                                                    OmniWebDialect &dialect, int fixture,
                                                                    const QString &path)
{
    ParseOutcome out;
    out.root = BmItem::bmItemNodeType(BmItem::Root);
    if (!data) {
        out.result = kResultNoData;
        return out;
    }
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    const QChar collection = fileName.isEmpty() ? QChar() : fileName.at(0);

    QString text;
    platform::StringEncoding stated = platform::kNoStringEncoding;
    platform::StringEncoding used = platform::kNoStringEncoding;
    QString endLine = KxLineEndingLF;
    const int decoded = KxDecodeTextFileData(data, &text, &stated, &used, &endLine);
    props.insert(kStringEncodingStated, Value(stated));
    props.insert(kStringEncodingUsed, Value(used));
    props.insert(kEndLine, Value(endLine));
    if (decoded != 0) {
        out.result = decoded;
        return out;
    }
    props.remove(kFileHeaderLastModifiedDate);

    // The header: all before "nextId=", the counter as a placeholder, the rest of its line.
    const Text<char16_t> t(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
    static const QString nextIdKey = QStringLiteral("nextId=");
    const qsizetype at = text.indexOf(nextIdKey);
    if (at < 0) {
        out.result = kResultCorrupt;
        out.failureName = QStringLiteral("No nextId");
        out.failureReason = QStringLiteral("Corrupt file.  The file has no nextId= and so no header.");
        return out;
    }
    const qsizetype numberStart = at + nextIdKey.size();
    qsizetype numberEnd = numberStart;
    if (numberEnd < t.size() && (t.at(numberEnd) == u'-' || t.at(numberEnd) == u'+'))
        ++numberEnd;
    while (numberEnd < t.size() && t.at(numberEnd) >= u'0' && t.at(numberEnd) <= u'9')
        ++numberEnd;
    dialect.setNextID(intValue(t, numberStart, numberEnd), fixture);
    qsizetype lineEnd = text.indexOf(endLine, numberEnd);
    if (lineEnd < 0)
        lineEnd = text.size();
    QString header = text.left(at) + nextIdKey + QStringLiteral("NEXT_ID_PLACEHOLDER") +
                     text.mid(numberEnd, lineEnd - numberEnd) + endLine;
    if (endLine != KxLineEndingLF)
        header.replace(endLine, KxLineEndingLF);
    if (KxLogWants(5))
        KxLog(5, "fileHeader = %@", header);
    props.insert(kFileHeader, Value(header));

    OmniWebParser parser(t, endLine, props, dialect, collection, out);
    parser.run(lineEnd);
    if (parser.failed()) {
        out.result = kResultCorrupt;
        return out;
    }
    KxLog(5, "Parsing file data complete.");
    return out;
}

std::optional<QByteArray> NetscapeHtmlCodec::omniWebDataFromRoot(const BmItem &root, const Dict &props,
                                                                 bool restoringAsRead, const OmniWebDialect &dialect,
                                                                 int fixture)
{
    OmniWebWriter writer(props, restoringAsRead, dialect, fixture, &root);
    writer.item(root);
    const Value &footer = props.value(kFileFooter);
    writer.out += footer.isString() ? footer.toString() : QStringLiteral("</bookmarkInfo>\n</body>\n</html>\n");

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
