/*
 * Implements free functions on strings and paths that share no state; apart from the directory
 * listing, which reads the disk, they work on their arguments alone. Larger ones lean on smaller
 * ones: the copying replacement calls the in-place one, and both character-set functions go
 * through rebuildAroundSet. Several results separate a null string, meaning nothing was found,
 * from an empty one, so callers should test isNull where that matters.
 */
#include "framework/StringExtras.h"

#include "framework/ArrayExtras.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/Scanner.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFileInfo>

using platform::CharacterSet;
using platform::Scanner;

int KxReplaceOccurrencesOfString(QString &text, const QString &target, const QString &replacement)
{
    // QString treats an empty target as matching at every position, so replacing it would insert
    // text between all the characters.
    if (target.isEmpty())
        return 0;
    const int count = int(text.count(target, Qt::CaseSensitive));
    if (count)
        text.replace(target, replacement, Qt::CaseSensitive);
    return count;
}

QString KxStringByReplacingAllOccurrencesOfString(const QString &text, const QString &target, const QString &replacement)
{
    QString result = text;
    KxReplaceOccurrencesOfString(result, target, replacement);
    return result;
}

// Grows a prefix one component at a time and collects only after the prefix has equalled ancestor.
// For "/a/b/c/d" and "/a" the prefixes are "/", "/a", "/a/b", "/a/b/c", and the last two are
// returned. The comparison is exact, so an ancestor written "/a/" is not met here.
QStringList KxPathAncestorsUpTo(const QString &path, const QString &ancestor)
{
    QStringList result;
    const QStringList components = path.split(QLatin1Char('/'));
    QString prefix;
    bool met = false;
    // Prefixes from the root down, the path itself left out.
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        if (i == 0)
            prefix = components[0].isEmpty() ? QStringLiteral("/") : components[0];
        else
            prefix = prefix.endsWith(QLatin1Char('/')) ? prefix + components[i] : prefix + QLatin1Char('/') + components[i];
        if (met)
            result << prefix;
        else if (prefix == ancestor)
            met = true;
    }
    return result;
}

// A leading slash counts as the first one: "a/b/c" gives "b/c", and "/a/b" gives "a/b".
QString KxPathRelativeToFirstComponent(const QString &path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString("") : path.mid(slash + 1);
}

// The length test comes first so that the index is valid. The slash test keeps "/a/bc" from
// counting as a descendant of "/a/b".
bool KxPathIsDescendantOf(const QString &path, const QString &ancestor)
{
    return path.size() > ancestor.size() && path.startsWith(ancestor) && path[ancestor.size()] == u'/';
}

bool KxPathIsOrIsAncestorOf(const QString &path, const QString &descendant)
{
    if (path.isEmpty())
        return false;
    return descendant == path || KxPathIsDescendantOf(descendant, path);
}

std::optional<QStringList> KxDirectoryContentsAsFullPaths(const QString &dir, bool fullPaths, const QStringList &excludePaths,
                                                          const QStringList &excludeNames)
{
    if (!QFileInfo(dir).isDir())
        return std::nullopt;
    // Hidden adds dot files, and System adds entries such as sockets and FIFOs, which the listing
    // would otherwise leave out.
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                  QDir::Unsorted);
    QStringList result;
    for (const QString &name : names) {
        if (excludeNames.contains(name))
            continue;
        // Excluded paths are compared as text with this joined path, so they must be spelled with
        // the same dir prefix the caller passed.
        const QString full = dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
        if (excludePaths.contains(full))
            continue;
        result << (fullPaths ? full : name);
    }
    return result;
}

bool KxContainsString(const QString &text, const QString &substring)
{
    // QString::contains reports an empty substring as present, hence the separate test.
    return !substring.isEmpty() && text.contains(substring, Qt::CaseSensitive);
}

bool KxIsMinimumLength(const QString &text, const platform::Value &minimum)
{
    return text.size() >= minimum.toInt();
}

