/*
 * Turns the bytes of a strings file into a map from key to text. fromFile() reads the bytes and
 * passes them to fromData(), which has decode() make one string of them and then runs Parser over
 * it. The parser moves a single index forward through that string and stops at the first error,
 * whose message travels back up to be handed out or logged. A failure discards the entries read so
 * far, so a table is either complete or empty.
 */
#include "platform/StringsTable.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace platform {

namespace {

bool decode(const QByteArray &data, QString *text, QString *error)
{
    const auto bytes = reinterpret_cast<const unsigned char *>(data.constData());
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype skip = 0;
    // A byte-order mark picks the encoding and is skipped; without one the data is taken as UTF-8.
    if (data.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        encoding = QStringDecoder::Utf16LE;
        skip = 2;
    } else if (data.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        encoding = QStringDecoder::Utf16BE;
        skip = 2;
    } else if (data.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        skip = 3;
    }
    // Checked ahead of decoding so that a cut-off file gets a message of its own.
    if (encoding != QStringDecoder::Utf8 && (data.size() - skip) % 2 != 0) {
        *error = QStringLiteral("UTF-16 text of odd length");
        return false;
    }
    // Stateless, because the whole text comes in one call: an incomplete sequence at the end is
    // then an error and is not held back for a next call.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(QByteArrayView(data).sliced(skip));
    if (decoder.hasError()) {
        *error = encoding == QStringDecoder::Utf8 ? QStringLiteral("not UTF-8 text") : QStringLiteral("bad UTF-16 text");
        return false;
    }
    return true;
}

// The characters an unquoted key or value may have; anything outside ASCII needs quotes.
bool isWordChar(QChar c)
{
    if (c.unicode() < 128) {
        const char a = char(c.unicode());
        return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9') || a == '_' || a == '$' ||
               a == '+' || a == '/' || a == ':' || a == '.' || a == '-';
    }
    return false;
}

// The digit's value, or -1 for a character that is no hex digit, which also ends the digit loop at
// the end of the text.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Recursive-descent parser over the decoded text. Its functions return false once error_ is set,
// and callers pass that straight up. It keeps a reference to the text, which must outlive it.
class Parser {
public:
    explicit Parser(const QString &text) : s_(text) {}

    bool parse(QHash<QString, QString> *entries)
    {
        for (;;) {
            if (!skipSpace())
                return false;
            // The end of the text is valid only here, between entries; further on it is a missing
            // token or semicolon.
            if (i_ >= s_.size())
                return true;
            QString key;
            if (!token(&key, "expected a key"))
                return false;
            if (!skipSpace())
                return false;
            QString value;
            if (peek() == u'=') {
                ++i_;
                if (!skipSpace() || !token(&value, "expected a value") || !skipSpace())
                    return false;
            } else {
                // The shorthand form, where the key serves as its own text.
                value = key;
            }
            if (peek() != u';')
                return fail("expected ';'");
            ++i_;
            // insert() replaces an earlier value, which makes the later duplicate win.
            entries->insert(key, value);
        }
    }

    QString error() const { return error_; }

private:
    // Gives a null character past the end, so callers can compare without a bounds check of their
    // own.
    QChar peek(qsizetype ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : QChar(); }

    bool fail(const char *what)
    {
        error_ = QStringLiteral("%1 on line %2").arg(QLatin1String(what)).arg(line());
        return false;
    }

    int line() const
    {
        // Counts the line feeds before the current position: with two behind it, the line is 3.
        return int(QStringView(s_).left(std::min(i_, s_.size())).count(QLatin1Char('\n'))) + 1;
    }

