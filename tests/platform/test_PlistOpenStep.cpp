/*
 * Runs short OpenStep-style texts through PropertyList::readOpenStep and checks either the value
 * that comes out or the error that is reported. Good and broken inputs sit in tables pairing a
 * text with its expected result, and a loop gives each row a fresh PlistError so no row sees the
 * outcome of another. Two further texts go through the general PropertyList::read, which has to
 * recognise the format by itself. Nesting is tried at exactly kMaxDepth and at one level more.
 */
#include <gtest/gtest.h>

#include "platform/PropertyList.h"

using namespace platform;

TEST(PlistOpenStep, ReadsEveryForm)
{
    struct Case {
        const char *name;
        QByteArray input;
        Value expected;
    };
    // Unquoted words stay strings, so 12 and YES are expected as text, not as a number or a
    // boolean. In the escapes row \101 is octal 65, the letter A, while \z has no meaning of its
    // own and leaves just z. A key followed directly by a semicolon stands for itself, so { a; }
    // gives a = "a". The strings-file rows have no braces at the top and still give a dictionary.
    const Case cases[] = {
        {"dictionary", "{ a = 1; \"b c\" = (x, \"y\"); d = <0001 ff>; e = { }; f = (); }",
         Dict{{"a", Value("1")}, {"b c", Array{Value("x"), Value("y")}}, {"d", Value(QByteArray("\x00\x01\xff", 3))},
              {"e", Value(Dict{})}, {"f", Value(Array{})}}},
        {"everything unquoted is a string", "( 12, -3.5, YES, http://x.org/a:b, $var_1+2 )",
         Array{Value("12"), Value("-3.5"), Value("YES"), Value("http://x.org/a:b"), Value("$var_1+2")}},
        {"escapes", R"("a\nb\tc\"d\\e\'f\101\U20ac\u00E9\ax\zq")",
         Value(QString::fromUtf8("a\nb\tc\"d\\e'fA\xE2\x82\xAC\xC3\xA9\x07xzq"))},
        {"escaped surrogate pair", R"("\UD83D\UDE00")", Value(QString::fromUtf8("\xF0\x9F\x98\x80"))},
        {"single quotes", "'say \"hi\"'", Value("say \"hi\"")},
        {"UTF-8 text and BOM", "\xEF\xBB\xBF\"caf\xC3\xA9 \xE4\xB8\xAD\"", Value(QString::fromUtf8("caf\xC3\xA9 \xE4\xB8\xAD"))},
        {"comments", "// head\n{ /* a */ a /* b */ = // c\n 1 /* d */; }\n// tail", Dict{{"a", Value("1")}}},
        {"trailing comma", "(a, b, )", Array{Value("a"), Value("b")}},
        {"missing last semicolon", "{ a = 1; b = 2 }", Dict{{"a", Value("1")}, {"b", Value("2")}}},
        {"key shortcut", "{ a; }", Dict{{"a", Value("a")}}},
        {"nested", "{ Children = ( { Title = \"x\"; URLString = \"http://a\"; } ); }",
         Dict{{"Children", Array{Value(Dict{{"Title", Value("x")}, {"URLString", Value("http://a")}})}}}},
        {"duplicate keys: last wins", "{ b = 1; a = 2; b = 3; }", Dict{{"a", Value("2")}, {"b", Value("3")}}},
        {"empty quoted", "\"\"", Value(QString())},
        {"strings file", "/* Localised */\n\"Open\" = \"Ouvrir\";\n\"Close\" = \"Fermer\";\nSave;\n",
         Dict{{"Close", Value("Fermer")}, {"Open", Value("Ouvrir")}, {"Save", Value("Save")}}},
        {"strings file without final semicolon", "a = b", Dict{{"a", Value("b")}}},
    };
    for (const Case &c : cases) {
        PlistError error;
        const Value v = PropertyList::readOpenStep(c.input, &error);
        EXPECT_TRUE(error.ok()) << c.name << ": " << error.message.toStdString() << " at " << error.offset;
        EXPECT_EQ(v, c.expected) << c.name << ": " << v.debugDescription().toStdString();
    }
    // Through the general reader, which records the format.
    PlistReadInfo info;
    // The same info object serves both reads.
    EXPECT_EQ(PropertyList::read("{ a = b; }", &info), Value(Dict{{"a", Value("b")}}));
    EXPECT_EQ(info.format, PlistFormat::OpenStep);
    // Data in this format opens with the same character as XML, so the general reader must look
    // past the '<' before it chooses.
    EXPECT_EQ(PropertyList::read("<0a0b>", &info), Value(QByteArray("\x0a\x0b")));
    EXPECT_EQ(info.format, PlistFormat::OpenStep);
}

