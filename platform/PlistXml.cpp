// XML property lists: a byte scanner for reading and a direct writer in the layout of the
// original platform's own writer (so that a file it wrote reads and writes back byte for byte).
//
// The reader works on the raw UTF-8 bytes: it finds markup with memchr, decodes only the text
// runs it keeps, and never looks at a DTD (an internal subset is skipped, its entities are not
// expanded; an unknown "&name;" stays as written). It is lenient about what real files hold:
// comments and processing instructions anywhere between elements, CDATA sections, the five
// predefined entities and numeric character references, raw control characters, "<string/>",
// attributes, white space around values, a UTF-8 byte-order mark, and a bare value element as
// root without "<plist>".
//
// Integers are read as 64-bit signed values, in decimal or "0x" hexadecimal with an optional
// sign; a value outside that range is an error (it is never silently clamped).
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/TextEncoding.h"
#include "platform/PlistOutputRoom.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <locale.h>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Held as an array so that writeProlog can take its length as sizeof less one, which leaves out
// the terminating NUL.
constexpr const char kSystemId[] = "http://www.apple.com/DTDs/PropertyList-1.0.dtd";

// The four white space characters of XML, tested directly so that no locale plays a part. The
// vector loop in skipSpace tests for the same four, and the two must stay in step, or the result
// would depend on where a run of sixteen bytes ends.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first '<' or '&' in [p, end), or end.
inline const char *findMarkup(const char *p, const char *end)
{
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
    // A block is loaded while at least sixteen bytes remain, so the load stays inside the input.
    // The shorter rest goes to the plain loop below.
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // The mask has one bit per byte, the lowest for p[0], so the count of trailing zeros is
        // the distance to the first hit. For "abc<" at the start of the block the mask ends in
        // binary 1000 and the result is p + 3.
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)));
        if (hits)
            return p + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; p < end; ++p)
        if (*p == '<' || *p == '&')
            return p;
    return end;
}

// The characters that end a tag's name: white space, '>', '/' and '<'.
constexpr std::array<bool, 256> kEndsName = [] {
    // The index is cast to an unsigned byte because a UTF-8 byte above 0x7F may be negative as a
    // char. With '<' in the table, "<a<b>" ends the name at the second '<', and readTag then
    // reports it as an error inside the tag.
    std::array<bool, 256> t{};
    for (const char c : {' ', '\t', '\n', '\r', '>', '/', '<'})
        t[uint8_t(c)] = true;
    return t;
}();

// Gives a view into the same bytes, without copying them, so the result lives no longer than the
// text it was cut from. Text of nothing but white space gives an empty view, which the number
// parsers must test for before they look at a first character.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only the letters A to Z, and only in a, so b must be given in lower case or it can't
// match.
bool equalsNoCase(std::string_view a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Adds one to four bytes, six bits in each continuation byte. The caller has already replaced
// surrogates and values above 0x10FFFF, which are not checked here. For 0x20AC the three-byte
// branch gives E2 82 AC.
void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, which puts the leap day at the end of the year, so January and
    // February belong to the year before. For 1970-01-01 that makes y 1969, era 4, yoe 369, doy
    // 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division in C++ rounds towards zero, so a negative year is shifted by 399 first to round
    // down. Year -1 then falls in era -1 with yoe 399, and yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The reverse of daysFromCivil, with the same eras of 146097 days (400 years) and years starting
// in March. The writer uses it to turn a day count back into the year, month and day of a date.
void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. For day 0, doe is 135080: less 92, plus 3,
    // less 0 gives 134991, and divided by 365 that is yoe 369, so the year that began in March
    // 1969.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. Values 10 and 11 are January and February, which belong to
    // the next calendar year; hence the last line adds one to y when m is 1 or 2. For day 0, doy
    // 306 gives mp 10, so month 1 of 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Largest |seconds| of a date the writer formats (about 3 million years either way).
constexpr double kMaxDateSeconds = 1e14;

// ---------------------------------------------------------------- reading

enum class TagKind { Start, End, Empty };

// One tag as readTag found it. The name is a view into the input and at points to its '<' for
// error offsets, so neither costs a copy and both need the input to stay in memory.
struct Tag {
    TagKind kind = TagKind::Start;
    std::string_view name;
    const char *at = nullptr;  // the '<'
};

// A recursive descent over the bytes with one shared cursor, p_. run() reads the prolog and the
// root tag; parseValue then picks a function by tag name. Such a function starts just after the
// start tag and leaves p_ just after the end tag. A false result ends the whole read, with the
// reason in error_. The reader holds bare pointers into the QByteArray, which must therefore
// outlive it and stay unchanged.
class XmlReader {
public:
    explicit XmlReader(const QByteArray &data)
        : begin_(data.constData()), p_(begin_), end_(begin_ + data.size())
    {
    }
    // The lists under key are handed to sink as they are read (see readXmlHandingOverLists).
    XmlReader(const QByteArray &data, const QString &key, const PlistListSink &sink)
        : XmlReader(data)
    {
        // The key is stored but the sink is kept by address, so the sink must live until run() has
        // returned.
        listKey_ = key;
        sink_ = &sink;
    }

    Value run(QString *doctype);
    const PlistError &error() const { return error_; }

private:
    // Error helpers: the first error wins; they return false for "return fail(...)".
    bool fail(PlistError::Code code, const QString &message, const char *at)
    {
        // Keeping the first error lets outer functions call fail() on their way out without hiding
        // the cause. parseDict depends on this when handOverList comes back false, for it can't
        // tell a read error from a refusal.
        if (error_.ok()) {
            error_.code = code;
            error_.message = message;
            error_.offset = at ? qint64(at - begin_) : -1;
        }
        return false;
    }
    // The offset reported is the end of the input, where the missing bytes should have been, not
    // the start of the unfinished element.
    bool truncated(const char *what) { return fail(PlistError::Truncated, QStringLiteral("data ends inside %1").arg(QLatin1String(what)), end_); }
    static QString nameOf(std::string_view n) { return QString::fromUtf8(n.data(), qsizetype(n.size())); }

    // The length is compared first, so memcmp doesn't read past end_ when fewer than n bytes are
    // left.
    bool startsWith(const char *s, size_t n) const { return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0; }
    void skipSpace()
    {
#ifdef __SSE2__
        // The indentation between elements: sixteen bytes at a time.
        while (end_ - p_ >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_));
            const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
            // The mask marks white space, so it is inverted to find the first other byte, and cut
            // to 16 bits because the inversion also sets the upper half. Two spaces before a '<'
            // give 0x0003, inverted 0xFFFC, and p_ moves on by 2.
            const unsigned other = ~unsigned(_mm_movemask_epi8(space)) & 0xFFFFu;
            if (other) {
                p_ += __builtin_ctz(other);
                return;
            }
            p_ += 16;
        }
#endif
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    // The first place at or after from where the n bytes of needle stand, or null. last is the
    // final position at which the needle still fits, so the comparison stays inside the input.
    // After a false start the search moves on by one byte, so that "--->" still yields the "-->"
    // inside it.
    const char *find(const char *needle, size_t n, const char *from) const
    {
        if (size_t(end_ - from) < n)
            return nullptr;
        const char *last = end_ - n;
        const char *q = from;
        while (q <= last) {
            q = static_cast<const char *>(std::memchr(q, needle[0], size_t(last - q) + 1));
            if (!q)
                return nullptr;
            if (std::memcmp(q, needle, n) == 0)
                return q;
            ++q;
        }
        return nullptr;
    }
    // Puts p_ just after the terminator. Where it is missing, p_ goes to the end of the input and
    // the error names what was left open, so a caller that goes on finds nothing more to read.
    bool skipPast(const char *terminator, size_t n, const char *what)
    {
        const char *q = find(terminator, n, p_);
        if (!q) {
            p_ = end_;
            return truncated(what);
        }
        p_ = q + n;
        return true;
    }
    // White space, comments and processing instructions between elements.
    bool skipMisc();
    bool readTag(Tag &tag);
    // Skips to and reads the next tag inside a container; inContainer names it for errors
    // ("a <dict>"), element is its bare tag ("<dict>").
    bool nextTagIn(const char *inContainer, const char *element, Tag &tag);
    bool skipDoctype(QString *doctype);
    // Text content up to the end tag of `name`; a view into the input or into scratch_.
    bool readText(std::string_view name, std::string_view &out);
    bool expectEnd(std::string_view name);
    // handsOver: a dictionary read here hands its list over (the root, and the dictionaries
    // among the elements of a list handed over).
    bool parseValue(const Tag &tag, Value &out, int depth, bool handsOver = false);
    bool parseDict(Value &out, int depth, bool handsOver);
    bool parseArray(Value &out, int depth);
    // The elements of the list whose start tag was just read, each handed to the sink once
    // read, then its end.
    bool handOverList(int depth);
    // Reads the elements of the array whose start tag was just read, up to its end tag: each
    // goes to take(tag) once its start tag is read.
    template <typename Take>
    bool readElements(Take &&take);
    bool parseInteger(const Tag &tag, Value &out);
    bool parseReal(const Tag &tag, Value &out);
    bool parseDate(const Tag &tag, Value &out);
    bool parseData(const Tag &tag, Value &out);
    QString makeString(std::string_view bytes, bool intern);

    // Fixed for the life of the reader: error offsets are counted from here, and so include a
    // byte-order mark.
    const char *begin_;
    const char *p_;
    const char *end_;
    PlistError error_;
    // Holds decoded text when readText can't return a view of the input. The next text that needs
    // decoding overwrites it, so a caller must turn its view into a value before it reads further.
    std::string scratch_;
    // A deque: a deeper level may add buffers while a shallower one holds a reference.
    std::deque<std::vector<Dict::Entry>> dictScratch_;
    std::deque<Array> arrayScratch_;
    // Used only along with sink_. For a plain read sink_ stays null, parseValue then turns
    // handsOver off, and this key is not compared.
    QString listKey_;
    const PlistListSink *sink_ = nullptr;

    // Keys and short strings repeat a lot in bookmark files: a small direct-mapped cache
    // lets repeats share one QString instead of allocating each time.
    struct CacheSlot {
        // The raw bytes are kept beside the hash so that a hit is confirmed by comparison: two
        // texts with the same hash can't be taken for one another.
        uint64_t hash = 0;
        uint32_t size = 0;
        char bytes[24];
        QString string;
    };
    static constexpr int kCacheSize = 512;
    // The 24 bytes of a slot are also the three 64-bit words that makeString copies a text into.
    // Raising one without the other would make that copy run past its array.
    static constexpr size_t kInternMax = sizeof(CacheSlot::bytes);
    std::unique_ptr<CacheSlot[]> cache_{new CacheSlot[kCacheSize]};
};