    bool skipSpace()
    {
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            // U+FEFF is not white space to isSpace(), so a stray mark between tokens is let
            // through by name.
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++i_;
            } else if (c == u'/' && peek(1) == u'/') {
                while (i_ < s_.size() && s_[i_] != u'\n' && s_[i_] != u'\r')
                    ++i_;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = s_.indexOf(QStringLiteral("*/"), i_ + 2);
                if (end < 0)
                    return fail("unterminated comment");
                i_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool token(QString *out, const char *what)
    {
        if (peek() == u'"')
            return quoted(out);
        const qsizetype start = i_;
        // The slash is a word character, so a comment right after an unquoted word needs a space
        // before it: "a//b" is one word.
        while (i_ < s_.size() && isWordChar(s_[i_]))
            ++i_;
        if (i_ == start)
            return fail(what);
        *out = s_.mid(start, i_ - start);
        return true;
    }

    bool quoted(QString *out)
    {
        // Remembered because a missing closing quote is noticed only at the end of the text, far
        // from where it began.
        const int startLine = line();
        ++i_;  // opening quote
        QString text;
        while (i_ < s_.size()) {
            const QChar c = s_[i_++];
            if (c == u'"') {
                *out = text;
                return true;
            }
            if (c != u'\\') {
                text += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as unterminated
            // text.
            if (i_ >= s_.size())
                break;
            const QChar e = s_[i_++];
            switch (e.unicode()) {
            case 'n': text += u'\n'; break;
            case 't': text += u'\t'; break;
            case 'r': text += u'\r'; break;
            case 'a': text += QChar(0x07); break;
            case 'b': text += QChar(0x08); break;
            case 'f': text += QChar(0x0C); break;
            case 'v': text += QChar(0x0B); break;
            case 'U': {
                char16_t unit = 0;
                int digits = 0;
                // Takes one to four digits: "\U00e9" gives U+00E9, while "\U41;" stops at the
                // semicolon and gives "A". A character beyond U+FFFF takes two escapes, one for
                // each surrogate.
                while (digits < 4 && hexValue(peek()) >= 0) {
                    unit = char16_t(unit * 16 + hexValue(s_[i_++]));
                    ++digits;
                }
                if (digits == 0)
                    return fail("\\U without hex digits");
                text += QChar(unit);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    int code = e.unicode() - '0';
                    for (int n = 1; n < 3 && peek() >= u'0' && peek() <= u'7'; ++n) {
                        const int next = code * 8 + (peek().unicode() - '0');
                        // Keeps the code within one byte: "\101" gives 65, "A", but in "\777" the
                        // third digit would make 511, so the code stays 63 and the last 7 is read
                        // as ordinary text.
                        if (next > 0xFF)
                            break;
                        code = next;
                        ++i_;
                    }
                    text += QChar(char16_t(code));
                } else {
                    text += e;  // \" \\ \' and any other character stand for themselves
                }
            }
        }
        error_ = QStringLiteral("unterminated quoted text from line %1").arg(startLine);
        return false;
    }

    const QString &s_;
    qsizetype i_ = 0;
    QString error_;
};

}  // namespace

StringsTable StringsTable::fromData(const QByteArray &data, QString *error)
{
    StringsTable table;
    QString text;
    QString problem;
    if (decode(data, &text, &problem)) {
        Parser parser(text);
        if (parser.parse(&table.entries_))
            return table;
        problem = parser.error();
    }
    // Written only on failure; a string the caller passes in is otherwise left as it was.
    if (error)
        *error = problem;
    return {};
}

StringsTable StringsTable::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::logMessage(0, "Could not open strings file %@: %@", path, file.errorString());
        return {};
    }
    QString error;
    StringsTable table = fromData(file.readAll(), &error);
    // The message tells failure apart from a valid file without entries, since both give an empty
    // table.
    if (!error.isEmpty())
        platform::logMessage(0, "Could not parse strings file %@: %@", path, error);
    return table;
}

const QString *StringsTable::find(const QString &key) const
{
    auto it = entries_.constFind(key);
    // Points into the table's own hash, so it holds only while the table lives and is not changed.
    return it == entries_.constEnd() ? nullptr : &it.value();
}

QString StringsTable::value(const QString &key, const QString &fallback) const
{
    const QString *text = find(key);
    // An entry whose text is empty still counts as found, and the fallback is not used.
    return text ? *text : fallback;
}

}  // namespace platform
