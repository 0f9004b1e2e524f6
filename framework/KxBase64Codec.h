#pragma once

// Base64 text of bytes and strings, laid out as a property list's data element at the top
// level: standard alphabet with "=" padding, lines of 76 characters separated by a single
// line feed, no line feed after the last line. Decoding accepts white space and line breaks
// between the characters.

#include <QByteArray>
#include <QString>

#include <optional>

// The Base64 text of the bytes; a null string for empty data.
QString KxBase64StringFromData(const QByteArray &data);
// The same text as ASCII bytes; null for empty data.
QByteArray KxBase64DataFromData(const QByteArray &data);
// The Base64 text of a string's ASCII bytes; a null string when the string is empty or
// not pure ASCII.
QString KxBase64StringFromString(const QString &string);

// The decoded bytes; nullopt when the text is not Base64 (white space aside).
std::optional<QByteArray> KxBase64DecodedData(const QString &text);
std::optional<QByteArray> KxBase64DecodedData(const QByteArray &asciiText);
// The decoded bytes read as ASCII; nullopt when they do not decode or are not ASCII.
std::optional<QString> KxBase64DecodedString(const QString &text);

// The characters of Base64 text: letters, digits, "+", "/" and "=".
QString KxBase64CharacterSet();

// The path of the file that a Base64-encoded alias record refers to (KxPathAliaser.h);
// a null string on any failure, with the reason logged at level 0. The root folder gives
// the empty string.
QString KxPathFromBase64EncodedAliasRecord(const QString &text);
