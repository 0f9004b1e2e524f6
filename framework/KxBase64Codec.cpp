/*
 * Turns bytes and ASCII strings into line-wrapped Base64 text and back. The string encoders go
 * through KxBase64DataFromData and the string decoders through the QByteArray form of
 * KxBase64DecodedData, so the line layout and the rules for bad input each sit in one place.
 * KxPathFromBase64EncodedAliasRecord builds on the decoder: it checks the size the record states
 * against the length of the text before KxPathAliaser resolves the bytes.
 */
#include "framework/KxBase64Codec.h"

#include "framework/KxLog.h"
#include "framework/KxPathAliaser.h"

namespace {

constexpr qsizetype kLineLength = 76;

bool isBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

QByteArray KxBase64DataFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return QByteArray();
    const QByteArray flat = data.toBase64();
    QByteArray out;
    out.reserve(flat.size() + flat.size() / kLineLength);
    // Base64 makes 4 characters of 3 bytes, so 57 bytes fill one line of 76, and 58 bytes make 80
    // characters: 76, a line feed, then 4. The line feed goes in front of each line but the first,
    // which leaves none at the end.
    for (qsizetype i = 0; i < flat.size(); i += kLineLength) {
        if (i)
            out += '\n';
        out += flat.mid(i, kLineLength);
    }
    return out;
}

QString KxBase64StringFromData(const QByteArray &data)
{
    const QByteArray text = KxBase64DataFromData(data);
    return text.isNull() ? QString() : QString::fromLatin1(text);
}

QString KxBase64StringFromString(const QString &string)
{
    // Without this test toLatin1 would pass "é" on as a Latin-1 byte and replace characters beyond
    // Latin-1, so the text would no longer stand for an ASCII string.
    for (QChar c : string)
        if (c.unicode() > 127)
            return QString();
    return KxBase64StringFromData(string.toLatin1());
}

std::optional<QByteArray> KxBase64DecodedData(const QByteArray &asciiText)
{
    QByteArray compact;
    compact.reserve(asciiText.size());
    // Breaks are dropped before decoding because AbortOnBase64DecodingErrors refuses characters
    // outside the alphabet, line feeds included.
    for (char c : asciiText) {
        if (isBreak(c))
            continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/' || c == '=';
        if (!alphabet)
            return std::nullopt;
        compact += c;
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    QByteArray bytes = *result;
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

std::optional<QByteArray> KxBase64DecodedData(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 127)
            return std::nullopt;
    return KxBase64DecodedData(text.toLatin1());
}

std::optional<QString> KxBase64DecodedString(const QString &text)
{
    const std::optional<QByteArray> bytes = KxBase64DecodedData(text);
    if (!bytes)
        return std::nullopt;
    for (char c : *bytes)
        if (static_cast<unsigned char>(c) > 127)
            return std::nullopt;
    return QString::fromLatin1(*bytes);
}

QString KxBase64CharacterSet()
{
    return QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/=");
}

QString KxPathFromBase64EncodedAliasRecord(const QString &text)
{
    const std::optional<QByteArray> record = KxBase64DecodedData(text);
    if (!record) {
        KxLog(0, "pathFromBase64EncodedAliasRecord could not decode Base64 data.");
        return QString();
    }
    // The header's size must match the decoded length, allowing for up to three bytes of
    // padding. Line breaks are not Base64 characters, so they are not counted.
    qsizetype n = 0;
    for (QChar c : text)
        if (!isBreak(char(c.unicode())))
            ++n;
    // A 200-byte record makes 268 characters with its padding, so expected is 201 and stated sizes
    // from 198 to 201 pass.
    const qint64 expected = (3 * qint64(n)) / 4;
    const qint64 size = KxPathAliaser::aliasRecordSize(*record);
    if (size > expected) {
        KxLog(0, "%i alias record bytes too many for %i encoded data bytes", size, n);
        return QString();
    }
    if (size < expected - 3) {
        KxLog(0, "%i alias record bytes too few for %i encoded data bytes", size, n);
        return QString();
    }
    int status = 0;
    const QString path = KxPathAliaser::resolveAliasData(record->left(size), &status);
    if (path.isNull()) {
        KxLog(0, "Error %i resolving alias record", status);
        return QString();
    }
    return path == QLatin1String("/") ? QString("") : path;
}