bool KxIsValidEmail(const QString &text)
{
    const qsizetype n = text.size();
    if (n < 6)
        return false;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return at >= 0 && at <= n - 5 && dot >= 0 && dot <= n - 3;
}

namespace {

// Alternates between copying text outside the set and consuming one run of set characters. With
// "-" in the set and "+" as replacement, "a--b" becomes "a+b"; a null replacement gives "ab". The
// replacement is added only when a run was really scanned, so none follows ordinary text at the
// end.
QString rebuildAroundSet(const QString &text, const CharacterSet &set, const QString *replacement)
{
    Scanner scanner(text);
    QString result;
    while (!scanner.isAtEnd()) {
        QString part;
        if (scanner.scanUpToCharactersFromSet(set, &part))
            result += part;
        if (scanner.scanCharactersFromSet(set) && replacement)
            result += *replacement;
    }
    return result;
}

}  // namespace

QString KxStringByRemovingCharactersInSet(const QString &text, const CharacterSet &set)
{
    return rebuildAroundSet(text, set, nullptr);
}

QString KxStringByReplacingCharactersInSet(const QString &text, const CharacterSet &set, const QString &replacement)
{
    return rebuildAroundSet(text, set, &replacement);
}

QString KxStringByLocalizingAndThenAppendingInParenthesesList(const QString &key, const QStringList &names)
{
    return KxLocalizedStringForKey(key) + QStringLiteral(" (") + KxListNames(names) + QLatin1Char(')');
}

QString KxSubstringSafelyWithRange(const QString &text, qsizetype location, qsizetype length)
{
    // A location equal to the length is allowed and gives an empty result. For "hello", location 3
    // and length 10, the length is cut to 2 and "lo" is returned.
    if (location < 0 || location > text.size())
        return QString("");
    return text.mid(location, qMin(length, text.size() - location));
}

QString KxEllipsize(const QString &text)
{
    return text + QChar(0x2026);
}

// Empty text counts as white, because no character contradicts it.
bool KxIsAllWhite(const QString &text)
{
    for (QChar c : text)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Tries each at sign in turn, taking the text up to the next "<" as the domain and walking back to
// the nearest ">" for the local part. In "<b>x@yz</b>" the at sign is at 4, the walk stops at 3,
// and the parts are "x" and "yz".
QString KxParseForEmailInHTMLTags(const QString &html)
{
    Scanner scanner(html);
    const QString at = QStringLiteral("@");
    for (;;) {
        // Up to the next at sign and over it.
        scanner.scanUpToString(at);
        if (!scanner.scanString(at))
            return QString();
        // Going round once more finds no further at sign, so the search ends with the null result
        // above.
        if (scanner.isAtEnd())
            continue;
        const qsizetype atIndex = scanner.scanLocation() - 1;
        QString domain;
        scanner.scanUpToString(QStringLiteral("<"), &domain);
        if (domain.size() < 2)
            continue;
        // Without an earlier ">" the walk stops at the start of the text, and everything before
        // the at sign becomes the local part.
        qsizetype start = atIndex;
        while (start > 0 && html[start - 1] != u'>')
            --start;
        const QString local = html.mid(start, atIndex - start);
        if (local.isEmpty())
            continue;
        return local + at + domain;
    }
}

// Works in a single pass and never rescans its own output, so "&amp;lt;" becomes "&lt;" and not
// "<".
QString KxStringByDecodingXMLEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        // With no semicolon ahead, no later entity can be complete either, so the rest is copied
        // as it stands.
        if (semi < 0) {
            out += text.mid(i);
            break;
        }
        const QStringView name = QStringView(text).mid(i + 1, semi - i - 1);
        QString replacement;
        if (name == u"amp")
            replacement = QStringLiteral("&");
        else if (name == u"lt")
            replacement = QStringLiteral("<");
        else if (name == u"gt")
            replacement = QStringLiteral(">");
        else if (name == u"quot")
            replacement = QStringLiteral("\"");
        else if (name == u"apos")
            replacement = QStringLiteral("'");
        else if (name.size() > 1 && name[0] == u'#') {
            bool ok = false;
            const bool hex = name[1] == u'x' || name[1] == u'X';
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // toUInt accepts a leading sign, which a character reference may not have, so signs
            // are ruled out separately.
            const bool digitsOnly = !name.mid(hex ? 2 : 1).isEmpty() && !name.mid(hex ? 2 : 1).contains(u'+')
                && !name.mid(hex ? 2 : 1).contains(u'-');
            // Zero, surrogate code points and values above the Unicode range are refused; the
            // reference then stays in the text as written.
            if (ok && digitsOnly && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t ch = code;
                // A code above U+FFFF becomes a surrogate pair, so the replacement can be two
                // QChars long.
                replacement = QString::fromUcs4(&ch, 1);
            }
        }
        // Null marks an unrecognised name. Only the ampersand is copied, so an entity beginning
        // before that semicolon is still found: "&x&lt;" gives "&x<".
        if (replacement.isNull()) {
            out += c;  // not an entity we know: kept as it is
            ++i;
            continue;
        }
        out += replacement;
        i = semi + 1;
    }
    return out;
}

