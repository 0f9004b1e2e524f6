/*
 * Finds out how a bookmark file's bytes are encoded by trying candidates in a fixed order: the
 * charset the file declares, then UTF-8, the system's default 8-bit encoding and ASCII. The first
 * candidate that accepts all the bytes wins. The declared and the successful encoding are tracked
 * apart, since a file may declare one and be written in another. The line ending is taken from the
 * raw bytes, so it doesn't depend on the decoding.
 */
#include "framework/KxTextFileDecoding.h"

#include "framework/KxLog.h"

#include <cstring>

using platform::StringEncoding;
using platform::TextEncoding;

const QString KxLineEndingCRLF = QStringLiteral("\r\n");
const QString KxLineEndingCR = QStringLiteral("\r");
const QString KxLineEndingLF = QStringLiteral("\n");

namespace {

// The table's order decides, not the position in the file: the first entry found anywhere in the
// data is the one used. The texts must be in lower case, because only the data's side is folded
// when comparing.
struct Declaration {
    const char *lowercaseText;
    StringEncoding encoding;  // 0: the system's default 8-bit encoding
};

// The charset declarations looked for, matched without regard to case: the start of the
// HTML meta declaration of Netscape-style files, and the header line of Opera's hotlist.
constexpr Declaration kDeclarations[] = {
    {"content=\"text/html; charset=utf-8", platform::kUTF8StringEncoding},
    {"content=\"text/html; charset=x-mac-roman", platform::kMacOSRomanStringEncoding},
    {"content=\"text/html; charset=shift_jis", platform::kShiftJISStringEncoding},
    {"content=\"text/html; charset=x-mac-system", 0},
    {"encoding = utf8", platform::kUTF8StringEncoding},
    {"encoding=utf8", platform::kUTF8StringEncoding},
};

// Folds A to Z only and ignores the locale, so bytes of multi-byte characters from 0x80 up are
// left as they are.
inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Whether data holds the lower-case text, letter case ignored (no copy of the data).
bool containsIgnoringCase(const QByteArray &data, const char *lowercaseText)
{
    const qsizetype len = qsizetype(std::strlen(lowercaseText));
    const char *d = data.constData();
    const char first = lowercaseText[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? char(first - ('a' - 'A')) : first;
    // The bound keeps d[i + j] inside the data for every j below len; data shorter than the text
    // gives false without a single comparison. Testing the first byte in both cases passes over
    // most positions cheaply.
    for (qsizetype i = 0; i + len <= data.size(); ++i) {
        if (d[i] != first && d[i] != firstUpper)
            continue;
        qsizetype j = 1;
        while (j < len && asciiLower(d[i + j]) == lowercaseText[j])
            ++j;
        if (j == len)
            return true;
    }
    return false;
}

// Decodes into *text, or only checks the bytes when the caller wants no text.
bool decodeInto(const QByteArray &data, StringEncoding encoding, QString *text, bool wantsText)
{
    return wantsText ? TextEncoding::decode(data, encoding, text) : TextEncoding::isValid(data, encoding);
}

}  // namespace

QString KxLineEndingOfData(const QByteArray &data)
{
    // Only a carriage return before the first line feed counts: look no further for one.
    const qsizetype lf = data.indexOf('\n');
    const qsizetype cr = QByteArrayView(data).first(lf < 0 ? data.size() : lf).indexOf('\r');
    // The test for cr >= 0 matters when the data begin with a line feed: then lf is 0 and cr is
    // -1, and lf == cr + 1 would wrongly report CRLF. For "a\r\nb", cr is 1 and lf is 2, which is
    // CRLF.
    if (cr >= 0 && lf == cr + 1)
        return KxLineEndingCRLF;
    // Reached when the first carriage return stands alone. In "a\rb\r\n", cr is 1 and lf is 4, so
    // the result is CR although a CRLF follows later.
    if (cr >= 0 && (lf < 0 || cr < lf))
        return KxLineEndingCR;
    return KxLineEndingLF;
}

int KxDecodeTextFileData(const QByteArray *data, QString *text, StringEncoding *statedEncoding,
                         StringEncoding *usedEncoding, QString *lineEnding)
{
    StringEncoding stated = platform::kNoStringEncoding;
    StringEncoding used = platform::kNoStringEncoding;
    // Every return goes through here. stated and used are captured by reference, so the outs
    // receive their values at the moment of leaving.
    auto finish = [&](int result, const QString &decoded) {
        if (text)
            *text = decoded;
        if (statedEncoding)
            *statedEncoding = stated;
        if (usedEncoding)
            *usedEncoding = used;
        return result;
    };

    if (!data) {
        KxLog(4, "KxDecodeTextFileData() failed");
        return finish(KxDecodeTextFileFailed, QString());
    }
    // Set before any decoding, so the caller has it even when every encoding fails.
    if (lineEnding)
        *lineEnding = KxLineEndingOfData(*data);

    QString decoded;
    const bool wantsText = text != nullptr;
    bool declared = false;
    for (const Declaration &d : kDeclarations) {
        if (!containsIgnoringCase(*data, d.lowercaseText))
            continue;
        declared = true;
        // stated is set here only and survives a failed attempt, while used moves on with each
        // fallback. A file that declares Shift JIS but decodes only as UTF-8 ends with stated
        // Shift JIS and used UTF-8.
        stated = used = d.encoding ? d.encoding : TextEncoding::defaultCStringEncoding();
        KxLog(5, "Decoding using stated NSStringEncoding %i", used);
        if (decodeInto(*data, used, &decoded, wantsText))
            return finish(0, decoded);
        // No other declaration is tried once one has matched; a failed decoding goes straight to
        // the fallbacks below.
        break;
    }
    if (!declared)
        KxLog(4, "No stated encoding found in bookmarks file.  Possible trouble!");

    used = platform::kUTF8StringEncoding;
    KxLog(3, "Failed.  Trying NSUTF8 encoding %i", used);
    if (decodeInto(*data, used, &decoded, wantsText))
        return finish(0, decoded);

    used = TextEncoding::defaultCStringEncoding();
    KxLog(3, "Failed.  Trying default C encoding %i", used);
    if (decodeInto(*data, used, &decoded, wantsText))
        return finish(0, decoded);

    used = platform::kASCIIStringEncoding;
    KxLog(3, "Failed.  Trying ASCII encoding %i", used);
    if (decodeInto(*data, used, &decoded, wantsText))
        return finish(0, decoded);

    KxLog(0, "Even ASCII failed!!!");
    // used still holds the last encoding tried, so callers must tell failure by the result and not
    // by usedEncoding.
    return finish(KxDecodeTextFileFailed, QString());
}

// Maps the raw numbers, which have gaps: 16 to 20, for example, give "Not Found", as does 0.
QString KxHumanReadableStringEncoding(StringEncoding encoding)
{
    switch (encoding) {
    case 1: return QStringLiteral("NSASCIIStringEncoding");
    case 2: return QStringLiteral("NSNEXTSTEPStringEncoding");
    case 3: return QStringLiteral("NSJapaneseEUCStringEncoding");
    case 4: return QStringLiteral("NSUTF8StringEncoding");
    case 5: return QStringLiteral("NSISOLatin1StringEncoding");
    case 6: return QStringLiteral("NSSymbolStringEncoding");
    case 7: return QStringLiteral("NSNonLossyASCIIStringEncoding");
    case 8: return QStringLiteral("NSShiftJISStringEncoding");
    case 9: return QStringLiteral("NSISOLatin2StringEncoding");
    case 10: return QStringLiteral("NSUnicodeStringEncoding");
    case 11: return QStringLiteral("NSWindowsCP1251StringEncoding");
    case 12: return QStringLiteral("NSWindowsCP1252StringEncoding");
    case 13: return QStringLiteral("NSWindowsCP1253StringEncoding");
    case 14: return QStringLiteral("NSWindowsCP1254StringEncoding");
    case 15: return QStringLiteral("NSWindowsCP1250StringEncoding");
    case 21: return QStringLiteral("NSISO2022JPStringEncoding");
    case 30: return QStringLiteral("NSMacOSRomanStringEncoding");
    case 65536: return QStringLiteral("NSProprietaryStringEncoding");
    default: return QStringLiteral("Not Found");
    }
}
