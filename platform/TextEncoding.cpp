#include "platform/TextEncoding.h"

#include <cstring>

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtAlgorithms>

#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// Mac OS Roman, bytes 0x80 to 0xFF (0x00 to 0x7F are ASCII). 0xDB is the euro sign and
// 0xF0 the maker's logo in the private use area, as in the current form of the encoding.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

const QHash<char16_t, unsigned char> &macRomanReverse()
{
    static const QHash<char16_t, unsigned char> table = [] {
        QHash<char16_t, unsigned char> t;
        for (int i = 0; i < 128; ++i)
            t.insert(kMacRomanHigh[i], static_cast<unsigned char>(0x80 + i));
        return t;
    }();
    return table;
}

// iconv's name of an encoding that iconv converts for us; null for the others.
const char *iconvName(StringEncoding encoding)
{
    switch (encoding) {
    case kJapaneseEUCStringEncoding: return "EUC-JP";
    case kISOLatin1StringEncoding: return "ISO-8859-1";
    // Not "SHIFT_JIS": glibc's table of that name reads 0x5C as the yen sign and 0x7E as
    // the overline.
    case kShiftJISStringEncoding: return "CP932";
    case kISOLatin2StringEncoding: return "ISO-8859-2";
    case kWindowsCP1251StringEncoding: return "CP1251";
    case kWindowsCP1252StringEncoding: return "CP1252";
    case kWindowsCP1253StringEncoding: return "CP1253";
    case kWindowsCP1254StringEncoding: return "CP1254";
    case kWindowsCP1250StringEncoding: return "CP1250";
    case kISO2022JPStringEncoding: return "ISO-2022-JP";
    default: return nullptr;
    }
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kUtf16Native = "UTF-16LE";
#else
constexpr const char *kUtf16Native = "UTF-16BE";
#endif

// Converts the whole input; false on any byte or character the conversion cannot take.
bool iconvConvert(const char *to, const char *from, const char *in, size_t inLength, QByteArray *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    QByteArray result;
    result.resize(qsizetype(inLength * 2 + 16));
    char *inPtr = const_cast<char *>(in);
    size_t inLeft = inLength;
    size_t used = 0;
    bool ok = true;
    // The final call with a null input flushes a stateful encoding (ISO-2022-JP's return
    // to ASCII).
    for (bool flushing = false;;) {
        char *outPtr = result.data() + used;
        size_t outLeft = size_t(result.size()) - used;
        const size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                   : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = size_t(outPtr - result.data());
        if (rc == size_t(-1)) {
            if (errno == E2BIG) {
                result.resize(result.size() * 2);
                continue;
            }
            ok = false;  // EILSEQ: invalid or unconvertible; EINVAL: truncated at the end
            break;
        }
        if (flushing)
            break;
        flushing = true;
    }
    iconv_close(cd);
    if (!ok)
        return false;
    result.resize(qsizetype(used));
    *out = result;
    return true;
}

bool decodeOnce(const QByteArray &bytes, StringEncoding encoding, QString *text)
{
    switch (encoding) {
    case kASCIIStringEncoding:
        for (char c : bytes)
            if (static_cast<unsigned char>(c) > 127)
                return false;
        *text = QString::fromLatin1(bytes);
        return true;
    case kUTF8StringEncoding: {
        // Strict: malformed or truncated sequences fail; a byte-order mark is kept.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString result = decoder.decode(bytes);
        if (decoder.hasError())
            return false;
        *text = result;
        return true;
    }
    case kMacOSRomanStringEncoding: {
        QString result(bytes.size(), Qt::Uninitialized);
        QChar *out = result.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = QChar(TextEncoding::macRomanCharacter(static_cast<unsigned char>(bytes[i])));
        *text = result;
        return true;
    }
    default: {
        const char *name = iconvName(encoding);
        if (!name)
            return false;
        QByteArray utf16;
        if (!iconvConvert(kUtf16Native, name, bytes.constData(), size_t(bytes.size()), &utf16))
            return false;
        *text = QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
        return true;
    }
    }
}

}  // namespace

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): 1; malformed
// or truncated: 0; well-formed but holding a noncharacter, left to the decoder: -1. The first
// of these found answers.
int checkUtf8(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    auto cont = [&](qsizetype k) { return k < n && (b[k] & 0xC0) == 0x80; };
    while (i < n) {
        // ASCII runs 32 bytes, then 8 bytes at a time.
        if (i + 32 <= n) {
            uint64_t w[4];
            std::memcpy(w, b + i, sizeof w);
            if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) == 0) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, b + i, 8);
            const uint64_t high = word & 0x8080808080808080ULL;
            if (high == 0) {
                i += 8;
                continue;
            }
            // Over the ASCII bytes before the first that is not (the word is little-endian).
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
                i += qCountTrailingZeroBits(high) / 8;
        }
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(i + 1))
                return 0;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(i + 1) || !cont(i + 2))
                return 0;
            const unsigned char c1 = b[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
                return 0;
            if (c == 0xEF && ((c1 == 0xBF && b[i + 2] >= 0xBE) || (c1 == 0xB7 && b[i + 2] >= 0x90 && b[i + 2] <= 0xAF)))
                return -1;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3))
                return 0;
            const unsigned char c1 = b[i + 1];
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
                return 0;
            if ((c1 & 0x0F) == 0x0F && b[i + 2] == 0xBF && b[i + 3] >= 0xBE)
                return -1;
            i += 4;
        } else {
            return 0;
        }
    }
    return 1;
}

}  // namespace