// Makes the QString for a key or a string value. Short texts go through the cache: the hash picks
// one slot, a match returns the string held there, and otherwise the new text replaces what the
// slot held. There is no chain to search, so two frequent texts that share a slot merely push each
// other out.
QString XmlReader::makeString(std::string_view bytes, bool intern)
{
    const size_t n = bytes.size();
    if (!intern || n > kInternMax || n == 0)
        return textOfUtf8(bytes.data(), qsizetype(n));
    // Up to three words, multiplied and folded.
    uint64_t w[3] = {0, 0, 0};
    // The words start at zero, so the bytes past the text are defined and the same text gives the
    // same hash each time. The length goes into the hash too, which sets apart texts that differ
    // just in trailing NUL bytes.
    std::memcpy(w, bytes.data(), n);
    uint64_t h = (w[0] * 0x9E3779B97F4A7C15ULL) ^ (w[1] * 0xBF58476D1CE4E5B9ULL) ^ (w[2] * 0x94D049BB133111EBULL) ^ n;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    CacheSlot &slot = cache_[h % kCacheSize];
    if (slot.hash == h && slot.size == n && std::memcmp(slot.bytes, bytes.data(), n) == 0 && !slot.string.isNull())
        return slot.string;
    slot.hash = h;
    slot.size = uint32_t(n);
    std::memcpy(slot.bytes, bytes.data(), n);
    slot.string = textOfUtf8(bytes.data(), qsizetype(n));
    return slot.string;
}

// Stops without an error at the end of the input, at text, or at markup that is neither a comment
// nor a processing instruction; the caller must look at p_ to learn which. False means an
// unfinished comment or instruction, whose error is already set.
bool XmlReader::skipMisc()
{
    for (;;) {
        skipSpace();
        if (p_ >= end_ || *p_ != '<')
            return true;
        if (startsWith("<!--", 4)) {
            p_ += 4;
            if (!skipPast("-->", 3, "a comment"))
                return false;
        } else if (startsWith("<?", 2)) {
            p_ += 2;
            if (!skipPast("?>", 2, "a processing instruction"))
                return false;
        } else {
            return true;
        }
    }
}

// Reads one tag and leaves p_ after its '>'. It doesn't check the name: an unknown element, or a
// "<!" in the wrong place, becomes a name that the caller rejects. In "<string/>" the name ends at
// '/', and the loop below then finds "/>" and makes the tag Empty.
bool XmlReader::readTag(Tag &tag)
{
    // p_ is at '<'.
    tag.at = p_;
    ++p_;
    tag.kind = TagKind::Start;
    if (p_ < end_ && *p_ == '/') {
        tag.kind = TagKind::End;
        ++p_;
    }
    const char *nameStart = p_;
    while (p_ < end_ && !kEndsName[uint8_t(*p_)])
        ++p_;
    tag.name = std::string_view(nameStart, size_t(p_ - nameStart));
    if (p_ >= end_)
        return truncated("a tag");
    if (tag.name.empty())
        return fail(PlistError::Malformed, QStringLiteral("a tag without a name"), tag.at);
    // Attributes (ignored), then '>' or '/>'.
    if (*p_ != '>') {
        for (;;) {
            if (p_ >= end_)
                return truncated("a tag");
            const char c = *p_;
            if (c == '>')
                break;
            // A quoted value is jumped over as a whole, so a '>', '<' or "/>" inside the quotes
            // doesn't end the tag. White space, attribute names and '=' are passed one byte at a
            // time.
            if (c == '"' || c == '\'') {
                const void *q = std::memchr(p_ + 1, c, size_t(end_ - p_ - 1));
                if (!q) {
                    p_ = end_;
                    return truncated("an attribute value");
                }
                p_ = static_cast<const char *>(q) + 1;
                continue;
            }
            if (c == '<')
                return fail(PlistError::Malformed, QStringLiteral("'<' inside the tag <%1>").arg(nameOf(tag.name)), p_);
            // Just a '/' directly before '>' marks an empty element; any other '/' outside quotes
            // is passed over. An end tag may not take this form, so "</dict/>" is an error.
            if (c == '/' && p_ + 1 < end_ && p_[1] == '>') {
                if (tag.kind == TagKind::End)
                    return fail(PlistError::Malformed, QStringLiteral("malformed end tag"), tag.at);
                tag.kind = TagKind::Empty;
                ++p_;
                break;
            }
            ++p_;
        }
    }
    ++p_;  // '>'
    return true;
}

bool XmlReader::skipDoctype(QString *doctype)
{
    // p_ is at "<!DOCTYPE". Only the public identifier is kept; an internal subset is
    // skipped whole, so entity declarations in it have no effect.
    const char *start = p_;
    p_ += 9;
    // Reads a literal in single or double quotes and leaves p_ after the closing quote. The view
    // excludes the quotes and points into the input.
    auto readLiteral = [&](std::string_view &lit) -> bool {
        skipSpace();
        if (p_ >= end_)
            return truncated("the DOCTYPE");
        const char q = *p_;
        if (q != '"' && q != '\'')
            return fail(PlistError::Malformed, QStringLiteral("malformed DOCTYPE"), p_);
        const void *e = std::memchr(p_ + 1, q, size_t(end_ - p_ - 1));
        if (!e) {
            p_ = end_;
            return truncated("the DOCTYPE");
        }
        lit = std::string_view(p_ + 1, size_t(static_cast<const char *>(e) - p_ - 1));
        p_ = static_cast<const char *>(e) + 1;
        return true;
    };
    // A word ends at white space, '>', '[' or a quote, and may be empty. So "<!DOCTYPE plist["
    // gives "plist" and leaves p_ at the bracket.
    auto readWord = [&]() {
        skipSpace();
        const char *s = p_;
        while (p_ < end_ && !isSpace(*p_) && *p_ != '>' && *p_ != '[' && *p_ != '"' && *p_ != '\'')
            ++p_;
        return std::string_view(s, size_t(p_ - s));
    };
    readWord();  // the root name
    // Remembers the place so that a word other than PUBLIC or SYSTEM can be put back. The checks
    // further down then see it and report a malformed DOCTYPE, instead of losing it silently.
    const char *save = p_;
    const std::string_view kind = readWord();
    std::string_view lit;
    if (kind == "PUBLIC") {
        if (!readLiteral(lit))
            return false;
        if (doctype)
            *doctype = nameOf(lit);
        skipSpace();
        // A system identifier may follow the public one. It is read to get past it, and lit is
        // reused because doctype has already been set.
        if (p_ < end_ && (*p_ == '"' || *p_ == '\'') && !readLiteral(lit))
            return false;
    } else if (kind == "SYSTEM") {
        if (!readLiteral(lit))
            return false;
    } else {
        p_ = save;
    }
    skipSpace();
    if (p_ < end_ && *p_ == '[') {
        ++p_;
        for (;;) {
            if (p_ >= end_)
                return truncated("the DOCTYPE's internal subset");
            const char c = *p_;
            if (c == ']') {
                ++p_;
                break;
            }
            // Literals, comments and processing instructions are skipped as units, since a ']'
            // inside one of them must not end the subset. Other bytes, declarations included, are
            // passed one at a time.
            if (c == '"' || c == '\'') {
                if (!readLiteral(lit))
                    return false;
            } else if (startsWith("<!--", 4)) {
                p_ += 4;
                if (!skipPast("-->", 3, "a comment"))
                    return false;
            } else if (startsWith("<?", 2)) {
                p_ += 2;
                if (!skipPast("?>", 2, "a processing instruction"))
                    return false;
            } else {
                ++p_;
            }
        }
        skipSpace();
    }
    if (p_ >= end_)
        return truncated("the DOCTYPE");
    if (*p_ != '>')
        return fail(PlistError::Malformed, QStringLiteral("malformed DOCTYPE"), start);
    ++p_;
    return true;
}

