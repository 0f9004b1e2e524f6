// OpenStep text property lists: reader.
//
//   dictionary  { key = value; ... }     (a missing ';' before '}' is accepted; "key;" means key = key)
//   array       ( value, value, )       (a trailing comma is accepted)
//   data        <0fbd 7777>             (hex digits, white space between them)
//   string      "quoted \n\t\"\\ \U20ac \101"  or 'quoted'  or  unquoted_chars.like/this:$-+
// Comments are // to the end of the line and /* ... */. Everything unquoted is a string.
// A top level that is a sequence of "key = value;" without braces (a strings file) reads
// as a dictionary. The text is UTF-8 (a byte-order mark is skipped); an octal escape gives
// the code point of that value.
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/TextEncoding.h"

#include <cstring>
#include <deque>

namespace platform {

namespace {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline bool isUnquotedChar(char ch)
{
    const auto c = uint8_t(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '/' || c == ':' || c == '.' || c == '-' || c == '+' || c >= 0x80;
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class OpenStepReader {
public:
    explicit OpenStepReader(const QByteArray &data)
        : begin_(data.constData()), p_(begin_), end_(begin_ + data.size())
    {
    }

    Value run();
    const PlistError &error() const { return error_; }

private:
    bool fail(PlistError::Code code, const QString &message, const char *at)
    {
        if (error_.ok()) {
            error_.code = code;
            error_.message = message;
            error_.offset = qint64(at - begin_);
        }
        return false;
    }
    bool truncated(const char *what)
    {
        return fail(PlistError::Truncated, QStringLiteral("data ends inside %1").arg(QLatin1String(what)), end_);
    }
    bool skipSpace();
    bool parseValue(Value &out, int depth);
    bool parseString(QString &out);
    bool parseQuoted(QString &out);
    bool parseData(Value &out);
    bool parseArray(Value &out, int depth);
    // Entries up to '}' (braced) or to the end of the data (a strings file).
    bool parseEntries(Dict &out, int depth, bool braced);

    const char *begin_;
    const char *p_;
    const char *end_;
    PlistError error_;
    std::deque<std::vector<Dict::Entry>> dictScratch_;
    std::deque<Array> arrayScratch_;
};

bool OpenStepReader::skipSpace()
{
    for (;;) {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
        if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '/') {
            const void *nl = std::memchr(p_, '\n', size_t(end_ - p_));
            p_ = nl ? static_cast<const char *>(nl) + 1 : end_;
        } else if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '*') {
            const char *q = p_ + 2;
            for (;;) {
                q = static_cast<const char *>(std::memchr(q, '*', size_t(end_ - q)));
                if (!q || q + 1 >= end_) {
                    p_ = end_;
                    return truncated("a comment");
                }
                if (q[1] == '/')
                    break;
                ++q;
            }
            p_ = q + 2;
        } else {
            return true;
        }
    }
}

bool OpenStepReader::parseQuoted(QString &out)
{
    const char quote = *p_;
    const char *start = ++p_;
    const void *close = std::memchr(p_, quote, size_t(end_ - p_));
    if (close && !std::memchr(start, '\\', size_t(static_cast<const char *>(close) - start))) {
        // Fast path: no escapes.
        out = textOfUtf8(start, static_cast<const char *>(close) - start);
        p_ = static_cast<const char *>(close) + 1;
        return true;
    }
    out.clear();
    const char *run = p_;
    auto flush = [&](const char *to) {
        if (to > run)
            out += textOfUtf8(run, to - run);
    };
    for (;;) {
        if (p_ >= end_)
            return truncated("a quoted string");
        const char c = *p_;
        if (c == quote) {
            flush(p_);
            ++p_;
            return true;
        }
        if (c != '\\') {
            ++p_;
            continue;
        }
        flush(p_);
        ++p_;
        if (p_ >= end_)
            return truncated("a quoted string");
        const char e = *p_++;
        switch (e) {
        case 'a': out += QChar(7); break;
        case 'b': out += QChar(8); break;
        case 'f': out += QChar(12); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'v': out += QChar(11); break;
        case 'U':
        case 'u': {
            int value = 0, digits = 0;
            while (digits < 4 && p_ < end_ && hexValue(*p_) >= 0) {
                value = value * 16 + hexValue(*p_++);
                ++digits;
            }
            if (digits == 0)
                out += QLatin1Char(e);
            else
                out += QChar(char16_t(value));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0', digits = 1;
                while (digits < 3 && p_ < end_ && *p_ >= '0' && *p_ <= '7') {
                    value = value * 8 + (*p_++ - '0');
                    ++digits;
                }
                out += QChar(char16_t(value));
            } else if (uint8_t(e) >= 0x80) {
                // A backslash before a non-ASCII character: keep the character.
                --p_;
            } else {
                out += QLatin1Char(e);  // \\ \" \' and any other character stand for themselves
            }
            break;
        }
        run = p_;
    }
}

bool OpenStepReader::parseString(QString &out)
{
    if (*p_ == '"' || *p_ == '\'')
        return parseQuoted(out);
    const char *start = p_;
    while (p_ < end_ && isUnquotedChar(*p_))
        ++p_;
    if (p_ == start)
        return fail(PlistError::Malformed, QStringLiteral("unexpected character '%1'").arg(QLatin1Char(*p_)), p_);
    out = textOfUtf8(start, p_ - start);
    return true;
}

bool OpenStepReader::parseData(Value &out)
{
    const char *start = p_;
    ++p_;
    QByteArray bytes;
    int high = -1;
    for (;;) {
        if (p_ >= end_)
            return truncated("data");
        const char c = *p_;
        if (c == '>')
            break;
        if (isSpace(c)) {
            ++p_;
            continue;
        }
        const int v = hexValue(c);
        if (v < 0)
            return fail(PlistError::Malformed, QStringLiteral("bad character in data"), p_);
        if (high < 0) {
            high = v;
        } else {
            bytes.append(char(high << 4 | v));
            high = -1;
        }
        ++p_;
    }
    if (high >= 0)
        return fail(PlistError::Malformed, QStringLiteral("odd number of hex digits in data"), start);
    ++p_;
    out = std::move(bytes);
    return true;
}

bool OpenStepReader::parseArray(Value &out, int depth)
{
    if (depth > PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth), p_);
    ++p_;  // '('
    if (size_t(depth) >= arrayScratch_.size())
        arrayScratch_.resize(size_t(depth) + 1);
    Array &elements = arrayScratch_[size_t(depth)];
    elements.clear();
    if (!skipSpace())
        return false;
    if (p_ < end_ && *p_ == ')') {
        ++p_;
        out = Array{};
        return true;
    }
    for (;;) {
        elements.emplace_back();
        if (!parseValue(elements.back(), depth) || !skipSpace())
            return false;
        if (p_ >= end_)
            return truncated("an array");
        if (*p_ == ')') {
            ++p_;
            break;
        }
        if (*p_ != ',')
            return fail(PlistError::Malformed, QStringLiteral("expected ',' or ')' in an array"), p_);
        ++p_;
        if (!skipSpace())
            return false;
        if (p_ < end_ && *p_ == ')') {  // trailing comma
            ++p_;
            break;
        }
    }
    out = Value(Array(std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end())));
    elements.clear();
    return true;
}