bool TextEncoding::isValid(const QByteArray &bytes, StringEncoding encoding)
{
    switch (encoding) {
    case kASCIIStringEncoding:
        for (char c : bytes)
            if (static_cast<unsigned char>(c) > 127)
                return false;
        return true;
    case kMacOSRomanStringEncoding:
        return true;
    case kUTF8StringEncoding: {
        const int check = checkUtf8(bytes);
        if (check >= 0)
            return check == 1;
        break;
    }
    default:
        break;
    }
    QString text;
    return decode(bytes, encoding, &text);
}

char16_t TextEncoding::macRomanCharacter(unsigned char byte)
{
    return byte < 0x80 ? char16_t(byte) : kMacRomanHigh[byte - 0x80];
}

bool TextEncoding::isSupported(StringEncoding encoding)
{
    return encoding == kASCIIStringEncoding || encoding == kUTF8StringEncoding
        || encoding == kMacOSRomanStringEncoding || iconvName(encoding) != nullptr;
}

bool TextEncoding::encode(const QString &text, StringEncoding encoding, QByteArray *bytes)
{
    switch (encoding) {
    case kASCIIStringEncoding: {
        QByteArray result(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c > 127)
                return false;
            result[i] = char(c);
        }
        *bytes = result;
        return true;
    }
    case kUTF8StringEncoding: {
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        QByteArray result = encoder.encode(text);
        if (encoder.hasError())  // a lone surrogate
            return false;
        *bytes = result;
        return true;
    }
    case kMacOSRomanStringEncoding: {
        const auto &reverse = macRomanReverse();
        QByteArray result(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < 0x80) {
                result[i] = char(c);
                continue;
            }
            const auto it = reverse.constFind(c);
            if (it == reverse.constEnd())
                return false;
            result[i] = char(*it);
        }
        *bytes = result;
        return true;
    }
    default: {
        const char *name = iconvName(encoding);
        if (!name)
            return false;
        return iconvConvert(name, kUtf16Native, reinterpret_cast<const char *>(text.constData()),
                            size_t(text.size()) * 2, bytes);
    }
    }
}

bool TextEncoding::decode(const QByteArray &bytes, StringEncoding encoding, QString *text)
{
    QString result;
    if (!decodeOnce(bytes, encoding, &result))
        return false;
    // Encodings with more than one form of a character (code page 932 has NEC and IBM
    // duplicates) would come back different: such bytes do not count as this encoding.
    if (encoding != kASCIIStringEncoding && encoding != kMacOSRomanStringEncoding) {
        QByteArray again;
        if (!encode(result, encoding, &again) || again != bytes)
            return false;
    }
    *text = result;
    return true;
}

QString textOfUtf8(const char *bytes, qsizetype size)
{
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(bytes, size));
    }
    return QString::fromUtf8(bytes, size);
}

}  // namespace platform