// Compares the name as a prefix first, then wants '>' after optional white space. For "dict",
// "</dict >" passes, while "</dictx>" matches the prefix but fails at the 'x'. A mismatch is
// reported at the "</".
bool XmlReader::expectEnd(std::string_view name)
{
    // p_ is at "</"; accepts "</name>" with white space before '>'.
    const char *at = p_;
    p_ += 2;
    if (size_t(end_ - p_) < name.size())
        return truncated("an end tag");
    if (std::memcmp(p_, name.data(), name.size()) != 0)
        return fail(PlistError::Malformed, QStringLiteral("mismatched end tag: expected </%1>").arg(nameOf(name)), at);
    p_ += name.size();
    skipSpace();
    if (p_ >= end_)
        return truncated("an end tag");
    if (*p_ != '>')
        return fail(PlistError::Malformed, QStringLiteral("mismatched end tag: expected </%1>").arg(nameOf(name)), at);
    ++p_;
    return true;
}

// Expects p_ just after the start tag and leaves it just after the end tag. Most texts hold no
// markup and come back as a view straight into the input; the others are put together in scratch_.
// A child element in the text is an error.
bool XmlReader::readText(std::string_view name, std::string_view &out)
{
    const char *start = p_;
    const char *lt = findMarkup(p_, end_);
    if (lt == end_) {
        p_ = end_;
        return truncated("a text element");
    }
    // Fast path: plain text up to the end tag.
    if (*lt == '<' && size_t(end_ - lt) > name.size() + 2 && lt[1] == '/'
        && std::memcmp(lt + 2, name.data(), name.size()) == 0 && lt[2 + name.size()] == '>') {
        out = std::string_view(start, size_t(lt - start));
        p_ = lt + 3 + name.size();
        return true;
    }
    // Slow path: entities, CDATA, comments, white space in the end tag.
    scratch_.clear();
    // p_ has not moved since the start of the text, so the run before the first markup is scanned
    // once more and copied here. Each pass copies the plain bytes up to the next '<' or '&' and
    // then deals with that one piece of markup.
    for (;;) {
        const char *q = findMarkup(p_, end_);
        scratch_.append(p_, size_t(q - p_));
        p_ = q;
        if (p_ >= end_)
            return truncated("a text element");
        if (*p_ == '&') {
            const char *semi = p_ + 1;
            // The search for ';' covers 12 bytes counted from the '&', so a name has at most 10
            // characters and a stray '&' in a long text costs little. It also keeps numbers within
            // 32 bits: ten characters hold '#' and nine decimal digits, or "#x" and eight
            // hexadecimal ones.
            const char *limit = end_ - p_ > 12 ? p_ + 12 : end_;
            while (semi < limit && *semi != ';')
                ++semi;
            bool done = false;
            if (semi < limit) {
                const std::string_view ent(p_ + 1, size_t(semi - p_ - 1));
                if (ent == "amp") {
                    scratch_ += '&';
                    done = true;
                } else if (ent == "lt") {
                    scratch_ += '<';
                    done = true;
                } else if (ent == "gt") {
                    scratch_ += '>';
                    done = true;
                } else if (ent == "quot") {
                    scratch_ += '"';
                    done = true;
                } else if (ent == "apos") {
                    scratch_ += '\'';
                    done = true;
                } else if (ent.size() >= 2 && ent[0] == '#') {
                    uint32_t cp = 0;
                    const bool hex = ent[1] == 'x' || ent[1] == 'X';
                    const char *d = ent.data() + (hex ? 2 : 1);
                    const char *de = ent.data() + ent.size();
                    const auto r = std::from_chars(d, de, cp, hex ? 16 : 10);
                    // The digits must reach right up to the ';', otherwise the reference stays as
                    // written. "&#x41;" gives 0x41 and so 'A', while "&#4z;" is kept as text.
                    if (r.ec == std::errc() && r.ptr == de && d != de) {
                        // Zero, surrogates and values past the last code point become U+FFFD, the
                        // replacement character. appendUtf8 relies on this, because it encodes
                        // whatever it gets.
                        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                            cp = 0xFFFD;
                        appendUtf8(scratch_, cp);
                        done = true;
                    }
                }
            }
            if (done) {
                p_ = semi + 1;
            } else {
                // Not a reference we know (a DTD entity is never expanded): keep it as written.
                scratch_ += '&';
                // Moves past the '&' alone; what follows is read as ordinary text in the next
                // pass, so "&foo;" comes out unchanged.
                ++p_;
            }
            continue;
        }
        // '<'
        if (startsWith("</", 2)) {
            if (!expectEnd(name))
                return false;
            out = scratch_;
            return true;
        }
        if (startsWith("<![CDATA[", 9)) {
            p_ += 9;
            const char *e = find("]]>", 3, p_);
            if (!e) {
                p_ = end_;
                return truncated("a CDATA section");
            }
            // Copied without decoding: inside CDATA an '&' or '<' stands for itself. Text before
            // and after the section joins it in scratch_, just as text on both sides of a comment
            // is joined.
            scratch_.append(p_, size_t(e - p_));
            p_ = e + 3;
        } else if (startsWith("<!--", 4)) {
            p_ += 4;
            if (!skipPast("-->", 3, "a comment"))
                return false;
        } else if (startsWith("<?", 2)) {
            p_ += 2;
            if (!skipPast("?>", 2, "a processing instruction"))
                return false;
        } else {
            return fail(PlistError::Malformed, QStringLiteral("an element inside <%1>").arg(nameOf(name)), p_);
        }
    }
}

// Builds the value whose start tag was just read. depth is the number of containers around the
// value, so a container is parsed with depth + 1 and the root with 0. An empty container tag
// returns before the depth check in parseDict or parseArray.
bool XmlReader::parseValue(const Tag &tag, Value &out, int depth, bool handsOver)
{
    const std::string_view n = tag.name;
    const bool empty = tag.kind == TagKind::Empty;
    if (n == "string") {
        if (empty) {
            out = QString();
            return true;
        }
        std::string_view text;
        if (!readText(n, text))
            return false;
        out = makeString(text, text.size() <= kInternMax);
        return true;
    }
    if (n == "dict") {
        if (empty) {
            out = Dict();
            return true;
        }
        // handsOver goes on to a dictionary but not to an array, so dictionaries inside an
        // ordinary array keep their lists. Without a sink it becomes false here, which is what
        // lets parseDict use sink_ without a test of its own.
        return parseDict(out, depth + 1, handsOver && sink_);
    }
    if (n == "array") {
        if (empty) {
            out = Array();
            return true;
        }
        return parseArray(out, depth + 1);
    }
    if (n == "integer")
        return parseInteger(tag, out);
    if (n == "true" || n == "false") {
        if (!empty) {
            // The result may be ignored: when this fails it has set p_ to the end, the next test
            // returns, and the first error is the one kept. White space and comments are allowed
            // here, so "<true> </true>" is accepted.
            skipMisc();
            if (p_ >= end_)
                return truncated("a boolean");
            if (!startsWith("</", 2))
                return fail(PlistError::Malformed, QStringLiteral("<%1> must be empty").arg(nameOf(n)), p_);
            if (!expectEnd(n))
                return false;
        }
        out = n == "true";
        return true;
    }
    if (n == "real")
        return parseReal(tag, out);
    if (n == "date")
        return parseDate(tag, out);
    if (n == "data")
        return parseData(tag, out);
    if (n == "key")
        return fail(PlistError::Malformed, QStringLiteral("<key> outside a dictionary"), tag.at);
    return fail(PlistError::Malformed, QStringLiteral("unknown element <%1>").arg(nameOf(n)), tag.at);
}

