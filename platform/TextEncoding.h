#pragma once

// Text in the platform's string encodings, named by the platform's encoding numbers
// (1 ASCII, 4 UTF-8, 8 Shift JIS, 30 Mac OS Roman, ...), as the text stores record them.
//
// decode() succeeds only when the bytes are a valid sequence of the encoding and encoding
// the text again gives back exactly the same bytes; so whatever decodes can be written back
// unchanged (a byte-order mark stays in the text as U+FEFF, line endings stay as they are).
// Shift JIS is Microsoft's code page 932, whose single bytes 0x5C and 0x7E are the backslash
// and the tilde as every browser reads them.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

using StringEncoding = uint32_t;

inline constexpr StringEncoding kASCIIStringEncoding = 1;
inline constexpr StringEncoding kNEXTSTEPStringEncoding = 2;
inline constexpr StringEncoding kJapaneseEUCStringEncoding = 3;
inline constexpr StringEncoding kUTF8StringEncoding = 4;
inline constexpr StringEncoding kISOLatin1StringEncoding = 5;
inline constexpr StringEncoding kSymbolStringEncoding = 6;
inline constexpr StringEncoding kNonLossyASCIIStringEncoding = 7;
inline constexpr StringEncoding kShiftJISStringEncoding = 8;
inline constexpr StringEncoding kISOLatin2StringEncoding = 9;
inline constexpr StringEncoding kUnicodeStringEncoding = 10;
inline constexpr StringEncoding kWindowsCP1251StringEncoding = 11;
inline constexpr StringEncoding kWindowsCP1252StringEncoding = 12;
inline constexpr StringEncoding kWindowsCP1253StringEncoding = 13;
inline constexpr StringEncoding kWindowsCP1254StringEncoding = 14;
inline constexpr StringEncoding kWindowsCP1250StringEncoding = 15;
inline constexpr StringEncoding kISO2022JPStringEncoding = 21;
inline constexpr StringEncoding kMacOSRomanStringEncoding = 30;
inline constexpr StringEncoding kProprietaryStringEncoding = 65536;
// No encoding (the platform's not-found index).
inline constexpr StringEncoding kNoStringEncoding = 2147483647;

class TextEncoding {
public:
    // The system's default 8-bit encoding: Mac OS Roman.
    static StringEncoding defaultCStringEncoding() { return kMacOSRomanStringEncoding; }

    // Whether decode() and encode() handle the encoding: ASCII, UTF-8, Mac OS Roman, Shift JIS,
    // Japanese EUC, ISO-2022-JP, ISO Latin 1 and 2, and the Windows code pages 1250 to 1254.
    static bool isSupported(StringEncoding encoding);

    // Bytes to text; false (and *text untouched) when the bytes are not text of the encoding.
    static bool decode(const QByteArray &bytes, StringEncoding encoding, QString *text);
    // Whether decode() would succeed, without making the text (large UTF-8 and ASCII files
    // are checked in place).
    static bool isValid(const QByteArray &bytes, StringEncoding encoding);
    // Text to bytes; false when a character has no form in the encoding.
    static bool encode(const QString &text, StringEncoding encoding, QByteArray *bytes);

    // The Unicode character of a Mac OS Roman byte.
    static char16_t macRomanCharacter(unsigned char byte);
};

// UTF-8 bytes to text, keeping byte-order marks at the start as U+FEFF (QString::fromUtf8
// drops the first one, which loses a character of a title or a value read from a file).
QString textOfUtf8(const char *bytes, qsizetype size);

}  // namespace platform
