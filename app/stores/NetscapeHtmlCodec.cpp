/*
 * Defines the file property keys and the small string helpers of the codec. Text escapes go
 * straight to the shared encodeEscapes and decodeEscapes, while attribute values have a pair of
 * their own, whose writing half escapes only what could end the value or the tag early.
 */
#include "app/stores/NetscapeHtmlCodec.h"

#include "app/stores/NetscapeHtmlText.h"

using platform::Value;
using namespace netscapehtml;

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

QString NetscapeHtmlCodec::defaultSeparatorName()
{
    // The lookup gives back the key itself when there is no translation, so that case becomes an
    // empty name.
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

QString NetscapeHtmlCodec::escapedAttributeValue(const QString &value, bool quoted, bool cutAtGreaterThan)
{
    auto special = [&](qsizetype i) {
        switch (value[i].unicode()) {
        case u'"': case u'\n': case u'\r': return true;
        case u'>': return cutAtGreaterThan || !quoted;
        case u'<': case u' ': case u'\t': return !quoted;
        // An "&" is escaped only where a known reference would begin, so that literal text is not
        // decoded on reading: "&quot;" is written "&#38;quot;", while the "&" in "a & b" stays
        // when quoted.
        case u'&': return attributeReferenceAt(value, i) != nullptr;
        default: return false;
        }
    };
    // Most values need no escape: without a special character the value is returned as it is, and
    // otherwise i marks where copying has to start.
    qsizetype i = 0;
    while (i < value.size() && !special(i))
        ++i;
    if (i == value.size())
        return value;
    QString escaped = value.left(i);
    escaped.reserve(value.size() + 16);
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        if (!special(i)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        // Line ends, blanks, tabs and "&" become decimal references: a line feed gives "&#10;", a
        // blank in an unquoted value "&#32;".
        default: escaped += QStringLiteral("&#%1;").arg(int(c.unicode()));
        }
    }
    return escaped;
}

QString NetscapeHtmlCodec::decodedAttributeValue(const QString &value)
{
    return decodeAttributeValue(value);
}