TEST(PlistOpenStep, BrokenInputGivesErrorsNotCrashes)
{
    // Truncated is for text that ends too early, Malformed for a wrong character where the text
    // goes on, and NotAPropertyList for text that holds no value at all.
    struct Case {
        const char *name;
        QByteArray input;
        PlistError::Code code;
    };
    // Neither deep text is ever closed, so a reader that went on to the end would report
    // Truncated. Expecting TooDeep shows that the depth check stops it on the way in.
    const QByteArray deepArrays = QByteArray(100000, '(');
    const QByteArray deepDicts = QByteArray("{a=").repeated(100000);
    const Case cases[] = {
        {"empty", "", PlistError::NotAPropertyList},
        {"only comments", " // x\n /* y */ ", PlistError::NotAPropertyList},
        {"unterminated comment", "{ /* a = b; }", PlistError::Truncated},
        {"unterminated string", "\"abc", PlistError::Truncated},
        {"backslash at end", "\"abc\\", PlistError::Truncated},
        {"unterminated dict", "{ a = b;", PlistError::Truncated},
        {"dict ends after key", "{ a", PlistError::Truncated},
        {"dict ends after equals", "{ a =", PlistError::Truncated},
        {"unterminated array", "( a, b", PlistError::Truncated},
        {"open parenthesis", "(", PlistError::Truncated},
        {"array ends after comma", "( a,", PlistError::Truncated},
        {"unterminated data", "<0011", PlistError::Truncated},
        {"missing equals", "{ a b; }", PlistError::Malformed},
        {"missing semicolon", "{ a = b c = d; }", PlistError::Malformed},
        {"missing comma", "( a b )", PlistError::Malformed},
        {"two commas", "( a, , b )", PlistError::Malformed},
        {"dict key not a string", "{ (a) = b; }", PlistError::Malformed},
        {"odd hex digits", "<001>", PlistError::Malformed},
        {"bad hex", "<00zz>", PlistError::Malformed},
        {"stray character", "( a, ] )", PlistError::Malformed},
        {"content after value", "( a ) b", PlistError::Malformed},
        {"two values", "\"a\" \"b\"", PlistError::Malformed},
        {"bad strings file", "a = b; c", PlistError::Truncated},
        {"deep arrays", deepArrays, PlistError::TooDeep},
        {"deep dicts", deepDicts, PlistError::TooDeep},
    };
    // A failed read must give a nil value, not the part read so far, along with a code and a
    // message.
    for (const Case &c : cases) {
        PlistError error;
        const Value v = PropertyList::readOpenStep(c.input, &error);
        EXPECT_TRUE(v.isNil()) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty()) << c.name;
        EXPECT_GE(error.offset, 0) << c.name;
        // The offset may equal the size, since input that breaks off has its fault just past the
        // last byte.
        EXPECT_LE(error.offset, c.input.size()) << c.name;
    }
    PlistError error;
    PropertyList::readOpenStep("{ a = b;\n  c = ( x y ); }", &error);
    // Offsets count bytes from 0 over the whole text, line ends included: the newline is byte 8
    // and the y, found where a comma or a closing parenthesis was due, is byte 19.
    EXPECT_EQ(error.offset, 19);
}

TEST(PlistOpenStep, ReadsNestingUpToTheLimit)
{
    // The opening and closing runs are equally long, so the text is complete and depth is the only
    // thing under test. The innermost array is empty and counts as a level.
    const QByteArray text = QByteArray(PropertyList::kMaxDepth, '(') + QByteArray(PropertyList::kMaxDepth, ')');
    PlistError error;
    const Value v = PropertyList::readOpenStep(text, &error);
    EXPECT_TRUE(error.ok()) << error.message.toStdString();
    EXPECT_TRUE(v.isArray());
    // One pair more than the limit, and just as well formed, so TooDeep is the only possible
    // complaint.
    PropertyList::readOpenStep(QByteArray(PropertyList::kMaxDepth + 1, '(') + QByteArray(PropertyList::kMaxDepth + 1, ')'), &error);
    EXPECT_EQ(error.code, PlistError::TooDeep);
}