// Reads key and value in turn up to "</dict>". The entries gather in the buffer of this depth; a
// nested dictionary uses the buffer of the next depth, so the two don't mix.
bool XmlReader::parseDict(Value &out, int depth, bool handsOver)
{
    if (depth > PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth), p_);
    // Entries and elements gather in a buffer kept per depth, then move into a container of
    // the exact size.
    if (size_t(depth) >= dictScratch_.size())
        dictScratch_.resize(size_t(depth) + 1);
    std::vector<Dict::Entry> &entries = dictScratch_[size_t(depth)];
    // An earlier dictionary at this depth may have left entries behind. Clearing keeps the
    // vector's memory, so a run of dictionaries side by side reuses it instead of allocating anew.
    entries.clear();
    Tag tag;
    for (;;) {
        if (!nextTagIn("a <dict>", "<dict>", tag))
            return false;
        if (tag.kind == TagKind::End) {
            if (tag.name != "dict")
                return fail(PlistError::Malformed, QStringLiteral("mismatched end tag </%1> in <dict>").arg(nameOf(tag.name)), tag.at);
            break;
        }
        if (tag.name != "key")
            return fail(PlistError::Malformed, QStringLiteral("<%1> where <key> was expected in <dict>").arg(nameOf(tag.name)), tag.at);
        QString key;
        if (tag.kind != TagKind::Empty) {
            std::string_view text;
            if (!readText("key", text))
                return false;
            key = makeString(text, true);
        }
        // tag is about to be overwritten by the value's tag, but a missing value should be
        // reported at the key it belongs to.
        const char *keyAt = tag.at;
        if (!nextTagIn("a <dict>", "<dict>", tag))
            return false;
        if (tag.kind == TagKind::End)
            return fail(PlistError::Malformed, QStringLiteral("<key> without a value"), keyAt);
        Value v;
        // Only an array directly under the wanted key is handed over; with another type under that
        // key, the value is read in the usual way.
        if (handsOver && tag.name == "array" && key == listKey_) {
            // A failed read has told its error already; else the sink refused.
            const bool begun = !sink_->begin || sink_->begin();
            // The sink sees begin (if it has one), the elements one by one, then end with their
            // count. "<array/>" has no end tag to read, so end(0) is called directly. A read error
            // from handOverList keeps its own code and message, because fail() doesn't replace an
            // earlier error.
            if (!begun || (tag.kind == TagKind::Empty ? !sink_->end(0) : !handOverList(depth + 1)))
                return fail(PlistError::Stopped, QStringLiteral("the list was refused"), tag.at);
            // The null marker keeps the key and its place among the entries. writeValue refuses
            // this marker, so a dictionary read this way can't be written until the entry has been
            // replaced.
            v = Value::null();
        } else if (!parseValue(tag, v, depth)) {
            return false;
        }
        entries.emplace_back(std::move(key), std::move(v));
    }
    Dict dict;
    // The number of entries is known by now, so the dictionary gets its room in one step. Entries
    // are appended in the order of the file, and no check for repeated keys is made here.
    dict.reserve(qsizetype(entries.size()));
    for (Dict::Entry &e : entries)
        dict.append(std::move(e.first), std::move(e.second));
    entries.clear();
    out = Value(std::move(dict));
    return true;
}

// Text directly inside a container is an error, reported at its first byte that isn't white space.
// The tag returned may be the container's own end tag; telling that apart is left to the caller.
bool XmlReader::nextTagIn(const char *inContainer, const char *element, Tag &tag)
{
    if (!skipMisc())
        return false;
    if (p_ >= end_)
        return truncated(inContainer);
    if (*p_ != '<')
        return fail(PlistError::Malformed, QStringLiteral("text inside %1").arg(QLatin1String(element)), p_);
    return readTag(tag);
}

// The loop shared by parseArray and handOverList, which differ in what they do with an element.
// take must read the whole element, up to and including its end tag, or the next pass starts in
// the middle of it. If take returns false the loop stops without setting an error, so take or its
// caller has to.
template <typename Take>
bool XmlReader::readElements(Take &&take)
{
    Tag tag;
    for (;;) {
        if (!nextTagIn("an <array>", "<array>", tag))
            return false;
        if (tag.kind == TagKind::End) {
            if (tag.name != "array")
                return fail(PlistError::Malformed, QStringLiteral("mismatched end tag </%1> in <array>").arg(nameOf(tag.name)), tag.at);
            return true;
        }
        if (!take(tag))
            return false;
    }
}

bool XmlReader::parseArray(Value &out, int depth)
{
    if (depth > PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth), p_);
    if (size_t(depth) >= arrayScratch_.size())
        arrayScratch_.resize(size_t(depth) + 1);
    Array &elements = arrayScratch_[size_t(depth)];
    elements.clear();
    const bool read = readElements([&](const Tag &tag) {
        // The element is read straight into its place in the buffer. Nested arrays fill the buffer
        // of the next depth, so this one doesn't grow while the reference to its last element is
        // in use.
        elements.emplace_back();
        return parseValue(tag, elements.back(), depth);
    });
    if (!read)
        return false;
    out = Value(Array(std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end())));
    elements.clear();
    return true;
}

// Keeps just one element in memory at a time, which is the point of handing a list over. It sets
// no error when the sink refuses; parseDict does that.
bool XmlReader::handOverList(int depth)
{
    if (depth > PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth), p_);
    qsizetype count = 0;
    const bool read = readElements([&](const Tag &tag) {
        Value element;
        ++count;
        // Passing true lets a dictionary in this list hand over its own list under the same key.
        // The inner calls come first: for one element with a one-element list inside, the sink
        // sees begin, begin, the inner element, end(1), the outer element, end(1).
        return parseValue(tag, element, depth, true) && sink_->element(std::move(element));
    });
    return read && sink_->end(count);
}


