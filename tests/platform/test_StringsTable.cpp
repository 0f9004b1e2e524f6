/*
 * Feeds small strings files, as raw bytes, to the parser and checks the table and the error text
 * that come back. Well-formed input has to give the expected value and leave the error empty,
 * while broken input has to give an empty table and a reason. Both paths go through fromData,
 * which takes the encoding from the bytes themselves, so the UTF-16 cases are built with a byte
 * order mark.
 */
#include <gtest/gtest.h>

#include "platform/StringsTable.h"

#include <QByteArray>
#include <QStringEncoder>

using platform::StringsTable;

namespace {

QByteArray utf16(const QString &text, bool bigEndian)
{
    // An encoder writes no byte order mark unless this flag is given, and the mark is what tells
    // the two byte orders apart here.
    QStringEncoder encoder(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE,
                           QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

}  // namespace

TEST(StringsTable, ParsesEntriesEscapesAndComments)
{
    struct Case {
        const char *what;
        QByteArray data;
        const char16_t *key;
        const char16_t *value;
    };
    // Raw literals pass their backslashes on to the parser, so the escapes are decoded by it and
    // not by the C++ compiler. In the octal case \101 is 65, the letter A, and \60 is 48, the
    // digit 0; the x that follows is no octal digit and stays as it is.
    const Case cases[] = {
        {"plain", R"("ok" = "OK";)", u"ok", u"OK"},
        {"quote and backslash", R"("q" = "say \"hi\" \\ done";)", u"q", u"say \"hi\" \\ done"},
        {"control escapes", R"("c" = "a\nb\tc\rd";)", u"c", u"a\nb\tc\rd"},
        {"\\U escape", R"("u" = "\U00e9t\U00E9";)", u"u", u"\u00e9t\u00e9"},
        {"\\U surrogate pair", R"("s" = "\Ud83d\Ude00";)", u"s", u"\U0001F600"},
        {"octal escape", R"("o" = "\101\60x";)", u"o", u"A0x"},
        {"unknown escape keeps the character", R"("x" = "\q";)", u"x", u"q"},
        {"block comment", "/* a \"fake\" = \"entry\"; */ \"k\" = /* here too */ \"v\";", u"k", u"v"},
        {"line comment", "// \"k\" = \"old\";\n\"k\" = \"new\"; // trailing", u"k", u"new"},
        {"unquoted key and value", "key_1 = value.2;", u"key_1", u"value.2"},
        {"shorthand entry", R"("same";)", u"same", u"same"},
        {"later entry wins", R"("d" = "1"; "d" = "2";)", u"d", u"2"},
        {"placeholder key", R"("items%0" = "%0 items";)", u"items%0", u"%0 items"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF\"k\" = \"gr\xC3\xBC\xC3\x9F\";", u"k", u"gr\u00fc\u00df"},
        {"UTF-16LE with BOM", utf16(QStringLiteral("/* c */\n\"k\" = \"\u65e5\u672c\";"), false), u"k", u"\u65e5\u672c"},
        {"UTF-16BE with BOM", utf16(QStringLiteral("\"k\" = \"caf\u00e9\";"), true), u"k", u"caf\u00e9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const StringsTable table = StringsTable::fromData(c.data, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The fallback text makes a key that was not found differ from one whose value is empty.
        EXPECT_EQ(table.value(QString::fromUtf16(c.key), QStringLiteral("<missing>")), QString::fromUtf16(c.value));
    }
}

TEST(StringsTable, ReadsAWholeFile)
{
    const QByteArray data = "/* Localizable.strings */\n\n"
                            "\"ok\" = \"OK\";\n"
                            "\"cancel\" = \"Cancel\";\n\n"
                            "// windows\n"
                            "\"windowTitle%0\" = \"%0 \\U2014 Quendle\";\n";
    const StringsTable table = StringsTable::fromData(data);
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.value(QStringLiteral("windowTitle%0")), QStringLiteral("%0 \u2014 Quendle"));
    EXPECT_EQ(table.find(QStringLiteral("missing")), nullptr);
    // Input without entries also gives an empty table, so emptiness alone does not mark a file as
    // broken; the error text does.
    EXPECT_TRUE(StringsTable::fromData(QByteArray()).isEmpty());
    EXPECT_TRUE(StringsTable::fromData("  // only a comment\n").isEmpty());
}

TEST(StringsTable, BrokenFilesGiveAnEmptyTableAndAReason)
{
    const QByteArray broken[] = {
        R"("a" = "1"; "b" = "2")",        // last ';' missing
        R"("a" = "1" "b" = "2";)",        // ';' missing between entries
        R"("a" = "unterminated;)",        // quote never closed
        R"("a" = "1"; /* open comment)",  // comment never closed
        R"("a" = ;)",                     // no value
        R"(= "1";)",                      // no key
        R"("a" = "\U";)",                 // \U without digits
        R"({ "a" = "1"; })",              // not a strings file
        "\"a\" = \"\xC3\x28\";",          // invalid UTF-8
        QByteArray("\xFF\xFE\x22\x00\x61", 5),  // UTF-16 cut in the middle of a unit
    };
    for (const QByteArray &data : broken) {
        SCOPED_TRACE(data.toStdString());
        QString error;
        // Entries read before the fault are dropped too: the case with the open comment starts
        // with a complete entry for "a", yet nothing of it is left.
        EXPECT_TRUE(StringsTable::fromData(data, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    StringsTable::fromData("\"a\" = \"1\";\n\n\"b\" = \"2\"\n\"c\" = \"3\";", &error);
    EXPECT_TRUE(error.contains(QStringLiteral("line 4"))) << error.toStdString();

    EXPECT_TRUE(StringsTable::fromFile(QStringLiteral("/nonexistent/Localizable.strings")).isEmpty());
}
