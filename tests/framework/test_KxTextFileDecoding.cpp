/*
 * Checks how the bytes of a file become text: KxDecodeTextFileData looks for a declared encoding,
 * decodes with it or a fall-back, and reports the stated encoding, the used one and the line
 * ending. The main rule is that encoding the text with the used encoding gives the same bytes
 * again, so a file can be read and written back unchanged. decode() gathers the outputs and
 * expectRoundTrip() applies that rule to sample tables, a Shift JIS duplicate and fixture files.
 * Other tests call TextEncoding directly for single bytes, landmark characters and validation.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "framework/KxTextFileDecoding.h"

#include <QDir>

using namespace platform;

namespace {

// The starting values -1 and "unset" are not results expected from a successful decode, so an
// output that was never written shows up in the comparisons.
struct Decoded {
    int result = -1;
    QString text;
    StringEncoding stated = 0;
    StringEncoding used = 0;
    QString lineEnding = QStringLiteral("unset");
};

Decoded decode(const QByteArray &bytes)
{
    Decoded d;
    d.result = KxDecodeTextFileData(bytes, &d.text, &d.stated, &d.used, &d.lineEnding);
    return d;
}

// The file's bytes come back when the text is encoded with the encoding that decoded it.
void expectRoundTrip(const QByteArray &bytes, const Decoded &d, const std::string &what)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next sample.
    // Encoding uses d.used, since d.stated may be an encoding the bytes do not fit.
    ASSERT_EQ(d.result, 0) << what;
    QByteArray again;
    ASSERT_TRUE(TextEncoding::encode(d.text, d.used, &again)) << what;
    EXPECT_EQ(again, bytes) << what;
}

}  // namespace

TEST(KxTextFileDecoding, DeclarationsFallBacksAndLineEndings)
{
    // The pairs 93 FA and 96 7B are the two characters. The trail byte 7B is a brace in ASCII, so
    // a decoder must consume it with its lead byte.
    const QByteArray sjisName("\x93\xfa\x96\x7b\x5c\x7e", 6);  // 日本 then backslash and tilde
    struct Case {
        const char *what;
        QByteArray bytes;
        StringEncoding stated, used;
        QString lineEnding;
        QString text;  // checked when not null
    };
    // The first line break decides the ending: "a\nb\r\nc\r\n" is LF although CR LF follows, and
    // text without a break counts as LF. Stated and used differ when the declaration does not fit
    // the bytes: C3 followed by a parenthesis is malformed UTF-8, so 4 is stated but 30, Mac OS
    // Roman, is used, and C3 becomes a square root sign. The byte-order mark stays in the text as
    // U+FEFF, because dropping it would break the round trip.
    const std::vector<Case> cases = {
        {"empty data", QByteArray(""), kNoStringEncoding, kUTF8StringEncoding, KxLineEndingLF, QString("")},
        {"upper-case Firefox declaration",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<A>\xc3\xa9</A>\n", 4, 4,
         KxLineEndingLF, QString()},
        {"UTF-8 declared but malformed", "<meta content=\"text/html; charset=utf-8\">\r\n\xc3(\xe9", 4, 30,
         KxLineEndingCRLF, QString::fromUtf8("<meta content=\"text/html; charset=utf-8\">\r\n\xe2\x88\x9a(\xc3\x88")},
        {"Opera hotlist with CR LF", "Opera Hotlist version 2.0\r\nOptions: encoding = utf8, version=3\r\n", 4, 4,
         KxLineEndingCRLF, QString()},
        {"Opera hotlist without spaces", "Options:encoding=utf8,version=3\n", 4, 4, KxLineEndingLF, QString()},
        {"lone LF first, CR LF later", "a\nb\r\nc\r\n", kNoStringEncoding, 4, KxLineEndingLF, QString()},
        {"only CR breaks", "a\rb\rc", kNoStringEncoding, 4, KxLineEndingCR, QString()},
        {"lone CR first, LF later", "a\rb\nc\n", kNoStringEncoding, 4, KxLineEndingCR, QString()},
        {"CR directly before the first LF", "ab\r\n\n", kNoStringEncoding, 4, KxLineEndingCRLF, QString()},
        {"Shift JIS declaration",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\n" + sjisName, 8, 8,
         KxLineEndingLF,
         QString::fromUtf8("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\n"
                           "\xe6\x97\xa5\xe6\x9c\xac\\~")},
        {"Mac OS Roman declaration", "<meta content=\"text/html; charset=x-mac-roman\">\xa5\xdb", 30, 30,
         KxLineEndingLF, QString::fromUtf8("<meta content=\"text/html; charset=x-mac-roman\">\xe2\x80\xa2\xe2\x82\xac")},
        {"system declaration is Mac OS Roman", "<meta CONTENT=\"text/html; charset=X-MAC-SYSTEM\">\x8e", 30, 30,
         KxLineEndingLF, QString()},
        {"no declaration, not UTF-8", "caf\x8e", kNoStringEncoding, 30, KxLineEndingLF, QString::fromUtf8("caf\xc3\xa9")},
        {"UTF-8 byte-order mark kept", "\xef\xbb\xbfok\r\n", kNoStringEncoding, 4, KxLineEndingCRLF,
         QChar(0xFEFF) + QStringLiteral("ok\r\n")},
    };
    for (const Case &c : cases) {
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.result, 0) << c.what;
        EXPECT_EQ(d.stated, c.stated) << c.what;
        EXPECT_EQ(d.used, c.used) << c.what;
        EXPECT_EQ(d.lineEnding, c.lineEnding) << c.what;
        // isNull, not isEmpty: the empty-data case expects QString(""), which is empty but not
        // null, and so is still compared.
        if (!c.text.isNull()) {
            EXPECT_EQ(d.text, c.text) << c.what;
        }
        expectRoundTrip(c.bytes, d, c.what);
    }
}

TEST(KxTextFileDecoding, NoDataFails)
{
    QString text = QStringLiteral("old");
    StringEncoding stated = 0, used = 0;
    QString lineEnding = QStringLiteral("unset");
    // Null data is an error, while the empty data in the table above decodes with result 0. On
    // this failure the old text is cleared and both encodings are reset, but the line ending keeps
    // the caller's value.
    EXPECT_EQ(KxDecodeTextFileData(nullptr, &text, &stated, &used, &lineEnding), 234);
    EXPECT_TRUE(text.isNull());
    EXPECT_EQ(stated, kNoStringEncoding);
    EXPECT_EQ(used, kNoStringEncoding);
    EXPECT_EQ(lineEnding, QStringLiteral("unset"));
}

TEST(KxTextFileDecoding, EncodingNames)
{
    const std::vector<std::pair<StringEncoding, const char *>> names = {
        {1, "NSASCIIStringEncoding"},          {4, "NSUTF8StringEncoding"},
        {8, "NSShiftJISStringEncoding"},       {10, "NSUnicodeStringEncoding"},
        {15, "NSWindowsCP1250StringEncoding"}, {21, "NSISO2022JPStringEncoding"},
        {30, "NSMacOSRomanStringEncoding"},    {65536, "NSProprietaryStringEncoding"},
        {16, "Not Found"},                     {kNoStringEncoding, "Not Found"},
    };
    // A number without a name, such as 16, and the value for no encoding both give "Not Found"
    // rather than an empty string.
    for (const auto &[number, name] : names)
        EXPECT_EQ(KxHumanReadableStringEncoding(number), QString::fromLatin1(name)) << number;
}

// Every single byte of each 8-bit encoding: it decodes to the character of the encoding's
// table (where the byte has one) and that character encodes back to the byte.
TEST(KxTextFileDecoding, SingleBytesRoundTripInEveryEncoding)
{
    struct Enc {
        StringEncoding encoding;
        int decodable;  // how many of the 256 bytes stand for a character alone
    };
    // Code page 1252 leaves 0x81 0x8D 0x8F 0x90 0x9D unassigned, 1251 0x98, 1253 seventeen
    // bytes, 1254 seven, 1250 five; Shift JIS reads ASCII and half-width katakana alone,
    // Japanese EUC ASCII and the C1 controls other than its two single shifts.
    const std::vector<Enc> encodings = {
        {kASCIIStringEncoding, 128},         {kUTF8StringEncoding, 128},
        {kISOLatin1StringEncoding, 256},     {kISOLatin2StringEncoding, 256},
        {kMacOSRomanStringEncoding, 256},    {kWindowsCP1252StringEncoding, 251},
        {kWindowsCP1251StringEncoding, 255}, {kWindowsCP1253StringEncoding, 239},
        {kWindowsCP1254StringEncoding, 249}, {kWindowsCP1250StringEncoding, 251},
        {kShiftJISStringEncoding, 128 + 63}, {kJapaneseEUCStringEncoding, 128 + 30},
    };
    for (const Enc &e : encodings) {
        int decodable = 0;
        QByteArray all;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            QString text;
            // A byte that means nothing alone, such as 0x80 in UTF-8, is skipped here and shows
            // only in the count.
            if (!TextEncoding::decode(one, e.encoding, &text))
                continue;
            ++decodable;
            // Bytes that decode alone are not lead bytes, so joining them forms no pairs and the
            // combined text must round-trip as well.
            all += one;
            EXPECT_EQ(text.size(), 1) << e.encoding << " byte " << b;
            QByteArray again;
            EXPECT_TRUE(TextEncoding::encode(text, e.encoding, &again) && again == one) << e.encoding << " byte " << b;
        }
        // The count catches a table that has gained or lost an entry: code page 1252 gives 256 - 5
        // = 251 and 1253 gives 256 - 17 = 239. In Shift JIS the 63 are the katakana A1 to DF; in
        // Japanese EUC the 30 are 32 controls less two single shifts.
        EXPECT_EQ(decodable, e.decodable) << KxHumanReadableStringEncoding(e.encoding).toStdString();
        // All of them in one text too.
        QString text;
        QByteArray again;
        ASSERT_TRUE(TextEncoding::decode(all, e.encoding, &text)) << e.encoding;
        ASSERT_TRUE(TextEncoding::encode(text, e.encoding, &again));
        EXPECT_EQ(again, all) << e.encoding;
    }
}

TEST(KxTextFileDecoding, CharacterTables)
{
    // Mac OS Roman: a few landmarks of the table.
    const std::vector<std::pair<unsigned char, char16_t>> roman = {
        {0x41, u'A'}, {0x80, 0x00C4}, {0xA5, 0x2022}, {0xBD, 0x03A9}, {0xC6, 0x2206},
        {0xCA, 0x00A0}, {0xDB, 0x20AC}, {0xF0, 0xF8FF}, {0xFF, 0x02C7},
    };
    // 0xF0 maps to U+F8FF in the private-use area, so that byte also has a character to come back
    // from.
    for (const auto &[byte, ch] : roman)
        EXPECT_EQ(TextEncoding::macRomanCharacter(byte), ch) << int(byte);

    // Shift JIS: backslash and tilde stay themselves; half-width katakana; a two-byte
    // character; a lone lead byte is no text.
    QString text;
    // Five bytes give four characters: 5C and 7E as in ASCII, B1 as one katakana, and 82 A0
    // together as U+3042.
    ASSERT_TRUE(TextEncoding::decode(QByteArray("\x5c\x7e\xb1\x82\xa0", 5), kShiftJISStringEncoding, &text));
    EXPECT_EQ(text, QString::fromUtf8("\\~\xef\xbd\xb1\xe3\x81\x82"));
    EXPECT_FALSE(TextEncoding::decode(QByteArray("a\x82"), kShiftJISStringEncoding, &text));

    // Characters without a form in the encoding do not encode.
    QByteArray bytes;
    EXPECT_FALSE(TextEncoding::encode(QStringLiteral("\u00e9"), kASCIIStringEncoding, &bytes));
    // U+00A4 has no place in this table because 0xDB is the euro sign. Encoding must fail rather
    // than substitute a character, as a substitute would change the file; the lone surrogate below
    // fails in UTF-8 for the same reason.
    EXPECT_FALSE(TextEncoding::encode(QStringLiteral("\u00a4"), kMacOSRomanStringEncoding, &bytes));
    EXPECT_FALSE(TextEncoding::encode(QString(QChar(0xD800)), kUTF8StringEncoding, &bytes));
}

// Code page 932 has characters with two byte forms (NEC's row 13 and the IBM extensions);
// such a file cannot come back byte for byte as Shift JIS, so it is read with the 8-bit
// fall-back, which can.
TEST(KxTextFileDecoding, ShiftJisDuplicatesFallBackToExactBytes)
{
    // 87 90 stands for U+2252, which 81 E0 stands for too. Encoding can return only one of the
    // pairs, so strict decoding refuses the text.
    const QByteArray bytes = QByteArray("<meta CONTENT=\"text/html; charset=Shift_JIS\">") + QByteArray("\x87\x90", 2);
    QString text;
    EXPECT_FALSE(TextEncoding::decode(bytes, kShiftJISStringEncoding, &text));
    const Decoded d = decode(bytes);
    // The declaration is still reported as stated even though another encoding had to be used.
    EXPECT_EQ(d.stated, kShiftJISStringEncoding);
    EXPECT_EQ(d.used, kMacOSRomanStringEncoding);
    expectRoundTrip(bytes, d, "NEC duplicate");
}

TEST(KxTextFileDecoding, RealWorldFilesComeBackByteForByte)
{
    const QString root = testsupport::realworldFixturesDir();
    ASSERT_REALWORLD_FIXTURE(root);
    // Counts the files, so that empty or misnamed folders cannot let the test pass without
    // checking anything.
    int seen = 0;
    for (const char *folder : {"netscape-html", "opera"}) {
        QDir dir(root + QLatin1Char('/') + QLatin1String(folder));
        for (const QString &name : dir.entryList(QDir::Files)) {
            const QByteArray bytes = testsupport::readFile(dir.filePath(name));
            const Decoded d = decode(bytes);
            expectRoundTrip(bytes, d, name.toStdString());
            ++seen;
            if (name == QLatin1String("ie4mac-favorites-macroman.html") || name == QLatin1String("icab-hotlist-macsystem.html")) {
                EXPECT_EQ(d.stated, kMacOSRomanStringEncoding) << name.toStdString();
            }
            if (name.startsWith(QLatin1String("chromium51"))) {
                EXPECT_EQ(d.lineEnding, KxLineEndingCRLF) << name.toStdString();
            }
        }
    }
    EXPECT_GT(seen, 0);
}

// Without a text wanted, the bytes are only checked: the answers must be those of decoding.
TEST(KxTextFileDecoding, CheckingWithoutTextAgreesWithDecoding)
{
    // The malformed samples each break one UTF-8 rule: C0 AF and E0 80 AF are long forms of a
    // slash, ED A0 80 is the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the
    // last code point. Noncharacters such as U+FFFE are well-formed and differ from these. The
    // literal is split after BF because the b of "bom" would extend the hex escape.
    const QByteArray samples[] = {
        QByteArray("plain ascii <A HREF=\"x\">"),
        QByteArray("\xEF\xBB\xBF" "bom and caf\xC3\xA9"),
        QByteArray("four bytes \xF0\x9F\x98\x80 and \xE6\x97\xA5"),
        QByteArray("overlong \xC0\xAF"),
        QByteArray("overlong three \xE0\x80\xAF"),
        QByteArray("surrogate \xED\xA0\x80"),
        QByteArray("truncated \xE6\x97"),
        QByteArray("above the range \xF4\x90\x80\x80"),
        QByteArray("noncharacters \xEF\xBF\xBE \xEF\xB7\x90 \xF0\x9F\xBF\xBF"),
        QByteArray("latin1 caf\xE9"),
    };
    const StringEncoding encodings[] = {kUTF8StringEncoding, kASCIIStringEncoding, kMacOSRomanStringEncoding,
                                        kShiftJISStringEncoding};
    for (const QByteArray &bytes : samples) {
        for (StringEncoding encoding : encodings) {
            QString text;
            // Only agreement is required, not a particular answer, so a rule changed in the
            // decoder must be changed in the validator too.
            EXPECT_EQ(TextEncoding::isValid(bytes, encoding), TextEncoding::decode(bytes, encoding, &text))
                << bytes.toHex().constData() << " in " << encoding;
        }
        QString text;
        StringEncoding stated = 0, used = 0, statedOnly = 0, usedOnly = 0;
        QString lineEnd, lineEndOnly;
        // A null text pointer must alter neither the result nor the other outputs, including which
        // fall-back is chosen when the bytes are not UTF-8.
        EXPECT_EQ(KxDecodeTextFileData(bytes, &text, &stated, &used, &lineEnd),
                  KxDecodeTextFileData(bytes, nullptr, &statedOnly, &usedOnly, &lineEndOnly));
        EXPECT_EQ(used, usedOnly);
        EXPECT_EQ(stated, statedOnly);
        EXPECT_EQ(lineEnd, lineEndOnly);
    }
}