bool XmlReader::parseInteger(const Tag &tag, Value &out)
{
    if (tag.kind == TagKind::Empty)
        return fail(PlistError::Malformed, QStringLiteral("empty <integer>"), tag.at);
    std::string_view text;
    if (!readText(tag.name, text))
        return false;
    std::string_view s = trimmed(text);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts none for an unsigned type. A second
    // sign, as in "--5" or "0x-5", is therefore refused as a bad number.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal, the conversion stops at
    // the 'x', and the text is reported as bad.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // On overflow from_chars still moves its pointer past all the digits, so the end test holds in
    // that case as well: too many digits go on to the range error below, while trailing junk is
    // malformed whatever the size of the number.
    if (s.empty() || r.ptr != s.data() + s.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return fail(PlistError::Malformed, QStringLiteral("bad <integer> \"%1\"").arg(nameOf(trimmed(text))), tag.at);
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
    // refused without. Hexadecimal follows the same limits, so 0xFFFFFFFFFFFFFFFF is out of range
    // and doesn't become -1.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (r.ec == std::errc::result_out_of_range || magnitude > limit)
        return fail(PlistError::Malformed, QStringLiteral("<integer> %1 is outside the 64-bit range").arg(nameOf(trimmed(text))), tag.at);
    // The negation is done in unsigned arithmetic, where it can't overflow. For "-5" it gives 2^64
    // - 5, which converts to -5, and the largest magnitude, 2^63, converts to the smallest 64-bit
    // value.
    out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

// Reads a number without regard to the application's locale. The sign is split off first and put
// back at the end, so the conversions in between see a plain magnitude. d is meaningful only when
// the result is true.
bool parseDouble(std::string_view s, double &d)
{
    s = trimmed(s);
    if (s.empty())
        return false;
    std::string_view body = s;
    bool negative = false;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equalsNoCase(body, "nan")) {
        d = negative ? -std::nan("") : std::nan("");
        return true;
    }
    if (equalsNoCase(body, "inf") || equalsNoCase(body, "infinity")) {
        d = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // By now a sign and the words for infinity and not-a-number have been dealt with. from_chars
    // would accept further spellings of its own, such as a second minus, so the body must begin
    // with a digit or a point.
    if (body.empty() || !(std::isdigit(uint8_t(body[0])) || body[0] == '.'))
        return false;
    // The general format takes "1.5" and "1e3" but no hexadecimal. The whole body has to be used
    // up, so "1.5x" and "1,5" are refused.
    const auto r = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
    if (r.ptr != body.data() + body.size())
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod does; strtod_l in the C locale
        // because the application's locale may use a decimal comma.
        static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const std::string copy(body);
        d = strtod_l(copy.c_str(), nullptr, c);
    } else if (r.ec != std::errc()) {
        return false;
    }
    // Changing the sign here rather than multiplying an integer part keeps a negative zero: "-0.0"
    // reads as -0.0, the form the writer gives it.
    if (negative)
        d = -d;
    return true;
}

bool XmlReader::parseReal(const Tag &tag, Value &out)
{
    if (tag.kind == TagKind::Empty)
        return fail(PlistError::Malformed, QStringLiteral("empty <real>"), tag.at);
    std::string_view text;
    if (!readText(tag.name, text))
        return false;
    double d = 0;
    if (!parseDouble(text, d))
        return fail(PlistError::Malformed, QStringLiteral("bad <real> \"%1\"").arg(nameOf(trimmed(text))), tag.at);
    out = d;
    return true;
}

bool XmlReader::parseDate(const Tag &tag, Value &out)
{
    if (tag.kind == TagKind::Empty)
        return fail(PlistError::Malformed, QStringLiteral("empty <date>"), tag.at);
    std::string_view text;
    if (!readText(tag.name, text))
        return false;
    // [-]YYYY-MM-DD[Thh:mm:ss[.fff]][Z], UTC.
    const std::string_view s = trimmed(text);
    const char *q = s.data(), *e = s.data() + s.size();
    // Reads up to maxDigits digits and wants at least one, so fields without leading zeros pass.
    // The limit bounds the value too: nine digits for a year can't overflow 64 bits.
    auto number = [&](int64_t &v, int maxDigits) {
        const char *st = q;
        v = 0;
        while (q < e && q - st < maxDigits && *q >= '0' && *q <= '9')
            v = v * 10 + (*q++ - '0');
        return q > st;
    };
    auto bad = [&]() {
        return fail(PlistError::Malformed, QStringLiteral("bad <date> \"%1\"").arg(nameOf(s)), tag.at);
    };
    bool negative = false;
    if (q < e && *q == '-') {
        negative = true;
        ++q;
    }
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The steps run from left to right and stop at the first failure; each looks at q against e
    // before it reads a separator, so a short text ends in bad() and not beyond its end. In the
    // form "2024-05-06" the three calls read 2024, 5 and 6.
    if (!number(year, 9) || q >= e || *q++ != '-' || !number(month, 2) || q >= e || *q++ != '-' || !number(day, 2))
        return bad();
    double fraction = 0;
    if (q < e && *q == 'T') {
        ++q;
        if (!number(hour, 2) || q >= e || *q++ != ':' || !number(minute, 2) || q >= e || *q++ != ':' || !number(second, 2))
            return bad();
        if (q < e && *q == '.') {
            // Fractional seconds (not written by the writer, accepted when read).
            ++q;
            double scale = 0.1;
            // Each digit counts a tenth of the one before: ".25" adds 0.2 and then 0.05. A point
            // with no digits after it leaves the fraction at 0.
            while (q < e && *q >= '0' && *q <= '9') {
                fraction += (*q++ - '0') * scale;
                scale /= 10;
            }
        }
    }
    if (q < e && *q == 'Z')
        ++q;
    // q must have reached the end, so anything after the known parts makes the date bad. A second
    // of 60 is let through for leap seconds and simply counts on: 23:59:60 becomes 00:00:00 of the
    // next day.
    if (q != e || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return bad();
    if (negative)
        year = -year;
    const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
    const double unix = double(days) * 86400.0 + double(hour * 3600 + minute * 60 + second) + fraction;
    const Date date = Date::fromUnix(unix);
    // The same limit on the same field as in writeValue, so a date accepted here is also within
    // the range the writer takes.
    if (std::fabs(date.seconds) > kMaxDateSeconds)
        return fail(PlistError::Malformed, QStringLiteral("<date> \"%1\" is out of range").arg(nameOf(s)), tag.at);
    out = date;
    return true;
}

// The value of each base64 character; -1 for anything outside the alphabet.
constexpr std::array<int8_t, 256> kBase64Values = [] {
    // Filled with -1 first, since zero is the value of 'A' and could not mark a character outside
    // the alphabet.
    std::array<int8_t, 256> t{};
    for (int8_t &v : t)
        v = -1;
    for (int i = 0; i < 26; ++i) {
        t[size_t('A' + i)] = int8_t(i);
        t[size_t('a' + i)] = int8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t[size_t('0' + i)] = int8_t(52 + i);
    t[size_t('+')] = 62;
    t[size_t('/')] = 63;
    return t;
}();

inline int8_t base64Value(uint8_t c)
{
    return kBase64Values[c];
}

bool XmlReader::parseData(const Tag &tag, Value &out)
{
    if (tag.kind == TagKind::Empty) {
        // An empty array rather than a null one, so that the element still counts as data with
        // nothing in it.
        out = QByteArray("");
        return true;
    }
    std::string_view text;
    if (!readText(tag.name, text))
        return false;
    // White space and any other character outside the alphabet are skipped; '=' pads.
    QByteArray bytes;
    // Room for the largest result: four characters give three bytes, and the 3 added covers an
    // incomplete last group. Skipped characters only make the result smaller, and the array is cut
    // to size at the end.
    bytes.resize(qsizetype(text.size() / 4 * 3 + 3));
    char *o = bytes.data();
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        const int8_t v = base64Value(uint8_t(ch));
        if (v < 0)
            continue;
        // Six bits come in per character and a byte goes out once eight are there. For "TW", 19
        // and 22 make 1238 in 12 bits; shifted right by 4 that is 77, 'M', and four bits wait for
        // the next character. Old bits fall off the top of acc unnoticed. Bits left over at the
        // end are dropped, so "TQ==" gives one byte.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = char((acc >> bits) & 0xFF);
        }
    }
    bytes.resize(o - bytes.data());
    out = std::move(bytes);
    return true;
}

// Reads the whole document and returns its root, or a nil value after an error. Callers must look
// at error() to tell what happened. The public identifier, if there is one, goes to doctype even
// when the read fails further on.
Value XmlReader::run(QString *doctype)
{
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
        p_ += 3;
    Tag tag;
    // Prolog: XML declaration, comments, processing instructions, DOCTYPE.
    for (;;) {
        if (!skipMisc())
            return {};
        if (p_ >= end_) {
            // Tells input with nothing in it (white space and byte-order mark bytes) from one that
            // breaks off, say, after its XML declaration. The first is not a property list, the
            // second is a truncated one; input of zero bytes counts as blank.
            const bool blank = std::all_of(begin_, end_, [](char c) { return isSpace(c) || c == '\xEF' || c == '\xBB' || c == '\xBF'; });
            fail(blank ? PlistError::NotAPropertyList : PlistError::Truncated, QStringLiteral("no root element"), p_);
            return {};
        }
        if (*p_ != '<') {
            fail(PlistError::NotAPropertyList, QStringLiteral("text where an element was expected"), p_);
            return {};
        }
        if (startsWith("<!DOCTYPE", 9)) {
            if (!skipDoctype(doctype))
                return {};
            // Back to the top, because comments and white space may stand between the DOCTYPE and
            // the root.
            continue;
        }
        // Tested after DOCTYPE, which also begins with "<!"; comments have already been skipped by
        // skipMisc. What is left is a declaration that has no place here.
        if (startsWith("<!", 2)) {
            fail(PlistError::Malformed, QStringLiteral("unexpected markup declaration"), p_);
            return {};
        }
        break;
    }
    if (!readTag(tag))
        return {};
    if (tag.kind == TagKind::End) {
        fail(PlistError::Malformed, QStringLiteral("end tag without a start tag"), tag.at);
        return {};
    }
    Value root;
    if (tag.name == "plist") {
        if (tag.kind == TagKind::Empty) {
            fail(PlistError::Malformed, QStringLiteral("empty <plist>"), tag.at);
            return {};
        }
        // Kept because tag is read again for the value; an empty <plist> is reported at the
        // <plist> itself.
        const char *plistAt = tag.at;
        if (!skipMisc())
            return {};
        if (p_ >= end_) {
            truncated("<plist>");
            return {};
        }
        if (*p_ != '<') {
            fail(PlistError::Malformed, QStringLiteral("text inside <plist>"), p_);
            return {};
        }
        if (!readTag(tag))
            return {};
        if (tag.kind == TagKind::End) {
            fail(PlistError::Malformed, QStringLiteral("empty <plist>"), plistAt);
            return {};
        }
        // The root is read at depth 0 with handing over allowed, which has an effect only if the
        // reader was given a sink and the root is a dictionary.
        if (!parseValue(tag, root, 0, true) || !skipMisc())
            return {};
        if (p_ >= end_) {
            truncated("<plist>");
            return {};
        }
        // A plist holds exactly one value, so an end tag must come next. Text after the value ends
        // up here too.
        if (!startsWith("</", 2)) {
            fail(PlistError::Malformed, QStringLiteral("more than one value in <plist>"), p_);
            return {};
        }
        if (!expectEnd("plist"))
            return {};
    } else if (tag.name == "dict" || tag.name == "array" || tag.name == "string" || tag.name == "integer"
               || tag.name == "real" || tag.name == "true" || tag.name == "false" || tag.name == "date"
               || tag.name == "data") {
        if (!parseValue(tag, root, 0, true))
            return {};
    } else {
        // The code here differs from the one for an unknown element deeper down: at the root it
        // means some other kind of XML, not a damaged property list.
        fail(PlistError::NotAPropertyList, QStringLiteral("root element <%1> is not a property list").arg(nameOf(tag.name)), tag.at);
        return {};
    }
    // After the root: only white space, comments, processing instructions (and NUL padding).
    for (;;) {
        if (!skipMisc())
            return {};
        if (p_ < end_ && *p_ == '\0') {
            ++p_;
            continue;
        }
        if (p_ >= end_)
            break;
        fail(PlistError::Malformed, QStringLiteral("content after the end of the property list"), p_);
        return {};
    }
    return root;
}

// ---------------------------------------------------------------- writing
//
// Layout: one tab per level; keys in the dictionary's (UTF-16) order; only & < > escaped;
// integers in decimal; reals with 17 significant digits in the shortest "%.17g" way, zero as
// "0.0" (a negative zero as "-0.0", so that it reads back as it was), "nan", "+infinity" and
// "-infinity"; dates in UTC rounded down to whole seconds; data in base64 lines of 76
// characters less 8 per level, the lines indented like the element up to 8 levels; empty
// containers as "<array/>" and "<dict/>". An empty DOCTYPE identifier writes no DOCTYPE line.

class XmlWriter {
public:
    // With a sink, the output goes to it in pieces.
    explicit XmlWriter(const PlistPieceSink *sink = nullptr, size_t pieceBytes = PlistPieceOutput::kPiece)
        : pieces_(sink), pieceBytes_(pieceBytes)
    {
        // Without a sink the room is made up front. With one, cur_ and end_ stay null until the
        // first write, which makes the first piece's buffer.
        if (!sink)
            grow(64 * 1024);
    }

    bool writeValue(const Value &v, int indent);
    // Has to be set before the first date is written. When true, a date with a fraction of a
    // second is written to the microsecond; a whole second looks the same either way.
    bool fractionalDates = false;
    // The way for text that needs no escaping. The bytes stay together: with a sink, a run that
    // doesn't fit in the rest of a piece starts the next one, and one longer than a piece gets a
    // buffer of its own size.
    void put(const char *s, size_t n)
    {
        ensure(n);
        std::memcpy(cur_, s, n);
        cur_ += n;
    }
    // For string literals: N is known at compile time and includes the terminating NUL, which is
    // left out.
    template <size_t N>
    void lit(const char (&s)[N])
    {
        put(s, N - 1);
    }
    void putIndent(int n)
    {
        static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        ensure(size_t(n));
        // Tabs are copied in runs of at most 32, so an indent of 40 takes a run of 32 and one of
        // 8. Room for them all was made before the loop.
        while (n > 0) {
            const int k = n < 32 ? n : 32;
            std::memcpy(cur_, tabs, size_t(k));
            cur_ += k;
            n -= k;
        }
    }
    void putEscaped(const QString &s);
    void putKey(const QString &key, int indent)
    {
        putIndent(indent);
        lit("<key>");
        putEscaped(key);
        lit("</key>\n");
    }
    // The opening tag of a non-empty dictionary or array; false where the nesting is too deep.
    bool open(bool isDict, int indent)
    {
        // Indent 0 is the first level, so this allows kMaxDepth nested containers, the same number
        // the reader accepts. Empty containers don't come through here, nor are they counted by
        // the reader. The check also bounds the recursion of writeValue.
        if (indent >= PropertyList::kMaxDepth)
            return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth));
        putIndent(indent);
        if (isDict)
            lit("<dict>\n");
        else
            lit("<array>\n");
        return true;
    }
    void close(bool isDict, int indent)
    {
        putIndent(indent);
        if (isDict)
            lit("</dict>\n");
        else
            lit("</array>\n");
    }
    // Cuts off the unused room and gives the buffer away. cur_ and end_ still point into it
    // afterwards, so nothing may be written after this call; PlistXmlStream::take() starts a new
    // Writer for that reason.
    QByteArray finish()
    {
        buf_.resize(cur_ - buf_.data());
        buf_.squeeze();
        return std::move(buf_);
    }
    // A piece made elsewhere, after what was written so far (with a sink, handed over as it
    // is; without, copied in).
    void pass(QByteArray &piece)
    {
        if (!pieces_.active()) {
            put(piece.constData(), size_t(piece.size()));
            return;
        }
        // What was written before goes out first, or the sink would get the pieces in the wrong
        // order. An empty piece is not offered to the sink at all.
        handOver();
        if (!piece.isEmpty() && !pieces_.handOver(piece, piece.size()))
            fail(PlistError::Stopped, PlistPieceOutput::refusal());
    }
    // Bytes written and not yet handed over or taken.
    qsizetype pending() const { return cur_ ? cur_ - buf_.data() : 0; }
    // With a sink: hands over what was written so far.
    void flush()
    {
        if (pieces_.active())
            handOver();
    }
    // With a sink: hands over the last piece; whether the sink took every piece.
    bool finishPieces()
    {
        handOver();
        return !pieces_.refused();
    }
    // The first failure of any kind, including a refusal by the sink. Its offset is -1, since
    // there is no input to point into.
    PlistError error;