bool OpenStepReader::parseEntries(Dict &out, int depth, bool braced)
{
    if (depth > PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth), p_);
    if (size_t(depth) >= dictScratch_.size())
        dictScratch_.resize(size_t(depth) + 1);
    std::vector<Dict::Entry> &entries = dictScratch_[size_t(depth)];
    entries.clear();
    for (;;) {
        if (!skipSpace())
            return false;
        if (p_ >= end_) {
            if (braced)
                return truncated("a dictionary");
            break;
        }
        if (braced && *p_ == '}') {
            ++p_;
            break;
        }
        const char *keyAt = p_;
        QString key;
        if (*p_ != '"' && *p_ != '\'' && !isUnquotedChar(*p_))
            return fail(PlistError::Malformed, QStringLiteral("a dictionary key must be a string"), p_);
        if (!parseString(key) || !skipSpace())
            return false;
        if (p_ >= end_)
            return truncated("a dictionary");
        if (*p_ == ';') {  // "key;" is short for key = key
            ++p_;
            Value same = key;
            entries.emplace_back(std::move(key), std::move(same));
            continue;
        }
        if (*p_ != '=')
            return fail(PlistError::Malformed, QStringLiteral("expected '=' after a dictionary key"), p_);
        ++p_;
        if (!skipSpace())
            return false;
        if (p_ >= end_)
            return truncated("a dictionary");
        Value v;
        if (!parseValue(v, depth) || !skipSpace())
            return false;
        entries.emplace_back(std::move(key), std::move(v));
        if (p_ < end_ && *p_ == ';') {
            ++p_;
            continue;
        }
        if (p_ >= end_) {
            if (braced)
                return truncated("a dictionary");
            break;  // the last entry of a strings file may lack its ';'
        }
        if (braced && *p_ == '}')
            continue;  // the last entry may lack its ';'
        return fail(PlistError::Malformed, QStringLiteral("expected ';' after the value of \"%1\"").arg(entries.back().first), keyAt);
    }
    Dict dict;
    dict.reserve(qsizetype(entries.size()));
    for (Dict::Entry &e : entries)
        dict.append(std::move(e.first), std::move(e.second));
    entries.clear();
    out = std::move(dict);
    return true;
}

bool OpenStepReader::parseValue(Value &out, int depth)
{
    // p_ is after any white space.
    if (p_ >= end_)
        return truncated("a value");
    switch (*p_) {
    case '{': {
        ++p_;
        Dict d;
        if (!parseEntries(d, depth + 1, true))
            return false;
        out = std::move(d);
        return true;
    }
    case '(': return parseArray(out, depth + 1);
    case '<': return parseData(out);
    default: {
        QString s;
        if (!parseString(s))
            return false;
        out = std::move(s);
        return true;
    }
    }
}

Value OpenStepReader::run()
{
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
        p_ += 3;
    if (!skipSpace())
        return {};
    if (p_ >= end_) {
        fail(PlistError::NotAPropertyList, QStringLiteral("no value"), p_);
        return {};
    }
    const char *start = p_;
    Value v;
    if (!parseValue(v, 0) || !skipSpace())
        return {};
    if (p_ >= end_)
        return v;
    if (v.isString() && (*p_ == '=' || *p_ == ';')) {
        // A strings file: entries without the braces.
        p_ = start;
        Dict d;
        if (!parseEntries(d, 1, false))
            return {};
        return Value(std::move(d));
    }
    fail(PlistError::Malformed, QStringLiteral("content after the end of the property list"), p_);
    return {};
}

}  // namespace

Value PropertyList::readOpenStep(const QByteArray &data, PlistError *error)
{
    OpenStepReader reader(data);
    Value v = reader.run();
    if (!reader.error().ok()) {
        logMessage(5, "OpenStep property list not read: %@ at byte %@", reader.error().message,
                   int64_t(reader.error().offset));
        if (error)
            *error = reader.error();
        return {};
    }
    if (error)
        *error = PlistError{};
    return v;
}

}  // namespace platform