QString KxStringByFixingFirefoxQuicksearch(const QString &url)
{
    // An address with "%s" only in the middle is returned unchanged.
    if (!url.endsWith(QLatin1String("%s")))
        return url;
    QString fixed = url;
    fixed.replace(QLatin1String("%s"), QLatin1String("Quendle"));
    KxLog(5, "Replaced a Firefox QuickSearch url: %@", KxLogAddress(fixed));
    return fixed;
}

// Removes a single line feed, so "a\n\n" gives "a\n".
QString KxTrimNewlineFromEnd(const QString &text)
{
    if (!text.endsWith(QLatin1Char('\n')))
        return QString();
    return text.left(text.size() - 1);
}

int KxOccurrencesOfSubstring(const QString &text, const QString &substring, qsizetype location, qsizetype length)
{
    if (substring.isEmpty() || location < 0)
        return 0;
    const qsizetype end = qMin(text.size(), location + length);
    int count = 0;
    qsizetype from = location;
    for (;;) {
        const qsizetype found = text.indexOf(substring, from, Qt::CaseSensitive);
        // Matches are found in ascending order, so once one runs past the end, no later one can
        // fit.
        if (found < 0 || found + substring.size() > end)
            return count;
        ++count;
        // Advancing by one character, not by the match length, is what counts overlaps: "aa"
        // occurs 3 times in "aaaa".
        from = found + 1;
    }
}

// A negative n removes nothing, and an n beyond the length gives an empty string.
QString KxStringByRemovingLastCharacters(const QString &text, qsizetype n)
{
    return text.left(text.size() - qBound<qsizetype>(0, n, text.size()));
}

uint32_t KxFourCharCodeValue(const QString &text)
{
    QByteArray bytes;
    // The length is checked twice, since four UTF-16 units need not encode to four bytes.
    if (text.size() != 4 || !platform::TextEncoding::encode(text, platform::TextEncoding::defaultCStringEncoding(), &bytes)
        || bytes.size() != 4) {
        KxLog(0, "Error. Not 4 chars in %@", text);
        return 0;
    }
    uint32_t code = 0;
    // Without the unsigned cast, a byte above 0x7F could be sign-extended and overwrite the bits
    // already packed. "abcd" gives 0x61626364.
    for (char b : bytes)
        code = (code << 8) | static_cast<unsigned char>(b);
    return code;
}

QString KxSafeString(const QString &text)
{
    return text.isNull() ? QString("") : text;
}

QString KxSafeStringFromNumberInteger(const platform::Value &number)
{
    if (number.isNil())
        return QString("");
    // The number is written as a signed 32-bit integer.
    return QString::number(int32_t(number.toInt()));
}

// Lowers the whole text, then raises the first character after each white space. Punctuation
// starts no word, so "E-MAIL list" becomes "E-mail List".
QString KxCapitalizedString(const QString &text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}