private:
    // Room for n more bytes.
    void ensure(size_t n)
    {
        // Before the first write and after a hand-over both pointers are null, the room counts as
        // 0, and so the next write calls grow().
        if (size_t(end_ - cur_) < n)
            grow(n);
    }
    void grow(size_t n)
    {
        if (pieces_.active()) {
            // The piece written so far goes to the sink, and the next is made in the buffer
            // it gives back (or a fresh one).
            if (cur_ && size_t(end_ - cur_) >= n)
                return;
            // Leaves cur_ null and the buffer empty, so it must come before the new buffer is
            // measured. After a refusal the writer still gets a buffer to write in; its bytes are
            // dropped at the next hand-over, and writeValue stops at its next call.
            handOver();
            const size_t room = std::max(n, pieceBytes_);
            if (buf_.size() < qsizetype(room))
                buf_.resize(qsizetype(room));
            cur_ = buf_.data();
            end_ = cur_ + buf_.size();
            return;
        }
        // The position is kept as an offset because the resize may move the bytes. Starting from
        // nothing, 65536 asked gives 69632; with 69600 used and 100 more needed, the room becomes
        // twice that, 139264.
        const qsizetype used = cur_ ? cur_ - buf_.data() : 0;
        const qsizetype cap = plistOutputRoom(buf_.size(), used + qsizetype(n));
        buf_.resize(cap);
        cur_ = buf_.data() + used;
        end_ = buf_.data() + cap;
    }
    bool fail(PlistError::Code code, const QString &message)
    {
        if (error.ok())
            error = PlistError{code, message, -1};
        return false;
    }
    void putData(const QByteArray &data, int indent);
    void handOver()
    {
        const qsizetype used = cur_ ? cur_ - buf_.data() : 0;
        // Cleared before the sink is called, because the sink may swap the buffer for another and
        // the old pointers would then lead nowhere.
        cur_ = end_ = nullptr;
        if (used > 0 && !pieces_.handOver(buf_, used))
            fail(PlistError::Stopped, PlistPieceOutput::refusal());
    }

    PlistPieceOutput pieces_;
    size_t pieceBytes_;
    QByteArray buf_;
    char *cur_ = nullptr;
    char *end_ = nullptr;
};

// One code point from u[i] (two units for a surrogate pair), UTF-8 and escaped; returns the
// next index.
static inline qsizetype putCodePoint(const char16_t *u, qsizetype i, qsizetype n, char *&o)
{
    // Does no checking of room: the caller must have reserved it. One unit needs at most five
    // bytes ("&amp;"), and a surrogate pair takes four for its two units.
    const char16_t c = u[i];
    if (c < 0x80) {
        if (c == '&') {
            std::memcpy(o, "&amp;", 5);
            o += 5;
        } else if (c == '<') {
            std::memcpy(o, "&lt;", 4);
            o += 4;
        } else if (c == '>') {
            std::memcpy(o, "&gt;", 4);
            o += 4;
        } else {
            *o++ = char(c);
        }
    } else if (c < 0x800) {
        *o++ = char(0xC0 | (c >> 6));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
        // Each half of the pair brings ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written as F0 9F 98 80.
        const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(u[i + 1]) - 0xDC00);
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
        return i + 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        // A lone surrogate has no UTF-8 form.
        std::memcpy(o, "\xEF\xBF\xBD", 3);
        o += 3;
    } else {
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    return i + 1;
}

void XmlWriter::putEscaped(const QString &s)
{
    const qsizetype n = s.size();
    // Five bytes per unit is the worst case, a text made up of '&'. Reserving it once lets the
    // loops below write through o without a check, and cur_ is moved just once at the end.
    ensure(size_t(n) * 5);
    // constData, not utf16: that one makes a string that does not own its text (a literal key)
    // copy it into memory of its own, for every key of every dictionary written.
    const char16_t *u = reinterpret_cast<const char16_t *>(s.constData());
    char *o = cur_;
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time while they are ASCII that needs no escape.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i amp = _mm_set1_epi16('&'), lt = _mm_set1_epi16('<'), gt = _mm_set1_epi16('>');
    while (i + 8 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, lt)), _mm_cmpeq_epi16(v, gt));
        // A unit passes when it is below 0x80 and is none of & < >. The mask has two bits per
        // unit, so 0xFFFF means that all eight pass and can be narrowed to eight bytes together.
        if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(v, v));
            o += 8;
            i += 8;
        } else {
            const qsizetype stop = i + 8;
            // A surrogate pair may straddle the end of the block. putCodePoint is given the full
            // length n, so it sees the second half, and i may then end one past stop; the next
            // block starts from there.
            while (i < stop)
                i = putCodePoint(u, i, n, o);
        }
    }
#endif
    while (i < n)
        i = putCodePoint(u, i, n, o);
    cur_ = o;
}

void XmlWriter::putData(const QByteArray &data, int indent)
{
    // Base64 in lines of 76 characters less 8 per indent level; the indentation of the
    // lines stops growing after 8 levels (so a line has at least 12 characters).
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const int lineIndent = indent > 8 ? 8 : indent;
    // 76, and less by a multiple of 8, is a multiple of 4, so groups of four characters fill a
    // line exactly. At indent 2 a line has 60 characters, at indent 8 or more it has 12.
    const size_t lineLen = size_t(76 - 8 * lineIndent);
    const auto *b = reinterpret_cast<const uint8_t *>(data.constData());
    const size_t n = size_t(data.size());
    const size_t chars = (n + 2) / 3 * 4;
    const size_t lines = (chars + lineLen - 1) / lineLen;
    // Room for the whole element at once: its characters, plus the tabs and the newline of every
    // line. Five bytes at indent 0 make 8 characters in one line, so 9 bytes. With a sink, a large
    // data value therefore goes out in one large piece.
    ensure(chars + lines * (size_t(lineIndent) + 1));
    size_t col = 0;
    char line[80];
    for (size_t i = 0; i < n; i += 3) {
        // Bytes missing from the last group count as zero, and the characters that would have
        // stood for them alone become '='. One byte 'M' gives "TQ==".
        const uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < n ? uint32_t(b[i + 1]) << 8 : 0u) | (i + 2 < n ? uint32_t(b[i + 2]) : 0u);
        line[col++] = table[(v >> 18) & 0x3F];
        line[col++] = table[(v >> 12) & 0x3F];
        line[col++] = i + 1 < n ? table[(v >> 6) & 0x3F] : '=';
        line[col++] = i + 2 < n ? table[v & 0x3F] : '=';
        if (col >= lineLen) {
            putIndent(lineIndent);
            line[col++] = '\n';
            put(line, col);
            col = 0;
        }
    }
    if (col > 0) {
        putIndent(lineIndent);
        line[col++] = '\n';
        put(line, col);
    }
}

bool XmlWriter::writeValue(const Value &v, int indent)
{
    // Tested at each value, which is how a refusal ends a long document early. No error is set
    // here because handOver() has set it.
    if (pieces_.refused())
        return false;  // nobody takes the output any more
    switch (v.type()) {
    // These three have no form in an XML property list. One of them anywhere inside a container
    // fails the whole write, since the callers above pass the false result on.
    case Value::Type::Nil: return fail(PlistError::Unsupported, QStringLiteral("nil cannot be written"));
    case Value::Type::Null: return fail(PlistError::Unsupported, QStringLiteral("the null marker cannot be written"));
    case Value::Type::Set: return fail(PlistError::Unsupported, QStringLiteral("a set cannot be written"));
    case Value::Type::Bool:
        putIndent(indent);
        if (v.toBool())
            lit("<true/>\n");
        else
            lit("<false/>\n");
        return true;
    case Value::Type::Integer: {
        char num[24];
        const auto r = std::to_chars(num, num + sizeof num, v.toInt());
        putIndent(indent);
        lit("<integer>");
        put(num, size_t(r.ptr - num));
        lit("</integer>\n");
        return true;
    }
    case Value::Type::Real: {
        const double d = v.toDouble();
        char num[40];
        size_t len;
        if (std::isnan(d)) {
            len = 3;
            std::memcpy(num, "nan", 3);
        } else if (std::isinf(d)) {
            len = 9;
            std::memcpy(num, d > 0 ? "+infinity" : "-infinity", 9);
        } else if (d == 0.0) {
            // Zero is written "0.0" (the sign of a negative zero is kept).
            len = std::signbit(d) ? 4 : 3;
            std::memcpy(num, std::signbit(d) ? "-0.0" : "0.0", len);
        } else {
            // Seventeen significant digits are enough to read any double back exactly, at the
            // price of forms like 0.10000000000000001 for 0.1. Whole numbers stay short: 1 is
            // written as "1".
            const auto r = std::to_chars(num, num + sizeof num, d, std::chars_format::general, 17);
            len = size_t(r.ptr - num);
        }
        putIndent(indent);
        lit("<real>");
        put(num, len);
        lit("</real>\n");
        return true;
    }
    case Value::Type::String:
        putIndent(indent);
        lit("<string>");
        putEscaped(*v.stringIf());
        lit("</string>\n");
        return true;
    case Value::Type::Date: {
        const double s = v.toDate().seconds;
        // Must come before the conversions to 64-bit integers below, which are undefined for
        // infinities, NaN and values too large to fit.
        if (!std::isfinite(s) || std::fabs(s) > kMaxDateSeconds)
            return fail(PlistError::Unsupported, QStringLiteral("date out of range"));
        // Whole seconds, rounded down; or to the microsecond, rounded, where fractions are kept.
        int64_t micro = fractionalDates ? std::llround((s - std::floor(s)) * 1e6) : 0;
        int64_t unix = int64_t(std::floor(s)) + int64_t(Date::kUnixOffset);
        // Rounding can reach a full second: .9999996 becomes 1000000 microseconds, which has to
        // carry into the seconds, as six digits can't hold it.
        if (micro >= 1000000) {
            micro -= 1000000;
            ++unix;
        }
        int64_t days = unix / 86400, rem = unix % 86400;
        // Division rounds towards zero, so a time before 1970 leaves a negative remainder. For -1
        // that is day 0 and -1 second, turned here into day -1 and 86399 seconds:
        // 1969-12-31T23:59:59.
        if (rem < 0) {
            rem += 86400;
            --days;
        }
        int64_t year;
        unsigned month, day;
        civilFromDays(days, year, month, day);
        char text[64];
        // The minus is written apart from the year, because a sign would count towards the width
        // of four: year -5 comes out as "-0005", which parseDate reads back.
        int len = std::snprintf(text, sizeof text, "%s%04lld-%02u-%02uT%02d:%02d:%02d", year < 0 ? "-" : "",
                                static_cast<long long>(year < 0 ? -year : year), month, day, int(rem / 3600),
                                int(rem / 60 % 60), int(rem % 60));
        if (micro > 0)
            len += std::snprintf(text + len, sizeof text - size_t(len), ".%06lld", static_cast<long long>(micro));
        // Takes the place of the NUL that snprintf wrote. The text is written by its length, so it
        // needs no new terminator.
        text[len++] = 'Z';
        putIndent(indent);
        lit("<date>");
        put(text, size_t(len));
        lit("</date>\n");
        return true;
    }
    case Value::Type::Data:
        putIndent(indent);
        lit("<data>\n");
        putData(*v.dataIf(), indent);
        putIndent(indent);
        lit("</data>\n");
        return true;
    case Value::Type::Array: {
        const Array &a = v.array();
        if (a.empty()) {
            putIndent(indent);
            lit("<array/>\n");
            return true;
        }
        if (!open(false, indent))
            return false;
        for (const Value &e : a) {
            if (!writeValue(e, indent + 1))
                return false;
        }
        close(false, indent);
        return true;
    }
    case Value::Type::Dict: {
        const Dict &d = v.dict();
        if (d.isEmpty()) {
            putIndent(indent);
            lit("<dict/>\n");
            return true;
        }
        if (!open(true, indent))
            return false;
        for (const auto &[key, value] : d) {
            putKey(key, indent + 1);
            if (!writeValue(value, indent + 1))
                return false;
        }
        close(true, indent);
        return true;
    }
    }
    return fail(PlistError::Unsupported, QStringLiteral("unknown value type"));
}

}  // namespace

namespace {

Value readXmlWith(XmlReader &reader, PlistReadInfo *info, PlistError *error)
{
    QString doctype;
    Value v = reader.run(&doctype);
    // The error decides, not the value. info is filled in only after a successful read, so on
    // failure the caller finds it as it was, while error is written in both cases if it was given.
    if (!reader.error().ok()) {
        logMessage(5, "XML property list not read: %@ at byte %@", reader.error().message,
                   int64_t(reader.error().offset));
        if (error)
            *error = reader.error();
        return {};
    }
    if (info) {
        info->format = PlistFormat::Xml;
        info->doctypePublicId = doctype;
    }
    if (error)
        *error = PlistError{};
    return v;
}

}  // namespace

Value PropertyList::readXml(const QByteArray &data, PlistReadInfo *info, PlistError *error)
{
    XmlReader reader(data);
    return readXmlWith(reader, info, error);
}

// Reads like readXml, except that the lists under key go to the sink and leave a null marker
// behind. An error may still turn up after elements have been handed over, so the sink's owner
// should not treat them as final until this has returned without one.
Value PropertyList::readXmlHandingOverLists(const QByteArray &data, const QString &key, const PlistListSink &sink,
                                            PlistError *error, PlistReadInfo *info)
{
    XmlReader reader(data, key, sink);
    return readXmlWith(reader, info, error);
}

// What comes before the root value.
static void writeProlog(XmlWriter &w, const PlistXmlOptions &options)
{
    w.lit("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (!options.doctypePublicId.isEmpty()) {
        // A public identifier holding '"' (never one of the two standard ones) is quoted with '.
        const char q = options.doctypePublicId.contains(QLatin1Char('"')) ? '\'' : '"';
        const QByteArray id = options.doctypePublicId.toUtf8();
        w.lit("<!DOCTYPE plist PUBLIC ");
        w.put(&q, 1);
        w.put(id.constData(), size_t(id.size()));
        w.put(&q, 1);
        w.lit(" \"");
        // The system identifier is fixed; only the public one comes from the options.
        w.put(kSystemId, sizeof kSystemId - 1);
        w.lit("\">\n");
    }
    w.lit("<plist version=\"1.0\">\n");
}

// The whole document into w.
static bool writeDocument(XmlWriter &w, const Value &value, const PlistXmlOptions &options)
{
    // Set before anything is written, because writeValue looks at it for each date. If the value
    // fails, the closing line is left out and the document stays incomplete.
    w.fractionalDates = options.fractionalDates;
    writeProlog(w, options);
    if (!w.writeValue(value, 0))
        return false;
    w.lit("</plist>\n");
    return true;
}

// Builds the whole document in memory. On failure the part already written is thrown away and an
// empty array is returned, with the reason in error.
QByteArray PropertyList::writeXml(const Value &value, const PlistXmlOptions &options, PlistError *error)
{
    XmlWriter w;
    if (!writeDocument(w, value, options)) {
        logMessage(5, "XML property list not written: %@", w.error.message);
        if (error)
            *error = w.error;
        return {};
    }
    if (error)
        *error = PlistError{};
    return w.finish();
}

bool PropertyList::writeXml(const Value &value, const PlistXmlOptions &options, const PlistPieceSink &sink,
                            PlistError *error)
{
    XmlWriter w(&sink);
    const bool written = writeDocument(w, value, options);
    // Called even when the writing failed, so the sink may receive the beginning of an incomplete
    // document. A false result means that the pieces it took don't make a whole one. The last
    // piece can be refused here too, after writeDocument has succeeded.
    const bool taken = w.finishPieces();
    if (!written || !taken) {
        logMessage(5, "XML property list not written: %@", w.error.message);
        if (error)
            *error = w.error;
        return false;
    }
    if (error)
        *error = PlistError{};
    return true;
}

// Gives the writer, which has no name outside this source, a type that PlistXmlStream can hold by
// pointer.
struct PlistXmlStream::Writer : XmlWriter {
    using XmlWriter::XmlWriter;
};

PlistXmlStream::PlistXmlStream() : w_(std::make_unique<Writer>()) {}

// A pieceBytes of 0 asks for the usual size. The writer keeps the address of sink_, so sink_ has
// to be in place for as long as w_ is used.
PlistXmlStream::PlistXmlStream(const PlistPieceSink &sink, size_t pieceBytes)
    : sink_(sink), w_(std::make_unique<Writer>(&sink_, pieceBytes ? pieceBytes : PlistPieceOutput::kPiece))
{
}

// Defined here because destroying w_ needs the complete Writer type.
PlistXmlStream::~PlistXmlStream() = default;

// The caller drives the document: this first, then one root value, whole or built from open, key,
// value and close, then endDocument, and last take or finish. The order is not checked.
void PlistXmlStream::beginDocument(const PlistXmlOptions &options)
{
    w_->fractionalDates = options.fractionalDates;
    writeProlog(*w_, options);
}

void PlistXmlStream::endDocument()
{
    w_->lit("</plist>\n");
}

bool PlistXmlStream::value(const Value &value, int indent)
{
    return w_->writeValue(value, indent);
}

// The value must follow at the same indent, by value() or open(), just as writeValue does it for
// the entries of a dictionary.
void PlistXmlStream::key(const QString &key, int indent)
{
    w_->putKey(key, indent);
}

// Refuses once an error has been recorded, so that a caller doesn't begin a container in a
// document that has already failed. A type other than Dict opens an array.
bool PlistXmlStream::open(Value::Type container, int indent)
{
    return w_->error.ok() && w_->open(container == Value::Type::Dict, indent);
}

// Needs the type and indent given to the matching open(), since the stream keeps no record of open
// containers.
void PlistXmlStream::close(Value::Type container, int indent)
{
    w_->close(container == Value::Type::Dict, indent);
}

void PlistXmlStream::pass(QByteArray &piece)
{
    w_->pass(piece);
}

qsizetype PlistXmlStream::pending() const
{
    return w_->pending();
}

void PlistXmlStream::flush()
{
    w_->flush();
}

const PlistError &PlistXmlStream::error() const
{
    return w_->error;
}

QByteArray PlistXmlStream::take()
{
    QByteArray out = w_->finish();
    // Copied before the old writer is destroyed and put into the new one, so that a stream that
    // failed still says so after its bytes are taken. The new writer has no sink: this is for a
    // stream made without one, and finish() is for the other kind.
    const PlistError error = w_->error;
    w_ = std::make_unique<Writer>();
    w_->error = error;
    return out;
}

bool PlistXmlStream::finish()
{
    // The last piece is handed over even if an earlier value failed. The result is true only if
    // the sink took everything and no error was recorded along the way.
    const bool taken = w_->finishPieces();
    return taken && w_->error.ok();
}

}  // namespace platform
